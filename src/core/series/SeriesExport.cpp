/*
 * Writes the series store as long-form CSV, one line per sample. SeriesCsvExport makes each
 * channel's "channel,caption,unit," text once in its constructor, and a frame's "time,frame," text
 * at the frame's first kept sample. next() walks the store's cursor and writes number lines
 * straight into the output as fixed-size block copies. Text samples and channels whose text is too
 * long for a block go through line_ instead. buildSeriesCsv gathers every piece into one string;
 * writeSeriesFile passes them through PiecesAhead to writeFileSafely.
 */
#include "series/SeriesExport.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "base/AvxState.h"
#include "base/CivilTime.h"
#include "reports/Csv.h"
#include "reports/PiecesAhead.h"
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
        // Bytes of 0x80 and up are Latin-1 letters that need two UTF-8 bytes. A field with none of
        // them and nothing to quote is appended as it is.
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
            // The first byte carries the top two bits and the second the low six: 0xE9 becomes
            // 0xC3 0xA9.
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            out += c;
        }
    }
    if (quote) out += '"';
}

SeriesCsvExport::SeriesCsvExport(const SeriesStore& store, const ChannelFilter& filter)
    : cursor_(store.samples()), filter_(filter), channelBlock_(kChannelCount)
{
    for (int c = 0; c < kChannelCount; ++c) {
        const auto i = static_cast<std::size_t>(c);
        std::string& part = channelPart_[i];
        appendInteger(part, c);
        part += ',';
        appendCsvField(part, seriesCaption(c));
        part += ',';
        appendCsvField(part, seriesUnit(c));
        part += ',';
        // A part longer than kPartRoom keeps its bit clear, so its lines take the slower line_
        // path in next().
        if (part.size() <= kPartRoom) {
            std::copy(part.begin(), part.end(), channelBlock_[i].begin());
            blockFits_.set(i);
        }
    }
}

void SeriesCsvExport::makeFramePart(const SeriesSample& s)
{
    framePart_.clear();
    if (s.time && *s.time >= kFirstUtcSecond && *s.time <= kLastUtcSecond) {
        const UtcSeconds t = *s.time;
        // This is floor division for times before 1970: t = -1 gives day -1 and second 86399, that
        // is, 23:59:59 of the day before.
        const std::int64_t day = t / 86400 - (t % 86400 < 0);
        if (day != day_) {
            dayText_.clear();
            appendIsoUtc(dayText_, day * 86400);
            dayText_.resize(11);  // "yyyy-mm-ddT"
            day_ = day;
        }
        const auto second = static_cast<int>(t - day * 86400);
        char clock[9];
        writeClock(clock, second);
        clock[8] = 'Z';
        framePart_ += dayText_;
        framePart_.append(clock, sizeof clock);
    }
    framePart_ += ',';
    appendInteger(framePart_, s.frame);
    framePart_ += ',';
    // At most 20 + 1 + 20 + 1 characters: it always fits.
    std::copy(framePart_.begin(), framePart_.end(), frameBlock_.begin());
}

char* SeriesCsvExport::appendLine(std::string& out, char* p, std::string_view line)
{
    std::size_t at = static_cast<std::size_t>(p - out.data());
    // Works in offsets because resize may move the buffer. It leaves kLineRoom spare past the line
    // so that a following block-copied line still fits.
    if (out.size() - at < line.size() + kLineRoom) out.resize(at + line.size() + kLineRoom);
    std::memcpy(out.data() + at, line.data(), line.size());
    return out.data() + at + line.size();
}

bool SeriesCsvExport::next(std::string& out)
{
    clearAvxUpperState();  // between pieces the report file's Qt code runs
    if (!headerDone_) {
        out += kSeriesCsvHeader;
        headerDone_ = true;
    }
    // The lines are written straight into the piece, which has room for the longest line of a
    // number past its end; the piece is cut to what was written at the end.
    const std::size_t start = out.size();
    // While p is below start + kPieceSize, at least kLineRoom bytes remain: two blocks,
    // kCsvNumberRoom and the three closing bytes.
    out.resize(start + kPieceSize + kLineRoom);
    char* p = out.data() + start;
    SeriesSample s;
    while (static_cast<std::size_t>(p - out.data()) < start + kPieceSize && cursor_.next(s)) {
        // The mark is taken before the filter. A frame whose first sample is filtered out still
        // gets a fresh frame part, and a frame with no kept sample never formats one.
        if (s.firstOfFrame) framePartStale_ = true;
        if (!filter_.contains(s.channel)) continue;
        if (framePartStale_) {
            makeFramePart(s);
            framePartStale_ = false;
        }
        const auto c = static_cast<std::size_t>(s.channel);
        if (s.isText || !blockFits_.test(c)) {
            line_ = framePart_;
            line_ += channelPart_[c];
            // A text line leaves value empty and fills text; a number line writes the value, then
            // an empty text field.
            if (s.isText) {
                line_ += ',';
                appendCsvField(line_, s.text);
            } else {
                line_.append(number_, writeCsvNumber(number_, s.value));
                line_ += ',';
            }
            line_ += "\r\n";
            p = appendLine(out, p, line_);
            continue;
        }
        // Each copy moves a whole block, surplus included. p advances by the part's real length,
        // so the next write covers the surplus.
        std::memcpy(p, frameBlock_.data(), kPartRoom);
        p += framePart_.size();
        std::memcpy(p, channelBlock_[c].data(), kPartRoom);
        p += channelPart_[c].size();
        p = writeCsvNumber(p, s.value);
        *p++ = ',';
        *p++ = '\r';
        *p++ = '\n';
    }
    // Cuts off the unused room. False comes only once the cursor has handed out every sample,
    // after this call's lines are appended.
    out.resize(static_cast<std::size_t>(p - out.data()));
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

WriteOutcome writeSeriesFile(const std::string& path, const SeriesStore& store, const ChannelFilter& filter,
                             const std::vector<std::string>& captures)
{
    SeriesCsvExport csv(store, filter);
    // Both lambdas hold references; csv and pieces live until writeFileSafely returns.
    PiecesAhead pieces([&csv](std::string& piece) { return csv.next(piece); });
    return writeFileSafely(
        path, [&pieces](std::string& piece) { return pieces.next(piece); }, captures);
}

}  // namespace corvane
