// Benchmarks of the time series on the big generated capture: adding a run's samples to the
// store, the long-form export, the per-channel arrays a plot of ten channels takes, the
// decode-and-export run beside the decode-and-CSV run it is compared with, and the Open run
// with and without the series.
//
// CORVANE_BENCH_FRAMES (default 200000) sets the capture's size, as for corvane-bench.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>
#include <string>
#include <vector>

#include "BenchCapture.h"
#include "SeriesFeed.h"
#include "Session.h"
#include "reports/Csv.h"
#include "reports/ReportFile.h"
#include "series/SeriesExport.h"

namespace {

using corvane::SeriesStore;

const corvane::bench::GeneratedCapture& capture()
{
    static const corvane::bench::GeneratedCapture c(CORVANE_GEN, "corvane-series-bench",
                                                    corvane::bench::bigFrameCount());
    return c;
}

// The capture's samples written down once, so that adding them is timed alone.
struct Recorded {
    struct Frame {
        std::int64_t number;
        std::string stamp;
        std::size_t end;  // one past its last sample
    };
    struct Sample {
        int channel;
        double value;
        int text;  // index into texts, or -1
    };
    std::vector<Frame> frames;
    std::vector<Sample> samples;
    std::vector<std::string> texts;

    void beginFrame(std::int64_t n, std::string_view stamp)
    {
        frames.push_back({n, std::string(stamp), samples.size()});
    }
    void add(int channel, double value)
    {
        samples.push_back({channel, value, -1});
        frames.back().end = samples.size();
    }
    void addText(int channel, std::string_view text)
    {
        samples.push_back({channel, 0, static_cast<int>(texts.size())});
        texts.emplace_back(text);
        frames.back().end = samples.size();
    }
};

const Recorded& recorded()
{
    static const Recorded r = [] {
        Recorded rec;
        corvane::bench::decodeIntoSeries(capture().path(), rec);
        return rec;
    }();
    return r;
}

void replay(const Recorded& r, SeriesStore& s)
{
    std::size_t i = 0;
    for (const Recorded::Frame& f : r.frames) {
        s.beginFrame(f.number, f.stamp);
        for (; i < f.end; ++i) {
            const Recorded::Sample& x = r.samples[i];
            if (x.text >= 0)
                s.addText(x.channel, r.texts[static_cast<std::size_t>(x.text)]);
            else
                s.add(x.channel, x.value);
        }
    }
}

std::size_t heapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

const SeriesStore& filledStore()
{
    static const SeriesStore* s = [] {
        auto* store = new SeriesStore();
        replay(recorded(), *store);
        return store;
    }();
    return *s;
}

// ---------------------------------------------------------------- the store

// Adding every sample of the run, frame by frame, to an empty store. The heap the filled
// store holds, per sample, is the "bytes/sample" counter.
void BM_SeriesAppend(benchmark::State& state)
{
    const Recorded& r = recorded();
    double bytesPerSample = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::size_t before = heapInUse();
        auto s = std::make_unique<SeriesStore>();
        state.ResumeTiming();
        replay(r, *s);
        state.PauseTiming();
        bytesPerSample = static_cast<double>(heapInUse() - before) / static_cast<double>(s->sampleCount());
        s.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * r.samples.size()));
    state.counters["samples"] = static_cast<double>(r.samples.size());
    state.counters["frames"] = static_cast<double>(r.frames.size());
    state.counters["bytes/sample"] = bytesPerSample;
}
BENCHMARK(BM_SeriesAppend)->Unit(benchmark::kMillisecond);

// Ten channels' (time, value) arrays, as the trend plot takes them.
void BM_SeriesTenChannels(benchmark::State& state)
{
    const SeriesStore& s = filledStore();
    const int channels[] = {888, 889, 959, 961, 962, 963, 964, 100, 159, 400};
    std::size_t points = 0;
    for (auto _ : state) {
        const auto series = s.channelSeries(channels);
        points = 0;
        for (const auto& c : series) points += c.times.size();
        benchmark::DoNotOptimize(points);
    }
    state.counters["points"] = static_cast<double>(points);
}
BENCHMARK(BM_SeriesTenChannels)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- export

// The long-form export a piece at a time into one reused string, as the report writer
// takes it; next to it the existing CSV export of the same capture.
void BM_SeriesExport(benchmark::State& state)
{
    const SeriesStore& s = filledStore();
    std::string piece;
    std::size_t size = 0;
    for (auto _ : state) {
        corvane::SeriesCsvExport csv(s);
        size = 0;
        for (bool more = true; more;) {
            piece.clear();
            more = csv.next(piece);
            size += piece.size();
        }
        benchmark::DoNotOptimize(piece.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * s.sampleCount());
}
BENCHMARK(BM_SeriesExport)->Unit(benchmark::kMillisecond);

// The whole runs, without their files: decoding the capture, then the CSV export (what
// `corvane-decode --csv` does) or the series and its export.
void BM_RunCsv(benchmark::State& state)
{
    std::string piece;
    for (auto _ : state) {
        corvane::Session session;
        session.setLogEnabled(false);
        session.openFiles({capture().path()});
        corvane::CsvExport csv(session.frame().FrameCount, session.journal());
        for (bool more = true; more;) {
            piece.clear();
            more = csv.next(piece);
        }
        benchmark::DoNotOptimize(piece.data());
    }
}
BENCHMARK(BM_RunCsv)->Unit(benchmark::kMillisecond);

// The session keeping the series as it decodes, as corvane-decode --series and the window do.
void BM_RunSeries(benchmark::State& state)
{
    std::string piece;
    for (auto _ : state) {
        corvane::Session session;
        session.setLogEnabled(false);
        session.setSeriesEnabled(true);
        session.openFiles({capture().path()});
        corvane::SeriesCsvExport csv(session.series());
        for (bool more = true; more;) {
            piece.clear();
            more = csv.next(piece);
        }
        benchmark::DoNotOptimize(piece.data());
    }
}
BENCHMARK(BM_RunSeries)->Unit(benchmark::kMillisecond);

// The decoding alone, with and without the series: what keeping it costs the Open run.
void BM_OpenRun(benchmark::State& state)
{
    for (auto _ : state) {
        corvane::Session session;
        session.setLogEnabled(false);
        session.setSeriesEnabled(state.range(0) != 0);
        session.openFiles({capture().path()});
        benchmark::DoNotOptimize(session.series().sampleCount());
    }
}
BENCHMARK(BM_OpenRun)->Arg(0)->Arg(1)->ArgName("series")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
