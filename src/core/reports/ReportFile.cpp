#include "reports/ReportFile.h"

#include <fcntl.h>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <cstring>

namespace corvane {

namespace {

QString localPath(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

bool sameFile(const std::string& a, const std::string& b)
{
    if (a == b) return true;
    const QFileInfo fa(localPath(a)), fb(localPath(b));
    if (fa.absoluteFilePath() == fb.absoluteFilePath()) return true;
    return fa.exists() && fb.exists() && fa.canonicalFilePath() == fb.canonicalFilePath();
}

std::size_t nameStart(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? 0 : slash + 1;
}

}  // namespace

std::string reportPath(std::string_view captureFile, std::string_view ending)
{
    const std::size_t start = nameStart(captureFile);
    std::size_t dot = captureFile.find('.', start);
    // A hidden file's name begins with its first "."; cut there, nothing of it would be left.
    if (dot == start) dot = std::string_view::npos;
    std::string path(captureFile.substr(0, dot));
    path += ending;
    return path;
}

WriteOutcome writeReport(const std::string& captureFile, std::string_view ending, const ReportPieces& nextPiece,
                         const std::vector<std::string>& otherCaptures)
{
    // A folder (given with its "/"), or no path at all: its report would be a nameless hidden
    // file such as "d1/.tlm".
    const std::string_view name = std::string_view(captureFile).substr(nameStart(captureFile));
    if (name.empty() || name == "." || name == "..") {
        WriteOutcome out;
        out.path = captureFile.substr(0, nameStart(captureFile)) + std::string(ending);
        out.reason = "the capture has no file name";
        out.status = out.path + " could not be written: " + out.reason;
        return out;
    }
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
    for (const std::string& capture : captures)
        if (sameFile(out.path, capture)) return fail("it is a capture file");

    QSaveFile file(localPath(out.path));
    if (!file.open(QIODevice::WriteOnly)) return fail(file.errorString().toStdString());
    // The write only fills Qt's buffer; the flush is where a full disk shows, and commit()
    // does not look at it.
    std::string piece;
    off_t offset = 0;
    bool written = true;
    errno = 0;
    for (bool more = true; more && written;) {
        piece.clear();
        more = nextPiece(piece);
        written = file.write(piece.data(), static_cast<qint64>(piece.size())) == static_cast<qint64>(piece.size()) &&
                  file.flush();
        // The device starts on each piece as it is written, rather than on the whole file at
        // the commit's sync, which a big export would otherwise wait for at the end.
        if (written) ::sync_file_range(file.handle(), offset, static_cast<off_t>(piece.size()), SYNC_FILE_RANGE_WRITE);
        offset += static_cast<off_t>(piece.size());
    }
    if (!written || !file.flush()) {
        // Qt's text for a failed flush is "Unknown error"; the system's is the useful one
        // ("No space left on device").
        const int code = errno;
        const std::string reason = code != 0 ? std::strerror(code) : file.errorString().toStdString();
        file.cancelWriting();
        return fail(reason);
    }
    if (!file.commit()) return fail(file.errorString().toStdString());
    out.ok = true;
    out.status = out.path + " has been written";
    return out;
}

}  // namespace corvane
