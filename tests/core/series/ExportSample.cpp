// Writes the long-form export of a small run of awkward samples to standard output, for
// check_export.py to read back with Python's csv module.
#include <cmath>
#include <cstdio>
#include <string>

#include "series/SeriesExport.h"

int main()
{
    using namespace corvane;
    SeriesStore s;
    s.beginFrame(1, "2017-06-26 16:00:09");
    s.add(888, 7.5);
    s.add(959, 0.1f);
    s.add(400, NAN);
    s.add(401, INFINITY);
    s.add(402, -INFINITY);
    s.add(403, -0.0);
    s.beginFrame(2, "");
    s.addText(966, "0d 01:02:03");
    s.beginFrame(3, "2106-02-07 06:28:15");
    s.addText(967, "comma, \"quoted\"\r\nline");
    s.add(109, 4660);
    s.beginFrame(4, "2017-02-30 00:00:00");
    s.add(110, 65535);
    s.beginFrame(5, "2017-06-26 16:00:19");
    s.addText(966, "\xb0");

    SeriesCsvExport csv(s);
    std::string piece;
    for (bool more = true; more;) {
        piece.clear();
        more = csv.next(piece);
        if (std::fwrite(piece.data(), 1, piece.size(), stdout) != piece.size()) return 1;
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
