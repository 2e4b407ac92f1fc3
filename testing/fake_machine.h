// The machine the program runs on in tests, benchmarks and tools: keys from a
// script, a clock that stands still, a printer that keeps what it is sent,
// the real files in a temporary current directory (failing where a test says
// so), and a system that records the program it would start.
#pragma once

#include <filesystem>

#include "testing/host_services.h"
#include "platform/services.h"
#include "testing/failing_files.h"
#include "testing/fake_clock.h"
#include "testing/fake_printer.h"
#include "testing/fake_terminal.h"
#include "testing/recording_system.h"
#include "testing/temp_dir.h"

namespace erkp::testing {

// The root of the current drive for a machine in that folder: an empty folder in it.
std::filesystem::path makeDrive(const TempDir& dir);

class FakeMachine {
public:
    FakeMachine() = default;
    FakeMachine(const FakeMachine&) = delete;
    FakeMachine& operator=(const FakeMachine&) = delete;

    // The machine with one service of the caller's in place of its own.
    platform::Services with(platform::Terminal& other) const;
    platform::Services with(platform::Clock& other) const;
    platform::Services with(platform::Files& other) const;
    platform::Services with(platform::Printer& other) const;

    TempDir dir;
    FakeTerminal terminal;
    FakeClock clock;
    FakePrinter printer;
    std::filesystem::path drive = makeDrive(dir);
    RecordingSystem system{drive};
    // What the run leaves for standard error besides its ending's line.
    platform::Notes notes;
    platform::HostFiles files;
    // The real files, failing only where a test says so.
    FailingFiles failing{files};
    platform::Services services{terminal, clock, failing, printer, system, notes};
};

}  // namespace erkp::testing

// The stand-ins' former namespace, for code that still names them so.
namespace erkp::platform {
namespace fake = ::erkp::testing;
}
