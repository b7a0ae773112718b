#include "LiveForwardLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>

namespace corvane {

QString LiveForwardLock::pathFor(const QString& folder, const StationSettings& station)
{
    // Hashed: a callsign and a URL make no safe file name; the URL as it may be shown, so
    // that a token in its query does not make another station.
    const QByteArray key = station.callsign.toUpper().toUtf8() + '\n' + redactedUrl(station.serverUrl).toUtf8();
    const QByteArray hash = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(16);
    return QDir(folder).filePath(QStringLiteral("live-%1.lock").arg(QString::fromLatin1(hash)));
}

bool LiveForwardLock::acquire(const QString& folder, const StationSettings& station)
{
    release();
    refusal_.clear();
    holderPid_ = 0;
    QDir().mkpath(folder);
    const QString path = pathFor(folder, station);
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        refusal_ =
            QStringLiteral("the lock %1 cannot be made: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        char text[256] = {};
        const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
        ::close(fd);
        if (error != EWOULDBLOCK) {
            refusal_ = QStringLiteral("the lock %1 cannot be taken: %2")
                           .arg(path, QString::fromLocal8Bit(std::strerror(error)));
            return false;
        }
        // "pid name": written by the holder right after it took the lock; a holder that has
        // not written it yet is "another program".
        const QList<QByteArray> fields = QByteArray(text, n > 0 ? static_cast<qsizetype>(n) : 0).trimmed().split(' ');
        bool ok = false;
        holderPid_ = fields.front().toLongLong(&ok);
        if (!ok) holderPid_ = 0;
        const QString program = fields.size() > 1 ? QString::fromUtf8(fields.at(1)) : QStringLiteral("another program");
        const QString who = holderPid_ > 0 ? QStringLiteral("%1 (pid %2)").arg(program).arg(holderPid_)
                                           : QStringLiteral("another program");
        refusal_ = QStringLiteral("%1's live frames go to %2 from %3 already")
                       .arg(station.callsign.toUpper(), redactedUrl(station.serverUrl), who);
        return false;
    }
    QByteArray mark = QByteArray::number(static_cast<qint64>(::getpid())) + ' ';
    QString program = QCoreApplication::applicationName();
    if (program.isEmpty()) program = QStringLiteral("another program");
    mark += program.replace(QLatin1Char(' '), QLatin1Char('-')).toUtf8() + '\n';
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, mark.constData(), static_cast<size_t>(mark.size()), 0) != mark.size()) {
        // The lock holds all the same; only the name of its holder is missing for others.
    }
    fd_ = fd;
    return true;
}

void LiveForwardLock::release()
{
    if (fd_ < 0) return;
    // Emptied first, so that the file never names a program that has let go.
    [[maybe_unused]] const int ignored = ::ftruncate(fd_, 0);
    ::close(fd_);
    fd_ = -1;
}

}  // namespace corvane
