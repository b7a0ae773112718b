#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

inline constexpr int kFrameBufferSize = 512;
inline constexpr std::uint8_t kTimestampFrameType = 9;
inline constexpr int kTimestampLength = 19;

// The time-of-reception text of a timestamp frame: always 19 characters once a timestamp
// frame has been read, empty before. Kept inline so that stamping a sample never allocates.
class Stamp {
public:
    Stamp() = default;
    static Stamp fromBytes(const std::uint8_t* bytes)
    {
        Stamp s;
        s.assign(bytes);
        return s;
    }
    // In place: a Stamp built on the stack and copied over was read back before its pieces
    // had been written, a stall on every timestamp frame.
    void assign(const std::uint8_t* bytes)
    {
        std::memcpy(chars_.data(), bytes, kTimestampLength);
        set_ = true;
    }
    std::string_view view() const
    {
        return set_ ? std::string_view(chars_.data(), kTimestampLength) : std::string_view();
    }
    std::string str() const { return std::string(view()); }
    bool empty() const { return !set_; }
    bool operator==(const Stamp& o) const { return view() == o.view(); }

private:
    std::array<char, kTimestampLength> chars_{};
    bool set_ = false;
};

// The current frame and its context, as the capture reader leaves them.
struct FrameState {
    // Positions 1 to 512; index 0 is unused so that code reads like the frame layouts.
    // Never cleared: a short frame leaves the bytes of earlier, longer frames behind, and
    // the decoders read those on purpose.
    std::array<std::uint8_t, kFrameBufferSize + 1> FrameBuffer{};
    // A frame may be longer than the buffer (and than 32767 bytes); the full length is kept
    // so the hex line and the message text loop see every byte.
    std::int64_t FrameLength = 0;
    // The bytes of the current frame beyond position 512, which FrameBuffer cannot hold; empty
    // for almost every frame, so that keeping the whole frame costs no second copy of it.
    std::vector<std::uint8_t> Overflow;
    Stamp FrameTimestamp;
    std::int32_t FrameCount = 0;

    std::uint8_t at(int position) const { return FrameBuffer[static_cast<std::size_t>(position)]; }
    // Hex dump of positions 2 to FrameLength, built on demand: most callers never need it.
    std::string HexLine() const;
};

}  // namespace corvane
