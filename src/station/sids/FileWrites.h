#pragma once

// The system calls that the spool and the capture recorder both make to get their bytes
// on the disk: a write that goes on until all of it is written, and the sync that makes a
// new or renamed name in a folder last. (Here, with the spool, because the recorder's
// library builds on this one.)

#include <cstddef>

namespace corvane {

// Writes all n bytes, going on after EINTR and after short writes: a short write (the disk
// filling up) is followed by one for the rest, which either completes it or says why not.
// Returns the bytes written: n, or fewer when a write failed, with *error its errno (0 when
// a write wrote nothing without saying why).
std::size_t writeFully(int fd, const char* data, std::size_t n, int* error);

// Syncs the folder itself, so that a name just made or renamed in it survives a power cut
// as well as the file's bytes do. A folder that cannot be opened is left as it is.
void syncFolder(const char* path);

}  // namespace corvane
