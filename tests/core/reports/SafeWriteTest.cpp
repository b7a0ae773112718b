// writeFileSafely: the write behind the reports and the window's exports to a name the
// user chose.

#include <gtest/gtest.h>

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

TEST(WriteFileSafely, ALinkElsewhereGetsTheContentAndStays)
{
    TempDir dir;
    const std::string target = dir.write("old.png", bytesOf("old"));
    const auto link = dir.path() / "plot.png";
    std::filesystem::create_symlink(target, link);
    const WriteOutcome out = writeFileSafely(link.string(), pieces({"new"}));
    EXPECT_TRUE(out.ok) << out.status;
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(readFile(target), "new");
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
