// corvane-decode --series and --channels from the outside: the rows of a worked capture
// whole, on standard output and in a file, beside the other outputs; usage errors; and that
// asking for the series changes nothing else the program prints or writes.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "RunDecode.h"
#include "TestFrames.h"

namespace {

using namespace corvane::testing;

RunOptions inFolder(const TempDir& dir)
{
    RunOptions o;
    o.workingDirectory = dir.path().string();
    return o;
}

// A timestamp, a reboot count, a pressure message, a second timestamp, an RX uptime text,
// then a timestamp that is no time and a reboot count under it.
Bytes workedCapture()
{
    return capture({timestampFrame("2017-06-26 16:00:09"), rebootCount(7),
                    dataFrame(85, 170, {0x10, 0x27, 0x20, 0x4E, 0x19, 0}), timestampFrame("2017-06-26 16:00:12"),
                    dataFrame(38, 64, {5, 4, 3, 2}), timestampFrame("2017-13-01 00:00:00"), rebootCount(8)});
}

const std::string kHeader = "time_utc,frame,channel,caption,unit,value,text\r\n";
const std::string kWorkedRows =
    "2017-06-26T16:00:09Z,1,895,Reboot Counts,,7,\r\n"
    "2017-06-26T16:00:09Z,2,400,Pressure,,10000,\r\n"
    "2017-06-26T16:00:09Z,2,401,max Pressure,,20000,\r\n"
    "2017-06-26T16:00:09Z,2,402,Temperature,,25,\r\n"
    "2017-06-26T16:00:12Z,3,966,RX Uptime,,,2d 03:04:05\r\n"
    ",4,895,Reboot Counts,,8,\r\n";

TEST(SeriesCommand, WorkedCaptureOnStandardOutput)
{
    TempDir dir;
    const std::string pass = dir.write("pass.kss", workedCapture());
    const Result r = runDecode({"--series", "-", pass});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, kHeader + kWorkedRows);

    const Result some = runDecode({"--series", "-", "--channels", "966, 400-401", pass});
    EXPECT_EQ(some.out, kHeader +
                            "2017-06-26T16:00:09Z,2,400,Pressure,,10000,\r\n"
                            "2017-06-26T16:00:09Z,2,401,max Pressure,,20000,\r\n"
                            "2017-06-26T16:00:12Z,3,966,RX Uptime,,,2d 03:04:05\r\n");
}

// A file name is taken from the working folder, and the status line names the whole path,
// as the reports' do; without --log, --hex or reports that line is all standard output holds.
TEST(SeriesCommand, WorkedCaptureIntoAFile)
{
    TempDir dir;
    const std::string pass = dir.write("pass.kss", workedCapture());
    const std::string file = (dir.path() / "out" / "series.csv").string();
    QDir().mkpath(QString::fromStdString((dir.path() / "out").string()));
    const Result r = runDecode({"--series", "out/series.csv", "--channels", "895", pass}, inFolder(dir));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, file + " has been written\n");
    EXPECT_EQ(readFile(file), kHeader +
                                  "2017-06-26T16:00:09Z,1,895,Reboot Counts,,7,\r\n"
                                  ",4,895,Reboot Counts,,8,\r\n");
}

// On standard output the log's lines come first, then the hex lines, then the series; the
// reports' status lines go to standard error, so that nothing follows the series.
TEST(SeriesCommand, OrderOfOutputsOnStandardOutput)
{
    TempDir dir;
    const std::string pass = dir.write("pass.kss", workedCapture());
    const Result log = runDecode({"--log", pass});
    const Result hex = runDecode({"--hex", pass});
    ASSERT_EQ(linesOf(log.out).size(), 4u);
    const Result r = runDecode({"--tlm", "--csv", "--log", "--hex", "--series", "-", pass});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, log.out + hex.out + kHeader + kWorkedRows);
    EXPECT_EQ(r.err, "corvane-decode: " + (dir.path() / "pass.tlm").string() +
                         " has been written\n"
                         "corvane-decode: " +
                         (dir.path() / "pass.csv").string() + " has been written\n");
}

struct UsageCase {
    const char* name;
    std::vector<std::string> options;
    std::string error;
};

class SeriesUsage : public ::testing::TestWithParam<UsageCase> {};

// Refused before anything is read or written: a message, exit status 2, no file.
TEST_P(SeriesUsage, IsRefusedWithAMessage)
{
    const UsageCase& c = GetParam();
    TempDir dir;
    std::vector<std::string> args = c.options;
    args.push_back(dir.write("pass.kss", workedCapture()));
    const Result r = runDecode(args, inFolder(dir));
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "corvane-decode: " + c.error + "\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(QDir(QString::fromStdString(dir.path().string())).entryList(QDir::Files),
              QStringList{QStringLiteral("pass.kss")});
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, SeriesUsage,
    ::testing::Values(
        UsageCase{"channels_without_series", {"--channels", "888"}, "--channels chooses the channels of --series; give --series too"},
        UsageCase{"empty_file_name", {"--series", ""}, "--series needs a file name, or - for standard output"},
        UsageCase{"empty_list", {"--series", "s.csv", "--channels", " "}, "--channels: no channels given (for example 888,959-965)"},
        UsageCase{"a_word", {"--series", "s.csv", "--channels", "888,battery"}, "--channels: \"battery\" is not a channel number"},
        UsageCase{"beyond_the_last", {"--series", "s.csv", "--channels", "968"}, "--channels: channel 968 is out of range (0 to 967)"},
        UsageCase{"never_recorded", {"--series", "s.csv", "--channels", "88"}, "--channels: channel 88 is never recorded"},
        UsageCase{"backwards", {"--series", "-", "--channels", "965-959"}, "--channels: the range \"965-959\" runs backwards"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// The series is never written over a capture of the run; the failure says why, on standard
// error, with exit status 1.
TEST(SeriesCommand, NeverReplacesACapture)
{
    TempDir dir;
    const Bytes bytes = workedCapture();
    const std::string a = dir.write("a.kss", bytes), b = dir.write("b.kss", bytes);
    const Result r = runDecode({"--series", b, a, b});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "corvane-decode: " + b + " could not be written: it is a capture file\n");
    EXPECT_EQ(readFile(b), std::string(bytes.begin(), bytes.end()));
}

// Standard output that cannot take the series (a full disk) fails the run.
TEST(SeriesCommand, FullStandardOutputIsAFailure)
{
    TempDir dir;
    const std::string pass = dir.write("pass.kss", workedCapture());
    const std::string out = (dir.path() / "stdout.csv").string();
    RunOptions fullDisk;
    fullDisk.stdoutPath = out;
    fullDisk.fileSizeLimit = 100;
    const Result r = runDecode({"--series", "-", pass}, fullDisk);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "corvane-decode: standard output: File too large\n");
    EXPECT_EQ(readFile(out), (kHeader + kWorkedRows).substr(0, 100));
}

#ifdef CORVANE_GEN
// Every other output of runs whose channels fill (20,000 frames, clean and awkward), byte
// for byte the same with the series written beside them.
TEST(SeriesCommand, LeavesEveryOtherOutputAsItWas)
{
    TempDir dir;
    for (const char* kind : {"", "--awkward"}) {
        SCOPED_TRACE(kind);
        const std::string plain = (dir.path() / "plain").string(), with = (dir.path() / "with").string();
        std::filesystem::remove_all(plain);
        std::filesystem::remove_all(with);
        std::filesystem::create_directories(plain);
        std::filesystem::create_directories(with);
        const std::string gen = std::string(CORVANE_GEN) + " " + kind + " --frames 20000 --seed 5 ";
        ASSERT_EQ(std::system((gen + plain + "/pass.kss >/dev/null").c_str()), 0);
        std::filesystem::copy_file(plain + "/pass.kss", with + "/pass.kss");

        const std::vector<std::string> options = {"--log", "--hex", "--tlm", "--csv", "--record", "999"};
        const Result a =
            runDecode({options[0], options[1], options[2], options[3], options[4], options[5], plain + "/pass.kss"});
        const Result b = runDecode({options[0], options[1], options[2], options[3], options[4], options[5], "--series",
                                    with + "/series.csv", with + "/pass.kss"});
        ASSERT_EQ(a.exitCode, 0) << a.err;
        ASSERT_EQ(b.exitCode, 0) << b.err;
        std::string expected = a.out;
        for (std::size_t at; (at = expected.find(plain)) != std::string::npos;)
            expected.replace(at, plain.size(), with);
        expected += with + "/series.csv has been written\n";
        EXPECT_TRUE(b.out == expected) << "standard output differs";
        EXPECT_TRUE(readFile(plain + "/pass.tlm") == readFile(with + "/pass.tlm"));
        EXPECT_TRUE(readFile(plain + "/pass.csv") == readFile(with + "/pass.csv"));
        EXPECT_GT(readFile(with + "/series.csv").size(), readFile(with + "/pass.csv").size());
    }
}
#endif

}  // namespace
