/*
 * Starts a program on a pseudo-terminal, types to it and collects what it writes; a temporary
 * folder gives it a place to work. The constructor sizes the terminal and forks the child onto the
 * slave side. From then on the waiting functions alternate pump(), which reads the master into
 * output_ and hands each chunk to sink_, with reap(), which records the exit status once. While
 * status_ is empty the child has not been reaped and the parent keeps its own slave descriptor
 * open, so the master sees no early end and the modes stay readable.
 */
#include "tests/pty/pty_process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace erkp::testing {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

namespace {

// How often a waiting step looks again, and a nudge is sent again.
constexpr milliseconds kStep{50};
constexpr milliseconds kNudgeEvery{150};

// To be called straight after the call that failed, as errno is read only here.
[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Held at zero, since poll() takes a negative timeout as a wait without end.
milliseconds left(steady_clock::time_point deadline) {
    auto rest = std::chrono::duration_cast<milliseconds>(deadline - steady_clock::now());
    return rest.count() > 0 ? rest : milliseconds(0);
}

}  // namespace

fs::path programPath() { return ERKP_PROGRAM; }

// -------------------------------------------------------------- the folder

ScratchFolder::ScratchFolder() {
    // mkdtemp writes the name it chose over the six X's, so the string must be writable and is
    // kept only afterwards.
    std::string name = (fs::temp_directory_path() / "erkp-pty-XXXXXX").string();
    if (::mkdtemp(name.data()) == nullptr) fail("mkdtemp");
    path_ = name;
}

ScratchFolder::~ScratchFolder() {
    // With an error code given, a failed removal does not throw out of the destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

void ScratchFolder::write(std::string_view name, std::string_view bytes) const {
    std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened reads as an empty string, just as an empty file does.
std::string ScratchFolder::read(std::string_view name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// ------------------------------------------------------------- the process

bool PtyProcess::available() {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) return false;
    ::close(master);
    return true;
}

std::vector<std::string> PtyProcess::baseEnvironment() {
    std::vector<std::string> environment = {"TERM=xterm-256color", "LANG=C.UTF-8", "LC_ALL=C.UTF-8",
                                            "PATH=/usr/bin:/bin"};
    // The clock the tests read must be the program's clock.
    for (const char* name : {"TZ", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
        if (const char* value = std::getenv(name)) environment.push_back(std::string(name) + "=" + value);
    return environment;
}

PtyProcess::PtyProcess(Options options) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0) fail("posix_openpt");
    char name[128];
    if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0 || ::ptsname_r(master_, name, sizeof name) != 0)
        fail("pseudo-terminal");
    // Set before the fork, so the program's first look at the size already finds it.
    winsize size{};
    size.ws_col = static_cast<unsigned short>(options.columns);
    size.ws_row = static_cast<unsigned short>(options.rows);
    if (::ioctl(master_, TIOCSWINSZ, &size) != 0) fail("TIOCSWINSZ");
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0 || ::tcgetattr(slave_, &original_) != 0) fail("pseudo-terminal slave");

    // Everything the child needs, made before the fork: after it only
    // async-signal-safe calls are allowed.
    const std::string program = options.program.string();
    const std::string folder = options.folder.string();
    // These pointers reach into program and options.environment, which must stay unchanged until
    // the child has called execve.
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), nullptr};
    std::vector<char*> envp;
    for (const std::string& setting : options.environment) envp.push_back(const_cast<char*>(setting.c_str()));
    envp.push_back(nullptr);

    pid_ = ::fork();
    if (pid_ < 0) fail("fork");
    if (pid_ == 0) {
        // Away from the terminal the tests run in, with this one as its controlling terminal.
        ::setsid();
        // Once setsid has left the child without a controlling terminal, it can take this one.
        // Exit status 126 tells a failed setup from 127, a failed execve.
        const int tty = ::open(name, O_RDWR);
        if (tty < 0 || ::ioctl(tty, TIOCSCTTY, 0) != 0) ::_exit(126);
        ::dup2(tty, 0);
        ::dup2(tty, 1);
        ::dup2(tty, 2);
        ::close_range(3, ~0U, 0);
        // Blocked and ignored signals stay so across execve; without the reset the program could
        // inherit a test runner's deafness to SIGTERM.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int sig : {SIGHUP, SIGINT, SIGTERM, SIGPIPE, SIGQUIT}) ::signal(sig, SIG_DFL);
        if (::chdir(folder.c_str()) != 0) ::_exit(126);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
}

PtyProcess::~PtyProcess() {
    // A child not yet reaped still owns its pid, so the kill cannot hit another process.
    if (!status_ && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int ignored = 0;
        ::waitpid(pid_, &ignored, 0);
    }
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
}

void PtyProcess::type(std::string_view bytes) {
    while (!bytes.empty()) {
        // A write may take only part of the bytes; the rest goes in the next round.
        const ssize_t n = ::write(master_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail("typing into the terminal");
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void PtyProcess::signal(int sig) const {
    if (!status_) ::kill(pid_, sig);
}

// False means that nothing more can be read. A timeout or an interrupted call gives true, so a
// caller that loops needs its own deadline.
bool PtyProcess::pump(milliseconds wait) {
    pollfd fd{master_, POLLIN, 0};
    const int ready = ::poll(&fd, 1, static_cast<int>(wait.count()));
    if (ready < 0) return errno == EINTR;
    if (ready == 0) return true;
    char buffer[16384];
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) return true;
    if (n <= 0) return false;  // EIO: every slave descriptor is closed
    const std::string_view chunk(buffer, static_cast<std::size_t>(n));
    output_.append(chunk);
    if (sink_) sink_(chunk);
    return true;
}

void PtyProcess::reap(bool block) {
    if (status_) return;
    int raw = 0;
    if (::waitpid(pid_, &raw, block ? 0 : WNOHANG) != pid_) return;
    // A death by signal is told as a shell tells it: SIGKILL, 9, gives 137.
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    ::tcgetattr(slave_, &final_);
    // With the last slave descriptor closed, the master reads what is still
    // on its way and then the end: nothing the program wrote is missed.
    ::close(slave_);
    slave_ = -1;
    // A descendant still holding the slave would keep the end from coming, hence the deadline.
    const auto deadline = steady_clock::now() + kPatience;
    while (steady_clock::now() < deadline && pump(kStep)) {
    }
}

bool PtyProcess::until(const std::function<bool()>& done, milliseconds timeout) {
    const auto deadline = steady_clock::now() + timeout;
    for (;;) {
        if (done()) return true;
        reap(false);
        // reap() may just have drained the last output, so the condition is tried once more before
        // giving up.
        if (status_ || steady_clock::now() >= deadline) return done();
        pump(std::min(kStep, left(deadline)));
    }
}

// Searches all output since the start, so text that was shown earlier matches at once.
bool PtyProcess::untilOutputHas(std::string_view text, milliseconds timeout) {
    return until([&] { return output_.find(text) != std::string::npos; }, timeout);
}

// The nudge is typed again every kNudgeEvery, first after one such interval. On a timeout the
// result is empty and the program is left running.
std::optional<int> PtyProcess::waitForExit(std::string_view nudge, milliseconds timeout) {
    const auto deadline = steady_clock::now() + timeout;
    auto nudged = steady_clock::now();
    while (!status_ && steady_clock::now() < deadline) {
        if (!nudge.empty() && steady_clock::now() - nudged >= kNudgeEvery) {
            type(nudge);
            nudged = steady_clock::now();
        }
        pump(std::min(kStep, left(deadline)));
        reap(false);
    }
    return status_;
}

termios PtyProcess::modes() const {
    if (status_) return final_;
    termios now{};
    ::tcgetattr(slave_, &now);
    return now;
}

// The later sequence wins, and a cursor never hidden counts as visible. Hide at 0 and show at 6
// gives true; show at 0 and hide at 6 gives false.
bool cursorLeftVisible(std::string_view output) {
    const std::size_t hidden = output.rfind("\x1b[?25l");
    const std::size_t shown = output.rfind("\x1b[?25h");
    return hidden == std::string_view::npos || (shown != std::string_view::npos && shown > hidden);
}

}  // namespace erkp::testing
