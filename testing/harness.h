// Runs the whole program against stand-ins for the machine: scripted keys,
// a fixed clock, a capturing printer and a temporary current directory.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"
#include "testing/failing_files.h"
#include "testing/fake_clock.h"
#include "testing/fake_printer.h"
#include "testing/recording_system.h"
#include "testing/fake_terminal.h"
#include "platform/posix_files.h"
#include "platform/services.h"

namespace erkp::testing {

// A fresh folder that is the current directory while the object lives.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    void write(std::string_view name, std::string_view bytes) const;
    std::string read(std::string_view name) const;
    bool exists(std::string_view name) const;

private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

// Permission checks as an ordinary user sees them, for the length of the
// object: run as root, the test drops to user nobody (the folder handed to
// nobody first), since root may write any file.
class Unprivileged {
public:
    explicit Unprivileged(const TempDir& dir);
    ~Unprivileged();
    Unprivileged(const Unprivileged&) = delete;
    Unprivileged& operator=(const Unprivileged&) = delete;

private:
    bool dropped_ = false;
};

// What the run came to.
struct Outcome {
    bool ended = false;  // false: the program was still waiting for a key
    int status = -1;
};

std::filesystem::path makeDrive(const TempDir& dir);

class ProgramRun {
public:
    static constexpr std::string_view kConfig = "Jane Doe\r\nDoe Plumbing\r\n";
    // The folder starts with this ERKP.CFG, or none.
    explicit ProgramRun(std::optional<std::string_view> config = kConfig);

    // A key for each of the three opening screens.
    ProgramRun& pastOpeningScreens() { return type("   "); }

    // Scripted keys.
    ProgramRun& type(std::string_view text) {
        terminal.type(text);
        return *this;
    }
    ProgramRun& press(platform::Key key) {
        terminal.press(key);
        return *this;
    }
    ProgramRun& failRead(int failureNumber) {
        terminal.failRead(failureNumber);
        return *this;
    }

    // Runs the program until it ends or waits for a key the script lacks.
    Outcome run();

    // What the screen shows now.
    std::string row(int r) const { return platform::fake::rowText(terminal.screen(), r); }
    std::string text(int r, int c, int n) const { return platform::fake::cellsText(terminal.screen(), r, c, n); }
    std::uint8_t attr(int r, int c) const { return platform::fake::attrAt(terminal.screen(), r, c); }
    std::string dump() const { return platform::fake::dump(terminal.screen()); }

    TempDir dir;
    platform::fake::FakeTerminal terminal;
    platform::fake::FakeClock clock;
    platform::fake::FakePrinter printer;
    // The root of the current drive, an empty folder beside the current directory.
    std::filesystem::path drive = makeDrive(dir);
    platform::fake::RecordingSystem system{drive};
    platform::PosixFiles files;
    // The real files, failing only where a test says so.
    platform::fake::FailingFiles failing{files};
    platform::Services services{terminal, clock, failing, printer, system};
};

// The attribute byte of F on B.
constexpr std::uint8_t attr(int fg, int bg) { return console::attribute({fg, bg}); }

// Code page 437 bytes from UTF-8, so that expected screens read as they look.
std::string cp(std::string_view utf8);

}  // namespace erkp::testing
