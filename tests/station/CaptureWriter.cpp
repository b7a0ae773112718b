// capture_writer FILE READY_AFTER: records writerFrame(0), writerFrame(1), ... into FILE
// without end, and prints "ready" once READY_AFTER pairs are in; the test then kills it.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "CaptureRecorder.h"
#include "WriterFrames.h"

int main(int argc, char** argv)
{
    if (argc != 3) return 2;
    corvane::CaptureRecorder recorder;
    const corvane::RecorderOpenResult r = recorder.open(argv[1]);
    if (!r.ok) {
        std::fprintf(stderr, "capture_writer: %s\n", r.reason.c_str());
        return 1;
    }
    const unsigned long readyAfter = std::strtoul(argv[2], nullptr, 10);
    const auto* stamp = reinterpret_cast<const std::uint8_t*>(corvane::testing::kWriterStamp);
    for (std::uint32_t k = 0;; ++k) {
        const auto frame = corvane::testing::writerFrame(k);
        recorder.append({std::span(stamp, 20), frame});
        if (k + 1 == readyAfter) {
            std::puts("ready");
            std::fflush(stdout);
        }
    }
}
