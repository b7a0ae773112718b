#include <libpq-fe.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include "store/Store.h"
#include "store/StoreSql.h"

namespace corvane::server {

namespace {

// Deleter that makes a Result free its PGresult with PQclear however the scope is left, including
// through a thrown StoreUnavailable.
struct ResultFree {
    void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultFree>;

// Parameters of one statement: texts, and bytea sent as binary so that frames cross as they are.
class Params {
public:
    // Integers go as decimal text, e.g. -42 as "-42", and the server converts them to the
    // parameter's type.
    Params& i(std::int64_t v) { return add(std::to_string(v), false); }
    // Doubles go in the spellings PostgreSQL reads for float8: NaN and the infinities by name, and
    // any other value as the shortest text from std::to_chars that reads back to the same double,
    // e.g. 0.1 as "0.1".
    Params& d(double v)
    {
        if (std::isnan(v)) return add("NaN", false);
        if (std::isinf(v)) return add(v > 0 ? "Infinity" : "-Infinity", false);
        char buf[32];
        const auto r = std::to_chars(buf, buf + sizeof buf, v);
        return add(std::string(buf, r.ptr), false);
    }
    Params& t(std::string_view v) { return add(std::string(v), false); }
    // The bytes are copied unchanged, zeros included, and flagged binary, so fill() passes their
    // exact length with format code 1 and the server needs no escaping.
    Params& b(std::span<const std::uint8_t> v) { return add(std::string(v.begin(), v.end()), true); }
    // A NULL still takes a slot in values_ so the three vectors keep the same length; fill() turns
    // it into a null pointer, which libpq sends as SQL NULL.
    Params& null()
    {
        values_.emplace_back();
        nulls_.push_back(true);
        binary_.push_back(0);
        return *this;
    }
    int count() const { return static_cast<int>(values_.size()); }
    // Appends each value's pointer, length and format code, in order, to three parallel arrays in
    // the form PQexecPrepared and PQsendQueryPrepared take. The pointers point into values_, so
    // this Params must outlive the call that sends them.
    void fill(std::vector<const char*>& v, std::vector<int>& len, std::vector<int>& fmt) const
    {
        for (std::size_t k = 0; k < values_.size(); ++k) {
            v.push_back(nulls_[k] ? nullptr : values_[k].data());
            len.push_back(static_cast<int>(values_[k].size()));
            fmt.push_back(binary_[k]);
        }
    }

private:
    Params& add(std::string v, bool binary)
    {
        values_.push_back(std::move(v));
        nulls_.push_back(false);
        binary_.push_back(binary ? 1 : 0);
        return *this;
    }
    // values_, nulls_ and binary_ run in parallel: entry k of each describes parameter $k+1.
    std::vector<std::string> values_;
    std::vector<bool> nulls_;
    std::vector<int> binary_;
};

// Results are requested in text format, so each cell is parsed from its text. A NULL cell reads as
// empty text from libpq, and strtoll turns that into 0.
std::int64_t toInt(const PGresult* r, int row, int col) { return std::strtoll(PQgetvalue(r, row, col), nullptr, 10); }
// Reverses Params::d. PostgreSQL's NaN, Infinity and -Infinity spellings are matched first, and
// anything else goes to strtod.
double toDouble(const PGresult* r, int row, int col)
{
    const std::string_view s(PQgetvalue(r, row, col));
    if (s == "NaN") return std::nan("");
    if (s == "Infinity") return INFINITY;
    if (s == "-Infinity") return -INFINITY;
    return std::strtod(s.data(), nullptr);
}
// Returns a view into the PGresult that is valid only while that result lives. Its length comes
// from PQgetlength, not from a search for the terminator.
std::string_view toText(const PGresult* r, int row, int col)
{
    return {PQgetvalue(r, row, col), static_cast<std::size_t>(PQgetlength(r, row, col))};
}
// bytea in the text result is "\x" and hex digits.
std::vector<std::uint8_t> toBytes(const PGresult* r, int row, int col)
{
    const std::string_view s = toText(r, row, col);
    std::vector<std::uint8_t> out;
    // Text shorter than two characters has no "\x" prefix to skip, so the result is empty.
    if (s.size() < 2) return out;
    out.reserve((s.size() - 2) / 2);
    // Digits map directly, and OR-ing 0x20 lowers a letter's case, so 'B' and 'b' both give 11.
    auto hex = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    // Reads digit pairs after the prefix, so "\x0a1b" yields 0x0a and then 0x1b. The k + 1 bound
    // drops an odd trailing digit.
    for (std::size_t k = 2; k + 1 < s.size(); k += 2)
        out.push_back(static_cast<std::uint8_t>(hex(s[k]) * 16 + hex(s[k + 1])));
    return out;
}

// Quotes one element for a PostgreSQL array literal and escapes quotes and backslashes. For
// example, a"b becomes "a\"b", and commas or braces inside the text cannot split the array.
void appendArrayText(std::string& out, std::string_view s)
{
    out.push_back('"');
    for (const char c : s) {
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
}

// Holds one libpq connection. Every statement runs on it with a blocking call, except in
// receive(), which pipelines its batch.
class PostgresStore final : public Store {
public:
    // Connects at once, so construction throws StoreUnavailable when the server cannot be reached
    // or a migration fails.
    explicit PostgresStore(std::string url) : url_(std::move(url)) { ensureOpen(); }
    ~PostgresStore() override
    {
        if (conn_) PQfinish(conn_);
    }

    std::string_view kind() const override { return "postgresql"; }

    // Does nothing while the connection reports CONNECTION_OK; otherwise it drops the connection
    // and opens a new one.
    void ensureOpen() override
    {
        if (conn_ && PQstatus(conn_) == CONNECTION_OK) return;
        if (conn_) PQfinish(conn_);
        // A dead server must not hold a request for long: five seconds to connect.
        const char* keys[] = {"dbname", "connect_timeout", nullptr};
        const char* values[] = {url_.c_str(), "5", nullptr};
        // With expand_dbname set to 1, libpq reads a connection string or URI given as dbname, so
        // url_ can carry host, user and other settings besides the database name.
        conn_ = PQconnectdbParams(keys, values, 1);
        if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
            // On failure the message is copied before PQfinish frees the connection that owns it.
            // conn_ is left null so later calls fail at once with "connection".
            const std::string why = conn_ ? PQerrorMessage(conn_) : "out of memory";
            if (conn_) PQfinish(conn_);
            conn_ = nullptr;
            throw StoreUnavailable("postgresql: " + why);
        }
        // The schema must exist before prepareAll() can prepare statements that name its tables
        // and functions, so migrate() runs first.
        command("SET client_min_messages = warning");
        migrate();
        prepareAll();
    }

    // BEGIN goes with the transaction's first statement: a batch of receptions is then one
    // round trip and its COMMIT another.
    void begin() override { beginPending_ = true; }
    // If BEGIN is still pending, no statement has run since begin(), so there is no transaction to
    // commit.
    void commit() override
    {
        if (beginPending_) {
            beginPending_ = false;  // nothing ran
            return;
        }
        command("COMMIT");
    }
    // Never throws: ROLLBACK's result is discarded, and with no open connection there is nothing
    // to undo.
    void rollback() noexcept override
    {
        beginPending_ = false;
        if (conn_ && PQstatus(conn_) == CONNECTION_OK) {
            if (PQpipelineStatus(conn_) != PQ_PIPELINE_OFF) return;  // a broken pipeline: the connection goes
            PQclear(PQexec(conn_, "ROLLBACK"));
        }
    }

    // Tells callers that receive() accepts a whole batch of arrivals in one call.
    bool receivesTogether() const override { return true; }

    // Precondition: no other result is pending on the connection, since pipeline mode can only be
    // entered on an idle connection.
    std::vector<Arrived> receive(std::span<const Arrival> all) override
    {
        if (!conn_) fail("connection");
        if (PQenterPipelineMode(conn_) != 1) fail("pipeline");
        std::vector<const char*> v;
        std::vector<int> len, fmt;
        // The deferred BEGIN is sent inside the pipeline rather than through run(), so it shares
        // the batch's round trip; its result is read first below.
        const bool withBegin = beginPending_;
        beginPending_ = false;
        if (withBegin && PQsendQueryParams(conn_, "BEGIN", 0, nullptr, nullptr, nullptr, nullptr, 0) != 1)
            fail("BEGIN");
        for (const Arrival& a : all) {
            const ReceptionRecord& r = *a.record;
            const NewFrame& f = a.stored;
            const auto arr = arrays(f.channels, f.seqs, f.values, f.texts);
            // Channels whose samples must move travel as an integer array literal, e.g. channels 2
            // and 7 as {2,7}, and none as {}.
            std::string move = "{";
            for (std::size_t k = 0; k < a.moveChannels.size(); ++k) {
                if (k) move += ',';
                move += std::to_string(a.moveChannels[k]);
            }
            move += '}';
            Params p;
            // The order must match $1 to $18 of the receive statement prepared in prepareAll().
            // The frame and samples go as binary bytea, and the context flag as 0 or 1 for the
            // smallint cast.
            p.t(r.source).i(r.timeMs).b(f.frame).i(f.hash).i(a.windowMs).d(r.latitude).d(r.longitude).t(r.locator);
            p.i(r.receivedMs).t(r.version).t(r.extra).i(f.context ? 1 : 0).b(f.samples);
            p.t(arr[0]).t(arr[1]).t(arr[2]).t(arr[3]).t(move);
            // The three arrays are cleared and refilled for each arrival. p, whose strings they
            // point into, lives until PQsendQueryPrepared has been called with them.
            v.clear();
            len.clear();
            fmt.clear();
            p.fill(v, len, fmt);
            if (PQsendQueryPrepared(conn_, "receive", p.count(), v.data(), len.data(), fmt.data(), 0) != 1)
                fail("receive");
        }
        // The sync closes the batch: the server answers it after the last statement, and once a
        // statement fails it skips the rest up to this point.
        if (PQpipelineSync(conn_) != 1) fail("pipeline sync");
        // Every answer is read, up to the sync, before the first failure is told: the
        // connection is then fit for the ROLLBACK.
        std::string failed;
        // Reads one statement's result and then the NULL that follows it. BEGIN must give
        // COMMAND_OK and each receive SELECT TUPLES_OK. Only the first failure is kept, because
        // the statements after it come back as PGRES_PIPELINE_ABORTED.
        auto next = [&](bool tuples) -> Result {
            Result r(PQgetResult(conn_));
            if (!r) fail("pipeline ended early");
            const auto st = PQresultStatus(r.get());
            if (st != (tuples ? PGRES_TUPLES_OK : PGRES_COMMAND_OK) && failed.empty())
                failed = st == PGRES_PIPELINE_ABORTED ? "aborted" : PQresultErrorMessage(r.get());
            Result end(PQgetResult(conn_));  // the NULL after each statement's result
            return r;
        };
        if (withBegin) next(false);
        // Results arrive in sending order, so the k-th fills out[k]. Entries after a failure, or
        // whose result does not have exactly one row, stay default-constructed.
        std::vector<Arrived> out(all.size());
        for (Arrived& a : out) {
            const Result r = next(true);
            const PGresult* g = r.get();
            if (!failed.empty() || PQntuples(g) != 1) continue;
            // Column 0 holds the kind as a number, cast straight to Arrived::Kind. A Repeat
            // carries nothing more, and only a Joined reads the previous first source.
            a.kind = static_cast<Arrived::Kind>(toInt(g, 0, 0));
            if (a.kind == Arrived::Repeat) continue;
            a.frameId = toInt(g, 0, 1);
            a.frameTimeMs = toInt(g, 0, 2);
            a.oldTimeMs = toInt(g, 0, 3);
            if (a.kind == Arrived::Joined) a.oldFirstSource = toText(g, 0, 4);
        }
        // The sync's own result follows the statements' results; anything else here means the
        // result stream is out of step.
        const Result sync(PQgetResult(conn_));
        if (!sync || PQresultStatus(sync.get()) != PGRES_PIPELINE_SYNC) fail("pipeline sync");
        if (PQexitPipelineMode(conn_) != 1) fail("pipeline exit");
        // The failure is raised only now, after leaving pipeline mode with the connection idle, so
        // a following rollback() can send ROLLBACK.
        if (!failed.empty()) throw StoreUnavailable("postgresql receive: " + failed);
        return out;
    }

    // Returns true when the lookup yields at least one row.
    bool hasReception(std::string_view source, std::int64_t timeMs, std::span<const std::uint8_t> frame) override
    {
        Params p;
        p.t(source).i(timeMs).b(frame);
        return PQntuples(run("has_reception", p).get()) > 0;
    }

    std::optional<NearFrame> nearestFrame(std::int64_t hash, std::span<const std::uint8_t> frame, std::int64_t timeMs,
                                          std::int64_t windowMs, std::string_view source) override
    {
        Params p;
        // The window is symmetric around timeMs: timeMs 10000 with windowMs 500 searches 9500 to
        // 10500. timeMs itself follows as $6.
        p.i(hash).i(timeMs - windowMs).i(timeMs + windowMs).b(frame).t(source).i(timeMs);
        const Result r = run("nearest_frame", p);
        if (PQntuples(r.get()) == 0) return std::nullopt;
        // Only the first row is read; its columns are id, time and first source.
        return NearFrame{toInt(r.get(), 0, 0), toInt(r.get(), 0, 1), std::string(toText(r.get(), 0, 2))};
    }

    // Returns the integer in the first column of the first row the statement returns.
    std::int64_t insertFrame(std::int64_t timeMs, std::int64_t hash, std::span<const std::uint8_t> frame, bool context,
                             std::string_view source, std::span<const std::uint8_t> samples) override
    {
        Params p;
        // The third parameter is the frame's size plus one, e.g. 21 for a 20-byte frame, the same
        // value insertNewFrame sends as $3.
        p.i(timeMs)
            .i(hash)
            .i(static_cast<std::int64_t>(frame.size()) + 1)
            .i(context ? 1 : 0)
            .t(source)
            .b(frame)
            .b(samples);
        return toInt(run("insert_frame", p).get(), 0, 0);
    }

    // Sends frameId as $1, followed by the reception's fields in the order of the shared
    // insert_reception statement.
    void insertReception(std::int64_t frameId, const ReceptionRecord& r) override
    {
        Params p;
        p.i(frameId)
            .t(r.source)
            .i(r.timeMs)
            .d(r.latitude)
            .d(r.longitude)
            .t(r.locator)
            .i(r.receivedMs)
            .t(r.version)
            .t(r.extra);
        run("insert_reception", p);
    }

    // One statement per frame, whatever its number of samples: the rows travel as arrays.
    void insertSamples(std::int64_t frameId, std::int64_t timeMs, std::span<const int> channels,
                       std::span<const int> seqs, std::span<const double> values,
                       std::span<const std::string* const> texts) override
    {
        // With no samples, no statement is sent and no round trip is spent.
        if (channels.empty()) return;
        Params p;
        const auto a = arrays(channels, seqs, values, texts);
        // $1 and $4 to $6 are array literals. unnest in the prepared INSERT turns element k of
        // each into one row, so all four spans must have the same length.
        p.t(a[0]).i(timeMs).i(frameId).t(a[1]).t(a[2]).t(a[3]);
        run("insert_samples", p);
    }

    // The frame, its reception and its samples in one round trip.
    std::int64_t insertNewFrame(const NewFrame& f, const ReceptionRecord& r) override
    {
        // Each of the three inserts in the prepared WITH statement runs even though only f is
        // selected, because PostgreSQL executes every data-modifying WITH part. The reception
        // reuses $1 and $5 as its time and source.
        const auto a = arrays(f.channels, f.seqs, f.values, f.texts);
        Params p;
        p.i(r.timeMs).i(f.hash).i(static_cast<std::int64_t>(f.frame.size()) + 1).i(f.context ? 1 : 0).t(r.source);
        p.b(f.frame).b(f.samples).d(r.latitude).d(r.longitude).t(r.locator).i(r.receivedMs).t(r.version).t(r.extra);
        p.t(a[0]).t(a[1]).t(a[2]).t(a[3]);
        // The statement's single row carries the new frame's id from f's RETURNING clause.
        return toInt(run("insert_new_frame", p).get(), 0, 0);
    }

    // Builds four parallel array literals, one element per sample: channels, sequence numbers,
    // values and texts. Each sample has either a text or a value, and the other array holds NULL
    // at its place. For example, channels 3 and 5 with seqs 0 and 1, value 1.5 first and text ok
    // second, give {3,5}, {0,1}, {1.5,NULL} and {NULL,"ok"}. Every span must be at least as long
    // as channels; with no samples all four are {}.
    static std::array<std::string, 4> arrays(std::span<const int> channels, std::span<const int> seqs,
                                             std::span<const double> values, std::span<const std::string* const> texts)
    {
        std::string c = "{", s = "{", v = "{", t = "{";
        char buf[32];
        for (std::size_t k = 0; k < channels.size(); ++k) {
            if (k) {
                c += ',';
                s += ',';
                v += ',';
                t += ',';
            }
            c.append(buf, std::to_chars(buf, buf + sizeof buf, channels[k]).ptr);
            s.append(buf, std::to_chars(buf, buf + sizeof buf, seqs[k]).ptr);
            // A non-null text pointer marks a text sample, and its value is then ignored.
            if (texts[k]) {
                v += "NULL";
                appendArrayText(t, *texts[k]);
            } else {
                const double x = values[k];
                // Special doubles use the same spellings as Params::d, which PostgreSQL also
                // accepts inside a float8 array.
                if (std::isnan(x))
                    v += "NaN";
                else if (std::isinf(x))
                    v += x > 0 ? "Infinity" : "-Infinity";
                else
                    v.append(buf, std::to_chars(buf, buf + sizeof buf, x).ptr);
                t += "NULL";
            }
        }
        c += '}';
        s += '}';
        v += '}';
        t += '}';
        return {c, s, v, t};
    }

    // Sends one move_frame statement and then one move_samples per listed channel. Each is its own
    // round trip inside any transaction that begin() opened.
    void moveFrame(std::int64_t frameId, std::int64_t oldTimeMs, std::int64_t timeMs, std::string_view firstSource,
                   std::span<const int> channels) override
    {
        Params p;
        p.i(timeMs).t(firstSource).i(frameId);
        run("move_frame", p);
        for (const int ch : channels) {
            Params q;
            // Each channel's rows are found by their old time and frame id, and each is given
            // timeMs.
            q.i(timeMs).i(ch).i(oldTimeMs).i(frameId);
            run("move_samples", q);
        }
    }

    // Both counts read the single cell of a one-row result.
    std::int64_t countFrames() override { return toInt(run("count_frames", Params()).get(), 0, 0); }
    std::int64_t countReceptions() override { return toInt(run("count_receptions", Params()).get(), 0, 0); }

    // The fourth column is a flag, and any nonzero value reads as true.
    void frames(Span span, const std::function<void(const FrameRow&)>& fn) override
    {
        Params p;
        p.i(span.from).i(span.to);
        const Result r = run("frames", p);
        const PGresult* g = r.get();
        for (int k = 0, n = PQntuples(g); k < n; ++k)
            fn({toInt(g, k, 0), toInt(g, k, 1), toInt(g, k, 2), toInt(g, k, 3) != 0});
    }

    void framesWithBytes(Span span, const std::function<void(const FrameRow&, std::span<const std::uint8_t>,
                                                             std::span<const std::uint8_t>)>& fn) override
    {
        Params p;
        p.i(span.from).i(span.to);
        const Result r = run("frames_bytes", p);
        const PGresult* g = r.get();
        for (int k = 0, n = PQntuples(g); k < n; ++k) {
            // The bytea columns come back as hex text and are decoded into vectors that live only
            // for this iteration, so fn must copy the spans if it keeps them.
            const auto bytes = toBytes(g, k, 4), samples = toBytes(g, k, 5);
            fn({toInt(g, k, 0), toInt(g, k, 1), toInt(g, k, 2), toInt(g, k, 3) != 0}, bytes, samples);
        }
    }

    std::vector<std::uint8_t> frameBytes(std::int64_t id) override
    {
        Params p;
        p.i(id);
        const Result r = run("frame_bytes", p);
        // An unknown id yields an empty vector, the same as a frame with no bytes.
        return PQntuples(r.get()) ? toBytes(r.get(), 0, 0) : std::vector<std::uint8_t>();
    }

    void channelSamples(int channel, Span span, const std::function<void(const SampleRow&)>& fn) override
    {
        Params p;
        p.i(channel).i(span.from).i(span.to);
        const Result r = run("channel_samples", p);
        const PGresult* g = r.get();
        // One SampleRow is reused for every row, so fn must copy it to keep it past the call.
        SampleRow s;
        for (int k = 0, n = PQntuples(g); k < n; ++k) {
            read(g, k, s);
            fn(s);
        }
    }

    Extent channelExtent(int channel, Span span) override
    {
        Params p;
        p.i(channel).i(span.from).i(span.to);
        const Result r = run("channel_extent", p);
        const PGresult* g = r.get();
        // Returns a default-constructed Extent when there is no row or the second column is NULL.
        if (PQntuples(g) == 0 || PQgetisnull(g, 0, 1)) return {};
        return {toInt(g, 0, 0), toInt(g, 0, 1), toInt(g, 0, 2)};
    }

    void channelColumns(int channel, Span span, std::int64_t from, std::int64_t to, int width,
                        const std::function<void(std::int64_t, double, double)>& fn) override
    {
        Params p;
        // The last parameter is to - from, but never below 1: from 2000 and to 2000 give 1, and so
        // do from 3000 and to 2000.
        p.i(channel).i(span.from).i(span.to).i(from).i(width).i(std::max<std::int64_t>(1, to - from));
        const Result r = run("channel_columns", p);
        const PGresult* g = r.get();
        for (int k = 0, n = PQntuples(g); k < n; ++k) fn(toInt(g, k, 0), toDouble(g, k, 1), toDouble(g, k, 2));
    }

    std::optional<SampleRow> latestSample(int channel) override
    {
        Params p;
        p.i(channel);
        const Result r = run("latest_sample", p);
        if (PQntuples(r.get()) == 0) return std::nullopt;
        SampleRow s;
        read(r.get(), 0, s);
        return s;
    }

    std::vector<StationRow> stations() override
    {
        const Result r = run("stations", Params());
        const PGresult* g = r.get();
        std::vector<StationRow> out;
        for (int k = 0, n = PQntuples(g); k < n; ++k) {
            StationRow s;
            s.callsign = toText(g, k, 0);
            s.receptions = toInt(g, k, 1);
            s.firstHeard = toInt(g, k, 2);
            s.lastHeard = toInt(g, k, 3);
            s.latitude = toDouble(g, k, 4);
            s.longitude = toDouble(g, k, 5);
            s.firstReports = toInt(g, k, 6);
            out.push_back(std::move(s));
        }
        return out;
    }

    // The source text is passed as a view into the result, valid only during the call to fn.
    void frameSources(Span span, const std::function<void(std::int64_t, std::int64_t, std::string_view)>& fn) override
    {
        Params p;
        p.i(span.from).i(span.to);
        const Result r = run("frame_sources", p);
        const PGresult* g = r.get();
        for (int k = 0, n = PQntuples(g); k < n; ++k) fn(toInt(g, k, 0), toInt(g, k, 1), toText(g, k, 2));
    }

private:
    // Column 3 is NULL for a text sample, whose value is then set to 0. Column 4 is copied into
    // text, which is empty when the column is NULL.
    static void read(const PGresult* g, int k, SampleRow& s)
    {
        s.timeMs = toInt(g, k, 0);
        s.frameId = toInt(g, k, 1);
        s.seq = static_cast<int>(toInt(g, k, 2));
        s.isText = PQgetisnull(g, k, 3) != 0;
        s.value = s.isText ? 0 : toDouble(g, k, 3);
        s.text.assign(toText(g, k, 4));
    }

    // Adds libpq's last error message for the connection, or nothing without one. Every failure
    // goes through here, so callers see a single exception type.
    [[noreturn]] void fail(const std::string& what)
    {
        throw StoreUnavailable("postgresql " + what + ": " + (conn_ ? PQerrorMessage(conn_) : ""));
    }

    // Runs plain SQL outside the prepared statements. TUPLES_OK is accepted as well because
    // statements such as SELECT pg_advisory_lock return a row.
    void command(const char* sql)
    {
        const Result r(PQexec(conn_, sql));
        const auto st = PQresultStatus(r.get());
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) fail(sql);
    }

    // Sends any pending BEGIN first, so the transaction from begin() starts just before its first
    // statement. The returned Result owns the rows, and views taken from it end with it.
    Result run(const char* name, const Params& p)
    {
        if (!conn_) fail("connection");
        if (beginPending_) {
            beginPending_ = false;
            command("BEGIN");
        }
        std::vector<const char*> v;
        std::vector<int> len, fmt;
        p.fill(v, len, fmt);
        Result r(PQexecPrepared(conn_, name, p.count(), v.data(), len.data(), fmt.data(), 0));
        const auto st = PQresultStatus(r.get());
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) fail(name);
        return r;
    }

    // Applies the dialect's migration steps beyond the recorded version, each in its own
    // transaction together with its schema_version row, so a failed step leaves the version
    // unchanged. For example, version 2 with four steps runs steps[2] and then steps[3], recording
    // 3 and then 4.
    void migrate()
    {
        // One migrating server at a time: the others wait on the lock, then find it done.
        command("SELECT pg_advisory_lock(712020)");
        try {
            command("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
            // coalesce makes an empty table read as version 0, so every step runs on a new
            // database.
            const Result r(PQexec(conn_, "SELECT coalesce(max(version), 0) FROM schema_version"));
            if (PQresultStatus(r.get()) != PGRES_TUPLES_OK) fail("schema_version");
            const auto version = static_cast<std::size_t>(toInt(r.get(), 0, 0));
            const auto steps = migrations(SqlDialect::Postgres);
            for (std::size_t v = version; v < steps.size(); ++v) {
                command("BEGIN");
                const Result m(PQexec(conn_, steps[v].c_str()));
                if (PQresultStatus(m.get()) != PGRES_COMMAND_OK) {
                    // The failed step's transaction is rolled back before throwing, so the unlock
                    // in the handler does not run inside an aborted transaction, which would
                    // reject it.
                    PQclear(PQexec(conn_, "ROLLBACK"));
                    fail("migration " + std::to_string(v + 1));
                }
                command(("INSERT INTO schema_version VALUES (" + std::to_string(v + 1) + ")").c_str());
                command("COMMIT");
            }
        } catch (...) {
            PQclear(PQexec(conn_, "SELECT pg_advisory_unlock(712020)"));
            throw;
        }
        command("SELECT pg_advisory_unlock(712020)");
    }

    // The view is copied into a std::string to get the terminating null libpq needs. A name
    // already prepared in this session would make PQprepare fail, so this runs once per new
    // connection.
    void prepare(const char* name, std::string_view sql)
    {
        const Result r(PQprepare(conn_, name, std::string(sql).c_str(), 0, nullptr));
        if (PQresultStatus(r.get()) != PGRES_COMMAND_OK) fail(std::string("prepare ") + name);
    }

    // These names must match the ones run() and receive() use. Most SQL comes from the shared
    // statements(); the statements written out here use PostgreSQL-only syntax such as typed array
    // casts and data-modifying WITH.
    void prepareAll()
    {
        const Statements& q = statements();
        prepare("has_reception", q.hasReception);
        prepare("nearest_frame", q.nearestFrame);
        prepare("insert_frame", q.insertFrame);
        prepare("insert_reception", q.insertReception);
        prepare("insert_samples",
                "INSERT INTO samples (channel, time_ms, frame_id, seq, value, text)"
                " SELECT u.c, $2, $3, u.s, u.v, u.t FROM unnest($1::smallint[], $4::smallint[], $5::float8[],"
                " $6::text[]) AS u(c, s, v, t)");
        prepare("insert_new_frame",
                "WITH f AS (INSERT INTO frames (time_ms, hash, length, context, first_source, bytes, samples)"
                " VALUES ($1, $2, $3, $4, $5, $6, $7) RETURNING id),"
                " r AS (INSERT INTO receptions (frame_id, source, time_ms, latitude, longitude, locator, received_ms,"
                " version, extra) SELECT f.id, $5, $1, $8, $9, $10, $11, $12, $13 FROM f),"
                " s AS (INSERT INTO samples (channel, time_ms, frame_id, seq, value, text)"
                " SELECT u.c, $1, f.id, u.s, u.v, u.t FROM f, unnest($14::smallint[], $15::smallint[],"
                " $16::float8[], $17::text[]) AS u(c, s, v, t))"
                " SELECT id FROM f");
        // Each arrival becomes one call of a server-side function, whose five columns are what
        // receive() reads back.
        prepare("receive",
                "SELECT kind, frame, frame_time, old_time, old_source FROM receive_reception($1, $2, $3, $4, $5, $6,"
                " $7, $8, $9, $10, $11, $12::smallint, $13, $14::smallint[], $15::smallint[], $16::float8[],"
                " $17::text[], $18::smallint[])");
        prepare("move_frame", q.moveFrame);
        prepare("move_samples", q.moveSamples);
        prepare("count_frames", q.countFrames);
        prepare("count_receptions", q.countReceptions);
        prepare("frames", q.frames);
        prepare("frames_bytes", q.framesWithBytes);
        prepare("frame_bytes", q.frameBytes);
        prepare("channel_samples", q.channelSamples);
        prepare("latest_sample", q.latestSample);
        prepare("channel_extent", q.channelExtent);
        prepare("channel_columns", q.channelColumns);
        prepare("stations", q.stations);
        prepare("frame_sources", q.frameSources);
    }

    // Connection string used for every reconnect.
    std::string url_;
    // Null while no connection is open.
    PGconn* conn_ = nullptr;
    // Set by begin() until a statement sends BEGIN; commit() and rollback() clear it too.
    bool beginPending_ = false;
};

}  // namespace

// Construction connects and migrates, so this throws StoreUnavailable when the database cannot be
// reached.
std::unique_ptr<Store> openPostgresStore(const std::string& url) { return std::make_unique<PostgresStore>(url); }

}  // namespace corvane::server
