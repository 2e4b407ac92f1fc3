/*
 * Starts a program on the far side of a pseudo-terminal and keeps the near side, master_, through
 * which keys are written and output is read. The constructor sets up the terminal, environment and
 * arguments, then spawns; reading goes through readSome(), which appends to output_ and which
 * waitFor(), settle() and watch() call in loops with different ends. No thread reads in between,
 * so output waits in the terminal until one of them, or the destructor, runs.
 */
#include "bench/pty_child.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <system_error>
#include <termios.h>
#include <unistd.h>

extern char** environ;

namespace erkp::bench {

namespace {

// Reads errno, so it has to come straight after the call that failed.
[[noreturn]] void fail(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

int msSince(PtyChild::Clock::time_point start) {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(PtyChild::Clock::now() - start).count());
}

}  // namespace

PtyChild::PtyChild(const std::string& program, const std::filesystem::path& folder,
                   const std::vector<std::string>& arguments) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0) fail("posix_openpt");
    if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0) fail("unlockpt");
    const std::string slave = ::ptsname(master_);
    // Set before the spawn, so that the child finds this size at its first look.
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    if (::ioctl(master_, TIOCSWINSZ, &size) != 0) fail("TIOCSWINSZ");

    // Everything the child needs is made before it starts.
    std::vector<std::string> env;
    // The old entries are left out rather than followed by new ones, since with a name present
    // twice a lookup may find the old value.
    for (char** e = environ; *e; ++e) {
        const std::string_view entry = *e;
        if (entry.starts_with("TERM=") || entry.starts_with("LANG=") || entry.starts_with("LC_ALL=")) continue;
        env.emplace_back(entry);
    }
    env.insert(env.end(), {"TERM=xterm-256color", "LANG=C.UTF-8", "LC_ALL=C.UTF-8"});
    std::vector<char*> envp;
    // These pointers reach into the strings of env, which must not grow or change until the spawn;
    // the same holds for args and argv.
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = {program};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string dir = folder.string();

    // posix_spawn rather than fork: a fork copies the page tables of this
    // whole process, which a benchmark run has made large, and that would be
    // counted as the program's start.  After setsid, opening the
    // terminal without O_NOCTTY makes it the controlling one.
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 0, slave.c_str(), O_RDWR, 0);
    ::posix_spawn_file_actions_adddup2(&actions, 0, 1);
    ::posix_spawn_file_actions_adddup2(&actions, 0, 2);
    ::posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    ::posix_spawnattr_init(&attributes);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    started_ = Clock::now();
    const int error = ::posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), envp.data());
    ::posix_spawnattr_destroy(&attributes);
    ::posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        pid_ = -1;
        // posix_spawn returns its error number and need not set errno, which fail() reads.
        errno = error;
        fail("posix_spawn");
    }
}

PtyChild::~PtyChild() {
    if (pid_ > 0) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == 0) {
            ::kill(pid_, SIGTERM);
            // It writes its farewell on the way out: keep reading so that it never blocks.
            const Clock::time_point start = Clock::now();
            while (::waitpid(pid_, &status, WNOHANG) == 0) {
                if (msSince(start) > 2000) {
                    ::kill(pid_, SIGKILL);
                    ::waitpid(pid_, &status, 0);
                    break;
                }
                readSome(10);
            }
        }
    }
    if (master_ >= 0) ::close(master_);
}

// True says only that more may come, also after a timeout or a signal; callers compare the size of
// output_ to learn whether bytes arrived.
bool PtyChild::readSome(int timeoutMs) {
    if (ended_) return false;
    pollfd fd{master_, POLLIN, 0};
    const int ready = ::poll(&fd, 1, timeoutMs);
    if (ready < 0 && errno != EINTR) fail("poll");
    if (ready <= 0) return true;
    char buffer[4096];
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n > 0) {
        output_.append(buffer, static_cast<std::size_t>(n));
        return true;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    // EIO: every descriptor of the terminal's other side is closed.
    ended_ = true;
    return false;
}

bool PtyChild::waitFor(std::string_view text, std::size_t from, int timeoutMs) {
    const Clock::time_point start = Clock::now();
    for (;;) {
        // With `from` 10 and 10 bytes read, find() of an empty text would succeed at 10; the size
        // test makes it wait for an eleventh byte. Each search starts at `from` again, so a text
        // split between two reads is found.
        if (output_.size() > from && output_.find(text, from) != std::string::npos) return true;
        // One limit for all the reads: of 1000 ms, 300 spent leave 700 for the next poll.
        const int left = timeoutMs - msSince(start);
        if (left <= 0 || !readSome(left)) return false;
    }
}

std::size_t PtyChild::settle(int quietMs) {
    const std::size_t before = output_.size();
    for (;;) {
        const std::size_t size = output_.size();
        // Each arrival starts the quiet time afresh, so the whole call may last far longer than
        // quietMs.
        if (!readSome(quietMs) || output_.size() == size) return output_.size() - before;
    }
}

std::size_t PtyChild::watch(int ms) {
    const std::size_t before = output_.size();
    const Clock::time_point start = Clock::now();
    for (int left = ms; left > 0 && readSome(left); left = ms - msSince(start)) {
    }
    return output_.size() - before;
}

// The terminal may take only part of the bytes; the rest is offered again.
void PtyChild::type(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(master_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail("write");
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace erkp::bench
