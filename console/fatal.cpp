#include "console/fatal.h"

#include <cstdio>

#include "console/failure_message.h"
#include "platform/ending.h"
#include "platform/failure.h"

namespace erkp::console {

namespace {

// Long enough to see the message before typed-ahead keys are thrown away.
constexpr int kPauseBeforePromptMs = 400;

// The report names the failing step by an address.  The program has no
// addresses to show, so the place is derived from what identifies the step
// here: the same failure in the same section always shows the same place.
std::string place(std::optional<int> section, int failureNumber) {
    unsigned segment = 0x0C4F;
    unsigned key = static_cast<unsigned>(section.value_or(0xFFFF)) * 40503u +
                   static_cast<unsigned>(failureNumber) * 257u;
    unsigned offset = (key ^ (key >> 16)) & 0xFFFFu;
    char text[16];
    std::snprintf(text, sizeof text, "%04X:%04X", segment, offset);
    return text;
}

std::string paddedModuleName() {
    std::string name(kModuleName);
    name.resize(8, ' ');
    return name;
}

}  // namespace

std::string failureLocation(std::optional<int> section, int failureNumber) {
    std::string text = " in line ";
    if (section) {
        text += std::to_string(*section);
        text += " of module ";
    } else {
        text += "No line number in module ";
    }
    text += paddedModuleName();
    text += " at address ";
    text += place(section, failureNumber);
    return text;
}

void fatalErrorReport(Console& console, int failureNumber, std::optional<int> section) {
    console.reportNewLine();
    console.report(failureMessage(failureNumber));
    console.report(failureLocation(section, failureNumber));
    console.reportNewLine();
    endPrompt(console, platform::fatalStatus(failureNumber));
}

void endPrompt(Console& console, int status) {
    console.reportNewLine();
    console.report("Hit any key to return to system");
    console.pause(kPauseBeforePromptMs);
    console.discardTypeahead();
    for (;;) {
        platform::Key key = console.waitForKeyPress(false);
        if (key.kind != platform::Key::Kind::Silent) break;
    }
    console.reportNewLine();
    console.present();
    throw ProgramEnd(status);
}

}  // namespace erkp::console
