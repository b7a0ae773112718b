#pragma once

// The spool: frames to forward, on disk from before their first sending until the server
// has taken them, across crashes and restarts, shared by every program of the station.
//
// Folder (defaultDirectory(): the platform's data folder, ~/.local/share/corvane/sids):
//   frames.spool     the records, appended in the order the frames came
//   rejected.jsonl   frames a server refused for good, one JSON object a line, with its answer
//   lock             held (flock) for the few microseconds of each read, write or compaction;
//                    holds a counter of the changes, so that others know when to count again
//   sender.lock      held (flock) by the one program that sends, for as long as it runs
//
// A record: magic C5 53 44 31, state ('W' waiting, 'D' done), payload length (u32 LE), CRC-32
// of the four length bytes and the payload (u32 LE), payload (the POST body, ASCII). A done
// record is marked in place (one byte), and the file is emptied when nothing waits, or
// compacted through a temporary file and a rename when the done records before the first
// waiting one fill more than half of it. A record torn by a crash fails its length or its
// checksum: it alone is lost; reading goes on at the next magic that starts a sound record.
//
// Sharing: every program appends, under `lock`. One program at a time sends: the one holding
// `sender.lock`. The others keep appending and take over the sending when it ends, a kill
// included (the kernel drops a dead process's locks). A frame is marked done only by the
// sender, so no two programs ever send the same frame.

#include <QByteArray>
#include <QString>
#include <optional>

namespace corvane {

struct SpoolEntry {
    qint64 offset = -1;  // where the record starts; the entry's identity until it is marked
    QByteArray body;
};

// What a server answered when it refused a frame for good.
struct SpoolRejection {
    QString server;  // shown without user name, password or query
    int status = 0;
    QString reason;
    QByteArray answerExcerpt;  // the start of the answer's body, bounded by the caller
};

class Spool {
public:
    explicit Spool(QString directory = defaultDirectory());
    ~Spool();
    Spool(const Spool&) = delete;
    Spool& operator=(const Spool&) = delete;

    static QString defaultDirectory();
    // Payloads above this are refused: no frame from a TNC comes anywhere near it, and it
    // bounds what a damaged length field can make a reader allocate.
    static constexpr qint64 kMaxPayload = 1 << 20;

    // Creates the folder (owner only) and the lock files. False: errorString() says why.
    bool open();
    QString errorString() const { return error_; }
    QString directory() const { return directory_; }
    QString spoolPath() const;
    QString rejectedPath() const;

    // Appends one record, written whole under the lock; a failed write (a full disk) is
    // cut off again, so that it never leaves a torn record behind.
    bool append(const QByteArray& body);

    // Takes the sending role if no other program (or Spool object) holds it. Taking it
    // reads the whole spool once, to count what waits and find the first waiting record.
    bool tryTakeSending();
    bool isSending() const { return sending_; }

    // For the sender only:
    // The oldest waiting record, or nothing.
    std::optional<SpoolEntry> first();
    // The record is done: the server took it.
    bool markDelivered(const SpoolEntry& entry);
    // The record is done: the server refused it; it goes to the rejected file first.
    bool setAside(const SpoolEntry& entry, const SpoolRejection& rejection);
    // Looks for records other programs appended (or a spool replaced under us). True when
    // something new waits.
    bool refresh();

    // Records waiting: kept up to date by the sender; counted from the file by the others
    // (a read of the whole spool: call it now and then, not per frame).
    qint64 waiting();
    // Records lost to damage since this object opened the spool (torn or corrupted).
    qint64 damaged() const { return damaged_; }

private:
    struct Locked;
    bool openData();
    bool scanFrom(qint64 offset, bool repairTail);
    void maybeCompact();
    bool stillWaiting(const SpoolEntry& entry);
    qint64 generation() const;
    void changed();
    bool fail(const QString& what, int err);

    QString directory_;
    QString error_;
    int lockFd_ = -1;
    int senderFd_ = -1;
    int dataFd_ = -1;  // the sender's own handle on frames.spool
    bool sending_ = false;

    // Sender state: every record before cursor_ is done or damaged; records up to
    // scannedEnd_ have been counted into waiting_.
    qint64 cursor_ = 0;
    qint64 scannedEnd_ = 0;
    qint64 waiting_ = 0;
    qint64 damaged_ = 0;

    // A non-sender's last count, and the spool's generation it counted.
    qint64 countedWaiting_ = 0;
    qint64 countedGeneration_ = -1;
};

}  // namespace corvane
