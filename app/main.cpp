/*
 * Parses the arguments first and lets the command's kind choose the host: Run goes to the
 * full-screen host with runProgram, any other kind to the plain one with answer.
 */
#include "app/command_line.h"
#include "app/program.h"
#include "app/setup.h"
#include "platform/host_main.h"

int main(int argc, char** argv) {
    const erkp::Command command = erkp::commandLine(erkp::platform::programArguments(argc, argv));
    if (command.kind == erkp::Command::Kind::Run)
        return erkp::platform::runOnHost(erkp::runProgram, erkp::app::ownerConfigFile);
    // Answered before the terminal is touched, so that none is needed.
    return erkp::platform::runPlainOnHost([&](erkp::platform::Files& files, erkp::platform::Prompt& prompt) {
        return erkp::answer(command, files, prompt);
    });
}
