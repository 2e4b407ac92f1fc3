// The built program says why its printouts were refused once the terminal
// is handed back, on standard error below the screen: a line for each
// cause, before the launcher starts in its place.  The screens say nothing
// of it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/emulator/terminal_run.h"
#include "testing/today.h"

namespace erkp::testing {
namespace {

namespace fs = std::filesystem;

const Shown kNotReady{6, 22, " Printer Not Ready!  Press any key. ", Shade{15, 4}};

TEST(RefusedPrinting, EachCauseIsToldOnStandardErrorBeforeTheLauncherStarts) {
    if (!PtyProcess::available()) GTEST_SKIP() << "no pseudo-terminal to be had here";
    // A printout file in a folder that is not there yet.
    TerminalRun run(TerminalRun::kConfig, {"ERKP_PRINTER=./later/out.prn"});
    const Today today = Today::now();
    run.folder.write(today.listFile(), "\"Buy milk\",\"\"\r\n");
    const fs::path launcher = run.folder / "root" / "VQTMENU" / "VQTMENU.EXE";
    fs::create_directories(launcher.parent_path());
    std::ofstream(launcher) << "#!/bin/sh\necho 'the launcher' >&2\n";
    fs::permissions(launcher, fs::perms::owner_all);
    char nextYear[16];
    std::snprintf(nextYear, sizeof nextYear, "01/01/%02d", (std::stoi(today.year()) + 1) % 100);

    const Shown listDate{6, 5, " List Date ", Shade{15, 1}};
    const Shown onLine{12, 11, " Put printer On-Line and press any key to begin printing. ", Shade{15, 1}};
    for (const Shown& opening : {Shown{22, 1, "Press any key to continue..."},
                                 Shown{22, 2, " Press Any Key to Continue... "}, Shown{10, 13, " Exclusively used by "}}) {
        ASSERT_TRUE(run.see({opening}));
        run.type(" ");
    }
    ASSERT_TRUE(run.seeMenu());
    run.type("3");
    for (const std::string& day : {today.typed, std::string(nextYear)}) {  // no folder; no list
        ASSERT_TRUE(run.see({listDate}));
        run.type(day + "\r");
        ASSERT_TRUE(run.see({onLine}));
        run.type(" ");
        ASSERT_TRUE(run.see({kNotReady}));
        run.type(" ");
    }
    fs::create_directory(run.folder / "later");
    ASSERT_TRUE(run.see({listDate}));
    run.type(today.typed + "\r");
    ASSERT_TRUE(run.see({onLine}));
    run.type(" ");
    ASSERT_TRUE(run.see({{12, 21, " Printing completed...Press any key... ", Shade{15, 2}}}));
    run.type(" ");
    ASSERT_TRUE(run.seeMenu());
    run.type("5");
    EXPECT_EQ(run.process.waitForExit(" "), 0);

    const std::string& output = run.process.output();
    const std::string lines = "erkp: printing to ./later/out.prn: No such file or directory\r\n"
                              "erkp: printing TD0101" + std::string(nextYear + 6) + ".DAT: File not found\r\n"
                              "the launcher\r\n";
    EXPECT_EQ(output.substr(output.size() - std::min(output.size(), lines.size())), lines);
    EXPECT_NE(run.folder.read("later/out.prn").find("Buy milk"), std::string::npos);
}

}  // namespace
}  // namespace erkp::testing
