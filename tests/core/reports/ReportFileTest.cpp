// Writing a report beside its capture: the name, the replacing, and every way it can fail
// without harming what was there.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <set>

#include "FileSizeLimit.h"
#include "TestFrames.h"
#include "Unprivileged.h"
#include "reports/ReportFile.h"

using namespace corvane;
using namespace corvane::testing;

namespace {

namespace fs = std::filesystem;

TEST(ReportPath, NameUpToItsFirstDot)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/data/pass1.kss", "/data/pass1.tlm"},     {"/my.data/pass1.kss", "/my.data/pass1.tlm"},
        {"/data/pass.2017.kss", "/data/pass.tlm"},  {"/data/capture", "/data/capture.tlm"},
        {"/data.d/capture", "/data.d/capture.tlm"}, {"pass.kss", "pass.tlm"},
    };
    for (const auto& [capture, report] : cases) EXPECT_EQ(reportPath(capture, ".tlm"), report) << capture;
}

// A hidden file has nothing before its first ".": the whole name is kept.
TEST(ReportPath, HiddenCaptureKeepsItsWholeName)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/data/.pass.kss", "/data/.pass.kss.tlm"},
        {"/data/.kss", "/data/.kss.tlm"},
        {"/data/..kss", "/data/..kss.tlm"},
        {".pass", ".pass.tlm"},
    };
    for (const auto& [capture, report] : cases) EXPECT_EQ(reportPath(capture, ".tlm"), report) << capture;
}

ReportPieces pieces(std::vector<std::string> parts)
{
    return [parts = std::move(parts), next = std::size_t{0}](std::string& piece) mutable {
        if (next < parts.size()) piece = parts[next++];
        return next < parts.size();
    };
}

std::set<std::string> namesIn(const fs::path& dir)
{
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

TEST(WriteReport, WritesThePiecesBesideTheCaptureAndReplaces)
{
    TempDir dir;
    const std::string capture = dir.write("pass1.kss", {1, 2, 3});
    const std::string report = (dir.path() / "pass1.csv").string();
    WriteOutcome out = writeReport(capture, ".csv", pieces({"a;b\r\n", "", "c;d\r\n"}));
    EXPECT_TRUE(out.ok);
    EXPECT_EQ(out.path, report);
    EXPECT_EQ(out.status, report + " has been written");
    EXPECT_EQ(readFile(report), "a;b\r\nc;d\r\n");
    out = writeReport(capture, ".csv", pieces({"new\r\n"}));
    EXPECT_TRUE(out.ok);
    EXPECT_EQ(readFile(report), "new\r\n");
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"pass1.kss", "pass1.csv"})) << "no temporary file left";
}

// Neither the capture itself, nor another capture of the run, nor a capture reached through
// a link under the report's name.
TEST(WriteReport, NeverReplacesACapture)
{
    TempDir dir;
    const Bytes bytes{0xC0, 1, 2, 0xC0};
    const std::string original(bytes.begin(), bytes.end());
    const std::string odd = dir.write("odd.tlm", bytes);
    const std::string other = dir.write("odd.csv", bytes);
    const std::string linked = dir.write("real.kss", bytes);
    fs::create_symlink(linked, dir.path() / "pass.tlm");

    struct Attempt {
        std::string capture;
        const char* ending;
        std::vector<std::string> others;
    };
    const Attempt attempts[] = {
        {odd, ".tlm", {}},
        {odd, ".csv", {odd, other}},
        {(dir.path() / "pass.kss").string(), ".tlm", {linked}},
    };
    for (const Attempt& a : attempts) {
        const WriteOutcome out = writeReport(a.capture, a.ending, pieces({"report"}), a.others);
        EXPECT_FALSE(out.ok) << out.path;
        EXPECT_EQ(out.status, out.path + " could not be written: it is a capture file");
    }
    for (const std::string& p : {odd, other, linked}) EXPECT_EQ(readFile(p), original) << p;
}

struct FailureCase {
    const char* name;
    void (*spoil)(const fs::path& dir);  // after a first, good report
    bool asNobody;                       // a folder mode that only refuses a user
    rlim_t fileSizeLimit;
    const char* reason;  // the system's words for it, when they are certain
};

class ReportFailure : public ::testing::TestWithParam<FailureCase> {};

// Each failure is reported as such, with the report's path, and leaves what was there: the
// previous report whole and no piece of the new one.
TEST_P(ReportFailure, KeepsThePreviousReportAndLeavesNoPiece)
{
    const FailureCase& c = GetParam();
    TempDir dir;
    openToEveryone(dir.path());
    const std::string capture = dir.write("pass.kss", {1, 2, 3});
    const std::string report = (dir.path() / "pass.tlm").string();
    const std::string previous(3000, 'p');
    ASSERT_TRUE(writeReport(capture, ".tlm", pieces({previous})).ok);
    c.spoil(dir.path());
    const std::set<std::string> before = namesIn(dir.path());

    const std::vector<std::string> content = {std::string(2000, 'a'), std::string(2000, 'b')};
    const std::string failed = report + " could not be written: ";
    if (c.asNobody) {
        const int result = asUnprivilegedUser([&] {
            const WriteOutcome out = writeReport(capture, ".tlm", pieces(content));
            return out.ok ? 1 : out.status.starts_with(failed) ? 0 : 2;
        });
        EXPECT_EQ(result, 0);
    } else {
        WriteOutcome out;
        {
            const FileSizeLimit limit(c.fileSizeLimit);
            out = writeReport(capture, ".tlm", pieces(content));
        }
        EXPECT_FALSE(out.ok);
        EXPECT_TRUE(out.status.starts_with(failed)) << out.status;
        if (*c.reason) {
            EXPECT_EQ(out.reason, c.reason);
        }
    }
    fs::permissions(dir.path(), fs::perms::owner_all);
    EXPECT_EQ(namesIn(dir.path()), before) << "no temporary file left behind";
    if (fs::is_regular_file(report)) {
        EXPECT_EQ(readFile(report), previous);
    }
    EXPECT_EQ(readFile(capture), std::string("\x01\x02\x03"));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, ReportFailure,
    ::testing::Values(
        // Nothing past the first bytes of any file can be written; the write itself, or the
        // flush after it, fails with the system's reason, not Qt's "Unknown error".
        FailureCase{"disk_full", [](const fs::path&) {}, false, 100, "File too large"},
        FailureCase{"name_taken_by_a_folder",
                    [](const fs::path& d) {
                        fs::remove(d / "pass.tlm");
                        fs::create_directory(d / "pass.tlm");
                    },
                    false, RLIM_INFINITY, ""},
        FailureCase{"read_only_folder",
                    [](const fs::path& d) {
                        fs::permissions(d, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                               fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
                    },
                    true, RLIM_INFINITY, ""}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// A folder given as the capture (as "d1/" on a command line) has no name to take: no
// hidden ".tlm" is written there.
TEST(WriteReport, RefusedForACaptureWithoutAFileName)
{
    TempDir dir;
    const std::string folder = (dir.path() / "d1").string();
    fs::create_directory(folder);
    for (const std::string& capture : {folder + "/", folder + "/.", folder + "/..", std::string()}) {
        const WriteOutcome out = writeReport(capture, ".tlm", pieces({"report"}));
        EXPECT_FALSE(out.ok) << capture;
        EXPECT_EQ(out.reason, "the capture has no file name");
        EXPECT_EQ(out.status, out.path + " could not be written: the capture has no file name");
    }
    EXPECT_EQ(writeReport(folder + "/", ".csv", pieces({"x"})).status,
              folder + "/.csv could not be written: the capture has no file name");
    EXPECT_EQ(namesIn(folder), std::set<std::string>{});
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"d1"});
}

TEST(WriteReport, FolderThatIsAPlainFile)
{
    TempDir dir;
    // The report's folder is a plain file: nothing can be created in it, even as root.
    const std::string blocker = dir.write("folder", {});
    const WriteOutcome out = writeReport(blocker + "/pass.kss", ".tlm", pieces({"x"}));
    EXPECT_FALSE(out.ok);
    EXPECT_TRUE(out.status.starts_with(blocker + "/pass.tlm could not be written")) << out.status;
}

}  // namespace
