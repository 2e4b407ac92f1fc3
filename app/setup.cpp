/*
 * Builds the two lines of ERKP.CFG from a name and a company and writes them. item checks and
 * encodes one text, ownerConfigFile joins two of them, and setUp uses that same function both to
 * test typed answers and to make the final bytes, so the two cannot disagree. A reason for refusal
 * travels back through the `why` string, and setUp or its helper answer turns it into a complaint.
 */
#include "app/setup.h"

#include <cstdio>
#include <functional>
#include <tuple>

#include "app/program.h"
#include "console/failure_message.h"
#include "console/open_file.h"
#include "platform/cp437.h"
#include "platform/ending.h"
#include "platform/failure.h"

namespace erkp::app {

namespace {

// Begins with a comma because it is appended to the name of the offending character.
constexpr std::string_view kNoItemHolds = ", which no item of ERKP.CFG can hold";

// What no item can hold, as the user is told it; empty for any other character.
std::string unholdable(char32_t ch) {
    switch (ch) {
        case U'"': return std::string("a double quote").append(kNoItemHolds);
        case U'\r':
        case U'\n': return std::string("a line end").append(kNoItemHolds);
        case 0: return std::string("a NUL character").append(kNoItemHolds);
        case 26: return "Ctrl-Z (character 26), which ends the data of ERKP.CFG";
        default: break;
    }
    // C1 controls too: a terminal may act on one shown in the reason.
    if (ch < 0x20 || (ch >= 0x7F && ch <= 0x9F)) {
        // The character is at most 9F here, so four hex digits and the closing NUL fit: escape
        // (27) gives "001B".
        char code[8];
        std::snprintf(code, sizeof code, "%04X", static_cast<unsigned>(ch));
        return std::string("the control character U+").append(code).append(kNoItemHolds);
    }
    return {};
}

// One item in code page 437 with its line end, in double quotes where the
// reader would otherwise take a comma as its end or trim its blanks.
std::optional<std::string> item(std::string_view label, std::string_view text, std::string& why) {
    std::string code;
    for (std::size_t at = 0; at < text.size();) {
        // nextUtf8 moves `at` past the character, so `from` is kept to quote its original bytes in
        // the message.
        const std::size_t from = at;
        const std::optional<char32_t> ch = platform::nextUtf8(text, at);
        if (!ch) {
            why = std::string(label).append(" is not UTF-8 text");
            return std::nullopt;
        }
        // Comes before the code page lookup because code page 437 does have a double quote, which
        // would otherwise be written into the item.
        if (std::string held = unholdable(*ch); !held.empty()) {
            why = std::string(label).append(" holds ").append(held);
            return std::nullopt;
        }
        const std::optional<std::uint8_t> glyph = platform::cp437Of(*ch);
        if (!glyph) {
            why = std::string(label).append(" holds \"").append(text.substr(from, at - from));
            why += "\", which ERKP.CFG (code page 437) cannot hold";
            return std::nullopt;
        }
        code.push_back(static_cast<char>(*glyph));
    }
    // Smith, Jo is written as "Smith, Jo" in quotes, and an empty text as a bare pair of quotes;
    // Ann Lee, whose blank is inside, stays unquoted.
    const bool quoted =
        code.empty() || code.front() == ' ' || code.back() == ' ' || code.find(',') != std::string::npos;
    return (quoted ? "\"" + code + "\"" : code) + "\r\n";
}

constexpr std::string_view kName = "the owner's name";
constexpr std::string_view kCompany = "the company";

// Probes by opening for reading with IfMissing::Fail, so that a missing file shows as a failure
// number.
bool configurationPresent(platform::Files& files) {
    try {
        console::OpenFile probe(files, kConfigFileName, platform::Access::Read, platform::Sharing::DenyWrite,
                                platform::IfMissing::Fail);
        return true;
    } catch (const Failure& failure) {
        // Anything else (locked, refused) is a file there.
        return failure.number() != kFileNotFound && failure.number() != kPathNotFound;
    }
}

// Asks until the answer will do, saying why each refused one would not; at
// the end of input none, and that nothing is written.
std::optional<std::string> answer(platform::Prompt& prompt, std::string_view question, std::string_view what,
                                  const std::function<bool(const std::string&, std::string&)>& fits) {
    // `fits` both judges the line and fills `why`, which is then the complaint shown before the
    // question is asked again.
    for (std::string why;;) {
        std::optional<std::string> line = prompt.ask(question);
        if (!line) {
            prompt.complain(platform::complaint("no " + std::string(what) + " given; ERKP.CFG is not written."));
            return std::nullopt;
        }
        if (fits(*line, why)) return line;
        prompt.complain(platform::complaint(why));
    }
}

}  // namespace

std::optional<std::string> ownerConfigFile(std::string_view name, std::string_view company, std::string& why) {
    // The name is checked first, so when both texts are bad `why` speaks of the name.
    std::optional<std::string> first = item(kName, name, why);
    if (!first) return std::nullopt;
    std::optional<std::string> second = item(kCompany, company, why);
    if (!second) return std::nullopt;
    return *first + *second;
}

int setUp(const SetupRequest& request, platform::Files& files, platform::Prompt& prompt) {
    // Tested before any question, so that nobody types answers only to be refused. With --force
    // the probe is skipped altogether.
    if (!request.force && configurationPresent(files)) {
        prompt.complain(platform::complaint("ERKP.CFG is already in this folder; erkp --setup --force replaces it."));
        return 2;
    }
    std::string name, company, why;
    if (request.items) {
        std::tie(name, company) = *request.items;
    } else {
        // Each answer checked as it comes, the company after the name taken.
        const std::optional<std::string> typedName =
            answer(prompt, "Owner's name: ", "owner's name", [](const std::string& text, std::string& reason) {
                // An empty company can always be written, as a pair of quotes, so only the name
                // decides here.
                return ownerConfigFile(text, "", reason).has_value();
            });
        if (!typedName) return 2;
        name = *typedName;
        const std::optional<std::string> typedCompany =
            answer(prompt, "Company: ", "company", [&](const std::string& text, std::string& reason) {
                // The name has passed already, so a failure here can only concern the company.
                return ownerConfigFile(name, text, reason).has_value();
            });
        if (!typedCompany) return 2;
        company = *typedCompany;
    }
    // Typed answers have passed this before; for items from the command line it is the first
    // check. The bytes are complete before the file is touched, so a refused item leaves an
    // existing ERKP.CFG as it was.
    const std::optional<std::string> bytes = ownerConfigFile(name, company, why);
    if (!bytes) {
        prompt.complain(platform::complaint(why + "; ERKP.CFG is not written."));
        return 2;
    }
    try {
        files.replace(kConfigFileName, {reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()});
    } catch (const Failure& failure) {
        prompt.complain(platform::complaint("ERKP.CFG could not be written: " +
                                            std::string(console::failureMessage(failure.number())) + "."));
        return 1;
    }
    // Shows the texts as given, in UTF-8, not the code page 437 bytes or the quotes added for the
    // file.
    prompt.say("ERKP.CFG written: owner \"" + name + "\", company \"" + company + "\"\n");
    return 0;
}

}  // namespace erkp::app
