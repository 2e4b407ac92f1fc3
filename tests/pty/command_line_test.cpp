// The built program asked for help or its version with no terminal at all,
// and the messages it gives when it cannot start.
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
// outputs into files; and with no TERM, no locale, nothing but PATH.
Answer withoutATerminal(std::vector<std::string> arguments) {
    TempDir folder{TempDir::Enter::No};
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
    for (std::vector<std::string> arguments : {std::vector<std::string>{"--help"}, {"list", "--help", "--version"}}) {
        const Answer help = withoutATerminal(arguments);
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.err, "");
        EXPECT_EQ(help.out.rfind("Usage: erkp [--help | --version]\n", 0), 0u) << help.out;
        for (const char* told : {"ERKP.CFG", "ERKP_PRINTER", "ESCDELAY", "man erkp"})
            EXPECT_NE(help.out.find(told), std::string::npos) << told;
        EXPECT_EQ(help.out.find('\x1b'), std::string::npos) << "the terminal is not touched";
    }

    const Answer version = withoutATerminal({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.err, "");
    EXPECT_EQ(version.out.rfind("erkp (Errandkeeper Today) " ERKP_VERSION "\n", 0), 0u) << version.out;
}

TEST(CommandLine, OtherArgumentsAreIgnoredAndAMissingTerminalIsSaidOnStandardError) {
    for (std::vector<std::string> arguments : {std::vector<std::string>{}, {"-h"}, {"extra"}}) {
        const Answer answer = withoutATerminal(arguments);
        EXPECT_EQ(answer.status, 1);
        EXPECT_EQ(answer.out, "");
        EXPECT_EQ(answer.err, "erkp: standard input and output must both be a terminal.\n");
    }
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
