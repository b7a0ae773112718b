// What forwarding costs with a big backlog: a station that was offline for a long pass, or
// a capture of 100,000 frames forwarded in one go.
//
//   corvane-sids-bench [FRAMES]      (default 100000)
//
// 1. forward(): FRAMES frames spooled while the server is down (the time per frame, and
//    the memory after); 2. the next start takes over the spool (one read of it all);
// 3. drain() to a local HTTP server that answers 201 and keeps nothing: frames a second,
//    and the peak memory of the whole drain. Run it at two sizes: the peaks should match.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <cstdio>

#include "SidsForwarder.h"

using namespace corvane;
using namespace std::chrono_literals;

namespace {

// VmRSS or VmHWM of this process, in MiB.
double memoryMiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field)) return line.mid(qstrlen(field)).trimmed().split(' ')[0].toDouble() / 1024.0;
    }
    return -1;
}

void resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly)) refs.write("5");
}

// Answers 201 to every request on keep-alive connections, remembering nothing but a count.
class CountingServer : public QObject {
public:
    long answered = 0;
    bool listen()
    {
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, this, [this, s] { read(s); });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
        return server_.listen(QHostAddress::LocalHost);
    }
    quint16 port() const { return server_.serverPort(); }

private:
    void read(QTcpSocket* s)
    {
        QByteArray& buffer = pending_[s];
        buffer += s->readAll();
        for (;;) {
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            if (end < 0) return;
            const qsizetype at = buffer.toLower().indexOf("content-length:");
            const qsizetype eol = buffer.indexOf("\r\n", at);
            const qsizetype length = at < 0 ? 0 : buffer.mid(at + 15, eol - at - 15).trimmed().toLongLong();
            if (buffer.size() < end + 4 + length) return;
            buffer.remove(0, end + 4 + length);
            s->write("HTTP/1.1 201 Created\r\nContent-Length: 0\r\n\r\n");
            ++answered;
        }
    }
    QTcpServer server_;
    QHash<QTcpSocket*, QByteArray> pending_;
};

StationSettings station(quint16 port)
{
    StationSettings s;
    s.callsign = QStringLiteral("DL1ABC");
    s.latitude = 49.73145;
    s.longitude = 8.95564;
    s.noradId = 43017;
    s.serverUrl = QStringLiteral("http://127.0.0.1:%1/api/telemetry/").arg(port);
    return s;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const long frames = argc > 1 ? std::atol(argv[1]) : 100'000;
    QTemporaryDir dir;
    ForwarderOptions options;
    options.spoolDirectory = dir.filePath(QStringLiteral("sids"));
    options.firstRetryDelay = 3600s;  // while the server is down, no second try
    options.maxRetryDelay = 3600s;

    CountingServer server;
    if (!server.listen()) return 1;
    const quint16 port = server.port();
    // A port nobody listens on: the server is down while the backlog grows.
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost);
    const quint16 downPort = closed.serverPort();
    closed.close();

    SidsRecord record;
    record.frame.resize(128);
    record.tncPort = 0;
    const double startMiB = memoryMiB("VmRSS:");
    double forwardUs = 0;
    {
        SidsForwarder offline(station(downPort), options);
        if (!offline.start()) return 1;
        QElapsedTimer t;
        t.start();
        for (long i = 0; i < frames; ++i) {
            record.frame[0] = std::uint8_t(i);
            record.frame[1] = std::uint8_t(i >> 8);
            record.receivedMs = 1'797'157'293'560 + i * 100;
            if (!offline.forward(record)) return 1;
        }
        forwardUs = double(t.nsecsElapsed()) / 1000.0 / double(frames);
    }
    const double spoolMiB = double(QFileInfo(dir.filePath(QStringLiteral("sids/frames.spool"))).size()) / (1 << 20);
    const double afterSpoolingMiB = memoryMiB("VmRSS:");

    resetPeak();
    const double beforeDrainMiB = memoryMiB("VmRSS:");
    SidsForwarder online(station(port), options);
    QElapsedTimer t;
    t.start();
    if (!online.start()) return 1;
    const double takeOverMs = double(t.nsecsElapsed()) / 1e6;
    const qint64 waiting = online.counts().waiting;
    t.restart();
    const bool drained = online.drain(3600s);
    const double drainS = double(t.nsecsElapsed()) / 1e9;

    std::printf("frames                         %ld\n", frames);
    std::printf("forward() while offline        %.1f us a frame\n", forwardUs);
    std::printf("spool on disk                  %.1f MiB\n", spoolMiB);
    std::printf("take-over read of the spool    %.1f ms (%lld waiting)\n", takeOverMs, (long long)waiting);
    std::printf("drain to a local server        %.2f s, %.0f frames/s, %s, %ld answered\n", drainS,
                double(frames) / drainS, drained ? "empty" : "NOT EMPTY", server.answered);
    std::printf("memory: start %.1f MiB, after spooling %.1f MiB, before drain %.1f MiB, peak of drain %.1f MiB\n",
                startMiB, afterSpoolingMiB, beforeDrainMiB, memoryMiB("VmHWM:"));
    return drained ? 0 : 1;
}
