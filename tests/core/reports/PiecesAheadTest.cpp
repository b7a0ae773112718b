// Pieces made on a second thread ahead of the writer: the same pieces in the same order,
// and a writer that stops early stops the maker.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "reports/PiecesAhead.h"

using namespace corvane;

namespace {

// A source of the texts given, one per piece.
ReportPieces sourceOf(std::vector<std::string> texts, std::atomic<int>& calls)
{
    return [texts = std::move(texts), &calls](std::string& piece) {
        const auto n = static_cast<std::size_t>(calls++);
        piece += texts[n];
        return n + 1 < texts.size();
    };
}

struct PiecesCase {
    const char* name;
    std::vector<std::string> texts;
};

class PiecesAheadOrder : public ::testing::TestWithParam<PiecesCase> {};

TEST_P(PiecesAheadOrder, SamePiecesInTheSameOrder)
{
    std::atomic<int> calls = 0;
    PiecesAhead ahead(sourceOf(GetParam().texts, calls));
    std::vector<std::string> got;
    std::string piece;
    for (bool more = true; more;) {
        piece.clear();
        more = ahead.next(piece);
        got.push_back(piece);
    }
    EXPECT_EQ(got, GetParam().texts);
    EXPECT_EQ(calls, static_cast<int>(GetParam().texts.size()));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, PiecesAheadOrder,
    ::testing::Values(PiecesCase{"one_piece", {"all of it"}},
                      PiecesCase{"one_empty_piece", {""}},
                      PiecesCase{"empty_last_piece", {"a", "b", ""}},
                      PiecesCase{"many_pieces", {"1", "22", "333", "4444", "55555", "666666", "7777777", "88888888"}},
                      PiecesCase{"big_pieces", {std::string(3 << 20, 'x'), std::string(1 << 20, 'y'), "z"}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// The writer takes two pieces of a hundred and is gone: the maker has made at most the two
// it was ahead, and nothing after the end.
TEST(PiecesAhead, AWriterThatStopsEarlyStopsTheMaker)
{
    std::atomic<int> calls = 0;
    {
        PiecesAhead ahead(sourceOf(std::vector<std::string>(100, "piece"), calls));
        std::string piece;
        ASSERT_TRUE(ahead.next(piece));
        piece.clear();
        ASSERT_TRUE(ahead.next(piece));
    }
    EXPECT_GE(calls, 2);
    EXPECT_LE(calls, 5);
}

// A writer that never asks (a write refused before its first piece) does not wait forever.
TEST(PiecesAhead, AWriterThatNeverAsks)
{
    std::atomic<int> calls = 0;
    {
        PiecesAhead ahead(sourceOf(std::vector<std::string>(100, "piece"), calls));
    }
    EXPECT_LE(calls, 3);
}

}  // namespace
