// The owner configuration as erkp --setup makes it: the item reader gives
// every text back unchanged, or the text is refused with the reason; and the
// command's ways to end, with answers typed at its questions.
#include <gtest/gtest.h>

#include <deque>

#include "app/setup.h"
#include "console/item_reader.h"
#include "platform/cp437.h"
#include "platform/failure.h"
#include "testing/host_services.h"
#include "testing/failing_files.h"
#include "testing/temp_dir.h"

namespace erkp::testing {
namespace {

// Works in both directions: each pair is turned into the file's bytes, compared with the expected
// bytes, and read back with the program's own item reader.
TEST(OwnerConfigFile, TheItemReaderGivesBackWhatWasGiven) {
    struct Case {
        std::string_view name, company, bytes;
    };
    // Items are quoted when they are empty, hold a comma, or begin or end with a blank;
    // apostrophes, semicolons and backslashes need no quotes. A no-break space at the end becomes
    // byte FF and stays unquoted. The literal is split before "berg" because a hex escape takes
    // every hex digit that follows, and b and e are two of them.
    const Case cases[] = {
        {"Jane Doe", "Doe Plumbing", "Jane Doe\r\nDoe Plumbing\r\n"},
        {"Jane Doe", "Doe Plumbing, Inc.", "Jane Doe\r\n\"Doe Plumbing, Inc.\"\r\n"},
        {"  Jane Doe", "Doe Plumbing  ", "\"  Jane Doe\"\r\n\"Doe Plumbing  \"\r\n"},
        {"", " ", "\"\"\r\n\" \"\r\n"},
        {"Zoë Öberg", "Café Señor ½ ░▒▓ £", "Zo\x89 \x99" "berg\r\nCaf\x82 Se\xa4or \xab \xb0\xb1\xb2 \x9c\r\n"},
        {"Jane\u00a0", ",", "Jane\xff\r\n\",\"\r\n"},
        {"a'b;c\\d", "x=1 (y)", "a'b;c\\d\r\nx=1 (y)\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        const std::optional<std::string> bytes = app::ownerConfigFile(c.name, c.company, why);
        ASSERT_TRUE(bytes) << why;
        EXPECT_EQ(*bytes, c.bytes);
        console::DataReader in = console::DataReader::of(*bytes);
        // The reader gives code page 437 bytes, so the UTF-8 originals are converted before
        // comparing.
        EXPECT_EQ(console::readItem(in), platform::fromUtf8(c.name));
        EXPECT_EQ(console::readItem(in), platform::fromUtf8(c.company));
        // Holds only if reading the second item also consumed its line end.
        EXPECT_TRUE(in.atEnd()) << "nothing left over for a third read";
    }
}

TEST(OwnerConfigFile, WhatNoItemCanHoldIsRefusedWithTheReason) {
    struct Case {
        std::string_view name, company, why;
    };
    // The NUL case gives its length, 4 + 1 + 3 = 8, since a plain literal would end at the NUL.
    // Ctrl-Z has a message of its own, apart from the other control characters. In the last case
    // both texts are bad and the name's fault is the one reported, so the name is checked first.
    const Case cases[] = {
        {"Jane \"JD\" Doe", "Doe Plumbing", "the owner's name holds a double quote, which no item of ERKP.CFG can hold"},
        {"Jane Doe", "Doe\nPlumbing", "the company holds a line end, which no item of ERKP.CFG can hold"},
        {"Jane Doe\r", "Doe Plumbing", "the owner's name holds a line end, which no item of ERKP.CFG can hold"},
        {std::string_view("Jane\0Doe", 8), "Doe", "the owner's name holds a NUL character, which no item of ERKP.CFG can hold"},
        {"Jane Doe", "Doe\x1a", "the company holds Ctrl-Z (character 26), which ends the data of ERKP.CFG"},
        {"Jane\tDoe", "Doe", "the owner's name holds the control character U+0009, which no item of ERKP.CFG can hold"},
        {"Jane Doe", "Doe \x7f", "the company holds the control character U+007F, which no item of ERKP.CFG can hold"},
        {"Jane Doe", "Doe \u0085", "the company holds the control character U+0085, which no item of ERKP.CFG can hold"},
        {"Jane Doe", "Doe €", "the company holds \"€\", which ERKP.CFG (code page 437) cannot hold"},
        {"Zoë 😀", "Doe", "the owner's name holds \"😀\", which ERKP.CFG (code page 437) cannot hold"},
        {"Zo\xeb", "Doe", "the owner's name is not UTF-8 text"},
        {"Jane", "\xc0\xae", "the company is not UTF-8 text"},          // an overlong "."
        {"Jane", "\xed\xa0\x80", "the company is not UTF-8 text"},      // a surrogate
        {"Jane", "Doe \xe2\x82", "the company is not UTF-8 text"},      // cut short
        {"Zo€", "Doe\"", "the owner's name holds \"€\", which ERKP.CFG (code page 437) cannot hold"},
    };
    for (const Case& c : cases) {
        std::string why;
        // A refusal gives no bytes at all, and the reason comes back through the string passed in.
        EXPECT_EQ(app::ownerConfigFile(c.name, c.company, why), std::nullopt) << c.why;
        EXPECT_EQ(why, c.why);
    }
}

// Answers from a script; what is said, kept.
class ScriptedPrompt : public platform::Prompt {
public:
    explicit ScriptedPrompt(std::deque<std::string> answers) : answers_(std::move(answers)) {}
    // The question is recorded before the script is checked, so one that gets no answer still
    // shows in asked. An empty script returns nullopt, which stands for the end of input.
    std::optional<std::string> ask(std::string_view question) override {
        asked.emplace_back(question);
        if (answers_.empty()) return std::nullopt;
        std::string answer = std::move(answers_.front());
        answers_.pop_front();
        return answer;
    }
    // Reports success each time, so no test here covers output that cannot be written.
    bool say(std::string_view text) override {
        said += text;
        return true;
    }
    void complain(std::string_view line) override { complaints.emplace_back(line); }

    std::vector<std::string> asked, complaints;
    std::string said;

private:
    std::deque<std::string> answers_;
};

class Setup : public ::testing::Test {
protected:
    // Members are built in this order and destroyed in reverse: the test is inside its own folder
    // before the file objects exist and leaves it after they are gone. files is built from real,
    // so real must come before it.
    TempDir dir;
    platform::HostFiles real;
    FailingFiles files{real};
};

// A refused answer repeats its own question and keeps what was accepted before. "Zo€" is refused
// and "Zoë" taken, then the quoted "Doe" is refused and the last answer taken: four questions, two
// complaints.
TEST_F(Setup, AsksAgainUntilAnAnswerWillDo) {
    ScriptedPrompt prompt({"Zo€", "Zoë", "\"Doe\"", "Doe Plumbing, Inc."});
    EXPECT_EQ(app::setUp({}, files, prompt), 0);
    EXPECT_EQ(prompt.asked, (std::vector<std::string>{"Owner's name: ", "Owner's name: ", "Company: ", "Company: "}));
    EXPECT_EQ(prompt.complaints,
              (std::vector<std::string>{
                  "erkp: the owner's name holds \"€\", which ERKP.CFG (code page 437) cannot hold",
                  "erkp: the company holds a double quote, which no item of ERKP.CFG can hold"}));
    // The file holds code page 437, so ë is byte 89, and the comma puts the company in quotes. The
    // closing message shows the same texts in UTF-8, and its quotes are part of the message.
    EXPECT_EQ(dir.read("ERKP.CFG"), "Zo\x89\r\n\"Doe Plumbing, Inc.\"\r\n");
    EXPECT_EQ(prompt.said, "ERKP.CFG written: owner \"Zoë\", company \"Doe Plumbing, Inc.\"\n");
}

TEST_F(Setup, TheEndOfInputWritesNothing) {
    // The first script ends at the owner's name, the second at the company. Both give status 2 and
    // leave no file, so an accepted name alone is not written.
    for (std::deque<std::string> answers : {std::deque<std::string>{}, {"Jane Doe"}}) {
        // The prompt takes a copy, so answers still tells below which of the two scripts ran.
        ScriptedPrompt prompt(answers);
        EXPECT_EQ(app::setUp({}, files, prompt), 2);
        ASSERT_EQ(prompt.complaints.size(), 1u);
        EXPECT_EQ(prompt.complaints[0], answers.empty() ? "erkp: no owner's name given; ERKP.CFG is not written."
                                                        : "erkp: no company given; ERKP.CFG is not written.");
        EXPECT_FALSE(dir.exists("ERKP.CFG"));
    }
}

// Found whatever the case of its name, as the program finds it; nothing is
// asked before the refusal.
TEST_F(Setup, AnExistingFileIsReplacedOnlyWhenForced) {
    dir.write("erkp.cfg", "Old Owner\r\nOld Company\r\n");
    // Good answers are on hand, so an empty asked proves that the refusal came before the first
    // question.
    ScriptedPrompt refused({"Jane Doe", "Doe Plumbing"});
    EXPECT_EQ(app::setUp({}, files, refused), 2);
    EXPECT_TRUE(refused.asked.empty());
    EXPECT_EQ(refused.complaints,
              (std::vector<std::string>{"erkp: ERKP.CFG is already in this folder; erkp --setup --force replaces it."}));
    EXPECT_EQ(dir.read("erkp.cfg"), "Old Owner\r\nOld Company\r\n");

    ScriptedPrompt forced({});
    // The first value forces the replacement, the second is the owner and company. The script is
    // empty, so a question would meet the end of input.
    EXPECT_EQ(app::setUp({true, std::pair<std::string, std::string>{"Jane Doe", "Doe Plumbing"}}, files, forced), 0);
    EXPECT_TRUE(forced.asked.empty()) << "the items came with the request";
    // One entry means the file was replaced under the spelling it already had, with no second
    // ERKP.CFG beside it and no temporary file left behind.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"erkp.cfg"}));
    EXPECT_EQ(dir.read("erkp.cfg"), "Jane Doe\r\nDoe Plumbing\r\n");
}

TEST_F(Setup, AFailedWriteIsSaid) {
    // The failure is set on the replace operation, so everything before that step still runs
    // normally. The status is 1 for a failed write, against 2 when setup declines to write.
    files.failOn(Operation::Replace, 1, kDiskFull);
    ScriptedPrompt prompt({});
    EXPECT_EQ(app::setUp({false, std::pair<std::string, std::string>{"Jane Doe", "Doe Plumbing"}}, files, prompt), 1);
    EXPECT_EQ(prompt.complaints, (std::vector<std::string>{"erkp: ERKP.CFG could not be written: Disk full."}));
    // Nothing may be announced as written until the replacement has succeeded.
    EXPECT_EQ(prompt.said, "");
}

}  // namespace
}  // namespace erkp::testing
