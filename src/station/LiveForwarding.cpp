/*
 * Spools live data frames into a forwarder only while the station's lock is held; setForwarder and
 * runBegins take the lock, runEnds and a deleted forwarder release it, and pair tallies what
 * became of each frame.
 */
#include "LiveForwarding.h"

namespace corvane {

void LiveForwarding::setForwarder(SidsForwarder* forwarder)
{
    // The same forwarder again keeps the lock, the refusal and the connection as they are.
    if (forwarder == forwarder_.data()) return;
    // The old forwarder's lock goes first; it is taken again below only while receiving.
    lock_.release();
    if (forwarder_) disconnect(forwarder_, &QObject::destroyed, this, nullptr);
    forwarder_ = forwarder;
    refusal_.clear();
    // A forwarder deleted while set lets the station's lock go with it.
    if (forwarder_) connect(forwarder_, &QObject::destroyed, this, [this] { lock_.release(); });
    if (receiving_) takeLock();
}

void LiveForwarding::runBegins()
{
    receiving_ = true;
    counts_ = {};
    refusal_.clear();
    takeLock();
}

void LiveForwarding::runEnds()
{
    receiving_ = false;
    lock_.release();
}

void LiveForwarding::takeLock()
{
    if (!forwarder_) return;
    if (lock_.acquire(forwarder_->spoolDirectory(), forwarder_->station())) return;
    refusal_ = QStringLiteral("Received frames are not forwarded: %1. This program receives and records them.")
                   .arg(lock_.refusal());
    emit refused(refusal_);
}

void LiveForwarding::pair(const StampedFrame& pair, std::int64_t receivedMs)
{
    // Without the lock nothing is counted either.
    if (!forwarder_ || !lock_.held()) return;
    if (const auto record = SidsRecord::fromKissFrame(pair.data, receivedMs)) {
        ++(forwarder_->forward(*record) ? counts_.spooled : counts_.unspooled);
    } else {
        ++counts_.notData;
    }
}

}  // namespace corvane
