// Option 5: the farewell screens and the hand-off to the launcher.
#include <gtest/gtest.h>

#include <fstream>

#include "app/exit.h"
#include "console/glyphs.h"
#include "console/text.h"
#include "testing/harness.h"

namespace erkp::testing {
namespace {

using console::copies;
using console::glyph::kUpperHalf;

namespace fs = std::filesystem;
using platform::TextBuffer;

struct Exit : ::testing::Test {
    ProgramRun program;

    // Puts a small script at folder/name under the program's drive. The permissions are set after
    // the text is written, so that a mode without write access could not stop the writing; they
    // replace the file's mode rather than add to it.
    void placeLauncher(const char* name, fs::perms perms, const char* folder = "VQTMENU") {
        fs::create_directories(program.drive / folder);
        fs::path file = program.drive / folder / name;
        std::ofstream(file) << "#!/bin/sh\n";
        fs::permissions(file, perms);
    }
    // Picks option 5 at the menu, then types one blank for the thank-you screen and one for the
    // farewell. A run that ends in the No RESUME report needs one extra key, for its "Hit any key"
    // line.
    Outcome exitNow(int extraKeys = 0) {
        program.pastOpeningScreens().type("5").type("  ").type(std::string(extraKeys, ' '));
        return program.run();
    }
    // Black means all 25 by 80 cells hold a blank in colour 3 on 0; a blank left in another colour
    // fails too. Rows and columns count from 1.
    bool screenIsBlack() {
        for (int r = 1; r <= 25; ++r)
            for (int c = 1; c <= 80; ++c)
                if (program.terminal.screen()[platform::cellIndex(r, c)] != platform::Cell{' ', attr(3, 0)})
                    return false;
        return true;
    }
};

TEST_F(Exit, ShowsTheThankYouAndFarewellScreens) {
    exitNow();
    // Waits are numbered from 0: the opening screens take 0 to 2, the menu 3, the thank-you screen
    // 4 and the farewell 5. Each holds the screen as it stood when the program waited for a key.
    const TextBuffer& thanks = program.terminal.waits().at(4);
    EXPECT_EQ(cellsText(thanks, 11, 9, 63), " Thank you for using a Vantrel Quoinware Trade Group program! " + cp("▄"));
    EXPECT_EQ(attrAt(thanks, 11, 9), attr(15, 1));
    // The shadow lies one row down and one column right, ending under the box's own shadow cell: 9
    // + 63 - 1 and 10 + 62 - 1 are both column 71.
    EXPECT_EQ(cellsText(thanks, 12, 10, 62), copies(62, kUpperHalf));
    EXPECT_EQ(cellsText(thanks, 13, 14, 53), " Once you've tried us, the choice is VANTREL clear! " + cp("▄"));
    EXPECT_EQ(attrAt(thanks, 13, 14), attr(15, 2));
    EXPECT_EQ(cellsText(thanks, 14, 15, 52), copies(52, kUpperHalf));
    EXPECT_EQ(attrAt(thanks, 1, 1), attr(0, 7));

    const TextBuffer& farewell = program.terminal.waits().at(5);
    EXPECT_EQ(cellsText(farewell, 10, 37, 7), cp("█▄▄ ▄▄█"));
    EXPECT_EQ(attrAt(farewell, 10, 37), attr(1, 7)) << "the logo in blue on white";
    EXPECT_EQ(attrAt(farewell, 5, 40), attr(1, 7));
    EXPECT_EQ(cellsText(farewell, 18, 22, 38), " Vantrel Quoinware Trade Group, Inc. " + cp("▄"));
    EXPECT_EQ(attrAt(farewell, 18, 22), attr(15, 2));
    // Column 59 is the last of the 38 cells from column 22, the shadow cell, which takes the
    // background's colours and not the box's.
    EXPECT_EQ(attrAt(farewell, 18, 59), attr(0, 7));
    EXPECT_EQ(cellsText(farewell, 19, 23, 37), copies(37, kUpperHalf));
}

TEST_F(Exit, WithoutTheLauncherDirectoryEndsQuietlyOnABlackScreen) {
    Outcome outcome = exitNow();
    EXPECT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_TRUE(screenIsBlack()) << program.dump();
    EXPECT_TRUE(program.system.started.empty());
    EXPECT_EQ(program.terminal.keysLeft(), 0u) << "two key waits after the menu";
}

TEST_F(Exit, OnlyVqtmenuExeInTheDirectoryIsStarted) {
    // The folder exists, so the directory change succeeds and only the search for the program
    // fails. None of the three names is VQTMENU.EXE, even with case ignored.
    for (const char* other : {"VQTMENU.COM", "vqtmenu.com", "VQTMENU"}) placeLauncher(other, fs::perms::owner_all);
    Outcome outcome = exitNow();
    EXPECT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_TRUE(screenIsBlack());
    EXPECT_TRUE(program.system.started.empty());
    EXPECT_EQ(fs::current_path(), program.drive / "VQTMENU") << "the directory change stays";
}

TEST_F(Exit, StartsTheLauncherInItsDirectory) {
    placeLauncher("VQTMENU.EXE", fs::perms::owner_all);
    Outcome outcome = exitNow();
    // The recording system throws ProgramEnd(0) in place of starting anything, so the run ends
    // here and the screen checked below is the one at the hand-off.
    EXPECT_TRUE(outcome.ended);
    ASSERT_EQ(program.system.started.size(), 1u);
    EXPECT_EQ(program.system.started[0], "./VQTMENU.EXE");
    EXPECT_EQ(program.system.startedIn, program.drive / "VQTMENU");
    EXPECT_TRUE(screenIsBlack()) << "the screen was cleared before the hand-off";
}

// As DOS finds every file, and as the program finds ERKP.CFG and the lists.
TEST_F(Exit, TheLauncherIsFoundWhateverTheCaseOfItsNames) {
    placeLauncher("vqtmenu.exe", fs::perms::owner_all, "vqtmenu");
    Outcome outcome = exitNow();
    EXPECT_TRUE(outcome.ended);
    ASSERT_EQ(program.system.started.size(), 1u);
    // The path carries the spelling found on the disk, not the upper-case name the program looks
    // for.
    EXPECT_EQ(program.system.started[0], "./vqtmenu.exe");
    EXPECT_EQ(program.system.startedIn, program.drive / "vqtmenu");
}

TEST_F(Exit, ALauncherThatMayNotRunEndsWithNoResume) {
    if (!kPermissionBits) GTEST_SKIP() << "every file may run here; the Windows launcher's own tests start one";
    // With no execute bit set at all, POSIX hosts refuse to execute a file even for root, so this
    // test need not drop to another user.
    placeLauncher("VQTMENU.EXE", fs::perms::owner_read | fs::perms::owner_write);
    Outcome outcome = exitNow(1);
    EXPECT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.status, 19) << "the failure number";
    EXPECT_EQ(outcome.note,
              "erkp: VQTMENU.EXE in " + (program.drive / "VQTMENU").string() + ": No RESUME; see erkp(1)");
    EXPECT_TRUE(program.system.started.empty());
    // Fifty columns are compared, which cuts the message off inside its last word.
    EXPECT_EQ(program.text(2, 1, 50), "No RESUME in line 2001 of module ERKP     at addre");
    EXPECT_EQ(program.attr(2, 1), attr(3, 0)) << "the report keeps the cells' colours";
    EXPECT_EQ(program.row(3), std::string(80, ' '));
    EXPECT_EQ(program.text(4, 1, 31), "Hit any key to return to system");
}

TEST_F(Exit, ARefusedDirectoryEndsWithNoResume) {
    if (!kPermissionBits) GTEST_SKIP() << "no folder can be made unreadable here";
    fs::create_directories(program.drive / "VQTMENU");
    fs::permissions(program.drive / "VQTMENU", fs::perms::none);
    Outcome outcome;
    {
        // Root could enter the folder whatever its mode. Only program.dir itself is handed to
        // nobody; VQTMENU keeps its owner. The inner scope brings root back before the mode is
        // restored below, which nobody could not do to root's folder.
        Unprivileged user(program.dir);
        outcome = exitNow(1);
    }
    EXPECT_EQ(program.text(2, 1, 22), "No RESUME in line 2001");
    EXPECT_EQ(outcome.note,
              "erkp: VQTMENU.EXE in " + (program.drive / "VQTMENU").string() + ": No RESUME; see erkp(1)");
    // Without this the folder could not be listed, and so not cleaned away, by an ordinary user.
    fs::permissions(program.drive / "VQTMENU", fs::perms::owner_all);
}

TEST(ExitNames, TheLauncherProgramGetsItsExtension) {
    // The extension is added only to a name that has none; the .COM name below stays as it is.
    EXPECT_EQ(programFileName("VQTMENU"), "VQTMENU.EXE");
    EXPECT_EQ(programFileName("VQTMENU.COM"), "VQTMENU.COM");
}

}  // namespace
}  // namespace erkp::testing
