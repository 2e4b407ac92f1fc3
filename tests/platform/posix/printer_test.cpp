// The Linux printer against the places ERKP_PRINTER can name with a path: a
// file, a missing device, a folder, a pipe and a terminal that stop taking
// bytes.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <string>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "program/state.h"
#include "console/text.h"
#include "lists/commands.h"
#include "lists/printout.h"
#include "platform/posix/printer.h"
#include "platform/posix/printer_choice.h"
#include "testing/harness.h"

namespace erkp::testing {
namespace {

using namespace std::chrono_literals;
using platform::DevicePrinter;
namespace fs = std::filesystem;

// How long a printer may take no bytes before a write gives up. It is short to keep the timeout
// tests quick. The expected refusal text "0.15 s" below is this value in seconds, so the two must
// change together.
constexpr auto kPatience = 150ms;

// A view of the same memory, not a copy: the text has to outlive the call that uses it.
std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The failure number a write ends with; 0 when it succeeds.
int failureOf(platform::Printer& printer, std::string_view text) {
    // Only a Failure becomes a number. Anything else that is thrown goes on to the test framework
    // and fails the test.
    try {
        printer.write(bytesOf(text));
    } catch (const Failure& failure) {
        return failure.number();
    }
    return 0;
}

// Everything waiting at a non-blocking descriptor.
std::string drain(int fd) {
    std::string got;
    char buffer[4096];
    // The loop ends on 0, when no writer is left, or on an error, which for an empty non-blocking
    // descriptor is EAGAIN. On a blocking one it would wait for as long as a writer stayed open.
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<std::size_t>(n));
    return got;
}

// The choice of printer depends on environment variables, which the whole process shares. The
// fixture notes them before a test and puts them back after it, so a test may set them freely, but
// must do so before it asks for the chosen printer.
class LinuxPrinterTest : public ::testing::Test {
protected:
    LinuxPrinterTest() {
        // A variable that is not set stays nullopt, which is not the same as one set to an empty
        // text; the destructor removes the first and restores the second.
        for (std::size_t i = 0; i < kSettings.size(); ++i)
            if (const char* value = std::getenv(kSettings[i])) saved_[i] = value;
    }
    ~LinuxPrinterTest() override {
        for (std::size_t i = 0; i < kSettings.size(); ++i) {
            if (saved_[i]) {
                ::setenv(kSettings[i], saved_[i]->c_str(), 1);
            } else {
                ::unsetenv(kSettings[i]);
            }
        }
    }
    void redirect(const fs::path& path) { ::setenv("ERKP_PRINTER", path.c_str(), 1); }
    // The printer that ERKP_PRINTER names.
    static std::unique_ptr<platform::Printer> chosen() { return platform::chosenPrinter(kPatience); }

    TempDir dir;

private:
    static constexpr std::array<const char*, 2> kSettings{"ERKP_PRINTER", "CUPS_SERVER"};
    // Runs parallel to kSettings: the same index means the same variable, so both arrays must have
    // the same length.
    std::array<std::optional<std::string>, 2> saved_;
};

TEST_F(LinuxPrinterTest, AFileGetsEachPrintoutAppended) {
    fs::path file = dir.path() / "PRINTER.PRN";
    redirect(file);

    ProgramRun program;  // its fake printer shows what the sheet is
    // After this the fake printer holds exactly one sheet, the reference one. The file must end up
    // with three copies of it.
    program.printer.received.clear();
    ProgramState reference(program.services);
    reference.listDateText = "12/24/93";
    reference.ownerName = "Jane Doe";
    lists::sendPrintout(reference.machine.printer, reference.console, lists::sheetOf(reference));

    // Each printout starts from a fresh state with the same date and owner as the reference, so
    // the sheets can be compared byte for byte.
    auto print = [&](platform::Printer& printer) {
        platform::Services services = program.with(printer);
        ProgramState state(services);
        state.listDateText = "12/24/93";
        state.ownerName = "Jane Doe";
        lists::sendPrintout(state.machine.printer, state.console, lists::sheetOf(state));
    };
    {
        auto printer = chosen();
        EXPECT_FALSE(fs::exists(file)) << "the printer opens at its first byte";
        print(*printer);
        // Each printout on its own: the next is appended to the file as it
        // stands then.
        dir.write("PRINTER.PRN", dir.read("PRINTER.PRN"));
        print(*printer);
    }
    // A new printer object on the existing file shows that opening it appends and does not empty
    // it.
    auto later = chosen();
    print(*later);

    EXPECT_EQ(dir.read("PRINTER.PRN"), program.printer.received + program.printer.received + program.printer.received);
    // The mask can be read only by setting it, so it is set to 0 and put back at once. With a mask
    // of 022 the file must have 0644, with 077 it must have 0600.
    mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(fs::status(file).permissions(), static_cast<fs::perms>(0644 & ~mask));
}

TEST_F(LinuxPrinterTest, APrinterThatIsNotThereIsDeviceUnavailable) {
    const fs::path missing[] = {"/dev/erkp-no-such-printer", dir.path() / "no-such-folder" / "PRINTER.PRN"};
    for (const fs::path& path : missing) {
        redirect(path);
        auto printer = chosen();
        EXPECT_EQ(failureOf(*printer, "x"), kDeviceUnavailable) << path;
        // A failed open must leave the printer fit for another attempt, with the same answer while
        // nothing has changed.
        EXPECT_EQ(failureOf(*printer, "x"), kDeviceUnavailable) << path << ", tried again";
        EXPECT_FALSE(fs::exists(path)) << "a device name is never created";
    }
}

TEST_F(LinuxPrinterTest, WithoutARedirectionOrAPrintServiceItIsTheFirstParallelPort) {
    // A real port might take the byte, and the expected failure would not come.
    if (fs::exists("/dev/lp0")) GTEST_SKIP() << "this machine has a parallel port";
    ::unsetenv("ERKP_PRINTER");
    ::setenv("CUPS_SERVER", "127.0.0.1:1", 1);  // where no server listens
    EXPECT_EQ(DevicePrinter(DevicePrinter::kFirstPort).path(), "/dev/lp0");
    auto printer = chosen();
    EXPECT_EQ(failureOf(*printer, "x"), kDeviceUnavailable);
    EXPECT_FALSE(fs::exists("/dev/lp0")) << "a device is never created";
}

// A folder is there but cannot be written as a file, and is told apart from a missing path, which
// is kDeviceUnavailable.
TEST_F(LinuxPrinterTest, AFolderInPlaceOfTheFileIsAPathFileAccessError) {
    redirect(dir.path());
    auto printer = chosen();
    EXPECT_EQ(failureOf(*printer, "x"), kPathFileAccessError);
}

TEST_F(LinuxPrinterTest, AFileTheUserMayNotWriteIsPermissionDenied) {
    dir.write("PRINTER.PRN", "");
    fs::permissions(dir.path() / "PRINTER.PRN", fs::perms::owner_read);
    redirect(dir.path() / "PRINTER.PRN");
    // The printer opens at its first byte, so the rights must already be dropped when the write
    // comes. As root the write would succeed in spite of the file's permissions.
    Unprivileged user(dir);
    auto printer = chosen();
    EXPECT_EQ(failureOf(*printer, "x"), kPermissionDenied);
}

TEST_F(LinuxPrinterTest, ARefusalNamesThePrinterAndTheCause) {
    fs::path fifo = dir.path() / "printer.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    dir.write("READONLY.PRN", "");
    fs::permissions(dir.path() / "READONLY.PRN", fs::perms::owner_read);
    struct Case {
        fs::path path;
        bool unprivileged;
        std::string cause;
    };
    const Case cases[] = {
        {"/dev/erkp-no-such-printer", false, "No such file or directory"},
        {dir.path(), false, "Is a directory"},
        {dir.path() / "READONLY.PRN", true, "Permission denied"},
        {fifo, false, "nothing read from it for 0.15 s"},
    };
    for (const Case& c : cases) {
        // Rights are dropped only for the case that needs it, and the optional returns them at the
        // end of each round.
        std::optional<Unprivileged> user;
        if (c.unprivileged) user.emplace(dir);
        DevicePrinter printer(c.path, kPatience);
        EXPECT_NE(failureOf(printer, "x"), 0) << c.path;
        // For the first case this reads "to /dev/erkp-no-such-printer: No such file or directory".
        // The first three causes are the system's own error texts, the last one is the printer's.
        EXPECT_EQ(printer.takeRefusal(), "to " + c.path.string() + ": " + c.cause);
        EXPECT_EQ(printer.takeRefusal(), "") << "told once";
    }
}

// A printout cut short is taken back out of a file, so that the retry's
// whole sheet follows what was there before; a file another program wrote
// to meanwhile is left as it is.
TEST_F(LinuxPrinterTest, ACancelledPrintoutIsCutFromAFile) {
    const std::string before = "an earlier sheet\f\r\n";
    const std::string sheet = std::string(8000, 'x') + "\f\r\n";
    dir.write("OUT.PRN", before);
    const fs::path out = dir.path() / "OUT.PRN";

    // A disk that fills part-way through the sheet, as a file size limit does.
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // By default SIGXFSZ ends the process when a write crosses the limit. Ignored, it lets the
    // write fail with EFBIG instead.
    auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // The earlier sheet is 19 bytes, so the limit is 4115. Of the new sheet's 8003 bytes 4096 fit,
    // and then the write fails.
    small.rlim_cur = before.size() + 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    DevicePrinter printer(out, kPatience);
    printer.begin("TD122493.DAT");
    const int failure = failureOf(printer, sheet);
    EXPECT_EQ(fs::file_size(out), before.size() + 4096) << "part of the sheet went out";
    // Cancelling works while the limit is still in force, since it shortens the file, back to 19
    // bytes.
    printer.cancel();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(failure, kDiskFull);
    EXPECT_EQ(dir.read("OUT.PRN"), before);

    EXPECT_EQ(failureOf(printer, sheet), 0);
    // Finishing settles the sheet: the cancel further down must not reach back into it.
    printer.finish();
    EXPECT_EQ(dir.read("OUT.PRN"), before + sheet);

    EXPECT_EQ(failureOf(printer, "half a sheet"), 0);
    // The file is now longer than the printer left it. Cutting it back to where "half a sheet"
    // began would take the other program's text too, so the cancel has to leave everything.
    dir.write("OUT.PRN", dir.read("OUT.PRN") + "another program's");
    printer.cancel();
    EXPECT_EQ(dir.read("OUT.PRN"), before + sheet + "half a sheet" + "another program's");
}

TEST_F(LinuxPrinterTest, APipeWithoutAReaderTimesOutAndIsUsableAgain) {
    fs::path fifo = dir.path() / "printer.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    DevicePrinter printer(fifo, kPatience);

    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(failureOf(printer, "first"), kDeviceTimeout);
    EXPECT_GE(std::chrono::steady_clock::now() - start, kPatience) << "the printer is given its time";

    // Opened without blocking, the reading end needs no writer to be there yet, and draining it
    // stops when it is empty.
    int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(failureOf(printer, "second"), 0);
    // Only "second" arrives: the bytes of the write that timed out were not kept for later.
    EXPECT_EQ(drain(reader), "second");

    // The reader goes away: the broken pipe must not end the program.
    ::close(reader);
    // Writing to a pipe whose reader has gone raises SIGPIPE, which by default ends the process.
    // Here it must come out as an ordinary timeout.
    EXPECT_EQ(failureOf(printer, "third"), kDeviceTimeout);

    reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(failureOf(printer, "fourth"), 0);
    EXPECT_EQ(drain(reader), "fourth");
    ::close(reader);
}

TEST_F(LinuxPrinterTest, APipeThatStopsReadingTimesOutHoldingWholeBytes) {
    fs::path fifo = dir.path() / "printer.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    DevicePrinter printer(fifo, kPatience);

    std::string sheet;
    // A million bytes is far more than a pipe holds by default, so the write must get stuck. The
    // running numbers make each stretch of the sheet different, so a lost or repeated piece shows
    // up in the comparison.
    for (int i = 0; sheet.size() < 1'000'000; ++i) sheet += console::numberText(i) + "\r\n";
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(failureOf(printer, sheet), kDeviceTimeout);
    EXPECT_GE(std::chrono::steady_clock::now() - start, kPatience);

    std::string got = drain(reader);
    ASSERT_FALSE(got.empty());
    // What got through must be an unbroken beginning of the sheet, whatever its length.
    EXPECT_EQ(got, sheet.substr(0, got.size()));

    EXPECT_EQ(failureOf(printer, "next"), 0) << "the pipe, emptied, takes bytes again";
    EXPECT_EQ(drain(reader), "next");
    ::close(reader);
}

TEST_F(LinuxPrinterTest, ATerminalThatStopsReadingTimesOut) {
    // A pseudo-terminal stands for a serial printer or console. Its master side is never read, so
    // its buffer fills up. The other side can be opened only after the grant and the unlock.
    int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    DevicePrinter printer(::ptsname(master), kPatience);

    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(failureOf(printer, std::string(1'000'000, 'x')), kDeviceTimeout);
    EXPECT_GE(std::chrono::steady_clock::now() - start, kPatience);
    ::close(master);
}

TEST(PortStatus, TellsPaperOutOffLineAndFault) {
    // Bits: 0x20 paper out, 0x10 selected (on line), 0x08 no error (active low).
    struct Case {
        int status;
        std::optional<int> failure;
    };
    // The rows fix an order of precedence. 0x30 has paper out and the error bit both active, and
    // paper out wins. 0x00 is off line with an error, and off line wins. Only a printer that is on
    // line with paper, as in 0x10, reports a fault.
    const Case cases[] = {
        {0x18, std::nullopt},
        {0x98, std::nullopt},  // busy alone is no failure
        {0x38, kOutOfPaper},
        {0x30, kOutOfPaper},
        {0x08, kDeviceTimeout},
        {0x00, kDeviceTimeout},
        {0x10, kDeviceFault},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::portStatusFailure(c.status), c.failure) << c.status;
}

}  // namespace
}  // namespace erkp::testing
