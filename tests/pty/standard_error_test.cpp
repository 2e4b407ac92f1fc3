// What the built program says on standard error once it has handed the
// terminal back: before the report's line, a hint when ERKP.CFG's lines end
// with a line feed alone, however the run ends; and where the launcher was
// looked for when it could not be started.
#include <gtest/gtest.h>

#include <filesystem>
#include <cstring>
#include <fstream>

#include "testing/posix/pty_process.h"
#include "testing/temp_dir.h"

namespace erkp::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLineFeedHint = "erkp: ERKP.CFG: each line must end with CR LF (erkp --setup writes it)\n";

struct Case {
    const char* name;
    std::string_view config;
    bool launcher;           // a VQTMENU.EXE that may not run, under the drive's root
    std::string_view keys;   // typed once the first frame is out
    int status;
    std::string errors;      // with FOLDER and ROOT for the folders
};

const Case kCases[] = {
    {"lines ended by line feeds: one item, and the report", "Jane Doe\nDoe Plumbing\n", false, "", 62,
     std::string(kLineFeedHint) + "erkp: ERKP.CFG in FOLDER: Input past end of file; see erkp(1)\n"},
    {"lines ended by line feeds that still give two items", "Jane Doe\nDoe Plumbing, Inc.\n", false, "   5  ", 0,
     std::string(kLineFeedHint)},
    {"both items on one line, the line feed at the end", "Jane Doe,Doe Plumbing\n", false, "   5  ", 0, ""},
    {"a launcher that may not run", "Jane Doe\r\nDoe Plumbing\r\n", true, "   5  ", 19,
     "erkp: VQTMENU.EXE in ROOT/VQTMENU: No RESUME; see erkp(1)\n"},
};

std::string withFolders(std::string text, const TempDir& folder) {
    for (const auto& [name, path] : {std::pair{"FOLDER", folder.path()}, std::pair{"ROOT", folder / "root"}})
        for (std::size_t at; (at = text.find(name)) != std::string::npos;)
            text.replace(at, std::strlen(name), path.string());
    return text;
}

TEST(StandardError, AfterTheTerminalIsHandedBack) {
    if (!PtyProcess::available()) GTEST_SKIP() << "no pseudo-terminal to be had here";
    for (const Case& run : kCases) {
        SCOPED_TRACE(run.name);
        TempDir folder{TempDir::Enter::No};
        folder.write("ERKP.CFG", run.config);
        fs::create_directories(folder / "root" / "VQTMENU");
        if (run.launcher) std::ofstream(folder / "root" / "VQTMENU" / "VQTMENU.EXE") << "#!/bin/sh\n";
        PtyProcess::Options options;
        options.folder = folder.path();
        options.errors = folder / "errors";
        options.environment = PtyProcess::baseEnvironment();
        options.environment.push_back("ERKP_ROOT=" + (folder / "root").string());
        options.environment.push_back("ERKP_PRINTER=" + (folder / "printout.prn").string());
        PtyProcess program(options);
        if (!run.keys.empty()) {
            ASSERT_TRUE(program.untilOutputHas("\x1b[2J")) << program.output();
            program.type(run.keys);
        }
        EXPECT_EQ(program.waitForExit(" "), run.status) << program.output();
        EXPECT_EQ(folder.read("errors"), withFolders(run.errors, folder));
    }
}

}  // namespace
}  // namespace erkp::testing
