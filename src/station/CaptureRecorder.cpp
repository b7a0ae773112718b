#include "CaptureRecorder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

#include "FileWrites.h"
#include "intake/KissEncoder.h"

namespace corvane {

namespace {

RecorderOpenResult refused(int error, std::string reason) { return {false, error, std::move(reason)}; }
RecorderOpenResult systemError(int error) { return {false, error, std::strerror(error)}; }

// Where a capture reader stands after the last byte of the file, found from its tail: after
// any byte but FEND it is inside a frame or in junk, and the next FEND puts it between
// frames; every further FEND opens, then closes, an empty frame. A file of FENDs alone
// starts between frames.
bool endsBetweenFrames(int fd, std::int64_t size)
{
    std::int64_t fends = 0;
    char block[4096];
    for (std::int64_t end = size; end > 0;) {
        const std::int64_t begin = std::max<std::int64_t>(0, end - static_cast<std::int64_t>(sizeof block));
        const ssize_t n = ::pread(fd, block, static_cast<std::size_t>(end - begin), begin);
        if (n != end - begin) return false;  // unreadable: a FEND first is harmless either way
        for (ssize_t i = n; i-- > 0;) {
            if (static_cast<std::uint8_t>(block[i]) != FEND) return fends % 2 == 1;
            ++fends;
        }
        end = begin;
    }
    return fends % 2 == 0;
}

void syncDirectoryOf(const std::string& path)
{
    const std::string dir = std::filesystem::path(path).parent_path().string();
    syncFolder(dir.empty() ? "." : dir.c_str());
}

// The part of a timestamp frame's text that a pattern may name: "yyyy-MM-dd HH".
constexpr std::size_t kPatternKeyLength = 13;

}  // namespace

bool isCapturePattern(const std::string& path) { return path.find('%') != std::string::npos; }

std::string capturePatternProblem(const std::string& path)
{
    const std::size_t name = path.rfind('/') + 1;  // 0 when there is no folder
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] != '%') continue;
        if (i + 1 == path.size()) return "the pattern ends in a lone %";
        const char c = path[++i];
        if (c == '%') continue;
        if (std::string_view("YmdFH").find(c) == std::string_view::npos)
            return std::string("%") + c + " is not a date conversion of a capture pattern (%Y %m %d %F %H %%)";
        if (i < name) return "a date pattern belongs in the file name, not in its folder";
    }
    return {};
}

std::string captureNameFor(const std::string& pattern, std::string_view stamp)
{
    const auto part = [&stamp](std::size_t at, std::size_t length) {
        return at + length <= stamp.size() ? stamp.substr(at, length) : std::string_view();
    };
    std::string out;
    out.reserve(pattern.size() + 8);
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%' || i + 1 == pattern.size()) {
            out += pattern[i];
            continue;
        }
        switch (pattern[++i]) {
        case 'Y': out += part(0, 4); break;
        case 'm': out += part(5, 2); break;
        case 'd': out += part(8, 2); break;
        case 'F': out += part(0, 10); break;
        case 'H': out += part(11, 2); break;
        case '%': out += '%'; break;
        default: out += '%'; out += pattern[i];
        }
    }
    return out;
}

CaptureRecorder::CaptureRecorder() : CaptureRecorder(Events()) {}

CaptureRecorder::CaptureRecorder(Events events, Options options) : events_(std::move(events)), options_(options) {}

CaptureRecorder::~CaptureRecorder() { close(); }

RecorderOpenResult CaptureRecorder::open(const std::string& path, ReceiveTime now)
{
    close();
    std::string first = path;
    pattern_.clear();
    if (isCapturePattern(path)) {
        if (std::string problem = capturePatternProblem(path); !problem.empty()) return refused(0, problem);
        pattern_ = path;
        patternKey_ = stampText(now).substr(0, kPatternKeyLength);
        first = captureNameFor(path, patternKey_);
    }
    const RecorderOpenResult opened = openFile(first);
    if (!opened.ok) {
        pattern_.clear();
        return opened;
    }
    written_ = waiting_ = lost_ = lostInEpisode_ = 0;
    failing_ = false;
    syncFailed_ = false;
    recording_ = true;
    return opened;
}

RecorderOpenResult CaptureRecorder::openFile(const std::string& path)
{
    // Looked at first so that a FIFO or a device is never opened at all (opening one can
    // block or act on the device); the checks after open() settle it without a race.
    struct stat st {};
    const bool existed = ::lstat(path.c_str(), &st) == 0;
    if (existed && S_ISLNK(st.st_mode)) return refused(0, "it is a symbolic link");
    if (existed && !S_ISREG(st.st_mode)) return refused(0, "it is not a regular file");
    if (!existed && errno != ENOENT) return systemError(errno);

    const int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
    if (fd < 0) {
        const int e = errno;
        if (e == ELOOP) return refused(0, "it is a symbolic link");
        return systemError(e);
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int e = errno;
        ::close(fd);
        return S_ISREG(st.st_mode) ? systemError(e) : refused(0, "it is not a regular file");
    }
    // Two recorders appending to one capture would interleave their pairs' bytes.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int e = errno;
        ::close(fd);
        if (e == EWOULDBLOCK) return refused(0, "it is being recorded by another program");
        return systemError(e);
    }
    fd_ = fd;
    path_ = path;
    committed_ = st.st_size;
    // A capture that ends inside a frame (a recording cut off, or another program's last
    // frame without its closing FEND) or in junk would swallow our first pair's stamp. One
    // FEND puts the reader between frames; what the file held before reads as it did.
    closeTornTail_ = !endsBetweenFrames(fd, committed_);
    stopping_ = false;
    dirty_ = false;
    dirtyFlag_ = false;
    syncError_ = 0;
    syncDirectory_ = !existed;
    if (!existed) markDirty();
    syncer_ = std::thread([this] { syncLoop(); });
    RecorderOpenResult opened;
    opened.created = !existed;
    return opened;
}

void CaptureRecorder::append(const StampedFrame& pair)
{
    if (!recording_) return;
    if (!pattern_.empty()) followPattern(pair.stamp);
    if (const int e = syncError_.exchange(0)) reportFailure(std::strerror(e));
    scratch_.clear();
    appendKissFrame(scratch_, pair.stamp);
    appendKissFrame(scratch_, pair.data);

    auto keep = [this] {
        if (backlog_.size() + scratch_.size() > options_.backlogLimit) {
            ++lost_;
            ++lostInEpisode_;
            return;
        }
        backlog_ += scratch_;
        ++waiting_;
    };
    if (waiting_ > 0 && std::chrono::steady_clock::now() - lastTry_ >= options_.retryInterval) flushBacklog();
    if (waiting_ > 0) {
        // The pairs keep their order: this one goes behind those still waiting.
        keep();
        return;
    }
    std::string problem;
    if (writeWhole(scratch_, &problem)) {
        ++written_;
        if (failing_) {
            failing_ = false;
            const auto lost = std::exchange(lostInEpisode_, 0);
            if (events_.resumed) events_.resumed(lost);
        }
        return;
    }
    keep();
    lastTry_ = std::chrono::steady_clock::now();
    reportFailure(problem);
}

void CaptureRecorder::followPattern(std::span<const std::uint8_t> stamp)
{
    if (stamp.size() < 1 + kPatternKeyLength) return;
    const std::string_view key(reinterpret_cast<const char*>(stamp.data()) + 1, kPatternKeyLength);
    if (key == patternKey_) return;
    patternKey_ = key;
    const std::string next = captureNameFor(pattern_, key);
    if (next == path_) return;
    // What waits for the day that ended goes into its own file when it can.
    if (waiting_ > 0 && fd_ >= 0) flushBacklog();
    if (!closeFile()) syncFailed_ = true;
    path_ = next;
    // Opened by the next write, which says so when it cannot be.
    lastTry_ = {};
}

bool CaptureRecorder::retry()
{
    if (recording_ && waiting_ > 0) flushBacklog();
    return waiting_ == 0;
}

bool CaptureRecorder::flushBacklog()
{
    lastTry_ = std::chrono::steady_clock::now();
    std::string problem;
    if (!writeWhole(backlog_, &problem)) {
        reportFailure(problem);
        return false;
    }
    written_ += waiting_;
    waiting_ = 0;
    std::string().swap(backlog_);
    failing_ = false;
    const auto lost = std::exchange(lostInEpisode_, 0);
    if (events_.resumed) events_.resumed(lost);
    return true;
}

bool CaptureRecorder::writeWhole(const std::string& bytes, std::string* problem)
{
    if (fd_ < 0) {
        const RecorderOpenResult opened = openFile(path_);
        if (!opened.ok) {
            *problem = path_ + ": " + opened.reason;
            return false;
        }
    }
    std::string withFend;
    const std::string* data = &bytes;
    if (closeTornTail_) {
        withFend.reserve(bytes.size() + 1);
        withFend.push_back(static_cast<char>(FEND));
        withFend += bytes;
        data = &withFend;
    }
    int error = 0;
    const std::size_t written = writeFully(fd_, data->data(), data->size(), &error);
    if (written == data->size()) {
        committed_ += static_cast<std::int64_t>(data->size());
        closeTornTail_ = false;
        markDirty();
        return true;
    }
    *problem = std::strerror(error != 0 ? error : EIO);
    if (written > 0 && ::ftruncate(fd_, committed_) != 0) {
        // The piece stays; learn where a reader stands after it, so that the next write
        // starts cleanly all the same.
        struct stat st {};
        if (::fstat(fd_, &st) == 0) committed_ = st.st_size;
        closeTornTail_ = !endsBetweenFrames(fd_, committed_);
    }
    return false;
}

void CaptureRecorder::reportFailure(const std::string& reason)
{
    if (failing_) return;
    failing_ = true;
    if (events_.failed) events_.failed(reason);
}

void CaptureRecorder::markDirty()
{
    if (dirtyFlag_.exchange(true)) return;
    {
        std::lock_guard<std::mutex> lock(syncMutex_);
        dirty_ = true;
    }
    syncWake_.notify_one();
}

void CaptureRecorder::syncLoop()
{
    std::unique_lock<std::mutex> lock(syncMutex_);
    for (;;) {
        syncWake_.wait(lock, [this] { return dirty_ || stopping_; });
        if (stopping_) return;
        dirty_ = false;
        dirtyFlag_ = false;
        const bool directory = std::exchange(syncDirectory_, false);
        lock.unlock();
        if (::fdatasync(fd_) != 0) syncError_ = errno;
        // A new capture's name must survive a power cut too, not only its bytes.
        if (directory) syncDirectoryOf(path_);
        lock.lock();
        syncWake_.wait_for(lock, options_.syncInterval, [this] { return stopping_; });
    }
}

bool CaptureRecorder::close()
{
    if (!recording_) return true;
    if (waiting_ > 0) flushBacklog();
    const bool ok = closeFile() && waiting_ == 0 && !syncFailed_;
    lost_ += waiting_;
    waiting_ = 0;
    std::string().swap(backlog_);
    recording_ = false;
    return ok;
}

bool CaptureRecorder::closeFile()
{
    if (fd_ < 0) return true;
    {
        std::lock_guard<std::mutex> lock(syncMutex_);
        stopping_ = true;
    }
    syncWake_.notify_one();
    if (syncer_.joinable()) syncer_.join();
    bool ok = syncError_.exchange(0) == 0;
    if (::fdatasync(fd_) != 0) ok = false;
    if (syncDirectory_) syncDirectoryOf(path_);
    ::close(fd_);  // releases the lock too
    fd_ = -1;
    return ok;
}

}  // namespace corvane
