/*
 * Exercises the on-disk frame spool. Any program may append records to the file in a folder, but
 * only the one that won tryTakeSending reads them oldest first through first(). That program marks
 * each record with markDelivered or moves it to the rejected file with setAside. A frame waits
 * until it is marked, so one read but left unanswered is sent again after a restart. Reading skips
 * and counts torn, damaged and leading junk bytes. Compaction drops delivered records, and refresh
 * picks up what other programs appended or a file replaced underneath.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "Spool.h"

using namespace corvane;

namespace {

QByteArray body(int i, int size = 40)
{
    // Pads with 'x' up to size bytes; the default 40 is the payload length the damage table relies
    // on. The prefix is never cut, and "frame=0&pad" occurs only in frame 0's body.
    QByteArray b = "frame=" + QByteArray::number(i) + "&pad=";
    while (b.size() < size) b += 'x';
    return b;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Sends everything as a server that takes every frame would: the bodies in spool order.
std::vector<QByteArray> deliverAll(Spool& spool)
{
    std::vector<QByteArray> out;
    // Stops when markDelivered fails, since first() would otherwise return the same frame forever.
    while (auto e = spool.first()) {
        out.push_back(e->body);
        if (!spool.markDelivered(*e)) break;
    }
    return out;
}

std::vector<QByteArray> bodies(std::initializer_list<int> ids)
{
    std::vector<QByteArray> out;
    for (const int i : ids) out.push_back(body(i));
    return out;
}

class SpoolTest : public ::testing::Test {
protected:
    // A subfolder not yet made, so each test also covers the spool creating it.
    QString folder() const { return dir_.filePath(QStringLiteral("sids")); }
    QTemporaryDir dir_;
};

TEST_F(SpoolTest, RecordLayoutOnDisk)
{
    Spool spool(folder());
    ASSERT_TRUE(spool.open()) << spool.errorString().toStdString();
    ASSERT_TRUE(spool.append("a=1"));
    // magic, 'W', length 3, CRC-32 of 03 00 00 00 "a=1" = 0xDEA72C70 (zlib.crc32 in Python), payload
    EXPECT_EQ(readAll(spool.spoolPath()).toHex(' '), QByteArray("c5 53 44 31 57 03 00 00 00 70 2c a7 de 61 3d 31"));
    // Appending needs no sending role; reading and marking do, so the role is taken only here.
    ASSERT_TRUE(spool.tryTakeSending());
    auto e = spool.first();
    ASSERT_TRUE(e.has_value());
    // An append between reading and marking must not move the entry's place in the file.
    ASSERT_TRUE(spool.append("b=2"));
    ASSERT_TRUE(spool.markDelivered(*e));
    // Marked in place: only the state byte changed.
    EXPECT_EQ(readAll(spool.spoolPath()).left(16).toHex(' '),
              QByteArray("c5 53 44 31 44 03 00 00 00 70 2c a7 de 61 3d 31"));
}

TEST_F(SpoolTest, FramesComeOutInOrderAndTheFileEmptiesWhenAllAreDone)
{
    Spool spool(folder());
    ASSERT_TRUE(spool.open());
    for (int i = 1; i <= 3; ++i) ASSERT_TRUE(spool.append(body(i)));
    ASSERT_TRUE(spool.tryTakeSending());
    EXPECT_EQ(spool.waiting(), 3);
    auto first = spool.first();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->body, body(1));
    // Asking again without marking gives the same frame: nothing leaves before its answer.
    EXPECT_EQ(spool.first()->body, body(1));
    ASSERT_TRUE(spool.markDelivered(*first));
    EXPECT_EQ(spool.waiting(), 2);
    EXPECT_EQ(deliverAll(spool), bodies({2, 3}));
    EXPECT_EQ(spool.waiting(), 0);
    // With nothing left waiting, the file is emptied rather than kept full of done records.
    EXPECT_EQ(QFileInfo(spool.spoolPath()).size(), 0);
}

TEST_F(SpoolTest, WhatWaitsSurvivesARestart)
{
    {
        Spool spool(folder());
        ASSERT_TRUE(spool.open());
        for (int i = 1; i <= 3; ++i) ASSERT_TRUE(spool.append(body(i)));
        ASSERT_TRUE(spool.tryTakeSending());
        ASSERT_TRUE(spool.markDelivered(*spool.first()));
        // The next one read, sent, and the program ends before the answer.
        ASSERT_EQ(spool.first()->body, body(2));
    }
    // A fresh Spool on the same folder stands in for the restarted program: frame 2 was read but
    // never marked, so it waits again, ahead of frame 3.
    Spool spool(folder());
    ASSERT_TRUE(spool.open());
    ASSERT_TRUE(spool.tryTakeSending());
    EXPECT_EQ(spool.waiting(), 2);
    EXPECT_EQ(deliverAll(spool), bodies({2, 3}));
}

TEST_F(SpoolTest, ARecordTornAtAnyByteIsTheOnlyOneLost)
{
    Spool writer(folder());
    ASSERT_TRUE(writer.open());
    ASSERT_TRUE(writer.append(body(1)));
    ASSERT_TRUE(writer.append(body(2)));
    const qint64 thirdStart = QFileInfo(writer.spoolPath()).size();
    ASSERT_TRUE(writer.append(body(3)));
    const QByteArray whole = readAll(writer.spoolPath());

    // Each cut keeps at least one byte of the third record and never all of it, so every torn
    // length is tried, in header and payload alike.
    for (qint64 cut = thirdStart + 1; cut < whole.size(); ++cut) {
        SCOPED_TRACE("cut at byte " + std::to_string(cut));
        // Rewritten from the saved copy each pass, so no cut sees an earlier pass's repair or its
        // frame 4.
        writeAll(writer.spoolPath(), whole.left(cut));
        Spool spool(folder());
        ASSERT_TRUE(spool.open());
        ASSERT_TRUE(spool.tryTakeSending());
        EXPECT_EQ(spool.waiting(), 2);
        // The torn end is cut off, so the next frame appended reads back after the others.
        EXPECT_EQ(QFileInfo(spool.spoolPath()).size(), thirdStart);
        ASSERT_TRUE(spool.append(body(4)));
        EXPECT_EQ(deliverAll(spool), bodies({1, 2, 4}));
    }
}

TEST_F(SpoolTest, AppendsAfterATornRecordAreKept)
{
    // A program was killed writing frame 2; another appended frame 3 after the torn bytes
    // before any sender looked.
    Spool a(folder());
    ASSERT_TRUE(a.open());
    ASSERT_TRUE(a.append(body(1)));
    const qint64 end1 = QFileInfo(a.spoolPath()).size();
    ASSERT_TRUE(a.append(body(2)));
    const QByteArray whole = readAll(a.spoolPath());
    // Record 2 is 13 header bytes and 40 of payload, so keeping 20 tears it inside its payload.
    // Frame 3 from b then lands behind the torn bytes, which now sit mid-file and cannot be cut
    // away. The reader must find record 3 past them and count one damaged record.
    writeAll(a.spoolPath(), whole.left(end1 + 20));
    Spool b(folder());
    ASSERT_TRUE(b.open());
    ASSERT_TRUE(b.append(body(3)));

    Spool sender(folder());
    ASSERT_TRUE(sender.open());
    ASSERT_TRUE(sender.tryTakeSending());
    EXPECT_EQ(sender.waiting(), 2);
    EXPECT_EQ(deliverAll(sender), bodies({1, 3}));
    EXPECT_EQ(sender.damaged(), 1);
}

struct Damage {
    const char* name;
    qint64 offsetInRecord;  // from the start of the second record
    std::uint8_t flip;      // the bits changed there
};

class DamagedRecord : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedRecord, IsSkippedAndTheRestIsRead)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("sids"));
    Spool writer(folder);
    ASSERT_TRUE(writer.open());
    ASSERT_TRUE(writer.append(body(1)));
    const qint64 second = QFileInfo(writer.spoolPath()).size();
    ASSERT_TRUE(writer.append(body(2)));
    ASSERT_TRUE(writer.append(body(3)));
    QByteArray bytes = readAll(writer.spoolPath());
    // XOR with the case's bits alters exactly one byte of record 2; records 1 and 3 stay intact
    // and must both be read.
    bytes[second + GetParam().offsetInRecord] = char(bytes[second + GetParam().offsetInRecord] ^ GetParam().flip);
    writeAll(writer.spoolPath(), bytes);

    Spool spool(folder);
    ASSERT_TRUE(spool.open());
    ASSERT_TRUE(spool.tryTakeSending());
    EXPECT_EQ(spool.waiting(), 2);
    EXPECT_EQ(deliverAll(spool), bodies({1, 3}));
    EXPECT_EQ(spool.damaged(), 1);
}

// The second record's header: magic 0..3, state 4, length 5..8 (40 = 28 00 00 00), checksum
// 9..12, payload from 13.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, DamagedRecord, ::testing::Values(
    Damage{"magic",           0,  0xFF},
    Damage{"state",           4,  0x01},
    Damage{"length_huge",     8,  0x80},
    Damage{"length_one_more", 5,  0x01},
    Damage{"checksum",        9,  0x01},
    Damage{"payload",         20, 0x01}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(SpoolTest, AnEmptyRecordIsSoundByItsChecksumOnly)
{
    // CRC-32 of the length bytes 00 00 00 00 is 0x2144DF1C (zlib.crc32 in Python).
    const struct {
        const char* hex;
        std::vector<QByteArray> read;
    } cases[] = {
        {"c553443157000000001cdf4421", {QByteArray(), body(1)}},
        {"c5534431570000000000000000", {body(1)}},
    };
    // Each case is a zero-length record placed before body(1). The first carries the checksum
    // named above and reads as an empty frame. The second carries zeros, fails the check, and only
    // body(1) comes through.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hex);
        QTemporaryDir dir;
        Spool writer(dir.path());
        ASSERT_TRUE(writer.open());
        writeAll(writer.spoolPath(), QByteArray::fromHex(c.hex));
        ASSERT_TRUE(writer.append(body(1)));
        Spool spool(dir.path());
        ASSERT_TRUE(spool.open());
        ASSERT_TRUE(spool.tryTakeSending());
        EXPECT_EQ(deliverAll(spool), c.read);
    }
}

TEST_F(SpoolTest, JunkBeforeTheFirstRecordIsSkipped)
{
    Spool writer(folder());
    ASSERT_TRUE(writer.open());
    // The junk holds the magic's first byte but never the whole magic, so the search for the first
    // record must not stop at a partial match.
    writeAll(writer.spoolPath(), QByteArray("not a spool at all \xC5\xC5 S", 23));
    ASSERT_TRUE(writer.append(body(1)));
    Spool spool(folder());
    ASSERT_TRUE(spool.open());
    ASSERT_TRUE(spool.tryTakeSending());
    EXPECT_EQ(deliverAll(spool), bodies({1}));
}

TEST_F(SpoolTest, OneSenderAtATimeAndTheOthersTakeOverWhenItEnds)
{
    auto first = std::make_unique<Spool>(folder());
    Spool second(folder());
    ASSERT_TRUE(first->open());
    ASSERT_TRUE(second.open());
    ASSERT_TRUE(first->tryTakeSending());
    // Only one Spool per folder may send, and the one refused gets no entries from first().
    EXPECT_FALSE(second.tryTakeSending());
    EXPECT_FALSE(second.first().has_value());

    // The other one still spools; the sender finds its frames when it looks.
    ASSERT_TRUE(first->append(body(1)));
    ASSERT_TRUE(second.append(body(2)));
    // The sender's count covers only what it has read until refresh. A non-sender's count comes
    // from the file, so it sees 2 at once and 1 after the mark.
    EXPECT_EQ(first->waiting(), 1);
    EXPECT_TRUE(first->refresh());
    EXPECT_EQ(first->waiting(), 2);
    EXPECT_EQ(second.waiting(), 2);  // counted from the file
    ASSERT_TRUE(first->markDelivered(*first->first()));
    EXPECT_EQ(second.waiting(), 1);

    // Destroying the sender gives up the role, so the other can take it and find frame 2 still
    // waiting.
    first.reset();
    ASSERT_TRUE(second.tryTakeSending());
    EXPECT_EQ(deliverAll(second), bodies({2}));
}

TEST_F(SpoolTest, ASpoolReplacedByHandIsReadAgainAndTheOldEntryNotMarked)
{
    Spool sender(folder());
    ASSERT_TRUE(sender.open());
    ASSERT_TRUE(sender.append(body(1)));
    ASSERT_TRUE(sender.tryTakeSending());
    const auto old = sender.first();
    ASSERT_TRUE(old.has_value());
    // Someone removes the spool while frame 1 is being sent; another program spools frame 2.
    ASSERT_TRUE(QFile::remove(sender.spoolPath()));
    Spool other(folder());
    ASSERT_TRUE(other.open());
    ASSERT_TRUE(other.append(body(2)));
    // Refresh has to pick up the new file, which holds only frame 2.
    EXPECT_TRUE(sender.refresh());
    EXPECT_EQ(sender.waiting(), 1);
    // Where frame 1 was, frame 2 is now: the answer for frame 1 must not mark it.
    EXPECT_FALSE(sender.markDelivered(*old));
    EXPECT_EQ(deliverAll(sender), bodies({2}));
}

TEST_F(SpoolTest, ASetAsideFrameGoesToTheRejectedFileWithItsAnswer)
{
    Spool spool(folder());
    ASSERT_TRUE(spool.open());
    ASSERT_TRUE(spool.append(body(1)));
    ASSERT_TRUE(spool.append(body(2)));
    ASSERT_TRUE(spool.tryTakeSending());
    const auto e = spool.first();
    // Server, status, reason and answer are each stored in the rejected line, as the checks below
    // read back.
    ASSERT_TRUE(spool.setAside(*e, {QStringLiteral("https://db.example.org/api/"), 400, QStringLiteral("Bad Request"),
                                    "{\"detail\": \"unknown satellite\"}"}));
    EXPECT_EQ(spool.waiting(), 1);
    EXPECT_EQ(spool.first()->body, body(2));

    const QList<QByteArray> lines = readAll(spool.rejectedPath()).split('\n');
    ASSERT_EQ(lines.size(), 2);  // one line, ended
    EXPECT_TRUE(lines[1].isEmpty());
    const QJsonObject o = QJsonDocument::fromJson(lines[0]).object();
    EXPECT_EQ(o.value(QStringLiteral("status")).toInt(), 400);
    EXPECT_EQ(o.value(QStringLiteral("reason")).toString(), QStringLiteral("Bad Request"));
    EXPECT_EQ(o.value(QStringLiteral("server")).toString(), QStringLiteral("https://db.example.org/api/"));
    EXPECT_EQ(o.value(QStringLiteral("answer")).toString(), QStringLiteral("{\"detail\": \"unknown satellite\"}"));
    EXPECT_EQ(o.value(QStringLiteral("request")).toString().toLatin1(), body(1));
    // Only the ending Z is checked, since the moment of rejection varies.
    EXPECT_TRUE(o.value(QStringLiteral("rejectedAt")).toString().endsWith(QLatin1Char('Z')));
}

TEST_F(SpoolTest, CompactionKeepsWhatWaitsInOrder)
{
    Spool spool(folder());
    ASSERT_TRUE(spool.open());
    constexpr int kFrames = 1100;
    // 1100 records of 2000 payload and 13 header bytes make 2,214,300 bytes, past the 2 MiB
    // asserted next.
    for (int i = 0; i < kFrames; ++i) ASSERT_TRUE(spool.append(body(i, 2000)));
    const qint64 full = QFileInfo(spool.spoolPath()).size();
    ASSERT_GT(full, 2 * (1 << 20));
    ASSERT_TRUE(spool.tryTakeSending());
    // Marking 600 leaves 1,207,800 bytes of done records, past both limits in the comment below.
    // The 500 still waiting take 1,006,500 bytes, under half of 2,214,300.
    for (int i = 0; i < 600; ++i) {
        auto e = spool.first();
        ASSERT_TRUE(e.has_value());
        ASSERT_EQ(e->body, body(i, 2000));
        ASSERT_TRUE(spool.markDelivered(*e));
    }
    // Done records past 1 MiB and half the file: the done ones are gone from the disk.
    EXPECT_LE(QFileInfo(spool.spoolPath()).size(), full / 2);
    EXPECT_FALSE(readAll(spool.spoolPath()).contains("frame=0&pad"));
    EXPECT_EQ(spool.waiting(), kFrames - 600);

    // Another program appending after the compaction writes into the new file.
    Spool other(folder());
    ASSERT_TRUE(other.open());
    ASSERT_TRUE(other.append(body(kFrames, 2000)));
    // A sender sees the append only after refresh, now in the rewritten file. No file may remain
    // under the .tmp name once compaction is over.
    spool.refresh();
    std::vector<QByteArray> expected;
    for (int i = 600; i <= kFrames; ++i) expected.push_back(body(i, 2000));
    EXPECT_EQ(deliverAll(spool), expected);
    EXPECT_FALSE(QFile::exists(spool.spoolPath() + QStringLiteral(".tmp")));
}

TEST_F(SpoolTest, FolderAndFilesAreTheOwnersOnly)
{
    Spool spool(folder());
    ASSERT_TRUE(spool.open());
    ASSERT_TRUE(spool.append(body(1)));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(folder()).constData(), &st), 0);
    // Only permission bits are compared: folder and file must be open to their owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(QFile::encodeName(spool.spoolPath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SpoolTest, AFullDiskLeavesNoTornRecord)
{
    Spool spool(folder());
    ASSERT_TRUE(spool.open());
    ASSERT_TRUE(spool.append(body(1)));
    const qint64 before = QFileInfo(spool.spoolPath()).size();

    // A file size limit stands in for a full disk, for root as for anyone.
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // With SIGXFSZ ignored, passing the limit makes the write fail with EFBIG instead of killing
    // the test.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Room for only 20 more bytes, far short of frame 2's 213-byte record, so the write fails
    // partway through.
    small.rlim_cur = static_cast<rlim_t>(before + 20);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool appended = spool.append(body(2, 200));
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(appended);
    EXPECT_TRUE(spool.errorString().contains(QString::fromLocal8Bit(std::strerror(EFBIG))))
        << spool.errorString().toStdString();
    // Any part of the record that got written is gone again, so frame 3 follows frame 1 with no
    // damaged record between.
    EXPECT_EQ(QFileInfo(spool.spoolPath()).size(), before);
    ASSERT_TRUE(spool.append(body(3)));
    ASSERT_TRUE(spool.tryTakeSending());
    EXPECT_EQ(deliverAll(spool), bodies({1, 3}));
    EXPECT_EQ(spool.damaged(), 0);
}

TEST_F(SpoolTest, AnOversizedFrameIsRefused)
{
    Spool spool(folder());
    ASSERT_TRUE(spool.open());
    // The limit is exact: kMaxPayload bytes are taken, and one more is refused with an error text.
    EXPECT_FALSE(spool.append(QByteArray(Spool::kMaxPayload + 1, 'x')));
    EXPECT_TRUE(spool.errorString().contains(QStringLiteral("too big")));
    EXPECT_TRUE(spool.append(QByteArray(Spool::kMaxPayload, 'x')));
}

TEST_F(SpoolTest, AFolderThatCannotBeMadeIsAnError)
{
    QFile blocker(dir_.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A regular file stands where the folder must be made, so creating it fails, and an append
    // after the failed open fails too.
    Spool spool(dir_.filePath(QStringLiteral("file/sids")));
    EXPECT_FALSE(spool.open());
    EXPECT_TRUE(spool.errorString().contains(QStringLiteral("Cannot create the spool folder")))
        << spool.errorString().toStdString();
    EXPECT_FALSE(spool.append(body(1)));
}

TEST_F(SpoolTest, TheDefaultFolderIsInTheDataPlace)
{
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    ASSERT_FALSE(data.isEmpty());  // set by the test's main
    // The folder is XDG_DATA_HOME with corvane/sids appended.
    EXPECT_EQ(Spool::defaultDirectory(), data + QStringLiteral("/corvane/sids"));
}

}  // namespace
