#pragma once

// --series and --channels of corvane-decode: what they ask for, and the series written to
// standard output.

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "series/ChannelFilter.h"
#include "series/SeriesStore.h"

namespace corvane::cli {

inline const QString kSeriesHelp = QStringLiteral(
    "Write every value of the run with its UTC time, one CSV row per sample (time_utc,frame,channel,caption,"
    "unit,value,text; UTF-8), to FILE, or to standard output for -.");
inline const QString kChannelsHelp =
    QStringLiteral("Only these channels in the --series output: numbers and ranges, such as 888,959-965.");

struct SeriesRequest {
    std::string path;  // empty: no series; "-": standard output
    ChannelFilter filter = ChannelFilter::all();

    bool wanted() const { return !path.empty(); }
    bool toStandardOutput() const { return path == "-"; }
    bool toFile() const { return wanted() && !toStandardOutput(); }
};

// What the two options ask for, or nullopt after a usage error on standard error: an empty
// FILE, --channels without --series, or a list parseChannelFilter refuses.
std::optional<SeriesRequest> seriesRequestOf(const QCommandLineParser& parser, const QCommandLineOption& series,
                                             const QCommandLineOption& channels);

// The long-form export of the series, a piece of about a megabyte at a time appended to
// `text`, with `flush` called after each piece to pass it on and empty `text`.
void writeSeries(const SeriesStore& series, const ChannelFilter& filter, std::string& text,
                 const std::function<void()>& flush);

}  // namespace corvane::cli
