// The program's start in a browser: the page's services, and the run
// started again and again, since a page has nothing to return to.  The
// owner is asked for on the page while ERKP.CFG is missing and whenever
// "Change owner" is asked.
#include "platform/host_main.h"

#include "platform/failure.h"
#include "platform/web/clock.h"
#include "platform/web/files.h"
#include "platform/web/page.h"
#include "platform/web/printer.h"
#include "platform/web/system.h"
#include "platform/web/terminal.h"

namespace erkp::platform {

namespace {

constexpr std::string_view kConfigFile = "ERKP.CFG";
// Where the lists are, for the note after a fatal error report.
constexpr std::string_view kFolderName = "the browser's storage";

bool hasOwner(Files& files) {
    try {
        files.close(files.open(kConfigFile, Access::Read, Sharing::DenyWrite, IfMissing::Fail));
        return true;
    } catch (const Failure& failure) {
        // Anything but a missing file is for the run to report.
        return failure.number() != kFileNotFound;
    }
}

// The next event of the page, waiting for one.
page::Event nextEvent() {
    for (;;) {
        const page::Event event = page::next();
        if (event != page::Event::None) return event;
        page::await(-1);
    }
}

// Until the form gives an owner that the setup's checks accept, and ERKP.CFG
// is written; or the form is closed unchanged, where an owner is set.
void setUpOwner(Files& files, OwnerSetup check, bool mayCancel) {
    std::string why;
    for (;;) {
        page::askOwner(why, mayCancel);
        switch (nextEvent()) {
            case page::Event::Owner: {
                const page::OwnerForm form = page::ownerForm();
                page::take();
                std::optional<std::string> config = check(form.name, form.company, why);
                if (!config) continue;
                try {
                    files.replace(kConfigFile, {reinterpret_cast<const std::uint8_t*>(config->data()), config->size()});
                } catch (const Failure& failure) {
                    why = "The browser did not keep the owner's file (failure " + std::to_string(failure.number()) +
                          "): try again, or free some of its storage.";
                    continue;
                }
                page::ownerTaken();
                return;
            }
            case page::Event::Cancel:
                page::take();
                if (!mayCancel) continue;
                page::ownerTaken();
                return;
            case page::Event::Keys: page::dropKeys(); continue;
            default: page::take(); continue;
        }
    }
}

// After a run: a key starts the program again (false), "Change owner" asks
// for the owner first (true).
bool ownerWantedAtRestart() {
    for (;;) {
        switch (nextEvent()) {
            case page::Event::Keys: page::dropKeys(); return false;
            case page::Event::ChangeOwner: page::take(); return true;
            default: page::take(); continue;
        }
    }
}

}  // namespace

std::string_view hostHelp() { return "In a browser the page tells the rest.\n"; }

// A page has no command line: the program always runs, and the answers
// and questions of one (--help, --setup) have no plain lines to go to; the
// page's own form sets the owner up.
std::vector<std::string> programArguments(int, char**) { return {}; }

int runPlainOnHost(const std::function<int(Files&, Prompt&)>&) { return 1; }

int runOnHost(Ending (*program)(Services&), OwnerSetup ownerSetup) {
    WebTerminal terminal;
    WebClock clock;
    WebFiles files;
    WebPrinter printer;
    WebSystem system;
    // What the other hosts tell on standard error, the page tells at the end.
    Notes notes;
    Services services{terminal, clock, files, printer, system, notes};
    bool askOwner = !hasOwner(files);
    for (;;) {
        if (askOwner) setUpOwner(files, ownerSetup, hasOwner(files));
        terminal.restart();
        page::started();
        Ending ending;
        try {
            ending = program(services);
        } catch (const ProgramEnd& end) {
            ending.status = end.status();
        }
        terminal.finish();
        if (terminal.ownerChangeAsked()) {
            page::take();
            askOwner = true;
            continue;
        }
        std::string told;
        for (const std::string& line : notes.take()) told += line + "\n";
        page::ended(told + endingNote(ending, kFolderName));
        askOwner = ownerWantedAtRestart();
    }
}

}  // namespace erkp::platform
