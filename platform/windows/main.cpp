#include "platform/host_main.h"

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/failure.h"
#include "platform/windows/clock.h"
#include "platform/windows/console.h"
#include "platform/windows/files.h"
#include "platform/windows/printer.h"
#include "platform/windows/prompt.h"
#include "platform/windows/system.h"
#include "platform/windows/terminal.h"
#include "platform/windows/text.h"

namespace erkp::platform {

namespace {

void complain(std::string_view message) { writeErrorLine(complaint(message)); }

void tell(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) writeErrorLine(line);
}

// The root of the drive, where the exit looks for the launcher's folder
// \VQTMENU: the current drive's own.  ERKP_ROOT puts it elsewhere: a setting
// for tests, so that what they see does not depend on the machine's own
// \VQTMENU.
std::filesystem::path launcherRoot() { return std::filesystem::path(environmentValue(L"ERKP_ROOT")); }

std::string currentFolder() {
    std::error_code unknown;
    std::filesystem::path folder = std::filesystem::current_path(unknown);
    return unknown ? std::string() : utf8OfWide(folder.native());
}

}  // namespace

std::string_view hostHelp() {
    return "Environment:\n"
           "  ERKP_PRINTER  where printouts go: a printer of the spooler (\\\\server\\name\n"
           "                for a shared one), a port such as LPT1, or a file path;\n"
           "                unset: the default printer\n"
           "  COLORTERM     truecolor or 24bit: the exact PC colours in Windows Terminal\n"
           "\n"
           "The README's Windows section tells the rest.\n";
}

std::vector<std::string> programArguments(int argc, char** argv) {
    // The narrow arguments are in the ANSI code page, which lacks most
    // characters; the wide command line has them all.
    int count = 0;
    if (LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count)) {
        std::vector<std::string> arguments;
        for (int i = 1; i < count; ++i) arguments.push_back(utf8OfWide(wide[i]));
        ::LocalFree(wide);
        return arguments;
    }
    return {argv + std::min(argc, 1), argv + argc};
}

int runPlainOnHost(const std::function<int(Files&, Prompt&)>& task) {
    WindowsPrompt prompt;
    try {
        WindowsFiles files;
        return task(files, prompt);
    } catch (const std::exception& e) {
        prompt.complain(complaint(e.what()));
        return 1;
    }
}

// The owner is set up from the command line here (erkp --setup).
int runOnHost(Ending (*program)(Services&), OwnerSetup) {
    Ending ending;
    // Told once the console is handed back, however the run ends.
    Notes notes;
    try {
        Win32Console console(::GetStdHandle(STD_INPUT_HANDLE), ::GetStdHandle(STD_OUTPUT_HANDLE));
        // Windows Terminal takes escape sequences whole, and shows blinking
        // text that way; the classic console and wine draw cells exactly.
        const bool windowsTerminal = !environmentValue(L"WT_SESSION").empty();
        const std::string colorterm = utf8OfWide(environmentValue(L"COLORTERM"));
        WindowsTerminal terminal(console, {windowsTerminal, colourDepthFor(colorterm.c_str())});
        WindowsClock clock;
        WindowsFiles files;
        WindowsPrinter printer;
        WindowsSystem system(launcherRoot(), {[&] {
                                                  terminal.release();
                                                  tell(notes.take());
                                              },
                                              [&] { terminal.retake(); }});
        Services services{terminal, clock, files, printer, system, notes};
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
    // The console is handed back by now, so the lines stand below the screen.
    tell(notes.take());
    const std::string note = endingNote(ending, currentFolder());
    if (!note.empty()) writeErrorLine(note);
    return ending.status;
}

}  // namespace erkp::platform
