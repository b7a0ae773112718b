/*
 * Stores each received frame once however many stations report it, keeps the in-memory figures
 * current after each commit, and answers span queries as CSV or JSON text. Ingest decodes a
 * reception and asks the Store whether the same bytes are already stored nearby in time. If they
 * are, the reception joins that frame, moving it earlier when this copy was heard first. If not, a
 * new frame is stored with its samples both packed in one blob and as per-channel rows. Ingest's
 * FrameState follows arrival order and advances only for new frames, in add() and addAll() alike,
 * and LiveState takes each IngestResult after the commit. The span queries read back the stored
 * blobs and rows, except for frames whose decoding needs earlier frames, which they decode again
 * in span order.
 */
#include "Archive.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <tuple>
#include <unordered_map>

#include "Json.h"
#include "format/ValueFormat.h"
#include "series/SeriesChannels.h"
#include "series/SeriesExport.h"
#include "series/SeriesStore.h"
#include "store/Catalogue.h"

namespace corvane::server {

namespace {

// Division rounding toward negative infinity, so times before zero fall into the earlier second:
// floorDiv(-1500, 1000) gives -1 minus 1, that is -2, where plain division gives -1, while
// floorDiv(1500, 1000) stays 1.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// The distinct channels of a frame's samples, sorted ascending; no samples give an empty list.
std::vector<int> channelsOf(const std::vector<Sample>& samples)
{
    std::vector<int> c;
    for (const Sample& s : samples) c.push_back(s.channel);
    std::sort(c.begin(), c.end());
    c.erase(std::unique(c.begin(), c.end()), c.end());
    return c;
}

// Bytes of frames a span's context may ask for, fetched once each and let go when the
// context no longer holds them.
class ContextBytes {
public:
    explicit ContextBytes(Store& store) : store_(store) {}
    // Copies the bytes now, so a later earlier() for this id reads memory instead of the store.
    void keep(std::int64_t id, std::span<const std::uint8_t> bytes) { bytes_[id].assign(bytes.begin(), bytes.end()); }
    // Returns the bytes of each frame the context lists, in the context's order; a frame not held
    // yet is read from the store once and stays until prune. The spans point into the map's
    // vectors, so the caller uses them before the next keep or prune.
    std::vector<std::span<const std::uint8_t>> earlier(const SpanContext& ctx)
    {
        std::vector<std::span<const std::uint8_t>> out;
        for (const auto& e : ctx.entries()) {
            auto it = bytes_.find(e.id);
            if (it == bytes_.end()) it = bytes_.emplace(e.id, store_.frameBytes(e.id)).first;
            out.emplace_back(it->second);
        }
        return out;
    }
    void prune(const SpanContext& ctx)
    {
        // The rebuild waits until the map holds more than twice the context's entries plus 16, so
        // it runs now and then rather than after every frame: with 4 entries it starts at 25
        // frames held.
        if (bytes_.size() <= 2 * ctx.entries().size() + 16) return;
        // Only the frames the context still lists move into the new map; the swap frees the rest.
        std::unordered_map<std::int64_t, std::vector<std::uint8_t>> kept;
        for (const auto& e : ctx.entries()) {
            auto it = bytes_.find(e.id);
            if (it != bytes_.end()) kept.emplace(e.id, std::move(it->second));
        }
        bytes_.swap(kept);
    }

private:
    Store& store_;
    std::unordered_map<std::int64_t, std::vector<std::uint8_t>> bytes_;
};

}  // namespace

// FNV-1a over the whole frame. The unsigned result's bits go unchanged into a signed integer so
// the hash fits a signed 64-bit column, and equal bytes always give equal hashes.
std::int64_t frameHash(std::span<const std::uint8_t> frame)
{
    std::uint64_t h = 14695981039346656037ull;  // FNV-1a
    for (const std::uint8_t b : frame) h = (h ^ b) * 1099511628211ull;
    std::int64_t out;
    std::memcpy(&out, &h, sizeof out);
    return out;
}

// Per sample: the channel (top bit: a text), then the double's 8 bytes or the text's
// 2-byte length and bytes, little-endian.
std::vector<std::uint8_t> packSamples(const std::vector<Sample>& samples)
{
    std::vector<std::uint8_t> out;
    // Ten bytes per numeric sample, 2 of channel and 8 of value; texts may make the buffer grow.
    out.reserve(samples.size() * 10);
    auto put = [&](std::uint64_t v, int n) {
        for (int k = 0; k < n; ++k) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
    };
    for (const Sample& s : samples) {
        // The channel takes the low 15 bits and the text flag the 16th: channel 966 as a text
        // becomes 0x83C6, written C6 then 83.
        put(static_cast<std::uint16_t>(s.channel) | (s.isText ? 0x8000u : 0u), 2);
        if (s.isText) {
            // A text longer than 65535 bytes keeps only its first 65535, since its length field
            // has two bytes.
            const auto n = std::min<std::size_t>(s.text.size(), 0xFFFF);
            put(n, 2);
            out.insert(out.end(), s.text.begin(), s.text.begin() + static_cast<std::ptrdiff_t>(n));
        } else {
            // The double's bit pattern goes out as a 64-bit integer, so unpackSamples gets back
            // exactly the same value, sign and NaN included.
            std::uint64_t bits;
            std::memcpy(&bits, &s.value, sizeof bits);
            put(bits, 8);
        }
    }
    return out;
}

// Reads the layout packSamples writes, one sample at a time, while at least a channel field
// remains. A sample cut short, such as a text shorter than its length or fewer than 8 value bytes,
// ends the reading and is dropped. A damaged blob thus yields the whole samples before the damage,
// and an empty blob yields none.
std::vector<Sample> unpackSamples(std::span<const std::uint8_t> blob)
{
    std::vector<Sample> out;
    std::size_t p = 0;
    auto get = [&](int n) {
        std::uint64_t v = 0;
        for (int k = 0; k < n; ++k) v |= std::uint64_t{blob[p + static_cast<std::size_t>(k)]} << (8 * k);
        p += static_cast<std::size_t>(n);
        return v;
    };
    while (p + 2 <= blob.size()) {
        Sample s;
        const auto c = static_cast<std::uint16_t>(get(2));
        // Clearing the flag bit gives back the channel as packed, for any channel below 32768.
        s.channel = c & 0x7FFF;
        s.isText = (c & 0x8000) != 0;
        if (s.isText) {
            if (p + 2 > blob.size()) break;
            const auto n = static_cast<std::size_t>(get(2));
            if (p + n > blob.size()) break;
            s.text.assign(reinterpret_cast<const char*>(blob.data() + p), n);
            p += n;
        } else {
            if (p + 8 > blob.size()) break;
            const std::uint64_t bits = get(8);
            std::memcpy(&s.value, &bits, sizeof bits);
        }
        out.push_back(std::move(s));
    }
    return out;
}

// Returns one of three outcomes. If this source, time and bytes are already stored, the outcome is
// Repeat: only the record is filled in and nothing is written. If nearestFrame finds a frame with
// the same hash and bytes within the window for this source, the reception joins it. Otherwise a
// new frame is stored. arrival_ advances only in the last case.
IngestResult Ingest::add(Store& store, Reception r)
{
    IngestResult out;
    const ReceptionRecord& rec = r.record;
    if (store.hasReception(rec.source, rec.timeMs, r.frame)) {
        out.record = rec;
        return out;
    }
    const std::int64_t hash = frameHash(r.frame);
    if (const auto near = store.nearestFrame(hash, r.frame, rec.timeMs, windowMs_, rec.source)) {
        out.outcome = Outcome::Joined;
        out.frameId = near->id;
        out.oldTimeMs = out.frameTimeMs = near->timeMs;
        out.oldFirstSource = near->firstSource;
        // The stored frame moves to this earlier time and source; moveFrame gets its old and new
        // time and its channel list, decoded with a fresh FrameState so arrival_ is left
        // untouched.
        if (rec.timeMs < near->timeMs) {
            // The same bytes record the same channels whatever came before them.
            FrameState scratch;
            const DecodedFrame d = decodeInto(scratch, r.frame, rec.timeMs);
            store.moveFrame(near->id, near->timeMs, rec.timeMs, rec.source, channelsOf(d.samples));
            out.frameTimeMs = rec.timeMs;
        }
        store.insertReception(near->id, rec);
        out.record = std::move(r.record);
        return out;
    }
    // Decoding into arrival_ lets a frame that needs earlier frames read them in arrival order,
    // and leaves this frame in the context for the frames after it.
    DecodedFrame d = decodeInto(arrival_, r.frame, rec.timeMs);
    std::vector<int> channels, seqs;
    std::vector<double> values;
    std::vector<const std::string*> texts;
    // Parallel columns for the store's per-sample rows. seq is the sample's place in the frame.
    // texts holds a pointer into d.samples for a text and null for a number.
    for (std::size_t k = 0; k < d.samples.size(); ++k) {
        const Sample& s = d.samples[k];
        channels.push_back(s.channel);
        seqs.push_back(static_cast<int>(k));
        values.push_back(s.value);
        texts.push_back(s.isText ? &s.text : nullptr);
    }
    const std::vector<std::uint8_t> blob = packSamples(d.samples);
    const std::int64_t id = store.insertNewFrame({hash, r.frame, d.context, blob, channels, seqs, values, texts}, rec);
    out.outcome = Outcome::NewFrame;
    out.frameId = id;
    out.oldTimeMs = out.frameTimeMs = rec.timeMs;
    // The samples move out only after insertNewFrame, since texts points into them.
    out.samples = std::move(d.samples);
    out.record = std::move(r.record);
    return out;
}

std::vector<IngestResult> Ingest::addAll(Store& store, const std::vector<const Reception*>& rs)
{
    std::vector<IngestResult> out;
    out.reserve(rs.size());
    // A store that cannot take a group at once gets add() per reception; either way results match
    // rs one for one.
    if (!store.receivesTogether()) {
        for (const Reception* r : rs) out.push_back(add(store, *r));
        return out;
    }
    // What a new frame stores is decoded before the database says whether it is new. Only a
    // frame that reads bytes of earlier frames depends on which earlier receptions were new,
    // so such a frame starts a group of its own, decoded after the groups before it are
    // known; the frames after it in its group decode alike in any state. A group is also
    // small enough that its statements and answers fit the connection's buffers.
    constexpr std::size_t kGroup = 200;
    struct Prepared {
        DecodedFrame decoded;
        std::vector<int> channels, seqs, move;
        std::vector<double> values;
        std::vector<const std::string*> texts;
        std::vector<std::uint8_t> blob;
    };
    std::vector<Prepared> prepared;
    std::vector<Store::Arrival> arrivals;
    for (std::size_t at = 0; at < rs.size();) {
        std::size_t end = at + 1;
        while (end < rs.size() && end - at < kGroup && !needsContext(rs[end]->frame, rs[end]->record.timeMs)) ++end;
        // A copy, because whether the first frame's decoding belongs in arrival_ is known only
        // after receive().
        FrameState lead = arrival_;
        // Sized before filling, since each arrival's texts point into prepared[k].decoded.samples
        // and must stay valid until receive() returns.
        prepared.assign(end - at, {});
        arrivals.clear();
        for (std::size_t k = at; k < end; ++k) {
            const Reception& r = *rs[k];
            Prepared& p = prepared[k - at];
            FrameState scratch;
            // Only the first frame decodes into lead; the rest use a fresh state, which by the
            // grouping rule decodes them the same.
            p.decoded = decodeInto(k == at ? lead : scratch, r.frame, r.record.timeMs);
            for (std::size_t i = 0; i < p.decoded.samples.size(); ++i) {
                const Sample& s = p.decoded.samples[i];
                p.channels.push_back(s.channel);
                p.seqs.push_back(static_cast<int>(i));
                p.values.push_back(s.value);
                p.texts.push_back(s.isText ? &s.text : nullptr);
            }
            p.blob = packSamples(p.decoded.samples);
            // The channel list for a possible move comes from a decode without context, as in
            // add(); a frame without context already has it in its samples.
            if (p.decoded.context) {
                FrameState fresh;
                p.move = channelsOf(decodeInto(fresh, r.frame, r.record.timeMs).samples);
            } else {
                p.move = channelsOf(p.decoded.samples);
            }
            arrivals.push_back(
                {&r.record,
                 windowMs_,
                 {frameHash(r.frame), r.frame, p.decoded.context, p.blob, p.channels, p.seqs, p.values, p.texts},
                 p.move});
        }
        // One answer per arrival, in the same order, read by index below.
        std::vector<Store::Arrived> got = store.receive(arrivals);
        for (std::size_t k = at; k < end; ++k) {
            Store::Arrived& a = got[k - at];
            IngestResult res;
            res.record = rs[k]->record;
            if (a.kind == Store::Arrived::New) {
                res.outcome = Outcome::NewFrame;
                // The arrival order's context goes on as add() would leave it.
                if (k == at)
                    arrival_ = lead;
                else
                    decodeInto(arrival_, rs[k]->frame, rs[k]->record.timeMs);
                // Moved only now, after receive() has read the texts that point into these
                // samples.
                res.samples = std::move(prepared[k - at].decoded.samples);
            } else if (a.kind == Store::Arrived::Joined) {
                res.outcome = Outcome::Joined;
                res.oldFirstSource = std::move(a.oldFirstSource);
            }
            // A repeat takes neither branch and keeps Outcome::Repeat, but its frame id and times
            // still come from the store's answer.
            res.frameId = a.frameId;
            res.frameTimeMs = a.frameTimeMs;
            res.oldTimeMs = a.oldTimeMs;
            out.push_back(std::move(res));
        }
        at = end;
    }
    return out;
}

// ---------------------------------------------------------------- live state

void LiveState::load(Store& store)
{
    // Every figure is replaced under the lock; a channel with no stored sample is cleared rather
    // than kept from before.
    std::lock_guard lock(mutex_);
    frames_ = store.countFrames();
    receptions_ = store.countReceptions();
    for (int c = 0; c < kChannelCount; ++c) {
        if (const auto s = store.latestSample(c))
            latest_[static_cast<std::size_t>(c)] = *s;
        else
            latest_[static_cast<std::size_t>(c)].reset();
    }
    stations_.clear();
    for (StationRow& s : store.stations()) stations_[s.callsign] = std::move(s);
}

// Repeats change nothing. Any other reception counts once and updates its station: first heard
// becomes the earliest time seen, and last heard and position follow the latest reception time, so
// an old reception arriving late does not move the station. A new frame also counts, credits this
// station with a first report and offers each sample as its channel's latest value.
std::vector<int> LiveState::apply(const IngestResult& r)
{
    std::lock_guard lock(mutex_);
    std::vector<int> changed;
    if (r.outcome == Outcome::Repeat) return changed;
    ++receptions_;
    const ReceptionRecord& rec = r.record;
    auto [it, fresh] = stations_.try_emplace(rec.source);
    StationRow& st = it->second;
    if (fresh) {
        st.callsign = rec.source;
        st.firstHeard = st.lastHeard = rec.timeMs;
    }
    ++st.receptions;
    st.firstHeard = std::min(st.firstHeard, rec.timeMs);
    if (rec.timeMs >= st.lastHeard || st.receptions == 1) {
        st.lastHeard = rec.timeMs;
        st.latitude = rec.latitude;
        st.longitude = rec.longitude;
    }
    if (r.outcome == Outcome::NewFrame) {
        ++frames_;
        ++st.firstReports;
        for (std::size_t k = 0; k < r.samples.size(); ++k) {
            const Sample& s = r.samples[k];
            // Samples outside channels 0 to 967 have no slot and are skipped.
            if (s.channel < 0 || s.channel >= kChannelCount) continue;
            auto& l = latest_[static_cast<std::size_t>(s.channel)];
            const Latest next{.frameId = r.frameId,
                              .timeMs = r.frameTimeMs,
                              .seq = static_cast<int>(k),
                              .isText = s.isText,
                              .value = s.value,
                              .text = s.text};
            // A sample replaces the held one unless it is older by (time, frame id, place in
            // frame). Of two samples of one channel in one frame the later wins, and a frame
            // stored late with an older time leaves a newer value in place.
            if (!l || std::tie(l->timeMs, l->frameId, l->seq) <= std::tie(next.timeMs, next.frameId, next.seq)) {
                l = next;
                // Runs of one channel are listed once; the sort and unique then give a sorted list
                // without duplicates. A frame with samples on channels 5, 3, 5 gives 3, 5, which
                // latestJson's binary search needs.
                if (changed.empty() || changed.back() != s.channel) changed.push_back(s.channel);
            }
        }
        std::sort(changed.begin(), changed.end());
        changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    } else if (r.frameTimeMs != r.oldTimeMs) {
        // An earlier reception joined: the frame is now this station's first report.
        if (auto old = stations_.find(r.oldFirstSource); old != stations_.end() && old->second.firstReports > 0)
            --old->second.firstReports;
        ++st.firstReports;
        // Latest values taken from this frame carry its new, earlier time.
        for (auto& l : latest_)
            if (l && l->frameId == r.frameId) l->timeMs = r.frameTimeMs;
    }
    return changed;
}

std::int64_t LiveState::frames() const
{
    std::lock_guard lock(mutex_);
    return frames_;
}

std::int64_t LiveState::receptions() const
{
    std::lock_guard lock(mutex_);
    return receptions_;
}

namespace {

// Catalogue channels first, in catalogue order and each once, then every other channel that
// isRecordedChannel accepts, by number.
std::vector<int> catalogueOrder()
{
    std::vector<int> order;
    std::set<int> seen;
    for (const ChannelInfo& c : ChannelCatalogue::channels())
        if (seen.insert(c.channel).second) order.push_back(c.channel);
    for (int c = 0; c < kChannelCount; ++c)
        if (isRecordedChannel(c) && seen.insert(c).second) order.push_back(c);
    return order;
}

const std::vector<int>& orderedChannels()
{
    // Built on first use only; C++ runs a function-local static's initialiser once, even when
    // several threads call.
    static const std::vector<int> order = catalogueOrder();
    return order;
}

// Opens a channel's JSON object with channel, caption and unit, and leaves it open for the
// caller's fields and closing brace.
void appendChannelHead(std::string& out, int channel)
{
    out += "{\"channel\":" + std::to_string(channel) + ",\"caption\":";
    appendJsonLatin1(out, seriesCaption(channel));
    out += ",\"unit\":";
    appendJsonLatin1(out, seriesUnit(channel));
}

}  // namespace

// Channels 966 and 967, the numbers of kRxUptimeChannel and kTxUptimeChannel.
bool isTextChannel(int channel) { return channel == 966 || channel == 967; }

// Writes one object per channel that has a latest sample, in catalogue order. When only is given
// it must be sorted ascending, as apply returns it, because channels are found by binary search. A
// text goes out as Latin-1 with a null value; a number carries both its value and the formatter's
// text.
std::string LiveState::latestJson(const std::vector<int>* only) const
{
    static const ValueFormatter formatter("C");
    std::lock_guard lock(mutex_);
    // The uptime formats show the latest uptime text, which the formatter reads from a store.
    ChannelStore texts;
    // Only channels 966 and 967 get a text, each with an empty Stamp, and only when their latest
    // sample is a text.
    for (const int c : {966, 967})
        if (const auto& l = latest_[static_cast<std::size_t>(c)]; l && l->isText) texts.RecordText(c, l->text, Stamp());
    std::string out = "[";
    bool first = true;
    for (const int c : orderedChannels()) {
        const auto& l = latest_[static_cast<std::size_t>(c)];
        if (!l) continue;
        if (only && !std::binary_search(only->begin(), only->end(), c)) continue;
        if (!first) out.push_back(',');
        first = false;
        appendChannelHead(out, c);
        out += ",\"time\":";
        appendJsonTime(out, l->timeMs);
        out += ",\"value\":";
        if (l->isText) {
            out += "null,\"text\":";
            appendJsonLatin1(out, l->text);
        } else {
            appendJsonNumber(out, l->value);
            out += ",\"text\":";
            appendJsonString(out, formatter.textOrNumber(c, l->value, texts));
        }
        out.push_back('}');
    }
    out.push_back(']');
    return out;
}

std::string LiveState::stationsJson() const
{
    // Stations come out in callsign order, since stations_ is a std::map.
    std::lock_guard lock(mutex_);
    std::string out = "[";
    bool first = true;
    for (const auto& [call, s] : stations_) {
        if (!first) out.push_back(',');
        first = false;
        out += "{\"callsign\":";
        appendJsonString(out, call);
        out += ",\"latitude\":";
        appendJsonNumber(out, s.latitude);
        out += ",\"longitude\":";
        appendJsonNumber(out, s.longitude);
        out += ",\"receptions\":" + std::to_string(s.receptions);
        out += ",\"first_reports\":" + std::to_string(s.firstReports);
        out += ",\"first_heard\":";
        appendJsonTime(out, s.firstHeard);
        out += ",\"last_heard\":";
        appendJsonTime(out, s.lastHeard);
        out.push_back('}');
    }
    out.push_back(']');
    return out;
}

// Lists every ordered channel, with or without samples. panel is the caption of a shown catalogue
// entry's panel, and an empty string otherwise.
std::string channelsJson()
{
    std::string out = "[";
    bool first = true;
    for (const int c : orderedChannels()) {
        if (!first) out.push_back(',');
        first = false;
        appendChannelHead(out, c);
        out += ",\"panel\":";
        const ChannelInfo* info = ChannelCatalogue::find(c);
        appendJsonLatin1(out, info && info->shown() ? ChannelCatalogue::panel(info->panel).caption : "");
        out += isTextChannel(c) ? ",\"kind\":\"text\"}" : ",\"kind\":\"number\"}";
    }
    out.push_back(']');
    return out;
}

// ---------------------------------------------------------------- span queries

std::string spanCapture(Store& store, Span span)
{
    // Each stored frame's bytes go out with its time; the stored blob is ignored.
    std::string out;
    store.framesWithBytes(span, [&](const FrameRow& row, std::span<const std::uint8_t> bytes,
                                    std::span<const std::uint8_t>) { appendCaptureFrames(out, bytes, row.timeMs); });
    return out;
}

// Builds the series CSV as if the span's capture were decoded from its first frame. Frames are
// numbered from 1 across the whole span and placed at whole seconds. A frame that needs context is
// decoded again after the earlier frames this span's SpanContext holds, so its values can differ
// from the stored rows, which were decoded in arrival order. Other frames use what was stored.
std::string spanSeries(Store& store, Span span, const std::optional<ChannelFilter>& filter)
{
    SeriesStore series;
    SpanContext ctx;
    ContextBytes kept(store);
    std::int64_t number = 0;
    auto addAll = [&](const std::vector<Sample>& samples) {
        for (const Sample& s : samples) {
            if (filter && !filter->contains(s.channel)) continue;
            if (s.isText)
                series.addText(s.channel, s.text);
            else
                series.add(s.channel, s.value);
        }
    };
    if (!filter) {
        store.framesWithBytes(
            span, [&](const FrameRow& row, std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> blob) {
                // floorDiv puts a time of -1 ms in second -1 rather than 0.
                series.beginFrameAt(++number, floorDiv(row.timeMs, 1000));
                addAll(row.context ? decodeAfter(kept.earlier(ctx), bytes, row.timeMs).samples : unpackSamples(blob));
                // The context passes this frame only after its decode, so a frame's context holds
                // just the frames before it.
                ctx.pass(row.id, row.length);
                // The bytes are held only when the context took this frame as its newest entry, so
                // a later frame that needs it reads it from memory.
                if (!ctx.entries().empty() && ctx.entries().back().id == row.id) kept.keep(row.id, bytes);
                kept.prune(ctx);
            });
        return buildSeriesCsv(series);
    }
    // One channel's rows come from its own index; frames are walked for their numbers (which
    // count every frame of the span) and for the few that need their context decoded again.
    const std::vector<int> wanted = filter->channels();
    std::vector<std::vector<SampleRow>> rows(wanted.size());
    for (std::size_t k = 0; k < wanted.size(); ++k)
        store.channelSamples(wanted[k], span, [&](const SampleRow& r) { rows[k].push_back(r); });
    // One cursor per wanted channel. Rows are consumed as the walk meets their frame, which
    // requires channelSamples to give rows in the order frames() walks them.
    std::vector<std::size_t> at(wanted.size(), 0);
    std::vector<std::tuple<int, std::size_t, std::size_t>> frameRows;  // (seq, channel index, row index)
    store.frames(span, [&](const FrameRow& row) {
        series.beginFrameAt(++number, floorDiv(row.timeMs, 1000));
        frameRows.clear();
        for (std::size_t k = 0; k < wanted.size(); ++k)
            for (std::size_t& i = at[k]; i < rows[k].size() && rows[k][i].frameId == row.id; ++i)
                frameRows.emplace_back(rows[k][i].seq, k, i);
        // A context frame's stored rows were passed over by the cursors above but go unused; its
        // samples come from decoding its bytes again.
        if (row.context) {
            addAll(decodeAfter(kept.earlier(ctx), store.frameBytes(row.id), row.timeMs).samples);
        } else {
            // Sorted by place in frame, then channel, so samples enter the series in the frame's
            // own order, as in the unfiltered path.
            std::sort(frameRows.begin(), frameRows.end());
            for (const auto& [seq, k, i] : frameRows) {
                const SampleRow& s = rows[k][i];
                if (s.isText)
                    series.addText(wanted[k], s.text);
                else
                    series.add(wanted[k], s.value);
            }
        }
        ctx.pass(row.id, row.length);
        kept.prune(ctx);
    });
    return buildSeriesCsv(series, *filter);
}

// Builds plot JSON for the channels over the span, with times in seconds as doubles. An open end
// takes the earliest first sample, or one past the latest last sample, of the channels that have
// any, and 0 when none has. Samples from 1000 to 5000 ms in an open span give from 1000 and to
// 5001.
std::string spanPlot(Store& store, Span span, const std::vector<int>& channels, int width)
{
    struct Column {
        double t;
        double min;
        double max;
    };
    std::int64_t lo = INT64_MAX, hi = INT64_MIN;
    std::vector<Store::Extent> extents;
    for (const int c : channels) {
        extents.push_back(store.channelExtent(c, span));
        if (extents.back().count > 0) {
            lo = std::min(lo, extents.back().first);
            hi = std::max(hi, extents.back().last);
        }
    }
    const std::int64_t from = span.from != INT64_MIN ? span.from : (lo == INT64_MAX ? 0 : lo);
    const std::int64_t to = span.to != INT64_MAX ? span.to : (hi == INT64_MIN ? 0 : hi + 1);
    std::string out = "{\"from\":";
    appendJsonTime(out, from);
    out += ",\"to\":";
    appendJsonTime(out, to);
    out += ",\"series\":[";
    std::vector<SampleRow> rows;
    std::vector<Column> cols;
    for (std::size_t k = 0; k < channels.size(); ++k) {
        if (k) out.push_back(',');
        out += "{\"channel\":" + std::to_string(channels[k]);
        auto list = [&](const char* name, auto&& each, std::size_t n) {
            out += ",\"";
            out += name;
            out += "\":[";
            for (std::size_t i = 0; i < n; ++i) {
                if (i) out.push_back(',');
                each(i);
            }
            out.push_back(']');
        };
        rows.clear();
        cols.clear();
        // Text channels send only changes: a sample whose text equals the previous one is dropped,
        // so a run of equal texts shows as its first sample.
        if (isTextChannel(channels[k])) {
            store.channelSamples(channels[k], span, [&](const SampleRow& r) {
                if (rows.empty() || rows.back().text != r.text) rows.push_back(r);
            });
            out += ",\"kind\":\"text\"";
            list(
                "t", [&](std::size_t i) { appendJsonNumber(out, static_cast<double>(rows[i].timeMs) / 1000.0); },
                rows.size());
            list(
                "text", [&](std::size_t i) { appendJsonLatin1(out, rows[i].text); }, rows.size());
        } else {
            // Up to two samples per column go out one by one, with min and max equal. With width
            // 800, 1600 samples are sent as they are and 1601 are thinned.
            if (extents[k].count <= 2 * static_cast<std::int64_t>(width)) {
                store.channelSamples(channels[k], span, [&](const SampleRow& r) {
                    cols.push_back({static_cast<double>(r.timeMs) / 1000.0, r.value, r.value});
                });
            } else {
                // The database thins the span: a million samples never cross to the server.
                store.channelColumns(channels[k], span, from, to, width, [&](std::int64_t t, double min, double max) {
                    cols.push_back({static_cast<double>(t) / 1000.0, min, max});
                });
            }
            out += ",\"kind\":\"number\"";
            list(
                "t", [&](std::size_t i) { appendJsonNumber(out, cols[i].t); }, cols.size());
            list(
                "min", [&](std::size_t i) { appendJsonNumber(out, cols[i].min); }, cols.size());
            list(
                "max", [&](std::size_t i) { appendJsonNumber(out, cols[i].max); }, cols.size());
        }
        out.push_back('}');
    }
    out += "]}";
    return out;
}

// Groups the span's frame reports into passes. A report more than 10 minutes after the previous
// one closes the pass: reports at 0, 5 and 16 minutes give passes 0 to 5 and 16 to 16, while a gap
// of exactly 10 minutes stays in the pass. Each pass lists its start, end, frame count and its
// distinct stations in sorted order.
std::string spanPasses(Store& store, Span span)
{
    constexpr std::int64_t kGapMs = 10 * 60 * 1000;
    std::string out = "[";
    bool open = false, first = true;
    std::int64_t start = 0, end = 0, frames = 0, lastFrame = -1;
    std::set<std::string> stations;
    // Writes the open pass, if any, and resets it; the last pass is written after the walk.
    auto close = [&] {
        if (!open) return;
        if (!first) out.push_back(',');
        first = false;
        out += "{\"start\":";
        appendJsonTime(out, start);
        out += ",\"end\":";
        appendJsonTime(out, end);
        out += ",\"frames\":" + std::to_string(frames) + ",\"stations\":[";
        bool f = true;
        for (const auto& s : stations) {
            if (!f) out.push_back(',');
            f = false;
            appendJsonString(out, s);
        }
        out += "]}";
        stations.clear();
        frames = 0;
        open = false;
    };
    store.frameSources(span, [&](std::int64_t time, std::int64_t id, std::string_view source) {
        if (open && time - end > kGapMs) close();
        if (!open) {
            open = true;
            start = time;
        }
        end = time;
        // A frame counts when its id differs from the row before, so each frame's rows must arrive
        // together to count once.
        if (id != lastFrame) ++frames;
        lastFrame = id;
        stations.emplace(source);
    });
    close();
    out.push_back(']');
    return out;
}

}  // namespace corvane::server
