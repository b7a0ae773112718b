// writeFileSafely: the write behind the reports and the window's exports to a name the
// user chose.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TestFrames.h"
#include "reports/ReportFile.h"

using namespace corvane;
using namespace corvane::testing;

namespace {

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

ReportPieces pieces(std::vector<std::string> parts)
{
    auto at = std::make_shared<std::size_t>(0);
    return [parts = std::move(parts), at](std::string& piece) {
        if (*at < parts.size()) piece = parts[(*at)++];
        return *at < parts.size();
    };
}

TEST(WriteFileSafely, WritesTheNameAsGivenFromItsPieces)
{
    TempDir dir;
    // A report's name stops at the first dot; a chosen name is kept whole.
    const std::string path = (dir.path() / "pass.2017-06-26.series.csv").string();
    const WriteOutcome out = writeFileSafely(path, pieces({"time_utc,", "frame\r\n", "", "x\r\n"}));
    EXPECT_TRUE(out.ok) << out.status;
    EXPECT_EQ(out.path, path);
    EXPECT_EQ(out.status, path + " has been written");
    EXPECT_EQ(readFile(path), "time_utc,frame\r\nx\r\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "a temporary file was left";
}

TEST(WriteFileSafely, NeverReplacesACaptureNorThroughALinkToOne)
{
    TempDir dir;
    const std::string capture = dir.write("pass1.kss", bytesOf("\xC0\x00kiss\xC0"));
    const std::string other = dir.write("pass2.kss", bytesOf("\xC0\x00more\xC0"));
    const auto link = dir.path() / "plot.png";
    std::filesystem::create_symlink(other, link);
    struct Case {
        std::string name;
        std::string path;
    };
    const std::vector<Case> cases = {
        {"the capture itself", capture},
        {"another capture of the run", other},
        {"a link to a capture", link.string()},
        {"the capture by a longer way", (dir.path() / "." / "pass1.kss").string()},
    };
    for (const Case& c : cases) {
        const WriteOutcome out = writeFileSafely(c.path, pieces({"replaced"}), {capture, other});
        EXPECT_FALSE(out.ok) << c.name;
        EXPECT_EQ(out.reason, "it is a capture file") << c.name;
    }
    EXPECT_EQ(readFile(capture), "\xC0\x00kiss\xC0");
    EXPECT_EQ(readFile(other), "\xC0\x00more\xC0");
    EXPECT_TRUE(std::filesystem::is_symlink(link));
}

// A name that is not a regular file is left as it is, and so is whatever it leads to: in a
// folder others may write into, a link under a report's name would otherwise make the
// program overwrite any file its user may write.
struct OddName {
    const char* name;
    // Puts something under `path` in `dir` and returns the path to write; "" skips the case.
    std::string (*make)(const TempDir& dir, const std::string& path);
    const char* reason;
};

class NotARegularFile : public ::testing::TestWithParam<OddName> {};

TEST_P(NotARegularFile, IsRefusedAndLeftAsItIs)
{
    const OddName& c = GetParam();
    TempDir dir;
    const std::string victim = dir.write("victim.txt", bytesOf("keep me"));
    const std::string path = c.make(dir, (dir.path() / "pass.tlm").string());
    if (path.empty()) GTEST_SKIP() << "not possible here";
    struct stat before {};
    ASSERT_EQ(::lstat(path.c_str(), &before), 0);
    const auto namesBefore = std::distance(std::filesystem::directory_iterator(dir.path()), {});

    const WriteOutcome out = writeFileSafely(path, pieces({"report"}));
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.status, path + " could not be written: " + c.reason);
    struct stat after {};
    ASSERT_EQ(::lstat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(readFile(victim), "keep me");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), namesBefore)
        << "a temporary file was left";
}

std::string linkTo(const std::string& target, const std::string& path)
{
    std::filesystem::create_symlink(target, path);
    return path;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, NotARegularFile,
    ::testing::Values(
        OddName{"link_to_a_file_elsewhere",
                [](const TempDir& d, const std::string& p) { return linkTo((d.path() / "victim.txt").string(), p); },
                "it is a symbolic link"},
        OddName{"link_to_nothing",
                [](const TempDir& d, const std::string& p) { return linkTo((d.path() / "gone.txt").string(), p); },
                "it is a symbolic link"},
        OddName{"link_to_a_folder",
                [](const TempDir& d, const std::string& p) { return linkTo(d.path().string(), p); },
                "it is a symbolic link"},
        OddName{"folder",
                [](const TempDir&, const std::string& p) {
                    std::filesystem::create_directory(p);
                    return p;
                },
                "it is a folder"},
        OddName{"named_pipe",
                [](const TempDir&, const std::string& p) { return ::mkfifo(p.c_str(), 0600) == 0 ? p : ""; },
                "it is a named pipe"},
        OddName{"device", [](const TempDir&, const std::string&) { return std::string("/dev/null"); },
                "it is a device"},
        OddName{"socket",
                [](const TempDir&, const std::string& p) {
                    sockaddr_un address{};
                    address.sun_family = AF_UNIX;
                    if (p.size() >= sizeof address.sun_path) return std::string();
                    std::copy(p.begin(), p.end(), address.sun_path);
                    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
                    ::close(fd);
                    return bound ? p : std::string();
                },
                "it is a socket"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// A hard link to a capture: another path, the same file.
TEST(WriteFileSafely, ASecondNameOfACaptureIsKnownByItsFile)
{
    TempDir dir;
    const std::string capture = dir.write("pass.kss", bytesOf("\xC0\x00kiss\xC0"));
    const auto other = dir.path() / "pass.tlm";
    std::filesystem::create_hard_link(capture, other);
    const WriteOutcome out = writeFileSafely(other.string(), pieces({"report"}), {capture});
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.reason, "it is a capture file");
    EXPECT_EQ(readFile(capture), "\xC0\x00kiss\xC0");
}

// What counts is the name as it is at the rename: a link put there while the report is being
// written is refused as one put there before, and its target never sees the report.
TEST(WriteFileSafely, ALinkPutThereDuringTheWriteIsRefusedAtTheRename)
{
    struct Case {
        const char* name;
        bool regularBefore;  // a previous report stood there
    };
    for (const Case c : {Case{"absent before", false}, Case{"previous report before", true}}) {
        TempDir dir;
        const std::string victim = dir.write("victim.txt", bytesOf("keep me"));
        const std::string path = (dir.path() / "pass.csv").string();
        if (c.regularBefore) dir.write("pass.csv", bytesOf("previous"));
        int calls = 0;
        const WriteOutcome out = writeFileSafely(path, [&](std::string& piece) {
            if (++calls == 2) {
                std::filesystem::remove(path);
                std::filesystem::create_symlink(victim, path);
            }
            piece = "line\r\n";
            return calls < 3;
        });
        EXPECT_FALSE(out.ok) << c.name;
        EXPECT_EQ(out.status, path + " could not be written: it is a symbolic link") << c.name;
        EXPECT_TRUE(std::filesystem::is_symlink(path)) << c.name;
        EXPECT_EQ(readFile(victim), "keep me") << c.name;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2) << c.name;
    }
}

// The report replaced keeps who may read it.
TEST(WriteFileSafely, KeepsTheModeOfTheFileItReplaces)
{
    TempDir dir;
    const std::string path = dir.write("pass.tlm", bytesOf("old"));
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                           std::filesystem::perms::group_read);
    ASSERT_TRUE(writeFileSafely(path, pieces({"new"})).ok);
    EXPECT_EQ(readFile(path), "new");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(WriteFileSafely, AFailureNamesThePathAndTheReason)
{
    TempDir dir;
    // The name's folder is a plain file: nothing can be created in it, even as root.
    const std::string path = dir.write("folder", {}) + "/trend.svg";
    const WriteOutcome out = writeFileSafely(path, pieces({"<svg/>"}));
    EXPECT_FALSE(out.ok);
    EXPECT_FALSE(out.reason.empty());
    EXPECT_EQ(out.status, path + " could not be written: " + out.reason);
}

}  // namespace
