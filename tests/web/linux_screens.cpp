// The Linux build's screens, for the page's tests to compare with: runs the
// program in an 80x25 pseudo-terminal, types what each line of standard
// input gives and, once the screen is still, writes the screen as one JSON
// line to standard output.
//
//   erkp_linux_screens FOLDER [NAME=VALUE ...]
//
// The program runs in FOLDER (which holds its ERKP.CFG), printing to the
// file printout.prn there, with the settings given added to its
// environment (a frozen clock, for one).  Each input line is the bytes to
// type in hexadecimal, or empty to read the screen as it is; the answer
// tells the screen's glyphs and PC colours cell by cell, the cursor, and
// how long after the bytes were typed the last of the frame came.  At the
// end of input the program is ended.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "testing/posix/pty_process.h"
#include "tests/emulator/screen_emulator.h"

namespace {

using erkp::testing::PtyProcess;
using erkp::testing::ScreenEmulator;

// How long the output must rest for the screen to count as still: the
// program answers a key in a few milliseconds.
constexpr std::chrono::milliseconds kQuiet{150};

std::string bytesOf(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

void appendJsonString(std::string& out, std::string_view text) {
    out.push_back('"');
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out.push_back(c);
        }
    }
    out.push_back('"');
}

std::string screenJson(const ScreenEmulator& screen, double frameMs, bool running) {
    std::string out = "{\"ms\":" + std::to_string(frameMs) + ",\"running\":" + (running ? "true" : "false") + ",\"rows\":[";
    for (int row = 1; row <= erkp::platform::kRows; ++row) {
        if (row > 1) out.push_back(',');
        out.push_back('[');
        for (int column = 1; column <= erkp::platform::kColumns; ++column) {
            const ScreenEmulator::Cell cell = screen.cell(row, column);
            if (column > 1) out.push_back(',');
            out.push_back('[');
            appendJsonString(out, screen.text(row, column, 1));
            out += "," + std::to_string(cell.fg) + "," + std::to_string(cell.bg) + "," + (cell.blink ? "1" : "0") + "," +
                   (cell.extra ? "1" : "0") + "]";
        }
        out.push_back(']');
    }
    const erkp::platform::TextCursor cursor = screen.cursor();
    out += "],\"cursor\":{\"visible\":" + std::string(cursor.visible ? "true" : "false") +
           ",\"row\":" + std::to_string(cursor.row) + ",\"column\":" + std::to_string(cursor.column) + "}}";
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: erkp_linux_screens FOLDER [NAME=VALUE ...]\n";
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder / "root");
    PtyProcess::Options options;
    options.folder = folder;
    options.environment = PtyProcess::baseEnvironment();
    options.environment.push_back("ERKP_PRINTER=" + (folder / "printout.prn").string());
    options.environment.push_back("ERKP_ROOT=" + (folder / "root").string());
    for (int i = 2; i < argc; ++i) options.environment.emplace_back(argv[i]);

    ScreenEmulator screen;
    PtyProcess process(options);
    PtyProcess::Clock::time_point lastOutput = PtyProcess::Clock::now();
    process.onOutput([&](std::string_view bytes) {
        screen.feed(bytes);
        lastOutput = PtyProcess::Clock::now();
    });

    std::string line;
    while (std::getline(std::cin, line)) {
        const auto typed = PtyProcess::Clock::now();
        const std::size_t before = process.output().size();
        if (!line.empty()) process.type(bytesOf(line));
        // The frame's first bytes, then the rest of it.
        process.untilOutputAfter(before, "", std::chrono::seconds(5));
        process.settle(kQuiet);
        const double ms = line.empty() ? 0.0 : std::chrono::duration<double, std::milli>(lastOutput - typed).count();
        std::cout << screenJson(screen, ms < 0 ? 0.0 : ms, process.running()) << std::endl;
    }
    return 0;
}
