// corvane-live-bench: the window receiving live, measured (QT_QPA_PLATFORM=offscreen).
//
//   corvane-live-bench [--frames N] FLOOD.kss
//
// A thread of this program plays the TNC on a loopback port; the window receives from it
// as "Receive from TNC..." does, into a capture in a temporary folder.
// 1. Latency: N frames (default 200) at 20 a second, each a reboot count carrying its own
//    number, with channel 895 selected. For each frame, the time from just before its bytes
//    are written to the socket to the paint of the value box that shows it (or a later one).
// 2. Flood: the data frames of FLOOD.kss as fast as the socket takes them. The longest gap
//    between two turns of the window's event loop (a zero-interval timer's ticks), the
//    frames a second, and whether every frame was recorded and decoded.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "BenchCapture.h"
#include "LiveController.h"
#include "MainWindow.h"
#include "Session.h"
#include "intake/KissDeframer.h"
#include "intake/KissEncoder.h"

using namespace corvane;
using namespace corvane::ui;
using Clock = std::chrono::steady_clock;

namespace {

// A data frame of message 5/204, the reboot count (channel 895), carrying n.
std::vector<std::uint8_t> rebootCount(unsigned n)
{
    std::vector<std::uint8_t> f(20, 0x40);
    f[0] = 0x00;
    f[6] = 96;
    f[17] = 5;
    f[18] = 204;
    f.push_back(static_cast<std::uint8_t>(n & 0xFF));
    f.push_back(static_cast<std::uint8_t>(n >> 8));
    return f;
}

bool sendAll(int fd, const std::uint8_t* p, std::size_t n)
{
    while (n > 0) {
        const ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
        if (w <= 0) return false;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

struct Tnc {
    int server = -1;
    quint16 port = 0;
    std::vector<std::atomic<std::int64_t>> sentAt;  // ns of the steady clock, per frame from 1
    std::thread thread;

    explicit Tnc(std::size_t frames) : sentAt(frames + 1)
    {
        server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        ::bind(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(server, 1);
        ::getsockname(server, reinterpret_cast<sockaddr*>(&addr), &len);
        port = ntohs(addr.sin_port);
    }
    void run(const std::vector<std::vector<std::uint8_t>>& flood)
    {
        thread = std::thread([this, &flood] {
            const int client = ::accept(server, nullptr, nullptr);
            const int one = 1;
            ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            const auto start = Clock::now() + std::chrono::milliseconds(500);
            for (std::size_t n = 1; n < sentAt.size(); ++n) {
                std::this_thread::sleep_until(start + std::chrono::milliseconds(50) * n);
                const std::vector<std::uint8_t> wire = encodeKiss(rebootCount(static_cast<unsigned>(n)));
                sentAt[n] = Clock::now().time_since_epoch().count();
                sendAll(client, wire.data(), wire.size());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            std::vector<std::uint8_t> piece;
            for (const auto& f : flood) {
                appendKissFrame(piece, f);
                if (piece.size() >= (std::size_t{64} << 10)) {
                    sendAll(client, piece.data(), piece.size());
                    piece.clear();
                }
            }
            sendAll(client, piece.data(), piece.size());
            char rest[256];
            ::shutdown(client, SHUT_WR);
            while (::recv(client, rest, sizeof rest, 0) > 0) {
            }
            ::close(client);
        });
    }
    ~Tnc()
    {
        if (thread.joinable()) thread.join();
        ::close(server);
    }
};

// The paint of the value box: which frame it shows, and when.
class PaintWatch : public QObject {
public:
    PaintWatch(QLineEdit* box, Tnc& tnc) : box_(box), tnc_(tnc) { box->installEventFilter(this); }
    std::vector<double> latencies;  // ms
    std::size_t seen = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::Paint) return false;
        const std::int64_t now = Clock::now().time_since_epoch().count();
        const auto shown = static_cast<std::size_t>(box_->text().toULongLong());
        for (; seen < shown && seen + 1 < tnc_.sentAt.size(); ++seen)
            latencies.push_back(static_cast<double>(now - tnc_.sentAt[seen + 1]) / 1e6);
        return false;
    }

private:
    QLineEdit* box_;
    Tnc& tnc_;
};

double percentile(std::vector<double> v, double p)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    std::size_t frames = 200;
    const char* floodPath = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc)
            frames = static_cast<std::size_t>(std::strtoul(argv[++i], nullptr, 10));
        else
            floodPath = argv[i];
    }
    if (!floodPath) {
        std::fprintf(stderr, "usage: corvane-live-bench [--frames N] FLOOD.kss\n");
        return 2;
    }
    const std::vector<std::vector<std::uint8_t>> flood =
        corvane::bench::dataFrames(corvane::bench::readFile(floodPath));

    QTemporaryDir dir;
    MainWindow::Options options;
    options.programDir = dir.path();
    options.seams.message = [](QWidget*, MessageIcon, const QString& title, const QString& text) {
        std::fprintf(stderr, "corvane-live-bench: %s: %s\n", qPrintable(title), qPrintable(text));
    };
    MainWindow window(options);
    window.show();

    Tnc tnc(frames);
    tnc.run(flood);
    const auto endpoint = parseTncEndpoint(QStringLiteral("127.0.0.1:%1").arg(tnc.port), nullptr);
    if (!window.receiveFrom({*endpoint, dir.filePath(QStringLiteral("live.kss"))})) return 1;
    window.Option1(895)->click();
    PaintWatch watch(window.Text1(895), tnc);

    const LiveReceiver& receiver = window.live()->receiver();
    const std::size_t total = frames + flood.size();
    // Every turn of the event loop during the flood ticks this timer once.
    QElapsedTimer sinceTick, floodTime;
    double floodSeconds = 0;
    double longestGap = 0;
    int gapsOver50 = 0;
    QTimer everyTurn;
    QObject::connect(&everyTurn, &QTimer::timeout, [&] {
        const std::uint64_t got = receiver.counters().dataFrames;
        if (got > frames && got < total) {
            if (sinceTick.isValid()) {
                const double gap = static_cast<double>(sinceTick.nsecsElapsed()) / 1e6;
                longestGap = std::max(longestGap, gap);
                if (gap > 50) ++gapsOver50;
            }
            sinceTick.start();
        }
        if (got == total) {
            floodSeconds = static_cast<double>(floodTime.nsecsElapsed()) / 1e9;
            QCoreApplication::quit();
        }
    });
    // From the flood's first frames to its last, as the window handles them.
    QObject::connect(&receiver, &LiveReceiver::framesArrived, &everyTurn, [&] {
        if (!floodTime.isValid() && receiver.counters().dataFrames > frames) floodTime.start();
    });
    // Only for the flood: a timer that fires on every turn keeps the loop from ever sleeping,
    // which would change what the latency phase measures.
    QObject::connect(&receiver, &LiveReceiver::framesArrived, &everyTurn, [&] {
        if (!everyTurn.isActive() && receiver.counters().dataFrames >= frames) everyTurn.start(0);
    });
    const int recordsBefore = window.live()->recordThrottle().runs();
    QCoreApplication::exec();
    window.stopReceiving();

    std::printf(
        "latency at 20 frames/s, %zu frames, last byte written to the value box painted: "
        "p50 %.1f ms, p99 %.1f ms, max %.1f ms (%zu painted)\n",
        frames, percentile(watch.latencies, 0.5), percentile(watch.latencies, 0.99), percentile(watch.latencies, 1.0),
        watch.latencies.size());
    const bool whole =
        window.session().frame().FrameCount == static_cast<std::int32_t>(total) && receiver.pairsRecorded() == total;
    std::printf(
        "flood of %zu frames: %.2f s, %.0f frames/s in the window, %s; longest gap between event-loop turns "
        "%.1f ms (%d over 50 ms); record views %d, chart refreshes %d\n",
        flood.size(), floodSeconds, static_cast<double>(flood.size()) / floodSeconds,
        whole ? "all recorded and decoded" : "FRAMES MISSING", longestGap, gapsOver50,
        window.live()->recordThrottle().runs() - recordsBefore, window.live()->totalsThrottle().runs());
    return whole ? 0 : 1;
}
