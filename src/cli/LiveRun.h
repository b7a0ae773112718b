#pragma once

// corvane-decode --kiss: a live run from a TNC instead of a run of capture files.

#include <QString>
#include <string>

#include "SeriesOutput.h"

namespace corvane::cli {

class ForwardRun;

struct LiveRunOptions {
    QString tnc;       // HOST:PORT, or a serial DEVICE[:BAUD]
    std::string save;  // the capture to record into, as the path's bytes; empty: none
    bool log = false, hex = false, tlm = false, csv = false;
    bool retry = false;  // reconnect after a loss; only a signal ends the run then
    int record = 0;      // --record N, 0 when not given
    SeriesRequest series;
    // --sids, not yet started: each frame goes out as it comes, and the run ends with the wait.
    ForwardRun* forward = nullptr;
};

// Receives until the TNC closes the connection, the connection is lost (without retry), or
// SIGINT/SIGTERM; then finishes as a file run of the recorded capture does. Returns the
// exit status: 0, 1 (a connection that could not be made or was lost, a capture or report
// that could not be written), 2 (a usage error, found before connecting).
int runLive(const LiveRunOptions& options);

}  // namespace corvane::cli
