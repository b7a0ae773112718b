/*
 * Builds the two reports of a run and writes them beside the capture. The TLM report lays out the
 * record on display two channels to a line. The CSV export walks the journal frame by frame in
 * pieces of about a megabyte. writeFileSafely takes such pieces from any ReportPieces source and
 * commits them through a QSaveFile, after refusing a path that is one of the captures; the
 * single-text writeReport wraps its content as a one-piece source.
 */
#include "reports/Reports.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <cmath>

#include "AvxState.h"
#include "Session.h"
#include "intake/FrameLog.h"
#include "store/Catalogue.h"

namespace corvane {

namespace {

constexpr std::string_view kCrLf = "\r\n";

QString localPath(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

bool sameFile(const std::string& a, const std::string& b)
{
    if (a == b) return true;
    const QFileInfo fa(localPath(a)), fb(localPath(b));
    if (fa.absoluteFilePath() == fb.absoluteFilePath()) return true;
    // A missing file has an empty canonical path, so without the exists() checks two missing files
    // would compare equal; for existing files the canonical path resolves links and "..", which
    // catches a link to a capture.
    return fa.exists() && fb.exists() && fa.canonicalFilePath() == fb.canonicalFilePath();
}

}  // namespace

std::string reportPath(std::string_view captureFile, std::string_view ending)
{
    const std::size_t slash = captureFile.rfind('/');
    const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    // The name's first ".", not its last: "run.pass.kss" gives "run" plus the ending, and with no
    // "." in the name dot is npos and the whole path is kept.
    const std::size_t dot = captureFile.find('.', nameStart);
    std::string path(captureFile.substr(0, dot));
    path += ending;
    return path;
}

std::vector<std::pair<int, int>> tlmPairs()
{
    std::vector<std::pair<int, int>> pairs;
    // Only even first channels are tried: if either of 2i and 2i+1 lacks a unit label both are
    // left out, and with an odd kChannelCount the last channel has no partner.
    for (int i = 0; i + 1 < kChannelCount; i += 2)
        if (ChannelCatalogue::hasUnitLabel(i) && ChannelCatalogue::hasUnitLabel(i + 1)) pairs.emplace_back(i, i + 1);
    return pairs;
}

std::string tlmPairLine(const RecordView& view, int left, int right)
{
    std::string line;
    // The widths and the separator add up to 94 characters, so the reserve covers a line whose
    // fields fit their widths.
    line.reserve(96);
    appendPadded(line, ChannelCatalogue::caption(left), 26);
    appendPadded(line, view.Text1[static_cast<std::size_t>(left)], 10);
    appendPadded(line, ChannelCatalogue::unit(left), 10);
    line += " |  ";
    appendPadded(line, ChannelCatalogue::caption(right), 26);
    appendPadded(line, view.Text1[static_cast<std::size_t>(right)], 10);
    appendPadded(line, ChannelCatalogue::unit(right), 8);
    return line;
}

std::string buildTlmReport(const RecordView& view)
{
    std::string out;
    out += kTlmTitle;
    out += kCrLf;
    // An underline of "=" exactly as long as the title.
    out.append(kTlmTitle.size(), '=');
    out += kCrLf;
    out += kCrLf;
    for (const auto& [left, right] : tlmPairs()) {
        out += tlmPairLine(view, left, right);
        out += kCrLf;
    }
    return out;
}

std::string csvHeaderLine()
{
    std::string line;
    for (std::int16_t c : ChannelCatalogue::slotsAscending()) {
        line += ChannelCatalogue::caption(c);
        // Every caption, the last too, is followed by ";": one separator per column, as each data
        // line of CsvExport has.
        line += ';';
    }
    return line;
}

std::string formatCsvNumber(double v)
{
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    // Enough for the fixed form of any finite double, the largest of which has 309 integer digits.
    char buf[400];
    std::to_chars_result r;
    if (v == std::trunc(v)) {
        // A negative zero stays "-0": only that reads back as the same double.
        if (v == 0) return std::signbit(v) ? "-0" : "0";
        // Every digit of the whole number, not a rounded mantissa. Below 2^63 it converts to
        // an integer exactly, which to_chars writes far faster than a double in fixed notation.
        if (std::fabs(v) < 0x1p63)
            r = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(v));
        else
            r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 0);
    } else {
        // Without a precision the general form is the shortest text that reads back as the same
        // double: 2.5 gives "2.5".
        r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general);
    }
    return std::string(buf, r.ptr);
}

CsvExport::CsvExport(std::int32_t frameCount, const std::vector<JournalEntry>& journal,
                     const std::vector<std::string>& journalTexts)
    : frameCount_(frameCount),
      journal_(journal),
      journalTexts_(journalTexts),
      entry_(journal.begin()),
      fields_(ChannelCatalogue::slotsAscending().size())
{
    // One ";" per column and no field: the line of a frame without journal entries, written in a
    // single append.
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
    // The limit is checked before each line, so a piece ends on a whole line and may pass a
    // megabyte by its last one; the header does not count toward it.
    const std::size_t limit = out.size() + kPieceSize;
    for (; k_ <= frameCount_ && out.size() < limit; ++k_) {
        while (entry_ != journal_.end() && entry_->frame < k_) ++entry_;
        if (entry_ == journal_.end() || entry_->frame != k_) {
            out += emptyLine_;
            continue;
        }
        for (; entry_ != journal_.end() && entry_->frame == k_; ++entry_) {
            const int col = ChannelCatalogue::column(entry_->channel);
            // A channel without a CSV column is left out; if every entry of a frame is such, the
            // line comes out as an empty line.
            if (col < 0) continue;
            // A second entry for the same column in one frame overwrites the field, so the last
            // one wins, and unique() below keeps that column once.
            fields_[static_cast<std::size_t>(col)] = entry_->text >= 0
                                                         ? journalTexts_[static_cast<std::size_t>(entry_->text)]
                                                         : formatCsvNumber(entry_->value);
            touched_.push_back(col);
        }
        // Most columns of a line are empty: the separators before each touched column go in
        // as one run, instead of one append per column.
        std::sort(touched_.begin(), touched_.end());
        touched_.erase(std::unique(touched_.begin(), touched_.end()), touched_.end());
        std::size_t separators = 0;  // written so far: one for each column before the last field
        for (int col : touched_) {
            // With six columns and touched {2, 5}: two ";", field 2, three more ";", field 5, and
            // the final append adds one, giving ";;a;;;b;" with six separators like the header.
            out.append(static_cast<std::size_t>(col) - separators, ';');
            out += fields_[static_cast<std::size_t>(col)];
            separators = static_cast<std::size_t>(col);
        }
        out.append(fields_.size() - separators, ';');
        out += kCrLf;
        // Only the touched fields are cleared, leaving every field empty for the next frame
        // without walking all columns.
        for (int col : touched_) fields_[static_cast<std::size_t>(col)].clear();
        touched_.clear();
    }
    // False once every frame has its line; with a frameCount_ of zero or less the first call
    // yields the header alone.
    return k_ <= frameCount_;
}

std::string buildCsvExport(std::int32_t frameCount, const std::vector<JournalEntry>& journal,
                           const std::vector<std::string>& journalTexts)
{
    CsvExport csv(frameCount, journal, journalTexts);
    std::string out;
    // Every piece is appended to the same string, so here the whole export is held at once.
    while (csv.next(out)) {
    }
    return out;
}

WriteOutcome writeReport(const std::string& captureFile, std::string_view ending, const std::string& content,
                         const std::vector<std::string>& otherCaptures)
{
    bool given = false;
    return writeReport(
        captureFile, ending,
        [&](std::string& piece) {
            // The whole content is one piece: this call returns false, so writeFileSafely asks for
            // no other.
            if (!given) piece = content;
            given = true;
            return false;
        },
        otherCaptures);
}

WriteOutcome writeReport(const std::string& captureFile, std::string_view ending, const ReportPieces& nextPiece,
                         const std::vector<std::string>& otherCaptures)
{
    std::vector<std::string> captures;
    captures.reserve(otherCaptures.size() + 1);
    captures.push_back(captureFile);
    captures.insert(captures.end(), otherCaptures.begin(), otherCaptures.end());
    return writeFileSafely(reportPath(captureFile, ending), nextPiece, captures);
}

WriteOutcome writeFileSafely(const std::string& path, const ReportPieces& nextPiece,
                             const std::vector<std::string>& captures)
{
    WriteOutcome out;
    out.path = path;
    auto fail = [&](std::string reason) {
        out.ok = false;
        out.reason = std::move(reason);
        out.status = out.path + " could not be written: " + out.reason;
        return out;
    };
    // Checked before the save file is opened, so a refused path is never touched.
    for (const std::string& capture : captures)
        if (sameFile(out.path, capture)) return fail("it is a capture file");

    QSaveFile file(localPath(out.path));
    if (!file.open(QIODevice::WriteOnly)) return fail(file.errorString().toStdString());
    // The write only fills Qt's buffer; the flush is where a full disk shows, and commit()
    // does not look at it.
    std::string piece;
    bool written = true;
    // Cleared so that a nonzero errno afterwards comes from the writing, not from an earlier call.
    errno = 0;
    // Stops at the first short write; pieces after it are never asked for.
    for (bool more = true; more && written;) {
        piece.clear();
        more = nextPiece(piece);
        written = file.write(piece.data(), static_cast<qint64>(piece.size())) == static_cast<qint64>(piece.size());
    }
    if (!written || !file.flush()) {
        // Qt's text for a failed flush is "Unknown error"; the system's is the useful one
        // ("No space left on device").
        const int code = errno;
        // errno is read before cancelWriting() can make calls that change it; when it is zero,
        // Qt's text is all there is.
        const std::string reason = code != 0 ? std::strerror(code) : file.errorString().toStdString();
        // Once cancelled, the save file is not renamed onto the path, so the previous file stays
        // as it was.
        file.cancelWriting();
        return fail(reason);
    }
    if (!file.commit()) return fail(file.errorString().toStdString());
    out.ok = true;
    out.status = out.path + " has been written";
    return out;
}

}  // namespace corvane
