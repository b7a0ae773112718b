#pragma once

// What the station suites share: waiting on the event loop, a fake TNC on TCP, and the
// generator's frames.

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "TestFrames.h"
#include "WaitUntil.h"
#include "intake/KissDeframer.h"
#include "intake/KissEncoder.h"

namespace corvane::testing {

// The data frames of a capture made by the project's generator: what a TNC hands over.
inline std::vector<Bytes> generatedFrames(const std::string& options, std::uint32_t seed)
{
    TempDir dir;
    const std::string path = (dir.path() / "gen.kss").string();
    const std::string command = std::string("'") + CORVANE_GEN + "' " + options + " --seed " + std::to_string(seed) +
                                " '" + path + "' >/dev/null";
    if (std::system(command.c_str()) != 0) return {};
    const std::string bytes = readFile(path);
    std::vector<Bytes> frames;
    for (Bytes& f : splitKiss(Bytes(bytes.begin(), bytes.end())))
        if (f[0] != 9) frames.push_back(std::move(f));
    return frames;
}

// A chunk from the link as the intake takes it.
inline std::span<const std::uint8_t> spanOf(const QByteArray& chunk)
{
    return {reinterpret_cast<const std::uint8_t*>(chunk.constData()), static_cast<std::size_t>(chunk.size())};
}

// A loopback port on which nothing listens (something did a moment ago).
inline quint16 unusedPort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost);
    return s.serverPort();
}

inline QByteArray kissStream(const std::vector<Bytes>& frames)
{
    std::string out;
    for (const Bytes& f : frames) appendKissFrame(out, f);
    return QByteArray(out.data(), static_cast<qsizetype>(out.size()));
}

// A KISS server on the loopback address that the test drives.
class FakeTnc {
public:
    FakeTnc()
    {
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                peer = s;
                ++connections;
                QObject::connect(s, &QTcpSocket::readyRead, [this, s] { received += s->readAll(); });
                if (onConnection) onConnection(s);
            }
        });
    }
    quint16 listen(quint16 port = 0)
    {
        if (!server_.listen(QHostAddress::LocalHost, port)) return 0;
        return server_.serverPort();
    }
    void stopListening() { server_.close(); }

    // Writes the bytes in pieces of 1 to 3000 bytes, one piece per turn of the event loop,
    // so that the client sees them cut at random places; then calls then().
    static void sendInPieces(QTcpSocket* s, const QByteArray& bytes, quint32 seed, std::function<void()> then = {})
    {
        auto* timer = new QTimer(s);  // goes with the socket if the test ends first
        timer->setInterval(0);
        auto pos = std::make_shared<qsizetype>(0);
        auto rng = std::make_shared<QRandomGenerator>(seed);
        QObject::connect(timer, &QTimer::timeout, [timer, s, bytes, pos, rng, then] {
            const qsizetype n = std::min<qsizetype>(1 + rng->bounded(3000), bytes.size() - *pos);
            s->write(bytes.constData() + *pos, n);
            s->flush();
            *pos += n;
            if (*pos < bytes.size()) return;
            timer->stop();
            timer->deleteLater();
            if (then) then();
        });
        timer->start();
    }

    QTcpSocket* peer = nullptr;
    int connections = 0;
    QByteArray received;
    std::function<void(QTcpSocket*)> onConnection;

private:
    QTcpServer server_;
};

}  // namespace corvane::testing
