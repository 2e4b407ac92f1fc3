// A lock file ".NAME.lock", made with create-exclusive, holds the list; its
// maker removes it when done.  One left behind is taken over: judged,
// removed and made afresh.  Its name may meanwhile hold another copy's new
// lock file, so judging it and then removing it by name is safe only while
// no other copy can do the same: a copy takes a lock file over only while
// its takeover ticket, ".NAME.lock.<pid>.<random>", is the only one that
// may be at work.  No two tickets are ever named alike, so one left behind
// is removed by its name without a second look.
//
// The ages of lock files and tickets are measured against the time of this
// copy's ticket, which the folder's clock gave it: the clients of a share
// need not agree with its server.
#include "platform/posix/lock_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "platform/ending.h"
#include "platform/failure.h"
#include "platform/posix/file_io.h"
#include "platform/posix/left_behind.h"
#include "platform/posix/system_calls.h"

namespace erkp::platform::posix {

namespace {

// A lock file that names no holder yet is being written this very moment;
// one that still names none after this was made by a copy that died then.
constexpr std::time_t kUnwrittenLockAfter = 10;

// How many times a copy tries to take a lock file before it gives up as if
// the list were locked, and the longest it waits in between, in
// milliseconds, while another copy's takeover ends.
constexpr int kTakeoverRounds = 12;
constexpr unsigned kLongestBackOff = 64;

void (*takeoverPause)(TakeoverStep) = nullptr;

void reached(TakeoverStep step) {
    if (takeoverPause) takeoverPause(step);
}

Notes* stuckLockNotes = nullptr;

std::string holderLine() { return std::to_string(::getpid()) + " " + hostName() + "\n"; }

std::uint64_t randomNumber() {
    std::uint64_t value = 0;
    if (calls::randomBytes(&value, sizeof value)) return value;
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::uint64_t>(now.tv_nsec) * 0x9e3779b97f4a7c15u ^ static_cast<std::uint64_t>(::getpid());
}

// ---------------------------------------------------------------- judging

enum class Verdict { Gone, AtWork, LeftBehind };

struct Judged {
    Verdict verdict = Verdict::Gone;
    bool folder = false;
};

// Whether the lock file (or ticket) at the path was left by a copy that can
// no longer remove it: one on this host that has ended, one that named no
// holder within seconds of being made, or one made too long ago by the
// folder's clock.  Anything under the name that is no file of the program's
// making, or that it may not read, tells only its age.
Judged judge(const std::string& path, std::time_t now) {
    struct stat seen {};
    if (::lstat(path.c_str(), &seen) != 0) return {errno == ENOENT ? Verdict::Gone : Verdict::AtWork};
    const auto olderThan = [&](std::time_t seconds) { return now - seen.st_mtime > seconds; };
    const Verdict byAge = olderThan(kLeftBehindAfter) ? Verdict::LeftBehind : Verdict::AtWork;
    if (!S_ISREG(seen.st_mode)) return {byAge, S_ISDIR(seen.st_mode)};
    Descriptor fd = Descriptor::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    if (!fd) {
        if (errno == ENOENT) return {Verdict::Gone};
        return {errno == EACCES || errno == EPERM ? byAge : Verdict::AtWork};
    }
    struct stat opened {};
    // Replaced since it was looked at: to be looked at again.
    if (::fstat(fd.get(), &opened) != 0 || !sameFile(opened, seen)) return {Verdict::Gone};
    if (byAge == Verdict::LeftBehind) return {byAge};
    char buffer[320];
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    const std::string_view text(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
    const Verdict unwritten = olderThan(kUnwrittenLockAfter) ? Verdict::LeftBehind : Verdict::AtWork;
    // "pid host\n", as holderLine() writes it.
    const std::string_view::size_type blank = text.find(' ');
    if (blank == std::string_view::npos || text.back() != '\n') return {unwritten};
    const std::optional<long> pid = numberAt(text.substr(0, blank));
    if (!pid) return {unwritten};
    const std::string_view host = text.substr(blank + 1, text.size() - blank - 2);
    return {host == hostName() && !processAlive(*pid) ? Verdict::LeftBehind : Verdict::AtWork};
}

// Removes what stands under the name itself: never what a link leads to,
// nor what a folder holds.  Whether the name is free.
bool removeEntry(const std::string& path, const Judged& judged) {
    return (judged.folder ? ::rmdir(path.c_str()) : ::unlink(path.c_str())) == 0 || errno == ENOENT;
}

// ---------------------------------------------------------------- tickets

// Whether the name is that of a ticket of the lock file: the lock file's
// name, a dot, a pid, a dot and sixteen hexadecimal digits.
bool isTicketOf(std::string_view name, std::string_view lockName) {
    if (name.size() <= lockName.size() + 1 || !name.starts_with(lockName) || name[lockName.size()] != '.')
        return false;
    name.remove_prefix(lockName.size() + 1);
    const std::string_view::size_type dot = name.find('.');
    if (dot == std::string_view::npos || !numberAt(name.substr(0, dot))) return false;
    const std::string_view random = name.substr(dot + 1);
    return random.size() == 16 &&
           std::all_of(random.begin(), random.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// A copy's right to take over a lock file, held while it judges, removes and
// makes it afresh; an ending signal removes it too.
class Ticket {
public:
    // Refused with 70 when no ticket can be made.
    explicit Ticket(const std::string& lockPath) : place_(placeOf(lockPath)) {
        char random[17];
        std::snprintf(random, sizeof random, "%016llx", static_cast<unsigned long long>(randomNumber()));
        name_ = place_.base + "." + std::to_string(::getpid()) + "." + random;
        path_ = place_.prefix + name_;
        // Held for removal before it exists: the name is this copy's own.
        leftover_.emplace(path_);
        Descriptor fd = Descriptor::open(path_, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0644);
        if (!fd) {
            leftover_.reset();
            throw Failure(kPermissionDenied);
        }
        made_ = true;
        const std::string holder = holderLine();
        struct stat st {};
        if (writeAllAt(fd.get(), {reinterpret_cast<const std::uint8_t*>(holder.data()), holder.size()}, 0) != 0 ||
            ::fstat(fd.get(), &st) != 0)
            throw Failure(kPermissionDenied);
        now_ = st.st_mtime;
    }
    ~Ticket() {
        leftover_.reset();
        if (made_) ::unlink(path_.c_str());
    }
    Ticket(const Ticket&) = delete;
    Ticket& operator=(const Ticket&) = delete;

    // The folder's time when the ticket was made.
    std::time_t now() const { return now_; }

    // Whether another copy's ticket for the same lock file may be at work;
    // those left behind are removed.  A folder that cannot be read may hold one.
    bool othersAtWork() const {
        std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(place_.dir.c_str()), ::closedir);
        if (!dir) return true;
        bool others = false;
        while (const dirent* entry = ::readdir(dir.get())) {
            const std::string_view name = entry->d_name;
            if (name == name_ || !isTicketOf(name, place_.base)) continue;
            const std::string path = place_.prefix + std::string(name);
            const Judged judged = judge(path, now_);
            if (judged.verdict == Verdict::LeftBehind) (void)removeEntry(path, judged);
            others = others || judged.verdict == Verdict::AtWork;
        }
        return others;
    }

private:
    Place place_;
    std::string name_;
    std::string path_;
    std::optional<Leftover> leftover_;
    bool made_ = false;
    std::time_t now_ = 0;
};

// A random wait, longer each round, so that copies that met at their tickets
// do not meet again.
void backOff(int round) {
    const unsigned longest = std::min(kLongestBackOff, 1u << std::min(round, 6));
    const std::uint64_t micro = randomNumber() % (longest * 1000u);
    timespec wait {static_cast<std::time_t>(micro / 1000000), static_cast<long>(micro % 1000000 * 1000)};
    while (::nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}

void noteStuck(const std::string& path) {
    if (!stuckLockNotes) return;
    std::string full = path;
    if (!path.starts_with('/')) {
        std::unique_ptr<char, void (*)(void*)> here(::getcwd(nullptr, 0), std::free);
        if (here) full = std::string(here.get()) + "/" + path;
    }
    stuckLockNotes->add(full + " is a lock file left behind that " + std::string(kCommandName) +
                        " may not remove; remove it to use the list");
}

}  // namespace

std::string lockFilePath(const std::string& target) {
    Place place = placeOf(target);
    return place.prefix + "." + place.base + ".lock";
}

LockFile::LockFile(std::string path) : path_(std::move(path)) {
    for (int round = 0; round < kTakeoverRounds; ++round) {
        if (take()) return;
        if (errno != EEXIST) break;
        std::optional<Ticket> ticket(std::in_place, path_);
        reached(TakeoverStep::TicketMade);
        if (ticket->othersAtWork()) {
            // Out of the other's way while it finishes.
            ticket.reset();
            backOff(round);
            continue;
        }
        reached(TakeoverStep::Alone);
        const Judged judged = judge(path_, ticket->now());
        reached(TakeoverStep::Judged);
        if (judged.verdict == Verdict::AtWork) break;
        if (judged.verdict == Verdict::LeftBehind) {
            if (!removeEntry(path_, judged)) {
                noteStuck(path_);
                break;
            }
            reached(TakeoverStep::Removed);
        }
        // The name is free: taken while the ticket still stands.
        if (take()) return;
        if (errno != EEXIST) break;
    }
    throw Failure(kPermissionDenied);
}

bool LockFile::take() {
    fd_ = Descriptor::open(path_, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0644);
    if (!fd_) return false;
    leftover_.emplace(path_);
    const std::string holder = holderLine();
    // A holder it failed to name is found left behind by its age.
    (void)writeAllAt(fd_.get(), {reinterpret_cast<const std::uint8_t*>(holder.data()), holder.size()}, 0);
    return true;
}

LockFile::~LockFile() {
    leftover_.reset();
    // Unless another copy has taken it over meanwhile, as left behind.
    struct stat named {}, own {};
    if (::lstat(path_.c_str(), &named) == 0 && ::fstat(fd_.get(), &own) == 0 && sameFile(named, own))
        ::unlink(path_.c_str());
}

void noteStuckLockFilesIn(Notes* notes) { stuckLockNotes = notes; }

void pauseTakeoversAt(void (*pause)(TakeoverStep)) { takeoverPause = pause; }

}  // namespace erkp::platform::posix
