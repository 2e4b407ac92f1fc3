// Plain lines in the Windows console, or on whatever the standard handles
// are: in Unicode to and from a console, so that every character typed or
// shown is the one meant whatever the console's code page; UTF-8 to a file
// or a pipe, and from one UTF-8 where it is, else the console's code page.
#pragma once

#include <windows.h>

#include "platform/prompt.h"

namespace erkp::platform {

// One line on standard error, given without its line end.
void writeErrorLine(std::string_view utf8);

class WindowsPrompt : public Prompt {
public:
    WindowsPrompt(HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE), HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE))
        : input_(input), output_(output) {}

    std::optional<std::string> ask(std::string_view question) override;
    bool say(std::string_view text) override;
    void complain(std::string_view line) override { writeErrorLine(line); }

private:
    std::optional<std::string> consoleLine();
    std::optional<std::string> fileLine();

    HANDLE input_, output_;
};

}  // namespace erkp::platform
