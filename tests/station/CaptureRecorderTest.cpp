/*
 * Checks that CaptureRecorder writes each appended stamp-and-data pair as two FEND-bounded KISS
 * frames in a capture file, and what it does at the edges: appending after whatever bytes a file
 * already ends in, refusing paths that are not plain regular files or that another recorder holds,
 * holding pairs back while a file-size limit stops writes, and leaving only whole pairs when its
 * process is killed. Each case builds the frames it expects with pairsOf and compares them with
 * the file read back through splitKiss, so a stray or merged frame shows as a difference. Byte
 * counts rest on kPairSize, 29 bytes per pair.
 */
#include <gtest/gtest.h>
#include <algorithm>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <ostream>

#include <QProcess>
#include <filesystem>

#include "CaptureRecorder.h"
#include "FileSizeLimit.h"
#include "TestFrames.h"
#include "WriterFrames.h"
#include "intake/KissEncoder.h"

using namespace corvane;
using namespace corvane::testing;
using namespace std::chrono_literals;

namespace {

// Cases print as their names, so that test lists (and ctest) show what a case is.
template <class Case>
requires requires(const Case& c) { c.name; }
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// One stamp shared by every pair: the byte 0x09 and 19 characters, 20 bytes, or 22 on disk with
// FENDs.
const std::string kStamp = std::string("\x09") + "2017-06-26 16:00:00";

Bytes stampBytes() { return Bytes(kStamp.begin(), kStamp.end()); }

// Pair k: the stamp and a data frame that says k.
Bytes dataFrame(std::uint8_t k) { return {0x00, k, 0xC0, k}; }

// Appends pair k under the shared stamp; each pair adds kPairSize, 29 bytes, to the file.
void append(CaptureRecorder& r, std::uint8_t k)
{
    const Bytes s = stampBytes();
    const Bytes d = dataFrame(k);
    r.append({s, d});
}

// What the recorder must leave for pairs ks: each one's stamp and data frame, in order.
std::vector<Bytes> pairsOf(std::initializer_list<std::uint8_t> ks)
{
    std::vector<Bytes> out;
    for (auto k : ks) {
        out.push_back(stampBytes());
        out.push_back(dataFrame(k));
    }
    return out;
}

// The frames a reader would see, escapes undone, so the 0xC0 inside dataFrame compares as itself.
std::vector<Bytes> readBack(const std::string& path)
{
    const std::string s = readFile(path);
    return splitKiss(Bytes(s.begin(), s.end()));
}

// A signed count, so that it compares with multiples of kPairSize.
std::int64_t sizeOf(const std::string& path) { return static_cast<std::int64_t>(std::filesystem::file_size(path)); }

// The file bytes of one pair, worked out by hand: the stamp frame with its FENDs (22) and
// the data frame with its FENDs, its 0xC0 sent as DB DC (7).
constexpr std::int64_t kPairSize = 2 + 20 + 2 + 5;

TEST(CaptureRecorder, WritesEachPairAsACaptureHoldsIt)
{
    TempDir dir;
    const std::string path = (dir.path() / "pass.kss").string();
    CaptureRecorder r;
    ASSERT_TRUE(r.open(path).ok);
    append(r, 7);
    // The exact bytes of one pair: a FEND before and after each frame, and the data frame's 0xC0
    // sent as DB DC. The length is given because the literal holds a zero byte, where a plain C
    // string would end.
    EXPECT_EQ(readFile(path), std::string("\xC0\x09"
                                          "2017-06-26 16:00:00"
                                          "\xC0\xC0\x00\x07\xDB\xDC\x07\xC0",
                                          kPairSize));
    append(r, 8);
    // 58 bytes: the second pair follows the first with nothing between them.
    EXPECT_EQ(sizeOf(path), 2 * kPairSize);
    EXPECT_TRUE(r.close());
    EXPECT_EQ(r.pairsWritten(), 2u);
    EXPECT_EQ(readBack(path), pairsOf({7, 8}));
}

// ---------------------------------------------------------------- an existing capture

struct TailCase {
    const char* name;
    // The bytes the file holds before the recorder opens it.
    Bytes before;
    bool fendFirst;  // whether the recorder must close what the file ends in
};

class AppendToExisting : public ::testing::TestWithParam<TailCase> {};

TEST_P(AppendToExisting, OldBytesStayAndNewPairsReadBackWhole)
{
    const TailCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.write("old.kss", c.before);
    // The frames a reader sees in the old bytes; after recording, these must still come first,
    // unchanged.
    const std::vector<Bytes> oldFrames = splitKiss(c.before);
    {
        // The block ends the recorder before the file is read, so both pairs are in it.
        CaptureRecorder r;
        ASSERT_TRUE(r.open(path).ok);
        append(r, 1);
        append(r, 2);
    }
    const std::string after = readFile(path);
    ASSERT_GE(after.size(), c.before.size());
    // The old bytes stay as they were, none cut or rewritten.
    EXPECT_EQ(Bytes(after.begin(), after.begin() + static_cast<std::ptrdiff_t>(c.before.size())), c.before);
    // For torn_last_frame: 7 old bytes, plus one closing FEND, plus 2 × 29, gives 66; for
    // whole_pairs, 9 + 58 gives 67.
    EXPECT_EQ(static_cast<std::int64_t>(after.size()),
              static_cast<std::int64_t>(c.before.size()) + (c.fendFirst ? 1 : 0) + 2 * kPairSize);
    std::vector<Bytes> expected = oldFrames;
    for (Bytes& f : pairsOf({1, 2})) expected.push_back(std::move(f));
    // The old frames, then the new pairs, with nothing merged into them or added between them.
    EXPECT_EQ(readBack(path), expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, AppendToExisting, ::testing::Values(
    TailCase{"empty_file",          {}, false},
    TailCase{"whole_pairs",         {0xC0, 0x09, '2', '0', 0xC0, 0xC0, 0x00, 0x05, 0xC0}, false},
    // Cut off in the middle of a frame: one FEND closes it, as the reader would at the end.
    TailCase{"torn_last_frame",     {0xC0, 0x00, 0x05, 0xC0, 0xC0, 0x00, 0x06}, true},
    TailCase{"torn_after_escape",   {0xC0, 0x00, 0x05, 0xDB}, true},
    TailCase{"torn_after_open",     {0xC0, 0x00, 0x05, 0xC0, 0xC0}, true},
    TailCase{"junk_at_the_end",     {0xC0, 0x00, 0x05, 0xC0, 0x41, 0x42}, true},
    TailCase{"three_fends_at_end",  {0xC0, 0x00, 0x05, 0xC0, 0xC0, 0xC0}, false},
    TailCase{"one_fend_alone",      {0xC0}, true},
    TailCase{"two_fends_alone",     {0xC0, 0xC0}, false}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// ---------------------------------------------------------------- refusals

struct RefusalCase {
    const char* name;
    std::function<std::string(const TempDir&)> make;  // returns the path to record into
    // The exact reason open must give; for missing_folder it is the system's own error text.
    std::string reason;
};

class Refusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(Refusal, NothingIsWrittenAnywhere)
{
    const RefusalCase& c = GetParam();
    TempDir dir;
    // The capture the symbolic links point at; it must come out unchanged.
    const std::string other = dir.write("other.kss", {0xC0, 0x00, 0x01, 0xC0});
    const std::string path = c.make(dir);
    CaptureRecorder r;
    const RecorderOpenResult result = r.open(path);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.reason, c.reason);
    // A refused open leaves the recorder closed.
    EXPECT_FALSE(r.isOpen());
    append(r, 1);  // ignored when not open
    EXPECT_EQ(readFile(other), std::string("\xC0\x00\x01\xC0", 4));
    // The dangling link's target must not be created by following the link.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "target.kss"));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, Refusal, ::testing::Values(
    RefusalCase{"symlink_to_a_capture", [](const TempDir& d) {
        // A link to an existing capture is refused even though its target is a regular file.
        std::filesystem::create_symlink(d.path() / "other.kss", d.path() / "link.kss");
        return (d.path() / "link.kss").string(); }, "it is a symbolic link"},
    RefusalCase{"dangling_symlink", [](const TempDir& d) {
        std::filesystem::create_symlink(d.path() / "target.kss", d.path() / "link.kss");
        return (d.path() / "link.kss").string(); }, "it is a symbolic link"},
    RefusalCase{"fifo", [](const TempDir& d) {
        ::mkfifo((d.path() / "fifo.kss").c_str(), 0600);
        return (d.path() / "fifo.kss").string(); }, "it is not a regular file"},
    RefusalCase{"folder", [](const TempDir& d) {
        std::filesystem::create_directory(d.path() / "folder.kss");
        return (d.path() / "folder.kss").string(); }, "it is not a regular file"},
    RefusalCase{"device", [](const TempDir&) { return std::string("/dev/null"); }, "it is not a regular file"},
    RefusalCase{"missing_folder", [](const TempDir& d) {
        return (d.path() / "nowhere" / "pass.kss").string(); }, "No such file or directory"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(CaptureRecorder, SecondRecorderOfTheSameCaptureIsRefused)
{
    TempDir dir;
    const std::string path = (dir.path() / "pass.kss").string();
    CaptureRecorder first, second;
    ASSERT_TRUE(first.open(path).ok);
    const RecorderOpenResult r = second.open(path);
    EXPECT_FALSE(r.ok);
    // While first holds the capture, a second open of the same path is refused with this reason.
    EXPECT_EQ(r.reason, "it is being recorded by another program");
    first.close();
    // Once first has closed, the same path opens again.
    EXPECT_TRUE(second.open(path).ok);
}

// ---------------------------------------------------------------- a disk that fills up

struct Events {
    // Reasons given to the failure hook, one per report.
    std::vector<std::string> failures;
    // Lost counts given to the resume hook, one per resume.
    std::vector<std::uint64_t> resumes;
    // The lambdas capture this, so the Events must stay in place while the recorder can call them.
    RecorderEvents hooks()
    {
        return {[this](const std::string& reason) { failures.push_back(reason); },
                [this](std::uint64_t lost) { resumes.push_back(lost); }};
    }
};

TEST(CaptureRecorderDiskFull, SaysSoOnceKeepsThePairsAndWritesThemWhenItCan)
{
    TempDir dir;
    const std::string path = (dir.path() / "pass.kss").string();
    Events ev;
    RecorderOptions options;
    // No wait between retries: each append first tries the waiting pairs.
    options.retryInterval = 0ms;
    CaptureRecorder r(ev.hooks(), options);
    ASSERT_TRUE(r.open(path).ok);
    append(r, 0);
    append(r, 1);
    append(r, 2);
    {
        // Room for half a pair more: the fourth pair is cut there and must be taken back.
        FileSizeLimit full(static_cast<rlim_t>(3 * kPairSize + kPairSize / 2));
        // The limit is 3 × 29 + 14 = 101 bytes, so pair 3 gets 14 bytes in before the write fails;
        // the file must then be back at 87 bytes, with no half pair left in it.
        append(r, 3);
        // The reason is the system's text for a write past the file size limit.
        EXPECT_EQ(ev.failures, (std::vector<std::string>{"File too large"}));
        EXPECT_EQ(sizeOf(path), 3 * kPairSize);
        append(r, 4);
        append(r, 5);
        EXPECT_EQ(ev.failures.size(), 1u);  // said once
        EXPECT_TRUE(r.failing());
        // Pairs 3, 4 and 5 wait, in order.
        EXPECT_EQ(r.pairsWaiting(), 3u);
        EXPECT_EQ(sizeOf(path), 3 * kPairSize);
        EXPECT_EQ(readBack(path), pairsOf({0, 1, 2}));
    }
    append(r, 6);  // space again: the waiting pairs first, in order, then this one
    // One resume, with no pair lost.
    EXPECT_EQ(ev.resumes, (std::vector<std::uint64_t>{0}));
    EXPECT_FALSE(r.failing());
    EXPECT_EQ(r.pairsWaiting(), 0u);
    // Seven pairs, 0 to 6, counting those that waited.
    EXPECT_EQ(r.pairsWritten(), 7u);
    EXPECT_TRUE(r.close());
    EXPECT_EQ(readBack(path), pairsOf({0, 1, 2, 3, 4, 5, 6}));
}

TEST(CaptureRecorderDiskFull, RetriesNoMoreOftenThanTheIntervalUnlessAsked)
{
    TempDir dir;
    const std::string path = (dir.path() / "pass.kss").string();
    Events ev;
    RecorderOptions options;
    // An hour between automatic retries, far longer than this run takes.
    options.retryInterval = std::chrono::hours(1);
    CaptureRecorder r(ev.hooks(), options);
    ASSERT_TRUE(r.open(path).ok);
    // A limit of 0 bytes: nothing can be written, so pair 0 waits.
    FileSizeLimit full(0);
    append(r, 0);
    full.lift();
    append(r, 1);  // within the interval: waits behind pair 0
    // Nothing is written yet, although the limit is lifted.
    EXPECT_EQ(sizeOf(path), 0);
    EXPECT_EQ(r.pairsWaiting(), 2u);
    // retry() writes the waiting pairs now, regardless of the interval.
    EXPECT_TRUE(r.retry());
    EXPECT_EQ(ev.resumes, (std::vector<std::uint64_t>{0}));
    EXPECT_EQ(readBack(path), pairsOf({0, 1}));
}

TEST(CaptureRecorderDiskFull, PairsBeyondTheBacklogAreCountedLost)
{
    TempDir dir;
    const std::string path = (dir.path() / "pass.kss").string();
    Events ev;
    RecorderOptions options;
    options.retryInterval = 0ms;
    // Room for 2 × 29 = 58 bytes of waiting pairs, which is two pairs.
    options.backlogLimit = 2 * kPairSize;
    CaptureRecorder r(ev.hooks(), options);
    ASSERT_TRUE(r.open(path).ok);
    {
        FileSizeLimit full(0);
        // Pairs 0 and 1 fill the backlog; pairs 2, 3 and 4 find it full and are dropped.
        for (std::uint8_t k = 0; k < 5; ++k) append(r, k);
        EXPECT_EQ(r.pairsWaiting(), 2u);
        EXPECT_EQ(r.pairsLost(), 3u);
    }
    // The limit is out of scope now: waiting pairs 0 and 1 are written, then pair 5.
    append(r, 5);
    EXPECT_EQ(ev.failures.size(), 1u);
    // The resume reports the 3 pairs dropped while writing was failing.
    EXPECT_EQ(ev.resumes, (std::vector<std::uint64_t>{3}));
    EXPECT_TRUE(r.close());
    EXPECT_EQ(readBack(path), pairsOf({0, 1, 5}));
    EXPECT_EQ(r.pairsWritten(), 3u);
    // pairsLost keeps its count after resuming and closing.
    EXPECT_EQ(r.pairsLost(), 3u);
}

TEST(CaptureRecorderDiskFull, ClosingWhileFullCountsTheWaitingPairsLost)
{
    TempDir dir;
    const std::string path = (dir.path() / "pass.kss").string();
    CaptureRecorder r;
    ASSERT_TRUE(r.open(path).ok);
    append(r, 0);
    // The file already holds pair 0, which is 29 bytes, the whole limit; pairs 1 and 2 wait.
    FileSizeLimit full(static_cast<rlim_t>(kPairSize));
    append(r, 1);
    append(r, 2);
    // close returns false while pairs are still waiting, and counts them as lost.
    EXPECT_FALSE(r.close());
    EXPECT_EQ(r.pairsLost(), 2u);
    EXPECT_EQ(readBack(path), pairsOf({0}));
}

// ---------------------------------------------------------------- kill -9

struct KillCase {
    const char* name;
    // The number of pairs appended before the writer prints ready, so the file holds at least this
    // many when the kill comes.
    int readyAfter;
};

class KillDashNine : public ::testing::TestWithParam<KillCase> {};

TEST_P(KillDashNine, FileHoldsOnlyWholePairs)
{
    TempDir dir;
    const std::string path = (dir.path() / "pass.kss").string();
    QProcess writer;
    // The writer records pairs into path without end and prints ready after readyAfter of them.
    writer.start(CAPTURE_WRITER, {QString::fromStdString(path), QString::number(GetParam().readyAfter)});
    // Waits up to 30 s for ready; on failure, shows what the writer printed on stderr.
    ASSERT_TRUE(writer.waitForReadyRead(30000)) << writer.readAllStandardError().toStdString();
    writer.kill();  // SIGKILL, while it is writing
    ASSERT_TRUE(writer.waitForFinished(30000));
    std::vector<Bytes> frames = readBack(path);
    // The writer's stamp: the first 20 bytes of kWriterStamp, as the writer appends them.
    const Bytes stamp(kWriterStamp, kWriterStamp + 20);
    // The kernel may stop a write that spans pages part-way when SIGKILL comes: the pair being
    // written then ends the file without its closing FEND (the next recording closes it). It
    // is the only pair a kill may cut, and what it holds is the start of that pair.
    const std::string bytes = readFile(path);
    // A file that does not end in FEND was cut in the middle of a frame.
    if (static_cast<std::uint8_t>(bytes.back()) != FEND) {
        ASSERT_FALSE(frames.empty());
        const Bytes torn = frames.back();
        frames.pop_back();
        // The pair the torn frame belongs to: with 2001 whole frames left, pair 1000 lost its data
        // frame; with 2000, pair 1000 lost its stamp.
        const std::size_t pair = frames.size() / 2;
        const Bytes whole = frames.size() % 2 == 0 ? stamp : writerFrame(static_cast<std::uint32_t>(pair));
        // The torn frame must be a prefix of the frame it would have been.
        ASSERT_LE(torn.size(), whole.size());
        EXPECT_TRUE(std::equal(torn.begin(), torn.end(), whole.begin())) << "the cut pair " << pair;
        if (frames.size() % 2 == 1) frames.pop_back();  // its stamp, written whole
    }
    // Every pair appended before ready is in the file.
    ASSERT_GE(frames.size(), 2u * static_cast<std::size_t>(GetParam().readyAfter));
    // An odd count means a stamp without its data frame somewhere.
    ASSERT_EQ(frames.size() % 2, 0u) << "a pair was cut inside the file";
    for (std::size_t i = 0; i < frames.size(); i += 2) {
        // Pair i/2 is the shared stamp followed by writerFrame of its own number, counting from 0.
        ASSERT_EQ(frames[i], stamp) << "pair " << i / 2;
        ASSERT_EQ(frames[i + 1], writerFrame(static_cast<std::uint32_t>(i / 2))) << "pair " << i / 2;
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, KillDashNine, ::testing::Values(
    KillCase{"after_1000_pairs", 1000},
    KillCase{"after_20000_pairs", 20000}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace
