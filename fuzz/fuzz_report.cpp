// Writing reports among whatever a folder holds: regular files, captures of the run (also by
// a second name), links to them and to a file outside the folder, dangling links, named
// pipes and folders, all under a handful of names that collide with the reports' names. The
// input sets up the folder, then writes a report beside a capture (writeReport) and a file
// under a name of its own (writeFileSafely), each with content in pieces.
//
// Input: byte 0, the number of entries (low 3 bits) and the capture the report is named after
// (bits 3-5); then two bytes per entry (its kind, its name); then one byte for the report's
// ending and one for the other name; the rest is the content, cut into pieces at each 0x0A.
//
// What must hold whatever the input: no capture and no file outside the folder changes (its
// bytes, and the file behind its name); a name that was a link, a pipe or a folder is still
// what it was; a write that says it succeeded left a regular file of exactly the content
// under its name, and one that failed left the name as it was; no temporary file stays;
// reportPath keeps the folder and the name up to its first dot.
//
// The folder lives in /dev/shm when there is one: every write ends in an fsync, which costs
// nothing in memory.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "reports/ReportFile.h"

namespace {

namespace fs = std::filesystem;

void check(bool ok, const char* what)
{
    if (ok) return;
    std::fprintf(stderr, "fuzz_report: invariant broken: %s\n", what);
    std::abort();
}

// Names that the reports of the captures below collide with.
constexpr std::array<const char*, 12> kNames = {
    "pass.kss", "pass.tlm", "pass.csv", "pass.bmp", "pass",         "a.b.kss",
    "a.tlm",    "a.csv",    "x.kss",    "x.tlm",    "pass.tlm.kss", "..pass.tlm",
};
constexpr std::array<const char*, 6> kEndings = {".tlm", ".csv", ".bmp", "", ".kss", ".series.csv"};

enum class Kind : std::uint8_t {
    Regular,      // a file of no importance, may be replaced
    Capture,      // a capture of the run
    SecondName,   // a hard link to the first capture
    LinkOutside,  // a symbolic link to the file outside the folder
    LinkCapture,  // a symbolic link to the first capture
    LinkNowhere,  // a dangling symbolic link
    Pipe,         // a named pipe
    Folder,       // a folder
    Count
};

struct Place {
    std::string root;     // removed at exit
    std::string folder;   // the folder of the entries
    std::string outside;  // a file outside it
};

// Made once and kept to the end of the process: the exit handler removes its folder.
const Place& place()
{
    static const Place* const p = [] {
        auto* made = new Place;
        std::string base = fs::is_directory("/dev/shm") ? "/dev/shm" : fs::temp_directory_path().string();
        std::string templ = base + "/corvane-fuzz-report-XXXXXX";
        check(::mkdtemp(templ.data()) != nullptr, "mkdtemp");
        made->root = templ;
        made->folder = made->root + "/run";
        made->outside = made->root + "/outside.txt";
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(place().root, ec);
        });
        return made;
    }();
    return *p;
}

std::string readWhole(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {};
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    return out;
}

void writeWhole(const std::string& path, std::string_view content)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    check(fd >= 0, "set-up: create a file");
    check(::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size()), "set-up: write");
    ::close(fd);
}

// What a name is, as lstat sees it, and a file's bytes.
struct Seen {
    bool exists = false;
    mode_t type = 0;
    ino_t inode = 0;
    std::string link;  // a link's target
    std::string bytes;
    bool operator==(const Seen&) const = default;
};

Seen look(const std::string& path)
{
    Seen s;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return s;
    s.exists = true;
    s.type = st.st_mode & S_IFMT;
    s.inode = st.st_ino;
    if (S_ISLNK(st.st_mode)) {
        char target[4096];
        const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
        if (n > 0) s.link.assign(target, static_cast<std::size_t>(n));
    } else if (S_ISREG(st.st_mode)) {
        s.bytes = readWhole(path);
    }
    return s;
}

std::set<std::string> entriesOf(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

corvane::ReportPieces piecesOf(std::span<const std::uint8_t> content)
{
    return [content, at = std::size_t{0}](std::string& piece) mutable {
        const auto* begin = content.data() + at;
        const auto* nl = static_cast<const std::uint8_t*>(std::memchr(begin, '\n', content.size() - at));
        const std::size_t end = nl ? static_cast<std::size_t>(nl - content.data()) + 1 : content.size();
        piece.assign(reinterpret_cast<const char*>(begin), end - at);
        at = end;
        return at < content.size();
    };
}

// One write and what must hold after it.
void writeAndCheck(const std::string& path, const std::vector<std::string>& captures,
                   const std::function<corvane::WriteOutcome()>& write, std::span<const std::uint8_t> content)
{
    const Place& p = place();
    const Seen outsideBefore = look(p.outside);
    std::map<std::string, Seen> capturesBefore;
    for (const std::string& c : captures) capturesBefore[c] = look(c);
    const Seen before = look(path);
    const std::set<std::string> namesBefore = entriesOf(p.folder);

    const corvane::WriteOutcome out = write();
    check(out.path == path, "the outcome names the path written");

    check(look(p.outside) == outsideBefore, "the file outside the folder is never changed");
    for (const auto& [c, seen] : capturesBefore) check(look(c) == seen, "no capture is ever changed");
    const Seen after = look(path);
    if (out.ok) {
        check(out.status == path + " has been written", "a success says so");
        check(after.exists && after.type == S_IFREG, "a written report is a regular file");
        const std::string expected(reinterpret_cast<const char*>(content.data()), content.size());
        check(after.bytes == expected, "a written report holds exactly its content");
        check(!before.exists || before.type == S_IFREG, "only a regular file is ever replaced");
        for (const auto& [c, seen] : capturesBefore)
            check(!seen.exists || seen.inode != before.inode || !before.exists, "a capture's name is never replaced");
        std::set<std::string> expectedNames = namesBefore;
        expectedNames.insert(path.substr(path.rfind('/') + 1));
        check(entriesOf(p.folder) == expectedNames, "a write adds its own name and nothing else");
    } else {
        check(out.status == path + " could not be written: " + out.reason && !out.reason.empty(),
              "a failure names the path and the reason");
        check(after == before, "a failed write leaves the name as it was");
        check(entriesOf(p.folder) == namesBefore, "a failed write leaves no temporary file");
        if (before.exists && before.type == S_IFLNK)
            check(out.reason == "it is a symbolic link" || out.reason == "it is a capture file",
                  "a link is refused as one");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3) return 0;
    const Place& p = place();
    fs::remove_all(p.folder);
    fs::create_directory(p.folder);
    writeWhole(p.outside, "outside the folder");

    const std::size_t entries = data[0] & 7;
    const std::size_t chosen = (data[0] >> 3) & 7;
    std::size_t at = 1;
    std::vector<std::string> captures;
    std::optional<std::string> firstCapture;
    auto firstCapturePath = [&] {
        if (!firstCapture) {
            firstCapture = p.folder + "/first.kss";
            writeWhole(*firstCapture, "\xC0\x00 the first capture \xC0");
            captures.push_back(*firstCapture);
        }
        return *firstCapture;
    };
    for (std::size_t e = 0; e < entries && at + 1 < size; ++e, at += 2) {
        const auto kind = static_cast<Kind>(data[at] % static_cast<std::uint8_t>(Kind::Count));
        const std::string path = p.folder + "/" + kNames[data[at + 1] % kNames.size()];
        if (look(path).exists) continue;
        switch (kind) {
        case Kind::Regular: writeWhole(path, "some file"); break;
        case Kind::Capture:
            writeWhole(path, "\xC0\x00 a capture \xC0");
            captures.push_back(path);
            break;
        case Kind::SecondName: check(::link(firstCapturePath().c_str(), path.c_str()) == 0, "set-up: link"); break;
        case Kind::LinkOutside: check(::symlink(p.outside.c_str(), path.c_str()) == 0, "set-up: symlink"); break;
        case Kind::LinkCapture:
            check(::symlink(firstCapturePath().c_str(), path.c_str()) == 0, "set-up: symlink");
            break;
        case Kind::LinkNowhere: check(::symlink("gone", path.c_str()) == 0, "set-up: symlink"); break;
        case Kind::Pipe: check(::mkfifo(path.c_str(), 0600) == 0, "set-up: mkfifo"); break;
        case Kind::Folder: check(::mkdir(path.c_str(), 0700) == 0, "set-up: mkdir"); break;
        case Kind::Count: break;
        }
    }
    if (at + 1 >= size) return 0;
    const char* ending = kEndings[data[at] % kEndings.size()];
    const std::string otherName = p.folder + "/" + kNames[data[at + 1] % kNames.size()];
    const std::span<const std::uint8_t> content(data + at + 2, size - at - 2);
    if (captures.empty()) {
        writeWhole(p.folder + "/pass.kss.run", "\xC0\x00 the run's capture \xC0");
        captures.push_back(p.folder + "/pass.kss.run");
    }
    // The capture the report is named after: one of the run's, or a name beside them.
    const std::string capture = chosen < captures.size() ? captures[chosen] : p.folder + "/" + kNames[chosen];

    const std::string report = corvane::reportPath(capture, ending);
    // The rule read plainly: the capture's path up to the first dot of its name, then the
    // ending; a name that begins with its first dot (a hidden file) is kept whole.
    const std::size_t slash = capture.rfind('/');
    std::size_t dot = capture.find('.', slash + 1);
    if (dot == slash + 1) dot = std::string::npos;
    check(report == (dot == std::string::npos ? capture : capture.substr(0, dot)) + ending,
          "a report is named after its capture up to the first dot of the name");

    writeAndCheck(
        report, captures, [&] { return corvane::writeReport(capture, ending, piecesOf(content), captures); }, content);
    writeAndCheck(
        otherName, captures, [&] { return corvane::writeFileSafely(otherName, piecesOf(content), captures); }, content);
    return 0;
}
