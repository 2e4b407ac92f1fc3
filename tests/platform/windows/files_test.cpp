// The Windows file services on the real file system, in a fresh folder: the
// sharing modes as the system keeps them, failures from Windows errors, and
// the replace in one step or in place.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "platform/failure.h"
#include "platform/windows/files.h"
#include "testing/file_calls.h"
#include "testing/harness.h"

namespace erkp::testing {
namespace {

namespace fs = std::filesystem;
using platform::Access;
using platform::IfMissing;
using platform::Sharing;
using Names = std::vector<std::string>;

class WindowsFilesTest : public ::testing::Test {
protected:
    int open(std::string_view name, Access access, Sharing sharing = Sharing::Compatibility,
             IfMissing ifMissing = IfMissing::Fail) {
        return files.open(name, access, sharing, ifMissing);
    }
    // Gives the failure number of an open, or 0 if it succeeds. A successful open is closed at
    // once, so the probe leaves nothing behind that would shut out the next open.
    int openFailure(std::string_view name, Access access, Sharing sharing = Sharing::Compatibility,
                    IfMissing ifMissing = IfMissing::Fail) {
        return failureOf([&] { files.close(open(name, access, sharing, ifMissing)); });
    }
    // Another program holding the file open, with these rights and this share mode.
    HANDLE otherProgram(const wchar_t* name, DWORD access, DWORD share) {
        // Goes straight to Windows, past the class under test. Windows compares both ways: the new
        // open's rights against the share modes already in force, and its share mode against the
        // rights already held.
        HANDLE h = ::CreateFileW(name, access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_NE(h, INVALID_HANDLE_VALUE) << ::GetLastError();
        return h;
    }

    // The tests write files through dir and open them by bare name, so this folder has to be the
    // current one while they run. Members go in reverse order: files is destroyed before the
    // folder.
    TempDir dir;
    platform::WindowsFiles files;
};

TEST_F(WindowsFilesTest, NumbersNamesAndTheBasicFailures) {
    dir.write("A.DAT", "abc");
    const int a = open("a.dat", Access::Read);
    EXPECT_EQ(a, 1) << "found whatever the case of its name";
    EXPECT_EQ(readAll(files, a), "abc");
    EXPECT_EQ(files.size(a), 3u);
    // Numbers count up from 1, so the second file open at the same time gets 2.
    const int b = open("new.dat", Access::Write, Sharing::Compatibility, IfMissing::Create);
    EXPECT_EQ(b, 2);
    files.close(a);
    files.close(b);
    EXPECT_EQ(dir.names(), (Names{"A.DAT", "NEW.DAT"})) << "a new file gets the upper-case name";

    EXPECT_EQ(openFailure("MISSING.DAT", Access::Read), kFileNotFound);
    EXPECT_EQ(openFailure("BAD+NAME.DAT", Access::Read), kBadFileName);
    fs::create_directory(dir / "FOLDER.DAT");
    EXPECT_EQ(openFailure("FOLDER.DAT", Access::Read), kPathFileAccessError);
    // Permission to create changes nothing here: the name is taken by a folder, and the failure is
    // the same as for reading.
    EXPECT_EQ(openFailure("FOLDER.DAT", Access::ReadWrite, Sharing::Compatibility, IfMissing::Create),
              kPathFileAccessError);
    EXPECT_EQ(failureOf([&] { files.read(9, {}); }), kDeviceIoError) << "a number not open";
}

TEST_F(WindowsFilesTest, ReadWriteSeekTruncateAndFlush) {
    const int f = open("LIST.DAT", Access::ReadWrite, Sharing::Compatibility, IfMissing::Create);
    files.write(f, bytes("hello world"));
    files.flush(f);
    // Cuts "hello world" to its first 5 bytes. Offsets count from 0, so the read from 1 below
    // gives "ello".
    files.truncate(f, 5);
    EXPECT_EQ(files.size(f), 5u);
    files.seek(f, 1);
    EXPECT_EQ(readAll(files, f), "ello");
    files.close(f);
    EXPECT_EQ(dir.read("LIST.DAT"), "hello");

    const int r = open("LIST.DAT", Access::Read);
    // The rights are those of the open, not of the file: the same file was writable a moment ago
    // through f.
    EXPECT_EQ(failureOf([&] { files.write(r, bytes("x")); }), kPathFileAccessError);
    EXPECT_EQ(failureOf([&] { files.truncate(r, 0); }), kPathFileAccessError);
    files.flush(r);  // nothing written, nothing to flush
    files.close(r);
}

TEST_F(WindowsFilesTest, SharingModesKeepOtherOpensOut) {
    dir.write("LIST.DAT", "x");
    // Deny-write: others read, nobody writes.
    int reader = open("LIST.DAT", Access::Read, Sharing::DenyWrite);
    // 0 means that the open succeeded: two deny-write readers get along, since neither asks for
    // the right the other denies.
    EXPECT_EQ(openFailure("LIST.DAT", Access::Read, Sharing::DenyWrite), 0);
    EXPECT_EQ(openFailure("LIST.DAT", Access::ReadWrite), kPermissionDenied);
    EXPECT_EQ(openFailure("LIST.DAT", Access::Write), kPermissionDenied);
    files.close(reader);

    // Compatibility mode to write: nobody else at all.
    int writer = open("LIST.DAT", Access::ReadWrite);
    EXPECT_EQ(openFailure("LIST.DAT", Access::Read, Sharing::DenyWrite), kPermissionDenied);
    EXPECT_EQ(openFailure("LIST.DAT", Access::ReadWrite), kPermissionDenied);
    files.close(writer);

    // Another program that writes keeps a deny-write open out; one that only
    // reads and lets others write is no hindrance to it.
    HANDLE other = otherProgram((dir / "LIST.DAT").c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
    // The other program's share mode would allow this open. It fails because deny-write cannot be
    // granted while somebody already holds the right to write.
    EXPECT_EQ(openFailure("LIST.DAT", Access::Read, Sharing::DenyWrite), kPermissionDenied);
    ::CloseHandle(other);
    other = otherProgram((dir / "LIST.DAT").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
    EXPECT_EQ(openFailure("LIST.DAT", Access::Read, Sharing::DenyWrite), 0);
    // Compatibility mode shares with nobody when it writes, so even a reader that permits writers
    // is in its way.
    EXPECT_EQ(openFailure("LIST.DAT", Access::ReadWrite), kPermissionDenied) << "a reader keeps writers out";
    ::CloseHandle(other);
}

TEST_F(WindowsFilesTest, AReadOnlyFileIsReadButNotWritten) {
    dir.write("LIST.DAT", "kept");
    // A read-only file gives the path/file access error, while a file in use gives permission
    // denied; the two must stay apart.
    ASSERT_TRUE(::SetFileAttributesW((dir / "LIST.DAT").c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(openFailure("LIST.DAT", Access::Read, Sharing::DenyWrite), 0);
    EXPECT_EQ(openFailure("LIST.DAT", Access::ReadWrite), kPathFileAccessError);
    EXPECT_EQ(failureOf([&] { files.replace("LIST.DAT", bytes("new")); }), kPathFileAccessError);
    ::SetFileAttributesW((dir / "LIST.DAT").c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(dir.read("LIST.DAT"), "kept");
}

TEST_F(WindowsFilesTest, ReplaceGivesTheNewContentAndLeavesNoOtherFile) {
    // There is no file yet, so the replace makes one, under the upper-case name.
    files.replace("list.dat", bytes("first"));
    EXPECT_EQ(dir.names(), Names{"LIST.DAT"});
    EXPECT_EQ(dir.read("LIST.DAT"), "first");
    files.replace("LIST.DAT", bytes("second, longer"));
    // Shorter than the content before it, so any tail left over from "second, longer" would show
    // in the read below.
    files.replace("LIST.DAT", bytes("3rd"));
    EXPECT_EQ(dir.names(), Names{"LIST.DAT"});
    EXPECT_EQ(dir.read("LIST.DAT"), "3rd");

    dir.write("Mixed.Dat", "old");
    // Found whatever the case, as with open, but an existing file keeps the name it has; only a
    // new one is put in upper case.
    files.replace("MIXED.DAT", bytes("new"));
    EXPECT_EQ(dir.names(), (Names{"LIST.DAT", "Mixed.Dat"})) << "the name keeps its case";
    EXPECT_EQ(dir.read("Mixed.Dat"), "new");
}

TEST_F(WindowsFilesTest, AListInUseIsNotReplacedAndStaysWhole) {
    dir.write("LIST.DAT", "old list");
    // The first share mode lets others only read; the second permits reading, writing and
    // deleting. The replace has to refuse under both: a list that another program has open counts
    // as in use, whatever that program allows.
    for (DWORD share : {DWORD{FILE_SHARE_READ}, DWORD{FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE}}) {
        HANDLE other = otherProgram((dir / "LIST.DAT").c_str(), GENERIC_READ, share);
        EXPECT_EQ(failureOf([&] { files.replace("LIST.DAT", bytes("new list")); }), kPermissionDenied) << share;
        ::CloseHandle(other);
        EXPECT_EQ(dir.read("LIST.DAT"), "old list");
        // A refused replace must also clear away whatever file it made for the new content.
        EXPECT_EQ(dir.names(), Names{"LIST.DAT"}) << "no new file left behind";
    }
}

TEST_F(WindowsFilesTest, AListWithAnotherHardLinkIsRewrittenInPlace) {
    dir.write("LIST.DAT", "old list, quite long");
    // Both names now lead to one file. Putting a new file under LIST.DAT would leave OTHER.DAT
    // with the old content, so the bytes have to be written into the existing file.
    if (!::CreateHardLinkW((dir / "OTHER.DAT").c_str(), (dir / "LIST.DAT").c_str(), nullptr))
        GTEST_SKIP() << "no hard links on this file system";
    // Three bytes over twenty: writing in place has to shorten the file too, or the end of the old
    // list would remain. The next replace makes it grow again.
    files.replace("LIST.DAT", bytes("new"));
    EXPECT_EQ(dir.read("LIST.DAT"), "new");
    EXPECT_EQ(dir.read("OTHER.DAT"), "new") << "the link still shares the list";
    files.replace("LIST.DAT", bytes("a new list, longer than before"));
    EXPECT_EQ(dir.read("OTHER.DAT"), "a new list, longer than before");
    EXPECT_EQ(dir.names(), (Names{"LIST.DAT", "OTHER.DAT"}));
}

TEST_F(WindowsFilesTest, TheNextSaveRemovesTheTemporaryFilesOfEndedCopies) {
    dir.write("LIST.DAT", "old");
    // A process number no process has, and this program's own from a save
    // that an ending cut short: neither save is at work.
    const std::string own = ".LIST.DAT." + std::to_string(::GetCurrentProcessId()) + ".7.new";
    dir.write(".LIST.DAT.4000000000.1.new", "half");
    dir.write(own, "half");
    // These two must survive: "notes" is no process number, and the other name belongs to a
    // different list, which a save of LIST.DAT leaves alone.
    dir.write(".LIST.DAT.notes.new", "not a temporary of a save");
    dir.write(".OTHER.DAT.4000000000.1.new", "another list's");
    files.replace("LIST.DAT", bytes("new"));
    // Nothing of the save's own temporary remains either; the old list is gone and only the two
    // strangers stand beside the new one.
    EXPECT_EQ(dir.names(), (Names{".LIST.DAT.notes.new", ".OTHER.DAT.4000000000.1.new", "LIST.DAT"}));
    EXPECT_EQ(dir.read("LIST.DAT"), "new");
}

}  // namespace
}  // namespace erkp::testing
