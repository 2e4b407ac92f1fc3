// The two ways the pseudo-terminal runner starts a program give it the same
// place: the terminal of the size asked for as its controlling terminal, the
// folder as its current directory, its arguments and its exit status.
#include <gtest/gtest.h>

#include <filesystem>

#include "testing/posix/pty_process.h"
#include "testing/temp_dir.h"

namespace erkp::testing {
namespace {

TEST(PtyProcess, ForkAndSpawnStartTheProgramAlike) {
    if (!PtyProcess::available()) GTEST_SKIP() << "no pseudo-terminal to be had here";
    for (PtyProcess::Start start : {PtyProcess::Start::Fork, PtyProcess::Start::Spawn}) {
        SCOPED_TRACE(start == PtyProcess::Start::Fork ? "fork" : "spawn");
        const TempDir folder(TempDir::Enter::No);
        PtyProcess::Options options;
        options.program = "/bin/sh";
        // /dev/tty opens only for a process with a controlling terminal.
        options.arguments = {"-c", "stty size; pwd -P; : </dev/tty && echo controlling; echo \"$0 $1\"; exit 3",
                             "zero", "one"};
        options.folder = folder.path();
        options.environment = PtyProcess::baseEnvironment();
        options.columns = 100;
        options.rows = 30;
        options.start = start;
        PtyProcess process(options);

        EXPECT_EQ(process.waitForExit(), 3) << process.output();
        const std::string& output = process.output();
        EXPECT_NE(output.find("30 100\r\n"), std::string::npos) << output;
        EXPECT_NE(output.find(std::filesystem::canonical(folder.path()).string() + "\r\n"), std::string::npos) << output;
        EXPECT_NE(output.find("controlling\r\n"), std::string::npos) << output;
        EXPECT_NE(output.find("zero one\r\n"), std::string::npos) << output;
    }
}

}  // namespace
}  // namespace erkp::testing
