// Hostile captures, paths that cannot be opened and reports that cannot be written, through
// the same Open run and report commands the window and corvane-decode use.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>

#include "Session.h"
#include "TestFrames.h"
#include "intake/KissDeframer.h"

using namespace corvane;
using namespace corvane::testing;

namespace {

namespace fs = std::filesystem;

struct Opened {
    std::string path;
    int code;
    std::string reason;
};

class RunHooks : public SessionHooks {
public:
    std::vector<Opened> errors;
    std::vector<std::string> selectedAfter;  // CurrentFile each time channel 888 was drawn
    const Session* session = nullptr;
    void openError(const std::string& path, int code, const std::string& reason) override
    {
        errors.push_back({path, code, reason});
    }
    void drawChart(int channel) override
    {
        if (channel == 888) selectedAfter.push_back(session->CurrentFile);
    }
};

std::size_t dataFramesIn(const std::vector<Bytes>& frames)
{
    std::size_t n = 0;
    for (const Bytes& f : frames) n += f[0] != kTimestampFrameType;
    return n;
}

// Every data frame reached the log whole, in order: nothing of the capture was lost.
void expectLogged(const Session& s, const std::vector<Bytes>& frames)
{
    std::size_t i = 0;
    for (const Bytes& f : frames) {
        if (f[0] == kTimestampFrameType) continue;
        ASSERT_LT(i, s.log.size());
        const auto logged = s.log.hexBytes(i++);
        ASSERT_EQ(Bytes(logged.begin(), logged.end()), Bytes(f.begin() + 1, f.end())) << "data frame " << i;
    }
    EXPECT_EQ(i, s.log.size());
}

// --------------------------------------------------------------- hostile captures

struct HostileCase {
    const char* name;
    Bytes bytes;
    std::vector<Bytes> frames;  // what the capture holds, unescaped
};

Bytes repeated(std::initializer_list<std::uint8_t> unit, std::size_t times)
{
    Bytes out;
    for (std::size_t i = 0; i < times; ++i) out.insert(out.end(), unit);
    return out;
}

Bytes framed(Bytes body, bool closing = true)
{
    body.insert(body.begin(), FEND);
    if (closing) body.push_back(FEND);
    return body;
}

// An OBC status frame stretched to 100,000 bytes: longer than any 16-bit length can hold.
Bytes hugeFrame()
{
    Bytes f = dataFrameOfLength(5, 1, 100'000);
    put(f, 26, {0x34, 0x12});  // battery
    for (std::size_t i = 40; i < f.size(); ++i) f[i] = static_cast<std::uint8_t>(i % 191);  // no FEND, no FESC
    return f;
}

class HostileCapture : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileCapture, ReadsToTheEndWithADefinedResult)
{
    const HostileCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.write("hostile.kss", c.bytes);
    Session s{"C"};
    RunHooks hooks;
    hooks.session = &s;
    s.setHooks(&hooks);
    s.openFiles({path});

    EXPECT_TRUE(hooks.errors.empty());
    EXPECT_EQ(hooks.selectedAfter, std::vector<std::string>{path}) << "the run ends by showing channel 888";
    EXPECT_EQ(static_cast<std::size_t>(s.frame.FrameCount), dataFramesIn(c.frames));
    expectLogged(s, c.frames);
    if (!c.frames.empty()) {
        EXPECT_EQ(s.frame.FrameLength, static_cast<std::int64_t>(c.frames.back().size()));
    }
    EXPECT_EQ(readFile(path), std::string(c.bytes.begin(), c.bytes.end())) << "a capture is never changed";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileCapture,
    ::testing::Values(
        HostileCase{"empty", {}, {}},
        HostileCase{"all_fends_even", Bytes(100'000, FEND), {}},
        HostileCase{"all_fends_odd", Bytes(99'999, FEND), {}},
        HostileCase{"all_escapes_outside_any_frame", Bytes(100'000, FESC), {}},
        HostileCase{"all_escapes_inside_one_frame", framed(Bytes(99'999, FESC)), {Bytes(99'999, FESC)}},
        HostileCase{"all_escape_pairs", framed(repeated({FESC, TFEND}, 50'000)), {Bytes(50'000, FEND)}},
        HostileCase{"escape_cut_by_the_end_of_the_file", framed({0, 1, FESC}, false), {{0, 1, FESC}}},
        HostileCase{"one_frame_of_100000_bytes", framed(hugeFrame()), {hugeFrame()}},
        HostileCase{"the_same_without_its_closing_fend", framed(hugeFrame(), false), {hugeFrame()}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HostileCapture, FrameLongerThan16BitsDecodesFromTheBufferAndKeepsTheRestForTheLog)
{
    TempDir dir;
    Session s{"C"};
    s.RecordMessageText("before");
    Bytes amrad = dataFrameOfLength(5, 176, 100'000);
    std::fill(amrad.begin() + 20, amrad.end(), 'A');
    s.openFiles({dir.write("huge.kss", capture({hugeFrame(), amrad}))});
    EXPECT_EQ(s.store[888].Count, 1);
    EXPECT_EQ(s.store[888].value(1), 0x1234);
    // The free text runs past position 512, where the buffer ends: the line keeps its text.
    EXPECT_EQ(s.AmradText, "before");
    EXPECT_EQ(s.frame.FrameLength, 100'000);
    EXPECT_EQ(s.log.hexLine(1).size(), 99'999u * 3);
}

// Noise larger than any read the reader makes: the file gives exactly the frames that the
// whole stream, deframed at once, holds.
TEST(HostileCapture, RandomNoiseGivesTheFramesOfTheWholeStream)
{
    std::mt19937 rng(20170626);
    Bytes noise(3 * (std::size_t{1} << 20) + 12345);
    for (auto& b : noise) b = static_cast<std::uint8_t>(rng());
    const std::vector<Bytes> frames = splitKiss(noise);
    ASSERT_GT(frames.size(), 20u);

    TempDir dir;
    Session s{"C"};
    s.openFiles({dir.write("noise.kss", noise)});
    EXPECT_EQ(static_cast<std::size_t>(s.frame.FrameCount), dataFramesIn(frames));
    expectLogged(s, frames);
    for (int c = 0; c < kChannelCount; ++c) EXPECT_LE(s.store[c].Count, kMaxSamples) << c;
}

// Escapes and frame borders placed on every power-of-two offset from 4 bytes to 4 MiB, so
// that some read of the file, whatever its size, ends in the middle of each.
TEST(HostileCapture, FramingAcrossEveryPowerOfTwoOffset)
{
    constexpr std::uint8_t filler = 0x41;
    Bytes stream{FEND, 0x00};
    Bytes frame{0x00};
    std::vector<Bytes> frames;
    auto fillTo = [&](std::size_t size) {
        while (stream.size() < size) {
            stream.push_back(filler);
            frame.push_back(filler);
        }
    };
    auto nextFrame = [&] {
        frames.push_back(frame);
        stream.insert(stream.end(), {FEND, FEND, 0x00});
        frame.assign(1, 0x00);
    };
    for (int k = 2; k <= 22; ++k) {
        const std::size_t bound = std::size_t{1} << k;
        switch (k % 3) {
        case 0:  // FESC last before the offset, TFEND first after it
            fillTo(bound - 1);
            stream.insert(stream.end(), {FESC, TFEND});
            frame.push_back(FEND);
            break;
        case 1:  // closing FEND last before it, opening FEND first after it
            fillTo(bound - 1);
            nextFrame();
            break;
        case 2:  // closing FEND first after it
            fillTo(bound);
            nextFrame();
            break;
        }
    }
    frames.push_back(frame);
    stream.push_back(FEND);

    TempDir dir;
    Session s{"C"};
    s.openFiles({dir.write("borders.kss", stream)});
    EXPECT_EQ(static_cast<std::size_t>(s.frame.FrameCount), frames.size());
    expectLogged(s, frames);
}

// --------------------------------------------------------------- paths that cannot be read

struct OpenCase {
    const char* name;
    std::string (*make)(const TempDir& dir);  // the path to give
    int code;
};

class OpenFailure : public ::testing::TestWithParam<OpenCase> {};

// Each failure names its path with the system's reason, and the run goes on with the file
// after it.
TEST_P(OpenFailure, IsReportedAndTheRunGoesOn)
{
    const OpenCase& c = GetParam();
    TempDir dir;
    const Bytes frame = dataFrame(5, 204, {7, 0});
    const std::string a = dir.write("a.kss", capture({frame}));
    const std::string bad = c.make(dir);
    const std::string z = dir.write("z.kss", capture({frame}));
    Session s{"C"};
    RunHooks hooks;
    hooks.session = &s;
    s.setHooks(&hooks);
    s.openFiles({z, bad, a});

    ASSERT_EQ(hooks.errors.size(), 1u);
    EXPECT_EQ(hooks.errors[0].path, bad);
    EXPECT_EQ(hooks.errors[0].code, c.code);
    EXPECT_EQ(hooks.errors[0].reason, std::strerror(c.code));
    EXPECT_EQ(s.store[895].Count, 2) << "both readable captures were read";
    EXPECT_EQ(hooks.selectedAfter, (std::vector<std::string>{a, z}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpenFailure,
    ::testing::Values(
        OpenCase{"folder",
                 [](const TempDir& d) {
                     fs::create_directory(d.path() / "m.kss");
                     return (d.path() / "m.kss").string();
                 },
                 EISDIR},
        OpenCase{"missing", [](const TempDir& d) { return (d.path() / "m.kss").string(); }, ENOENT},
        // Root reads any file whatever its mode; these fail for root too.
        OpenCase{"through_a_plain_file", [](const TempDir& d) { return d.write("m.kss", {}) + "/x.kss"; }, ENOTDIR},
        OpenCase{"symlink_loop",
                 [](const TempDir& d) {
                     fs::create_symlink(d.path() / "m.kss", d.path() / "m.kss");
                     return (d.path() / "m.kss").string();
                 },
                 ELOOP},
        OpenCase{"dangling_symlink",
                 [](const TempDir& d) {
                     fs::create_symlink(d.path() / "gone", d.path() / "m.kss");
                     return (d.path() / "m.kss").string();
                 },
                 ENOENT},
        OpenCase{"name_too_long", [](const TempDir& d) { return (d.path() / std::string(300, 'm')).string(); },
                 ENAMETOOLONG}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OpenFailure, UnreadableForTheUser)
{
    if (::geteuid() == 0) GTEST_SKIP() << "root reads a file of mode 000; the end-to-end suite runs this case as nobody";
    TempDir dir;
    const std::string path = dir.write("locked.kss", capture({dataFrame(5, 204, {7, 0})}));
    fs::permissions(path, fs::perms::none);
    Session s;
    const ReadResult r = s.ReadCaptureFile(path);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, EACCES);
}

// The window yields before each file; a capture deleted then is reported when its turn comes.
TEST(OpenFailure, CaptureDeletedWhileTheRunYieldsBeforeIt)
{
    class DeletingHooks : public RunHooks {
    public:
        std::string victim;
        bool yieldToEvents() override
        {
            if (session->CurrentFile == victim) fs::remove(victim);
            return true;
        }
    };
    TempDir dir;
    const Bytes frame = dataFrame(5, 204, {7, 0});
    const std::string a = dir.write("a.kss", capture({frame}));
    const std::string b = dir.write("b.kss", capture({frame}));
    const std::string c = dir.write("c.kss", capture({frame}));
    Session s{"C"};
    DeletingHooks hooks;
    hooks.session = &s;
    hooks.victim = b;
    s.setHooks(&hooks);
    s.openFiles({a, b, c});

    ASSERT_EQ(hooks.errors.size(), 1u);
    EXPECT_EQ(hooks.errors[0].path, b);
    EXPECT_EQ(hooks.errors[0].code, ENOENT);
    EXPECT_EQ(hooks.selectedAfter, (std::vector<std::string>{a, c}));
    EXPECT_EQ(s.store[895].Count, 2);
}

// --------------------------------------------------------------- reports that cannot be written

std::set<std::string> namesIn(const fs::path& dir)
{
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// A file size limit makes every write past a few bytes fail, as a full disk does, and
// holds for root too.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved_;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*previousHandler_)(int) = nullptr;
};

TEST(ReportWrite, FailureMidWriteKeepsThePreviousReportAndLeavesNoPiece)
{
    TempDir dir;
    Session s{"C"};
    s.openFiles({dir.write("pass.kss", capture({dataFrame(5, 1, {1, 0, 0, 0, 0, 0x22, 0})}))});
    s.WriteTLMFile();
    ASSERT_FALSE(s.lastWriteFailed()) << s.StatusText;
    const std::string tlm = (dir.path() / "pass.tlm").string();
    const std::string previous = readFile(tlm);
    ASSERT_GT(previous.size(), 1000u);

    s.view.Text1[888] = "changed";
    {
        const FileSizeLimit limit(200);
        s.WriteTLMFile();
        EXPECT_TRUE(s.lastWriteFailed());
        EXPECT_TRUE(s.StatusText.starts_with(tlm + " could not be written: ")) << s.StatusText;
        s.WriteCSVFile();
        EXPECT_TRUE(s.lastWriteFailed());
    }
    EXPECT_EQ(readFile(tlm), previous);
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"pass.kss", "pass.tlm"})) << "no half-written report";
}

}  // namespace
