#include "reports/ReportFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <optional>
#include <random>

#include "base/Descriptor.h"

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

std::string systemReason(int code) { return std::strerror(code); }

// Why a name that exists may not be replaced; nothing when it is a regular file that no
// capture of the run is. A link is refused whatever it points to: replacing a name that
// someone else may have put into a shared folder must never reach a file elsewhere.
std::optional<std::string> refusal(int folder, const std::string& name, const std::vector<std::string>& captures)
{
    struct stat st {};
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return std::nullopt;
        return systemReason(errno);
    }
    if (S_ISLNK(st.st_mode)) return "it is a symbolic link";
    if (S_ISDIR(st.st_mode)) return "it is a folder";
    if (S_ISFIFO(st.st_mode)) return "it is a named pipe";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "it is a device";
    if (S_ISSOCK(st.st_mode)) return "it is a socket";
    if (!S_ISREG(st.st_mode)) return "it is not a regular file";
    // A second name of a capture (a hard link): the paths differ, the file is the same.
    for (const std::string& capture : captures) {
        struct stat c {};
        if (::stat(capture.c_str(), &c) == 0 && c.st_dev == st.st_dev && c.st_ino == st.st_ino)
            return "it is a capture file";
    }
    return std::nullopt;
}

// A name of our own beside the target: hidden, and short enough for any name limit.
std::string temporaryName(const std::string& name)
{
    static thread_local std::mt19937_64 random{std::random_device{}()};
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    // Appended piece by piece: "." + name + "." sets off a false -Wrestrict in GCC 12 at -O3.
    std::string tmp(1, '.');
    tmp.append(name, 0, 200);
    tmp += '.';
    std::uint64_t bits = random();
    for (int i = 0; i < 10; ++i, bits /= 36) tmp += kDigits[bits % 36];
    return tmp;
}

// Collects small pieces into larger writes; a large piece goes to the file as it is.
class FileWriter {
public:
    explicit FileWriter(int fd) : fd_(fd) {}
    bool write(const std::string& piece)
    {
        if (pending_.size() + piece.size() < kBatch) {
            pending_ += piece;
            return true;
        }
        return flush() && writeAll(piece.data(), piece.size());
    }
    bool flush()
    {
        const bool ok = writeAll(pending_.data(), pending_.size());
        pending_.clear();
        return ok;
    }

private:
    static constexpr std::size_t kBatch = std::size_t{1} << 16;
    bool writeAll(const char* p, std::size_t n)
    {
        const off_t start = offset_;
        while (n > 0) {
            const ssize_t done = ::write(fd_, p, n);
            if (done < 0 && errno == EINTR) continue;
            if (done <= 0) {
                if (done == 0) errno = EIO;
                return false;
            }
            p += done;
            n -= static_cast<std::size_t>(done);
            offset_ += done;
        }
        // The device starts on each piece as it is written, rather than on the whole file at
        // the sync before the rename, which a big export would otherwise wait for at the end.
        if (offset_ > start) ::sync_file_range(fd_, start, offset_ - start, SYNC_FILE_RANGE_WRITE);
        return true;
    }
    int fd_;
    off_t offset_ = 0;
    std::string pending_;
};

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

// The content goes into a new file of our own in the target's folder (created exclusively,
// never through a link), is flushed to the device, and is then renamed over the name. A
// rename replaces the name itself and never writes through it, so the check that counts is
// the one made just before it: the name must be absent or a regular file that is no capture.
// What remains is the moment between that check and the rename: another user who may write
// into the folder can put a link, a pipe or a second name of a capture there in between.
// The rename then replaces that entry with the new report; the file a link pointed to, the
// pipe's reader and the capture behind its other names never see a byte of it.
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
    // The system would read such a name only up to the NUL: another name than the one given.
    if (path.find('\0') != std::string::npos) return fail(systemReason(EINVAL));
    for (const std::string& capture : captures)
        if (sameFile(out.path, capture)) return fail("it is a capture file");

    const std::size_t slash = path.rfind('/');
    const std::string folderPath = slash == std::string::npos ? std::string(".")
                                   : slash == 0               ? std::string("/")
                                                              : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return fail("it is a folder");

    // O_PATH: a folder the user may write into but not list is still a folder to write in.
    const Descriptor folder(::open(folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0) return fail(systemReason(errno));
    if (auto refused = refusal(folder.get(), name, captures)) return fail(*refused);

    // An existing report keeps its permissions, as an editor's save does.
    mode_t keptMode = 0;
    if (struct stat st{}; ::fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        keptMode = st.st_mode & 0777;

    std::string tmp;
    Descriptor file;
    for (int attempt = 0; attempt < 100 && file.get() < 0; ++attempt) {
        tmp = temporaryName(name);
        file.reset(
            ::openat(folder.get(), tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666));
        if (file.get() < 0 && errno != EEXIST) return fail(systemReason(errno));
    }
    if (file.get() < 0) return fail(systemReason(EEXIST));
    auto abandon = [&](int code) {
        file.reset();
        ::unlinkat(folder.get(), tmp.c_str(), 0);
        return fail(systemReason(code));
    };
    if (keptMode != 0 && ::fchmod(file.get(), keptMode) != 0) return abandon(errno);

    FileWriter writer(file.get());
    std::string piece;
    for (bool more = true; more;) {
        piece.clear();
        more = nextPiece(piece);
        if (!writer.write(piece)) return abandon(errno);
    }
    if (!writer.flush()) return abandon(errno);
    // On the device before it takes the name: a crash leaves the old report or the new one.
    if (::fsync(file.get()) != 0) return abandon(errno);
    if (file.close() != 0) return abandon(errno);

    if (auto refused = refusal(folder.get(), name, captures)) {
        ::unlinkat(folder.get(), tmp.c_str(), 0);
        return fail(*refused);
    }
    if (::renameat(folder.get(), tmp.c_str(), folder.get(), name.c_str()) != 0) {
        const int code = errno;
        ::unlinkat(folder.get(), tmp.c_str(), 0);
        return fail(code == EISDIR ? "it is a folder" : systemReason(code));
    }
    // The new name on the device too; a folder that cannot be opened for this is no failure.
    const Descriptor sync(::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (sync.get() >= 0) ::fsync(sync.get());
    out.ok = true;
    out.status = out.path + " has been written";
    return out;
}

}  // namespace corvane
