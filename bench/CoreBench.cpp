// Benchmarks of the decoding core on big generated captures: the reader alone, the KISS
// encoder, the reader with logging and decoding (Session::handleFrame), decoding per
// message family, the record view over all channels and the two report builders. Each one drives the code the
// programs run; nothing here is a copy of it.
//
// The captures come from the project's own generator, seeded, so every run measures the
// same bytes. CORVANE_BENCH_FRAMES (default 200000) sets the size of the big one.

#include <benchmark/benchmark.h>

#include <memory>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "BenchCapture.h"
#include "Session.h"
#include "decode/Dispatcher.h"
#include "decode/Layout.h"
#include "intake/KissDeframer.h"
#include "intake/KissEncoder.h"
#include "reports/Csv.h"
#include "reports/ReportFile.h"
#include "reports/Tlm.h"
#include "store/Catalogue.h"

namespace {

using corvane::Session;
using Bytes = std::vector<std::uint8_t>;

// The big capture, written once, and its bytes.
class BigCapture {
public:
    const std::string& path() const { return file_.path(); }
    std::span<const std::uint8_t> bytes() const { return bytes_; }

private:
    corvane::bench::GeneratedCapture file_{CORVANE_GEN, "corvane-bench", corvane::bench::bigFrameCount()};
    Bytes bytes_ = corvane::bench::readFile(file_.path());
};

const BigCapture& bigCapture()
{
    static const BigCapture capture;
    return capture;
}

// The capture's frames, unescaped, each once; the decoding benchmarks pick from these.
const std::vector<Bytes>& bigFrames()
{
    static const std::vector<Bytes> frames = corvane::splitKiss(bigCapture().bytes());
    return frames;
}

// A session after an Open run over the big capture, with channel 888 shown.
Session& loadedSession()
{
    static Session* session = [] {
        auto* s = new Session();
        s->openFiles({bigCapture().path()});
        return s;
    }();
    return *session;
}

// Feeds the in-memory capture in the reader's own chunk size, as ReadCaptureFile does.
template <class OnFrame>
void feedCapture(std::span<const std::uint8_t> capture, OnFrame&& onFrame)
{
    constexpr std::size_t kChunk = std::size_t{1} << 20;
    corvane::KissDeframer deframer;
    for (std::size_t at = 0; at < capture.size(); at += kChunk)
        deframer.feed(capture.subspan(at, std::min(kChunk, capture.size() - at)), onFrame);
    deframer.finish(onFrame);
}

// ---------------------------------------------------------------- reader

void BM_ReaderSplitUnescape(benchmark::State& state)
{
    const auto capture = bigCapture().bytes();
    std::size_t frames = 0;
    for (auto _ : state) {
        std::size_t bytes = 0;
        feedCapture(capture, [&](std::span<const std::uint8_t> f) {
            ++frames;
            bytes += f.size();
        });
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * capture.size()));
    state.SetItemsProcessed(static_cast<std::int64_t>(frames));
}
BENCHMARK(BM_ReaderSplitUnescape)->Unit(benchmark::kMillisecond);

// The capture's frames written back to the wire, into one reused buffer, as a recorder of a
// live pass writes them; what it gives must read back as the same frames.
void BM_KissEncode(benchmark::State& state)
{
    const std::vector<Bytes>& frames = bigFrames();
    Bytes wire;
    wire.reserve(bigCapture().bytes().size() + frames.size() * 2);
    for (auto _ : state) {
        wire.clear();
        for (const Bytes& f : frames) corvane::appendKissFrame(wire, f);
        benchmark::DoNotOptimize(wire.data());
    }
    if (corvane::splitKiss(wire) != frames) state.SkipWithError("the encoded frames do not read back");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * wire.size()));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * frames.size()));
}
BENCHMARK(BM_KissEncode)->Unit(benchmark::kMillisecond);

// Every frame through Session::handleFrame: frame state, frame log (Arg 1) and decoding.
void BM_ReaderHandleFrame(benchmark::State& state)
{
    const auto capture = bigCapture().bytes();
    const bool logging = state.range(0) != 0;
    std::int64_t frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto session = std::make_unique<Session>();
        session->setLogEnabled(logging);
        state.ResumeTiming();
        feedCapture(capture, [&](std::span<const std::uint8_t> f) { session->handleFrame(f); });
        frames += session->frame().FrameCount;
        state.PauseTiming();
        session.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * capture.size()));
    state.SetItemsProcessed(frames);
    state.SetLabel(logging ? "with frame log" : "without frame log");
}
BENCHMARK(BM_ReaderHandleFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The file as the Open command reads it: open, read in chunks, every frame handled, then
// channel 888 shown.
void BM_OpenRun(benchmark::State& state)
{
    const BigCapture& capture = bigCapture();
    for (auto _ : state) {
        state.PauseTiming();
        auto session = std::make_unique<Session>();
        state.ResumeTiming();
        session->openFiles({capture.path()});
        benchmark::DoNotOptimize(session->frame().FrameCount);
        state.PauseTiming();
        session.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * capture.bytes().size()));
}
BENCHMARK(BM_OpenRun)->Unit(benchmark::kMillisecond);

// The lines that --log and --hex print, built from the frame log of the loaded run.
void BM_FrameLogLines(benchmark::State& state)
{
    const corvane::FrameLog& log = loadedSession().log();
    std::string out;
    for (auto _ : state) {
        for (std::size_t i = 0; i < log.size(); ++i) {
            log.appendSummaryLine(out, i);
            out += '\n';
            log.appendHexLine(out, i);
            out += '\n';
            if (out.size() > (std::size_t{1} << 20)) out.clear();
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * log.size()));
}
BENCHMARK(BM_FrameLogLines)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- decoding

// handleFrame on frames of one message family, 1000 at a time into an emptied store, so
// that every frame is decoded to its last row (a full channel would end it early).
void BM_DecodeFamily(benchmark::State& state, int application, int message)
{
    std::vector<Bytes> family;
    Bytes stamp;
    for (const Bytes& f : bigFrames()) {
        if (f.empty()) continue;
        if (f[0] == corvane::kTimestampFrameType) {
            if (stamp.empty()) stamp = f;
            continue;
        }
        if (f.size() >= 19 && f[17] == application && f[18] == message && family.size() < 1000) family.push_back(f);
    }
    if (family.empty()) {
        state.SkipWithError("no frame of this family in the capture");
        return;
    }
    Session session;
    session.setLogEnabled(false);
    session.handleFrame(stamp);
    for (auto _ : state) {
        state.PauseTiming();
        session.beginOpenCommand();
        state.ResumeTiming();
        for (const Bytes& f : family) session.handleFrame(f);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * family.size()));
}

void registerFamilies()
{
    // The routes, plus the free-text message that has no table.
    std::vector<std::tuple<std::string, int, int>> families;
    for (const corvane::MessageLayout& m : corvane::messageLayouts())
        families.emplace_back(std::string(m.decoder), m.application, m.message);
    families.emplace_back(std::string(corvane::kFreeTextDecoder), corvane::kFreeTextApplication,
                          corvane::kFreeTextMessage);
    for (const auto& [name, application, message] : families)
        benchmark::RegisterBenchmark(("BM_Decode/" + name).c_str(), BM_DecodeFamily, application, message)
            ->Unit(benchmark::kMicrosecond);
}

// ---------------------------------------------------------------- record view

// Moving the scroller shows one record: the value texts of all 121 display slots.
void BM_ShowRecord(benchmark::State& state)
{
    Session& s = loadedSession();
    s.Option1_Click(888);
    int n = 1;
    for (auto _ : state) {
        s.moveScroller(n);
        n = n % 1000 + 1;
    }
    state.SetItemsProcessed(
        static_cast<std::int64_t>(state.iterations() * corvane::ChannelCatalogue::displaySlots().size()));
}
BENCHMARK(BM_ShowRecord)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------- reports

void BM_BuildTlmReport(benchmark::State& state)
{
    Session& s = loadedSession();
    s.Option1_Click(888);
    for (auto _ : state) benchmark::DoNotOptimize(corvane::buildTlmReport(s.view().Text1));
}
BENCHMARK(BM_BuildTlmReport)->Unit(benchmark::kMicrosecond);

void BM_BuildCsvExport(benchmark::State& state)
{
    // A piece at a time into one reused string, as the CSV command writes it.
    const Session& s = loadedSession();
    std::size_t size = 0;
    std::string piece;
    for (auto _ : state) {
        corvane::CsvExport csv(s.frame().FrameCount, s.journal());
        size = 0;
        for (bool more = true; more;) {
            piece.clear();
            more = csv.next(piece);
            size += piece.size();
        }
        benchmark::DoNotOptimize(piece.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * s.frame().FrameCount));
}
BENCHMARK(BM_BuildCsvExport)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    registerFamilies();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
