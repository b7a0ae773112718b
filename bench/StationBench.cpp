// Benchmarks of live reception on the 200,000-frame generated capture: the data frames as a
// TNC sends them (no timestamp frames), fed to the live intake in socket-sized chunks; the
// recorder appending stamped pairs to a file; both together, as `--kiss --save` runs them;
// and with the session's frame handling behind them, the whole live path short of output.
//
// Items are data frames. CORVANE_BENCH_FRAMES (default 200000) sets the size; the recorder
// writes into TMPDIR (default /tmp), so the figures are those of that file system; its
// benchmarks report wall time, since the disk is part of what they measure.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "BenchCapture.h"
#include "CaptureRecorder.h"
#include "Session.h"
#include "intake/KissEncoder.h"
#include "intake/LiveIntake.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using corvane::CaptureRecorder;
using corvane::LiveIntake;
using corvane::StampedFrame;

// The folder of this run's captures. Its removal is the folder's own destructor: a handler
// registered with std::atexit while the folder was still being made ran after it was gone.
const std::filesystem::path& workDir()
{
    static const corvane::bench::TempFolder folder("corvane-station-bench");
    return folder.path();
}

// The generator's data frames, each once, and the KISS stream a TNC would send of them.
struct TncTraffic {
    std::vector<Bytes> frames;
    Bytes stream;
};

const TncTraffic& traffic()
{
    static const TncTraffic t = [] {
        TncTraffic t;
        const std::string path = (workDir() / "big.kss").string();
        corvane::bench::generateBigCapture(CORVANE_GEN, "corvane-station-bench", path, corvane::bench::bigFrameCount());
        t.frames = corvane::bench::dataFrames(corvane::bench::readFile(path));
        for (const Bytes& f : t.frames) corvane::appendKissFrame(t.stream, f);
        std::filesystem::remove(path);
        return t;
    }();
    return t;
}

template <class Feed>
void inChunks(std::span<const std::uint8_t> stream, std::size_t chunk, Feed&& feed)
{
    for (std::size_t pos = 0; pos < stream.size(); pos += chunk)
        feed(stream.subspan(pos, std::min(chunk, stream.size() - pos)));
}

// A receive time that moves a second every 1000 frames' worth of chunks, as a flood would.
corvane::ReceiveTime clockAt(std::size_t chunkIndex)
{
    return corvane::ReceiveTime(std::chrono::seconds(1498492800 + static_cast<std::int64_t>(chunkIndex / 64)));
}

// Arg: chunk size (1460 a TCP segment, 65536 the link's read chunk).
void BM_LiveIntake(benchmark::State& state)
{
    const TncTraffic& t = traffic();
    const auto chunk = static_cast<std::size_t>(state.range(0));
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::size_t handed = 0, n = 0;
        LiveIntake intake([&](const StampedFrame& p) { handed += p.data.size(); });
        inChunks(t.stream, chunk, [&](std::span<const std::uint8_t> c) { intake.feed(c, clockAt(n++)); });
        benchmark::DoNotOptimize(handed);
        bytes += t.stream.size();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * t.frames.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_LiveIntake)->Arg(1460)->Arg(65536)->Unit(benchmark::kMillisecond);

// A fresh capture per iteration, opened and closed (with its final fdatasync) outside the
// timing; the appends inside, with the syncing thread running as it does live.
void BM_RecorderAppend(benchmark::State& state)
{
    const TncTraffic& t = traffic();
    const auto stamp = corvane::timestampFrameFor(clockAt(0));
    const std::string path = (workDir() / "recorded.kss").string();
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(path);
        auto recorder = std::make_unique<CaptureRecorder>();
        if (!recorder->open(path).ok) state.SkipWithError("cannot open the capture");
        state.ResumeTiming();
        for (const Bytes& f : t.frames) recorder->append({stamp, f});
        state.PauseTiming();
        recorder.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * t.frames.size()));
}
BENCHMARK(BM_RecorderAppend)->Unit(benchmark::kMillisecond)->UseRealTime();

// Intake and recorder (Arg 0), and with Session::handleFrame and its frame log behind them
// (Arg 1): every frame stamped, recorded and decoded, in 64 KiB chunks.
void BM_LiveIntakeRecorder(benchmark::State& state)
{
    const TncTraffic& t = traffic();
    const bool decode = state.range(0) != 0;
    const std::string path = (workDir() / "recorded.kss").string();
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(path);
        auto recorder = std::make_unique<CaptureRecorder>();
        if (!recorder->open(path).ok) state.SkipWithError("cannot open the capture");
        auto session = std::make_unique<corvane::Session>();
        state.ResumeTiming();
        std::size_t n = 0;
        LiveIntake intake([&](const StampedFrame& p) {
            recorder->append(p);
            if (decode) {
                session->handleFrame(p.stamp);
                session->handleFrame(p.data);
            }
        });
        inChunks(t.stream, 65536, [&](std::span<const std::uint8_t> c) { intake.feed(c, clockAt(n++)); });
        state.PauseTiming();
        recorder.reset();
        session.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * t.frames.size()));
    state.SetLabel(decode ? "with Session::handleFrame" : "intake and recorder");
}
BENCHMARK(BM_LiveIntakeRecorder)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
