#pragma once

// The captures the benchmarks measure: the big one the project's generator writes, seeded so
// that every run measures the same bytes, and the data frames of a capture as a TNC hands
// them over.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "intake/FrameState.h"
#include "intake/KissDeframer.h"

namespace corvane::bench {

// CORVANE_BENCH_FRAMES, or 200,000: the size of the big capture.
inline std::size_t bigFrameCount()
{
    if (const char* v = std::getenv("CORVANE_BENCH_FRAMES")) {
        const long n = std::strtol(v, nullptr, 10);
        if (n > 0) return static_cast<std::size_t>(n);
    }
    return 200000;
}

// Writes the big capture of `frames` frames to `path` with `generator`; without it there is
// nothing to measure, so `program` says so and exits.
inline void generateBigCapture(const char* generator, const char* program, const std::string& path, std::size_t frames)
{
    const std::string command = std::string("'") + generator + "' --big --seed 7 --frames " + std::to_string(frames) +
                                " '" + path + "' >/dev/null";
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "%s: cannot run %s\n", program, generator);
        std::exit(1);
    }
}

// A folder of `program`'s own under TMPDIR, removed with everything in it.
class TempFolder {
public:
    explicit TempFolder(const char* program)
        : path_(std::filesystem::temp_directory_path() / (std::string(program) + "-" + std::to_string(::getpid())))
    {
        std::filesystem::create_directories(path_);
    }
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The big capture in a folder of its own, removed with it.
class GeneratedCapture {
public:
    GeneratedCapture(const char* generator, const char* program, std::size_t frames)
        : folder_(program), path_((folder_.path() / ("big" + std::to_string(frames) + ".kss")).string())
    {
        generateBigCapture(generator, program, path_, frames);
    }
    const std::string& path() const { return path_; }

private:
    TempFolder folder_;
    std::string path_;
};

inline std::vector<std::uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The data frames of a capture, unescaped, in order: a TNC sends no timestamp frames, those
// are the receiving program's business.
inline std::vector<std::vector<std::uint8_t>> dataFrames(std::span<const std::uint8_t> capture)
{
    std::vector<std::vector<std::uint8_t>> frames;
    for (std::vector<std::uint8_t>& f : splitKiss(capture))
        if (f[0] != kTimestampFrameType) frames.push_back(std::move(f));
    return frames;
}

}  // namespace corvane::bench
