// Plain lines on a Linux terminal, or on whatever the standard files are:
// the terminal stays in the mode the shell left it in, so its own line
// editing serves the answers.
#pragma once

#include <unistd.h>

#include "platform/prompt.h"

namespace erkp::platform {

class PosixPrompt : public Prompt {
public:
    PosixPrompt(int input = STDIN_FILENO, int output = STDOUT_FILENO, int error = STDERR_FILENO)
        : input_(input), output_(output), error_(error) {}

    std::optional<std::string> ask(std::string_view question) override;
    bool say(std::string_view text) override;
    void complain(std::string_view line) override;

private:
    int input_, output_, error_;
};

}  // namespace erkp::platform
