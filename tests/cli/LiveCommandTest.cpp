// corvane-decode --kiss from the outside, against a TNC in this process (a KISS server on
// TCP, a pseudo-terminal as a serial TNC): what it prints while frames come and at the end,
// how it ends (the TNC closing, a signal, a lost connection), and that a live run prints and
// writes exactly what reading its recorded capture afterwards does.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <unistd.h>

#include <QProcess>
#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <ostream>

#include "StationTestSupport.h"

using namespace corvane;
using namespace corvane::testing;

namespace {

template <class Case>
requires requires(const Case& c) { c.name; }
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

QStringList qargs(const std::vector<std::string>& args)
{
    QStringList out;
    for (const std::string& a : args) out << QString::fromStdString(a);
    return out;
}

// corvane-decode running while this process's event loop serves the TNC.
class Decode {
public:
    explicit Decode(const std::vector<std::string>& args)
    {
        QObject::connect(&p_, &QProcess::readyReadStandardOutput, [this] { out += p_.readAllStandardOutput(); });
        QObject::connect(&p_, &QProcess::readyReadStandardError, [this] { err += p_.readAllStandardError(); });
        p_.start(QStringLiteral(CORVANE_DECODE), qargs(args));
        p_.waitForStarted();
    }
    ~Decode()
    {
        if (p_.state() != QProcess::NotRunning) {
            p_.kill();
            p_.waitForFinished();
        }
    }
    bool finish(int timeoutMs = 60000)
    {
        if (!waitUntil([this] { return p_.state() == QProcess::NotRunning; }, timeoutMs)) return false;
        out += p_.readAllStandardOutput();
        err += p_.readAllStandardError();
        return true;
    }
    void signal(int sig) { ::kill(static_cast<pid_t>(p_.processId()), sig); }
    int exitCode() const { return p_.exitStatus() == QProcess::NormalExit ? p_.exitCode() : -1; }
    int lines() const { return static_cast<int>(out.count('\n')); }
    bool said(const char* text) const { return err.contains(text); }

    QByteArray out, err;

private:
    QProcess p_;
};

// A file run, synchronous: nothing of this process's event loop is needed for it.
QByteArray fileRun(const std::vector<std::string>& args, int* exitCode = nullptr)
{
    QProcess p;
    p.start(QStringLiteral(CORVANE_DECODE), qargs(args));
    p.waitForFinished(60000);
    if (exitCode) *exitCode = p.exitCode();
    return p.readAllStandardOutput();
}

// A live run with --log and --hex gives each frame's two lines in turn; a file run all
// summaries first. This puts the live lines of the first `frames` frames in the file's order.
QByteArray inFileOrder(const QByteArray& live, int frames)
{
    QList<QByteArray> lines = live.split('\n');
    QByteArray out;
    for (int i = 0; i < frames; ++i) out += lines[2 * i] + '\n';
    for (int i = 0; i < frames; ++i) out += lines[2 * i + 1] + '\n';
    out += QList<QByteArray>(lines.begin() + 2 * frames, lines.end()).join('\n');
    return out;
}

std::string tnc(quint16 port) { return "127.0.0.1:" + std::to_string(port); }

// The data frames of a capture, each behind its timestamp frame.
std::vector<Bytes> dataFramesOf(const std::string& path)
{
    const std::string bytes = readFile(path);
    std::vector<Bytes> frames;
    for (Bytes& f : splitKiss(Bytes(bytes.begin(), bytes.end())))
        if (f[0] != 9) frames.push_back(std::move(f));  // 9: a timestamp frame
    return frames;
}

// ---------------------------------------------------------------- the same as the file run

struct Options {
    const char* name;
    std::vector<std::string> args;  // "@" before a name puts it in the test's folder
    bool reports;
};

class SameAsTheCapture : public ::testing::TestWithParam<Options> {};

TEST_P(SameAsTheCapture, StdoutAndReportsEqualAFileRunOfTheSavedCapture)
{
    const Options& o = GetParam();
    const std::vector<Bytes> frames = generatedFrames("--escapes --long --frames 300", 23);
    ASSERT_EQ(frames.size(), 300u);
    FakeTnc server;
    const quint16 port = server.listen();
    server.onConnection = [&](QTcpSocket* s) {
        FakeTnc::sendInPieces(s, kissStream(frames), 5, [s] { s->disconnectFromHost(); });
    };
    TempDir dir;
    const std::string capture = (dir.path() / "pass.kss").string();
    std::vector<std::string> options = o.args;
    for (std::string& a : options)
        if (a.starts_with('@')) a = (dir.path() / a.substr(1)).string();
    std::vector<std::string> args = {"--kiss", tnc(port), "--save", capture};
    args.insert(args.end(), options.begin(), options.end());
    Decode live(args);
    ASSERT_TRUE(live.finish());
    EXPECT_EQ(live.exitCode(), 0) << live.err.toStdString();
    EXPECT_TRUE(live.said(("connected to " + tnc(port)).c_str())) << live.err.toStdString();
    EXPECT_TRUE(dataFramesOf(capture) == frames);
    const std::string tlm = readFile((dir.path() / "pass.tlm").string());
    const std::string csv = readFile((dir.path() / "pass.csv").string());
    const std::string series = readFile((dir.path() / "series.csv").string());

    std::vector<std::string> again = options;
    again.push_back(capture);
    int status = -1;
    const QByteArray file = fileRun(again, &status);
    ASSERT_EQ(status, 0);
    const bool both = std::find(options.begin(), options.end(), "--log") != options.end() &&
                      std::find(options.begin(), options.end(), "--hex") != options.end();
    EXPECT_EQ((both ? inFileOrder(live.out, 300) : live.out).toStdString(), file.toStdString());
    if (o.reports) {
        EXPECT_FALSE(tlm.empty() && csv.empty());
        EXPECT_EQ(tlm, readFile((dir.path() / "pass.tlm").string()));
        EXPECT_EQ(csv, readFile((dir.path() / "pass.csv").string()));
        EXPECT_EQ(series, readFile((dir.path() / "series.csv").string()));
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, SameAsTheCapture, ::testing::Values(
    Options{"log_hex_tlm_csv",      {"--log", "--hex", "--tlm", "--csv"}, true},
    Options{"log_only",             {"--log"},                            false},
    Options{"hex_record_tlm",       {"--hex", "--record", "7", "--tlm"},  true},
    Options{"summary",              {},                                   false},
    Options{"record_past_the_end",  {"--record", "5000", "--tlm"},        true},
    Options{"series_to_stdout",     {"--log", "--series", "-", "--csv"},  true},
    Options{"series_into_a_file",   {"--series", "@series.csv", "--channels", "888,959-965", "--tlm"}, true}),
    [](const ::testing::TestParamInfo<Options>& i) { return std::string(i.param.name); });
// clang-format on

// An existing capture is appended to, and what it held is part of the run: the run's lines,
// summary and reports are those of the whole capture.
TEST(LiveCommand, ExistingCaptureIsContinued)
{
    TempDir dir;
    const std::string capture = (dir.path() / "pass.kss").string();
    ASSERT_EQ(std::system(("'" CORVANE_GEN "' --frames 100 --seed 3 '" + capture + "' >/dev/null").c_str()), 0);
    const std::vector<Bytes> frames = generatedFrames("--frames 50", 4);
    FakeTnc server;
    const quint16 port = server.listen();
    server.onConnection = [&](QTcpSocket* s) {
        FakeTnc::sendInPieces(s, kissStream(frames), 6, [s] { s->disconnectFromHost(); });
    };
    Decode live({"--kiss", tnc(port), "--save", capture, "--log", "--csv"});
    ASSERT_TRUE(live.finish());
    EXPECT_EQ(live.exitCode(), 0) << live.err.toStdString();
    EXPECT_EQ(live.lines(), 151);  // 150 frames, the CSV's line
    const std::string csv = readFile((dir.path() / "pass.csv").string());
    EXPECT_EQ(live.out.toStdString(), fileRun({"--log", "--csv", capture}).toStdString());
    EXPECT_EQ(csv, readFile((dir.path() / "pass.csv").string()));
    EXPECT_NE(fileRun({capture}).indexOf("data frames:   150\n"), -1);
}

// A station's --save with a UTC date pattern records into the capture of the day the frames
// came, which reads back as the run printed it. (Midnight itself is the recorder's to test.)
TEST(LiveCommand, DatePatternRecordsIntoTodaysCapture)
{
    TempDir dir;
    const std::vector<Bytes> frames = generatedFrames("--frames 40", 8);
    FakeTnc server;
    const quint16 port = server.listen();
    server.onConnection = [&](QTcpSocket* s) {
        FakeTnc::sendInPieces(s, kissStream(frames), 5, [s] { s->disconnectFromHost(); });
    };
    const auto today = [] {
        const std::time_t now = std::time(nullptr);
        std::tm utc{};
        gmtime_r(&now, &utc);
        char date[16];
        std::strftime(date, sizeof date, "%Y-%m-%d", &utc);
        return std::string(date);
    };
    const std::string before = today();
    Decode live({"--kiss", tnc(port), "--save", (dir.path() / "corvane-%Y-%m-%d.kss").string(), "--log"});
    ASSERT_TRUE(live.finish());
    EXPECT_EQ(live.exitCode(), 0) << live.err.toStdString();
    // A journal takes each status line as it is: whole lines, no carriage returns redrawing one.
    EXPECT_FALSE(live.err.contains('\r'));
    for (const QByteArray& line : live.err.split('\n')) {
        if (!line.isEmpty()) {
            EXPECT_TRUE(line.startsWith("corvane-decode: ")) << line.toStdString();
        }
    }
    std::vector<std::string> captures;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        captures.push_back(entry.path().filename().string());
    // A run across midnight has two, and each is read back in turn.
    std::sort(captures.begin(), captures.end());
    ASSERT_TRUE(captures.front() == "corvane-" + before + ".kss") << captures.front();
    ASSERT_TRUE(captures.back() == "corvane-" + today() + ".kss") << captures.back();
    std::vector<Bytes> recorded;
    for (const std::string& c : captures)
        for (Bytes& f : dataFramesOf((dir.path() / c).string())) recorded.push_back(std::move(f));
    EXPECT_EQ(recorded, frames);
    std::vector<std::string> args = {"--log"};
    for (const std::string& c : captures) args.push_back((dir.path() / c).string());
    EXPECT_EQ(live.out.toStdString(), fileRun(args).toStdString());
}

// ---------------------------------------------------------------- usage errors, before connecting

struct Usage {
    const char* name;
    std::vector<std::string> args;  // "@TNC" stands for the server's address
    const char* says;
};

class UsageError : public ::testing::TestWithParam<Usage> {};

TEST_P(UsageError, ExitTwoWithoutConnecting)
{
    FakeTnc server;
    const quint16 port = server.listen();
    std::vector<std::string> args = GetParam().args;
    for (std::string& a : args)
        if (a == "@TNC") a = tnc(port);
    Decode run(args);
    ASSERT_TRUE(run.finish());
    EXPECT_EQ(run.exitCode(), 2);
    EXPECT_TRUE(run.said(GetParam().says)) << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(server.connections, 0);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, UsageError, ::testing::Values(
    Usage{"tlm_without_save",   {"--kiss", "@TNC", "--tlm"},              "give --save FILE.kss with --kiss"},
    Usage{"csv_without_save",   {"--kiss", "@TNC", "--log", "--csv"},     "give --save FILE.kss with --kiss"},
    Usage{"no_port",            {"--kiss", "localhost"},                  "bad TNC \"localhost\": no port"},
    Usage{"bad_speed",          {"--kiss", "/dev/ttyS0:fast"},            "bad TNC \"/dev/ttyS0:fast\""},
    Usage{"files_too",          {"--kiss", "@TNC", "pass.kss"},           "it reads no capture file"},
    Usage{"save_without_kiss",  {"--save", "x.kss", "pass.kss"},          "--save and --retry belong to --kiss"},
    Usage{"retry_without_kiss", {"--retry", "pass.kss"},                  "--save and --retry belong to --kiss"},
    Usage{"record_zero",        {"--kiss", "@TNC", "--record", "0"},      "--record needs a whole number"},
    Usage{"save_is_the_series", {"--kiss", "@TNC", "--save", "same.kss", "--series", "same.kss"},
                                "--save and --series both name "},
    Usage{"tlm_is_the_series",  {"--kiss", "@TNC", "--save", "p.kss", "--tlm", "--series", "p.tlm"},
                                "--tlm and --series both name "},
    Usage{"save_date_in_folder", {"--kiss", "@TNC", "--save", "%Y/c-%d.kss"}, "--save: a date pattern belongs in the file name"},
    Usage{"save_unknown_conversion", {"--kiss", "@TNC", "--save", "c-%j.kss"}, "--save: %j is not a date conversion"}),
    [](const ::testing::TestParamInfo<Usage>& i) { return std::string(i.param.name); });
// clang-format on

// ---------------------------------------------------------------- how a run ends

TEST(LiveCommand, RefusedConnectionIsExitOneWithTheReason)
{
    const quint16 port = unusedPort();
    TempDir dir;
    const std::string capture = (dir.path() / "pass.kss").string();
    Decode run({"--kiss", tnc(port), "--save", capture});
    ASSERT_TRUE(run.finish());
    EXPECT_EQ(run.exitCode(), 1);
    EXPECT_TRUE(run.said(("could not connect to " + tnc(port) + ": Connection refused").c_str()))
        << run.err.toStdString();
    EXPECT_EQ(run.out.toStdString(), "") << "no summary of a run that never received";
    EXPECT_FALSE(std::filesystem::exists(capture)) << "no empty capture left behind";
}

// The same with a capture that was there before: it stays, as it was.
TEST(LiveCommand, RefusedConnectionLeavesAnEarlierCaptureAsItWas)
{
    const quint16 port = unusedPort();
    TempDir dir;
    const std::string capture = (dir.path() / "pass.kss").string();
    for (const std::string& before :
         {std::string(), std::string(kissStream(generatedFrames("--frames 3", 4)).toStdString())}) {
        {
            std::ofstream(capture, std::ios::binary | std::ios::trunc) << before;
        }
        Decode run({"--kiss", tnc(port), "--save", capture});
        ASSERT_TRUE(run.finish());
        EXPECT_EQ(run.exitCode(), 1);
        EXPECT_EQ(run.out.toStdString(), "");
        ASSERT_TRUE(std::filesystem::exists(capture)) << "made by the user, not by the run";
        EXPECT_EQ(readFile(capture), before);
    }
}

// Frames the TNC sent that are no data frames of the pass are counted, each kind said when
// there were any: KISS commands (three: TXDELAY, a SETHARDWARE on port 5, a return), a frame
// of 1.5 MiB, and a frame the closing connection cut; in the summary, or on standard error
// when standard output holds the log.
struct DropCase {
    const char* name;
    std::vector<std::string> options;
    const char* outHas;  // in standard output
    const char* errHas;  // in standard error
};

class Drops : public ::testing::TestWithParam<DropCase> {};

TEST_P(Drops, AreCountedAtTheEnd)
{
    const std::vector<Bytes> frames = generatedFrames("--frames 20", 6);
    QByteArray stream = kissStream({frames.begin(), frames.begin() + 10});
    stream += QByteArray("\xC0\x01\x32\xC0\xC0\x56\x01\x02\xC0\xC0\xFF\xC0", 12);
    stream += QByteArray("\xC0\x00", 2) + QByteArray(1536 << 10, 'x') + QByteArray("\xC0", 1);
    stream += kissStream({frames.begin() + 10, frames.end()});
    stream += QByteArray("\xC0\x00\x82\xA0\x11", 5);  // cut: the connection closes in it
    FakeTnc server;
    const quint16 port = server.listen();
    server.onConnection = [&](QTcpSocket* s) { FakeTnc::sendInPieces(s, stream, 7, [s] { s->disconnectFromHost(); }); };
    std::vector<std::string> args = {"--kiss", tnc(port)};
    args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
    Decode live(args);
    ASSERT_TRUE(live.finish());
    EXPECT_EQ(live.exitCode(), 0) << live.err.toStdString();
    EXPECT_TRUE(live.out.contains(GetParam().outHas)) << live.out.toStdString();
    EXPECT_TRUE(live.err.contains(GetParam().errHas)) << live.err.toStdString();
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, Drops, ::testing::Values(
    DropCase{"in_the_summary_lines", {},
             "non-data:      3 (KISS commands and the like, dropped on reception)\n"
             "oversized:     1 (over 1 MiB, dropped on reception)\n"
             "cut off:       1 (by the end of a connection, dropped on reception)\n",
             ""},
    DropCase{"on_standard_error_beside_the_log", {"--log"}, "",
             "corvane-decode: dropped on reception: 3 non-data (KISS commands and the like), 1 oversized (over "
             "1 MiB), 1 cut off (by the end of a connection)\n"}),
    [](const ::testing::TestParamInfo<DropCase>& i) { return std::string(i.param.name); });
// clang-format on

// Nothing dropped, nothing said.
TEST(LiveCommand, NoDropsNoDropLines)
{
    const std::vector<Bytes> frames = generatedFrames("--frames 20", 6);
    FakeTnc server;
    const quint16 port = server.listen();
    server.onConnection = [&](QTcpSocket* s) {
        FakeTnc::sendInPieces(s, kissStream(frames), 3, [s] { s->disconnectFromHost(); });
    };
    Decode live({"--kiss", tnc(port)});
    ASSERT_TRUE(live.finish());
    EXPECT_EQ(live.exitCode(), 0);
    EXPECT_FALSE(live.out.contains("dropped")) << live.out.toStdString();
    EXPECT_FALSE(live.err.contains("dropped")) << live.err.toStdString();
}

// SIGINT and SIGTERM end the run as the TNC closing does. The lines came while the TNC was
// still connected, one per frame as it arrived.
class EndedBy : public ::testing::TestWithParam<int> {};

TEST_P(EndedBy, SignalEndsTheRunCleanly)
{
    const std::vector<Bytes> frames = generatedFrames("--frames 50", 8);
    FakeTnc server;
    const quint16 port = server.listen();
    server.onConnection = [&](QTcpSocket* s) { FakeTnc::sendInPieces(s, kissStream(frames), 9); };  // stays open
    TempDir dir;
    const std::string capture = (dir.path() / "pass.kss").string();
    Decode live({"--kiss", tnc(port), "--save", capture, "--log", "--tlm"});
    ASSERT_TRUE(waitUntil([&] { return live.lines() == 50; })) << live.err.toStdString();
    live.signal(GetParam());
    ASSERT_TRUE(live.finish());
    EXPECT_EQ(live.exitCode(), 0) << live.err.toStdString();
    EXPECT_EQ(live.out.toStdString(), fileRun({"--log", "--tlm", capture}).toStdString());
}

INSTANTIATE_TEST_SUITE_P(Cases, EndedBy, ::testing::Values(SIGINT, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& i) {
                             return std::string(i.param == SIGINT ? "sigint" : "sigterm");
                         });

// --retry: not there at first, then there, then gone and back: the run goes on in the same
// capture until a signal ends it.
TEST(LiveCommand, RetryReconnectsUntilASignal)
{
    const std::vector<Bytes> frames = generatedFrames("--escapes --frames 120", 12);
    const std::size_t half = 70;
    const quint16 port = unusedPort();
    FakeTnc server;
    server.onConnection = [&](QTcpSocket* s) {
        if (server.connections == 1)
            FakeTnc::sendInPieces(s, kissStream({frames.begin(), frames.begin() + half}), 1,
                                  [s] { s->disconnectFromHost(); });
        else
            FakeTnc::sendInPieces(s, kissStream({frames.begin() + half, frames.end()}), 2);
    };
    TempDir dir;
    const std::string capture = (dir.path() / "pass.kss").string();
    Decode live({"--kiss", tnc(port), "--save", capture, "--retry", "--log", "--hex"});
    ASSERT_TRUE(waitUntil([&] { return live.said("retrying in 1 s"); })) << live.err.toStdString();
    ASSERT_EQ(server.listen(port), port);
    ASSERT_TRUE(waitUntil([&] { return live.lines() == 2 * 120; }, 30000)) << live.err.toStdString();
    EXPECT_EQ(server.connections, 2);
    EXPECT_TRUE(
        live.said(("connection to " + tnc(port) + " lost: The remote host closed the connection; retrying in").c_str()))
        << live.err.toStdString();
    live.signal(SIGINT);
    ASSERT_TRUE(live.finish());
    EXPECT_EQ(live.exitCode(), 0) << live.err.toStdString();
    EXPECT_EQ(inFileOrder(live.out, 120).toStdString(), fileRun({"--log", "--hex", capture}).toStdString());
}

// A serial TNC through the same path: a pseudo-terminal whose master end is the TNC. The
// TNC going away hangs the line up: the end of the stream, as a TCP TNC closing is; exit
// status 0, said plainly, and the run finishes as a file run of its capture.
TEST(LiveCommand, SerialTncAndALostDevice)
{
    int master = -1, slave = -1;
    char name[256] = {};
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    ::close(slave);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);  // or corvane-decode would hold the TNC's end open too
    const std::vector<Bytes> frames = generatedFrames("--escapes --frames 80", 13);
    TempDir dir;
    const std::string capture = (dir.path() / "pass.kss").string();
    const std::string device = std::string(name) + ":115200";
    Decode live({"--kiss", device, "--save", capture, "--log", "--csv"});
    const std::string connected = "connected to " + std::string(name) + " at 115200 baud";
    ASSERT_TRUE(waitUntil([&] { return live.said(connected.c_str()); })) << live.err.toStdString();
    const QByteArray stream = kissStream(frames);
    for (qsizetype pos = 0; pos < stream.size();) {
        const ssize_t n = ::write(master, stream.constData() + pos, static_cast<std::size_t>(stream.size() - pos));
        ASSERT_GT(n, 0);
        pos += n;
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(waitUntil([&] { return live.lines() == 80; })) << live.err.toStdString();
    const std::string csv = readFile((dir.path() / "pass.csv").string());
    ::close(master);
    ASSERT_TRUE(live.finish());
    EXPECT_EQ(live.exitCode(), 0) << live.err.toStdString();
    EXPECT_TRUE(live.said(
        ("connection to " + std::string(name) + " at 115200 baud lost: the serial device closed (hang-up)").c_str()))
        << live.err.toStdString();
    EXPECT_FALSE(live.said("Inappropriate ioctl")) << live.err.toStdString();
    EXPECT_EQ(live.out.toStdString(), fileRun({"--log", "--csv", capture}).toStdString());
}

}  // namespace
