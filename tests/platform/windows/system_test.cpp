// Directory change and program start on Windows, with a real program to
// start: the launcher is waited for and its exit code ends this program.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>

#include "platform/failure.h"
#include "platform/windows/system.h"
#include "testing/harness.h"

namespace erkp::testing {
namespace {

namespace fs = std::filesystem;

// The stand-in launcher, built beside the tests.
fs::path launcherStub() {
    wchar_t self[MAX_PATH];
    // The null module stands for the running test program, so the launcher is looked for in the
    // test program's own folder and not in the current directory, which changeDirectory moves.
    const DWORD n = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    return fs::path(std::wstring(self, n)).parent_path() / "erkp_launcher_stub.exe";
}

struct WindowsSystemTest : ::testing::Test {
    TempDir dir;
    fs::path drive = makeDrive(dir);
    int released = 0, retaken = 0;
    // Members are built in the order written. drive needs dir, and system needs drive and counts
    // into released and retaken, so system has to stay last.
    platform::WindowsSystem system{drive, {[&] { ++released; }, [&] { ++retaken; }}};

    // How startProgram ended: the exit status, or minus the failure number.
    int start(std::string_view name) {
        try {
            system.startProgram(name);
        } catch (const ProgramEnd& end) {
            return end.status();
        } catch (const Failure& failure) {
            return -failure.number();
        }
        // startProgram came back without throwing. The value is kept apart from the exit statuses,
        // which are passed on as they are, and from the negated failure numbers.
        return -1000;
    }
};

TEST_F(WindowsSystemTest, TheLauncherRunsInItsFolderAndItsStatusEndsTheProgram) {
    ASSERT_TRUE(fs::exists(launcherStub())) << launcherStub();
    fs::create_directory(drive / "VQTMENU");
    fs::copy_file(launcherStub(), drive / "VQTMENU" / "VQTMENU.EXE");
    system.changeDirectory("\\VQTMENU");
    EXPECT_EQ(fs::current_path(), drive / "VQTMENU");
    EXPECT_EQ(start("VQTMENU.EXE"), 7);
    EXPECT_EQ(released, 1) << "the console handed over first";
    EXPECT_EQ(retaken, 0);
    std::ifstream noted(drive / "VQTMENU" / "STARTED.TXT");
    std::string folder;
    std::getline(noted, folder);
    EXPECT_EQ(fs::path(folder), drive / "VQTMENU");
}

TEST_F(WindowsSystemTest, AFileThatIsNoProgramIsRefusedAndTheConsoleTakenAgain) {
    // The temporary stream closes the file at the end of this statement, so the start meets a
    // finished file that nobody holds open.
    std::ofstream(dir / "VQTMENU.EXE") << "not a program";
    EXPECT_EQ(start("VQTMENU.EXE"), -kPathFileAccessError);
    EXPECT_EQ(released, 1);
    EXPECT_EQ(retaken, 1);
}

TEST_F(WindowsSystemTest, MissingFoldersAndProgramsAreTheirFailures) {
    EXPECT_EQ(start("VQTMENU.EXE"), -kFileNotFound);
    EXPECT_EQ(released, 0) << "nothing handed over for a program that is not there";
    // A folder now bears the program's name, so the failure changes from a missing file to an
    // access error.
    fs::create_directory(dir / "VQTMENU.EXE");
    EXPECT_EQ(start("VQTMENU.EXE"), -kPathFileAccessError);
    try {
        system.changeDirectory("\\VQTMENU");
        ADD_FAILURE() << "no such folder";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.number(), kPathNotFound);
    }
    // A change that fails leaves the current folder as it was.
    EXPECT_EQ(fs::current_path(), dir.path());
}

}  // namespace
}  // namespace erkp::testing
