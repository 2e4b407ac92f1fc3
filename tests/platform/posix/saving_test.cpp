// Saves and appends keep the user's data: where no second copy of a list can
// be had, across owners and hard links, against another copy adding at the
// same moment where the file system refuses locks, and over an end-of-file
// mark with data behind it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "lists/list_file.h"
#include "platform/failure.h"
#include "platform/posix/files.h"
#include "platform/posix/system_calls.h"
#include "testing/file_calls.h"
#include "testing/harness.h"
#include "testing/posix/no_locks.h"

namespace erkp::testing {
namespace {

namespace fs = std::filesystem;
using platform::Access;
using platform::IfMissing;
using platform::Sharing;

// Runs whole program sessions and direct PosixFiles calls against real folders, then compares the
// bytes, file names, owners, modes and inodes left on disk. The inode and a second hard link tell
// a list rewritten in place from one replaced by a new file. Lists are named without a folder, so
// each test needs its own folder to be the current directory. The later tests put processes that
// are refused locks, lock files and leftovers of ended processes next to the list. Cases that need
// a mount, root, an attribute tool or a system call filter are skipped where the machine lacks it.
constexpr const char* kList = "TD122493.DAT";

using Names = std::vector<std::string>;

// Expected contents come from the same entryRecord the lists module offers, so the record format
// is not spelled out a second time here. No entries give an empty string.
std::string records(std::initializer_list<std::pair<std::string, std::string>> entries) {
    std::string out;
    for (const auto& [first, second] : entries) out += lists::entryRecord(first, second);
    return out;
}

// Types the create command's keys for a list of these entries, ending with N.
void create(ProgramRun& program, const std::vector<std::pair<std::string, std::string>>& entries) {
    // The date typed here decides the file's name: 12/24/93 goes with kList, TD122493.DAT. Change
    // one and the other must follow. The keys are only queued; nothing happens until the test
    // calls run().
    program.pastOpeningScreens().type("1").type("12/24/93\r");
    for (std::size_t i = 0; i < entries.size(); ++i) {
        program.type(entries[i].first + "\r").type(entries[i].second + "\r");
        // The answer follows each entry: y asks for another, n ends the list. For kNew the keys
        // after the date are Dentist, at 3, y, Gym, an empty line and n.
        program.type(i + 1 < entries.size() ? "y" : "n");
    }
}

// The counterpart of records() for entries kept in a vector, so that a test can type a list with
// create() and compare the file with the same value.
std::string bytesOf(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string out;
    for (const auto& [first, second] : entries) out += lists::entryRecord(first, second);
    return out;
}

// ---------------------------------------------------------------- a small disk

// A small tmpfs mounted over the program's folder, which stays its current
// directory; the folder's files are written afresh onto it.
class SmallDisk {
public:
    // A mount that fails is not an error here: the reason goes into why_ and the folder stays as
    // it was. Callers must ask mounted() before they rely on the small size.
    SmallDisk(ProgramRun& program, const std::string& options) : folder_(program.dir.path()) {
        if (::mount("erkp-test", folder_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            why_ = std::string("no tmpfs to be mounted here (") + std::strerror(errno) + ")";
            return;
        }
        mounted_ = true;
        // The process still stands in the directory beneath the mount. Entering the same path
        // again puts it on the new file system; without this, bare file names would reach the old
        // folder.
        fs::current_path(folder_);
        // The mount hides the configuration already in the folder, so the program needs another
        // copy on the new file system.
        program.dir.write("ERKP.CFG", ProgramRun::kConfig);
    }
    ~SmallDisk() {
        if (!mounted_) return;
        // Steps off the file system before it is detached, then back into the folder that lay
        // beneath it. The ProgramRun owns that folder and must outlive this object, so it is
        // declared first.
        fs::current_path("/");
        ::umount2(folder_.c_str(), MNT_DETACH);
        fs::current_path(folder_);
    }
    // A copy would detach the same mount a second time.
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }

    // Takes every free block.
    void fill() const {
        // Writes 4096 bytes at a time until a write brings nothing in. On a 256k disk that is
        // fewer than 64 rounds, since the files already there take their share.
        const int fd = ::open((folder_ / "FILLER").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const std::string block(4096, 'f');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        ::close(fd);
    }
    // Takes every free inode.
    void useUpInodes() const {
        // O_EXCL makes each success a new file, and so one inode fewer. The first refusal ends the
        // loop: with nr_inodes=16 it comes before the sixteenth file. The files stay empty and
        // take no data blocks.
        for (int i = 0;; ++i) {
            const int fd = ::open((folder_ / ("F" + std::to_string(i))).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            if (fd < 0) break;
            ::close(fd);
        }
    }

private:
    fs::path folder_;
    bool mounted_ = false;
    std::string why_;
};

// Three entries against the two of kNew, so the new list fits into the space the old one already
// holds. The full-disk case depends on that.
const std::vector<std::pair<std::string, std::string>> kOld = {
    {"Call the plumber", "before noon"}, {"Pay the rent", ""}, {"Buy paint", "white, two cans"}};
const std::vector<std::pair<std::string, std::string>> kNew = {{"Dentist", "at 3"}, {"Gym", ""}};

// ---------------------------------------------------------------- in place

TEST(SaveWithoutASecondCopy, CreateStillSucceedsAndTheListHoldsTheNewEntries) {
    // One way to make a second copy impossible. A case with a mount also needs exhaust, which is
    // called on that disk; the read-only case has neither and works through the folder's mode
    // bits.
    struct Case {
        const char* what;
        const char* mount;  // tmpfs options, or none: the ordinary folder
        bool readOnlyFolder;
        void (SmallDisk::*exhaust)() const;
        // True where not even an empty file can be created. A full disk still has free inodes, so
        // its case leaves this false.
        bool noNewFile;
    };
    const Case cases[] = {
        {"a read-only folder with a writable list", nullptr, true, nullptr, true},
        {"a full disk, the new list no longer than the old", "size=256k", false, &SmallDisk::fill, false},
        {"no free inode", "size=256k,nr_inodes=16", false, &SmallDisk::useUpInodes, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without the locks of an open file a lock file holds the list, and
        // none can be made where no file can (files.h).
        if (c.noNewFile && !platform::posix::calls::kOpenFileLocks) {
            std::printf("skipped \"%s\": built without the locks of an open file\n", c.what);
            continue;
        }
        // Declared before the disk, so that at the end of each round, and at each continue, the
        // disk is unmounted first and the folder removed after it.
        ProgramRun program;
        std::optional<SmallDisk> disk;
        if (c.mount) {
            disk.emplace(program, c.mount);
            if (!disk->mounted()) {
                std::printf("skipped \"%s\": %s\n", c.what, disk->why().c_str());
                continue;
            }
        }
        program.dir.write(kList, bytesOf(kOld));
        // The names are read after the disk was filled, so FILLER or the F files count as present
        // from the start. Any name beyond these was left by the save.
        const Names before = [&] {
            if (disk) (disk.value().*c.exhaust)();
            return program.dir.names();
        }();
        create(program, kNew);
        std::optional<Unprivileged> user;
        if (c.readOnlyFolder) {
            // The list may be written by everybody, but the folder lets nobody create, rename or
            // remove a name. Root would pass over these bits, so the run takes place while the
            // Unprivileged object lives.
            fs::permissions(program.dir.path() / kList, fs::perms(0666));
            fs::permissions(program.dir.path(), fs::perms(0555));
            user.emplace(program.dir);
        }
        // The session is not over: the typed keys are used up and the program waits for the next
        // one, with its menu on the screen.
        EXPECT_FALSE(program.run().ended);
        // Gives the rights back before the checks and before the folder's mode is changed again.
        user.reset();
        EXPECT_EQ(program.text(18, 33, 15), " Enter option: ") << program.dump();
        EXPECT_EQ(program.dir.read(kList), bytesOf(kNew));
        EXPECT_EQ(program.dir.names(), before) << "no other file made or left";
        // The folder must be writable again before its files can be removed.
        fs::permissions(program.dir.path(), fs::perms(0755));
    }
}

TEST(SaveWithoutASecondCopy, AFullDiskWithoutRoomForTheLongerListKeepsTheOldOne) {
    ProgramRun program;
    SmallDisk disk(program, "size=256k");
    if (!disk.mounted()) GTEST_SKIP() << disk.why();
    program.dir.write(kList, bytesOf(kOld));
    disk.fill();
    // Taken after fill(), so FILLER is among the names expected at the end.
    const Names before = program.dir.names();
    // More than the one block of the old list holds.
    std::vector<std::pair<std::string, std::string>> longer(40, {std::string(60, 'n'), std::string(60, 'm')});
    // 40 entries of 60 and 60 characters are 4800 bytes before any separators, which a single page
    // of 4096 bytes cannot hold, and the disk has no other to give.
    create(program, longer);
    EXPECT_FALSE(program.run().ended);
    EXPECT_EQ(program.text(12, 1, 36), "Disk full in line 150 of module ERKP") << program.dump();
    // The message alone would not do. A rewrite in place that ran out of room halfway would have
    // spoiled the old entries, so the bytes are compared as well.
    EXPECT_EQ(program.dir.read(kList), bytesOf(kOld));
    EXPECT_EQ(program.dir.names(), before);
}

TEST(SaveWithoutASecondCopy, TheIdentityOfTheListIsKept) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a list to another user needs root";
    TempDir dir;
    platform::PosixFiles files;
    struct Case {
        const char* what;
        bool hardLink;
    };
    // Two reasons to take care over the same file: an owner other than the running user, and a
    // second name that a new file would not carry.
    for (const Case c : {Case{"owned by another user", false}, Case{"with a second hard link", true}}) {
        SCOPED_TRACE(c.what);
        dir.write(kList, "old list");
        const fs::path list = dir.path() / kList;
        ASSERT_EQ(::chown(list.c_str(), 65534, 65534), 0);
        // An unusual mode on purpose: a file newly made under a common umask would show 0644 or
        // 0600, so 0604 at the end can only have been kept or copied.
        ASSERT_EQ(::chmod(list.c_str(), 0604), 0);
        if (c.hardLink) fs::create_hard_link(list, dir.path() / "LINK.DAT");
        struct stat old {};
        ::stat(list.c_str(), &old);

        // Runs as root, which may give a new file to any owner. The first case therefore leaves
        // open which way the list was written; the second checks the inode.
        files.replace(kList, bytes("new list"));

        struct stat now {};
        ::stat(list.c_str(), &now);
        EXPECT_EQ(dir.read(kList), "new list");
        EXPECT_EQ(now.st_uid, 65534u);
        EXPECT_EQ(now.st_gid, 65534u);
        // The mask takes away the file type bits that st_mode also carries.
        EXPECT_EQ(now.st_mode & 07777, 0604u);
        if (c.hardLink) {
            EXPECT_EQ(now.st_ino, old.st_ino);
            EXPECT_EQ(now.st_nlink, 2u);
            EXPECT_EQ(dir.read("LINK.DAT"), "new list") << "the link shows the new list too";
            // Without this the link would still be there for the check of the folder's names.
            fs::remove(dir.path() / "LINK.DAT");
        }
        EXPECT_EQ(dir.names(), Names{kList});
    }
}

TEST(SaveWithoutASecondCopy, TheInPlaceRewriteIsCutToTheNewLengthOrGrows) {
    TempDir dir;
    platform::PosixFiles files;
    dir.write(kList, "a long old list");
    // The second link calls for the rewrite in place, and reading through it proves it: had the
    // list been replaced by a new file, LINK.DAT would still show the old bytes.
    fs::create_hard_link(dir.path() / kList, dir.path() / "LINK.DAT");
    // 5 bytes over 15. Without the cut the file would read "shortg old list".
    files.replace(kList, bytes("short"));
    EXPECT_EQ(dir.read("LINK.DAT"), "short");
    files.replace(kList, bytes(std::string(10000, 'g')));
    EXPECT_EQ(dir.read("LINK.DAT"), std::string(10000, 'g'));
    files.replace(kList, bytes(""));
    EXPECT_EQ(dir.read("LINK.DAT"), "");
    // Locked like any other save: a reader keeps it out.
    if (!platform::posix::calls::kOpenFileLocks) return;  // readers then go unlocked
    dir.write(kList, "kept");
    // This open denies writing to others for as long as it lasts, so the save below must be
    // refused and must leave the bytes untouched.
    const int reading = files.open(kList, Access::Read, Sharing::DenyWrite, IfMissing::Fail);
    EXPECT_EQ(failureOf([&] { files.replace(kList, bytes("lost")); }), kPermissionDenied);
    files.close(reading);
    EXPECT_EQ(dir.read("LINK.DAT"), "kept");
}

// ---------------------------------------------------------------- attributes

// What a command prints, or none where it fails.
std::optional<std::string> commandOutput(const std::string& command) {
    // The deleter closes the pipe on an early way out. Error text is thrown away by the shell, as
    // callers only want to know whether the command worked.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen((command + " 2>/dev/null").c_str(), "r"), ::pclose);
    if (!pipe) return std::nullopt;
    std::string out;
    char buffer[256];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get())) out.append(buffer, n);
    // release() takes the pipe from the pointer first, so it is not closed twice. The exit status
    // is known only from pclose, so output already read is dropped when the command failed.
    if (::pclose(pipe.release()) != 0) return std::nullopt;
    return out;
}

// The list's ACL, its extended attributes and its mode, as getfacl, getfattr
// and stat tell them.
std::string attributesOf(const fs::path& list) {
    // Quoted for the shell, since the path goes through popen.
    const std::string name = "'" + list.string() + "'";
    // The pattern "-m -" makes getfattr list every namespace; by default it shows only user
    // attributes and would miss the security one set below. A tool that fails puts a fixed phrase
    // in place of its part.
    return commandOutput("getfacl --absolute-names " + name).value_or("no ACL read") +
           commandOutput("getfattr --absolute-names -d -m - " + name).value_or("no attributes read") +
           commandOutput("stat -c %A " + name).value_or("no mode read");
}

// Equal before and after a save means the same file was rewritten; a different number means a new
// file took over the name.
ino_t inodeOf(const fs::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_ino;
}

TEST(SaveKeepsTheAttributes, AnAclEntryAndAUserAttributeGoWithTheNewContent) {
    if (!platform::posix::calls::kExtendedAttributes) GTEST_SKIP() << "built without extended attributes";
    if (!commandOutput("setfacl --version") || !commandOutput("getfattr --version"))
        GTEST_SKIP() << "setfacl and getfattr are missing (Debian's acl and attr)";
    TempDir dir;
    platform::PosixFiles files;
    dir.write(kList, "old list");
    const fs::path list = dir.path() / kList;
    ::chmod(list.c_str(), 0640);
    // The entry widens the mask, so the mode shows group read and write.
    if (!commandOutput("setfacl -m u:nobody:rw " + list.string()) ||
        !commandOutput("setfattr -n user.note -v 'keep me' " + list.string()))
        GTEST_SKIP() << "this file system keeps no ACLs or user attributes";
    const std::string before = attributesOf(list);
    // Makes sure that both settings really show in the first reading, so that the comparison after
    // the save is about them.
    ASSERT_NE(before.find("user:nobody:rw-"), std::string::npos) << before;
    ASSERT_NE(before.find("user.note=\"keep me\""), std::string::npos) << before;
    const ino_t old = inodeOf(list);

    files.replace(kList, bytes("new list"));

    EXPECT_EQ(dir.read(kList), "new list");
    EXPECT_EQ(attributesOf(list), before);
    // The old file is not touched: a new one with the same attributes took its name, so the number
    // differs.
    EXPECT_NE(inodeOf(list), old) << "replaced in one step";
    EXPECT_EQ(dir.names(), Names{kList});
}

TEST(SaveKeepsTheAttributes, OneThatMayNotBeCopiedKeepsTheListInPlace) {
    if (!platform::posix::calls::kExtendedAttributes) GTEST_SKIP() << "built without extended attributes";
    if (::geteuid() != 0) GTEST_SKIP() << "an attribute its owner may not set needs root to set it";
    if (!commandOutput("setfattr --version")) GTEST_SKIP() << "setfattr is missing (Debian's attr)";
    TempDir dir;
    platform::PosixFiles files;
    dir.write(kList, "old list");
    const fs::path list = dir.path() / kList;
    ASSERT_EQ(::chown(list.c_str(), 65534, 65534), 0);
    // Only a process with CAP_SYS_ADMIN sets an attribute of this namespace.
    if (!commandOutput("setfattr -n security.erkp-test -v kept " + list.string()))
        GTEST_SKIP() << "this file system keeps no security attributes";
    const std::string before = attributesOf(list);
    const ino_t old = inodeOf(list);
    {
        // Only the save runs without root's rights. It may write the list but cannot set the
        // security attribute on a new file, so a replacement would lose it.
        Unprivileged user(dir);
        files.replace(kList, bytes("new list"));
    }
    EXPECT_EQ(dir.read(kList), "new list");
    EXPECT_EQ(attributesOf(list), before);
    // The opposite of the test before: keeping the attribute means keeping the file.
    EXPECT_EQ(inodeOf(list), old) << "rewritten in place";
    EXPECT_EQ(dir.names(), Names{kList});
}

// ---------------------------------------------------------------- leftovers

// The pid of a process that has ended.
pid_t endedProcess() {
    const pid_t pid = ::fork();
    // _exit leaves without running exit handlers or flushing the test's buffered output a second
    // time.
    if (pid == 0) ::_exit(0);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The child has been waited for, so the number does not even name a zombie, which would still
    // look like a living process to kill().
    return pid;
}

// Sets the time of last writing back. It must come after the file's content is written, as writing
// would make it new again.
void age(const fs::path& path, std::chrono::seconds by) {
    fs::last_write_time(path, fs::file_time_type::clock::now() - by);
}

TEST(Leftovers, TheNextSaveRemovesTheTemporaryFilesOfKilledCopies) {
    TempDir dir;
    platform::PosixFiles files;
    const std::string ended = std::to_string(endedProcess());
    dir.write(kList, "old");
    struct File {
        std::string name;
        std::chrono::seconds age;
        bool stays;
    };
    // A leftover is named by the list, a pid, a number and .new. It goes when its process has
    // ended, or when it is 11 minutes old even though pid 1 is alive. Another list's leftover
    // stays, and so does a name with no number where the pid belongs.
    const std::vector<File> present = {
        {"." + std::string(kList) + "." + ended + ".3.new", std::chrono::seconds(0), false},
        // Pid 1 runs on every host.
        {"." + std::string(kList) + ".1.3.new", std::chrono::seconds(0), true},
        {"." + std::string(kList) + ".1.4.new", std::chrono::minutes(11), false},
        {".TD010194.DAT." + ended + ".1.new", std::chrono::seconds(0), true},
        {"." + std::string(kList) + ".notes.new", std::chrono::seconds(0), true},
    };
    Names after = {kList};
    for (const File& f : present) {
        dir.write(f.name, "left");
        age(dir.path() / f.name, f.age);
        if (f.stays) after.push_back(f.name);
    }
    // Sorted, because the result is compared with dir.names() name by name.
    std::sort(after.begin(), after.end());
    files.replace(kList, bytes("new"));
    EXPECT_EQ(dir.names(), after);
    EXPECT_EQ(dir.read(kList), "new");
}

// ---------------------------------------------------------------- no locks

// The real files, with every write held back a while.
class SlowWrites : public platform::Files {
public:
    // Keeps only a reference, so the real files must outlive this object.
    explicit SlowWrites(platform::Files& real) : real_(real) {}
    int open(std::string_view name, Access access, Sharing sharing, IfMissing ifMissing) override {
        return real_.open(name, access, sharing, ifMissing);
    }
    std::size_t read(int file, std::span<std::uint8_t> into) override { return real_.read(file, into); }
    void write(int file, std::span<const std::uint8_t> bytes) override {
        // The pause falls between the open and the real write. One copy keeps the list open for
        // over a second, long enough for the other to try as well.
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        real_.write(file, bytes);
    }
    void seek(int file, std::uint64_t offset) override { real_.seek(file, offset); }
    std::uint64_t size(int file) override { return real_.size(file); }
    void truncate(int file, std::uint64_t length) override { real_.truncate(file, length); }
    void flush(int file) override { real_.flush(file); }
    void close(int file) override { real_.close(file); }
    void replace(std::string_view name, std::span<const std::uint8_t> content) override {
        // Here the pause comes before the real call begins, so it is not spent within the save
        // itself.
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        real_.replace(name, content);
    }

private:
    platform::Files& real_;
};

// For kList this gives .TD122493.DAT.lock, next to the list.
std::string lockFileOf(std::string_view list) { return "." + std::string(list) + ".lock"; }

TEST(LocksRefused, TwoCopiesAddingAtOnceEitherBothLandOrOneIsRefused) {
    TempDir dir;
    const std::string old = records({{"old", "entry"}});
    dir.write(kList, old);
    // A starting gate: both processes are set up with its read end, and the bytes are written only
    // after both exist.
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    const std::string entries[] = {"first copy", "second copy"};
    pid_t copies[2];
    for (int i = 0; i < 2; ++i)
        copies[i] = startWithoutLocks(
            [&, i] {
                platform::PosixFiles real;
                SlowWrites files(real);
                return failureOf([&] { lists::appendEntry(files, kList, entries[i], ""); });
            },
            go[0]);
    ASSERT_EQ(::write(go[1], "gg", 2), 2);
    ::close(go[0]);
    ::close(go[1]);
    // Both processes are waited for before the test may skip, so none is left running.
    const int results[] = {outcome(copies[0]), outcome(copies[1])};
    if (results[0] == kNoFilter) GTEST_SKIP() << "this machine cannot make the file system refuse locks";

    std::vector<std::string> landed;
    for (int i = 0; i < 2; ++i) {
        // Being refused is a fair outcome. What may not happen is a success whose entry is
        // missing, so only reported successes go into landed.
        EXPECT_TRUE(results[i] == 0 || results[i] == kPermissionDenied) << entries[i] << ": " << results[i];
        if (results[i] == 0) landed.push_back(records({{entries[i], ""}}));
    }
    EXPECT_FALSE(landed.empty());
    const std::string file = dir.read(kList);
    // With one success the file is the old list and that entry. With two, either order is right,
    // since nothing decides which copy writes first.
    EXPECT_TRUE(file == old + (landed.empty() ? "" : landed[0]) + (landed.size() > 1 ? landed[1] : "") ||
                (landed.size() == 2 && file == old + landed[1] + landed[0]))
        << "every entry that reported success is in the list, once:\n"
        << file;
    EXPECT_EQ(dir.names(), Names{kList}) << "and no lock file is left";
}

TEST(LocksRefused, ALockFileBlocksOnlyWhileItsHolderMayStillBeAtWork) {
    TempDir dir;
    char buffer[256] = {};
    ::gethostname(buffer, sizeof buffer - 1);
    // The last byte of the buffer stays zero, because gethostname need not end a name it had to
    // cut.
    const std::string here = buffer;
    const std::string ended = std::to_string(endedProcess());
    struct Case {
        const char* what;
        std::string holder;
        std::chrono::seconds age;
        int failure;
    };
    // A lock file holds a pid and a host name. On this host the pid settles it; for another host
    // only age can, so 11 minutes free the list. An empty file names nobody and is given less
    // time: at 60 seconds it no longer counts.
    const Case cases[] = {
        {"a copy on this host that has ended", ended + " " + here + "\n", std::chrono::seconds(0), 0},
        {"a copy on this host at work", "1 " + here + "\n", std::chrono::seconds(0), kPermissionDenied},
        {"a copy elsewhere, lately", "1234 elsewhere.example\n", std::chrono::seconds(0), kPermissionDenied},
        {"a copy elsewhere, long ago", "1234 elsewhere.example\n", std::chrono::minutes(11), 0},
        {"a copy that has not named itself yet", "", std::chrono::seconds(0), kPermissionDenied},
        {"a copy that died before it named itself", "", std::chrono::seconds(60), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string old = records({{"old", "entry"}});
        dir.write(kList, old);
        dir.write(lockFileOf(kList), c.holder);
        // Aged only after the holder is written, or the file would count as new in every case.
        age(dir.path() / lockFileOf(kList), c.age);
        const int failure = withoutLocks([] {
            platform::PosixFiles files;
            return failureOf([&] { lists::appendEntry(files, kList, "new", ""); });
        });
        if (failure == kNoFilter) GTEST_SKIP() << "this machine cannot make the file system refuse locks";
        EXPECT_EQ(failure, c.failure);
        if (c.failure == 0) {
            EXPECT_EQ(dir.read(kList), old + records({{"new", ""}}));
            EXPECT_EQ(dir.names(), Names{kList});
        } else {
            EXPECT_EQ(dir.read(kList), old);
            EXPECT_EQ(dir.read(lockFileOf(kList)), c.holder) << "a lock of a copy at work is left alone";
        }
    }
}

TEST(LocksRefused, SavesAndAppendsKeepEachOtherOutReadersDoNot) {
    TempDir dir;
    dir.write(kList, "old");
    const int failure = withoutLocks([] {
        // The number returned tells which step went wrong: 3, for example, means that a second
        // open for writing was not refused.
        platform::PosixFiles files;
        const int appending = files.open(kList, Access::ReadWrite, Sharing::Compatibility, IfMissing::Fail);
        if (!fs::exists(lockFileOf(kList))) return 1;
        if (failureOf([&] { files.replace(kList, bytes("new")); }) != kPermissionDenied) return 2;
        // The open is what should fail. The close around it is reached only if the open succeeds.
        if (failureOf([&] { files.close(files.open(kList, Access::Write, Sharing::Compatibility, IfMissing::Fail)); }) !=
            kPermissionDenied)
            return 3;
        // A reader gets in although the append still holds the lock file.
        if (failureOf([&] { files.close(files.open(kList, Access::Read, Sharing::DenyWrite, IfMissing::Fail)); }) != 0)
            return 4;
        // Closing the appending file must also remove its lock file, or the save that follows
        // would be refused.
        files.close(appending);
        if (fs::exists(lockFileOf(kList))) return 5;
        files.replace(kList, bytes("new"));
        return 0;
    });
    if (failure == kNoFilter) GTEST_SKIP() << "this machine cannot make the file system refuse locks";
    EXPECT_EQ(failure, 0);
    EXPECT_EQ(dir.read(kList), "new");
    EXPECT_EQ(dir.names(), Names{kList});
}

// ---------------------------------------------------------------- the mark

TEST(AppendOverAMark, ViewShowsTheOldEntriesAndTheNewOne) {
    ProgramRun program;
    const std::string three = records({{"a", "1"}, {"b", "2"}, {"c", "3"}});
    // Behind the mark, bytes that read as no list at all.
    program.dir.write(kList, three + "\x1a" + "\"zz\r\n\r\n,,,\"\"\"" + std::string(40, 'z'));
    // Option 4 adds to the list of that date: one entry, d and 4, then n for no more. Option 2
    // then shows the same list.
    program.pastOpeningScreens().type("4").type("12/24/93\r").type("d\r4\r").type("n");
    program.type("2").type("12/24/93\r");
    EXPECT_FALSE(program.run().ended);
    // The new record is shorter than what lay behind the mark, so equal bytes mean that the mark
    // and the whole tail are gone.
    EXPECT_EQ(program.dir.read(kList), three + records({{"d", "4"}}));
    const char* firsts[] = {"a", "b", "c", "d"};
    // Entries stand three rows apart, at rows 8, 11, 14 and 17. The blank read after each letter
    // rules out a longer text that merely begins with it.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(program.text(8 + 3 * i, 7, 2), std::string(firsts[i]) + " ") << program.dump();
}

}  // namespace
}  // namespace erkp::testing
