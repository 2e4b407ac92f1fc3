// The built program's saves at the system calls, watched and interrupted
// through strace: SIGTERM in the middle of a save leaves the old list or the
// new one, whole, and no other file; an append that makes a list puts the
// folder's new entry on the disk.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "lists/list_file.h"
#include "testing/posix/pty_process.h"
#include "testing/temp_dir.h"
#include "testing/today.h"

namespace erkp::testing {
namespace {

namespace fs = std::filesystem;

bool straceWorks() { return std::system("strace -qq -o /dev/null /bin/true >/dev/null 2>&1") == 0; }

// Starts the program in the folder under strace with these options; the
// trace goes to the file "trace" beside the folder.
class Traced {
public:
    Traced(const TempDir& scratch, const std::string& straceOptions) {
        fs::create_directories(scratch / "list");
        fs::create_directories(scratch / "root");
        const fs::path wrapper = scratch / "traced";
        std::ofstream(wrapper) << "#!/bin/sh\nexec strace -qq -o '" << (scratch / "trace").string() << "' "
                               << straceOptions << " '" << programPath().string() << "'\n";
        fs::permissions(wrapper, fs::perms::owner_all);
        options_.program = wrapper;
        options_.folder = scratch / "list";
        options_.environment = PtyProcess::baseEnvironment();
        options_.environment.push_back("ERKP_ROOT=" + (scratch / "root").string());
        // The leak checker cannot work under a tracer, and says so by failing.
        for (std::string& setting : options_.environment)
            if (setting.starts_with("ASAN_OPTIONS=")) setting += ":detect_leaks=0";
    }
    PtyProcess::Options options_;
};

std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

const std::string kOld = lists::entryRecord("Call the plumber", "before noon") + lists::entryRecord("Pay the rent", "");
const std::string kNew = lists::entryRecord("Dentist", "at 3");

TEST(SaveEnding, SigtermInTheMiddleOfASaveLeavesOneWholeListAndNoOtherFile) {
    if (!PtyProcess::available()) GTEST_SKIP() << "no pseudo-terminal to be had here";
    if (!straceWorks()) GTEST_SKIP() << "strace is missing or may not trace here";
    struct Case {
        const char* what;
        bool hardLink;  // the list is then rewritten in place
        const std::string& after;
    };
    for (const Case& c : {Case{"the one-step replace: the old list", false, kOld},
                          Case{"the rewrite in place: the new list", true, kNew}}) {
        SCOPED_TRACE(c.what);
        TempDir scratch(TempDir::Enter::No);
        // SIGTERM at the first fsync, the new content's, before the list is
        // replaced or cut to its new length.
        Traced traced(scratch, "-e trace=fsync -e inject=fsync:signal=SIGTERM:when=1");
        const fs::path folder = scratch / "list";
        const Today today = Today::now();
        scratch.write("list/ERKP.CFG", "Jane Doe\r\nDoe Plumbing\r\n");
        scratch.write("list/" + today.listFile(), kOld);
        if (c.hardLink) fs::create_hard_link(folder / today.listFile(), folder / "LINK.DAT");
        const std::vector<std::string> before = entryNames(folder);

        PtyProcess program(traced.options_);
        ASSERT_TRUE(program.untilOutputHas("\x1b[2J")) << program.output();
        program.type("   1");
        ASSERT_TRUE(program.untilOutputHas("List Date")) << program.output();
        program.type(today.typed + "\rDentist\rat 3\rn");
        EXPECT_EQ(program.waitForExit(), 128 + SIGTERM) << program.output();
        EXPECT_EQ(read(folder / today.listFile()), c.after);
        if (c.hardLink) {
            EXPECT_EQ(read(folder / "LINK.DAT"), c.after);
        }
        EXPECT_EQ(entryNames(folder), before);
        EXPECT_NE(read(scratch / "trace").find("fsync("), std::string::npos) << "the signal came in the save";
    }
}

TEST(SaveEnding, AnAppendThatMakesTheListSyncsTheFolder) {
    if (!PtyProcess::available()) GTEST_SKIP() << "no pseudo-terminal to be had here";
    if (!straceWorks()) GTEST_SKIP() << "strace is missing or may not trace here";
    TempDir scratch(TempDir::Enter::No);
    const Today today = Today::now();
    Traced traced(scratch, "-e trace=openat,fsync");
    scratch.write("list/ERKP.CFG", "Jane Doe\r\nDoe Plumbing\r\n");
    PtyProcess program(traced.options_);
    ASSERT_TRUE(program.untilOutputHas("\x1b[2J")) << program.output();
    program.type("   4");
    ASSERT_TRUE(program.untilOutputHas("List Date")) << program.output();
    program.type(today.typed + "\rDentist\rat 3\rn5");
    EXPECT_EQ(program.waitForExit(" "), 0) << program.output();
    EXPECT_EQ(read(scratch / "list" / today.listFile()), kNew);

    // The list made, then its folder opened and synced.
    const std::string trace = read(scratch / "trace");
    const std::regex made("openat\\(AT_FDCWD, \"" + today.listFile() + R"(", [^)]*O_CREAT[^)]*\) = \d+)");
    std::smatch creation;
    ASSERT_TRUE(std::regex_search(trace, creation, made)) << trace;
    const std::string after = creation.suffix();
    std::smatch folder;
    const std::regex opened(R"(openat\(AT_FDCWD, "\.", [^)]*O_DIRECTORY[^)]*\) = (\d+))");
    ASSERT_TRUE(std::regex_search(after, folder, opened)) << trace;
    EXPECT_NE(std::string(folder.suffix()).find("fsync(" + folder[1].str() + ")"), std::string::npos) << trace;
}

}  // namespace
}  // namespace erkp::testing
