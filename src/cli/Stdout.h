#pragma once

// Standard output as a checked stream: whatever corvane-decode prints goes through here, so
// that a full disk or a closed terminal is an error with its reason rather than a silent
// loss. A closed pipe still ends the program by SIGPIPE, as for any filter, unless the
// signal is ignored; then it is an error like the others.

#include <string_view>

namespace corvane::cli {

// Writes the bytes; false once standard output has failed, now or before (nothing more is
// written then).
bool writeStdout(std::string_view bytes);
bool stdoutFailed();
// Flushes standard output and checks that everything printed to it arrived; when not, says
// "corvane-decode: standard output: <reason>" on standard error and returns false.
bool finishStdout();

}  // namespace corvane::cli
