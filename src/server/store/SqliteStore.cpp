#include <sqlite3.h>

#include <algorithm>
#include <string>

#include "store/Store.h"
#include "store/StoreSql.h"

namespace corvane::server {

namespace {

// One prepared statement, reset after each use.
class Stmt {
public:
    Stmt() = default;
    Stmt(sqlite3* db, std::string_view sql)
    {
        // SQLITE_PREPARE_PERSISTENT tells SQLite the statement will be reused many times. Only the
        // first statement in sql is compiled, since no tail pointer is requested.
        if (sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &s_, nullptr) !=
            SQLITE_OK)
            throw StoreUnavailable(std::string("sqlite prepare: ") + sqlite3_errmsg(db));
    }
    // Moving empties the source, so only one Stmt ever finalizes a given handle.
    Stmt(Stmt&& o) noexcept : s_(o.s_) { o.s_ = nullptr; }
    Stmt& operator=(Stmt&& o) noexcept
    {
        // Swapping hands the old handle to o, which finalizes it when destroyed; close() relies on
        // this when it assigns Stmt().
        std::swap(s_, o.s_);
        return *this;
    }
    // sqlite3_finalize treats a null handle as a no-op, so empty and moved-from Stmts are
    // destroyed without effect.
    ~Stmt() { sqlite3_finalize(s_); }
    sqlite3_stmt* get() const { return s_; }

private:
    sqlite3_stmt* s_ = nullptr;
};

// Borrows a Stmt's handle for one execution, so the Stmt must outlive the Use.
class Use {
public:
    explicit Use(const Stmt& s) : s_(s.get()) {}
    ~Use()
    {
        // Resetting and clearing bindings on every exit, including by exception, leaves the shared
        // statement ready for its next use. It also stops the statement from holding pointers into
        // buffers that are gone.
        sqlite3_reset(s_);
        sqlite3_clear_bindings(s_);
    }
    Use& i(int at, std::int64_t v)
    {
        sqlite3_bind_int64(s_, at, v);
        return *this;
    }
    Use& d(int at, double v)
    {
        sqlite3_bind_double(s_, at, v);
        return *this;
    }
    Use& t(int at, std::string_view v)
    {
        // SQLITE_STATIC binds without copying, so the text must stay alive until the Use is
        // destroyed.
        sqlite3_bind_text(s_, at, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
        return *this;
    }
    Use& null(int at)
    {
        sqlite3_bind_null(s_, at);
        return *this;
    }
    Use& b(int at, std::span<const std::uint8_t> v)
    {
        // An empty span binds a zero-length blob rather than NULL. SQLite binds NULL for a null
        // pointer, and an empty span's data() may be null, so an equality test against a stored
        // empty blob can still match.
        sqlite3_bind_blob(s_, at, v.empty() ? "" : static_cast<const void*>(v.data()), static_cast<int>(v.size()),
                          SQLITE_STATIC);
        return *this;
    }
    // Returns true for each row and false when the statement is done. Any other code, such as
    // SQLITE_BUSY once the busy timeout runs out, becomes StoreUnavailable.
    bool step()
    {
        const int rc = sqlite3_step(s_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw StoreUnavailable(std::string("sqlite: ") + sqlite3_errmsg(sqlite3_db_handle(s_)));
    }
    std::int64_t I(int col) const { return sqlite3_column_int64(s_, col); }
    double D(int col) const { return sqlite3_column_double(s_, col); }
    bool isNull(int col) const { return sqlite3_column_type(s_, col) == SQLITE_NULL; }
    // Views from T and B stay valid only until the next step or reset, so callers copy what they
    // keep. A NULL column gives an empty view.
    std::string_view T(int col) const
    {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s_, col));
        return p ? std::string_view(p, static_cast<std::size_t>(sqlite3_column_bytes(s_, col))) : std::string_view();
    }
    std::span<const std::uint8_t> B(int col) const
    {
        const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(s_, col));
        return p ? std::span<const std::uint8_t>(p, static_cast<std::size_t>(sqlite3_column_bytes(s_, col)))
                 : std::span<const std::uint8_t>();
    }

private:
    sqlite3_stmt* s_;
};

// SQLite numbers parameters ?1, ?2...; the shared statements are written $1, $2... as
// PostgreSQL wants them.
std::string forSqlite(std::string_view sql)
{
    // Replaces every dollar sign, so $12 becomes ?12 and keeps its number.
    std::string s(sql);
    for (char& c : s)
        if (c == '$') c = '?';
    return s;
}

// Holds one connection and its prepared statements. Because the connection is opened with
// SQLITE_OPEN_NOMUTEX, only one thread may use it at a time.
class SqliteStore final : public Store {
public:
    explicit SqliteStore(std::string path) : path_(std::move(path)) { ensureOpen(); }
    ~SqliteStore() override { close(); }

    std::string_view kind() const override { return "sqlite"; }

    void ensureOpen() override
    {
        // Once db_ is open nothing is redone; only a store that failed to open or was closed opens
        // again.
        if (db_) return;
        if (sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            // sqlite3_open_v2 can set a handle even when it fails, so the message is read from
            // that handle and close() releases it.
            const std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
            close();
            throw StoreUnavailable("sqlite open " + path_ + ": " + why);
        }
        // Locks held by another connection are waited on for up to 5000 ms before a statement
        // fails with SQLITE_BUSY.
        sqlite3_busy_timeout(db_, 5000);
        // WAL: readers never wait for the writer. synchronous=FULL: a commit is on disk when
        // it returns, which is what a 201 promises.
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=FULL");
        // SQLite leaves foreign key checks off unless each connection turns them on.
        exec("PRAGMA foreign_keys=ON");
        // The indices' upper pages stay in memory: 64 MiB of cache per connection.
        exec("PRAGMA cache_size=-65536");
        // Migrations run before prepare(), because compiling a statement fails while its tables do
        // not exist yet.
        migrate();
        prepare();
    }

    // IMMEDIATE takes the write lock at BEGIN, so waiting for another writer happens here, under
    // the busy timeout, rather than partway through the transaction.
    void begin() override { exec("BEGIN IMMEDIATE"); }
    void commit() override { exec("COMMIT"); }
    void rollback() noexcept override
    {
        // Errors are ignored, including the one raised when no transaction is open.
        if (db_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }

    bool hasReception(std::string_view source, std::int64_t timeMs, std::span<const std::uint8_t> frame) override
    {
        Use u(hasReception_);
        u.t(1, source).i(2, timeMs).b(3, frame);
        // Returns true when the lookup yields a row; the Use then resets the statement without
        // reading further.
        return u.step();
    }

    std::optional<NearFrame> nearestFrame(std::int64_t hash, std::span<const std::uint8_t> frame, std::int64_t timeMs,
                                          std::int64_t windowMs, std::string_view source) override
    {
        // The nearest is picked here, as the shared statement's ORDER BY would: SQLite sorts
        // even the one or two candidates in a temporary table, which costs more than the look-up.
        Use u(nearest_);
        u.i(1, hash).i(2, timeMs - windowMs).i(3, timeMs + windowMs).b(4, frame).t(5, source);
        std::optional<NearFrame> best;
        auto distance = [timeMs](std::int64_t t) { return t > timeMs ? t - timeMs : timeMs - t; };
        while (u.step()) {
            const std::int64_t id = u.I(0), t = u.I(1);
            // Ties in distance go to the lower id. For timeMs 1000, frames 7 at 1200 and 5 at 800
            // are both 200 away, so 5 is chosen.
            if (!best || std::pair(distance(t), id) < std::pair(distance(best->timeMs), best->id))
                best = NearFrame{id, t, std::string(u.T(2))};
        }
        return best;
    }

    std::int64_t insertFrame(std::int64_t timeMs, std::int64_t hash, std::span<const std::uint8_t> frame, bool context,
                             std::string_view source, std::span<const std::uint8_t> samples) override
    {
        Use u(insertFrame_);
        u.i(1, timeMs).i(2, hash).i(3, static_cast<std::int64_t>(frame.size()) + 1).i(4, context ? 1 : 0);
        u.t(5, source).b(6, frame).b(7, samples);
        u.step();
        // The id is the rowid this connection inserted last, read right after the step so that no
        // other insert on the connection comes between.
        return sqlite3_last_insert_rowid(db_);
    }

    void insertReception(std::int64_t frameId, const ReceptionRecord& r) override
    {
        Use u(insertReception_);
        u.i(1, frameId).t(2, r.source).i(3, r.timeMs).d(4, r.latitude).d(5, r.longitude).t(6, r.locator);
        u.i(7, r.receivedMs).t(8, r.version).t(9, r.extra);
        u.step();
    }

    void insertSamples(std::int64_t frameId, std::int64_t timeMs, std::span<const int> channels,
                       std::span<const int> seqs, std::span<const double> values,
                       std::span<const std::string* const> texts) override
    {
        // Inserts one row per sample, each a separate step of the same statement inside whatever
        // transaction the caller opened. An empty span inserts nothing.
        for (std::size_t i = 0; i < channels.size(); ++i) {
            Use u(insertSample_);
            u.i(1, channels[i]).i(2, timeMs).i(3, frameId).i(4, seqs[i]);
            // A text sample stores NULL as its value and a numeric one stores NULL as its text,
            // the same split arrays() makes for PostgreSQL.
            if (texts[i]) {
                u.null(5).t(6, *texts[i]);
            } else {
                u.d(5, values[i]).null(6);
            }
            u.step();
        }
    }

    void moveFrame(std::int64_t frameId, std::int64_t oldTimeMs, std::int64_t timeMs, std::string_view firstSource,
                   std::span<const int> channels) override
    {
        {
            Use u(moveFrame_);
            u.i(1, timeMs).t(2, firstSource).i(3, frameId);
            u.step();
        }
        // An UPDATE of key columns over several rows goes through a temporary table; one row
        // by its whole key is changed in place, which costs a fraction of that.
        for (const int c : channels) {
            // seqs_ is reused across channels and calls instead of being allocated each time.
            seqs_.clear();
            {
                // All seqs are read and the SELECT is reset before any UPDATE runs, so no row
                // changes while the query over those rows is still stepping.
                Use u(sampleSeqs_);
                u.i(1, c).i(2, oldTimeMs).i(3, frameId);
                while (u.step()) seqs_.push_back(u.I(0));
            }
            for (const std::int64_t seq : seqs_) {
                Use u(moveSample_);
                // Each UPDATE names exactly one row by channel, old time, frame id and seq.
                u.i(1, timeMs).i(2, c).i(3, oldTimeMs).i(4, frameId).i(5, seq);
                u.step();
            }
        }
    }

    // These SQL strings are compiled afresh on each call through scalar() instead of being kept
    // prepared.
    std::int64_t countFrames() override { return scalar(std::string(statements().countFrames)); }
    std::int64_t countReceptions() override { return scalar(std::string(statements().countReceptions)); }

    void frames(Span span, const std::function<void(const FrameRow&)>& fn) override
    {
        Use u(frames_);
        u.i(1, span.from).i(2, span.to);
        while (u.step()) fn({u.I(0), u.I(1), u.I(2), u.I(3) != 0});
    }

    // The blob spans passed to fn point into the current row and end at the next step.
    void framesWithBytes(Span span, const std::function<void(const FrameRow&, std::span<const std::uint8_t>,
                                                             std::span<const std::uint8_t>)>& fn) override
    {
        Use u(framesBytes_);
        u.i(1, span.from).i(2, span.to);
        while (u.step()) fn({u.I(0), u.I(1), u.I(2), u.I(3) != 0}, u.B(4), u.B(5));
    }

    std::vector<std::uint8_t> frameBytes(std::int64_t id) override
    {
        Use u(frameBytes_);
        u.i(1, id);
        // An unknown id gives an empty vector. The blob is copied before the Use resets the
        // statement.
        if (!u.step()) return {};
        const auto b = u.B(0);
        return {b.begin(), b.end()};
    }

    void channelSamples(int channel, Span span, const std::function<void(const SampleRow&)>& fn) override
    {
        Use u(channelSamples_);
        u.i(1, channel).i(2, span.from).i(3, span.to);
        // One SampleRow is reused for every row, so fn must copy it to keep it.
        SampleRow r;
        while (u.step()) {
            r.timeMs = u.I(0);
            r.frameId = u.I(1);
            r.seq = static_cast<int>(u.I(2));
            r.isText = u.isNull(3);
            r.value = r.isText ? 0 : u.D(3);
            r.text.assign(u.T(4));
            fn(r);
        }
    }

    Extent channelExtent(int channel, Span span) override
    {
        Use u(extent_);
        u.i(1, channel).i(2, span.from).i(3, span.to);
        // Returns a default-constructed Extent when there is no row.
        if (!u.step()) return {};
        return {u.I(0), u.I(1), u.I(2)};
    }

    void channelColumns(int channel, Span span, std::int64_t from, std::int64_t to, int width,
                        const std::function<void(std::int64_t, double, double)>& fn) override
    {
        Use u(columns_);
        // The last parameter is to - from, but never below 1: from 2000 and to 2000 give 1.
        u.i(1, channel).i(2, span.from).i(3, span.to).i(4, from).i(5, width).i(6, std::max<std::int64_t>(1, to - from));
        while (u.step()) fn(u.I(0), u.D(1), u.D(2));
    }

    std::optional<SampleRow> latestSample(int channel) override
    {
        Use u(latest_);
        u.i(1, channel);
        if (!u.step()) return std::nullopt;
        SampleRow r;
        r.timeMs = u.I(0);
        r.frameId = u.I(1);
        r.seq = static_cast<int>(u.I(2));
        r.isText = u.isNull(3);
        r.value = r.isText ? 0 : u.D(3);
        r.text.assign(u.T(4));
        return r;
    }

    std::vector<StationRow> stations() override
    {
        std::vector<StationRow> out;
        Use u(stations_);
        while (u.step()) {
            StationRow s;
            s.callsign = u.T(0);
            s.receptions = u.I(1);
            s.firstHeard = u.I(2);
            s.lastHeard = u.I(3);
            s.latitude = u.D(4);
            s.longitude = u.D(5);
            s.firstReports = u.I(6);
            out.push_back(std::move(s));
        }
        return out;
    }

    void frameSources(Span span, const std::function<void(std::int64_t, std::int64_t, std::string_view)>& fn) override
    {
        Use u(frameSources_);
        u.i(1, span.from).i(2, span.to);
        while (u.step()) fn(u.I(0), u.I(1), u.T(2));
    }

private:
    // Statements are finalized before the connection is closed, since each belongs to db_. db_ is
    // then set to null so ensureOpen() can open the file again.
    void close()
    {
        for (Stmt* s : {&hasReception_, &nearest_, &insertFrame_, &insertReception_, &insertSample_, &moveFrame_,
                        &sampleSeqs_, &moveSample_, &frames_, &framesBytes_, &frameBytes_, &channelSamples_, &latest_,
                        &stations_, &frameSources_})
            *s = Stmt();
        if (db_) sqlite3_close_v2(db_);
        db_ = nullptr;
    }

    void exec(const std::string& sql)
    {
        char* err = nullptr;
        // SQLite's error message is allocated by SQLite, so it is copied and then freed with
        // sqlite3_free before the throw.
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            std::string why = err ? err : "error";
            sqlite3_free(err);
            throw StoreUnavailable("sqlite: " + why);
        }
    }

    // Compiles sql for this call only and returns the first column of the first row, or 0 when
    // there is no row.
    std::int64_t scalar(const std::string& sql)
    {
        Stmt s(db_, sql);
        Use u(s);
        return u.step() ? u.I(0) : 0;
    }

    // Each missing step runs in its own IMMEDIATE transaction together with its schema_version
    // row, so a failed step is rolled back and the recorded version stays where it was.
    void migrate()
    {
        exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
        // coalesce makes an empty table read as 0, so every step runs on a new file.
        std::int64_t version = scalar("SELECT coalesce(max(version), 0) FROM schema_version");
        const auto steps = migrations(SqlDialect::Sqlite);
        for (auto v = static_cast<std::size_t>(version); v < steps.size(); ++v) {
            exec("BEGIN IMMEDIATE");
            try {
                exec(steps[v]);
                exec("INSERT INTO schema_version VALUES (" + std::to_string(v + 1) + ")");
                exec("COMMIT");
            } catch (...) {
                rollback();
                throw;
            }
        }
    }

    void prepare()
    {
        const Statements& q = statements();
        // Rewrites each statement's $n parameters to ?n before compiling it.
        auto p = [&](std::string_view sql) { return Stmt(db_, forSqlite(sql)); };
        hasReception_ = p(q.hasReception);
        nearest_ =
            p("SELECT f.id, f.time_ms, f.first_source FROM frames f"
              " WHERE f.hash = $1 AND f.time_ms BETWEEN $2 AND $3 AND f.bytes = $4"
              " AND NOT EXISTS (SELECT 1 FROM receptions r WHERE r.frame_id = f.id AND r.source = $5)");
        // RETURNING goes through a temporary table in SQLite; the new row's id is at hand anyway.
        insertFrame_ =
            p("INSERT INTO frames (time_ms, hash, length, context, first_source, bytes, samples)"
              " VALUES ($1, $2, $3, $4, $5, $6, $7)");
        insertReception_ = p(q.insertReception);
        insertSample_ = p(q.insertSample);
        moveFrame_ = p(q.moveFrame);
        // Used with moveSample_ by moveFrame to change one sample row at a time, addressed by its
        // full key.
        sampleSeqs_ = p("SELECT seq FROM samples WHERE channel = $1 AND time_ms = $2 AND frame_id = $3");
        moveSample_ =
            p("UPDATE samples SET time_ms = $1 WHERE channel = $2 AND time_ms = $3 AND frame_id = $4 AND seq = $5");
        frames_ = p(q.frames);
        framesBytes_ = p(q.framesWithBytes);
        frameBytes_ = p(q.frameBytes);
        channelSamples_ = p(q.channelSamples);
        latest_ = p(q.latestSample);
        stations_ = p(q.stations);
        frameSources_ = p(q.frameSources);
        extent_ = p(q.channelExtent);
        columns_ = p(q.channelColumns);
    }

    // File opened by ensureOpen(), created if it does not exist.
    std::string path_;
    sqlite3* db_ = nullptr;
    // Scratch list of sequence numbers for moveFrame.
    std::vector<std::int64_t> seqs_;
    Stmt hasReception_, nearest_, insertFrame_, insertReception_, insertSample_, moveFrame_, sampleSeqs_, moveSample_,
        frames_, framesBytes_, frameBytes_, channelSamples_, latest_, stations_, frameSources_, extent_, columns_;
};

}  // namespace

// Construction opens the file, migrates and prepares, so this throws StoreUnavailable if any of
// those fails.
std::unique_ptr<Store> openSqliteStore(const std::string& path) { return std::make_unique<SqliteStore>(path); }

}  // namespace corvane::server
