#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "reports/ReportFile.h"

namespace corvane {

// The pieces of a report made on a thread of their own, up to two ahead of the writer, so
// that making the next piece and copying the last one into the file go on at the same time.
//     PiecesAhead ahead(source);
//     writeFileSafely(path, [&ahead](std::string& piece) { return ahead.next(piece); });
// Input: a source as writeFileSafely takes it. Output: the same pieces in the same order.
// Gotcha: the source runs on the other thread; what it reads must not change until the
// PiecesAhead is gone (its destructor stops the source after the piece in hand and waits).
class PiecesAhead {
public:
    explicit PiecesAhead(ReportPieces source);
    ~PiecesAhead();
    PiecesAhead(const PiecesAhead&) = delete;
    PiecesAhead& operator=(const PiecesAhead&) = delete;

    // As a ReportPieces: the next piece into the empty string, false with the last one.
    bool next(std::string& piece);

private:
    static constexpr std::size_t kAhead = 2;
    struct Piece {
        std::string text;
        bool more;
    };
    void make();

    ReportPieces source_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Piece> ready_;
    std::vector<std::string> spare_;  // emptied pieces, kept for their memory
    bool stop_ = false;
    std::thread maker_;
};

}  // namespace corvane
