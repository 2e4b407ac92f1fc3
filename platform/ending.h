// How a run of the program ended, as every host's entry point reports it:
// the exit status, and once the terminal is handed back, one line on
// standard error after a fatal error report.  The same on every host.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace erkp::platform {

// The name the program's messages on standard error begin with.
inline constexpr std::string_view kCommandName = "erkp";

struct Ending {
    int status = 0;
    // After a fatal error report: the failure, its message, and the file it
    // concerns (empty when none is known).
    int failure = 0;
    std::string message;
    std::string file;
    // The file's folder as the host names it, where that is not the current
    // one (the launcher's).
    std::string folder;
};

// The exit status after a fatal error report: the failure number, which is
// never 0 and always below 256.
constexpr int fatalStatus(int failureNumber) {
    return failureNumber > 0 && failureNumber < 256 ? failureNumber : 255;
}

// The line for standard error, without its line end, or "" when the ending
// needs none; folder is the current directory as the host names it:
//   erkp: ERKP.CFG not found in /home/jane/lists; see erkp(1)
//   erkp: TD122493.DAT in /home/jane/lists: Disk full; see erkp(1)
//   erkp: VQTMENU.EXE in /VQTMENU: No RESUME; see erkp(1)
//   erkp: Out of memory (failure 7); see erkp(1)
std::string endingNote(const Ending& ending, std::string_view folder);

// "erkp: " and the text: how every message on standard error begins.
std::string complaint(std::string_view text);

// Lines for standard error that the run gathers as it goes (why a printout
// was refused), told once the terminal is handed back: at the end of the
// run, before the ending's own line, or before another program is started
// in this one's place.  Each is told once, however often it was noted.
class Notes {
public:
    // The text after "erkp: ".
    void add(std::string text);
    // The lines not told yet, as standard error shows them; from now on
    // they count as told.
    std::vector<std::string> take();

private:
    std::vector<std::string> noted_;
    std::size_t told_ = 0;
};

}  // namespace erkp::platform
