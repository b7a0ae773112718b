// A program that forwards as corvane-decode will: the test kills it in the middle of a send.
//   sids_forward_child SPOOL URL COUNT
// Spools COUNT frames (frame i as the forwarder suite's record(i)), then waits for the spool
// to drain. Exit status 0 when it drained.

#include <QCoreApplication>
#include <cstdio>

#include "SidsForwarder.h"

using namespace corvane;
using namespace std::chrono_literals;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: sids_forward_child SPOOL URL COUNT\n");
        return 2;
    }
    StationSettings s;
    s.callsign = QStringLiteral("DL1ABC/P");
    s.latitude = 49.73145;
    s.longitude = -8.95564;
    s.noradId = 43017;
    s.serverUrl = args[2];
    ForwarderOptions o;
    o.spoolDirectory = args[1];
    o.requestTimeout = 60s;  // the test's server hangs until the kill
    o.firstRetryDelay = 10ms;
    o.maxRetryDelay = 40ms;
    o.spoolPollInterval = 20ms;
    SidsForwarder f(s, o);
    if (!f.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(f.errorString()));
        return 2;
    }
    for (int i = 0; i < args[3].toInt(); ++i) {
        SidsRecord r;
        r.frame = {0x82, 0xA0, 0xC0, 0xDB, std::uint8_t(i), std::uint8_t(i >> 8), 0x00, 0xFF};
        r.receivedMs = 1'797'157'293'560 + i * 1001;
        r.tncPort = i % 4;
        if (!f.forward(r)) {
            std::fprintf(stderr, "%s\n", qPrintable(f.errorString()));
            return 2;
        }
    }
    return f.drain(30s) ? 0 : 1;
}
