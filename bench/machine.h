// The machine for a benchmark: the real files in the current directory, and
// stand-ins for the rest, around the terminal the benchmark brings.
#pragma once

#include <filesystem>

#include "testing/fake_clock.h"
#include "testing/fake_printer.h"
#include "testing/recording_system.h"
#include "platform/posix_files.h"
#include "platform/services.h"

namespace erkp::bench {

struct Machine {
    // The root of the current drive is a folder of that name in the current directory.
    explicit Machine(platform::Terminal& terminal, const std::filesystem::path& drive = "drive")
        : system(std::filesystem::absolute(drive)), services{terminal, clock, files, printer, system} {
        std::filesystem::create_directories(drive);
    }

    platform::fake::FakeClock clock;
    platform::PosixFiles files;
    platform::fake::FakePrinter printer;
    platform::fake::RecordingSystem system;
    platform::Services services;
};

}  // namespace erkp::bench
