// Plain lines on the terminal as it stands, neither taken over nor drawn on:
// the program's answers to its command line and the questions of
// erkp --setup.  Every text is UTF-8; each host shows it in its own way.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace erkp::platform {

class Prompt {
public:
    virtual ~Prompt() = default;

    // The most of an answer that is kept, in the units the host reads it in;
    // the rest of its line is read and dropped, so that no input, however
    // long, fills the memory.
    static constexpr std::size_t kLongestAnswer = 4096;

    // Shows the question and reads the line typed in answer, without its
    // line end; none at the end of input.
    virtual std::optional<std::string> ask(std::string_view question) = 0;
    // Text for standard output; false when it could not all be written.
    virtual bool say(std::string_view text) = 0;
    // One line for standard error, given without its line end.
    virtual void complain(std::string_view line) = 0;
};

}  // namespace erkp::platform
