// Plain lines through pipes, as erkp --setup reads answers piped in: one
// line an answer and nothing past it, the line end taken off, a long line
// kept to its first part, and the end of input.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "platform/posix/prompt.h"

namespace erkp::platform {
namespace {

struct Pipe {
    int ends[2] = {-1, -1};
    Pipe() { EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0); }
    ~Pipe() {
        for (int fd : ends)
            if (fd >= 0) ::close(fd);
    }
    void put(std::string_view bytes) { EXPECT_EQ(::write(ends[1], bytes.data(), bytes.size()), ssize_t(bytes.size())); }
    void closeWriting() {
        ::close(ends[1]);
        ends[1] = -1;
    }
    std::string take() {
        std::string out;
        char buffer[4096];
        for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;) out.append(buffer, std::size_t(n));
        return out;
    }
};

TEST(PosixPrompt, ReadsALineAnAnswerFromAPipe) {
    Pipe in, out, err;
    const std::string longest(Prompt::kLongestAnswer, 'a');
    in.put("Zo\xc3\xab Doe\r\n" + longest + "bbb\nlast, unended");
    in.closeWriting();
    {
        PosixPrompt prompt(in.ends[0], out.ends[1], err.ends[1]);
        EXPECT_EQ(prompt.ask("Owner's name: "), "Zo\xc3\xab Doe");
        EXPECT_EQ(prompt.ask("Company: "), longest) << "the rest of a long line dropped";
        EXPECT_EQ(prompt.ask("Again: "), "last, unended");
        EXPECT_EQ(prompt.ask("More: "), std::nullopt);
        EXPECT_TRUE(prompt.say("said\n"));
        prompt.complain("erkp: complained");
    }
    out.closeWriting();
    err.closeWriting();
    // No echo from a pipe: each question gets its line end from the prompt.
    EXPECT_EQ(out.take(), "Owner's name: \nCompany: \nAgain: \nMore: \nsaid\n");
    EXPECT_EQ(err.take(), "erkp: complained\n");
}

}  // namespace
}  // namespace erkp::platform
