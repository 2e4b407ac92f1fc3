// The file services on the real file system, in a fresh folder.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "platform/failure.h"
#include "platform/posix/files.h"
#include "platform/posix/system_calls.h"
#include "testing/file_calls.h"
#include "testing/harness.h"

namespace erkp::testing {
namespace {

namespace fs = std::filesystem;
using platform::Access;
using platform::IfMissing;
using platform::Sharing;

using Names = std::vector<std::string>;

// Built without the locks of an open file, writers hold lock files and
// readers go unlocked, as where a file system refuses locks (saving_test.cpp).
constexpr const char* kNoOpenFileLocks = "built without the locks of an open file";

// Each test works in a folder of its own. Names reach the file services without a path and the
// checks look in that folder, so it has to be the current directory while a test runs. The two
// helpers wrap the services: one hands out a file number to keep, the other reduces an attempt to
// its failure number.
class PosixFilesTest : public ::testing::Test {
protected:
    // The defaults are the plainest request, compatibility sharing and no creation, so a test
    // spells out just what matters to it.
    int open(std::string_view name, Access access, Sharing sharing = Sharing::Compatibility,
             IfMissing ifMissing = IfMissing::Fail) {
        return files.open(name, access, sharing, ifMissing);
    }
    // Gives 0 when the open succeeds. The file is closed at once in that case, so a probe leaves
    // no file number in use and no lock behind to disturb the next check.
    int openFailure(std::string_view name, Access access, Sharing sharing = Sharing::Compatibility,
                    IfMissing ifMissing = IfMissing::Fail) {
        return failureOf([&] { files.close(open(name, access, sharing, ifMissing)); });
    }

    // Declared before the services, so it is destroyed after them.
    TempDir dir;
    platform::PosixFiles files;
};

// ---------------------------------------------------------------- basics

TEST_F(PosixFilesTest, FileNumbersAreTheLowestFree) {
    dir.write("A.DAT", "a");
    dir.write("B.DAT", "b");
    int a = open("A.DAT", Access::Read);
    int b = open("B.DAT", Access::Read);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    files.close(a);
    // Number 2 is still in use, and 1 came free with the close, so the third open gets 1 and not
    // 3.
    EXPECT_EQ(open("B.DAT", Access::Read), 1);
    // This asks for number 11, which was never handed out. The empty buffer shows that the number
    // is checked even when there is nothing to read.
    EXPECT_EQ(failureOf([&] { files.read(a + 10, {}); }), kDeviceIoError) << "no such file number";
}

TEST_F(PosixFilesTest, ReadsWritesSeeksAndTruncates) {
    int f = open("NEW.DAT", Access::ReadWrite, Sharing::Compatibility, IfMissing::Create);
    files.write(f, bytes("hello, world"));
    EXPECT_EQ(files.size(f), 12u);
    // "hello, " is seven bytes, so reading from offset 7 gives "world".
    files.seek(f, 7);
    EXPECT_EQ(readAll(files, f), "world");
    files.truncate(f, 5);
    // The reading ran on to offset 12, past the new length of 5. Seeking to 5 puts the "!" right
    // behind "hello"; written at 12 it would leave a gap.
    files.seek(f, 5);
    files.write(f, bytes("!"));
    files.flush(f);
    files.close(f);
    EXPECT_EQ(dir.read("NEW.DAT"), "hello!");
}

TEST_F(PosixFilesTest, AFileOpenedForOneDirectionRefusesTheOther) {
    dir.write("A.DAT", "abc");
    int reading = open("A.DAT", Access::Read);
    EXPECT_EQ(failureOf([&] { files.write(reading, bytes("x")); }), kPathFileAccessError);
    // Truncating counts as writing. Had it gone through, the file would be empty and the last
    // check of this test would see it.
    EXPECT_EQ(failureOf([&] { files.truncate(reading, 0); }), kPathFileAccessError);
    files.close(reading);
    int writing = open("A.DAT", Access::Write);
    std::uint8_t b[4];
    EXPECT_EQ(failureOf([&] { files.read(writing, b); }), kPathFileAccessError);
    files.close(writing);
    // This also shows that opening for writing alone does not empty an existing file.
    EXPECT_EQ(dir.read("A.DAT"), "abc");
}

// ---------------------------------------------------------------- names

TEST_F(PosixFilesTest, BadNamesAreRefusedBeforeTheHostSeesThem) {
    // Creation is asked for on purpose: a name that got past the check would leave a file behind,
    // which the listing at the end would show.
    for (std::string_view name : {"TD1/1/26.DAT", "..", "../ESCAPE.DAT", "TD1.2.DAT", "TD1:24.DAT", ""}) {
        EXPECT_EQ(openFailure(name, Access::ReadWrite, Sharing::Compatibility, IfMissing::Create),
                  kBadFileName)
            << name;
        EXPECT_EQ(failureOf([&] { files.replace(name, bytes("x")); }), kBadFileName) << name;
    }
    EXPECT_EQ(dir.names(), Names{});
    // The listing covers the test's own folder, so the folder above it needs a look of its own.
    EXPECT_FALSE(fs::exists(dir.path().parent_path() / "ESCAPE.DAT"));
}

TEST_F(PosixFilesTest, NewFilesGetUpperCaseNames) {
    // A file can come into being through an open or through a replace, and both have to put the
    // name in upper case.
    files.close(open("td122493.dat", Access::ReadWrite, Sharing::Compatibility, IfMissing::Create));
    files.replace("td010194.dat", bytes("new"));
    EXPECT_EQ(dir.names(), (Names{"TD010194.DAT", "TD122493.DAT"}));
}

TEST_F(PosixFilesTest, AnExistingFileIsFoundWhateverTheCaseOfItsName) {
    struct Case {
        Names present;
        std::string_view asked;
        // Each file holds its own name as its content, so what is read tells which of several
        // spellings was opened.
        std::string_view content;  // of the file it must find
    };
    const Case cases[] = {
        {{"td122493.dat"}, "TD122493.DAT", "td122493.dat"},
        {{"TD122493.DAT"}, "td122493.dat", "TD122493.DAT"},
        {{"Td122493.Dat"}, "tD122493.dAT", "Td122493.Dat"},
        // The exact name wins over the others.
        {{"TD1.DAT", "td1.dat", "Td1.dat"}, "td1.dat", "td1.dat"},
        {{"TD1.DAT", "Td1.dat"}, "tD1.dat", "TD1.DAT"},
    };
    // Every case has a fresh folder, since spellings left over from an earlier one could win the
    // search. Asking for creation makes a failed search visible as one file too many.
    for (const Case& c : cases) {
        TempDir folder;
        for (const std::string& name : c.present) folder.write(name, name);
        int f = open(c.asked, Access::ReadWrite, Sharing::Compatibility, IfMissing::Create);
        EXPECT_EQ(readAll(files, f), c.content) << c.asked;
        files.close(f);
        EXPECT_EQ(folder.names().size(), c.present.size()) << c.asked << ": no second file";
    }
}

TEST_F(PosixFilesTest, ReplacingKeepsTheFileOfAnyCaseAndItsPermissions) {
    dir.write("td122493.dat", "old list");
    // 0640 differs from the 0644 that a new file gets under the usual mask, so permissions that
    // were not carried over would show.
    fs::permissions(dir.path() / "td122493.dat", fs::perms(0640));
    files.replace("TD122493.DAT", bytes("new list"));
    EXPECT_EQ(dir.names(), Names{"td122493.dat"});
    EXPECT_EQ(dir.read("td122493.dat"), "new list");
    EXPECT_EQ(fs::status(dir.path() / "td122493.dat").permissions(), fs::perms(0640));

    // Empty content is a valid replacement: the file stays, with length 0.
    files.replace("td122493.dat", bytes(""));
    EXPECT_EQ(fs::file_size(dir.path() / "td122493.dat"), 0u);
}

// ---------------------------------------------------------------- failures

TEST_F(PosixFilesTest, MissingFileIsFileNotFound) {
    EXPECT_EQ(openFailure("TD122493.DAT", Access::Read), kFileNotFound);
    EXPECT_EQ(dir.names(), Names{});
}

TEST_F(PosixFilesTest, ARemovedCurrentDirectoryIsPathNotFound) {
    fs::path gone = dir.path() / "GONE";
    fs::create_directory(gone);
    fs::current_path(gone);
    // The process now stands in a folder that no longer exists, so even a well-formed name has
    // nowhere to be looked up or created.
    fs::remove(gone);
    EXPECT_EQ(openFailure("TD.DAT", Access::Read), kPathNotFound);
    EXPECT_EQ(openFailure("TD.DAT", Access::ReadWrite, Sharing::Compatibility, IfMissing::Create),
              kPathNotFound);
    EXPECT_EQ(failureOf([&] { files.replace("TD.DAT", bytes("x")); }), kPathNotFound);
    // The current directory belongs to the whole process, so it must be a folder that exists again
    // before the test ends.
    fs::current_path(dir.path());
}

TEST_F(PosixFilesTest, WhatIsNoRegularFileIsRefusedWithoutWaiting) {
    fs::create_directory(dir.path() / "TD1.DAT");
    // Opening a FIFO normally blocks until someone opens its other end. Nobody does here, so an
    // open that waited would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo("TD2.DAT", 0666), 0);
    for (std::string_view name : {"TD1.DAT", "TD2.DAT"}) {
        for (Access access : {Access::Read, Access::Write, Access::ReadWrite})
            EXPECT_EQ(openFailure(name, access, Sharing::Compatibility, IfMissing::Create),
                      kPathFileAccessError)
                << name;
        EXPECT_EQ(failureOf([&] { files.replace(name, bytes("x")); }), kPathFileAccessError) << name;
    }
    // A replace that simply renamed a new file into place could have displaced the FIFO; both
    // entries must still be what they were.
    EXPECT_TRUE(fs::is_directory(dir.path() / "TD1.DAT"));
    EXPECT_TRUE(fs::is_fifo(dir.path() / "TD2.DAT"));
}

TEST_F(PosixFilesTest, LinksAreFollowedAndReplacedAtTheirTarget) {
    fs::create_directory(dir.path() / "ELSEWHERE");
    dir.write("ELSEWHERE/REAL.DAT", "old");
    // The link's text is relative to the folder that holds the link.
    fs::create_symlink("ELSEWHERE/REAL.DAT", dir.path() / "TD1.DAT");
    int f = open("TD1.DAT", Access::Read);
    EXPECT_EQ(readAll(files, f), "old");
    files.close(f);

    // The new content has to land in the link's target. Renaming over the link itself would turn
    // TD1.DAT into a regular file and leave REAL.DAT with the old text.
    files.replace("TD1.DAT", bytes("new"));
    EXPECT_TRUE(fs::is_symlink(dir.path() / "TD1.DAT"));
    EXPECT_EQ(dir.read("ELSEWHERE/REAL.DAT"), "new");
    EXPECT_EQ(dir.names(), (Names{"ELSEWHERE", "TD1.DAT"}));
    std::vector<std::string> elsewhere;
    for (const auto& e : fs::directory_iterator(dir.path() / "ELSEWHERE")) elsewhere.push_back(e.path().filename());
    EXPECT_EQ(elsewhere, Names{"REAL.DAT"}) << "no temporary file left beside the target";
}

TEST_F(PosixFilesTest, NothingIsCreatedThroughALinkThatLeadsNowhere) {
    fs::create_symlink("NOWHERE.DAT", dir.path() / "TD1.DAT");
    EXPECT_EQ(openFailure("TD1.DAT", Access::Read), kFileNotFound);
    // With creation allowed the failure changes from "not found" to an access error, and
    // NOWHERE.DAT must not appear.
    EXPECT_EQ(openFailure("TD1.DAT", Access::ReadWrite, Sharing::Compatibility, IfMissing::Create),
              kPathFileAccessError);
    EXPECT_EQ(failureOf([&] { files.replace("TD1.DAT", bytes("x")); }), kPathFileAccessError);
    EXPECT_EQ(dir.names(), Names{"TD1.DAT"});
}

TEST_F(PosixFilesTest, ReadOnlyFilesAndFoldersRefuseAccess) {
    dir.write("RO.DAT", "kept");
    fs::permissions(dir.path() / "RO.DAT", fs::perms(0444));
    {
        // Permission bits do not hold root back, so the refusals are checked as an ordinary user,
        // for the length of this block.
        Unprivileged user(dir);
        EXPECT_EQ(openFailure("RO.DAT", Access::ReadWrite), kPathFileAccessError);
        EXPECT_EQ(openFailure("RO.DAT", Access::Write), kPathFileAccessError);
        EXPECT_EQ(openFailure("RO.DAT", Access::Read), 0);
        // The folder is still writable here, and renaming a new file over the old one needs no
        // more than that. The refusal therefore has to come from the permissions of the file
        // itself.
        EXPECT_EQ(failureOf([&] { files.replace("RO.DAT", bytes("lost")); }), kPathFileAccessError);
    }
    EXPECT_EQ(dir.read("RO.DAT"), "kept");

    fs::permissions(dir.path(), fs::perms(0555));
    {
        Unprivileged user(dir);
        EXPECT_EQ(openFailure("NEW.DAT", Access::ReadWrite, Sharing::Compatibility, IfMissing::Create),
                  kPathFileAccessError);
        EXPECT_EQ(failureOf([&] { files.replace("NEW.DAT", bytes("x")); }), kPathFileAccessError);
    }
    // Entries cannot be removed from a folder without write permission, so it is given back before
    // the clean-up.
    fs::permissions(dir.path(), fs::perms(0755));
    EXPECT_EQ(dir.names(), Names{"RO.DAT"});
}

// A limit on the size of files fails writes past it with EFBIG, as a disk
// that fills up part-way does.
class FileSizeLimit {
public:
    // Lowers the soft limit alone. The hard limit stays, which is what lets the destructor raise
    // the soft one again without privileges.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit holds for the whole process, so it must end with the block, before anything else
    // is written.
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &saved_); }

private:
    rlimit saved_{};
};

TEST_F(PosixFilesTest, AReplaceThatFillsTheDiskLeavesTheOldFileAndNoTemporary) {
    dir.write("td122493.dat", "\"old\",\"list\"\r\n");
    // Of these 4096 bytes the limit of 1000 lets only a part through, so the write breaks off
    // midway and not at its first byte.
    const std::string big(4096, 'x');
    {
        FileSizeLimit limit(1000);
        EXPECT_EQ(failureOf([&] { files.replace("TD122493.DAT", bytes(big)); }), kDiskFull);
        EXPECT_EQ(failureOf([&] { files.replace("TD999999.DAT", bytes(big)); }), kDiskFull);
    }
    // Neither a temporary file nor the new name TD999999.DAT may remain.
    EXPECT_EQ(dir.names(), Names{"td122493.dat"});
    EXPECT_EQ(dir.read("td122493.dat"), "\"old\",\"list\"\r\n");
    EXPECT_EQ(openFailure("TD122493.DAT", Access::ReadWrite), 0) << "the old file's lock went with the failure";
}

// ---------------------------------------------------------------- sharing

TEST_F(PosixFilesTest, SharingModesKeepTwoOpensOfOneFileApart) {
    // Both opens come from this one process, and classic POSIX record locks never conflict within
    // a process. The test needs locks that belong to the open file.
    if (!platform::posix::calls::kOpenFileLocks) GTEST_SKIP() << kNoOpenFileLocks;
    struct Open {
        Access access;
        Sharing sharing;
    };
    const Open load{Access::Read, Sharing::DenyWrite};
    const Open append{Access::ReadWrite, Sharing::Compatibility};
    const Open appendWriteOnly{Access::Write, Sharing::Compatibility};
    const Open prepareReadOnly{Access::Read, Sharing::Compatibility};
    const Open readWriteDenyWrite{Access::ReadWrite, Sharing::DenyWrite};
    const Open readWriteDenyRead{Access::ReadWrite, Sharing::DenyRead};
    struct Case {
        const char* what;
        Open held, asked;
        int failure;
    };
    // A load and an append clash in either order, while readers that deny at most writing get
    // along. The last two rows differ in what the held read-write open denies: denying writing
    // lets a load in, denying reading keeps a reader out.
    const Case cases[] = {
        {"two loads", load, load, 0},
        {"a load beside a read-only prepare", load, prepareReadOnly, 0},
        {"an append during a load", load, append, kPermissionDenied},
        {"a load during an append", append, load, kPermissionDenied},
        {"two appends", append, append, kPermissionDenied},
        {"a write-only open during an append", append, appendWriteOnly, kPermissionDenied},
        {"read-write deny-write beside a load", readWriteDenyWrite, load, 0},
        {"deny-read against a reader", readWriteDenyRead, prepareReadOnly, kPermissionDenied},
    };
    dir.write("TD1.DAT", "\"a\",\"b\"\r\n");
    for (const Case& c : cases) {
        int held = open("TD1.DAT", c.held.access, c.held.sharing);
        // The second open spells the name in lower case, so a conflict has to be found by the file
        // and not by its spelling.
        EXPECT_EQ(openFailure("td1.dat", c.asked.access, c.asked.sharing), c.failure) << c.what;
        files.close(held);
        // The same request must succeed once the first open is gone, which shows that the refusal
        // came from that open alone.
        EXPECT_EQ(openFailure("td1.dat", c.asked.access, c.asked.sharing), 0) << c.what << ", once closed";
    }
}

TEST_F(PosixFilesTest, AReplaceWaitsForNobodyAndDisturbsNoReader) {
    if (!platform::posix::calls::kOpenFileLocks) GTEST_SKIP() << kNoOpenFileLocks;
    dir.write("TD1.DAT", "old");
    for (Access access : {Access::Read, Access::ReadWrite}) {
        int held = open("TD1.DAT", access, access == Access::Read ? Sharing::DenyWrite : Sharing::Compatibility);
        // The holder is this same thread, so a replace that waited for the file would never
        // return.
        EXPECT_EQ(failureOf([&] { files.replace("TD1.DAT", bytes("new")); }), kPermissionDenied);
        files.close(held);
        EXPECT_EQ(dir.read("TD1.DAT"), "old");
    }
    files.replace("TD1.DAT", bytes("new"));
    EXPECT_EQ(dir.read("TD1.DAT"), "new");
    EXPECT_EQ(dir.names(), Names{"TD1.DAT"});
}

}  // namespace
}  // namespace erkp::testing
