// Load generator for corvane-server: SiDS receptions over keep-alive connections, each
// connection one thread with a blocking socket, as a station's forwarder sends them.
//
//   corvane-server-bench --port P [--receptions N] [--connections C] [--rate R] [--stations S]
//                        [--capture FILE.kss] [--channel 888] [--pid PID] [--series-runs K]
//
// The frames are the capture's data frames (the generator's, by default only those that
// record --channel), repeated with times one second apart, each sent by S stations (one new
// frame and S - 1 receptions that join it). --rate 0 sends as fast as the server answers;
// otherwise the receptions are paced to R per second in all. Prints the rate, the answer
// latencies (p50, p99, max), the server's resident memory over the run (--pid), and then the
// time of K one-channel series and plots over the whole archive.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "FrameDecode.h"
#include "intake/KissDeframer.h"

using Clock = std::chrono::steady_clock;

namespace {

// Run settings, filled from flag/value pairs on the command line; any flag left out keeps the
// value given here, so the channel filter is on unless --channel is negative.
struct Options {
    int port = 8080;
    long receptions = 100000;
    int connections = 16;
    double rate = 0;
    int stations = 1;
    std::string capture;
    int channel = 888;
    int pid = 0;
    int seriesRuns = 0;
    long long startMs = 1498492800000;  // 2017-06-26T16:00:00Z
    std::string writeCapture;           // write the receptions' frames as a capture instead
};

// One blocking TCP connection to the loopback address, kept open so that every request it sends
// reuses the same keep-alive connection.
class Client {
public:
    explicit Client(int port)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A failed connect ends the whole process, even when a worker thread makes the Client.
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            std::perror("connect");
            std::exit(1);
        }
        // TCP_NODELAY sends each small request at once instead of holding it back to merge with
        // later writes.
        int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    ~Client() { ::close(fd_); }
    // Sends one request and reads its answer; returns the status (0: the connection failed).
    int request(const std::string& req, std::string* body = nullptr)
    {
        // send may write only part of the request, so this loops until every byte is out;
        // MSG_NOSIGNAL turns a peer that has closed into a failed return instead of SIGPIPE.
        for (std::size_t done = 0; done < req.size();) {
            const ssize_t n = ::send(fd_, req.data() + done, req.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return 0;
            done += static_cast<std::size_t>(n);
        }
        std::string in;
        std::size_t headerEnd = std::string::npos;
        char buf[65536];
        // Reads until the blank line that ends the headers; the bytes read may already hold part
        // or all of the body.
        while ((headerEnd = in.find("\r\n\r\n")) == std::string::npos) {
            const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) return 0;
            in.append(buf, static_cast<std::size_t>(n));
        }
        // Offset 9 skips "HTTP/1.1 " in the status line, so atoi reads the three-digit code, e.g.
        // 201.
        const int status = std::atoi(in.c_str() + 9);
        std::size_t length = 0;
        const auto cl = in.find("Content-Length: ");
        // Offset 16 is the length of "Content-Length: ". The header counts only if it lies before
        // headerEnd, and the match is case-sensitive; without it the body length stays 0.
        if (cl != std::string::npos && cl < headerEnd) length = std::strtoull(in.c_str() + cl + 16, nullptr, 10);
        // Keeps reading until the whole body has arrived after the four bytes of the blank line.
        while (in.size() < headerEnd + 4 + length) {
            const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) return 0;
            in.append(buf, static_cast<std::size_t>(n));
        }
        if (body) *body = in.substr(headerEnd + 4, length);
        return status;
    }

private:
    int fd_;
};

// Returns the VmRSS figure from /proc/PID/status in KiB, or 0 when the process or the line is
// absent.
long residentKiB(int pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with("VmRSS:")) return std::atol(line.c_str() + 6);
    return 0;
}

// The server's CPU time so far (user and system), in seconds: on a machine shared with
// other work the rate alone says little; CPU time per reception says what a free core gives.
double cpuSeconds(int pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name in parentheses may hold spaces or ')', so fields are split only after the
    // last ')'; the first field after it is field 3.
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(stat.substr(close + 2));
    std::string f;
    double ticks = 0;
    // Fields 14 and 15 are user and system time in clock ticks; sysconf(_SC_CLK_TCK) below
    // converts them to seconds.
    for (int k = 3; k <= 15 && fields >> f; ++k)
        if (k == 14 || k == 15) ticks += std::stod(f);
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Reads the whole capture and KISS-deframes it, keeping only data frames (command byte 0) with
// that byte stripped. A missing or empty file yields no frames, which main reports.
std::vector<std::vector<std::uint8_t>> loadFrames(const Options& o)
{
    std::ifstream in(o.capture, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::vector<std::uint8_t>> frames;
    corvane::KissDeframer d;
    auto take = [&](std::span<const std::uint8_t> f) {
        // Needs the command byte plus at least one payload byte.
        if (f.size() < 2 || f[0] != 0) return;
        std::vector<std::uint8_t> frame(f.begin() + 1, f.end());
        if (o.channel >= 0) {
            // With a channel set, a frame is dropped if decodeAfter reports a context for it, or
            // if none of its samples is on that channel.
            const auto decoded = corvane::server::decodeAfter({}, frame, 0);
            if (decoded.context) return;
            bool has = false;
            for (const auto& s : decoded.samples) has = has || s.channel == o.channel;
            if (!has) return;
        }
        frames.push_back(std::move(frame));
    };
    d.feed(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), take);
    // finish hands over a frame still pending at the end of the bytes.
    d.finish(take);
    return frames;
}

// Turns stampText's text into ISO 8601 by putting 'T' at index 10 and appending milliseconds and
// 'Z'; e.g. ms % 1000 == 45 gives ".045Z".
std::string iso(long long ms)
{
    std::string stamp = corvane::server::stampText(ms);
    stamp[10] = 'T';
    char frac[8];
    std::snprintf(frac, sizeof frac, ".%03dZ", static_cast<int>(ms % 1000));
    return stamp + frac;
}

}  // namespace

int main(int argc, char** argv)
{
    Options o;
    // Options are read in pairs, so a last flag with no value is ignored; std::stoi and its kin
    // throw on text that is not a number.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i], v = argv[i + 1];
        if (a == "--port")
            o.port = std::stoi(v);
        else if (a == "--receptions")
            o.receptions = std::stol(v);
        else if (a == "--connections")
            o.connections = std::stoi(v);
        else if (a == "--rate")
            o.rate = std::stod(v);
        else if (a == "--stations")
            o.stations = std::stoi(v);
        else if (a == "--capture")
            o.capture = v;
        else if (a == "--channel")
            o.channel = std::stoi(v);
        else if (a == "--pid")
            o.pid = std::stoi(v);
        else if (a == "--series-runs")
            o.seriesRuns = std::stoi(v);
        else if (a == "--start-ms")
            o.startMs = std::stoll(v);
        else if (a == "--write-capture")
            o.writeCapture = v;
        else {
            std::cerr << "unknown option " << a << '\n';
            return 2;
        }
    }
    const auto frames = loadFrames(o);
    if (frames.empty()) {
        std::cerr << "no frames in " << o.capture << '\n';
        return 1;
    }
    std::cout << "frames to repeat: " << frames.size() << '\n';
    if (!o.writeCapture.empty()) {
        // An archive to query, filled faster by corvane-server import than over HTTP.
        std::ofstream out(o.writeCapture, std::ios::binary);
        std::string piece;
        // Reception k uses frame k modulo the frame count, stamped k seconds after startMs; the
        // text is flushed whenever it passes 1 MiB.
        for (long k = 0; k < o.receptions; ++k) {
            corvane::server::appendCaptureFrames(piece, frames[static_cast<std::size_t>(k) % frames.size()],
                                                 o.startMs + k * 1000);
            if (piece.size() > (1u << 20)) {
                out << piece;
                piece.clear();
            }
        }
        out << piece;
        // Fails if any write to the capture failed.
        return out ? 0 : 1;
    }

    // next hands out reception indices to all threads; ok counts 201 answers and refused counts
    // every other status, 0 included.
    std::atomic<long> next{0}, ok{0}, refused{0};
    std::mutex mutex;
    std::vector<double> latencies;
    latencies.reserve(static_cast<std::size_t>(o.receptions));
    std::atomic<bool> running{true};
    std::vector<long> memory;
    // Samples the server's RSS every 500 ms while the workers run; memory is read only after this
    // thread has been joined.
    std::thread watcher([&] {
        while (running) {
            if (o.pid) memory.push_back(residentKiB(o.pid));
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
    });
    const double cpuAtStart = o.pid ? cpuSeconds(o.pid) : 0;
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < o.connections; ++c) {
        threads.emplace_back([&, c] {
            Client client(o.port);
            std::vector<double> mine;
            std::string req, body;
            for (;;) {
                // fetch_add gives each index to exactly one thread, so exactly o.receptions
                // indices are handed out in all.
                const long k = next.fetch_add(1);
                if (k >= o.receptions) break;
                if (o.rate > 0) {
                    // Reception k is due k / rate seconds after start, e.g. at rate 2000 index
                    // 5000 is due at 2.5 s; a thread that is already late sends at once.
                    const auto due = start + std::chrono::duration_cast<Clock::duration>(
                                                 std::chrono::duration<double>(static_cast<double>(k) / o.rate));
                    std::this_thread::sleep_until(due);
                }
                // With S stations, indices k .. k+S-1 share one transmission and frame. With S =
                // 3, k = 0, 1, 2 send sources ST0, ST1 and ST2, stamped 0, 7 and 14 ms into that
                // transmission's second.
                const long transmission = k / o.stations;
                const auto& frame = frames[static_cast<std::size_t>(transmission) % frames.size()];
                const long long ms = o.startMs + transmission * 1000 + (k % o.stations) * 7;
                static const char hex[] = "0123456789ABCDEF";
                // Form-encoded body; the frame goes as uppercase hex, two digits per byte.
                body = "noradID=99999&source=ST" + std::to_string(k % o.stations) + "&timestamp=" + iso(ms) + "&frame=";
                for (const std::uint8_t b : frame) {
                    body.push_back(hex[b >> 4]);
                    body.push_back(hex[b & 15]);
                }
                body += "&locator=longLat&longitude=8.95564E&latitude=49.73145N";
                req =
                    "POST /api/telemetry/ HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
                    "application/x-www-form-urlencoded\r\nContent-Length: " +
                    std::to_string(body.size()) + "\r\n\r\n" + body;
                // The latency covers sending the request and reading the full answer.
                const auto t0 = Clock::now();
                const int status = client.request(req);
                mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
                (status == 201 ? ok : refused)++;
                // A failed connection stops this thread; the indices it has not taken go to the
                // other threads.
                if (status == 0) break;
            }
            // Each thread keeps its own latencies and merges them once, so the lock is taken once
            // per thread.
            std::lock_guard lock(mutex);
            latencies.insert(latencies.end(), mine.begin(), mine.end());
            (void)c;
        });
    }
    for (auto& t : threads) t.join();
    // Timed to the last worker's end, before the watcher stops.
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    running = false;
    watcher.join();
    std::sort(latencies.begin(), latencies.end());
    // Takes the sorted latency at index floor(p·(n−1)); with 1000 latencies, p99 is element 989.
    auto pct = [&](double p) {
        return latencies.empty() ? 0.0
                                 : latencies[static_cast<std::size_t>(p * static_cast<double>(latencies.size() - 1))];
    };
    std::printf("receptions: %ld stored (201), %ld refused, in %.2f s: %.0f/s\n", ok.load(), refused.load(), seconds,
                static_cast<double>(ok.load()) / seconds);
    std::printf("answer latency ms: p50 %.2f  p99 %.2f  max %.2f\n", pct(0.5), pct(0.99),
                latencies.empty() ? 0 : latencies.back());
    if (o.pid) {
        const double cpu = cpuSeconds(o.pid) - cpuAtStart;
        // max(1L, …) keeps the per-reception figure finite when nothing was stored.
        std::printf("server CPU: %.2f s, %.1f us per reception (%.0f receptions per CPU second)\n", cpu,
                    cpu * 1e6 / static_cast<double>(std::max(1L, ok.load())), static_cast<double>(ok.load()) / cpu);
    }
    if (!memory.empty()) {
        const std::size_t n = memory.size();
        // The RSS samples are in time order, not sorted, so "10%" is the reading one tenth of the
        // way through the run; with fewer than ten samples it is the first.
        std::printf("server RSS KiB: at 10%% %ld, 50%% %ld, 90%% %ld, end %ld, max %ld\n", memory[n / 10],
                    memory[n / 2], memory[n * 9 / 10], memory.back(), *std::max_element(memory.begin(), memory.end()));
    }
    // Each run opens a fresh connection and sends the series request and then the plot request on
    // it, printing status, size, newline count and time for each.
    for (int r = 0; r < o.seriesRuns; ++r) {
        Client client(o.port);
        std::string body;
        for (const std::string& path : {"/api/series?channels=" + std::to_string(o.channel),
                                        "/api/plot?channels=" + std::to_string(o.channel) + "&width=1000"}) {
            const auto t0 = Clock::now();
            const int status = client.request("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", &body);
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            long lines = std::count(body.begin(), body.end(), '\n');
            std::printf("%s: %d, %zu bytes, %ld lines, %.1f ms\n", path.c_str(), status, body.size(), lines, ms);
        }
    }
    return 0;
}
