#pragma once

#include "series/SeriesStore.h"

namespace corvane::testing {

// The small run of the series suites. Four data frames: 1 and 4 timed, 3 without a time (its stamp names no real day),
// and 2 recording nothing (a free-text frame).
inline void fillSmallRun(SeriesStore& s)
{
    s.beginFrame(1, "2017-06-26 16:00:09");
    s.add(888, 7.5);
    s.add(889, -12);
    s.beginFrame(2, "2017-06-26 16:00:14");
    s.beginFrame(3, "2017-02-30 16:00:14");
    s.addText(966, "0d 01:02:03");
    s.add(959, 0.1f);
    s.beginFrame(4, "2017-06-26 16:00:19");
    s.add(888, 7.25);
    s.addText(966, "0d 01:02:13");
}

}  // namespace corvane::testing
