#include "series/SeriesExport.h"

#include <charconv>

#include "base/AvxState.h"
#include "reports/Csv.h"
#include "series/SeriesChannels.h"

namespace corvane {

namespace {

void appendInteger(std::string& out, std::int64_t v)
{
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

}  // namespace

void appendCsvField(std::string& out, std::string_view latin1)
{
    bool quote = false, wide = false;
    for (const char c : latin1) {
        quote |= c == ',' || c == '"' || c == '\r' || c == '\n';
        wide |= static_cast<unsigned char>(c) >= 0x80;
    }
    if (!quote && !wide) {
        out += latin1;
        return;
    }
    if (quote) out += '"';
    for (const char c : latin1) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"') {
            out += "\"\"";
        } else if (u >= 0x80) {
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            out += c;
        }
    }
    if (quote) out += '"';
}

SeriesCsvExport::SeriesCsvExport(const SeriesStore& store, const ChannelFilter& filter)
    : cursor_(store.samples()), filter_(filter)
{
    for (int c = 0; c < kChannelCount; ++c) {
        std::string& part = channelPart_[static_cast<std::size_t>(c)];
        appendInteger(part, c);
        part += ',';
        appendCsvField(part, seriesCaption(c));
        part += ',';
        appendCsvField(part, seriesUnit(c));
        part += ',';
    }
}

bool SeriesCsvExport::next(std::string& out)
{
    clearAvxUpperState();  // between pieces the report file's Qt code runs
    if (!headerDone_) {
        out += kSeriesCsvHeader;
        headerDone_ = true;
    }
    const std::size_t limit = out.size() + kPieceSize;
    SeriesSample s;
    while (out.size() < limit && cursor_.next(s)) {
        if (s.firstOfFrame) framePartStale_ = true;
        if (!filter_.contains(s.channel)) continue;
        if (framePartStale_) {
            framePart_.clear();
            if (s.time) appendIsoUtc(framePart_, *s.time);
            framePart_ += ',';
            appendInteger(framePart_, s.frame);
            framePart_ += ',';
            framePartStale_ = false;
        }
        out += framePart_;
        out += channelPart_[static_cast<std::size_t>(s.channel)];
        if (s.isText)
            appendCsvField(out, s.text);
        else
            out += formatCsvNumber(s.value);
        out += "\r\n";
    }
    return !cursor_.done();
}

std::string buildSeriesCsv(const SeriesStore& store, const ChannelFilter& filter)
{
    SeriesCsvExport csv(store, filter);
    std::string out;
    while (csv.next(out)) {
    }
    return out;
}

}  // namespace corvane
