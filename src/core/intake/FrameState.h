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
    // A frame may be longer than the buffer (and than 32767 bytes): the full length is kept.
    // The bytes past position 512 are read by nothing but the frame's hex line, which the
    // frame log makes from the bytes it keeps; here they would be a second copy of a frame
    // that may be gigabytes long.
    std::int64_t FrameLength = 0;
    Stamp FrameTimestamp;
    // Data frames since the last reset. 64 bits: a run of the shortest frames passes 2^31 at
    // 6 GB of capture, and the live reception runs for as long as the station does.
    std::int64_t FrameCount = 0;

    std::uint8_t at(int position) const { return FrameBuffer[static_cast<std::size_t>(position)]; }
};

}  // namespace corvane
