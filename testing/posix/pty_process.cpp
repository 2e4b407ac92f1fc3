/*
 * Starts a program on a pseudo-terminal of its own and lets a test type to it, signal it and
 * gather what it writes. The constructor opens both ends and starts the child by fork or by spawn.
 * From then on pump reads the master, adds to output_ and feeds the sink; the waiting methods call
 * it, so output is gathered only while one of them runs. reap notices the program's end, sets
 * status_, keeps the last terminal modes and drains the remaining output.
 */
#include "testing/posix/pty_process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <system_error>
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

// A program starts with every signal at its default, as from a fresh login,
// whatever this process does with them (a test that used the file service
// ignores SIGXFSZ, for one).
bool settable(int sig) { return sig != SIGKILL && sig != SIGSTOP; }

// Reads errno, so it must come straight after the call that failed.
[[noreturn]] void fail(const std::string& what) { throw std::system_error(errno, std::generic_category(), what); }

// Never below zero, because poll takes a negative time as "wait for ever".
milliseconds left(steady_clock::time_point deadline) {
    auto rest = std::chrono::duration_cast<milliseconds>(deadline - steady_clock::now());
    return rest.count() > 0 ? rest : milliseconds(0);
}

}  // namespace

fs::path programPath() { return ERKP_PROGRAM; }

bool PtyProcess::available() {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) return false;
    ::close(master);
    return true;
}

// A fixed set rather than the tests' own environment, so that the user's terminal and language
// settings do not change the results. The variables named below are added only where they are set.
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
    winsize size{};
    size.ws_col = static_cast<unsigned short>(options.columns);
    size.ws_row = static_cast<unsigned short>(options.rows);
    // Set before the child starts, so that the program finds the right size at its first look.
    if (::ioctl(master_, TIOCSWINSZ, &size) != 0) fail("TIOCSWINSZ");
    // This process keeps a slave descriptor of its own: the terminal modes are read through it,
    // and the master does not report the end while it is open. O_NOCTTY keeps the terminal from
    // becoming the controlling one of the tests.
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0 || ::tcgetattr(slave_, &original_) != 0) fail("pseudo-terminal slave");

    // Everything the child needs, made before it starts: after a fork only
    // async-signal-safe calls are allowed.
    std::vector<std::string> args = {options.program.string()};
    args.insert(args.end(), options.arguments.begin(), options.arguments.end());
    // These pointers lead into args and options.environment, so neither may change until the child
    // has started.
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& setting : options.environment) envp.push_back(const_cast<char*>(setting.c_str()));
    envp.push_back(nullptr);

    if (options.start == Start::Spawn) startBySpawn(name, options, argv.data(), envp.data());
    else startByFork(name, options, argv.data(), envp.data());
}

void PtyProcess::startByFork(const std::string& slave, const Options& options, char* const argv[],
                             char* const envp[]) {
    // Made before the fork, since building a string may allocate memory, which the child must not
    // do.
    const std::string folder = options.folder.string();
    const std::string errors = options.errors.string();
    started_ = Clock::now();
    pid_ = ::fork();
    if (pid_ < 0) fail("fork");
    if (pid_ == 0) {
        // Away from the terminal the tests run in, with this one as its controlling terminal.
        ::setsid();
        const int tty = ::open(slave.c_str(), O_RDWR);
        // A failed preparation ends the child with 126 and a failed execve with 127, so a test
        // sees either as an exit status.
        if (tty < 0 || ::ioctl(tty, TIOCSCTTY, 0) != 0) ::_exit(126);
        ::dup2(tty, 0);
        ::dup2(tty, 1);
        // With no errors file, standard error goes to the terminal and mixes with the screen
        // output.
        const int err = errors.empty() ? tty : ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (err < 0) ::_exit(126);
        ::dup2(err, 2);
        ::close_range(3, ~0U, 0);
        // Every signal as a fresh login would have it, whatever the tests did with theirs.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int sig = 1; sig < NSIG; ++sig)
            if (settable(sig)) ::signal(sig, SIG_DFL);
        if (::chdir(folder.c_str()) != 0) ::_exit(126);
        // Runs in the child, in the program's folder and with only descriptors 0 to 2 open, so it
        // is bound to async-signal-safe calls.
        if (options.beforeStart) options.beforeStart();
        ::execve(argv[0], argv, envp);
        ::_exit(127);
    }
}

// The same as the fork does, as spawn actions.  After setsid, opening the
// terminal without O_NOCTTY makes it the controlling one.
void PtyProcess::startBySpawn(const std::string& slave, const Options& options, char* const argv[],
                              char* const envp[]) {
    const std::string folder = options.folder.string();
    // The actions are carried out in the order they are added. The terminal must be descriptor 0
    // before it is copied to 1 and 2, and the errors file is opened before the change of folder,
    // so a relative path means the same as in startByFork.
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 0, slave.c_str(), O_RDWR, 0);
    ::posix_spawn_file_actions_adddup2(&actions, 0, 1);
    if (options.errors.empty()) ::posix_spawn_file_actions_adddup2(&actions, 0, 2);
    else ::posix_spawn_file_actions_addopen(&actions, 2, options.errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    ::posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int sig = 1; sig < NSIG; ++sig)
        if (settable(sig)) sigaddset(&defaults, sig);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setsigdefault(&attributes, &defaults);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    started_ = Clock::now();
    const int error = ::posix_spawn(&pid_, argv[0], &actions, &attributes, argv, envp);
    ::posix_spawnattr_destroy(&attributes);
    ::posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        pid_ = -1;
        // posix_spawn returns its error instead of setting errno, which is where fail looks.
        errno = error;
        fail("posix_spawn");
    }
}

PtyProcess::~PtyProcess() {
    // Once the child has been reaped its number may belong to another process, so only a child not
    // yet waited for is killed. The waitpid keeps it from staying behind as a zombie.
    if (!status_ && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int ignored = 0;
        ::waitpid(pid_, &ignored, 0);
    }
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
}

void PtyProcess::type(std::string_view bytes) {
    // A write may take only part of the bytes, so the loop goes on with the rest.
    while (!bytes.empty()) {
        const ssize_t n = ::write(master_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail("typing into the terminal");
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void PtyProcess::signal(int sig) const {
    if (!status_) ::kill(pid_, sig);
}

// Waits for output and takes in one chunk at most. False means that nothing more can be read; a
// quiet wait or an interrupted call still gives true, so callers must compare output sizes to
// learn whether something came.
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

// Does nothing while the program still runs (unless told to block) or once its status is known, so
// it can be called at every turn of a loop.
void PtyProcess::reap(bool block) {
    if (status_) return;
    int raw = 0;
    if (::waitpid(pid_, &raw, block ? 0 : WNOHANG) != pid_) return;
    // Death by a signal is told as a shell tells it: SIGKILL, number 9, gives 137. The modes are
    // read next, while the slave is still open.
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    ::tcgetattr(slave_, &final_);
    // With the last slave descriptor closed, the master reads what is still
    // on its way and then the end: nothing the program wrote is missed.
    ::close(slave_);
    slave_ = -1;
    // A process the program left behind may still hold the terminal open, and then the end never
    // comes; the deadline bounds the wait.
    const auto deadline = steady_clock::now() + kPatience;
    while (steady_clock::now() < deadline && pump(kStep)) {
    }
}

bool PtyProcess::until(const std::function<bool()>& done, milliseconds timeout) {
    const auto deadline = steady_clock::now() + timeout;
    for (;;) {
        if (done()) return true;
        reap(false);
        // Asked once more after the end, because reap may just have drained the very output that
        // done is looking for.
        if (status_ || steady_clock::now() >= deadline) return done();
        pump(std::min(kStep, left(deadline)));
    }
}

bool PtyProcess::untilOutputHas(std::string_view text, milliseconds timeout) {
    return until([&] { return output_.find(text) != std::string::npos; }, timeout);
}

bool PtyProcess::untilOutputAfter(std::size_t from, std::string_view text, milliseconds timeout) {
    // Only a match that begins at or after from counts, so the same text shown earlier is passed
    // over.
    return until([&] { return output_.size() > from && output_.find(text, from) != std::string::npos; }, timeout);
}

std::size_t PtyProcess::settle(milliseconds quiet) {
    const std::size_t before = output_.size();
    // Each chunk starts the quiet time anew, so this returns only after a pause of that length or
    // at the end of the output. A program that never pauses keeps it here.
    for (;;) {
        const std::size_t size = output_.size();
        if (!pump(quiet) || output_.size() == size) return output_.size() - before;
    }
}

// Unlike settle, this does not stop at a pause: it takes in output for the whole span, unless the
// terminal closes first.
std::size_t PtyProcess::watch(milliseconds span) {
    const std::size_t before = output_.size();
    const auto deadline = steady_clock::now() + span;
    while (steady_clock::now() < deadline && pump(left(deadline))) {
    }
    return output_.size() - before;
}

std::optional<int> PtyProcess::waitForExit(std::string_view nudge, milliseconds timeout) {
    const auto deadline = steady_clock::now() + timeout;
    auto nudged = steady_clock::now();
    // Output is read during the wait as well, since a program blocked on a full terminal would
    // never get to its exit. The result is empty when the time runs out first.
    while (!status_ && steady_clock::now() < deadline) {
        // The first nudge waits for kNudgeEvery too, which gives the program time to end by
        // itself.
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
    // After the end the slave is closed, so the modes come from the copy that reap made.
    if (status_) return final_;
    termios now{};
    ::tcgetattr(slave_, &now);
    return now;
}

bool cursorLeftVisible(std::string_view output) {
    // The last sequence decides: hidden at 10 and shown at 50 is visible, the reverse is not.
    // Output that never hides the cursor counts as visible.
    const std::size_t hidden = output.rfind("\x1b[?25l");
    const std::size_t shown = output.rfind("\x1b[?25h");
    return hidden == std::string_view::npos || (shown != std::string_view::npos && shown > hidden);
}

}  // namespace erkp::testing
