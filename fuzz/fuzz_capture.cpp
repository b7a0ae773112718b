// Arbitrary bytes through the whole capture path, as the Open command drives it: two or
// three captures read as one run, then a second run on the same session, so that stale
// FrameBuffer bytes, the timestamp and uptime texts that outlive a reset, the ever-growing
// frame log and full channels all meet hostile input. After each run the record view
// formats every display slot (every formatting class) at a few record numbers; after one of
// the runs, as the input chooses, the TLM text is built and the CSV in its pieces.
//
// Input: 4 header bytes, then the capture bytes.
//   h0  bit 0: three captures instead of two; bits 1-2: locale of the value texts;
//       bits 3-7: which display slot to select after the runs
//   h1  where the first capture ends, as a fraction of the rest (x/256)
//   h2  where the second capture ends, as a fraction of what follows; the lowest bits of h1
//       and h2, when they differ, put the reports after the first run instead of the second
//   h3  from 0xF0 up, the first capture is its bytes repeated 1 + 80 * (h3 - 0xF0) times
//       (64 KiB and a little over 1000 data frames at most): a short frame repeated fills a
//       channel (1000 samples) without a huge input
//
// The captures reach the Open run's reader through memfd files, so the real reader runs
// without touching the disk.
//
// Besides the sanitizers, the target checks what must hold for any input: framing does not
// depend on where the reads split the stream, every data frame is counted and logged with
// every byte it had, no channel passes 1000 samples, and the reports have their line counts.

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "Session.h"
#include "decode/FieldReaders.h"
#include "intake/KissDeframer.h"
#include "reports/Csv.h"
#include "reports/ReportFile.h"
#include "reports/Tlm.h"
#include "store/Catalogue.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "fuzz_capture: invariant broken: %s\n", what);
    std::abort();
}

void check(bool ok, const char* what)
{
    if (!ok) fail(what);
}

// A capture held in an anonymous in-memory file, opened by path like any other.
class MemCapture {
public:
    explicit MemCapture(std::span<const std::uint8_t> bytes) : fd_(::memfd_create("capture", MFD_CLOEXEC))
    {
        if (fd_ < 0) fail("memfd_create");
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (n <= 0) fail("write to memfd");
            done += static_cast<std::size_t>(n);
        }
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    ~MemCapture() { ::close(fd_); }
    MemCapture(const MemCapture&) = delete;
    MemCapture& operator=(const MemCapture&) = delete;
    const std::string& path() const { return path_; }

private:
    int fd_;
    std::string path_;
};

class CountingHooks : public corvane::SessionHooks {
public:
    int openErrors = 0;
    void openError(const std::string&, int code, const std::string& reason) override
    {
        check(code != 0 && !reason.empty(), "an open error comes with the system's number and reason");
        ++openErrors;
    }
};

std::vector<Bytes> framesOf(std::span<const std::uint8_t> capture)
{
    std::vector<Bytes> frames;
    for (auto& f : corvane::splitKiss(capture)) frames.push_back(std::move(f));
    return frames;
}

// The same stream fed in small uneven pieces must give the same frames as fed whole.
void checkChunking(std::span<const std::uint8_t> capture, const std::vector<Bytes>& whole, std::uint8_t seed)
{
    std::vector<Bytes> pieces;
    corvane::KissDeframer d;
    auto keep = [&](std::span<const std::uint8_t> f) { pieces.emplace_back(f.begin(), f.end()); };
    std::size_t at = 0, step = 1 + seed % 7;
    while (at < capture.size()) {
        const std::size_t n = std::min(step, capture.size() - at);
        d.feed(capture.subspan(at, n), keep);
        at += n;
        step = 1 + (step * 5 + 3) % 11;
    }
    d.finish(keep);
    check(pieces == whole, "framing depends on how the stream is split into reads");
}

struct Capture {
    Bytes bytes;
    std::vector<Bytes> frames;
};

struct Run {
    std::vector<const Capture*> order;  // in the order the run reads them
    std::size_t dataFrames = 0;
};

std::size_t countDataFrames(const std::vector<Bytes>& frames)
{
    return static_cast<std::size_t>(std::count_if(frames.begin(), frames.end(),
                                                  [](const Bytes& f) { return f[0] != corvane::kTimestampFrameType; }));
}

// Runs the Open command over the captures (and any extra paths that cannot be read).
Run openRun(corvane::Session& s, const std::vector<Capture>& captures, const std::vector<std::string>& extraPaths)
{
    std::vector<std::unique_ptr<MemCapture>> files;
    std::vector<std::pair<std::string, const Capture*>> byPath;
    std::vector<std::string> paths = extraPaths;
    for (const Capture& c : captures) {
        files.push_back(std::make_unique<MemCapture>(c.bytes));
        byPath.emplace_back(files.back()->path(), &c);
        paths.push_back(files.back()->path());
    }
    std::sort(byPath.begin(), byPath.end());
    Run run;
    for (const auto& [path, c] : byPath) {
        run.order.push_back(c);
        run.dataFrames += countDataFrames(c->frames);
    }
    s.openFiles(paths);
    return run;
}

void checkRun(const corvane::Session& s, const Run& run, std::size_t logBefore)
{
    check(static_cast<std::size_t>(s.frame().FrameCount) == run.dataFrames,
          "FrameCount counts every data frame of the run");
    check(s.log().size() == logBefore + run.dataFrames,
          "every data frame is logged once, and the log keeps earlier runs");
    // Every byte of every data frame survives into its hex line, in order.
    std::size_t i = logBefore;
    for (const Capture* c : run.order)
        for (const Bytes& f : c->frames) {
            if (f[0] == corvane::kTimestampFrameType) continue;
            const auto logged = s.log().hexBytes(i++);
            check(logged.size() == f.size() - 1 && std::equal(logged.begin(), logged.end(), f.begin() + 1),
                  "the log holds the frame's bytes from position 2 on");
        }
    for (int c = 0; c < corvane::kChannelCount; ++c) {
        const corvane::ChannelRecord& r = s.store()[c];
        check(r.Count >= 0 && r.Count <= corvane::kMaxSamples, "a channel holds at most 1000 samples");
        if (r.Count < corvane::kMaxSamples)
            check(r.value(r.Count + 1) == 0 && r.stamp(r.Count + 1).empty(),
                  "displaySlots above Count keep their reset state");
    }
}

std::size_t countCrLf(const std::string& text)
{
    std::size_t n = 0;
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++n;
    return n;
}

// The record view at a few record numbers of the chosen channel (below the scroller's range,
// inside it, above it), then, when asked, both reports.
void viewAndReport(corvane::Session& s, int channel, bool reports)
{
    s.Option1_Click(channel);
    const int count = corvane::ChannelStore::isChannel(channel) ? s.store()[channel].Count : 0;
    for (int n : {0, count / 2, count + 1}) {
        s.moveScroller(n);
        check(s.view().scroller.value >= s.view().scroller.lowest() &&
                  s.view().scroller.value <= s.view().scroller.highest(),
              "the scroller stays within its range");
    }
    const corvane::ChartData chart = s.DrawChart(channel);
    check(chart.values.size() == static_cast<std::size_t>(count) && chart.labels.size() == chart.values.size(),
          "the chart plots every sample of the channel");
    if (!reports) return;

    const std::string tlm = corvane::buildTlmReport(s.view().Text1);
    check(countCrLf(tlm) == 3 + corvane::tlmPairs().size(), "the TLM report has its title lines and every pair line");
    // In pieces, as the CSV command writes it.
    corvane::CsvExport csv(s.frame().FrameCount, s.journal());
    std::string piece;
    std::size_t lines = 0;
    for (bool more = true; more; lines += countCrLf(piece)) {
        piece.clear();
        more = csv.next(piece);
    }
    check(lines == static_cast<std::size_t>(s.frame().FrameCount) + 1, "the CSV export has a line per data frame");
}

// The field readers and the general conversion at positions the header picks, also outside
// the buffer: a reader refuses those, it never reads them.
void pokeReaders(const corvane::Session& s, std::span<const std::uint8_t> body, std::uint8_t a, std::uint8_t b)
{
    const int p = static_cast<int>(a) * 3 - 100;  // -100 to 665
    (void)corvane::ReadByte(s.frame(), p);
    (void)corvane::ReadU16(s.frame(), p);
    (void)corvane::ReadU32(s.frame(), p);
    (void)corvane::ReadSingle(s.frame(), p);
    (void)corvane::UptimeBytesText(s.frame(), p);
    int messages = 0;
    auto note = [&](std::string_view) { ++messages; };
    const auto first = static_cast<std::int32_t>(a) - 8, last = static_cast<std::int32_t>(b) - 8;
    (void)corvane::BytesToNumber(body.first(std::min<std::size_t>(body.size(), 12)), first, last, b & 1, note);
}

// The locales a session may be made in; each input picks one.
constexpr const char* kLocales[] = {"C", "de_DE", "en_US", "ar_EG"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::array<std::uint8_t, 4> h{};
    const std::size_t headerSize = std::min<std::size_t>(size, h.size());
    std::copy_n(data, headerSize, h.begin());
    const std::span<const std::uint8_t> body(data + headerSize, size - headerSize);

    const std::size_t cut1 = body.size() * h[1] / 256;
    const std::size_t cut2 = cut1 + (body.size() - cut1) * h[2] / 256;
    std::vector<std::span<const std::uint8_t>> pieces = {body.first(cut1)};
    if (h[0] & 1) {
        pieces.push_back(body.subspan(cut1, cut2 - cut1));
        pieces.push_back(body.subspan(cut2));
    } else {
        pieces.push_back(body.subspan(cut1));
    }

    std::vector<Capture> captures;
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        Capture c;
        // Repeating is for filling channels (1000 samples) with many short frames. The copies
        // stop at 64 KiB, and once they hold a little over 1000 data frames: beyond that a
        // copy only repeats what the ones before it did, and made the input slow.
        // One input in sixteen: a run of a thousand frames costs as much as a hundred others.
        const std::size_t wanted = k == 0 && h[3] >= 0xF0 ? 1 + 80 * std::size_t{h[3] - 0xF0u} : 1;
        const std::size_t size = std::max<std::size_t>(1, pieces[k].size());
        const std::size_t perCopy = wanted == 1 ? 1 : std::max<std::size_t>(1, countDataFrames(framesOf(pieces[k])));
        const std::size_t repeat = std::min({wanted, std::max<std::size_t>(1, (std::size_t{1} << 16) / size),
                                             2 + (corvane::kMaxSamples + perCopy) / perCopy});
        for (std::size_t r = 0; r < repeat; ++r) c.bytes.insert(c.bytes.end(), pieces[k].begin(), pieces[k].end());
        c.frames = framesOf(c.bytes);
        // Splitting into reads is checked over the first two copies, the seam between them
        // included; the copies after them hold the same bytes at other offsets.
        const std::span<const std::uint8_t> checked(c.bytes.data(), std::min(c.bytes.size(), 2 * pieces[k].size()));
        checkChunking(checked, checked.size() == c.bytes.size() ? c.frames : framesOf(checked), h[2]);
        captures.push_back(std::move(c));
    }

    // A brand-new session for every input, as the program starts with one.
    corvane::Session session(kLocales[(h[0] >> 1) & 3]);
    CountingHooks hooks;
    session.setHooks(&hooks);

    // First run: the captures as chosen.
    const Run first = openRun(session, captures, {});
    check(hooks.openErrors == 0, "a readable capture never gives an open error");
    checkRun(session, first, 0);
    const auto displaySlots = corvane::ChannelCatalogue::displaySlots();
    // The reports after one of the two runs, as the input chooses: they cost as much as the
    // rest together, and each run gives them what the other does.
    const bool reportsFirst = ((h[1] ^ h[2]) & 1) != 0;
    viewAndReport(session, displaySlots[(h[0] >> 3) % displaySlots.size()].channel, reportsFirst);

    // Second run on the same session, the first capture left out, a folder and a missing
    // path among the files: each gives its open error and the run goes on.
    std::vector<Capture> again(captures.begin() + 1, captures.end());
    const Run second = openRun(session, again, {"/", "/proc/self/fd/no-such-capture"});
    check(hooks.openErrors == 2, "a folder and a missing path each give one open error");
    checkRun(session, second, first.dataFrames);
    viewAndReport(session, displaySlots[h[3] % displaySlots.size()].channel, !reportsFirst);

    // The lines of the Statistics tab, as the window and --log/--hex print them.
    std::string text;
    for (std::size_t i = 0; i < session.log().size(); ++i) {
        text.clear();
        session.log().appendSummaryLine(text, i);
        session.log().appendHexLine(text, i);
    }
    pokeReaders(session, body, h[1], h[2]);
    session.setHooks(nullptr);
    return 0;
}
