// The Windows printer: where ERKP_PRINTER sends the printout, and the places
// it can name that need no printer of the machine: files, folders, missing
// devices and printers, and a pipe that stops taking bytes.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/failure.h"
#include "platform/windows/printer.h"
#include "testing/harness.h"

namespace erkp::testing {
namespace {

using namespace std::chrono_literals;
using platform::WindowsPrinter;
using Kind = WindowsPrinter::Kind;
namespace fs = std::filesystem;

std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Gives the failure number of one write, or 0 if it goes through. It neither finishes nor cancels,
// so the printout stays open for further writes.
int failureOf(WindowsPrinter& printer, std::string_view text) {
    try {
        printer.write(bytesOf(text));
    } catch (const Failure& failure) {
        return failure.number();
    }
    return 0;
}

class WindowsPrinterTest : public ::testing::Test {
protected:
    // The environment belongs to the whole process, so a value left set would reach the tests that
    // run after this one.
    ~WindowsPrinterTest() override { ::SetEnvironmentVariableW(L"ERKP_PRINTER", nullptr); }
    // Each test calls this before it makes its printer, so the value is in place from the start.
    void printTo(const std::wstring& value) { ::SetEnvironmentVariableW(L"ERKP_PRINTER", value.c_str()); }

    TempDir dir;
};

TEST(WindowsPrinterDestination, TheValueOfErkpPrinterTellsWhereThePrintoutGoes) {
    struct Case {
        const wchar_t* value;
        WindowsPrinter::Destination destination;
    };
    // A bare name is a printer of the spooler, even one like out.prn; a slash or backslash makes
    // it a path. The exception is \\server\name with just two parts, a shared printer, where a
    // third part makes it a file. Port names lose their colon, go to upper case and get the device
    // prefix, so lpt2 becomes \\.\LPT2. Only one digit counts: LPT10 is a printer's name again.
    const Case cases[] = {
        {L"HP LaserJet 4", {Kind::Spooler, L"HP LaserJet 4"}},
        {L"out.prn", {Kind::Spooler, L"out.prn"}},
        {L"\\\\office\\laser", {Kind::Spooler, L"\\\\office\\laser"}},
        {L"\\\\office\\share\\out.prn", {Kind::Path, L"\\\\office\\share\\out.prn"}},
        {L"\\\\.\\LPT2", {Kind::Path, L"\\\\.\\LPT2"}},
        {L"\\\\.\\pipe\\printer", {Kind::Path, L"\\\\.\\pipe\\printer"}},
        {L"lpt2", {Kind::Path, L"\\\\.\\LPT2"}},
        {L"LPT1:", {Kind::Path, L"\\\\.\\LPT1"}},
        {L"PRN", {Kind::Path, L"\\\\.\\LPT1"}},
        {L"COM3", {Kind::Path, L"\\\\.\\COM3"}},
        {L"LPT10", {Kind::Spooler, L"LPT10"}},
        {L".\\out.prn", {Kind::Path, L".\\out.prn"}},
        {L"C:\\print\\out.prn", {Kind::Path, L"C:\\print\\out.prn"}},
        {L"print/out.prn", {Kind::Path, L"print/out.prn"}},
    };
    for (const Case& c : cases) EXPECT_TRUE(WindowsPrinter::destinationOf(c.value) == c.destination) << c.value;
}

TEST_F(WindowsPrinterTest, AFileIsMadeAndEachPrintoutAppended) {
    printTo(L".\\OUT.PRN");
    WindowsPrinter printer;
    EXPECT_EQ(failureOf(printer, "first\r\n"), 0);
    // Both writes belong to one printout, which lasts until finish or cancel.
    EXPECT_EQ(failureOf(printer, "\f\r\n"), 0);
    printer.finish();
    EXPECT_EQ(dir.read("OUT.PRN"), "first\r\n\f\r\n");
    // Nothing is held open between printouts: another program may take the file.
    ASSERT_TRUE(std::filesystem::remove(dir / "OUT.PRN"));
    // The file was just removed, so this makes it anew. The cancel takes the six bytes back out,
    // and the same printer then starts another printout at the beginning of the file.
    EXPECT_EQ(failureOf(printer, "second"), 0);
    printer.cancel();
    EXPECT_EQ(failureOf(printer, "third\f\r\n"), 0);
    printer.finish();
    printer.cancel();  // with no printout open: nothing
    EXPECT_EQ(dir.read("OUT.PRN"), "third\f\r\n") << "a cancelled printout is cut from the file";
}

TEST_F(WindowsPrinterTest, PlacesThatTakeNoPrintoutAreTheirFailures) {
    fs::create_directory(dir / "FOLDER.PRN");
    printTo(L".\\FOLDER.PRN");
    WindowsPrinter folder;
    EXPECT_EQ(failureOf(folder, "x"), kPathFileAccessError);
    EXPECT_EQ(folder.takeRefusal(), "to .\\FOLDER.PRN: a folder, not a file") << "for standard error";

    printTo(L".\\NO\\SUCH\\FOLDER.PRN");
    WindowsPrinter missingFolder;
    // A missing folder counts as a device that is not there, unlike the existing folder above,
    // which is an access error.
    EXPECT_EQ(failureOf(missingFolder, "x"), kDeviceUnavailable);

    printTo(L"\\\\.\\ERKPNOSUCHDEVICE");
    WindowsPrinter missingDevice;
    EXPECT_EQ(failureOf(missingDevice, "x"), kDeviceUnavailable);
    EXPECT_FALSE(dir.exists("ERKPNOSUCHDEVICE")) << "a device is never made";

    printTo(L"Errandkeeper test, no such printer");
    WindowsPrinter missingPrinter;
    EXPECT_EQ(failureOf(missingPrinter, "x"), kDeviceUnavailable);
    const std::string why = missingPrinter.takeRefusal();
    // rfind with position 0 matches only at the very start, so this checks the prefix.
    EXPECT_EQ(why.rfind("to printer \"Errandkeeper test, no such printer\": ", 0), 0u) << why;
    // The prefix alone is 49 characters, so more than 50 means that some text follows it.
    EXPECT_GT(why.size(), 50u) << "and what Windows says of it";
}

TEST_F(WindowsPrinterTest, APipeThatTakesNothingIsNotReady) {
    // The process number keeps two test runs at the same time from sharing a pipe.
    const std::wstring name = L"\\\\.\\pipe\\erkp-printer-" + std::to_wstring(::GetCurrentProcessId());
    // One instance with an input buffer of 512 bytes, and nobody ever reads from it. The 1 MiB
    // written below cannot fit, so the write stalls until the printer's own limit of 150 ms ends
    // it.
    HANDLE server = ::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 0, 512, 0,
                                       nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    printTo(name);
    WindowsPrinter printer(150ms);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(failureOf(printer, std::string(1 << 20, 'x')), kDeviceTimeout);
    // Far above 150 ms, to leave room for a slow machine, yet it still tells giving up from
    // waiting on and on.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    ::CloseHandle(server);
}

}  // namespace
}  // namespace erkp::testing
