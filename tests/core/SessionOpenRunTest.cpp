// The Open run: capture files read one after the other into one fresh run, in the order of
// their paths, whatever the files hold and whether or not they can be opened at all.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <random>

#include "Session.h"
#include "TestFrames.h"
#include "Unprivileged.h"
#include "intake/KissDeframer.h"
#include "reports/Csv.h"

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
        if (channel == 888) selectedAfter.push_back(session->CurrentFile());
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
        ASSERT_LT(i, s.log().size());
        const auto logged = s.log().hexBytes(i++);
        ASSERT_EQ(Bytes(logged.begin(), logged.end()), Bytes(f.begin() + 1, f.end())) << "data frame " << i;
    }
    EXPECT_EQ(i, s.log().size());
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
    put(f, 26, {0x34, 0x12});                                                               // battery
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
    EXPECT_EQ(static_cast<std::size_t>(s.frame().FrameCount), dataFramesIn(c.frames));
    expectLogged(s, c.frames);
    if (!c.frames.empty()) {
        EXPECT_EQ(s.frame().FrameLength, static_cast<std::int64_t>(c.frames.back().size()));
    }
    EXPECT_EQ(readFile(path), std::string(c.bytes.begin(), c.bytes.end())) << "a capture is never changed";
    // The CSV export has a line for every data frame, after its header.
    const std::string csv = buildCsvExport(s.frame().FrameCount, s.journal());
    EXPECT_EQ(static_cast<std::size_t>(std::count(csv.begin(), csv.end(), '\n')), dataFramesIn(c.frames) + 1);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, HostileCapture,
    ::testing::Values(
        HostileCase{"empty", {}, {}},
        HostileCase{"all_fends_even", Bytes(100'000, FEND), {}},
        HostileCase{"all_fends_odd", Bytes(99'999, FEND), {}},
        HostileCase{"all_escapes_outside_any_frame", Bytes(100'000, FESC), {}},
        HostileCase{"all_escapes_inside_one_frame", framed(Bytes(99'999, FESC)), {Bytes(99'999, FESC)}},
        HostileCase{"all_escapes_to_the_end_of_the_file", framed(Bytes(99'999, FESC), false), {Bytes(99'999, FESC)}},
        HostileCase{"all_escape_pairs", framed(repeated({FESC, TFEND}, 50'000)), {Bytes(50'000, FEND)}},
        HostileCase{"escape_cut_by_the_end_of_the_file", framed({0, 1, FESC}, false), {{0, 1, FESC}}},
        HostileCase{"one_frame_of_100000_bytes", framed(hugeFrame()), {hugeFrame()}},
        HostileCase{"the_same_without_its_closing_fend", framed(hugeFrame(), false), {hugeFrame()}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(HostileCapture, FrameLongerThan16BitsDecodesFromTheBufferAndKeepsTheRestForTheLog)
{
    TempDir dir;
    Session s{"C"};
    Bytes amrad = dataFrameOfLength(5, 176, 100'000);
    std::fill(amrad.begin() + 20, amrad.end(), 'A');
    s.openFiles(
        {dir.write("huge.kss", capture({dataFrame(5, 176, {'b', 'e', 'f', 'o', 'r', 'e', 0}), hugeFrame(), amrad}))});
    EXPECT_EQ(s.store()[888].Count, 1);
    EXPECT_EQ(s.store()[888].value(1), 0x1234);
    // The free text runs past position 512, where the buffer ends: the line keeps its text.
    EXPECT_EQ(s.AmradText(), "before");
    EXPECT_EQ(s.frame().FrameLength, 100'000);
    EXPECT_EQ(s.log().hexLine(2).size(), 99'999u * 3);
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
    EXPECT_EQ(static_cast<std::size_t>(s.frame().FrameCount), dataFramesIn(frames));
    expectLogged(s, frames);
    for (int c = 0; c < kChannelCount; ++c) EXPECT_LE(s.store()[c].Count, kMaxSamples) << c;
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
    EXPECT_EQ(static_cast<std::size_t>(s.frame().FrameCount), frames.size());
    expectLogged(s, frames);
}

// --------------------------------------------------------------- paths that cannot be read

struct OpenCase {
    const char* name;
    std::string (*make)(const TempDir& dir);  // the path to give
    int code;
    const char* reason;  // the system's words for it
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
    EXPECT_EQ(hooks.errors[0].reason, c.reason);
    EXPECT_EQ(s.store()[895].Count, 2) << "both readable captures were read";
    EXPECT_EQ(hooks.selectedAfter, (std::vector<std::string>{a, z}));
    EXPECT_EQ(s.summary().filesTried, 3);
    EXPECT_EQ(s.summary().filesRead, 2);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, OpenFailure,
    ::testing::Values(
        OpenCase{"folder",
                 [](const TempDir& d) {
                     fs::create_directory(d.path() / "m.kss");
                     return (d.path() / "m.kss").string();
                 },
                 EISDIR, "Is a directory"},
        OpenCase{"missing", [](const TempDir& d) { return (d.path() / "m.kss").string(); }, ENOENT,
                 "No such file or directory"},
        // Root reads any file whatever its mode; these fail for root too.
        OpenCase{"through_a_plain_file", [](const TempDir& d) { return d.write("m.kss", {}) + "/x.kss"; }, ENOTDIR,
                 "Not a directory"},
        OpenCase{"symlink_loop",
                 [](const TempDir& d) {
                     fs::create_symlink(d.path() / "m.kss", d.path() / "m.kss");
                     return (d.path() / "m.kss").string();
                 },
                 ELOOP, "Too many levels of symbolic links"},
        OpenCase{"dangling_symlink",
                 [](const TempDir& d) {
                     fs::create_symlink(d.path() / "gone", d.path() / "m.kss");
                     return (d.path() / "m.kss").string();
                 },
                 ENOENT, "No such file or directory"},
        OpenCase{"name_too_long", [](const TempDir& d) { return (d.path() / std::string(300, 'm')).string(); },
                 ENAMETOOLONG, "File name too long"},
        // A capture is a regular file: a pipe would hold the open until a writer came, and
        // a device never ends.
        OpenCase{"named_pipe",
                 [](const TempDir& d) {
                     const std::string p = (d.path() / "m.kss").string();
                     ::mkfifo(p.c_str(), 0600);
                     return p;
                 },
                 EINVAL, "Is a named pipe, not a regular file"},
        OpenCase{"device_without_end", [](const TempDir&) { return std::string("/dev/zero"); }, EINVAL,
                 "Is a character device, not a regular file"},
        OpenCase{"link_to_a_device",
                 [](const TempDir& d) {
                     fs::create_symlink("/dev/urandom", d.path() / "m.kss");
                     return (d.path() / "m.kss").string();
                 },
                 EINVAL, "Is a character device, not a regular file"},
        OpenCase{"socket",
                 [](const TempDir& d) {
                     const std::string p = (d.path() / "m.kss").string();
                     sockaddr_un address{};
                     address.sun_family = AF_UNIX;
                     std::copy(p.begin(), p.end(), address.sun_path);
                     const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                     ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
                     ::close(fd);
                     return p;
                 },
                 EINVAL, "Is a socket, not a regular file"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// Root reads a file of mode 000, so the run goes as an ordinary user. The files on either
// side of the locked one are read by that user: only the locked file's mode refuses.
TEST(OpenFailure, UnreadableForTheUser)
{
    TempDir dir;
    openToEveryone(dir.path());
    const Bytes frame = dataFrame(5, 204, {7, 0});
    const std::string a = dir.write("a.kss", capture({frame}));
    const std::string locked = dir.write("locked.kss", capture({frame}));
    const std::string z = dir.write("z.kss", capture({frame}));
    fs::permissions(locked, fs::perms::none);
    const int result = asUnprivilegedUser([&] {
        Session s{"C"};
        RunHooks hooks;
        hooks.session = &s;
        s.setHooks(&hooks);
        s.openFiles({z, locked, a});
        const bool asExpected = hooks.errors.size() == 1 && hooks.errors[0].path == locked &&
                                hooks.errors[0].reason == "Permission denied" && s.store()[895].Count == 2;
        return asExpected ? hooks.errors[0].code : 0;
    });
    EXPECT_EQ(result, EACCES);
}

// The window yields before each file; a capture deleted then is reported when its turn comes.
TEST(OpenFailure, CaptureDeletedWhileTheRunYieldsBeforeIt)
{
    class DeletingHooks : public RunHooks {
    public:
        std::string victim;
        bool yieldToEvents() override
        {
            if (session->CurrentFile() == victim) fs::remove(victim);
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
    EXPECT_EQ(s.store()[895].Count, 2);
}

// --------------------------------------------------------------- a run that is stopped

// A capture of equal 10-byte frames (FEND, 8 bytes, FEND): where a read ends shows in the
// count of frames before it.
Bytes tenByteFrames(std::size_t frames)
{
    Bytes out;
    out.reserve(frames * 10);
    for (std::size_t i = 0; i < frames; ++i) {
        out.push_back(FEND);
        out.push_back(0);  // a data frame
        for (int k = 0; k < 7; ++k) out.push_back(static_cast<std::uint8_t>(0x41 + k));
        out.push_back(FEND);
    }
    return out;
}

struct Stopper : RunHooks {
    std::vector<std::pair<std::int64_t, std::int64_t>> reports;  // (done, size)
    std::size_t stopAfter = 0;                                   // 0: never
    bool readProgress(std::int64_t done, std::int64_t size) override
    {
        reports.emplace_back(done, size);
        return stopAfter == 0 || reports.size() < stopAfter;
    }
};

// The reader reports after each megabyte it reads, with the file's size.
TEST(StoppedRun, ProgressIsReportedAfterEachPieceOfTheFile)
{
    TempDir dir;
    // 300,000 frames of 10 bytes: 3,000,000 bytes, three pieces of 1 MiB.
    const std::string path = dir.write("big.kss", tenByteFrames(300'000));
    Session s{"C"};
    Stopper hooks;
    hooks.session = &s;
    s.setHooks(&hooks);
    s.openFiles({path});
    const std::vector<std::pair<std::int64_t, std::int64_t>> expected = {
        {1'048'576, 3'000'000}, {2'097'152, 3'000'000}, {3'000'000, 3'000'000}};
    EXPECT_EQ(hooks.reports, expected);
    EXPECT_EQ(s.frame().FrameCount, 300'000);
    s.setHooks(nullptr);
}

// Stopped after the first megabyte: the 104,857 whole frames in it stay (the 104,858th,
// cut by the end of the piece, is dropped), the run shows channel 888 as after any file,
// and the files after it are not read.
TEST(StoppedRun, KeepsWhatWasReadAndReadsNoFurther)
{
    TempDir dir;
    const std::string a = dir.write("a.kss", tenByteFrames(300'000));
    const std::string b = dir.write("b.kss", capture({rebootCount(1)}));
    Session s{"C"};
    Stopper hooks;
    hooks.session = &s;
    hooks.stopAfter = 1;
    s.setHooks(&hooks);
    s.openFiles({b, a});
    EXPECT_EQ(hooks.reports.size(), 1u);
    EXPECT_EQ(s.frame().FrameCount, 104'857);
    EXPECT_EQ(s.log().size(), 104'857u);
    EXPECT_EQ(s.log().hexLine(104'856), "41 42 43 44 45 46 47 ");
    EXPECT_EQ(hooks.selectedAfter, std::vector<std::string>{a});
    EXPECT_EQ(s.CurrentFile(), a);
    EXPECT_EQ(s.summary().filesRead, 1);
    EXPECT_EQ(s.store()[895].Count, 0) << "b.kss, after the stop, was not read";
    s.setHooks(nullptr);
}

// A frame bigger than a read is held by the reader and then by the log: the same bytes, not
// a copy of them. The frame handed on is the one the log shows.
TEST(StoppedRun, AFrameOfSeveralReadsIsHeldOnce)
{
    struct Watcher : SessionHooks {
        const std::uint8_t* handedOn = nullptr;
        std::size_t length = 0;
        PerFrameCalls perFrameCalls() const override { return {true, false}; }
        void frameHandled(const FrameEvent& e) override
        {
            handedOn = e.bytes.data();
            length = e.bytes.size();
        }
    };
    TempDir dir;
    Bytes huge(3'000'000, 0x41);
    huge[0] = 0;
    huge[1'500'000] = FESC;  // and an escape in it, undone where the reader collects it
    huge[1'500'001] = TFESC;
    Session s{"C"};
    Watcher w;
    s.setHooks(&w);
    s.openFiles({dir.write("huge.kss", framed(huge, false))});
    ASSERT_EQ(s.log().size(), 1u);
    EXPECT_EQ(w.length, 2'999'999u);
    EXPECT_EQ(s.log().hexBytes(0).size(), 2'999'998u);
    EXPECT_EQ(s.log().hexBytes(0).data(), w.handedOn + 1);
    EXPECT_EQ(s.log().hexBytes(0)[1'499'999], FESC);
    s.setHooks(nullptr);
}

// --------------------------------------------------------------- the run itself

struct Recorder : SessionHooks {
    std::vector<std::string> events;
    int yieldsAllowed = 1000;
    bool yieldToEvents() override
    {
        events.push_back("yield");
        return --yieldsAllowed >= 0;
    }
    void openError(const std::string& path, int code, const std::string&) override
    {
        events.push_back("error " + path.substr(path.rfind('/') + 1) + " " + std::to_string(code));
    }
    void drawChart(int channel) override { events.push_back("chart " + std::to_string(channel)); }
};

TEST(OpenRun, ReadsSortedSelectsBatteryAfterEachFileAndGoesOnAfterErrors)
{
    TempDir dir;
    Session s{"C"};
    Recorder hooks;
    s.setHooks(&hooks);
    const std::string b = dir.write("b.kss", capture({timestampFrame("2017-06-26 16:24:01"), obcStatus(0x22)}));
    const std::string a = dir.write("a.kss", capture({timestampFrame("2017-06-26 16:24:00"), obcStatus(0x11)}));
    const std::string gone = (dir.path() / "c.kss").string();
    s.openFiles({b, gone, a});
    EXPECT_EQ(s.List3(), (std::vector<std::string>{a, b, gone}));
    EXPECT_EQ(s.CurrentFile(), gone);  // the last entry, although it could not be read
    EXPECT_EQ(s.StatusText(), gone);
    EXPECT_EQ(hooks.events, (std::vector<std::string>{"yield", "chart 888", "yield", "chart 888", "yield",
                                                      "error c.kss " + std::to_string(ENOENT)}));
    EXPECT_EQ(s.store()[888].Count, 2);
    EXPECT_EQ(s.store()[888].value(1), 0x11);  // a.kss first
    EXPECT_EQ(s.view().Text1[888], "17");
    s.setHooks(nullptr);
}

// The window closed during a yield: the run stops before the next file.
TEST(OpenRun, StopsWhenTheYieldSaysSo)
{
    TempDir dir;
    Session s{"C"};
    Recorder hooks;
    hooks.yieldsAllowed = 1;
    s.setHooks(&hooks);
    s.openFiles({dir.write("a.kss", capture({rebootCount(1)})), dir.write("b.kss", capture({rebootCount(2)}))});
    EXPECT_EQ(hooks.events, (std::vector<std::string>{"yield", "chart 888", "yield"}));
    EXPECT_EQ(s.store()[895].Count, 1);
    EXPECT_EQ(s.summary().filesTried, 1);
    s.setHooks(nullptr);
}

TEST(OpenRun, ReadingAgainGivesTheSameStoreAndLogsTwice)
{
    TempDir dir;
    Session s{"C"};
    const std::string a = dir.write("a.kss", capture({obcStatus(0x11)}));
    s.openFiles({a});
    s.moveScroller(1);
    const std::string first = s.view().Text1[888];
    s.beginOpenCommand();
    EXPECT_EQ(s.view().Text1[888], "");
    s.readSelection();  // a cancelled dialog reads the previous selection again
    EXPECT_EQ(s.view().Text1[888], first);
    EXPECT_EQ(s.store()[888].Count, 1);
    EXPECT_EQ(s.log().size(), 2u);
}

TEST(OpenRun, TimestampThenDataFrameOfAFile)
{
    TempDir dir;
    Bytes data = dataFrame(0, 0);
    data.push_back(0);  // 21 bytes
    Session s;
    s.openFiles({dir.write("a.kss", capture({timestampFrame("2017-06-26 16:24:00"), data}))});
    EXPECT_EQ(s.frame().FrameTimestamp.view(), "2017-06-26 16:24:00");
    EXPECT_EQ(s.frame().FrameCount, 1);
    EXPECT_EQ(s.frame().FrameLength, 21);
    EXPECT_EQ(s.log().size(), 1u);
}

// An empty capture reads fine and leaves the frame state as the frames before left it.
TEST(OpenRun, EmptyFileChangesNothingButTheCount)
{
    TempDir dir;
    Session s;
    s.handleFrame(timestampFrame("2017-06-26 16:24:00"));
    s.handleFrame(rebootCount(1));
    s.openFiles({dir.write("empty.kss", {})});
    EXPECT_EQ(s.frame().FrameLength, 22);
    EXPECT_EQ(s.frame().FrameCount, 0);
    EXPECT_EQ(s.frame().FrameTimestamp.view(), "2017-06-26 16:24:00");
    EXPECT_EQ(s.summary().filesRead, 1);
}

}  // namespace
