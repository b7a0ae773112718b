// corvane-decode from the outside: what it prints and returns when a capture is hostile, a
// path cannot be opened or a report cannot be written (the cases themselves are tested in
// the core; here, how the program reports them), and every capture fingerprinted before
// and after each command.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "RunDecode.h"
#include "intake/KissEncoder.h"

namespace {

using namespace corvane::testing;
using Bytes = std::vector<std::uint8_t>;

// Content, inode and modification time: a capture rewritten, replaced by a rename or merely
// touched would differ.
struct Fingerprint {
    QByteArray sha256;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t mtimeNs = 0;
    bool operator==(const Fingerprint&) const = default;
};

Fingerprint fingerprint(const std::string& path)
{
    Fingerprint f;
    QFile file(QString::fromStdString(path));
    if (file.open(QIODevice::ReadOnly)) f.sha256 = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        f.inode = st.st_ino;
        f.size = st.st_size;
        f.mtimeNs = std::int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec;
    }
    return f;
}

// A folder per test, removed afterwards.
class Folder {
public:
    Folder() { dir_.setAutoRemove(true); }
    std::string path(const std::string& name = {}) const
    {
        const std::string root = dir_.path().toStdString();
        return name.empty() ? root : root + "/" + name;
    }
    std::string write(const std::string& name, const Bytes& bytes) const
    {
        QFile f(QString::fromStdString(path(name)));
        f.open(QIODevice::WriteOnly);
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        f.close();
        return path(name);
    }
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const QString& n :
             QDir(dir_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
            out.push_back(n.toStdString());
        return out;
    }

private:
    QTemporaryDir dir_;
};

std::string readAll(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    f.open(QIODevice::ReadOnly);
    return f.readAll().toStdString();
}

Bytes framed(const Bytes& frame) { return corvane::encodeKiss(frame); }

// A timestamp frame and an OBC status frame whose battery field holds `battery`.
Bytes obcCapture(std::uint8_t battery)
{
    Bytes stamp{9};
    for (char c : std::string("2017-06-26 16:00:00")) stamp.push_back(static_cast<std::uint8_t>(c));
    Bytes data(40, 0);
    data[17] = 5;  // application ID at position 18
    data[18] = 1;  // message ID at position 19
    data[25] = battery;
    Bytes out = framed(stamp);
    const Bytes d = framed(data);
    out.insert(out.end(), d.begin(), d.end());
    return out;
}

std::string summaryValue(const std::string& out, const std::string& label)
{
    for (const std::string& line : linesOf(out))
        if (line.rfind(label, 0) == 0) {
            const std::size_t v = line.find_first_not_of(' ', label.size());
            return v == std::string::npos ? std::string() : line.substr(v);
        }
    return "(no " + label + " line)";
}

// --------------------------------------------------------------- a hostile capture

// A free-text message (5/176) of 100,000 bytes: longer than a 16-bit length can hold.
Bytes hugeFrame()
{
    Bytes f(100'000, 'x');
    f[0] = 0;
    f[17] = 5;
    f[18] = 176;
    return framed(f);
}

// Every output of one frame too long for any 16-bit length: the summary, the log's two
// lines, both reports, and the capture left alone.
TEST(HostileCapture, OneFrameOf100000BytesThroughEveryOutput)
{
    Folder dir;
    const std::string path = dir.write("hostile.kss", hugeFrame());
    const Fingerprint before = fingerprint(path);

    const Result summary = runDecode({path});
    ASSERT_EQ(summary.exitCode, 0) << summary.err;
    EXPECT_EQ(summary.err, "");
    EXPECT_EQ(summaryValue(summary.out, "files read:"), "1 of 1");
    EXPECT_EQ(summaryValue(summary.out, "data frames:"), "1");

    const Result all = runDecode({"--log", "--hex", "--tlm", "--csv", "--record", "2", path});
    ASSERT_EQ(all.exitCode, 0) << all.err;
    const std::vector<std::string> lines = linesOf(all.out);
    ASSERT_EQ(lines.size(), 4u) << "a summary and a hex line, then the two reports";
    EXPECT_EQ(lines[1].size(), 99'999u * 3);
    EXPECT_EQ(lines[2], dir.path("hostile.tlm") + " has been written");
    EXPECT_EQ(lines[3], dir.path("hostile.csv") + " has been written");
    EXPECT_EQ(linesOf(readAll(dir.path("hostile.csv"))).size(), 2u);
    EXPECT_EQ(fingerprint(path), before);
}

// --------------------------------------------------------------- a path that cannot be opened

// The path and the system's reason on standard error, the run going on with the captures on
// either side, and exit status 1 at the end.
TEST(OpenFailure, NamesThePathAndReasonAndReadsTheRest)
{
    Folder dir;
    const std::string a = dir.write("a.kss", obcCapture(11));
    const std::string z = dir.write("z.kss", obcCapture(22));
    const std::string missing = dir.path("m.kss");
    const Result r = runDecode({z, missing, a});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "corvane-decode: " + missing + ": No such file or directory (error 2)\n");
    EXPECT_EQ(summaryValue(r.out, "files read:"), "2 of 3");
    EXPECT_EQ(summaryValue(r.out, "data frames:"), "2");
}

// --------------------------------------------------------------- two outputs, one file

// Two outputs of a run that name one file would be written one over the other, both said
// "written". A usage error instead, before anything is read or written: the folder holds the
// captures and nothing else afterwards, and a report there before is left as it was.
struct ClashCase {
    const char* name;
    std::vector<std::string> args;  // "@" before a name puts it in the test's folder
    const char* says;
};

class SameFile : public ::testing::TestWithParam<ClashCase> {};

TEST_P(SameFile, IsAUsageErrorBeforeAnythingIsWritten)
{
    Folder dir;
    dir.write("a.kss", obcCapture(11));
    dir.write("pass.kss", obcCapture(22));
    dir.write("old.csv", {'k', 'e', 'p', 't', '\n'});
    std::vector<std::string> args = GetParam().args;
    for (std::string& a : args)
        if (a.starts_with('@')) a = dir.path(a.substr(1));
    RunOptions in;
    in.workingDirectory = dir.path();
    const Result r = runDecode(args, in);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find(GetParam().says), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"a.kss", "old.csv", "pass.kss"}));
    EXPECT_EQ(readAll(dir.path("old.csv")), "kept\n");
}

// The reports go beside the last capture in the order of the paths (pass.kss after a.kss).
// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, SameFile, ::testing::Values(
    ClashCase{"csv_and_series",          {"--csv", "--series", "@pass.csv", "@a.kss", "@pass.kss"},
                                         "--csv and --series both name "},
    ClashCase{"tlm_and_series",          {"--tlm", "--series", "@pass.tlm", "@pass.kss"},
                                         "--tlm and --series both name "},
    ClashCase{"series_by_a_relative_name", {"--csv", "--series", "./pass.csv", "@pass.kss"},
                                         "--csv and --series both name "},
    ClashCase{"series_through_a_dotdot", {"--csv", "--series", "@sub/../pass.csv", "@pass.kss"},
                                         "--csv and --series both name "},
    ClashCase{"series_over_a_kept_report", {"--csv", "--series", "@old.csv", "@a.kss", "@old.kss"},
                                         "--csv and --series both name "}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// Each output with a file of its own is no clash, the series beside the reports included.
TEST(SameFile, OutputsWithFilesOfTheirOwnAreWritten)
{
    Folder dir;
    const std::string pass = dir.write("pass.kss", obcCapture(22));
    const Result r = runDecode({"--csv", "--tlm", "--series", dir.path("series.csv"), pass});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"pass.csv", "pass.kss", "pass.tlm", "series.csv"}));
}

// --------------------------------------------------------------- reports that cannot be written

// A full disk: each report fails on its own and says so on standard error; nothing claims to
// have been written, the exit status is 1, and the previous reports stay as they were.
TEST(ReportFailure, EachIsReportedOnStandardError)
{
    Folder dir;
    const std::string capture = dir.write("pass.kss", obcCapture(44));
    ASSERT_EQ(runDecode({"--tlm", "--csv", capture}).exitCode, 0);
    const std::string tlm = readAll(dir.path("pass.tlm")), csv = readAll(dir.path("pass.csv"));
    const std::vector<std::string> namesBefore = dir.names();

    RunOptions diskFull;
    diskFull.fileSizeLimit = 100;
    const Result r = runDecode({"--tlm", "--csv", "--record", "1", capture}, diskFull);
    EXPECT_EQ(r.exitCode, 1);
    const std::vector<std::string> err = linesOf(r.err);
    ASSERT_EQ(err.size(), 2u) << r.err;
    EXPECT_EQ(err[0].rfind("corvane-decode: " + dir.path("pass.tlm") + " could not be written: ", 0), 0u) << err[0];
    EXPECT_EQ(err[1].rfind("corvane-decode: " + dir.path("pass.csv") + " could not be written: ", 0), 0u) << err[1];
    EXPECT_EQ(r.out.find("has been written"), std::string::npos);
    EXPECT_EQ(dir.names(), namesBefore) << "no temporary file left behind";
    EXPECT_EQ(readAll(dir.path("pass.tlm")), tlm);
    EXPECT_EQ(readAll(dir.path("pass.csv")), csv);
}

// Reports whose names are links, put into a shared folder by someone else: neither report is
// written, the files the links point to (one of them a capture outside the run) stay as they
// were, each refusal is named on standard error, and the exit status is 1.
TEST(ReportFailure, ALinkUnderAReportsNameIsRefused)
{
    Folder dir;
    const std::string capture = dir.write("pass.kss", obcCapture(44));
    const std::string victim = dir.write("victim.txt", {'k', 'e', 'e', 'p'});
    const std::string other = dir.write("other.kss", obcCapture(45));
    ASSERT_EQ(::symlink(victim.c_str(), dir.path("pass.tlm").c_str()), 0);
    ASSERT_EQ(::symlink(other.c_str(), dir.path("pass.csv").c_str()), 0);
    const Fingerprint otherBefore = fingerprint(other);

    const Result r = runDecode({"--tlm", "--csv", capture});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "corvane-decode: " + dir.path("pass.tlm") + " could not be written: it is a symbolic link\n" +
                         "corvane-decode: " + dir.path("pass.csv") + " could not be written: it is a symbolic link\n");
    EXPECT_EQ(r.out.find("has been written"), std::string::npos);
    EXPECT_EQ(readAll(victim), "keep");
    EXPECT_EQ(fingerprint(other), otherBefore);
    char target[4096] = {};
    ASSERT_GT(::readlink(dir.path("pass.tlm").c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(std::string(target), victim);
}

// --------------------------------------------------------------- paths that are no regular file

// A named pipe and a device among the captures: each is refused at once with its reason, and
// the run reads the captures beside them. Nothing waits for a writer or reads without end.
TEST(OpenFailure, PipesAndDevicesAreRefusedAtOnce)
{
    Folder dir;
    const std::string a = dir.write("a.kss", obcCapture(11));
    const std::string pipe = dir.path("m.kss");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string z = dir.write("z.kss", obcCapture(22));
    const Result r = runDecode({z, pipe, "/dev/zero", a});
    EXPECT_EQ(r.exitCode, 1);
    const std::string device = "corvane-decode: /dev/zero: Is a character device, not a regular file (error 22)\n";
    EXPECT_EQ(r.err, device + "corvane-decode: " + pipe + ": Is a named pipe, not a regular file (error 22)\n");
    EXPECT_EQ(summaryValue(r.out, "files read:"), "2 of 4");
    EXPECT_EQ(summaryValue(r.out, "data frames:"), "2");
}

// A folder given as the capture (as a shell completes "d1/"): its open error, then each
// report refused for want of a file name, and no hidden ".tlm" or ".csv" in the folder.
TEST(ReportFailure, AFolderHasNoNameForAReport)
{
    Folder dir;
    QDir(QString::fromStdString(dir.path())).mkdir(QStringLiteral("d1"));
    const std::string d1 = dir.path("d1") + "/";
    RunOptions inFolder;
    inFolder.workingDirectory = dir.path();
    const Result r = runDecode({"--tlm", "--csv", "d1/"}, inFolder);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "corvane-decode: " + d1 + ": Is a directory (error 21)\n" + "corvane-decode: " + d1 +
                         ".tlm could not be written: the capture has no file name\n" + "corvane-decode: " + d1 +
                         ".csv could not be written: the capture has no file name\n");
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(QDir(QString::fromStdString(d1)).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

// --------------------------------------------------------------- standard output that fails

struct StdoutCase {
    const char* name;
    std::vector<std::string> options;
};

class StandardOutput : public ::testing::TestWithParam<StdoutCase> {};

// Every kind of output into a full device: the system's reason on standard error, exit 1.
TEST_P(StandardOutput, AFullDeviceIsAnError)
{
    Folder dir;
    std::vector<std::string> args = GetParam().options;
    args.push_back(dir.write("pass.kss", obcCapture(12)));
    RunOptions full;
    full.stdoutPath = "/dev/full";
    const Result r = runDecode(args, full);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "corvane-decode: standard output: No space left on device\n");
}

// A reader that went away ends the program by SIGPIPE, as it ends any filter.
TEST_P(StandardOutput, AClosedPipeEndsItBySigpipe)
{
    Folder dir;
    std::vector<std::string> args = GetParam().options;
    args.push_back(dir.write("pass.kss", obcCapture(12)));
    RunOptions closed;
    closed.stdoutClosedPipe = true;
    const Result r = runDecode(args, closed);
    EXPECT_EQ(r.exitCode, 128 + SIGPIPE);
    EXPECT_EQ(r.err, "");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, StandardOutput,
    ::testing::Values(StdoutCase{"summary", {}}, StdoutCase{"log", {"--log"}}, StdoutCase{"hex", {"--hex"}},
                      StdoutCase{"report_status_line", {"--tlm"}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// --------------------------------------------------------------- values the CSV lacks

// n reboot-count frames: 895 is full after the 1000th.
Bytes rebootCounts(int n)
{
    Bytes data(22, 0);
    data[17] = 5;    // application ID at position 18
    data[18] = 204;  // message ID at position 19
    data[20] = 7;
    Bytes out;
    for (int i = 0; i < n; ++i) {
        const Bytes d = framed(data);
        out.insert(out.end(), d.begin(), d.end());
    }
    return out;
}

// Said once, on standard error, after the CSV export that lacks them, with where to get them
// all; standard output and the exit status are those of a good export.
TEST(ValuesNotKept, NamedOnceAfterTheCsvExport)
{
    Folder dir;
    const std::string full = dir.write("full.kss", rebootCounts(1003));
    const std::string csv = dir.path("full.csv");
    const Result r = runDecode({"--tlm", "--csv", full});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, dir.path("full.tlm") + " has been written\n" + csv + " has been written\n");
    EXPECT_EQ(r.err, "corvane-decode: " + csv +
                         ": 3 values of channel 895 were not kept (a channel keeps 1000 samples); the time-series "
                         "export has every value: corvane-decode --series FILE.csv\n");

    // Nothing to say without a CSV export, or with every value kept.
    EXPECT_EQ(runDecode({"--tlm", full}).err, "");
    EXPECT_EQ(runDecode({"--csv", dir.write("kept.kss", rebootCounts(1000))}).err, "");
}

// --------------------------------------------------------------- captures are never changed

struct CommandCase {
    const char* name;
    std::vector<std::string> options;
    bool withCollidingNames;  // captures named like the reports of the run
    int exitCode;
};

class EveryCommand : public ::testing::TestWithParam<CommandCase> {};

TEST_P(EveryCommand, LeavesEveryCaptureAsItWas)
{
    const CommandCase& c = GetParam();
    Folder dir;
    std::vector<std::string> captures = {dir.write("pass.kss", obcCapture(55)), dir.write("pass2.kss", hugeFrame())};
#ifdef CORVANE_GEN
    const std::string generated = dir.path("awkward.kss");
    ASSERT_EQ(std::system(
                  (std::string(CORVANE_GEN) + " --awkward --frames 200 --seed 7 " + generated + " >/dev/null").c_str()),
              0);
    captures.push_back(generated);
#endif
    if (c.withCollidingNames) {
        // The last capture of the run (the one reports are named after) would be its own
        // TLM report, and another capture of the run its CSV export.
        captures.push_back(dir.write("zz.tlm", obcCapture(66)));
        captures.push_back(dir.write("zz.csv", obcCapture(77)));
        captures.push_back(dir.write("zz.tlm.kss", obcCapture(88)));
    }
    std::vector<Fingerprint> before;
    for (const std::string& p : captures) before.push_back(fingerprint(p));

    std::vector<std::string> args = c.options;
    args.insert(args.end(), captures.begin(), captures.end());
    const Result r = runDecode(args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    for (std::size_t i = 0; i < captures.size(); ++i) EXPECT_EQ(fingerprint(captures[i]), before[i]) << captures[i];
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, EveryCommand,
    ::testing::Values(CommandCase{"summary", {}, false, 0}, CommandCase{"log", {"--log"}, false, 0},
                      CommandCase{"hex", {"--hex"}, false, 0}, CommandCase{"tlm", {"--tlm"}, false, 0},
                      CommandCase{"csv", {"--csv"}, false, 0},
                      CommandCase{"everything_at_a_record", {"--log", "--hex", "--tlm", "--csv", "--record", "3"}, false, 0},
                      CommandCase{"record_beyond_the_last", {"--record", "2000000000", "--tlm"}, false, 0},
                      CommandCase{"reports_named_like_captures", {"--tlm", "--csv"}, true, 1}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace
