/*
 * The SQL text both stores run and the schema each database is built from, kept in one place so
 * that the two answer every query alike. statements() hands out one shared Statements whose
 * members are fixed string views. migrations(dialect) builds the DDL with the dialect's type names
 * spliced in. Migration 1 creates frames, receptions and samples with their indexes; migration 2
 * adds, on PostgreSQL only, a function that does a reception's whole dedup, join or insert in one
 * call.
 */
#pragma once

// The statements both databases run, written once with PostgreSQL's $n parameters (the
// SQLite store turns them into ?n), and the schema's migrations in each dialect.

#include <string>
#include <string_view>
#include <vector>

namespace corvane::server {

enum class SqlDialect { Sqlite, Postgres };

struct Statements {
    // Only existence matters, hence LIMIT 1. The frame is matched on its full bytes, not its hash,
    // so only a true resend of the same frame by the same source at the same instant counts as a
    // repeat.
    std::string_view hasReception =
        "SELECT 1 FROM receptions r JOIN frames f ON f.id = r.frame_id"
        " WHERE r.source = $1 AND r.time_ms = $2 AND f.bytes = $3 LIMIT 1";
    // $2 and $3 are both inclusive (BETWEEN). The hash goes through the frames_hash index, and the
    // bytes check means a hash collision never joins. Example: frames at 1000 (id 7) and 1400 (id
    // 9) and a reception at 1200 are both 200 apart, so id 7 is chosen.
    std::string_view nearestFrame =
        "SELECT f.id, f.time_ms, f.first_source FROM frames f"
        " WHERE f.hash = $1 AND f.time_ms BETWEEN $2 AND $3 AND f.bytes = $4"
        " AND NOT EXISTS (SELECT 1 FROM receptions r WHERE r.frame_id = f.id AND r.source = $5)"
        " ORDER BY abs(f.time_ms - $6), f.id LIMIT 1";
    // RETURNING id yields the new frame's key in the same statement, so no second query is needed
    // to learn it.
    std::string_view insertFrame =
        "INSERT INTO frames (time_ms, hash, length, context, first_source, bytes, samples)"
        " VALUES ($1, $2, $3, $4, $5, $6, $7) RETURNING id";
    std::string_view insertReception =
        "INSERT INTO receptions (frame_id, source, time_ms, latitude, longitude, locator, received_ms, version, extra)"
        " VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)";
    // The primary key (channel, time_ms, frame_id, seq) makes a second row with the same seq for
    // one frame, channel and time fail.
    std::string_view insertSample =
        "INSERT INTO samples (channel, time_ms, frame_id, seq, value, text) VALUES ($1, $2, $3, $4, $5, $6)";
    std::string_view moveFrame = "UPDATE frames SET time_ms = $1, first_source = $2 WHERE id = $3";
    // $3 must be the frame's old time. Together with channel it reaches the rows through the
    // leading columns of the samples primary key; rows at any other time are left alone.
    std::string_view moveSamples =
        "UPDATE samples SET time_ms = $1 WHERE channel = $2 AND time_ms = $3 AND frame_id = $4";
    // Half-open span. The frames_time index holds every selected column, so the rows can come from
    // the index in this order.
    std::string_view frames =
        "SELECT id, time_ms, length, context FROM frames WHERE time_ms >= $1 AND time_ms < $2 ORDER BY time_ms, id";
    std::string_view framesWithBytes =
        "SELECT id, time_ms, length, context, bytes, samples FROM frames"
        " WHERE time_ms >= $1 AND time_ms < $2 ORDER BY time_ms, id";
    std::string_view frameBytes = "SELECT bytes FROM frames WHERE id = $1";
    // The order is the samples primary key's own order, so the rows are read along the key.
    std::string_view channelSamples =
        "SELECT time_ms, frame_id, seq, value, text FROM samples"
        " WHERE channel = $1 AND time_ms >= $2 AND time_ms < $3 ORDER BY time_ms, frame_id, seq";
    // On an empty span count is 0 and min and max are NULL.
    std::string_view channelExtent =
        "SELECT count(*), min(time_ms), max(time_ms) FROM samples WHERE channel = $1 AND time_ms >= $2 AND time_ms < "
        "$3";
    // A plot's columns: [from, to) cut into width equal columns, each its first time, min and max.
    std::string_view channelColumns =
        "SELECT min(time_ms), min(value), max(value) FROM samples"
        " WHERE channel = $1 AND time_ms >= $2 AND time_ms < $3"
        " GROUP BY (time_ms - CAST($4 AS BIGINT)) * CAST($5 AS BIGINT) / CAST($6 AS BIGINT) ORDER BY 1";
    // Descending on every key column gives the row that channelSamples would return last.
    std::string_view latestSample =
        "SELECT time_ms, frame_id, seq, value, text FROM samples"
        " WHERE channel = $1 ORDER BY time_ms DESC, frame_id DESC, seq DESC LIMIT 1";
    // The columns come as source, receptions, first heard, last heard, latitude, longitude, first
    // reports, which is not StationRow's field order. The position is that of the source's latest
    // reception, with a higher reception id winning a tie in time.
    std::string_view stations =
        "SELECT r.source, count(*), min(r.time_ms), max(r.time_ms),"
        " (SELECT x.latitude FROM receptions x WHERE x.source = r.source ORDER BY x.time_ms DESC, x.id DESC LIMIT 1),"
        " (SELECT x.longitude FROM receptions x WHERE x.source = r.source ORDER BY x.time_ms DESC, x.id DESC LIMIT 1),"
        " (SELECT count(*) FROM frames f WHERE f.first_source = r.source)"
        " FROM receptions r GROUP BY r.source ORDER BY r.source";
    // Within one frame the sources come in reception id order.
    std::string_view frameSources =
        "SELECT f.time_ms, f.id, r.source FROM frames f JOIN receptions r ON r.frame_id = f.id"
        " WHERE f.time_ms >= $1 AND f.time_ms < $2 ORDER BY f.time_ms, f.id, r.id";
    std::string_view countFrames = "SELECT count(*) FROM frames";
    std::string_view countReceptions = "SELECT count(*) FROM receptions";
};

// A function-local static is built once, on first call, and every caller shares it.
inline const Statements& statements()
{
    static const Statements s;
    return s;
}

// Migration n (from 1) is element n - 1; a database records the ones it has applied.
inline std::vector<std::string> migrations(SqlDialect dialect)
{
    const bool pg = dialect == SqlDialect::Postgres;
    // On PostgreSQL, GENERATED ALWAYS rejects explicit ids on insert. On SQLite, INTEGER PRIMARY
    // KEY makes id the rowid.
    const std::string id = pg ? "BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY" : "INTEGER PRIMARY KEY";
    const std::string big = pg ? "BIGINT" : "INTEGER";
    const std::string blob = pg ? "BYTEA" : "BLOB";
    const std::string real = pg ? "DOUBLE PRECISION" : "REAL";
    // Frames by time for every span query; by a hash of their bytes for the join of a
    // reception to a stored frame. Samples keyed by (channel, time) for one channel's
    // series, plot and latest value: the table is its own index (no row id in SQLite).
    std::string first = "CREATE TABLE frames (id " + id + ", time_ms " + big + " NOT NULL, hash " + big +
                        " NOT NULL, length INTEGER NOT NULL, context SMALLINT NOT NULL, first_source TEXT NOT NULL,"
                        " bytes " +
                        blob + " NOT NULL, samples " + blob +
                        " NOT NULL);\n"
                        "CREATE INDEX frames_time ON frames (time_ms, id, length, context);\n"
                        "CREATE INDEX frames_hash ON frames (hash, time_ms);\n"
                        "CREATE TABLE receptions (id " +
                        id + ", frame_id " + big + " NOT NULL REFERENCES frames (id), source TEXT NOT NULL, time_ms " +
                        big + " NOT NULL, latitude " + real + " NOT NULL, longitude " + real +
                        " NOT NULL, locator TEXT NOT NULL, received_ms " + big +
                        " NOT NULL, version TEXT NOT NULL, extra TEXT NOT NULL);\n"
                        "CREATE INDEX receptions_source ON receptions (source, time_ms);\n"
                        "CREATE INDEX receptions_frame ON receptions (frame_id, source);\n"
                        "CREATE TABLE samples (channel SMALLINT NOT NULL, time_ms " +
                        big + " NOT NULL, frame_id " + big + " NOT NULL, seq SMALLINT NOT NULL, value " + real +
                        ", text TEXT, PRIMARY KEY (channel, time_ms, frame_id, seq))" + (pg ? "" : " WITHOUT ROWID") +
                        ";\n";
    // PostgreSQL: a reception's whole dedup and storing as one function, so that a writer
    // sends a batch of receptions in one round trip (pipelined) rather than three statements
    // each. It runs the statements above in the same order; SQLite, in process, has no trip
    // to save and nothing to add.
    std::string second;
    // The function's kind values 0, 1 and 2 are Arrived's New, Joined and Repeat. Its length is
    // the bytes plus one, as FrameRow::length counts the type byte. A join earlier than the frame
    // moves only the samples of channels in p_move. A new frame reports its own time as old_time.
    if (pg)
        second = R"(CREATE FUNCTION receive_reception(p_source TEXT, p_time BIGINT, p_bytes BYTEA, p_hash BIGINT,
    p_window BIGINT, p_latitude DOUBLE PRECISION, p_longitude DOUBLE PRECISION, p_locator TEXT, p_received BIGINT,
    p_version TEXT, p_extra TEXT, p_context SMALLINT, p_samples BYTEA, p_channels SMALLINT[], p_seqs SMALLINT[],
    p_values DOUBLE PRECISION[], p_texts TEXT[], p_move SMALLINT[],
    OUT kind INTEGER, OUT frame BIGINT, OUT frame_time BIGINT, OUT old_time BIGINT, OUT old_source TEXT)
LANGUAGE plpgsql
-- Plans made once per connection: a plan per call for the actual values costs more than the
-- statements themselves, and the indices serve every value alike.
SET plan_cache_mode = force_generic_plan
AS $body$
BEGIN
    -- the same station, instant and bytes again: a retry, nothing to add
    PERFORM 1 FROM receptions r JOIN frames f ON f.id = r.frame_id
        WHERE r.source = p_source AND r.time_ms = p_time AND f.bytes = p_bytes LIMIT 1;
    IF FOUND THEN
        kind := 2;
        RETURN;
    END IF;
    -- the nearest stored frame of these bytes within the window that this station has not heard
    SELECT f.id, f.time_ms, f.first_source INTO frame, old_time, old_source FROM frames f
        WHERE f.hash = p_hash AND f.time_ms BETWEEN p_time - p_window AND p_time + p_window AND f.bytes = p_bytes
        AND NOT EXISTS (SELECT 1 FROM receptions r WHERE r.frame_id = f.id AND r.source = p_source)
        ORDER BY abs(f.time_ms - p_time), f.id LIMIT 1;
    IF FOUND THEN
        kind := 1;
        frame_time := old_time;
        IF p_time < old_time THEN
            -- a frame's time is its earliest reception
            UPDATE frames SET time_ms = p_time, first_source = p_source WHERE id = frame;
            UPDATE samples SET time_ms = p_time
                WHERE channel = ANY (p_move) AND time_ms = old_time AND frame_id = frame;
            frame_time := p_time;
        END IF;
    ELSE
        kind := 0;
        INSERT INTO frames (time_ms, hash, length, context, first_source, bytes, samples)
            VALUES (p_time, p_hash, length(p_bytes) + 1, p_context, p_source, p_bytes, p_samples)
            RETURNING id INTO frame;
        INSERT INTO samples (channel, time_ms, frame_id, seq, value, text)
            SELECT u.c, p_time, frame, u.s, u.v, u.t FROM unnest(p_channels, p_seqs, p_values, p_texts) AS u(c, s, v, t);
        frame_time := p_time;
        old_time := p_time;
    END IF;
    INSERT INTO receptions (frame_id, source, time_ms, latitude, longitude, locator, received_ms, version, extra)
        VALUES (frame, p_source, p_time, p_latitude, p_longitude, p_locator, p_received, p_version, p_extra);
END
$body$;
)";
    // Both dialects get two elements. On SQLite the second is empty, yet it still holds migration
    // number 2.
    return {first, second};
}

}  // namespace corvane::server
