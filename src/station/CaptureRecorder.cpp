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

}  // namespace

CaptureRecorder::CaptureRecorder() : CaptureRecorder(Events()) {}

CaptureRecorder::CaptureRecorder(Events events, Options options) : events_(std::move(events)), options_(options) {}

CaptureRecorder::~CaptureRecorder() { close(); }

RecorderOpenResult CaptureRecorder::open(const std::string& path)
{
    close();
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
    written_ = waiting_ = lost_ = lostInEpisode_ = 0;
    failing_ = false;
    stopping_ = false;
    dirty_ = false;
    dirtyFlag_ = false;
    syncError_ = 0;
    syncDirectory_ = !existed;
    if (!existed) markDirty();
    syncer_ = std::thread([this] { syncLoop(); });
    return {};
}

void CaptureRecorder::append(const StampedFrame& pair)
{
    if (fd_ < 0) return;
    if (const int e = syncError_.exchange(0)) reportFailure(e);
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
    int error = 0;
    if (writeWhole(scratch_, &error)) {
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
    reportFailure(error);
}

bool CaptureRecorder::retry()
{
    if (fd_ >= 0 && waiting_ > 0) flushBacklog();
    return waiting_ == 0;
}

bool CaptureRecorder::flushBacklog()
{
    lastTry_ = std::chrono::steady_clock::now();
    int error = 0;
    if (!writeWhole(backlog_, &error)) {
        reportFailure(error);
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

bool CaptureRecorder::writeWhole(const std::string& bytes, int* error)
{
    std::string withFend;
    const std::string* data = &bytes;
    if (closeTornTail_) {
        withFend.reserve(bytes.size() + 1);
        withFend.push_back(static_cast<char>(FEND));
        withFend += bytes;
        data = &withFend;
    }
    const std::size_t written = writeFully(fd_, data->data(), data->size(), error);
    if (written == data->size()) {
        committed_ += static_cast<std::int64_t>(data->size());
        closeTornTail_ = false;
        markDirty();
        return true;
    }
    if (*error == 0) *error = EIO;
    if (written > 0 && ::ftruncate(fd_, committed_) != 0) {
        // The piece stays; learn where a reader stands after it, so that the next write
        // starts cleanly all the same.
        struct stat st {};
        if (::fstat(fd_, &st) == 0) committed_ = st.st_size;
        closeTornTail_ = !endsBetweenFrames(fd_, committed_);
    }
    return false;
}

void CaptureRecorder::reportFailure(int error)
{
    if (failing_) return;
    failing_ = true;
    if (events_.failed) events_.failed(std::strerror(error));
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
    if (fd_ < 0) return true;
    if (waiting_ > 0) flushBacklog();
    {
        std::lock_guard<std::mutex> lock(syncMutex_);
        stopping_ = true;
    }
    syncWake_.notify_one();
    if (syncer_.joinable()) syncer_.join();
    bool ok = waiting_ == 0 && syncError_.exchange(0) == 0;
    if (::fdatasync(fd_) != 0) ok = false;
    if (syncDirectory_) syncDirectoryOf(path_);
    lost_ += waiting_;
    waiting_ = 0;
    std::string().swap(backlog_);
    ::close(fd_);  // releases the lock too
    fd_ = -1;
    return ok;
}

}  // namespace corvane
