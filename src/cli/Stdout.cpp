#include "Stdout.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace corvane::cli {

namespace {
int failure = 0;  // errno of the first failed write, or -1 when it left none

void fail()
{
    if (failure == 0) failure = errno != 0 ? errno : -1;
}
}  // namespace

bool writeStdout(std::string_view bytes)
{
    if (failure != 0) return false;
    errno = 0;
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) fail();
    // Flushed at once: the output comes in big pieces, and the next one should not be
    // prepared for a stream that is gone.
    errno = 0;
    if (failure == 0 && std::fflush(stdout) != 0) fail();
    return failure == 0;
}

bool stdoutFailed() { return failure != 0; }

bool finishStdout()
{
    errno = 0;
    // printf's own errors leave only the stream's error flag.
    if (failure == 0 && (std::fflush(stdout) != 0 || std::ferror(stdout))) fail();
    if (failure == 0) return true;
    std::fprintf(stderr, "corvane-decode: standard output: %s\n",
                 failure > 0 ? std::strerror(failure) : "the output could not be written");
    return false;
}

}  // namespace corvane::cli
