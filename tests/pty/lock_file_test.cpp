// The built program where the file system refuses locks, adding an entry to
// a list that a lock file holds: the lock's age is reckoned on the folder's
// clock, whatever this machine's clock says; and a lock file left behind
// that the program may not remove is named on standard error once the
// terminal is handed back.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "lists/list_file.h"
#include "testing/posix/no_locks.h"
#include "testing/posix/pty_process.h"
#include "testing/temp_dir.h"
#include "testing/today.h"

namespace erkp::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kOld = lists::entryRecord("Call the plumber", "before noon");
const std::string kNew = lists::entryRecord("Dentist", "at 3");

void refuseLocksOrEnd() {
    if (!refuseLocks()) ::_exit(kNoFilter);
}

// Sets the entry's modification time this long ago by the folder's clock.
void age(const fs::path& path, std::chrono::seconds by) {
    const timespec times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - by.count(), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// The program in the folder, started through the wrapper's command line
// when there is one, on a file system that refuses locks.
PtyProcess::Options optionsFor(const TempDir& folder, std::vector<std::string> wrapper = {}) {
    fs::create_directories(folder / "root");
    PtyProcess::Options options;
    options.folder = folder.path();
    options.environment = PtyProcess::baseEnvironment();
    options.environment.push_back("ERKP_ROOT=" + (folder / "root").string());
    options.beforeStart = refuseLocksOrEnd;
    if (!wrapper.empty()) {
        options.program = wrapper.front();
        options.arguments.assign(wrapper.begin() + 1, wrapper.end());
        options.arguments.push_back(programPath().string());
    }
    folder.write("ERKP.CFG", "Jane Doe\r\nDoe Plumbing\r\n");
    return options;
}

// Adds today's entry "Dentist", "at 3"; the exit status.
std::optional<int> addEntry(PtyProcess& program, const Today& today) {
    if (!program.untilOutputHas("\x1b[2J")) return std::nullopt;
    program.type("   4");
    if (!program.untilOutputHas("List Date")) return std::nullopt;
    // "n" then 5 leave by the exit; after a fatal error report, the nudge.
    program.type(today.typed + "\rDentist\rat 3\rn5");
    return program.waitForExit(" ");
}

TEST(LockFileAge, IsReckonedOnTheFolderClock) {
    if (!PtyProcess::available()) GTEST_SKIP() << "no pseudo-terminal to be had here";
    const std::string faketime = "/usr/bin/faketime";
    if (std::system((faketime + " -f +0 /bin/true >/dev/null 2>&1").c_str()) != 0) GTEST_SKIP() << "faketime is missing";
    struct Case {
        const char* what;
        const char* skew;  // of this machine's clock against the folder's
        std::chrono::seconds age;
        int status;
    };
    const Case cases[] = {
        {"this clock eleven minutes ahead, a lock of a copy at work elsewhere", "+11m", 0s, 70},
        {"this clock eleven minutes behind, a lock left eleven minutes ago", "-11m", 11min, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir folder(TempDir::Enter::No);
        const Today today = Today::now();
        const std::string holder = "1234 elsewhere.example\n";
        folder.write(today.listFile(), kOld);
        const std::string lock = "." + today.listFile() + ".lock";
        folder.write(lock, holder);
        age(folder / lock, c.age);
        PtyProcess::Options options = optionsFor(folder, {faketime, "-f", c.skew});
        // The files' times are the folder's, as a share's server gives them.
        options.environment.push_back("NO_FAKE_STAT=1");
        // The sanitizers' runtime then comes second to the faked clock.
        for (std::string& setting : options.environment)
            if (setting.starts_with("ASAN_OPTIONS=")) setting += ":verify_asan_link_order=0";
        PtyProcess program(options);
        EXPECT_EQ(addEntry(program, today), c.status) << program.output();
        if (c.status == 0) {
            EXPECT_EQ(folder.read(today.listFile()), kOld + kNew);
            EXPECT_FALSE(folder.exists(lock));
        } else {
            EXPECT_NE(program.output().find("Permission denied"), std::string::npos) << program.output();
            EXPECT_EQ(folder.read(today.listFile()), kOld);
            EXPECT_EQ(folder.read(lock), holder) << "the lock of a copy at work stays";
        }
    }
}

TEST(LockFileLeftBehind, ThatMayNotBeRemovedIsNamedOnceTheTerminalIsHandedBack) {
    if (!PtyProcess::available()) GTEST_SKIP() << "no pseudo-terminal to be had here";
    TempDir folder(TempDir::Enter::No);
    const Today today = Today::now();
    folder.write(today.listFile(), kOld);
    // A folder under the lock's name, with something in it that is not the
    // program's to remove.
    const std::string lock = "." + today.listFile() + ".lock";
    fs::create_directory(folder / lock);
    folder.write(lock + "/notes", "kept");
    age(folder / lock, 1h);

    PtyProcess program(optionsFor(folder));
    ASSERT_EQ(addEntry(program, today), 70) << program.output();
    EXPECT_EQ(folder.read(today.listFile()), kOld);
    EXPECT_EQ(folder.read(lock + "/notes"), "kept");
    const std::string& output = program.output();
    const std::string note = "erkp: " + (folder / lock).string() +
                             " is a lock file left behind that erkp may not remove; remove it to use the list\r\n";
    const std::size_t at = output.find(note);
    ASSERT_NE(at, std::string::npos) << output;
    EXPECT_GT(at, output.rfind("\x1b[?25h")) << "after the hand-back: " << output;
}

}  // namespace
}  // namespace erkp::testing
