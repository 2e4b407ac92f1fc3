// Lock files, where the file system refuses locks: one left behind is taken
// over by one copy alone, however the copies meet; odd ones (links, folders,
// FIFOs, sockets, unreadable files) age like any other and are removed
// without being followed, and one that may not be removed is named.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "lists/list_file.h"
#include "platform/failure.h"
#include "platform/posix/files.h"
#include "platform/posix/lock_file.h"
#include "testing/file_calls.h"
#include "testing/posix/no_locks.h"
#include "testing/temp_dir.h"

namespace erkp::testing {
namespace {

namespace fs = std::filesystem;
using platform::Access;
using platform::IfMissing;
using platform::Sharing;
using Names = std::vector<std::string>;

constexpr const char* kList = "TD122493.DAT";
const std::string kLock = ".TD122493.DAT.lock";

std::string hostName() {
    char buffer[256] = {};
    ::gethostname(buffer, sizeof buffer - 1);
    return buffer;
}

// The pid of a process that has ended.
pid_t endedProcess() {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

// Sets the modification time of the entry itself, a link's too, this long ago.
void age(const fs::path& path, std::chrono::seconds by) {
    const timespec now = [] {
        timespec t{};
        ::clock_gettime(CLOCK_REALTIME, &t);
        return t;
    }();
    const timespec times[2] = {now, {now.tv_sec - by.count(), now.tv_nsec}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// ---------------------------------------------------------------- one holder

// How many copies hold the list for writing at one moment, counted in memory
// every copy shares.
struct Holders {
    std::atomic<int> now{0};
    std::atomic<int> most{0};
};

// The real files of one copy, counting itself among the holders from the
// moment an open for writing has the list until it lets go, and holding it
// a while before each write.
class Counted : public platform::Files {
public:
    Counted(platform::Files& real, Holders& holders, std::chrono::milliseconds hold)
        : real_(real), holders_(holders), hold_(hold) {}
    int open(std::string_view name, Access access, Sharing sharing, IfMissing ifMissing) override {
        const int file = real_.open(name, access, sharing, ifMissing);
        if (access != Access::Read) {
            const int holding = holders_.now.fetch_add(1) + 1;
            for (int most = holders_.most.load(); holding > most && !holders_.most.compare_exchange_weak(most, holding);) {
            }
            writing_ = file;
        }
        return file;
    }
    std::size_t read(int file, std::span<std::uint8_t> into) override { return real_.read(file, into); }
    void write(int file, std::span<const std::uint8_t> bytes) override {
        std::this_thread::sleep_for(hold_);
        real_.write(file, bytes);
    }
    void seek(int file, std::uint64_t offset) override { real_.seek(file, offset); }
    std::uint64_t size(int file) override { return real_.size(file); }
    void truncate(int file, std::uint64_t length) override { real_.truncate(file, length); }
    void flush(int file) override { real_.flush(file); }
    void close(int file) override {
        if (file == writing_) {
            holders_.now.fetch_sub(1);
            writing_ = -1;
        }
        real_.close(file);
    }
    void replace(std::string_view name, std::span<const std::uint8_t> content) override { real_.replace(name, content); }

private:
    platform::Files& real_;
    Holders& holders_;
    std::chrono::milliseconds hold_;
    int writing_ = -1;
};

// Copies that meet at a lock file left behind by a copy that has ended,
// each adding a few entries to the list at once; or, when a step is chosen,
// the first one starting a little ahead and pausing at that step of its
// takeovers, so that the others come upon it there.
struct Meeting {
    int copies;
    int entries;  // that each adds
    std::optional<platform::posix::TakeoverStep> pauseAt = std::nullopt;
    std::chrono::milliseconds hold{0};  // before each write
};

struct Met {
    bool locksRefused = true;  // false: this machine cannot refuse them
    int mostHolders = 0;
    Names acknowledged;  // the records of the entries that reported success
    std::vector<int> failures;  // of those that did not
};

// Where the first copy pauses; a plain variable, since the pause is a plain
// function, and the copies are forked with it set.
platform::posix::TakeoverStep pausedStep;

void pauseAtChosenStep(platform::posix::TakeoverStep step) {
    if (step == pausedStep) std::this_thread::sleep_for(std::chrono::milliseconds(40));
}

Met meet(const TempDir& dir, const Meeting& meeting) {
    const int copies = meeting.copies, entries = meeting.entries;
    if (meeting.pauseAt) pausedStep = *meeting.pauseAt;
    dir.write(kList, "");
    dir.write(kLock, std::to_string(endedProcess()) + " " + hostName() + "\n");
    void* shared = ::mmap(nullptr, sizeof(Holders), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    auto* holders = new (shared) Holders;
    // Each append's outcome as three bytes, the copy, the entry and the
    // failure: a write that short goes through a pipe whole.
    int first[2], rest[2], told[2];
    if (::pipe(first) != 0 || ::pipe(rest) != 0 || ::pipe(told) != 0) throw std::runtime_error("pipe");
    std::vector<pid_t> started;
    for (int copy = 0; copy < copies; ++copy)
        started.push_back(startWithoutLocks(
            [&, copy] {
                if (copy == 0 && meeting.pauseAt) platform::posix::pauseTakeoversAt(pauseAtChosenStep);
                platform::PosixFiles real;
                Counted files(real, *holders, meeting.hold);
                for (int entry = 0; entry < entries; ++entry) {
                    const int failure = failureOf(
                        [&] { lists::appendEntry(files, kList, "copy " + std::to_string(copy), std::to_string(entry)); });
                    const std::uint8_t report[3] = {static_cast<std::uint8_t>(copy), static_cast<std::uint8_t>(entry),
                                                    static_cast<std::uint8_t>(failure)};
                    if (::write(told[1], report, 3) != 3) return 1;
                }
                return 0;
            },
            copy == 0 ? first[0] : rest[0]));
    ::close(told[1]);
    const std::string others(static_cast<std::size_t>(copies - 1), 'g');
    if (::write(first[1], "g", 1) != 1) throw std::runtime_error("go");
    if (meeting.pauseAt) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (::write(rest[1], others.data(), others.size()) != static_cast<ssize_t>(others.size()))
        throw std::runtime_error("go");
    for (int fd : {first[0], first[1], rest[0], rest[1]}) ::close(fd);
    Met met;
    for (pid_t copy : started) met.locksRefused = outcome(copy) != kNoFilter && met.locksRefused;
    std::uint8_t report[3];
    while (::read(told[0], report, 3) == 3) {
        if (report[2] == 0)
            met.acknowledged.push_back(lists::entryRecord("copy " + std::to_string(report[0]), std::to_string(report[1])));
        else
            met.failures.push_back(report[2]);
    }
    ::close(told[0]);
    met.mostHolders = holders->most.load();
    holders->~Holders();
    ::munmap(shared, sizeof(Holders));
    return met;
}

// The records of the list, in its order.
Names recordsOf(const std::string& list) {
    Names out;
    for (std::size_t at = 0; at < list.size();) {
        std::size_t end = list.find("\r\n", at);
        end = end == std::string::npos ? list.size() : end + 2;
        out.push_back(list.substr(at, end - at));
        at = end;
    }
    return out;
}

void expectOneHolderAndEveryEntry(const TempDir& dir, Met met) {
    EXPECT_LE(met.mostHolders, 1) << "two copies held the list at once";
    EXPECT_FALSE(met.acknowledged.empty()) << "one copy at least took the lock over";
    for (int failure : met.failures) EXPECT_EQ(failure, kPermissionDenied);
    Names found = recordsOf(dir.read(kList));
    std::sort(found.begin(), found.end());
    std::sort(met.acknowledged.begin(), met.acknowledged.end());
    EXPECT_EQ(found, met.acknowledged) << "every entry that reported success is in the list, once, and no other";
    EXPECT_EQ(dir.names(), Names{kList}) << "and nothing else is left";
}

TEST(StaleLockTakeover, CopiesMeetingThereHoldTheListOneAtATime) {
    TempDir dir;
    for (int copies : {2, 3}) {
        SCOPED_TRACE(std::to_string(copies) + " copies");
        for (int trial = 0; trial < 400; ++trial) {
            SCOPED_TRACE("trial " + std::to_string(trial));
            Met met = meet(dir, {copies, 2});
            if (!met.locksRefused) GTEST_SKIP() << "this machine cannot make the file system refuse locks";
            expectOneHolderAndEveryEntry(dir, std::move(met));
            if (::testing::Test::HasFailure()) return;
        }
    }
}

TEST(StaleLockTakeover, APauseAtAnyStepOfOneCopyStillLeavesOneHolder) {
    TempDir dir;
    for (int step = 0; step < static_cast<int>(platform::posix::TakeoverStep::kCount); ++step) {
        for (int copies : {2, 3}) {
            SCOPED_TRACE("a pause at step " + std::to_string(step) + " of " + std::to_string(copies) + " copies");
            // The others hold the list longer than the pause, so that the
            // paused copy goes on while one of them has it.
            Met met = meet(dir, {copies, 1, static_cast<platform::posix::TakeoverStep>(step), std::chrono::milliseconds(80)});
            if (!met.locksRefused) GTEST_SKIP() << "this machine cannot make the file system refuse locks";
            expectOneHolderAndEveryEntry(dir, std::move(met));
        }
    }
}

// ---------------------------------------------------------------- odd ones

constexpr uid_t kNobody = 65534;

// What an append to the list came to in a copy run as user nobody (when the
// tests run as root, who may read and remove anything).
struct Attempt {
    int failure = 0;
    std::string notes;  // for standard error, a line each
};

Attempt appendAsNobody() {
    int notes[2];
    if (::pipe(notes) != 0) throw std::runtime_error("pipe");
    const pid_t copy = startWithoutLocks([&] {
        if (::geteuid() == 0 && (::setegid(kNobody) != 0 || ::seteuid(kNobody) != 0)) return kThrew;
        platform::Notes noted;
        platform::posix::noteStuckLockFilesIn(&noted);
        platform::PosixFiles files;
        const int failure = failureOf([&] { lists::appendEntry(files, kList, "new", ""); });
        for (const std::string& note : noted.take()) {
            const std::string line = note + "\n";
            if (::write(notes[1], line.data(), line.size()) != static_cast<ssize_t>(line.size())) return kThrew;
        }
        return failure;
    });
    ::close(notes[1]);
    Attempt attempt;
    char buffer[512];
    for (ssize_t n; (n = ::read(notes[0], buffer, sizeof buffer)) > 0;) attempt.notes.append(buffer, static_cast<std::size_t>(n));
    ::close(notes[0]);
    attempt.failure = outcome(copy);
    return attempt;
}

std::string noteFor(const TempDir& dir) {
    return "erkp: " + (dir / kLock).string() +
           " is a lock file left behind that erkp may not remove; remove it to use the list\n";
}

TEST(OddLockFiles, AgeLikeAnyOtherAndGoWithoutBeingFollowed) {
    struct Case {
        const char* what;
        void (*make)(const TempDir& dir);
        bool removable;
    };
    // What a lock file leads to is in "elsewhere": a lock file of a copy at
    // work (pid 1 runs on every host), in a folder.
    const Case cases[] = {
        {"a link to another copy's lock file",
         [](const TempDir& dir) { fs::create_symlink("elsewhere/LIVE", dir / kLock); }, true},
        {"a link to a folder", [](const TempDir& dir) { fs::create_directory_symlink("elsewhere", dir / kLock); }, true},
        {"a link that leads nowhere", [](const TempDir& dir) { fs::create_symlink("nowhere", dir / kLock); }, true},
        {"an empty folder", [](const TempDir& dir) { fs::create_directory(dir / kLock); }, true},
        {"a FIFO", [](const TempDir& dir) { ASSERT_EQ(::mkfifo((dir / kLock).c_str(), 0644), 0); }, true},
        {"a socket",
         [](const TempDir&) {
             const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             std::strncpy(address.sun_path, kLock.c_str(), sizeof address.sun_path - 1);
             ASSERT_EQ(::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
             ::close(s);
         },
         true},
        {"a lock file of a copy at work that may not be read",
         [](const TempDir& dir) {
             dir.write(kLock, "1 " + hostName() + "\n");
             fs::permissions(dir / kLock, fs::perms::none);
         },
         true},
        {"a folder with something in it", [](const TempDir& dir) {
             fs::create_directory(dir / kLock);
             dir.write(kLock + "/notes", "kept");
         },
         false},
    };
    const std::string old = lists::entryRecord("old", "entry");
    for (const Case& c : cases) {
        for (std::chrono::seconds lockAge : {std::chrono::seconds(0), std::chrono::seconds(11 * 60)}) {
            SCOPED_TRACE(std::string(c.what) + (lockAge.count() ? ", left eleven minutes ago" : ", made just now"));
            TempDir dir;
            fs::create_directory(dir / "elsewhere");
            dir.write("elsewhere/LIVE", "1 " + hostName() + "\n");
            dir.write(kList, old);
            c.make(dir);
            age(dir / kLock, lockAge);
            (void)::chown(dir.path().c_str(), kNobody, kNobody);
            (void)::chown((dir / kList).c_str(), kNobody, kNobody);
            const Names before = dir.names();

            const Attempt attempt = appendAsNobody();
            if (attempt.failure == kNoFilter) GTEST_SKIP() << "this machine cannot make the file system refuse locks";
            const bool takenOver = lockAge.count() != 0 && c.removable;
            EXPECT_EQ(attempt.failure, takenOver ? 0 : kPermissionDenied);
            EXPECT_EQ(dir.read(kList), takenOver ? old + lists::entryRecord("new", "") : old);
            Names after = before;
            if (takenOver) after.erase(std::find(after.begin(), after.end(), kLock));
            EXPECT_EQ(dir.names(), after);
            EXPECT_EQ(dir.read("elsewhere/LIVE"), "1 " + hostName() + "\n") << "nothing it leads to is touched";
            if (!c.removable) {
                EXPECT_EQ(dir.read(kLock + "/notes"), "kept");
            }
            EXPECT_EQ(attempt.notes, lockAge.count() != 0 && !c.removable ? noteFor(dir) : "");
        }
    }
}

TEST(OddLockFiles, AnotherUsersInAStickyFolderIsNamedForRemoval) {
    if (::geteuid() != 0) GTEST_SKIP() << "a lock file of another user needs root to be made";
    TempDir dir;
    fs::permissions(dir.path(), fs::perms(01777));
    const std::string old = lists::entryRecord("old", "entry");
    dir.write(kList, old);
    ASSERT_EQ(::chown((dir / kList).c_str(), kNobody, kNobody), 0);
    dir.write(kLock, "1234 elsewhere.example\n");
    age(dir / kLock, std::chrono::minutes(11));

    const Attempt attempt = appendAsNobody();
    if (attempt.failure == kNoFilter) GTEST_SKIP() << "this machine cannot make the file system refuse locks";
    EXPECT_EQ(attempt.failure, kPermissionDenied);
    EXPECT_EQ(attempt.notes, noteFor(dir));
    EXPECT_EQ(dir.read(kList), old);
    EXPECT_EQ(dir.read(kLock), "1234 elsewhere.example\n");
    EXPECT_EQ(dir.names(), (Names{kLock, kList}));
}

}  // namespace
}  // namespace erkp::testing
