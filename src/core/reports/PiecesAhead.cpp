/*
 * Runs a ReportPieces source on a thread of its own and hands its pieces to next() in order.
 * make() keeps at most kAhead finished pieces in ready_; next() swaps each into the caller's
 * string and puts the caller's old buffer into spare_ for make() to reuse. One mutex guards both
 * queues and stop_, and one condition variable wakes either side.
 */
#include "reports/PiecesAhead.h"

namespace corvane {

// maker_ is declared last, so the source, mutex and queues exist before the thread starts.
PiecesAhead::PiecesAhead(ReportPieces source) : source_(std::move(source)), maker_([this] { make(); }) {}

PiecesAhead::~PiecesAhead()
{
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    maker_.join();
}

void PiecesAhead::make()
{
    for (bool more = true; more;) {
        std::string text;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return stop_ || ready_.size() < kAhead; });
            // stop_ is only seen here, so a source call already under way runs to its end first.
            if (stop_) return;
            if (!spare_.empty()) {
                text = std::move(spare_.back());
                spare_.pop_back();
            }
        }
        // A spare string still holds the caller's previous piece, and the source appends.
        text.clear();
        more = source_(text);
        {
            const std::lock_guard lock(mutex_);
            ready_.push_back({std::move(text), more});
        }
        changed_.notify_all();
    }
}

bool PiecesAhead::next(std::string& piece)
{
    std::unique_lock lock(mutex_);
    // Must not be called again after it returned false: the maker has ended and no piece would
    // come.
    changed_.wait(lock, [this] { return !ready_.empty(); });
    Piece& front = ready_.front();
    // The caller's string goes back for the next piece: a megabyte is not allocated anew and
    // faulted in for every piece.
    piece.swap(front.text);
    const bool more = front.more;
    spare_.push_back(std::move(front.text));
    ready_.pop_front();
    lock.unlock();
    changed_.notify_all();
    return more;
}

}  // namespace corvane
