// Plain lines through pipes on Windows, as erkp --setup reads answers piped
// in: UTF-8 taken as it is, other bytes in the console's code page, a long
// line kept to its first part, and the line ends of Windows on the way out.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "platform/windows/prompt.h"

namespace erkp::platform {
namespace {

struct Pipe {
    HANDLE reading = nullptr, writing = nullptr;
    Pipe() { EXPECT_TRUE(::CreatePipe(&reading, &writing, nullptr, 1 << 16)); }
    ~Pipe() {
        for (HANDLE h : {reading, writing})
            if (h) ::CloseHandle(h);
    }
    void put(std::string_view bytes) {
        DWORD written = 0;
        EXPECT_TRUE(::WriteFile(writing, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    }
    void closeWriting() {
        ::CloseHandle(writing);
        writing = nullptr;
    }
    std::string take() {
        std::string out;
        char buffer[4096];
        for (DWORD n = 0; ::ReadFile(reading, buffer, sizeof buffer, &n, nullptr) && n > 0;) out.append(buffer, n);
        return out;
    }
};

TEST(WindowsPrompt, ReadsALineAnAnswerFromAPipe) {
    Pipe in, out;
    const std::string longest(Prompt::kLongestAnswer, 'a');
    in.put("Zo\xc3\xab Doe\r\n" + longest + "bbb\r\nZo\x89\r\n");
    in.closeWriting();
    {
        WindowsPrompt prompt(in.reading, out.writing);
        EXPECT_EQ(prompt.ask("Owner's name: "), "Zo\xc3\xab Doe");
        EXPECT_EQ(prompt.ask("Company: "), longest) << "the rest of a long line dropped";
        const std::optional<std::string> other = prompt.ask("Again: ");
        ASSERT_TRUE(other);
        // The console's code page, or with no console the OEM one: 437 where
        // the system is set up for the United States, 850 in much of Europe,
        // both with ë at 89 hex.  Elsewhere that byte is another letter.
        const UINT page = ::GetConsoleCP() != 0 ? ::GetConsoleCP() : ::GetOEMCP();
        if (page == 437 || page == 850) {
            EXPECT_EQ(*other, "Zo\xc3\xab") << "no UTF-8: in the code page " << page;
        }
        EXPECT_EQ(prompt.ask("More: "), std::nullopt);
        EXPECT_TRUE(prompt.say("said\n"));
    }
    out.closeWriting();
    EXPECT_EQ(out.take(), "Owner's name: \r\nCompany: \r\nAgain: \r\nMore: \r\nsaid\r\n");
}

}  // namespace
}  // namespace erkp::platform
