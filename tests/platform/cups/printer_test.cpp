// Printing through a real CUPS server of the test's own: a raw queue that
// feeds a listening socket, a PDF printer's queue with a driver, the default
// destination, and the refusals that send the print command to its recovery.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/failure.h"
#include "platform/posix/printer_choice.h"
#if ERKP_CUPS
#include "platform/cups/library.h"
#include "platform/cups/printer.h"
#endif
#include "testing/fake_printer.h"
#include "testing/harness.h"
#include "tests/platform/cups/cups_server.h"

namespace erkp::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::fake::cellsText;

const std::string kTwo = "\"Buy milk\",\"At the corner shop\"\r\n\"Call Bob\",\"\"\r\n";
const std::string kPrint = "3";
const std::string kDate = "12/24/93\r";

// ERKP_PRINTER as the test sets it, put back afterwards.
class PrinterSetting {
public:
    PrinterSetting() {
        if (const char* value = std::getenv("ERKP_PRINTER")) saved_ = value;
    }
    ~PrinterSetting() {
        if (saved_) {
            ::setenv("ERKP_PRINTER", saved_->c_str(), 1);
        } else {
            ::unsetenv("ERKP_PRINTER");
        }
    }
    void name(const std::string& value) { ::setenv("ERKP_PRINTER", value.c_str(), 1); }
    void unset() { ::unsetenv("ERKP_PRINTER"); }

private:
    std::optional<std::string> saved_;
};

// What the parallel port gets for the list of two printed on 12/24/93.
std::string portBytes() {
    ProgramRun reference;
    reference.dir.write("TD122493.DAT", kTwo);
    reference.pastOpeningScreens().type(kPrint).type(kDate).type(" ");
    reference.run();
    return reference.printer.received;
}

int failureOf(platform::Printer& printer, std::string_view text) {
    try {
        printer.write({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
        printer.finish();
    } catch (const Failure& failure) {
        printer.cancel();
        return failure.number();
    }
    return 0;
}

class CupsPrinting : public ::testing::Test {
protected:
    void SetUp() override {
        ERKP_NEED(ERKP_CUPS, "built without libcups (libcups2-dev): no printing to CUPS queues");
        ERKP_NEED(cups.trouble().empty(), cups.trouble());
        program.dir.write("TD122493.DAT", kTwo);
        program.pastOpeningScreens();
    }

    // Prints the list of 12/24/93 through the printer ERKP_PRINTER names, up
    // to the completion screen's key wait.
    Outcome print(std::chrono::milliseconds patience = 5000ms) {
        printer = platform::chosenPrinter(patience);
        program.type(kPrint).type(kDate).type(" ");
        return program.runWith(*printer);
    }

    bool waitedOn(int row, int column, std::string_view text) const {
        for (const auto& screen : program.terminal.waits())
            if (cellsText(screen, row, column, static_cast<int>(text.size())) == text) return true;
        return false;
    }

    bool completed() const {
        return program.text(12, 21, 39) == " Printing completed...Press any key... ";
    }

    PrinterSetting setting;
    CupsServer cups;
    SocketPrinter device;
    ProgramRun program;
    std::unique_ptr<platform::Printer> printer;
};

TEST_F(CupsPrinting, ARawQueueGetsExactlyTheBytesOfThePort) {
    cups.addRawQueue("erkp_raw", device.port());
    setting.name("erkp_raw");
    ASSERT_FALSE(print().ended);
    EXPECT_TRUE(completed()) << program.dump();

    std::vector<std::string> jobs = device.jobs(1);
    ASSERT_EQ(jobs.size(), 1u) << cups.log();
    EXPECT_EQ(jobs[0], portBytes());
}

TEST_F(CupsPrinting, UnnamedItIsTheDefaultDestination) {
    cups.addRawQueue("erkp_other", freePort());
    cups.addRawQueue("erkp_default", device.port());
    cups.setDefault("erkp_default");
    setting.unset();
    ASSERT_FALSE(print().ended);
    EXPECT_TRUE(completed()) << program.dump();

    std::vector<std::string> jobs = device.jobs(1);
    ASSERT_EQ(jobs.size(), 1u) << cups.log();
    EXPECT_EQ(jobs[0], portBytes());
}

TEST_F(CupsPrinting, ACutShortPrintoutIsCancelledSoOnlyTheWholeOnePrints) {
    // Fails once, part-way through the first printout, as a printer would.
    class CutShort : public platform::Printer {
    public:
        explicit CutShort(platform::Printer& to) : to_(to) {}
        void write(std::span<const std::uint8_t> bytes) override {
            sent_ += bytes.size();
            if (!failed_ && sent_ > 300) {
                failed_ = true;
                throw Failure(kDeviceTimeout);
            }
            to_.write(bytes);
        }
        void begin(std::string_view title) override { to_.begin(title); }
        void finish() override { to_.finish(); }
        void cancel() noexcept override { to_.cancel(); }
        std::string takeRefusal() override { return to_.takeRefusal(); }

    private:
        platform::Printer& to_;
        std::size_t sent_ = 0;
        bool failed_ = false;
    };

    cups.addRawQueue("erkp_raw", device.port());
    setting.name("erkp_raw");
    auto queue = platform::chosenPrinter();
    CutShort cutShort(*queue);
    program.type(kPrint).type(kDate).type(" ").type(" ");  // cut short; the recovery
    program.type(kDate).type(" ");                        // and the whole printout
    ASSERT_FALSE(program.runWith(cutShort).ended);
    EXPECT_TRUE(waitedOn(6, 22, " Printer Not Ready!  Press any key. "));
    EXPECT_TRUE(completed()) << program.dump();

    // Jobs print in order: a half sheet left in the queue would come first.
    std::vector<std::string> jobs = device.jobs(1);
    ASSERT_FALSE(jobs.empty()) << cups.log();
    EXPECT_EQ(jobs[0], portBytes());
    EXPECT_EQ(jobs.size(), 1u);
    EXPECT_EQ(cups.pendingJobs("erkp_raw"), "");
}

TEST_F(CupsPrinting, EachJobIsNamedByItsListFile) {
    cups.addRawQueue("erkp_raw", device.port());
    setting.name("erkp_raw");
    ASSERT_FALSE(print().ended);
    EXPECT_TRUE(completed()) << program.dump();
    EXPECT_EQ(cups.jobNames("erkp_raw"), std::vector<std::string>{"TD122493.DAT"});
}

// Passes printouts on to a CUPS queue, doing something to the server before
// the last chunk of the first (its form feed's line) goes out, and before
// the first byte of the next; when the queue refuses, the moment it did.
class Interrupted : public platform::Printer {
public:
    using Clock = std::chrono::steady_clock;
    Interrupted(platform::Printer& to, std::function<void()> atLastChunk, std::function<void()> atRetry)
        : to_(to), atLastChunk_(std::move(atLastChunk)), atRetry_(std::move(atRetry)) {}
    void begin(std::string_view title) override {
        ++printouts_;
        to_.begin(title);
    }
    void write(std::span<const std::uint8_t> bytes) override {
        if (!started) started = Clock::now();
        if (printouts_ == 1 && !acted && std::find(bytes.begin(), bytes.end(), 0x0c) != bytes.end()) {
            atLastChunk_();
            acted = Clock::now();
        }
        if (printouts_ == 2 && atRetry_) std::exchange(atRetry_, nullptr)();
        watched([&] { to_.write(bytes); });
    }
    void finish() override { watched([&] { to_.finish(); }); }
    void cancel() noexcept override { to_.cancel(); }
    std::string takeRefusal() override { return to_.takeRefusal(); }

    std::optional<Clock::time_point> started, acted, refused;

private:
    template <typename Step>
    void watched(Step step) {
        try {
            step();
        } catch (const Failure&) {
            if (!refused) refused = Clock::now();
            throw;
        }
    }

    platform::Printer& to_;
    std::function<void()> atLastChunk_, atRetry_;
    int printouts_ = 0;
};

// A server that dies or stops answering at the end of the job, or answers a
// byte at a time: "Printer Not Ready!", within the patience of the request
// that met it, never "Printing completed".  One that only stopped for a
// while prints the retry's sheet alone.
TEST_F(CupsPrinting, AServerThatDiesStopsOrDripsIsNotReadyWithinThePatience) {
    constexpr auto kPatience = 1000ms;
    constexpr auto kLeeway = 2s;  // for a machine under load
    DrippingServer drip(100ms, 60);  // a byte more often than any wait of libcups runs out
    struct Case {
        const char* what;
        int signal;  // sent to a server of the case's own; none for the dripping one
        std::string cause;
    };
    const Case cases[] = {
        {"a server killed before the last chunk", SIGKILL, "the connection to the CUPS server at "},
        {"a server stopped before the last chunk", SIGSTOP, "did not answer within 1 s"},
        {"a server that drips its answer", 0, "did not answer within 1 s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool stopped = c.signal == SIGSTOP;
        std::optional<CupsServer> server;
        if (c.signal != 0) {
            server.emplace();
            ERKP_NEED(server->trouble().empty(), server->trouble());
            server->addRawQueue("erkp_raw", device.port());
        } else {
            ::setenv("CUPS_SERVER", drip.address().c_str(), 1);
        }
        setting.name("erkp_raw");
        auto queue = platform::chosenPrinter(kPatience);
        Interrupted watched(
            *queue, [&] { if (server) server->signal(c.signal); },
            [&] { if (stopped) server->signal(SIGCONT); });
        ProgramRun run;
        run.dir.write("TD122493.DAT", kTwo);
        run.pastOpeningScreens().type(kPrint).type(kDate).type(" ").type(" ");
        if (stopped) run.type(kDate).type(" ");  // answering again
        const Outcome outcome = run.runWith(watched);
        ASSERT_FALSE(outcome.ended);
        ::setenv("CUPS_SERVER", cups.address().c_str(), 1);

        bool notReady = false;
        for (const auto& screen : run.terminal.waits())
            notReady = notReady || cellsText(screen, 6, 22, 36) == " Printer Not Ready!  Press any key. ";
        EXPECT_TRUE(notReady);
        ASSERT_TRUE(watched.refused);
        const auto since = c.signal != 0 ? watched.acted : watched.started;
        ASSERT_TRUE(since);
        EXPECT_LT(*watched.refused - *since, kPatience + kLeeway);
        ASSERT_EQ(outcome.notes.size(), 1u);
        EXPECT_NE(outcome.notes[0].find(c.cause), std::string::npos) << outcome.notes[0];
        if (stopped) {
            // It had the whole sheet of the job given up on: held, that one
            // never printed, and was cancelled before the retry's.
            EXPECT_EQ(run.text(12, 21, 39), " Printing completed...Press any key... ") << run.dump();
            for (auto deadline = std::chrono::steady_clock::now() + 20s;
                 !server->pendingJobs("erkp_raw").empty() && std::chrono::steady_clock::now() < deadline;)
                std::this_thread::sleep_for(50ms);
            EXPECT_EQ(server->pendingJobs("erkp_raw"), "");
            std::vector<std::string> jobs = device.jobs(2, 2s);  // a second would come by now
            ASSERT_EQ(jobs.size(), 1u) << server->log();
            EXPECT_EQ(jobs[0], portBytes());
        } else {
            EXPECT_EQ(run.text(6, 5, 11), " List Date ") << "the print command's date prompt again";
        }
    }
}

TEST_F(CupsPrinting, RefusalsShowPrinterNotReadyAndAskForTheDateAgain) {
    cups.addRawQueue("erkp_rejecting", device.port());
    cups.reject("erkp_rejecting");
    const std::string nowhere = "127.0.0.1:" + std::to_string(freePort());
    struct Case {
        const char* what;
        std::string queue;
        std::optional<std::string> server;  // in place of the test's own
        std::string note;                   // on standard error, once the terminal is handed back
    };
    const Case cases[] = {
        {"an unknown queue", "erkp_no_such_queue", std::nullopt,
         "erkp: printing to CUPS queue \"erkp_no_such_queue\": no such queue"},
        {"a queue that rejects jobs", "erkp_rejecting", std::nullopt,
         "erkp: printing to CUPS queue \"erkp_rejecting\": the queue is not accepting jobs"},
        {"a server that cannot be reached", "erkp_rejecting", nowhere,
         "erkp: printing to CUPS queue \"erkp_rejecting\": no CUPS server at " + nowhere},
    };
    for (const Case& c : cases) {
        ProgramRun run;
        run.dir.write("TD122493.DAT", kTwo);
        run.pastOpeningScreens().type(kPrint).type(kDate).type(" ").type(" ");
        setting.name(c.queue);
        if (c.server) ::setenv("CUPS_SERVER", c.server->c_str(), 1);
        auto chosen = platform::chosenPrinter();
        const Outcome outcome = run.runWith(*chosen);
        ASSERT_FALSE(outcome.ended) << c.what;
        EXPECT_EQ(outcome.notes, std::vector<std::string>{c.note});
        ::setenv("CUPS_SERVER", cups.address().c_str(), 1);

        bool notReady = false;
        for (const auto& screen : run.terminal.waits())
            notReady = notReady || cellsText(screen, 6, 22, 36) == " Printer Not Ready!  Press any key. ";
        EXPECT_TRUE(notReady) << c.what;
        EXPECT_EQ(run.text(6, 5, 11), " List Date ") << c.what << ": the print command's date prompt again";
        EXPECT_EQ(run.text(6, 17, 8), "MM/DD/YY") << c.what;
    }
    EXPECT_TRUE(device.jobs(0).empty()) << "nothing printed";
}

TEST_F(CupsPrinting, EachRefusalIsThePrinterFailureThatFitsIt) {
    cups.addRawQueue("erkp_rejecting", device.port());
    cups.reject("erkp_rejecting");
    SocketPrinter silent;  // takes the connection and never answers
    constexpr auto kPatience = 300ms;
    struct Case {
        const char* what;
        std::optional<std::string> queue;
        std::string server;
        int failure;
    };
    const Case cases[] = {
        {"an unknown queue", "erkp_no_such_queue", cups.address(), kDeviceUnavailable},
        {"a queue that rejects jobs", "erkp_rejecting", cups.address(), kDeviceTimeout},
        {"a server that cannot be reached", "erkp_rejecting", "127.0.0.1:" + std::to_string(freePort()),
         kDeviceUnavailable},
        {"a server that does not answer", "erkp_rejecting", "127.0.0.1:" + std::to_string(silent.port()),
         kDeviceTimeout},
    };
    for (const Case& c : cases) {
        setting.name(*c.queue);
        ::setenv("CUPS_SERVER", c.server.c_str(), 1);
        auto chosen = platform::chosenPrinter(kPatience);
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(failureOf(*chosen, "x\f\r\n"), c.failure) << c.what;
        if (c.failure == kDeviceTimeout && c.server != cups.address()) {
            EXPECT_GE(std::chrono::steady_clock::now() - start, kPatience) << c.what;
        }
    }
    ::setenv("CUPS_SERVER", cups.address().c_str(), 1);
}

TEST_F(CupsPrinting, WithoutADefaultDestinationItIsTheFirstParallelPort) {
    if (fs::exists("/dev/lp0")) GTEST_SKIP() << "this machine has a parallel port";
    cups.addRawQueue("erkp_raw", device.port());  // a queue, but no default
    setting.unset();
    auto chosen = platform::chosenPrinter(300ms);
    EXPECT_EQ(failureOf(*chosen, "x\f\r\n"), kDeviceUnavailable);
    EXPECT_TRUE(device.jobs(0).empty());
}

#if ERKP_CUPS
// libcups is loaded at the first printout, not linked: every function the
// printer calls must be found in it, and a machine without it must still
// print to the port.
TEST(CupsLibraryLoad, EveryFunctionIsFoundAndAMissingLibraryIsNone) {
    const std::optional<platform::CupsLibrary> library = platform::loadCupsLibrary("libcups.so.2");
    ASSERT_TRUE(library.has_value()) << "libcups.so.2 not loaded, or a function missing from it";
    EXPECT_NE(library->cupsServer(), nullptr);
    EXPECT_FALSE(platform::loadCupsLibrary("libcups-that-is-not.so.2").has_value());
    EXPECT_FALSE(platform::loadCupsLibrary("libm.so.6").has_value()) << "a library without the functions";
}

TEST(CupsLibraryLoad, WithoutItTheDefaultIsThePortAndANamedQueueIsUnavailable) {
    auto none = []() -> const platform::CupsLibrary* { return nullptr; };
    auto port = std::make_unique<FakePrinter>();
    FakePrinter& received = *port;
    platform::CupsPrinter byDefault("", std::move(port), 300ms, none);
    EXPECT_EQ(failureOf(byDefault, "x\f\r\n"), 0);
    EXPECT_EQ(received.received, "x\f\r\n");
    EXPECT_EQ(received.finished, 1);

    platform::CupsPrinter named("erkp_raw", nullptr, 300ms, none);
    EXPECT_EQ(failureOf(named, "x\f\r\n"), kDeviceUnavailable);
}
#endif

// ------------------------------------------------------------ driver queue

// A greyscale picture of a PDF's first page.
struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> pixels;
    bool dark(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)] < 160; }
};

std::optional<Picture> pictureOf(const fs::path& pdf, const fs::path& folder) {
    fs::path stem = folder / "page";
    if (std::system(("pdftoppm -r 150 -gray -singlefile '" + pdf.string() + "' '" + stem.string() + "' 2>/dev/null")
                        .c_str()) != 0)
        return std::nullopt;
    std::ifstream in(stem.string() + ".pgm", std::ios::binary);
    std::string magic;
    int maximum = 0;
    Picture picture;
    in >> magic >> picture.width >> picture.height >> maximum;
    in.get();
    if (magic != "P5" || maximum != 255) return std::nullopt;
    picture.pixels.resize(static_cast<std::size_t>(picture.width * picture.height));
    in.read(reinterpret_cast<char*>(picture.pixels.data()), static_cast<std::streamsize>(picture.pixels.size()));
    return picture;
}

// The longest run of dark pixels along a row or down a column.
int longestRow(const Picture& p, int y) {
    int longest = 0, run = 0;
    for (int x = 0; x < p.width; ++x) longest = std::max(longest, run = p.dark(x, y) ? run + 1 : 0);
    return longest;
}
int longestColumn(const Picture& p, int x) {
    int longest = 0, run = 0;
    for (int y = 0; y < p.height; ++y) longest = std::max(longest, run = p.dark(x, y) ? run + 1 : 0);
    return longest;
}

// The PDF printer's one PDF, once every job of these queues is done.
std::optional<fs::path> printedPdf(CupsServer& cups, std::initializer_list<std::string> queues) {
    for (auto deadline = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < deadline;) {
        bool done = true;
        for (const std::string& queue : queues) done = done && cups.pendingJobs(queue).empty();
        if (done)
            for (const auto& entry : fs::directory_iterator(cups.pdfFolder()))
                if (entry.path().extension() == ".pdf") return entry.path();
        std::this_thread::sleep_for(100ms);
    }
    return std::nullopt;
}

// One page that shows the frame: its rules run across most of the sheet,
// drawn as glyphs: the double top border, the three double inner rules, the
// single entry separator and the double bottom border, 11 lines in all; and
// the double borders left and right run down it.
void expectFramedPage(const fs::path& pdf, const fs::path& scratch) {
    EXPECT_NE(commandOutput("pdfinfo '" + pdf.string() + "'").find("\nPages:           1\n"), std::string::npos);
    std::optional<Picture> page = pictureOf(pdf, scratch);
    ASSERT_TRUE(page);
    int rules = 0;
    for (int y = 0; y < page->height; ++y)
        if (longestRow(*page, y) > page->width / 2 && (y == 0 || longestRow(*page, y - 1) <= page->width / 2)) ++rules;
    EXPECT_EQ(rules, 11) << "horizontal rules of the frame";
    int borders = 0;
    for (int x = 0; x < page->width; ++x)
        if (longestColumn(*page, x) > page->height / 10) ++borders;
    EXPECT_GE(borders, 4) << "the frame's borders down the sheet";
}

TEST_F(CupsPrinting, ADriverQueueMakesOnePdfPageShowingTheFrame) {
    std::string trouble = cups.addPdfQueue("erkp_pdf");
    ERKP_NEED(trouble.empty(), trouble);
    ERKP_NEED(std::system("command -v pdfinfo >/dev/null && command -v pdftoppm >/dev/null") == 0,
              "pdfinfo and pdftoppm are missing (package poppler-utils)");
    setting.name("erkp_pdf");
    ASSERT_FALSE(print().ended);
    EXPECT_TRUE(completed()) << program.dump();

    std::optional<fs::path> pdf = printedPdf(cups, {"erkp_pdf"});
    ASSERT_TRUE(pdf) << cups.log();
    expectFramedPage(*pdf, program.dir.path());
}

// A queue without a driver that passes its jobs on to another printer gets
// what that printer takes: the port's bytes for a raw one, the text for one
// with a driver, and the text where it cannot be asked.
TEST_F(CupsPrinting, AQueueThatPassesItsJobsOnGetsWhatItsFarEndTakes) {
    std::string trouble = cups.addPdfQueue("erkp_far_pdf");
    ERKP_NEED(trouble.empty(), trouble);
    ERKP_NEED(std::system("command -v pdfinfo >/dev/null && command -v pdftoppm >/dev/null") == 0,
              "pdfinfo and pdftoppm are missing (package poppler-utils)");
    cups.addRawQueue("erkp_far_raw", device.port());
    cups.addForwardingQueue("erkp_to_raw", cups.queueUri("erkp_far_raw"));
    cups.addForwardingQueue("erkp_to_pdf", cups.queueUri("erkp_far_pdf"));
    cups.addForwardingQueue("erkp_to_nowhere", "ipp://127.0.0.1:" + std::to_string(freePort()) + "/printers/x");

    setting.name("erkp_to_raw");
    ASSERT_FALSE(print().ended);
    EXPECT_TRUE(completed()) << program.dump();
    std::vector<std::string> jobs = device.jobs(1);
    ASSERT_EQ(jobs.size(), 1u) << cups.log();
    EXPECT_EQ(jobs[0], portBytes());

    ProgramRun toPdf;
    toPdf.dir.write("TD122493.DAT", kTwo);
    toPdf.pastOpeningScreens().type(kPrint).type(kDate).type(" ");
    setting.name("erkp_to_pdf");
    auto queue = platform::chosenPrinter();
    ASSERT_FALSE(toPdf.runWith(*queue).ended);
    EXPECT_EQ(toPdf.text(12, 21, 39), " Printing completed...Press any key... ") << toPdf.dump();
    std::optional<fs::path> pdf = printedPdf(cups, {"erkp_to_pdf", "erkp_far_pdf"});
    ASSERT_TRUE(pdf) << cups.log();
    expectFramedPage(*pdf, toPdf.dir.path());

    setting.name("erkp_to_nowhere");
    auto nowhere = platform::chosenPrinter();
    EXPECT_EQ(failureOf(*nowhere, "x\f\r\n"), 0);
    EXPECT_NE(cups.log().find("File of type text/plain queued"), std::string::npos) << cups.log();
}

#if ERKP_CUPS
TEST(CupsFormats, WhatAPrinterTakesByWhatItSaysOfItself) {
    using platform::Takes;
    const std::vector<std::string> anything{"application/octet-stream", "application/pdf", "text/plain"};
    const std::vector<std::string> pictures{"application/pdf", "image/pwg-raster", "image/urf"};
    struct Case {
        platform::PrinterTraits printer;
        Takes takes;
    };
    const Case cases[] = {
        {{"Local Raw Printer", "socket://10.0.0.9:9100", std::nullopt}, Takes::Raw},
        {{"Local Raw Printer", "usb://Epson/LX-350", std::nullopt}, Takes::Raw},
        {{"Local Raw Printer", "ipp://10.0.0.9/ipp/print", std::nullopt}, Takes::FarEnd},
        {{"Remote Printer", "ipps://office:631/printers/laser", std::nullopt}, Takes::FarEnd},
        {{"Remote Printer", "", std::nullopt}, Takes::Text},
        {{"Local Raw Printer", "dnssd://Laser._ipp._tcp.local/", std::nullopt}, Takes::Text},
        {{"Local Raw Printer", "dnssd://Laser._pdl-datastream._tcp.local/", std::nullopt}, Takes::Raw},
        // A queue with a driver of its own, and printers as they answer.
        {{"HP LaserJet 4", "socket://10.0.0.9", std::nullopt}, Takes::Text},
        {{"Generic CUPS-PDF Printer", "cups-pdf:/", anything}, Takes::Text},
        {{"Epson LX-350", "", std::vector<std::string>{"application/octet-stream"}}, Takes::Raw},
        {{"HP LaserJet M404", "", pictures}, Takes::Text},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::whatItTakes(c.printer), c.takes) << c.printer.makeAndModel << " " << c.printer.deviceUri;
}
#endif

}  // namespace
}  // namespace erkp::testing
