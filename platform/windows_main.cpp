#include "platform/host_main.h"

#include <windows.h>

#include <cstdio>
#include <exception>
#include <filesystem>

#include "platform/failure.h"
#include "platform/windows_clock.h"
#include "platform/windows_console.h"
#include "platform/windows_files.h"
#include "platform/windows_printer.h"
#include "platform/windows_system.h"
#include "platform/windows_terminal.h"
#include "platform/windows_text.h"

namespace erkp::platform {

namespace {

void complain(const char* message) { std::fprintf(stderr, "Errandkeeper Today: %s\n", message); }

// The root of the drive, where the exit looks for the launcher's folder
// \VQTMENU: the current drive's own.  ERKP_ROOT puts it elsewhere: a setting
// for tests, so that what they see does not depend on the machine's own
// \VQTMENU.
std::filesystem::path launcherRoot() { return std::filesystem::path(environmentValue(L"ERKP_ROOT")); }

}  // namespace

int runOnHost(int (*program)(Services&)) {
    try {
        Win32Console console(::GetStdHandle(STD_INPUT_HANDLE), ::GetStdHandle(STD_OUTPUT_HANDLE));
        // Windows Terminal takes escape sequences whole, and shows blinking
        // text that way; the classic console and wine draw cells exactly.
        const bool windowsTerminal = !environmentValue(L"WT_SESSION").empty();
        WindowsTerminal terminal(console, {windowsTerminal, colourDepthFor(utf8OfWide(environmentValue(L"COLORTERM")).c_str())});
        WindowsClock clock;
        WindowsFiles files;
        WindowsPrinter printer;
        WindowsSystem system(launcherRoot(), {[&] { terminal.release(); }, [&] { terminal.retake(); }});
        Services services{terminal, clock, files, printer, system};
        try {
            return program(services);
        } catch (const ProgramEnd& end) {
            return end.status();
        }
    } catch (const std::exception& e) {
        complain(e.what());
    } catch (...) {
        complain("stopped by an unexpected failure.");
    }
    return 1;
}

}  // namespace erkp::platform
