#include <cstdio>

#include "app/command_line.h"
#include "app/program.h"
#include "platform/host_main.h"

int main(int argc, char** argv) {
    // Answered before the terminal is touched, so that no terminal is needed.
    if (const std::optional<std::string> answer = erkp::commandLineAnswer(argc, argv)) {
        const bool written = std::fputs(answer->c_str(), stdout) >= 0 && std::fflush(stdout) == 0;
        return written ? 0 : 1;
    }
    return erkp::platform::runOnHost(erkp::runProgram);
}
