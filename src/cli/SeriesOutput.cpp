/*
 * Turns --series and --channels into one SeriesRequest, refusing bad combinations with a message
 * on standard error, and streams the series export into a caller's buffer. writeSeries asks the
 * export for one piece at a time and has the caller pass each piece on before the next is made.
 */
#include "SeriesOutput.h"

#include <QFile>
#include <cstdio>

#include "series/SeriesExport.h"

namespace corvane::cli {

std::optional<SeriesRequest> seriesRequestOf(const QCommandLineParser& parser, const QCommandLineOption& series,
                                             const QCommandLineOption& channels)
{
    SeriesRequest request;
    if (parser.isSet(series)) {
        // The bytes the shell passed, as the capture paths are taken.
        request.path = QFile::encodeName(parser.value(series)).toStdString();
        // Reached by an explicitly empty value, such as --series "".
        if (request.path.empty()) {
            std::fprintf(stderr, "corvane-decode: --series needs a file name, or - for standard output\n");
            return std::nullopt;
        }
    }
    if (parser.isSet(channels)) {
        // The check reads the request just built, so --channels without --series is refused
        // however the options are ordered.
        if (!request.wanted()) {
            std::fprintf(stderr, "corvane-decode: --channels chooses the channels of --series; give --series too\n");
            return std::nullopt;
        }
        const ChannelFilterParse parsed = parseChannelFilter(parser.value(channels).toStdString());
        if (!parsed.filter) {
            std::fprintf(stderr, "corvane-decode: --channels: %s\n", parsed.error.c_str());
            return std::nullopt;
        }
        // Without --channels the filter stays ChannelFilter::all().
        request.filter = *parsed.filter;
    }
    return request;
}

void writeSeries(const SeriesStore& series, const ChannelFilter& filter, std::string& text,
                 const std::function<void()>& flush)
{
    SeriesCsvExport csv(series, filter);
    // The flush follows every call, including the one that returns false, so the final piece is
    // passed on too.
    for (bool more = true; more;) {
        more = csv.next(text);
        flush();
    }
}

}  // namespace corvane::cli
