// corvane-server: the team's archive of every station's frames, deduplicated, decoded and
// served over HTTP.
//   corvane-server serve --norad N [--db URL] [--listen HOST:PORT] [--assets DIR] ...
//   corvane-server import --source CALL [--db URL] [--latitude L --longitude L] FILE.kss...

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "Archive.h"
#include "Form.h"
#include "Server.h"
#include "corvane/Version.h"
#include "intake/KissDeframer.h"
#include "series/UtcTime.h"
#include "store/Store.h"

using namespace corvane;
using namespace corvane::server;

namespace {

constexpr const char* kUsage =
    "usage: corvane-server serve --norad N [--db URL] [--listen HOST:PORT] [--assets DIR]\n"
    "                            [--window SECONDS] [--source-rate N] [--address-rate N]\n"
    "                            [--max-connections N]\n"
    "       corvane-server import --source CALL [--db URL] [--latitude L --longitude L] FILE.kss...\n"
    "URL: sqlite:PATH (default sqlite:corvane.sqlite) or postgresql://...\n";

// Prints the reason and then the usage text to standard error and returns 2, the exit status that
// serve, import and main return directly for any argument error.
int usage(const std::string& why)
{
    std::cerr << "corvane-server: " << why << '\n' << kUsage;
    return 2;
}

// Tries a web folder beside the running executable, then share/corvane-server/web under the
// executable's grandparent folder. Where /proc/self/exe cannot be read, ec is set and only the
// compiled-in data directory is used; that last path is returned without checking that it exists.
std::filesystem::path defaultAssets()
{
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const auto beside = self.parent_path() / "web";
        if (std::filesystem::is_directory(beside, ec)) return beside;
        // Installed: bin/ and share/ side by side, whatever prefix the package chose, so that a
        // build configured for /usr/local still finds its page when a package put it in /usr.
        const auto installed = self.parent_path().parent_path() / "share/corvane-server/web";
        if (std::filesystem::is_directory(installed, ec)) return installed;
    }
    return std::filesystem::path(CORVANE_SERVER_DATADIR) / "web";
}

// Accepts only when strtod consumed the whole non-empty string, so "8080" passes while "8080x" and
// "" fail.
bool readNumber(const std::string& s, double& out)
{
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return !s.empty() && end == s.c_str() + s.size();
}

// Every option here takes a value, and the value is fetched before the option name is checked, so
// an unknown option given last is reported as needing a value.
int serve(const std::vector<std::string>& args)
{
    ServerOptions o;
    bool haveNorad = false, haveAssets = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Advances i past the value, so the loop's own ++i lands on the next option.
        auto value = [&]() -> const std::string* { return i + 1 < args.size() ? &args[++i] : nullptr; };
        const std::string* v = value();
        if (!v) return usage(a + " needs a value");
        double n = 0;
        if (a == "--db") {
            o.db = *v;
        } else if (a == "--listen") {
            // Splitting at the last colon lets "[::1]:8080" yield host "::1" after the brackets
            // are stripped, and port 8080. Port 0 is accepted; ServerOptions' listening callback
            // then reports the port actually bound.
            const auto colon = v->rfind(':');
            if (colon == std::string::npos || !readNumber(v->substr(colon + 1), n) || n < 0 || n > 65535)
                return usage("--listen wants HOST:PORT");
            o.host = v->substr(0, colon);
            if (o.host.size() > 2 && o.host.front() == '[' && o.host.back() == ']')
                o.host = o.host.substr(1, o.host.size() - 2);
            o.port = static_cast<unsigned short>(n);
        } else if (a == "--norad") {
            // The cast comparison rejects fractions such as 25544.5; the ID must be positive.
            if (!readNumber(*v, n) || n <= 0 || n != static_cast<long>(n)) return usage("--norad wants a NORAD ID");
            o.norad = static_cast<long>(n);
            haveNorad = true;
        } else if (a == "--assets") {
            o.assets = *v;
            haveAssets = true;
        } else if (a == "--window") {
            if (!readNumber(*v, n) || n < 0) return usage("--window wants seconds");
            // For example, --window 1.5 gives 1500 ms.
            o.windowMs = static_cast<std::int64_t>(n * 1000);
        } else if (a == "--source-rate") {
            if (!readNumber(*v, n) || n < 0) return usage("--source-rate wants receptions per second (0: no limit)");
            o.sourceRate = n;
            // The burst is ten seconds' worth of the rate, with a floor of 1: --source-rate 20
            // gives a burst of 200, and 0 gives 1.
            o.sourceBurst = std::max(n * 10, 1.0);
        } else if (a == "--address-rate") {
            if (!readNumber(*v, n) || n < 0) return usage("--address-rate wants requests per second (0: no limit)");
            o.addressRate = n;
            o.addressBurst = std::max(n * 10, 1.0);
        } else if (a == "--max-connections") {
            if (!readNumber(*v, n) || n < 1) return usage("--max-connections wants a count");
            o.maxConnections = static_cast<int>(n);
        } else {
            return usage("unknown option " + a);
        }
    }
    if (!haveNorad) return usage("serve needs --norad, the satellite's NORAD ID");
    // Only an absent --assets falls back to the default, so an explicit empty value is kept and
    // means no dashboard.
    if (!haveAssets) o.assets = defaultAssets().string();
    return runServer(o);
}

// Arguments that do not start with "--" are capture files; each option takes the next argument. An
// unopenable file sets the status to 1 and the loop goes on to the next file, while an exception
// during reading or storing stops at once with 1.
int import(const std::vector<std::string>& args)
{
    std::string db = "sqlite:corvane.sqlite", source;
    double latitude = 0, longitude = 0;
    std::vector<std::string> files;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (!a.starts_with("--")) {
            files.push_back(a);
            continue;
        }
        if (i + 1 >= args.size()) return usage(a + " needs a value");
        const std::string& v = args[++i];
        if (a == "--db") {
            db = v;
        } else if (a == "--source") {
            source = v;
        } else if (a == "--latitude" || a == "--longitude") {
            const auto c = readCoordinate(v, a == "--latitude");
            if (!c) return usage(a + " wants a coordinate (-33.86880 or 33.86880S)");
            (a == "--latitude" ? latitude : longitude) = *c;
        } else {
            return usage("unknown option " + a);
        }
    }
    if (source.empty()) return usage("import needs --source, the callsign the frames are filed under");
    if (files.empty()) return usage("import needs capture files");

    std::unique_ptr<Store> store;
    try {
        store = openStore(db);
    } catch (const std::exception& e) {
        std::cerr << "corvane-server: " << e.what() << '\n';
        return 1;
    }
    // Taken once, so every reception in this run, across all files, gets the same receivedMs.
    const auto now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    // Built once, before the file loop, and used for every file.
    Ingest ingest(30000);
    int status = 0;
    for (const std::string& path : files) {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            std::cerr << "corvane-server: cannot open " << path << ": " << std::strerror(errno) << '\n';
            status = 1;
            continue;
        }
        std::int64_t stored = 0, joined = 0, repeats = 0, untimed = 0;
        std::optional<std::int64_t> time;
        std::vector<Reception> pending;
        // Adds the pending receptions in one transaction and tallies each outcome; any outcome
        // other than NewFrame or Joined counts as a repeat.
        auto flush = [&] {
            store->begin();
            for (Reception& r : pending) {
                const auto out = ingest.add(*store, std::move(r));
                (out.outcome == Outcome::NewFrame ? stored : out.outcome == Outcome::Joined ? joined : repeats)++;
            }
            store->commit();
            pending.clear();
        };
        KissDeframer deframer;
        // A timestamp frame sets the time for the data frames after it. Data frames seen before
        // any stamp, or after a bad one, are counted as untimed and dropped.
        auto onFrame = [&](std::span<const std::uint8_t> f) {
            if (f.empty()) return;
            if (f[0] == kTimestampFrameType) {
                // Only a whole stamp is a time: a short one would take bytes of earlier frames.
                time.reset();
                if (f.size() >= 1 + kTimestampLength) {
                    const auto t =
                        parseStampUtc(std::string_view(reinterpret_cast<const char*>(f.data()) + 1, kTimestampLength));
                    // Scaled by 1000 to fit timeMs.
                    if (t) time = *t * 1000;
                }
                return;
            }
            // Only the low nibble is tested, so data frames from any port in the high nibble pass;
            // a lone type byte has no payload.
            if ((f[0] & 0x0F) != 0 || f.size() < 2) return;  // KISS commands carry no frame
            if (!time) {
                ++untimed;
                return;
            }
            Reception r;
            // Drops the KISS type byte and keeps the payload.
            r.frame.assign(f.begin() + 1, f.end());
            r.record.source = source;
            r.record.timeMs = *time;
            r.record.latitude = latitude;
            r.record.longitude = longitude;
            r.record.receivedMs = now;
            r.record.version = std::string("corvane-server import ") + corvane::kVersion;
            pending.push_back(std::move(r));
        };
        try {
            // The last partial read leaves gcount below the chunk size and fails the stream, which
            // ends the loop; an empty file breaks out at once with n == 0.
            std::vector<char> chunk(1 << 16);
            while (in) {
                in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
                const auto n = static_cast<std::size_t>(in.gcount());
                if (n == 0) break;
                deframer.feed(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(chunk.data()), n),
                              onFrame);
                // Checked only after a whole chunk, so a batch can exceed 2000 by as many frames
                // as one chunk holds.
                if (pending.size() >= 2000) flush();
            }
            // Lets the deframer pass on whatever it still holds; the flush after it commits the
            // rest, even when nothing is pending.
            deframer.finish(onFrame);
            flush();
        } catch (const std::exception& e) {
            // Undoes only the batch in progress; batches already committed, from this file and
            // earlier ones, stay, and the remaining files are skipped.
            store->rollback();
            std::cerr << "corvane-server: " << path << ": " << e.what() << '\n';
            return 1;
        }
        std::cout << path << ": " << stored << " new frames, " << joined << " joined, " << repeats << " already there, "
                  << untimed << " without a time left out\n";
    }
    return status;
}

}  // namespace

// The first argument is the command and the rest go to it, so --version and --help are recognised
// only in first place.
int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return usage("serve or import?");
    const std::string command = args.front();
    args.erase(args.begin());
    if (command == "serve") return serve(args);
    if (command == "import") return import(args);
    if (command == "--version") {
        std::cout << "corvane-server " << corvane::kVersion << '\n';
        return 0;
    }
    if (command == "--help" || command == "-h") {
        std::cout << kUsage;
        return 0;
    }
    return usage("unknown command " + command);
}
