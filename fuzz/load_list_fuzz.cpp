// Load list on arbitrary files: it fails only with "Input past end of file",
// closes the file however it ends, and reads the same entries whether the
// file comes a buffer at a time or in short reads.  And every list Save list
// writes, of lines without double quotes, loads back exactly.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/state.h"
#include "console/failure.h"
#include "fuzz/memory_files.h"
#include "lists/list_file.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_printer.h"
#include "platform/fake/fake_terminal.h"
#include "platform/fake/recording_system.h"

namespace {

using erkp::fuzzing::MemoryFiles;

constexpr std::string_view kListFile = "TD122493.DAT";

struct Machine {
    erkp::platform::fake::FakeTerminal terminal;
    erkp::platform::fake::FakeClock clock;
    MemoryFiles files;
    erkp::platform::fake::FakePrinter printer;
    erkp::platform::fake::RecordingSystem system{"/nonexistent"};
    erkp::platform::Services services{terminal, clock, files, printer, system};
    erkp::ProgramState state{services};

    Machine() { state.listFileName = kListFile; }
};

// The entries loaded, or the failure; what was loaded before a failure stays.
struct Loaded {
    std::vector<std::string> lines;
    int count = -1;
    int failure = 0;
    friend bool operator==(const Loaded&, const Loaded&) = default;
};

Loaded load(Machine& machine) {
    Loaded loaded;
    try {
        erkp::lists::loadList(machine.state);
        loaded.count = machine.state.entryCount;
    } catch (const erkp::console::Failure& failure) {
        loaded.failure = failure.number();
        if (loaded.failure != erkp::console::kInputPastEnd) std::abort();
    }
    if (machine.files.openCount() != 0) std::abort();
    const std::size_t slots = std::min(machine.state.firstLines.size(), machine.state.secondLines.size());
    for (std::size_t k = 1; k < slots; ++k) {
        loaded.lines.push_back(machine.state.firstLines[k]);
        loaded.lines.push_back(machine.state.secondLines[k]);
    }
    return loaded;
}

void arbitraryFile(std::string_view content) {
    Machine whole, uneven;
    whole.files.disk[std::string(kListFile)] = content;
    uneven.files.disk[std::string(kListFile)] = content;
    for (std::size_t i = 0; i < 8 && i < content.size(); ++i)
        uneven.files.readLengths.push_back(static_cast<unsigned char>(content[i]) % 5 + 1);
    if (load(whole) != load(uneven)) std::abort();
}

void roundTrip(std::string_view text) {
    // Lines separated by byte 255; the bytes the format cannot hold are left out.
    std::vector<std::string> lines(1);
    for (char c : text) {
        if (c == '\xff') lines.emplace_back();
        else if (c != '"' && c != '\0' && c != '\x1a') lines.back().push_back(c);
    }
    if (lines.size() % 2 != 0) lines.emplace_back();

    Machine machine;
    const int entries = static_cast<int>(lines.size() / 2);
    machine.state.firstLines.resize(static_cast<std::size_t>(entries) + 1);
    machine.state.secondLines.resize(static_cast<std::size_t>(entries) + 1);
    for (int k = 1; k <= entries; ++k) {
        machine.state.firstLines[static_cast<std::size_t>(k)] = lines[static_cast<std::size_t>(2 * k - 2)];
        machine.state.secondLines[static_cast<std::size_t>(k)] = lines[static_cast<std::size_t>(2 * k - 1)];
    }
    erkp::lists::saveList(machine.state, entries);

    Machine reader;
    reader.files.disk = machine.files.disk;
    const Loaded loaded = load(reader);
    if (loaded.failure != 0 || loaded.count != entries) std::abort();
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (loaded.lines[i] != lines[i]) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(bytes) + 1, size - 1);
    if (bytes[0] & 1) roundTrip(rest);
    else arbitraryFile(rest);
    return 0;
}
