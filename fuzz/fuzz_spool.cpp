// The spool of frames to forward, read back from any bytes a crash, a full disk or a
// stray editor can leave on disk. What the sender hands out is compared with a plain
// reading of the record rules written out here; then a frame appended after the damage
// must come out, alone, after a restart.
//
// The rules: a sound record is magic C5 53 44 31, state 'W' or 'D', a length (u32 LE) of at
// most 1 MiB, a CRC-32 (u32 LE) of the four length bytes and the payload, and the whole
// payload. Anything else is damage: reading goes on at the next offset where a sound record
// starts. The waiting ('W') records, in file order, are what is to be sent.

#include <unistd.h>
#include <zlib.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Spool.h"

namespace {

void check(bool ok, const char* what)
{
    if (ok) return;
    std::fprintf(stderr, "fuzz_spool: invariant broken: %s\n", what);
    std::abort();
}

std::uint32_t le32(const std::uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24; }

// The sound record at `at`, or nothing.
bool sound(const std::uint8_t* d, std::size_t n, std::size_t at, std::size_t* end, bool* waiting)
{
    static const std::uint8_t magic[4] = {0xC5, 0x53, 0x44, 0x31};
    if (n - at < 13 || std::memcmp(d + at, magic, 4) != 0) return false;
    if (d[at + 4] != 'W' && d[at + 4] != 'D') return false;
    const std::uint32_t length = le32(d + at + 5);
    if (length > (1u << 20) || n - at - 13 < length) return false;
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, d + at + 5, 4);
    crc = crc32(crc, d + at + 13, length);
    if (crc != le32(d + at + 9)) return false;
    *end = at + 13 + length;
    *waiting = d[at + 4] == 'W';
    return true;
}

std::vector<QByteArray> reference(const std::uint8_t* d, std::size_t n)
{
    std::vector<QByteArray> out;
    std::size_t at = 0;
    while (at < n) {
        std::size_t end = 0;
        bool waiting = false;
        if (sound(d, n, at, &end, &waiting)) {
            if (waiting) out.emplace_back(reinterpret_cast<const char*>(d + at + 13), qsizetype(end - at - 13));
            at = end;
        } else {
            ++at;
        }
    }
    return out;
}

const QString& folder()
{
    // Never destroyed, so that the clean-up at exit still finds it.
    static const QString* path = [] {
        std::string templ = (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + std::string("/fuzz_spool.XXXXXX");
        check(mkdtemp(templ.data()) != nullptr, "a folder for the spool");
        std::atexit([] { QDir(folder()).removeRecursively(); });
        return new QString(QString::fromLocal8Bit(templ.c_str()));
    }();
    return *path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString spoolFile = folder() + QStringLiteral("/frames.spool");
    {
        QFile f(spoolFile);
        check(f.open(QIODevice::WriteOnly | QIODevice::Truncate), "write the input");
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    const std::vector<QByteArray> expected = reference(data, size);
    {
        corvane::Spool spool(folder());
        check(spool.open() && spool.tryTakeSending(), "take the spool");
        check(spool.waiting() == qint64(expected.size()), "waiting count");
        std::size_t k = 0;
        while (auto e = spool.first()) {
            check(k < expected.size(), "more records than the rules allow");
            check(e->body == expected[k], "a record other than the rules give");
            check(spool.markDelivered(*e), "mark a record done");
            ++k;
        }
        check(k == expected.size(), "records missing");
        check(spool.waiting() == 0, "waiting after all were done");
        check(spool.append("after=damage"), "append after the damage");
    }
    corvane::Spool spool(folder());
    check(spool.open() && spool.tryTakeSending(), "take the spool again");
    const auto e = spool.first();
    check(e && e->body == "after=damage", "the appended record after a restart");
    check(spool.markDelivered(*e) && !spool.first(), "the appended record alone");
    return 0;
}
