#pragma once

// Small builders for frames and captures, and a folder per test, used across the core suites.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <stdlib.h>

#include "intake/KissEncoder.h"

namespace corvane::testing {

using Bytes = std::vector<std::uint8_t>;

// A data frame: type byte 0, a 16-byte link header whose position 7 is `counter`, the IDs at
// 18 and 19, a spare byte at 20, then `fields` from position 21.
inline Bytes dataFrame(std::uint8_t application, std::uint8_t message, std::initializer_list<std::uint8_t> fields = {},
                       std::uint8_t counter = 96)
{
    Bytes f(20, 0);
    for (int p = 2; p <= 17; ++p) f[static_cast<std::size_t>(p - 1)] = static_cast<std::uint8_t>(0x80 + p);
    f[6] = counter;
    f[17] = application;
    f[18] = message;
    f.insert(f.end(), fields.begin(), fields.end());
    return f;
}

// Positions 1 to n of a frame, all zero but the IDs; for layouts that need fields far out.
inline Bytes dataFrameOfLength(std::uint8_t application, std::uint8_t message, std::size_t length)
{
    Bytes f = dataFrame(application, message);
    f.resize(length, 0);
    return f;
}

inline void put(Bytes& frame, int position, std::initializer_list<std::uint8_t> bytes)
{
    std::size_t i = static_cast<std::size_t>(position - 1);
    if (frame.size() < i + bytes.size()) frame.resize(i + bytes.size(), 0);
    for (std::uint8_t b : bytes) frame[i++] = b;
}

// Single messages with one interesting field each, for runs that need samples of a channel.
inline Bytes rebootCount(std::uint16_t count)  // 5/204: channel 895
{
    return dataFrame(5, 204, {static_cast<std::uint8_t>(count & 0xFF), static_cast<std::uint8_t>(count >> 8)});
}
inline Bytes obcStatus(std::uint16_t battery)  // 5/1: channels 886 to 894, 888 the battery
{
    Bytes f = dataFrameOfLength(5, 1, 37);
    put(f, 26, {static_cast<std::uint8_t>(battery & 0xFF), static_cast<std::uint8_t>(battery >> 8)});
    return f;
}
inline Bytes pressure(std::uint16_t value)  // 85/170: channels 400 to 402, 400 the pressure
{
    return dataFrame(85, 170,
                     {static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>(value >> 8), 0, 0, 0, 0});
}

inline Bytes timestampFrame(const std::string& text)
{
    Bytes f(text.size() + 1, 9);
    std::copy(text.begin(), text.end(), f.begin() + 1);
    return f;
}

// A frame of 1 to maxLength bytes that are mostly the two special bytes of KISS and their
// escape partners: the cases where an encoder or a deframer goes wrong.
inline Bytes escapeRichFrame(std::mt19937& rng, std::size_t maxLength)
{
    static constexpr std::uint8_t kAlphabet[] = {0xC0, 0xDB, 0xDC, 0xDD, 0x00, 0x09, 0x41};
    Bytes f(1 + rng() % maxLength);
    for (auto& b : f) b = kAlphabet[rng() % std::size(kAlphabet)];
    return f;
}

// The wire form of the frames, one after the other, each with both of its FENDs.
inline Bytes capture(std::initializer_list<Bytes> frames)
{
    Bytes out;
    for (const Bytes& f : frames) appendKissFrame(out, f);
    return out;
}

// A folder of its own per test, removed afterwards.
class TempDir {
public:
    TempDir()
    {
        std::string templ = (std::filesystem::temp_directory_path() / "corvane-test-XXXXXX").string();
        path_ = ::mkdtemp(templ.data());
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    std::string write(const std::string& name, const Bytes& bytes) const
    {
        const auto p = path_ / name;
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return p.string();
    }

private:
    std::filesystem::path path_;
};

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace corvane::testing
