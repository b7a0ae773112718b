// corvane-series-run CAPTURE.kss: decodes a capture into the time series and writes its
// long-form export beside it (CAPTURE.series.csv) through the report writer, as the
// programs will; run it under /usr/bin/time -v for the whole run's time and peak memory.
#include <cstdio>
#include <string>

#include "SeriesFeed.h"
#include "reports/Csv.h"
#include "reports/ReportFile.h"
#include "series/SeriesExport.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: corvane-series-run CAPTURE.kss\n");
        return 2;
    }
    const std::string capture = argv[1];
    corvane::SeriesStore series;
    if (!corvane::bench::decodeIntoSeries(capture, series)) {
        std::perror(argv[1]);
        return 1;
    }
    corvane::SeriesCsvExport csv(series);
    const corvane::WriteOutcome out =
        corvane::writeReport(capture, ".series.csv", [&csv](std::string& piece) { return csv.next(piece); });
    if (!out.ok) {
        std::fprintf(stderr, "%s\n", out.status.c_str());
        return 1;
    }
    std::printf("%lld frames with samples, %lld samples: %s\n", static_cast<long long>(series.frameCount()),
                static_cast<long long>(series.sampleCount()), out.path.c_str());
    return 0;
}
