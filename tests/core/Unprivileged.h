#pragma once

// File modes mean nothing to root, and CI runs as root: the cases that need a mode to refuse
// something run in a child process that has dropped to the user nobody.

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

namespace corvane::testing {

inline constexpr uid_t kNobody = 65534;

// Runs fn as a user without root's rights and returns its result (0 to 254): in a child
// process that drops to nobody when this one is root, in this process otherwise. -1 when the
// child could not drop its rights or did not end normally. fn must not use the test macros:
// the child's failures would never reach the parent.
inline int asUnprivilegedUser(const std::function<int()>& fn)
{
    if (::geteuid() != 0) return fn();
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(255);
        ::_exit(fn() & 0xFF);
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) == 255) return -1;
    return WEXITSTATUS(status);
}

// A folder the unprivileged user may enter and list, so that only the modes a test sets count.
inline void openToEveryone(const std::filesystem::path& folder)
{
    namespace fs = std::filesystem;
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
}

}  // namespace corvane::testing
