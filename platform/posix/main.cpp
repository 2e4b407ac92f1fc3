#include "platform/host_main.h"

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <langinfo.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/failure.h"
#include "platform/terminal/key_decoder.h"
#include "platform/posix/clock.h"
#include "platform/posix/files.h"
#include "platform/posix/lock_file.h"
#include "platform/posix/prompt.h"
#include "platform/posix/system.h"
#include "platform/posix/terminal.h"
#include "platform/posix/printer_choice.h"

namespace erkp::platform {

namespace {

void complain(std::string_view message) { std::fprintf(stderr, "%s\n", complaint(message).c_str()); }

void tell(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) std::fprintf(stderr, "%s\n", line.c_str());
    // Before another program is started in this one's place, too.
    std::fflush(stderr);
}

bool isUtf8(std::string_view codeset) {
    std::string name;
    for (const char c : codeset)
        if (c != '-' && c != '_') name.push_back(static_cast<char>(c | 0x20));
    return name == "utf8";
}

// The variable that decides the character set: the first of these that is
// set and not empty.
const char* decidingVariable() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return name;
    }
    return nullptr;
}

// Whether a locale's name says UTF-8, as in fr_FR.UTF-8, en_US.utf8 or a
// bare UTF-8 (what macOS sets, and ssh passes on): its character set, the
// part after the dot and before any @modifier.
bool nameSaysUtf8(std::string_view locale) {
    locale = locale.substr(0, locale.find('@'));
    const std::size_t dot = locale.rfind('.');
    return isUtf8(dot == std::string_view::npos ? locale : locale.substr(dot + 1));
}

// The message names the deciding variable, so that the user mends that one.
std::string localeComplaint(const char* variable, bool known) {
    if (variable == nullptr)
        return "the locale's character set is not UTF-8 (none of LC_ALL, LC_CTYPE and LANG is set); set LANG, e.g. "
               "LANG=C.UTF-8.";
    const std::string name = variable;
    const std::string setting = name + "=" + std::getenv(variable);
    if (!known)
        return "the locale " + setting + " is not installed here; set " + name + " to one that is, e.g. " + name +
               "=C.UTF-8.";
    return "the locale's character set is not UTF-8 (" + setting + "); set " + name + " to a UTF-8 locale, e.g. " +
           name + "=C.UTF-8.";
}

// What the screens need: a terminal that takes escape sequences and shows
// UTF-8.  Refused before the terminal is touched at all.
bool environmentFits() {
    if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
        complain("standard input and output must both be a terminal.");
        return false;
    }
    const char* term = std::getenv("TERM");
    if (!term || !*term || std::strcmp(term, "dumb") == 0) {
        complain("the terminal type (TERM) is unset or \"dumb\"; a terminal such as xterm is needed.");
        return false;
    }
    // The program needs nothing of the locale but to know that the terminal
    // shows UTF-8: a locale whose name says so will do, installed or not.
    const char* variable = decidingVariable();
    const bool known = std::setlocale(LC_CTYPE, "") != nullptr;
    const bool utf8 =
        known ? isUtf8(::nl_langinfo(CODESET)) : variable != nullptr && nameSaysUtf8(std::getenv(variable));
    // Nothing else in the program depends on the user's locale.
    std::setlocale(LC_CTYPE, "C");
    if (!utf8) {
        complain(localeComplaint(variable, known));
        return false;
    }
    return true;
}

// The root of the drive, where the exit looks for the launcher's folder
// \VQTMENU.  ERKP_ROOT puts it elsewhere: a setting for tests, so that what
// they see does not depend on the machine's own /VQTMENU.
std::filesystem::path launcherRoot() {
    const char* root = std::getenv("ERKP_ROOT");
    return root != nullptr && *root != '\0' ? root : "/";
}

std::string currentFolder() {
    std::error_code unknown;
    std::string folder = std::filesystem::current_path(unknown).string();
    return unknown ? std::string() : folder;
}

}  // namespace

std::string_view hostHelp() {
    return "Environment:\n"
           "  ERKP_PRINTER  where printouts go: a CUPS queue, or a device or file\n"
           "                path (with a /); unset: the default printer (see the manual)\n"
           "  ESCDELAY      milliseconds to wait after Esc for the rest of a key\n"
           "                (0 to 2000; 40 when unset)\n"
           "  COLORTERM     truecolor or 24bit: the exact PC colours (not inside GNU\n"
           "                screen, where STY is set)\n"
           "\n"
           "The manual tells the rest: man erkp\n";
}

std::vector<std::string> programArguments(int argc, char** argv) { return {argv + std::min(argc, 1), argv + argc}; }

int runPlainOnHost(const std::function<int(Files&, Prompt&)>& task) {
    PosixPrompt prompt;
    try {
        PosixFiles files;
        return task(files, prompt);
    } catch (const std::exception& e) {
        prompt.complain(complaint(e.what()));
        return 1;
    }
}

// The owner is set up from the command line here (erkp --setup).
int runOnHost(Ending (*program)(Services&), OwnerSetup) {
    if (!environmentFits()) return 1;
    // Told once the terminal is handed back, however the run ends.
    Notes notes;
    posix::noteStuckLockFilesIn(&notes);
    // As the program found them, for the launcher; the terminal and the
    // files change some of them.
    const SignalDispositions found = SignalDispositions::now();
    Ending ending;
    try {
        const char* screenSession = std::getenv("STY");
        PosixTerminal terminal({STDIN_FILENO, STDOUT_FILENO, colourDepthFor(std::getenv("COLORTERM"), screenSession),
                                escTimeoutFor(std::getenv("ESCDELAY")), erasingFor(std::getenv("TERM"), screenSession)});
        PosixClock clock;
        PosixFiles files;
        std::unique_ptr<Printer> printer = chosenPrinter();
        SignalDispositions ours = found;
        PosixSystem system(launcherRoot(), {[&] {
                                                terminal.release();
                                                tell(notes.take());
                                                ours = SignalDispositions::now();
                                                found.restore();
                                            },
                                            [&] {
                                                ours.restore();
                                                terminal.retake();
                                            }});
        Services services{terminal, clock, files, *printer, system, notes};
        try {
            ending = program(services);
        } catch (const ProgramEnd& end) {
            ending.status = end.status();
        }
    } catch (const std::exception& e) {
        tell(notes.take());
        complain(e.what());
        return 1;
    } catch (...) {
        tell(notes.take());
        complain("stopped by an unexpected failure.");
        return 1;
    }
    // The terminal is handed back by now, so the lines stand below the screen.
    tell(notes.take());
    const std::string note = endingNote(ending, currentFolder());
    if (!note.empty()) std::fprintf(stderr, "%s\n", note.c_str());
    return ending.status;
}

}  // namespace erkp::platform
