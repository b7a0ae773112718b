/*
 * Runs the HTTP server on one io_context thread. Each Connection reads a header and a bounded
 * body, routes by path, and answers either at once from files or LiveState, or by handing a job to
 * the Reader or Writer thread, whose result is posted back to the io thread. POSTed receptions are
 * rate limited per address, parsed, rate limited per source, then queued to the writer. After each
 * commit, the writer's callback builds frame and reception events and posts them to every open
 * EventStream. runServer loads LiveState first, then listens until SIGINT or SIGTERM, and stops
 * the writer and reader after the io loop ends.
 */
#include "Server.h"

#include <sys/resource.h>

// Boost 1.74's Asio uses std::exchange without including <utility> itself.
#include <utility>

#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast.hpp>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <unordered_map>

#include "Archive.h"
#include "Database.h"
#include "Form.h"
#include "Ingest.h"
#include "Json.h"
#include "series/ChannelFilter.h"

namespace corvane::server {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// Sent on every response and on each event stream's head.
constexpr std::string_view kCsp =
    "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; connect-src 'self'; "
    "object-src 'none'; base-uri 'none'; form-action 'self'; frame-ancestors 'none'";
// The body limit is checked twice: by the parser, and against the header's Content-Length before
// any body is read.
constexpr std::size_t kBodyLimit = 64 * 1024;
constexpr std::size_t kHeaderLimit = 16 * 1024;

struct Answer {
    unsigned status = 200;
    std::string type = "text/plain; charset=utf-8";
    std::string body;
    int retryAfter = 0;  // seconds; 0: no Retry-After
};

// Plain-text answers end with a newline. A retryAfter above 0 adds a Retry-After header.
Answer text(unsigned status, std::string body, int retryAfter = 0)
{
    return {status, "text/plain; charset=utf-8", std::move(body) + "\n", retryAfter};
}
Answer json(std::string body) { return {200, "application/json", std::move(body), 0}; }
// Every answer given while the database cannot be reached asks the client to retry after 5 s.
Answer unavailable() { return text(503, "the database is unavailable", 5); }

// A token bucket per key: rate tokens a second, at most burst.
class RateLimit {
public:
    RateLimit(double rate, double burst) : rate_(rate), burst_(burst) {}
    // Refills the bucket by elapsed time times rate, capped at burst, then spends one token.
    // Example: with rate 2 and burst 5, a new key gets 5 quick requests, the sixth is refused, and
    // half a second later one more is allowed.
    bool take(const std::string& key, std::chrono::steady_clock::time_point now)
    {
        // A rate of zero or less turns the limit off for that key set.
        if (rate_ <= 0) return true;
        // Drops every bucket at once, so each key starts full again.
        if (buckets_.size() > 100000) buckets_.clear();  // a flood of names must not grow memory
        auto [it, fresh] = buckets_.try_emplace(key, Bucket{burst_, now});
        Bucket& b = it->second;
        if (!fresh) {
            b.tokens = std::min(burst_, b.tokens + std::chrono::duration<double>(now - b.at).count() * rate_);
            b.at = now;
        }
        if (b.tokens < 1) return false;
        b.tokens -= 1;
        return true;
    }

private:
    struct Bucket {
        double tokens;
        std::chrono::steady_clock::time_point at;
    };
    double rate_, burst_;
    std::unordered_map<std::string, Bucket> buckets_;
};

class EventStream;

// Everything the connections share. Lives on the io_context's one thread, except where said.
struct Shared {
    const ServerOptions& options;
    asio::io_context& ioc;
    LiveState& live;
    // Both stay null until runServer has built the threads, and both are set before the first
    // accept.
    Writer* writer = nullptr;
    Reader* reader = nullptr;
    std::string database;
    std::filesystem::path assets;
    RateLimit sources;
    RateLimit addresses;
    // Counts open Connections and event streams together, and is checked against maxConnections on
    // each accept.
    int connections = 0;
    std::set<std::shared_ptr<EventStream>> streams;
    // How many streams there are, for the writer's thread: without a listener no event is made.
    std::atomic<int> listeners{0};
};

std::string contentType(const std::filesystem::path& p)
{
    static const std::unordered_map<std::string, std::string> types = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".ico", "image/x-icon"},
        {".json", "application/json"},
        {".map", "application/json"},
    };
    // Serves unknown extensions as application/octet-stream.
    const auto it = types.find(p.extension().string());
    return it == types.end() ? "application/octet-stream" : it->second;
}

// A name inside the assets folder: letters, digits, '.', '-', '_', not starting with a dot;
// no folder, so nothing outside can be named and no listing is possible.
bool assetName(std::string_view name)
{
    if (name.empty() || name.size() > 128 || name.front() == '.') return false;
    for (const char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_')) return false;
    return true;
}

Answer assetFile(const std::filesystem::path& folder, std::string_view name)
{
    // With an empty assets folder, every asset request is a 404.
    if (folder.empty() || !assetName(name)) return text(404, "not found");
    const std::filesystem::path p = folder / std::string(name);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(p, ec)) return text(404, "not found");
    std::ifstream in(p, std::ios::binary);
    std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A read error gives a 404 rather than a partial body.
    if (!in.good() && !in.eof()) return text(404, "not found");
    return {200, contentType(p), std::move(body), 0};
}

// ---------------------------------------------------------------- Server-Sent Events

class EventStream : public std::enable_shared_from_this<EventStream> {
public:
    EventStream(beast::tcp_stream stream, Shared& shared)
        : stream_(std::move(stream)), shared_(shared), timer_(shared.ioc)
    {
    }
    void start()
    {
        // Writes the head raw, not through Beast, because this body never ends. The ": connected"
        // comment line is the first data the client sees.
        std::string head =
            "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-cache\r\n"
            "X-Content-Type-Options: nosniff\r\nContent-Security-Policy: ";
        head += kCsp;
        head += "\r\nConnection: keep-alive\r\n\r\n: connected\n\n";
        send(std::move(head));
        tick();
    }
    void send(std::string piece)
    {
        // A client that reads slower than frames arrive is let go rather than buffered for.
        if (pendingBytes_ > (1u << 20)) return close();
        // Only an empty queue starts a write; otherwise the write in flight picks up the next
        // piece. One async_write therefore runs at a time, and pieces go out in order.
        pendingBytes_ += piece.size();
        queue_.push_back(std::move(piece));
        if (queue_.size() == 1) write();
    }
    void close()
    {
        // Safe to call twice: a failed write and an overfull queue can both close the stream.
        if (closed_) return;
        closed_ = true;
        timer_.cancel();
        beast::error_code ec;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
        stream_.close();
        // Leaves the shared set and gives back both counts. The Connection this stream came from
        // was marked handed over, so it does not give its connection back a second time.
        shared_.streams.erase(shared_from_this());
        --shared_.listeners;
        --shared_.connections;
    }

private:
    void write()
    {
        // Each piece has 30 s to go out, and a timeout closes the stream.
        stream_.expires_after(std::chrono::seconds(30));
        // The buffer points into queue_.front(), which stays in place until the handler pops it,
        // because deque push_back keeps references to existing elements.
        asio::async_write(stream_, asio::buffer(queue_.front()),
                          [self = shared_from_this()](beast::error_code ec, std::size_t) {
                              if (self->closed_) return;
                              if (ec) return self->close();
                              self->pendingBytes_ -= self->queue_.front().size();
                              self->queue_.pop_front();
                              if (!self->queue_.empty()) self->write();
                          });
    }
    void tick()
    {
        // Every 15 s a comment line keeps the stream open. After close cancels the timer, the
        // handler returns and the loop ends.
        timer_.expires_after(std::chrono::seconds(15));
        timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
            if (ec || self->closed_) return;
            self->send(": keep-alive\n\n");
            self->tick();
        });
    }

    beast::tcp_stream stream_;
    Shared& shared_;
    asio::steady_timer timer_;
    std::deque<std::string> queue_;
    std::size_t pendingBytes_ = 0;
    bool closed_ = false;
};

void publish(Shared& shared, const std::string& event)
{
    // Copies the set first, because send can close a stream, and closing erases it from
    // shared.streams during the loop.
    const std::vector<std::shared_ptr<EventStream>> all(shared.streams.begin(), shared.streams.end());
    for (const auto& s : all) s->send(event);
}

// ---------------------------------------------------------------- one connection

struct Query {
    std::string path;
    std::vector<std::pair<std::string, std::string>> params;
    const std::string* get(std::string_view name) const
    {
        // The first parameter with that name wins; returns nullptr when there is none.
        for (const auto& [k, v] : params)
            if (k == name) return &v;
        return nullptr;
    }
};

class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(tcp::socket socket, Shared& shared) : stream_(std::move(socket)), shared_(shared)
    {
        beast::error_code ec;
        const auto ep = stream_.socket().remote_endpoint(ec);
        // An address that cannot be read is empty, so all such connections share one rate bucket.
        address_ = ec ? std::string() : ep.address().to_string();
    }
    ~Connection()
    {
        // A connection handed to an event stream is counted down by the stream instead.
        if (!handedOver_) --shared_.connections;
    }
    void start() { readHeader(std::chrono::seconds(shared_.options.headerSeconds)); }

private:
    void readHeader(std::chrono::seconds limit)
    {
        // Uses a fresh parser per request, because a Beast parser reads one message. The limit is
        // headerSeconds for the first request and idleSeconds between keep-alive requests.
        parser_.emplace();
        parser_->header_limit(kHeaderLimit);
        parser_->body_limit(kBodyLimit);
        stream_.expires_after(limit);
        http::async_read_header(stream_, buffer_, *parser_,
                                [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onHeader(ec); });
    }

    void onHeader(beast::error_code ec)
    {
        if (ec == http::error::header_limit) return fail(431, "request header too large");
        // A Content-Length over the limit is refused as soon as the header says it.
        if (ec == http::error::body_limit) return fail(413, "request body over 64 KiB");
        if (ec) return close();  // closed, timed out, or no HTTP at all
        // Checks Content-Length before reading the body, so an oversized body is refused without
        // being read.
        if (const auto n = parser_->content_length(); n && *n > kBodyLimit)
            return fail(413, "request body over 64 KiB");
        stream_.expires_after(std::chrono::seconds(shared_.options.bodySeconds));
        http::async_read(stream_, buffer_, *parser_,
                         [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onBody(ec); });
    }

    void onBody(beast::error_code ec)
    {
        if (ec == http::error::body_limit) return fail(413, "request body over 64 KiB");
        // A client that went away or timed out gets no answer at all.
        if (ec == beast::error::timeout || ec == asio::error::eof || ec == http::error::end_of_stream ||
            ec == asio::error::connection_reset)
            return close();
        if (ec) return fail(400, "malformed request: " + ec.message());
        // Removes the deadline while a database thread works on the answer; reply sets a deadline
        // of its own.
        stream_.expires_never();
        request_ = parser_->release();
        route();
    }

    void fail(unsigned status, std::string why)
    {
        // Every refusal ends the connection after its answer, through lingeringClose.
        keepAlive_ = false;
        reply(text(status, std::move(why)));
    }

    void close()
    {
        beast::error_code ec;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
        stream_.close();
    }

    // A refused request may leave its body unread; closing on it would reset the connection
    // and could destroy the answer before the client reads it. So the sending side is shut,
    // and what the client still sends is read and dropped for a moment.
    void lingeringClose()
    {
        beast::error_code ec;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
        stream_.expires_after(std::chrono::seconds(2));
        drain();
    }

    void drain()
    {
        // Reads and discards until any error, including the 2 s expiry and end of stream, then
        // closes.
        stream_.async_read_some(asio::buffer(discard_), [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) return self->close();
            self->drain();
        });
    }

    // Answers come back here on the io thread, from a database thread through post.
    void reply(Answer a)
    {
        // A request version of 0 is answered as HTTP/1.1.
        auto res = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(a.status),
                                                                       request_.version() ? request_.version() : 11);
        res->set(http::field::server, "corvane-server");
        res->set(http::field::content_type, a.type);
        res->set("Content-Security-Policy", std::string(kCsp));
        res->set("X-Content-Type-Options", "nosniff");
        res->set(http::field::cache_control, "no-store");
        if (a.retryAfter > 0) res->set(http::field::retry_after, std::to_string(a.retryAfter));
        const bool keep = keepAlive_ && request_.keep_alive();
        res->keep_alive(keep);
        // HEAD gets the Content-Length of the body it would have had, but no body.
        if (request_.method() == http::verb::head) {
            res->content_length(a.body.size());
        } else {
            res->body() = std::move(a.body);
            res->prepare_payload();
        }
        stream_.expires_after(std::chrono::seconds(60));
        // Captures res so the response lives until the write ends. After that, the connection
        // closes on error, lingers when not kept alive, or waits for the next request.
        http::async_write(stream_, *res, [self = shared_from_this(), res, keep](beast::error_code ec, std::size_t) {
            if (ec) return self->close();
            if (!keep) return self->lingeringClose();
            self->readHeader(std::chrono::seconds(self->shared_.options.idleSeconds));
        });
    }

    // Runs job on the reader and answers with what it gives.
    // down: the answer while the database cannot be reached.
    void onReader(std::function<Answer(Store&)> job, Answer down = unavailable())
    {
        auto self = shared_from_this();
        // The captured self keeps the connection alive while the job waits in the reader's queue.
        shared_.reader->submit([self, job = std::move(job), down = std::move(down)](Store* store) {
            Answer a;
            if (!store) {
                a = down;
            } else {
                // A job that throws still answers the client with down before the exception goes
                // back to the reader thread.
                try {
                    a = job(*store);
                } catch (const std::exception&) {
                    a = down;
                    asio::post(self->shared_.ioc, [self, a] { self->reply(a); });
                    throw;  // the reader opens its connection anew
                }
            }
            asio::post(self->shared_.ioc, [self, a = std::move(a)]() mutable { self->reply(std::move(a)); });
        });
    }

    static std::optional<Query> parseTarget(std::string_view target)
    {
        Query q;
        // Splits path and query at the first '?'. The query is decoded like a form, so a broken
        // escape gives 400.
        const std::size_t mark = target.find('?');
        q.path = std::string(target.substr(0, mark));
        if (mark != std::string_view::npos) {
            auto params = parseForm(target.substr(mark + 1));
            if (!params) return std::nullopt;
            q.params = std::move(*params);
        }
        return q;
    }

    // from and to, both optional; a 400 text when one is not a time.
    static std::optional<std::string> readSpan(const Query& q, Span& span)
    {
        // An absent bound keeps the span's default. A present bound must parse, or the whole
        // request gets 400.
        for (const auto& [name, field] : {std::pair{"from", &span.from}, std::pair{"to", &span.to}}) {
            if (const std::string* v = q.get(name)) {
                const auto ms = readIsoMillis(*v);
                if (!ms) return std::string(name) + " is not an ISO 8601 UTC time: " + *v;
                *field = *ms;
            }
        }
        return std::nullopt;
    }

    void route()
    {
        const auto target = request_.target();
        const auto q = parseTarget(std::string_view(target.data(), target.size()));
        if (!q) return reply(text(400, "malformed query string"));
        const std::string& path = q->path;
        const auto method = request_.method();
        // Accepts both spellings; this is the only route that takes POST.
        if (path == "/api/telemetry/" || path == "/api/telemetry") {
            if (method != http::verb::post) return reply(text(405, "POST a reception here"));
            return ingest();
        }
        // Every other route answers only GET and HEAD.
        if (method != http::verb::get && method != http::verb::head) return reply(text(405, "method not allowed"));
        if (path == "/") return reply(assetFile(shared_.assets, "index.html"));
        // The name after "/assets/" must pass assetName, so a '/' inside it gives 404.
        if (path.starts_with("/assets/")) return reply(assetFile(shared_.assets, std::string_view(path).substr(8)));
        if (path == "/api/channels") return reply(json(channelsJson()));
        if (path == "/api/latest") return reply(json(shared_.live.latestJson()));
        if (path == "/api/stations") return reply(json(shared_.live.stationsJson()));
        if (path == "/api/events") return events();
        if (path == "/api/health") {
            LiveState& live = shared_.live;
            // The job captures a copy of the database name and a reference to live, not shared_.
            const std::string database = shared_.database;
            return onReader(
                [&live, database](Store& store) {
                    store.ensureOpen();
                    // A statement proves the database answers; the counts are kept in memory.
                    (void)store.latestSample(888);
                    std::string body = "{\"status\":\"ok\",\"frames\":" + std::to_string(live.frames()) +
                                       ",\"receptions\":" + std::to_string(live.receptions()) + ",\"database\":\"" +
                                       database + "\"}";
                    return json(std::move(body));
                },
                Answer{503, "application/json",
                       "{\"status\":\"unavailable\",\"frames\":" + std::to_string(live.frames()) + ",\"receptions\":" +
                           std::to_string(live.receptions()) + ",\"database\":\"" + database + "\"}",
                       5});
        }
        // The span is read before the remaining routes are matched, so a bad from or to gives 400
        // even on an unknown path.
        Span span;
        if (const auto why = readSpan(*q, span)) return reply(text(400, *why));
        if (path == "/api/frames.kss")
            return onReader([span](Store& store) {
                return Answer{200, "application/octet-stream", spanCapture(store, span), 0};
            });
        if (path == "/api/passes") return onReader([span](Store& store) { return json(spanPasses(store, span)); });
        if (path == "/api/series") {
            std::optional<ChannelFilter> filter;
            // Without channels the series has no filter. A list that does not parse gives 400 with
            // the parser's reason.
            if (const std::string* list = q->get("channels")) {
                auto parsed = parseChannelFilter(*list);
                if (!parsed.filter) return reply(text(400, "channels: " + parsed.error));
                filter = *parsed.filter;
            }
            return onReader([span, filter](Store& store) {
                return Answer{200, "text/csv; charset=utf-8", spanSeries(store, span, filter), 0};
            });
        }
        if (path == "/api/plot") {
            std::vector<int> channels;
            const std::string* list = q->get("channels");
            if (!list || list->empty()) return reply(text(400, "channels: name at least one channel"));
            // Reads comma-separated numbers. An empty item at the start or between commas gives
            // 400, while a single trailing comma simply ends the list.
            for (std::string_view rest = *list; !rest.empty();) {
                const std::size_t comma = rest.find(',');
                const std::string_view item = rest.substr(0, comma);
                rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
                int c = -1;
                const auto r = std::from_chars(item.data(), item.data() + item.size(), c);
                if (r.ec != std::errc() || r.ptr != item.data() + item.size() || c < 0 || c >= kChannelCount)
                    return reply(text(400, "channels: not a channel number: " + std::string(item)));
                channels.push_back(c);
            }
            // Counts channels after the whole list is parsed, with duplicates included.
            if (channels.size() > 64) return reply(text(400, "channels: at most 64"));
            int width = 1000;
            if (const std::string* w = q->get("width")) {
                long v = 0;
                const auto r = std::from_chars(w->data(), w->data() + w->size(), v);
                if (r.ec != std::errc() || r.ptr != w->data() + w->size())
                    return reply(text(400, "width is not a whole number: " + *w));
                // Clamps width instead of refusing it: 5 becomes 10 and 20000 becomes 10000. A
                // number too big for long fails from_chars and gives 400.
                width = static_cast<int>(std::clamp<long>(v, 10, 10000));
            }
            return onReader(
                [span, channels, width](Store& store) { return json(spanPlot(store, span, channels, width)); });
        }
        reply(text(404, "not found"));
    }

    void events()
    {
        // stream_ is moved into the event stream. This Connection does nothing more and is
        // destroyed when its last handler ends.
        handedOver_ = true;
        auto stream = std::make_shared<EventStream>(std::move(stream_), shared_);
        shared_.streams.insert(stream);
        ++shared_.listeners;
        stream->start();
    }

    void ingest()
    {
        // Uses steady time for the rate limits and wall time (nowMillis) for the reception.
        const auto now = std::chrono::steady_clock::now();
        // Charges the address before parsing, so malformed bodies count too; the source can only
        // be charged once the body is parsed.
        if (!shared_.addresses.take(address_, now)) return reply(text(429, "too many requests from this address", 1));
        auto parsed = readReception(request_.body(), shared_.options.norad, nowMillis());
        if (!parsed.reception) return reply(text(400, parsed.error));
        if (!shared_.sources.take(parsed.reception->record.source, now))
            return reply(text(429, "too many receptions from this source", 1));
        auto self = shared_from_this();
        // The callback runs on the writer's thread, so the reply is posted to the io thread. The
        // 201 comes only after the commit that stored the reception.
        shared_.writer->submit(std::move(*parsed.reception), [self](WriteStatus st, const IngestResult*) {
            asio::post(self->shared_.ioc,
                       [self, st] { self->reply(st == WriteStatus::Stored ? text(201, "stored") : unavailable()); });
        });
    }

    static std::int64_t nowMillis()
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }

    beast::tcp_stream stream_;
    Shared& shared_;
    std::string address_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    http::request<http::string_body> request_;
    bool keepAlive_ = true;
    bool handedOver_ = false;
    std::array<char, 4096> discard_;
};

void accept(tcp::acceptor& acceptor, Shared& shared)
{
    acceptor.async_accept([&acceptor, &shared](beast::error_code ec, tcp::socket socket) {
        // Aborted only when the acceptor is closed at shutdown, which ends the loop. Any other
        // error just waits for the next connection.
        if (ec == asio::error::operation_aborted) return;
        if (!ec) {
            // Counted here, and given back by the Connection's destructor or the event stream's
            // close.
            if (shared.connections >= shared.options.maxConnections) {
                // Over the limit a connection is closed at once: the clients inside keep their turn.
                beast::error_code ignored;
                socket.close(ignored);
            } else {
                ++shared.connections;
                std::make_shared<Connection>(std::move(socket), shared)->start();
            }
        }
        accept(acceptor, shared);
    });
}

std::string eventJson(const IngestResult& r, const std::string& latest)
{
    std::string out = "{\"time\":";
    appendJsonTime(out, r.frameTimeMs);
    out += ",\"source\":";
    appendJsonString(out, r.record.source);
    // Only a new frame carries the latest values; any other outcome sends just time and source.
    if (r.outcome == Outcome::NewFrame) out += ",\"latest\":" + latest;
    out.push_back('}');
    return out;
}

}  // namespace

int runServer(const ServerOptions& options)
{
    // Many idle keep-alive and event-stream clients need descriptors: take what the system allows.
    rlimit nofile{};
    // Raises the soft limit to the hard one. If that fails, the result is ignored and the old
    // limit stays.
    if (getrlimit(RLIMIT_NOFILE, &nofile) == 0 && nofile.rlim_cur < nofile.rlim_max) {
        nofile.rlim_cur = nofile.rlim_max;
        setrlimit(RLIMIT_NOFILE, &nofile);
    }
    // With SIGPIPE ignored, a write to a closed socket returns an error instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);

    LiveState live;
    std::string database;
    // This store only serves to load LiveState and is released at the end of the try; the reader
    // and writer open their own connections.
    try {
        auto store = openStore(options.db);
        database = std::string(store->kind());
        live.load(*store);
    } catch (const std::invalid_argument& e) {
        std::cerr << "corvane-server: " << e.what() << '\n';
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "corvane-server: " << e.what() << '\n';
        return 1;
    }

    // Every handler runs on the thread that calls run.
    asio::io_context ioc(1);
    Shared shared{options,
                  ioc,
                  live,
                  nullptr,
                  nullptr,
                  database,
                  options.assets,
                  RateLimit(options.sourceRate, options.sourceBurst),
                  RateLimit(options.addressRate, options.addressBurst),
                  0,
                  {}};
    Reader reader(options.db);
    // A batch size below 1 is raised to 1.
    Writer writer(options.db, options.windowMs, static_cast<std::size_t>(std::max(1, options.batch)), live,
                  [&shared](const std::vector<IngestResult>& results, const std::vector<std::vector<int>>& changed) {
                      // Runs on the writer's thread after each commit, and builds nothing while no
                      // stream is listening.
                      if (shared.listeners.load() == 0) return;
                      std::string events;
                      for (std::size_t k = 0; k < results.size(); ++k) {
                          const IngestResult& r = results[k];
                          if (r.outcome == Outcome::Repeat) continue;
                          // changed[k] belongs to results[k] and is passed to latestJson for that
                          // result's event.
                          if (r.outcome == Outcome::NewFrame)
                              events +=
                                  "event: frame\ndata: " + eventJson(r, shared.live.latestJson(&changed[k])) + "\n\n";
                          else
                              events += "event: reception\ndata: " + eventJson(r, {}) + "\n\n";
                      }
                      // All events from one commit go to the io thread as a single string.
                      if (!events.empty())
                          asio::post(shared.ioc, [&shared, events = std::move(events)] { publish(shared, events); });
                  });
    // Set before accept starts, so no request can find them null.
    shared.reader = &reader;
    shared.writer = &writer;

    tcp::acceptor acceptor(ioc);
    try {
        const tcp::endpoint ep(asio::ip::make_address(options.host), options.port);
        acceptor.open(ep.protocol());
        acceptor.set_option(asio::socket_base::reuse_address(true));
        acceptor.bind(ep);
        acceptor.listen(asio::socket_base::max_listen_connections);
    } catch (const std::exception& e) {
        std::cerr << "corvane-server: cannot listen on " << options.host << ':' << options.port << ": " << e.what()
                  << '\n';
        return 1;
    }
    std::cout << "corvane-server: listening on " << options.host << ':' << acceptor.local_endpoint().port()
              << ", database " << database << std::endl;
    if (options.listening) options.listening(acceptor.local_endpoint().port());
    accept(acceptor, shared);

    asio::signal_set signals(ioc, SIGINT, SIGTERM);
    // Closing the acceptor ends the accept loop, and stop makes run return.
    signals.async_wait([&](beast::error_code, int) {
        beast::error_code ec;
        acceptor.close(ec);
        ioc.stop();
    });
    ioc.run();
    // Stops the threads only after the io loop has returned, the writer first.
    writer.stop();
    reader.stop();
    return 0;
}

}  // namespace corvane::server
