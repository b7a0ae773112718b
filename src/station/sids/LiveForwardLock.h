#pragma once

// One program forwards the live frames of a station. Two programs on one TNC (the window and
// corvane-decode --kiss --sids, say) receive the same frames, stamp them with receive times a
// few milliseconds apart, and a server keeps both copies: the spool cannot tell them apart.
// So a program takes this lock before it forwards frames it receives live, and one that
// cannot take it receives and records, but does not forward.
//
// The lock is an advisory lock (flock) on a file in the spool's folder, one per station
// (callsign and server), holding the pid and name of the program that has it. The system
// drops it when that program ends, kill -9 included, so a stale file never blocks anyone.
// Frames of captures ("Forward capture...", corvane-decode --sids FILE) need no lock: they
// carry the time of their capture, the same in every program, and a server folds the copies.

#include <QString>
#include <QtGlobal>

#include "StationSettings.h"

namespace corvane {

class LiveForwardLock {
public:
    LiveForwardLock() = default;
    ~LiveForwardLock() { release(); }
    LiveForwardLock(const LiveForwardLock&) = delete;
    LiveForwardLock& operator=(const LiveForwardLock&) = delete;

    // Takes the station's lock in the folder (created when missing). False when another
    // program holds it, or the lock file cannot be made: refusal() says which, for the user.
    bool acquire(const QString& folder, const StationSettings& station);
    void release();
    bool held() const { return fd_ >= 0; }

    // "DL1ABC's live frames go to https://example.org/api/ from corvane-decoder (pid 4711)
    // already", or why the lock file could not be made. Empty after a success.
    const QString& refusal() const { return refusal_; }
    // The pid of the program that holds the lock, 0 when not known.
    qint64 holderPid() const { return holderPid_; }

    // The file for a station in a folder: the same for "dl1abc" and "DL1ABC".
    static QString pathFor(const QString& folder, const StationSettings& station);

private:
    int fd_ = -1;
    QString refusal_;
    qint64 holderPid_ = 0;
};

}  // namespace corvane
