// The built program asked for help or its version, or to set up the owner
// configuration, with no terminal at all; the arguments it refuses; and the
// messages it gives when it cannot start.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "testing/posix/pty_process.h"
#include "testing/temp_dir.h"

namespace erkp::testing {
namespace {

struct Answer {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the program with no terminal: standard input from /dev/null, the two
// outputs into files; and with no TERM, no locale, nothing but PATH.  In a
// folder of its own, or in the one given.
Answer withoutATerminal(std::vector<std::string> arguments, const TempDir* in = nullptr) {
    TempDir own{TempDir::Enter::No};
    const TempDir& folder = in ? *in : own;
    const std::string program = programPath().string();
    const std::string out = (folder / "out").string(), err = (folder / "err").string();
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string path = "PATH=/usr/bin:/bin";
    char* envp[] = {path.data(), nullptr};

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addchdir_np(&files, folder.path().c_str());
    pid_t pid = -1;
    Answer answer;
    if (::posix_spawn(&pid, program.c_str(), &files, nullptr, argv.data(), envp) == 0) {
        int raw = 0;
        ::waitpid(pid, &raw, 0);
        answer.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    }
    posix_spawn_file_actions_destroy(&files);
    answer.out = folder.read("out");
    answer.err = folder.read("err");
    return answer;
}

TEST(CommandLine, HelpAndVersionNeedNoTerminal) {
    for (std::vector<std::string> arguments : {std::vector<std::string>{"--help"}, {"-h"}}) {
        const Answer help = withoutATerminal(arguments);
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.err, "");
        EXPECT_EQ(help.out.rfind("Usage: erkp --setup [--force] [NAME COMPANY]\n"
                                 "       erkp [--help | --version]\n", 0), 0u) << help.out;
        for (const char* told : {"ERKP.CFG", "ERKP_PRINTER", "ESCDELAY", "man erkp"})
            EXPECT_NE(help.out.find(told), std::string::npos) << told;
        EXPECT_EQ(help.out.find('\x1b'), std::string::npos) << "the terminal is not touched";
    }

    for (const char* asked : {"--version", "-V"}) {
        const Answer version = withoutATerminal({asked});
        EXPECT_EQ(version.status, 0);
        EXPECT_EQ(version.err, "");
        EXPECT_EQ(version.out.rfind("erkp (Errandkeeper Today) " ERKP_VERSION "\n", 0), 0u) << version.out;
    }
}

// Refused before anything else, the terminal included: none is needed to be
// told so.
TEST(CommandLine, AnyOtherArgumentOrAnExtraOneIsRefused) {
    struct Case {
        std::vector<std::string> arguments;
        std::string refused;
    };
    const Case cases[] = {
        {{"--hepl"}, "--hepl"},
        {{"extra"}, "extra"},
        {{"--help", "--version"}, "--version"},
        {{"-V", "extra"}, "extra"},
        {{"--force"}, "--force"},
        {{"--setup", "-x"}, "-x"},
        {{"--setup", "--force", "--force"}, "--force"},
        {{"--setup", "Jane Doe", "Doe Plumbing", "third"}, "third"},
        // Shown without what a terminal would act on.
        {{"--x\x1b[2J\xc2\x9b" "2J"}, "--x?[2J?2J"},
    };
    for (const Case& c : cases) {
        const Answer answer = withoutATerminal(c.arguments);
        EXPECT_EQ(answer.status, 2) << c.refused;
        EXPECT_EQ(answer.out, "");
        EXPECT_EQ(answer.err, "erkp: unknown option '" + c.refused + "'; see erkp --help\n");
    }
    const Answer half = withoutATerminal({"--setup", "Jane Doe"});
    EXPECT_EQ(half.status, 2);
    EXPECT_EQ(half.err,
              "erkp: --setup takes both the owner's name and the company, or neither to be asked for them; see erkp "
              "--help\n");
}

TEST(CommandLine, WithoutArgumentsAMissingTerminalIsSaidOnStandardError) {
    const Answer answer = withoutATerminal({});
    EXPECT_EQ(answer.status, 1);
    EXPECT_EQ(answer.out, "");
    EXPECT_EQ(answer.err, "erkp: standard input and output must both be a terminal.\n");
}

// The items from the command line, in UTF-8, written as the program reads
// them: code page 437, CR LF, quotes where the reader would cut or trim.
TEST(CommandLine, SetupWritesTheItemsOrSaysWhyNot) {
    TempDir folder{TempDir::Enter::No};
    const Answer written = withoutATerminal({"--setup", "Zoë Doe", "Doe Plumbing, Inc."}, &folder);
    EXPECT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(written.err, "");
    EXPECT_EQ(written.out, "ERKP.CFG written: owner \"Zoë Doe\", company \"Doe Plumbing, Inc.\"\n");
    EXPECT_EQ(folder.read("ERKP.CFG"), "Zo\x89 Doe\r\n\"Doe Plumbing, Inc.\"\r\n");

    const Answer again = withoutATerminal({"--setup", "Jane Doe", "Doe Plumbing"}, &folder);
    EXPECT_EQ(again.status, 2);
    EXPECT_EQ(again.err, "erkp: ERKP.CFG is already in this folder; erkp --setup --force replaces it.\n");
    EXPECT_EQ(folder.read("ERKP.CFG"), "Zo\x89 Doe\r\n\"Doe Plumbing, Inc.\"\r\n") << "left as it was";

    struct Refusal {
        std::string name, company, why;
    };
    const Refusal refusals[] = {
        {"Zo€", "Doe Plumbing",
         "the owner's name holds \"€\", which ERKP.CFG (code page 437) cannot hold"},
        {"Jane Doe", "Doe \"Plumbing\"", "the company holds a double quote, which no item of ERKP.CFG can hold"},
    };
    for (const Refusal& r : refusals) {
        const Answer answer = withoutATerminal({"--setup", "--force", r.name, r.company}, &folder);
        EXPECT_EQ(answer.status, 2);
        EXPECT_EQ(answer.out, "");
        EXPECT_EQ(answer.err, "erkp: " + r.why + "; ERKP.CFG is not written.\n");
        EXPECT_EQ(folder.read("ERKP.CFG"), "Zo\x89 Doe\r\n\"Doe Plumbing, Inc.\"\r\n") << "left as it was";
    }

    // "--" lets a name begin with a dash.
    const Answer forced = withoutATerminal({"--setup", "--force", "--", "-J-", ""}, &folder);
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(folder.read("ERKP.CFG"), "-J-\r\n\"\"\r\n");
}

// The message names the variable that decides the character set, the first
// of LC_ALL, LC_CTYPE and LANG that is set.
TEST(CommandLine, ALocaleThatIsNotUtf8IsNamedByItsVariable) {
    if (!PtyProcess::available()) GTEST_SKIP() << "no pseudo-terminal to be had here";
    struct Locale {
        std::vector<std::string> settings;
        std::string said;
    };
    const Locale locales[] = {
        {{"LC_ALL=C", "LANG=C.UTF-8"},
         "erkp: the locale's character set is not UTF-8 (LC_ALL=C); set LC_ALL to a UTF-8 locale, e.g. "
         "LC_ALL=C.UTF-8.\n"},
        {{"LC_CTYPE=POSIX", "LANG=C.UTF-8"},
         "erkp: the locale's character set is not UTF-8 (LC_CTYPE=POSIX); set LC_CTYPE to a UTF-8 locale, e.g. "
         "LC_CTYPE=C.UTF-8.\n"},
        {{},
         "erkp: the locale's character set is not UTF-8 (none of LC_ALL, LC_CTYPE and LANG is set); set LANG, e.g. "
         "LANG=C.UTF-8.\n"},
        {{"LANG=xx_XX.ISO-8859-1"},
         "erkp: the locale LANG=xx_XX.ISO-8859-1 is not installed here; set LANG to one that is, e.g. "
         "LANG=C.UTF-8.\n"},
    };
    for (const Locale& locale : locales) {
        TempDir folder{TempDir::Enter::No};
        PtyProcess::Options options;
        options.folder = folder.path();
        options.errors = folder / "errors";
        options.environment = {"TERM=xterm-256color", "PATH=/usr/bin:/bin"};
        for (const std::string& s : locale.settings) options.environment.push_back(s);
        PtyProcess program(options);
        EXPECT_EQ(program.waitForExit(), 1);
        EXPECT_EQ(folder.read("errors"), locale.said);
        EXPECT_EQ(program.output(), "") << "the terminal is not touched";
    }
}

// The program needs nothing of the locale but to know that the terminal
// shows UTF-8: a locale whose name says so will do, installed or not.  With
// no ERKP.CFG the run gets as far as the report that says so.
TEST(CommandLine, ALocaleNamedUtf8WillDoWhenItIsNotInstalled) {
    if (!PtyProcess::available()) GTEST_SKIP() << "no pseudo-terminal to be had here";
    for (const char* setting : {"LC_ALL=xx_XX.UTF-8", "LANG=xx_XX.utf8", "LC_CTYPE=UTF-8", "LANG=xx_XX.Utf-8@euro"}) {
        SCOPED_TRACE(setting);
        TempDir folder{TempDir::Enter::No};
        PtyProcess::Options options;
        options.folder = folder.path();
        options.errors = folder / "errors";
        options.environment = PtyProcess::baseEnvironment();
        std::erase_if(options.environment,
                      [](const std::string& e) { return e.starts_with("LANG=") || e.starts_with("LC_"); });
        options.environment.push_back(setting);
        PtyProcess program(options);
        EXPECT_EQ(program.waitForExit(" "), 53);
        EXPECT_NE(program.output().find("File not found"), std::string::npos) << program.output();
        EXPECT_EQ(folder.read("errors"), "erkp: ERKP.CFG not found in " + folder.path().string() + "; see erkp(1)\n");
    }
}

}  // namespace
}  // namespace erkp::testing
