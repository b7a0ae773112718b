// corvane-tnc-replay: a KISS server on the loopback address that plays a TNC for benchmarks.
// It takes the data frames of a capture (its timestamp frames are the receiving program's
// business), waits for one client, sends the frames KISS-encoded as a TNC does, and closes.
//
//   corvane-tnc-replay [--rate FPS] CAPTURE.kss
//
// The port it listens on is the first line of its standard output. --rate 0 (the default)
// sends as fast as the socket takes the bytes, in 64 KiB writes; a rate sends each frame on
// its own at that many frames a second. At the end, standard error says how many frames
// went out in how many seconds.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "BenchCapture.h"
#include "intake/KissEncoder.h"

namespace {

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

}  // namespace

int main(int argc, char** argv)
{
    double rate = 0;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rate") == 0 && i + 1 < argc)
            rate = std::atof(argv[++i]);
        else
            path = argv[i];
    }
    if (!path) {
        std::fprintf(stderr, "usage: corvane-tnc-replay [--rate FPS] CAPTURE.kss\n");
        return 2;
    }
    const std::vector<std::vector<std::uint8_t>> frames = corvane::bench::dataFrames(corvane::bench::readFile(path));

    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(server, 1) != 0 ||
        ::getsockname(server, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        std::perror("corvane-tnc-replay");
        return 1;
    }
    std::printf("%d\n", ntohs(addr.sin_port));
    std::fflush(stdout);
    const int client = ::accept(server, nullptr, nullptr);
    if (client < 0) {
        std::perror("corvane-tnc-replay");
        return 1;
    }
    const int one = 1;
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

    const auto start = std::chrono::steady_clock::now();
    bool ok = true;
    if (rate <= 0) {
        std::vector<std::uint8_t> piece;
        for (const auto& f : frames) {
            corvane::appendKissFrame(piece, f);
            if (piece.size() >= (std::size_t{64} << 10)) {
                ok = ok && sendAll(client, piece.data(), piece.size());
                piece.clear();
            }
        }
        ok = ok && sendAll(client, piece.data(), piece.size());
    } else {
        const auto period = std::chrono::duration<double>(1.0 / rate);
        for (std::size_t i = 0; i < frames.size() && ok; ++i) {
            std::this_thread::sleep_until(start + std::chrono::duration_cast<std::chrono::nanoseconds>(period * i));
            const std::vector<std::uint8_t> wire = corvane::encodeKiss(frames[i]);
            ok = sendAll(client, wire.data(), wire.size());
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ::shutdown(client, SHUT_WR);
    // Until the client has read everything and closed its end too.
    char drain[256];
    while (::recv(client, drain, sizeof drain, 0) > 0) {
    }
    ::close(client);
    ::close(server);
    std::fprintf(stderr, "corvane-tnc-replay: %zu frames in %.3f s%s\n", frames.size(), seconds,
                 ok ? "" : " (the client went away)");
    return ok ? 0 : 1;
}
