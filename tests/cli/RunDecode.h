/*
 * Runs corvane-decode in a forked child the way a shell would, and returns its exit status and
 * everything it wrote to standard output and standard error. The child's streams are wired to
 * pipes, or standard output is sent to a file or to a pipe with no reader, before it execs the
 * binary. The parent then drains both pipes until each reaches end of file, and only after that
 * reaps the child. linesOf splits the captured text for line-by-line checks.
 */
#pragma once

// corvane-decode run as a shell runs it, for the suites that test it from the outside.

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

namespace corvane::testing {

struct Result {
    int exitCode = -1;
    std::string out;
    std::string err;
};

struct RunOptions {
    rlim_t fileSizeLimit = RLIM_INFINITY;  // a full disk, for root as for anyone
    std::string stdoutPath;                // standard output to this file instead of a pipe
    bool stdoutClosedPipe = false;         // standard output a pipe nobody reads
    std::string workingDirectory;
};

// Same status a shell reports when a command cannot be run; the child also uses it when its
// redirection or chdir fails.
inline constexpr int kExecFailed = 127;

// Runs corvane-decode with the arguments, collecting both streams whole.
inline Result runDecode(const std::vector<std::string>& args, const RunOptions& options = {})
{
    int out[2], err[2], lost[2];
    // If a pipe cannot be made, the default Result comes back, with exitCode -1 and empty streams.
    if (::pipe(out) != 0 || ::pipe(err) != 0 || ::pipe(lost) != 0) return {};
    ::close(lost[0]);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        ::close(out[0]);
        ::close(err[0]);
        if (!options.stdoutPath.empty()) {
            const int fd = ::open(options.stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0) ::_exit(kExecFailed);
            ::dup2(fd, 1);
        }
        if (options.stdoutClosedPipe) ::dup2(lost[1], 1);
        // As a shell starts it, whatever this test program does with the signal.
        std::signal(SIGPIPE, SIG_DFL);
        if (!options.workingDirectory.empty() && ::chdir(options.workingDirectory.c_str()) != 0) ::_exit(kExecFailed);
        if (options.fileSizeLimit != RLIM_INFINITY) {
            // Ignored, so a write past the limit fails with EFBIG instead of killing the child;
            // the ignored disposition survives execv.
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit r{};
            ::getrlimit(RLIMIT_FSIZE, &r);
            r.rlim_cur = options.fileSizeLimit;
            ::setrlimit(RLIMIT_FSIZE, &r);
        }
        std::vector<char*> argv{const_cast<char*>(CORVANE_DECODE)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(CORVANE_DECODE, argv.data());
        ::_exit(kExecFailed);
    }
    ::close(out[1]);
    ::close(err[1]);
    ::close(lost[1]);
    Result r;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&r.out, &r.err};
    int open = 2;
    char buf[65536];
    // Both pipes are read together so that the child never blocks on a full pipe while the other
    // pipe waits.
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<std::size_t>(n));
            } else {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Death by signal is reported as a shell does, as 128 plus the signal number; SIGPIPE (13)
    // gives 141.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

inline std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    // A final newline adds no empty line, and blank lines in between are kept: "a\n\nb\n" gives
    // {"a", "", "b"}.
    for (std::size_t nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', start)) {
        lines.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

}  // namespace corvane::testing
