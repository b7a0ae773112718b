#include "Spool.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "FileWrites.h"

namespace corvane {

namespace {

constexpr std::uint8_t kMagic[4] = {0xC5, 0x53, 0x44, 0x31};
constexpr qint64 kHeader = 13;  // magic, state, length, checksum
constexpr std::uint8_t kWaiting = 'W';
constexpr std::uint8_t kDone = 'D';
// Compaction copies what follows the first waiting record; done only once the done records
// before it are at least as big, each copy costs no more than the appends that made it due.
constexpr qint64 kCompactAfter = 1 << 20;
constexpr qint64 kChunk = 64 * 1024;

quint32 le32(const std::uint8_t* p)
{
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

void putLe32(std::uint8_t* p, quint32 v)
{
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

quint32 checksum(const std::uint8_t* lengthBytes, const std::uint8_t* payload, std::size_t n)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, lengthBytes, 4);
    // Not with an empty payload: zlib takes a null buffer as a request for the initial
    // value, and an empty record with a checksum of 0 would read as sound.
    if (n > 0) crc = crc32(crc, payload, static_cast<uInt>(n));
    return static_cast<quint32>(crc);
}

QByteArray encodeRecord(const QByteArray& payload)
{
    QByteArray record(kHeader + payload.size(), Qt::Uninitialized);
    auto* p = reinterpret_cast<std::uint8_t*>(record.data());
    std::memcpy(p, kMagic, 4);
    p[4] = kWaiting;
    putLe32(p + 5, static_cast<quint32>(payload.size()));
    std::memcpy(p + kHeader, payload.constData(), static_cast<std::size_t>(payload.size()));
    putLe32(p + 9, checksum(p + 5, p + kHeader, static_cast<std::size_t>(payload.size())));
    return record;
}

qint64 preadAll(int fd, void* buffer, qint64 n, qint64 offset)
{
    qint64 done = 0;
    while (done < n) {
        const ssize_t got = ::pread(fd, static_cast<char*>(buffer) + done, static_cast<std::size_t>(n - done),
                                    static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += got;
    }
    return done;
}

// False with errno set when not all of it could be written.
bool writeAll(int fd, const char* data, qint64 n)
{
    int error = 0;
    if (writeFully(fd, data, static_cast<std::size_t>(n), &error) == static_cast<std::size_t>(n)) return true;
    errno = error != 0 ? error : ENOSPC;
    return false;
}

int openFile(const QString& path, int flags)
{
    const QByteArray name = QFile::encodeName(path);
    int fd;
    do {
        fd = ::open(name.constData(), flags | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

void closeFile(int& fd)
{
    if (fd >= 0) ::close(fd);
    fd = -1;
}

int flockRetrying(int fd, int operation)
{
    int r;
    do {
        r = ::flock(fd, operation);
    } while (r != 0 && errno == EINTR);
    return r;
}

// Reads a file front to back through one buffer, so that walking 100,000 records costs a
// few dozen reads and the memory of one record at most.
class Reader {
public:
    Reader(int fd, qint64 size) : fd_(fd), size_(size) {}
    qint64 size() const { return size_; }

    // Up to n bytes at offset; fewer at the end of the file. Valid until the next call.
    std::span<const std::uint8_t> at(qint64 offset, qint64 n)
    {
        n = std::min(n, size_ - offset);
        if (n <= 0) return {};
        if (offset < start_ || offset + n > start_ + length_) {
            const qint64 want = std::min(std::max(n, kChunk), size_ - offset);
            if (static_cast<qint64>(buffer_.size()) < want) buffer_.resize(static_cast<std::size_t>(want));
            start_ = offset;
            length_ = preadAll(fd_, buffer_.data(), want, offset);
            n = std::min(n, length_);
        }
        return {buffer_.data() + (offset - start_), static_cast<std::size_t>(n)};
    }

private:
    int fd_;
    qint64 size_;
    std::vector<std::uint8_t> buffer_;
    qint64 start_ = 0;
    qint64 length_ = 0;
};

enum class Kind { Waiting, Done, Damaged, Incomplete };

struct Look {
    Kind kind;
    qint64 next = 0;  // past the record, when it is sound
    qint64 length = 0;
};

Look look(Reader& reader, qint64 offset)
{
    const auto header = reader.at(offset, kHeader);
    for (std::size_t i = 0; i < std::min<std::size_t>(header.size(), 4); ++i) {
        if (header[i] != kMagic[i]) return {Kind::Damaged};
    }
    if (header.size() < static_cast<std::size_t>(kHeader)) return {Kind::Incomplete};
    const std::uint8_t state = header[4];
    std::uint8_t lengthBytes[4];
    std::memcpy(lengthBytes, header.data() + 5, 4);
    const qint64 length = le32(lengthBytes);
    const quint32 sum = le32(header.data() + 9);
    if (length > Spool::kMaxPayload || (state != kWaiting && state != kDone)) return {Kind::Damaged};
    const auto payload = reader.at(offset + kHeader, length);
    if (static_cast<qint64>(payload.size()) < length) return {Kind::Incomplete};
    if (checksum(lengthBytes, payload.data(), payload.size()) != sum) return {Kind::Damaged};
    return {state == kWaiting ? Kind::Waiting : Kind::Done, offset + kHeader + length, length};
}

// The first offset at or after `from` where a sound record starts; the reader's size if none.
qint64 findSound(Reader& reader, qint64 from)
{
    for (qint64 pos = from; pos < reader.size();) {
        const auto chunk = reader.at(pos, kChunk);
        if (chunk.empty()) break;
        const void* hit = std::memchr(chunk.data(), kMagic[0], chunk.size());
        if (!hit) {
            pos += static_cast<qint64>(chunk.size());
            continue;
        }
        const qint64 candidate = pos + (static_cast<const std::uint8_t*>(hit) - chunk.data());
        const Kind kind = look(reader, candidate).kind;
        if (kind == Kind::Waiting || kind == Kind::Done) return candidate;
        pos = candidate + 1;
    }
    return reader.size();
}

struct Count {
    qint64 waiting = 0;
    qint64 damaged = 0;
    qint64 end = 0;  // past the last sound record
};

Count countRecords(Reader& reader, qint64 from)
{
    Count count;
    qint64 pos = from;
    count.end = from;
    while (pos < reader.size()) {
        const Look l = look(reader, pos);
        if (l.kind == Kind::Waiting || l.kind == Kind::Done) {
            if (l.kind == Kind::Waiting) ++count.waiting;
            pos = count.end = l.next;
            continue;
        }
        ++count.damaged;
        pos = findSound(reader, pos + 1);
    }
    return count;
}

}  // namespace

// Holds `lock` for one operation. Every reader and writer of frames.spool takes it, so a
// record is never read half-written and a compaction never loses an append.
struct Spool::Locked {
    explicit Locked(const Spool& spool) : fd(spool.lockFd_) { ok = fd >= 0 && flockRetrying(fd, LOCK_EX) == 0; }
    ~Locked()
    {
        if (ok) flockRetrying(fd, LOCK_UN);
    }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
    int fd;
    bool ok = false;
};

Spool::Spool(QString directory) : directory_(std::move(directory)) {}

Spool::~Spool()
{
    closeFile(dataFd_);
    closeFile(senderFd_);
    closeFile(lockFd_);
}

QString Spool::defaultDirectory()
{
    // One spool for the window and corvane-decode alike, whatever their application names:
    // a frame one of them spooled is sent by the next run of either.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return data.isEmpty() ? QString() : data + QStringLiteral("/corvane/sids");
}

QString Spool::spoolPath() const { return directory_ + QStringLiteral("/frames.spool"); }

QString Spool::rejectedPath() const { return directory_ + QStringLiteral("/rejected.jsonl"); }

bool Spool::fail(const QString& what, int err)
{
    error_ = QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(err)));
    return false;
}

bool Spool::open()
{
    if (lockFd_ >= 0) return true;
    if (directory_.isEmpty()) {
        error_ = QStringLiteral("There is no data folder for the spool of frames to forward.");
        return false;
    }
    if (!QDir(directory_).exists()) {
        // The spool holds the station's position: for its owner's eyes.
        const QString parent = QFileInfo(directory_).absolutePath();
        QDir().mkpath(parent);
        if (::mkdir(QFile::encodeName(directory_).constData(), 0700) != 0 && errno != EEXIST) {
            return fail(QStringLiteral("Cannot create the spool folder %1").arg(directory_), errno);
        }
    }
    lockFd_ = openFile(directory_ + QStringLiteral("/lock"), O_RDWR | O_CREAT);
    if (lockFd_ < 0) return fail(QStringLiteral("Cannot open the spool's lock in %1").arg(directory_), errno);
    return true;
}

bool Spool::openData()
{
    closeFile(dataFd_);
    dataFd_ = openFile(spoolPath(), O_RDWR | O_CREAT);
    if (dataFd_ < 0) return fail(QStringLiteral("Cannot open the spool %1").arg(spoolPath()), errno);
    cursor_ = scannedEnd_ = waiting_ = 0;
    return true;
}

bool Spool::append(const QByteArray& body)
{
    if (body.size() > kMaxPayload) {
        error_ = QStringLiteral("A frame of %1 bytes is too big to forward.").arg(body.size());
        return false;
    }
    if (lockFd_ < 0 && !open()) return false;
    const QByteArray record = encodeRecord(body);
    Locked lock(*this);
    if (!lock.ok) return fail(QStringLiteral("Cannot lock the spool in %1").arg(directory_), errno);
    int fd = openFile(spoolPath(), O_WRONLY | O_APPEND | O_CREAT);
    if (fd < 0) return fail(QStringLiteral("Cannot open the spool %1").arg(spoolPath()), errno);
    const off_t before = ::lseek(fd, 0, SEEK_END);
    if (!writeAll(fd, record.constData(), record.size())) {
        const int err = errno;
        // A part of a record would read as damage; without it the spool is as it was.
        if (before >= 0) (void)::ftruncate(fd, before);
        closeFile(fd);
        return fail(QStringLiteral("Cannot write to the spool %1").arg(spoolPath()), err);
    }
    closeFile(fd);
    changed();
    if (sending_) scanFrom(scannedEnd_, true);
    return true;
}

bool Spool::tryTakeSending()
{
    if (sending_) return true;
    if (lockFd_ < 0 && !open()) return false;
    if (senderFd_ < 0) {
        senderFd_ = openFile(directory_ + QStringLiteral("/sender.lock"), O_RDWR | O_CREAT);
        if (senderFd_ < 0) return fail(QStringLiteral("Cannot open the spool's lock in %1").arg(directory_), errno);
    }
    if (flockRetrying(senderFd_, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK) fail(QStringLiteral("Cannot lock the spool in %1").arg(directory_), errno);
        return false;
    }
    Locked lock(*this);
    if (!lock.ok || !openData()) {
        flockRetrying(senderFd_, LOCK_UN);
        return false;
    }
    sending_ = true;
    scanFrom(0, true);
    maybeCompact();
    return true;
}

// Counts the records from `offset` on (the lock held). A stretch that is not a sound record
// and has nothing sound after it is a record torn by a crash: with the lock held no writer
// is in the middle of it, so it is cut off, and the next append starts clean.
bool Spool::scanFrom(qint64 offset, bool repairTail)
{
    struct stat st {};
    if (::fstat(dataFd_, &st) != 0) return fail(QStringLiteral("Cannot read the spool %1").arg(spoolPath()), errno);
    Reader reader(dataFd_, st.st_size);
    const Count count = countRecords(reader, offset);
    waiting_ += count.waiting;
    damaged_ += count.damaged;
    scannedEnd_ = count.end;
    if (repairTail && count.end < st.st_size && ::ftruncate(dataFd_, count.end) == 0) changed();
    return true;
}

std::optional<SpoolEntry> Spool::first()
{
    if (!sending_) return std::nullopt;
    Locked lock(*this);
    if (!lock.ok) return std::nullopt;
    Reader reader(dataFd_, scannedEnd_);
    while (cursor_ < scannedEnd_) {
        const Look l = look(reader, cursor_);
        if (l.kind == Kind::Waiting) {
            const auto payload = reader.at(cursor_ + kHeader, l.length);
            return SpoolEntry{cursor_, QByteArray(reinterpret_cast<const char*>(payload.data()),
                                                  static_cast<qsizetype>(payload.size()))};
        }
        if (l.kind == Kind::Done) {
            cursor_ = l.next;
        } else {
            cursor_ = findSound(reader, cursor_ + 1);  // counted when it was scanned
        }
    }
    return std::nullopt;
}

// The entry is still the waiting record it was read as: a spool replaced meanwhile (deleted
// by hand, say) must not get a mark at an offset that now belongs to another record.
bool Spool::stillWaiting(const SpoolEntry& entry)
{
    const qint64 size = kHeader + entry.body.size();
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    const bool same =
        preadAll(dataFd_, bytes.data(), size, entry.offset) == size && std::memcmp(bytes.data(), kMagic, 4) == 0 &&
        bytes[4] == kWaiting && le32(bytes.data() + 5) == static_cast<quint32>(entry.body.size()) &&
        std::memcmp(bytes.data() + kHeader, entry.body.constData(), static_cast<std::size_t>(entry.body.size())) == 0;
    if (!same) error_ = QStringLiteral("The spool %1 was changed by another hand.").arg(spoolPath());
    return same;
}

bool Spool::markDelivered(const SpoolEntry& entry)
{
    if (!sending_) return false;
    Locked lock(*this);
    if (!lock.ok) return fail(QStringLiteral("Cannot lock the spool in %1").arg(directory_), errno);
    if (!stillWaiting(entry)) return false;
    const char done = static_cast<char>(kDone);
    if (::pwrite(dataFd_, &done, 1, static_cast<off_t>(entry.offset + 4)) != 1) {
        return fail(QStringLiteral("Cannot update the spool %1").arg(spoolPath()), errno);
    }
    changed();
    --waiting_;
    if (entry.offset == cursor_) cursor_ = entry.offset + kHeader + entry.body.size();
    maybeCompact();
    return true;
}

bool Spool::setAside(const SpoolEntry& entry, const SpoolRejection& rejection)
{
    if (!sending_) return false;
    {
        Locked lock(*this);
        if (!lock.ok) return fail(QStringLiteral("Cannot lock the spool in %1").arg(directory_), errno);
        if (!stillWaiting(entry)) return false;
        const QJsonObject line{
            {QStringLiteral("rejectedAt"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
            {QStringLiteral("server"), rejection.server},
            {QStringLiteral("status"), rejection.status},
            {QStringLiteral("reason"), rejection.reason},
            {QStringLiteral("answer"), QString::fromUtf8(rejection.answerExcerpt)},
            {QStringLiteral("request"), QString::fromLatin1(entry.body)},
        };
        const QByteArray text = QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
        int fd = openFile(rejectedPath(), O_WRONLY | O_APPEND | O_CREAT);
        if (fd < 0) return fail(QStringLiteral("Cannot open the rejected file %1").arg(rejectedPath()), errno);
        const bool written = writeAll(fd, text.constData(), text.size());
        const int err = errno;
        closeFile(fd);
        // Unwritten, the frame stays in the spool and meets the same answer again later:
        // better twice in the rejected file than not at all.
        if (!written) return fail(QStringLiteral("Cannot write to the rejected file %1").arg(rejectedPath()), err);
    }
    return markDelivered(entry);
}

bool Spool::refresh()
{
    if (!sending_) return false;
    Locked lock(*this);
    if (!lock.ok) return false;
    const qint64 before = waiting_;
    struct stat onDisk {
    }, ours{};
    const bool present = ::stat(QFile::encodeName(spoolPath()).constData(), &onDisk) == 0;
    if (::fstat(dataFd_, &ours) != 0) return false;
    if (!present || onDisk.st_ino != ours.st_ino || onDisk.st_dev != ours.st_dev || ours.st_size < scannedEnd_) {
        // Removed or replaced behind our back: start again with what is there now.
        if (!openData()) return false;
        scanFrom(0, true);
        return waiting_ > 0;
    }
    if (ours.st_size > scannedEnd_) scanFrom(scannedEnd_, true);
    return waiting_ > before;
}

// The lock file holds a counter that every change of frames.spool moves on (the lock
// held): a file's times are too coarse to show a mark made in the same few milliseconds.
qint64 Spool::generation() const
{
    std::uint8_t bytes[8] = {};
    if (preadAll(lockFd_, bytes, 8, 0) != 8) return 0;
    qint64 value = 0;
    for (int i = 7; i >= 0; --i) value = value << 8 | bytes[i];
    return value;
}

void Spool::changed()
{
    const qint64 next = generation() + 1;
    std::uint8_t bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<std::uint8_t>(next >> (8 * i));
    (void)::pwrite(lockFd_, bytes, 8, 0);
}

qint64 Spool::waiting()
{
    if (sending_) return waiting_;
    if (lockFd_ < 0) return 0;
    Locked lock(*this);
    if (!lock.ok) return countedWaiting_;
    // Counting reads the whole spool (some 35 ms for 100,000 frames): not again unless it
    // changed.
    const qint64 now = generation();
    if (countedGeneration_ == now) return countedWaiting_;
    int fd = openFile(spoolPath(), O_RDONLY);
    struct stat st {};
    if (fd >= 0 && ::fstat(fd, &st) == 0) {
        Reader reader(fd, st.st_size);
        countedWaiting_ = countRecords(reader, 0).waiting;
        countedGeneration_ = now;
    } else if (fd < 0 && errno == ENOENT) {
        countedWaiting_ = 0;
        countedGeneration_ = now;
    }
    closeFile(fd);
    return countedWaiting_;
}

// With the lock held, after a record was marked done.
void Spool::maybeCompact()
{
    struct stat st {};
    if (::fstat(dataFd_, &st) != 0) return;
    if (st.st_size > scannedEnd_) scanFrom(scannedEnd_, true);  // what others appended counts too
    if (waiting_ == 0) {
        if (::ftruncate(dataFd_, 0) == 0) {
            cursor_ = scannedEnd_ = 0;
            changed();
        }
        return;
    }
    if (cursor_ < kCompactAfter || cursor_ * 2 < scannedEnd_) return;

    const QString tmpPath = spoolPath() + QStringLiteral(".tmp");
    const QByteArray tmpName = QFile::encodeName(tmpPath);
    int out = openFile(tmpPath, O_WRONLY | O_CREAT | O_TRUNC);
    if (out < 0) return;
    bool ok = true;
    std::vector<char> buffer(static_cast<std::size_t>(kChunk));
    for (qint64 pos = cursor_; ok && pos < scannedEnd_;) {
        const qint64 n = preadAll(dataFd_, buffer.data(), std::min(kChunk, scannedEnd_ - pos), pos);
        ok = n > 0 && writeAll(out, buffer.data(), n);
        pos += n;
    }
    // On disk before the rename, or a crash could leave the new name on an empty file.
    ok = ok && ::fsync(out) == 0;
    closeFile(out);
    if (!ok || ::rename(tmpName.constData(), QFile::encodeName(spoolPath()).constData()) != 0) {
        ::unlink(tmpName.constData());
        return;
    }
    syncFolder(QFile::encodeName(directory_).constData());
    changed();
    const qint64 kept = waiting_;
    const qint64 end = scannedEnd_ - cursor_;
    if (openData()) {
        waiting_ = kept;
        scannedEnd_ = end;
    }
}

}  // namespace corvane
