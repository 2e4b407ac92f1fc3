// Draws the README's pictures from the program itself: the whole program
// runs against the stand-ins of the tests (scripted keys, the clock at
// 12/24/1993 09:05:07, a temporary folder, a capturing printer), and each
// picture is the screen at which it waits for the next key, or what it
// printed.
//
//     erkp_pictures FOLDER    writes menu.svg, entry-form.svg, view.svg and printout.svg there
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>

#include "lists/list_file.h"
#include "testing/harness.h"
#include "tools/svg_picture.h"

namespace erkp::tools {

namespace {

namespace fs = std::filesystem;
using testing::ProgramRun;

constexpr const char* kDate = "12/24/93\r";
constexpr const char* kListFile = "TD122493.DAT";

// A plumber's day, as the owner of the sample configuration might keep it.
constexpr std::pair<const char*, const char*> kEntries[] = {
    {"Call Mrs. Alvarez about her water heater", "40 gallon gas model; she is home after 2 pm"},
    {"Pick up copper fittings at Hartley's", "1/2 inch elbows (20) and tees (10); flux and solder"},
    {"Baxter job: finish the kitchen drain", "Bring the long snake and the camera"},
    {"Send the invoice for the Oak Street job", "$412.50 net 30"},
    {"Renew the van's registration", "The office closes at 4:30 on Fridays"},
};

std::string sampleList() {
    std::string bytes;
    for (const auto& [first, second] : kEntries) bytes += lists::entryRecord(first, second);
    return bytes;
}

struct Run {
    ProgramRun program;
    Run() { program.clock.time = {1993, 12, 24, 9, 5, 7, 0}; }

    // Runs until the program waits for a key the script lacks.
    Run& until() {
        if (program.run().ended) throw std::runtime_error("the program ended before the picture's screen");
        return *this;
    }
    Grid screen() const { return screenGrid(program.terminal.screen(), program.terminal.cursor()); }
};

Grid mainMenu() {
    Run run;
    run.program.pastOpeningScreens();
    return run.until().screen();
}

// The first entry of a new list typed, and the question after it.
Grid entryForm() {
    Run run;
    run.program.pastOpeningScreens().type("1").type(kDate);
    run.program.type(std::string(kEntries[0].first) + "\r").type(std::string(kEntries[0].second) + "\r");
    return run.until().screen();
}

// The first of two pages, at its pause.
Grid viewPage() {
    Run run;
    run.program.dir.write(kListFile, sampleList());
    run.program.pastOpeningScreens().type("2").type(kDate);
    return run.until().screen();
}

Grid printout() {
    Run run;
    run.program.dir.write(kListFile, sampleList());
    // A key for " Put printer On-Line ... ", then the run waits at " Printing completed... ".
    run.program.pastOpeningScreens().type("3").type(kDate).type(" ");
    run.until();
    return sheetGrid(run.program.printer.received);
}

struct Picture {
    const char* file;
    const char* title;
    Grid (*draw)();
};

constexpr Picture kPictures[] = {
    {"menu.svg", "Errandkeeper Today: the main menu", mainMenu},
    {"entry-form.svg", "Errandkeeper Today: typing an entry of a new list", entryForm},
    {"view.svg", "Errandkeeper Today: the first page of a day's list", viewPage},
    {"printout.svg", "Errandkeeper Today: the printout of a day's list", printout},
};

void write(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

int pictures(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    try {
        // Each run makes its own folder the current one: the output's place is fixed first.
        const fs::path folder = fs::absolute(argv[1]);
        fs::create_directories(folder);
        for (const Picture& picture : kPictures) write(folder / picture.file, svgOf(picture.draw(), picture.title));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
    return 0;
}

}  // namespace erkp::tools

int main(int argc, char** argv) { return erkp::tools::pictures(argc, argv); }
