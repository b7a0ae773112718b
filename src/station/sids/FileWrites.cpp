/*
 * Implements the header's full write and the folder sync with plain POSIX calls, retrying each on
 * EINTR.
 */
#include "FileWrites.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace corvane {

std::size_t writeFully(int fd, const char* data, std::size_t n, int* error)
{
    std::size_t done = 0;
    while (done < n) {
        const ssize_t put = ::write(fd, data + done, n - done);
        // An interrupted write is retried without counting; a zero return stops with error 0.
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            *error = put < 0 ? errno : 0;
            break;
        }
        done += static_cast<std::size_t>(put);
    }
    return done;
}

void syncFolder(const char* path)
{
    int fd;
    do {
        // The open is retried on EINTR like the writes.
        fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

}  // namespace corvane
