#include "reports/Csv.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "base/AvxState.h"
#include "store/Catalogue.h"

namespace corvane {

namespace {
constexpr std::string_view kCrLf = "\r\n";
}  // namespace

std::string csvHeaderLine()
{
    std::string line;
    for (std::int16_t c : ChannelCatalogue::slotsAscending()) {
        line += ChannelCatalogue::caption(c);
        line += ';';
    }
    return line;
}

std::string formatCsvNumber(double v)
{
    char buf[kCsvNumberRoom];
    return std::string(buf, writeCsvNumber(buf, v));
}

char* writeCsvNumber(char* out, double v)
{
    auto literal = [out](std::string_view text) {
        std::memcpy(out, text.data(), text.size());
        return out + text.size();
    };
    if (std::isnan(v)) return literal("nan");
    if (std::isinf(v)) return literal(v < 0 ? "-inf" : "inf");
    char* const end = out + kCsvNumberRoom;
    if (v == std::trunc(v)) {
        // A negative zero stays "-0": only that reads back as the same double.
        if (v == 0) return literal(std::signbit(v) ? "-0" : "0");
        // Every digit of the whole number, not a rounded mantissa. Below 2^63 it converts to
        // an integer exactly, which to_chars writes far faster than a double in fixed notation.
        if (std::fabs(v) < 0x1p63) return std::to_chars(out, end, static_cast<long long>(v)).ptr;
        return std::to_chars(out, end, v, std::chars_format::fixed, 0).ptr;
    }
    return std::to_chars(out, end, v, std::chars_format::general).ptr;
}

CsvExport::CsvExport(std::int32_t frameCount, const Journal& journal)
    : frameCount_(frameCount),
      journal_(journal),
      entry_(journal.entries.begin()),
      fields_(ChannelCatalogue::slotsAscending().size())
{
    emptyLine_.assign(fields_.size(), ';');
    emptyLine_ += kCrLf;
}

bool CsvExport::next(std::string& out)
{
    clearAvxUpperState();  // between pieces the report file's Qt code runs
    if (!headerDone_) {
        out += csvHeaderLine();
        out += kCrLf;
        headerDone_ = true;
    }
    const std::size_t limit = out.size() + kPieceSize;
    for (; k_ <= frameCount_ && out.size() < limit; ++k_) {
        while (entry_ != journal_.entries.end() && entry_->frame < k_) ++entry_;
        if (entry_ == journal_.entries.end() || entry_->frame != k_) {
            out += emptyLine_;
            continue;
        }
        for (; entry_ != journal_.entries.end() && entry_->frame == k_; ++entry_) {
            const int col = ChannelCatalogue::column(entry_->channel);
            if (col < 0) continue;
            fields_[static_cast<std::size_t>(col)] = entry_->text >= 0
                                                         ? journal_.texts[static_cast<std::size_t>(entry_->text)]
                                                         : formatCsvNumber(entry_->value);
            touched_.push_back(col);
        }
        // Most columns of a line are empty: the separators before each touched column go in
        // as one run, instead of one append per column.
        std::sort(touched_.begin(), touched_.end());
        touched_.erase(std::unique(touched_.begin(), touched_.end()), touched_.end());
        std::size_t separators = 0;  // written so far: one for each column before the last field
        for (int col : touched_) {
            out.append(static_cast<std::size_t>(col) - separators, ';');
            out += fields_[static_cast<std::size_t>(col)];
            separators = static_cast<std::size_t>(col);
        }
        out.append(fields_.size() - separators, ';');
        out += kCrLf;
        for (int col : touched_) fields_[static_cast<std::size_t>(col)].clear();
        touched_.clear();
    }
    return k_ <= frameCount_;
}

std::string buildCsvExport(std::int32_t frameCount, const Journal& journal)
{
    CsvExport csv(frameCount, journal);
    std::string out;
    while (csv.next(out)) {
    }
    return out;
}

}  // namespace corvane
