/*
 * Sends a printout's bytes to the Windows spooler as one RAW document, or straight to a port or
 * file path, the choice being made once at construction. begin(title) merely stores the title; the
 * first non-empty write opens the destination, and later writes reuse its handle while it stays
 * open. finish ends the printout and closes; cancel, also run by the destructor, aborts the
 * spooler document or cuts a file back. Windows errors become failure numbers raised through
 * refuse, and the callers count on it not returning, so the state set before it is what a later
 * write or cancel finds.
 */
#include "platform/windows/printer.h"

#include <windows.h>
#include <winspool.h>

#include <algorithm>
#include <cwctype>
#include <thread>

#include "platform/failure.h"
#include "platform/windows/errors.h"
#include "platform/windows/text.h"

namespace erkp::platform {

using std::chrono::steady_clock;

namespace {

constexpr const wchar_t* kFirstPort = L"\\\\.\\LPT1";
// How often a port in use by another program is tried again.
constexpr std::chrono::milliseconds kRetryPause{20};

std::wstring upper(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towupper(c));
    return text;
}

// PRN, LPT1 to LPT9, COM1 to COM9, with or without DOS's colon.
bool isDosDevice(std::wstring name) {
    // For example "lpt1:" becomes "LPT1" and matches, while "LPT10" has five characters and "COM0"
    // falls below the digit range, so neither counts as a device.
    name = upper(std::move(name));
    if (!name.empty() && name.back() == L':') name.pop_back();
    if (name == L"PRN") return true;
    return name.size() == 4 && (name.starts_with(L"LPT") || name.starts_with(L"COM")) && name[3] >= L'1' &&
           name[3] <= L'9';
}

// The first call, given no buffer, reports the length needed with the closing null included; zero
// means there is no default printer, and the result is empty.
std::wstring defaultPrinter() {
    DWORD size = 0;
    ::GetDefaultPrinterW(nullptr, &size);
    if (size == 0) return {};
    std::wstring name(size, L'\0');
    if (!::GetDefaultPrinterW(name.data(), &size)) return {};
    // The size counts the closing null, so a printer named "Laser" gives 6 and the string is cut
    // to 5. Otherwise the null would stay inside the name.
    name.resize(size > 0 ? size - 1 : 0);
    return name;
}

// Groups the spooler's errors by what the user meets: no such printer, no permission, no answer, a
// fault, no room or no paper. A code not listed becomes the general I/O error.
int spoolerFailure(DWORD error) {
    switch (error) {
        case ERROR_INVALID_PRINTER_NAME:
        case ERROR_UNKNOWN_PRINTER_DRIVER:
        case ERROR_PRINTER_DELETED:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
        case ERROR_FILE_NOT_FOUND: return kDeviceUnavailable;
        case ERROR_ACCESS_DENIED: return kPermissionDenied;
        // The spooler, or the machine that shares the printer, does not answer.
        case RPC_S_SERVER_UNAVAILABLE:
        case RPC_S_CALL_FAILED:
        case ERROR_NOT_READY:
        case ERROR_SEM_TIMEOUT: return kDeviceTimeout;
        case ERROR_PRINT_CANCELLED:
        case ERROR_PRINTER_NOT_FOUND: return kDeviceFault;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return kDiskFull;
        case ERROR_OUT_OF_PAPER: return kOutOfPaper;
        default: return kDeviceIoError;
    }
}

// The counterpart of spoolerFailure for ports and files. openPath judges file from the name, as it
// has no handle yet; writePath passes what the opened handle turned out to be.
int pathFailure(DWORD error, bool file) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
        case ERROR_DEVICE_NOT_CONNECTED:
        case ERROR_DEV_NOT_EXIST:
        case ERROR_INVALID_NAME: return kDeviceUnavailable;
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT: return kPermissionDenied;
        case ERROR_TOO_MANY_OPEN_FILES: return kTooManyFiles;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
        case ERROR_DISK_QUOTA_EXCEEDED: return kDiskFull;
        // The same code reads as a full disk when the destination is a file, since a file has no
        // paper to run out of.
        case ERROR_OUT_OF_PAPER: return file ? kDiskFull : kOutOfPaper;
        case ERROR_NOT_READY:
        case ERROR_SEM_TIMEOUT:
        case ERROR_OPERATION_ABORTED:
        case ERROR_BROKEN_PIPE:
        case ERROR_NO_DATA: return kDeviceTimeout;
        case ERROR_WRITE_FAULT:
        case ERROR_GEN_FAILURE: return kDeviceFault;
        default: return kDeviceIoError;
    }
}

// What Windows says of an error, as one line without its full stop.
std::string systemMessage(DWORD error) {
    // FormatMessageW allocates this buffer itself, so it is copied into a string and then released
    // with LocalFree.
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
        reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = length > 0 && text != nullptr ? std::wstring(text, length) : std::wstring();
    if (text != nullptr) ::LocalFree(text);
    while (!message.empty() && (std::iswspace(message.back()) || message.back() == L'.')) message.pop_back();
    // A code the system has no text for still gives a usable cause, such as "error 1234".
    if (message.empty()) return "error " + std::to_string(error);
    return utf8OfWide(message);
}

}  // namespace

WindowsPrinter::Destination WindowsPrinter::destinationOf(const std::wstring& value) {
    if (value.empty()) {
        std::wstring name = defaultPrinter();
        if (!name.empty()) return {Kind::Spooler, name};
        return {Kind::Path, kFirstPort};
    }
    if (value.starts_with(L"\\\\.\\") || value.starts_with(L"\\\\?\\")) return {Kind::Path, value};
    if (isDosDevice(value)) {
        // "lpt2:" ends as \\.\LPT2, and PRN in either form as \\.\LPT1.
        std::wstring port = upper(value);
        if (port.back() == L':') port.pop_back();
        return {Kind::Path, L"\\\\.\\" + (port == L"PRN" ? std::wstring(L"LPT1") : port)};
    }
    if (value.starts_with(L"\\\\")) {
        // \\server\name is a shared printer; a longer path is a file on a share.
        const std::wstring rest = value.substr(2);
        const auto slash = rest.find_first_of(L"\\/");
        if (slash != std::wstring::npos && slash > 0 && slash + 1 < rest.size() &&
            rest.find_first_of(L"\\/", slash + 1) == std::wstring::npos)
            return {Kind::Spooler, value};
        return {Kind::Path, value};
    }
    if (value.find_first_of(L"\\/:") != std::wstring::npos) return {Kind::Path, value};
    // A bare name without separator or colon is a printer, so "out.txt" is looked up in the
    // spooler; a file in the current folder has to be written as ".\out.txt".
    return {Kind::Spooler, value};
}

WindowsPrinter::WindowsPrinter(std::chrono::milliseconds patience)
    : destination_(destinationOf(environmentValue(L"ERKP_PRINTER"))), patience_(patience) {}

// A printout cut short by the program's end is not printed half.
WindowsPrinter::~WindowsPrinter() { cancel(); }

// Nothing is opened here. The title is kept for the spooler's document name, which the private
// begin() sets at the first write.
void WindowsPrinter::begin(std::string_view title) { title_ = wideOfUtf8(title); }

std::string WindowsPrinter::takeRefusal() { return refusal_.take(); }

// The refusal names the destination: a spooler printer in quotes after the word printer, a port or
// file by its path alone.
void WindowsPrinter::refuse(int failure, std::string_view cause) {
    const std::string name = utf8OfWide(destination_.name);
    refusal_.raise(failure, destination_.kind == Kind::Spooler ? "printer \"" + name + "\"" : name, cause);
}

// Callers fetch the error code before they close any handle, because closing may overwrite the
// thread's last error.
void WindowsPrinter::refuse(int failure, DWORD error) { refuse(failure, systemMessage(error)); }

void WindowsPrinter::write(std::span<const std::uint8_t> bytes) {
    // An empty write opens nothing, so a printout without bytes neither makes a file nor starts a
    // spooler document.
    if (bytes.empty()) return;
    if (destination_.kind == Kind::Path) {
        if (!path_) openPath();
        writePath(bytes);
        return;
    }
    if (!document_) begin();
    send(bytes);
}

void WindowsPrinter::finish() {
    if (destination_.kind == Kind::Path) {
        closePath();
        return;
    }
    // Without a document nothing was sent, so there is nothing to end.
    if (!document_) return;
    // Refused at the end: the document stays open, for cancel().
    if (!::EndDocPrinter(static_cast<HANDLE>(printer_))) {
        const DWORD error = ::GetLastError();
        refuse(spoolerFailure(error), error);
    }
    document_ = false;
    closePrinter();
}

// Each step does nothing when its handle or document is absent, so this may run after finish,
// twice, or before anything was written. cutBack must come before closePath, as it needs the open
// handle.
void WindowsPrinter::cancel() noexcept {
    cutBack();
    closePath();
    if (document_) {
        // The job and what it holds are thrown away.
        ::AbortPrinter(static_cast<HANDLE>(printer_));
        document_ = false;
    }
    closePrinter();
}

void WindowsPrinter::closePrinter() noexcept {
    if (printer_) ::ClosePrinter(static_cast<HANDLE>(printer_));
    printer_ = nullptr;
}

// ------------------------------------------------------------ the spooler

void WindowsPrinter::begin() {
    // The handle is opened on demand and kept in printer_ before the document is started, so that
    // closePrinter can release it if the start is refused.
    if (!printer_) {
        HANDLE h = nullptr;
        std::wstring name = destination_.name;
        if (!::OpenPrinterW(name.data(), &h, nullptr)) {
            const DWORD error = ::GetLastError();
            refuse(spoolerFailure(error), error);
        }
        printer_ = h;
    }
    DOC_INFO_1W doc{};
    // The spooler's queue shows the list it is.
    std::wstring docName = title_.empty() ? std::wstring(L"Errandkeeper list") : title_;
    // RAW has the spooler pass the bytes on as they are, without rendering them.
    wchar_t dataType[] = L"RAW";
    doc.pDocName = docName.data();
    doc.pOutputFile = nullptr;
    doc.pDatatype = dataType;
    if (::StartDocPrinterW(static_cast<HANDLE>(printer_), 1, reinterpret_cast<LPBYTE>(&doc)) == 0) {
        const DWORD error = ::GetLastError();
        // The next printout opens the printer afresh.
        closePrinter();
        refuse(spoolerFailure(error), error);
    }
    // Set once the start has succeeded, since finish and cancel take it as the sign that a
    // document needs ending or aborting.
    document_ = true;
}

// The spooler may take part of the bytes, so the loop goes on with the remainder. A refusal leaves
// document_ set, so that cancel can still abort the job.
void WindowsPrinter::send(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        DWORD written = 0;
        if (!::WritePrinter(static_cast<HANDLE>(printer_), const_cast<std::uint8_t*>(bytes.data()),
                            static_cast<DWORD>(bytes.size()), &written)) {
            const DWORD error = ::GetLastError();
            refuse(spoolerFailure(error), error);
        }
        // Success with zero bytes taken would otherwise repeat this loop for ever.
        if (written == 0) refuse(kDeviceTimeout, "took nothing");
        bytes = bytes.subspan(written);
    }
}

// ------------------------------------------------------------ devices and files

void WindowsPrinter::openPath() {
    const std::wstring& name = destination_.name;
    const bool device = name.starts_with(L"\\\\.\\");
    // The deadline is checked after a failed attempt, so the port is tried at least once even with
    // no patience at all.
    const auto deadline = steady_clock::now() + patience_;
    for (;;) {
        // Overlapped, so that a write to a device that takes nothing can be
        // given up; a file is appended to and made when missing (and may be
        // cut back), a device never made.
        HANDLE h = ::CreateFileW(name.c_str(), device ? GENERIC_WRITE : FILE_APPEND_DATA | FILE_WRITE_DATA | SYNCHRONIZE,
                                 device ? 0 : FILE_SHARE_READ, nullptr, device ? OPEN_EXISTING : OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            path_ = h;
            // Asked of the handle, not the name, because a path without the device prefix may
            // still lead to something that is not a disk file.
            file_ = ::GetFileType(h) == FILE_TYPE_DISK;
            LARGE_INTEGER size{};
            // The size before the printout is where cutBack returns to. -1 marks a device or an
            // unknown size, and turns the cutting back off.
            start_ = file_ && ::GetFileSizeEx(h, &size) ? size.QuadPart : -1;
            written_ = 0;
            return;
        }
        const DWORD error = ::GetLastError();
        if (!device && error == ERROR_ACCESS_DENIED) {
            // Opening a folder also gives access denied, so the attributes are read to tell it
            // from a real lack of permission.
            const DWORD attributes = ::GetFileAttributesW(name.c_str());
            if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
                refuse(kPathFileAccessError, "a folder, not a file");
        }
        // A port in use by another program, or a pipe with every instance
        // busy: there is a printer, it just takes nothing now.
        const bool busy = device && (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ||
                                     error == ERROR_PIPE_BUSY);
        // Anything but a busy device is refused at once, since waiting is meant for a port that
        // another program may give up.
        if (!busy) refuse(pathFailure(error, !device), error);
        if (steady_clock::now() >= deadline)
            refuse(kDeviceTimeout, "in use by another program for " + patienceText(patience_));
        std::this_thread::sleep_for(kRetryPause);
    }
}

void WindowsPrinter::writePath(std::span<const std::uint8_t> bytes) {
    HANDLE h = static_cast<HANDLE>(path_);
    // A manual-reset event stays signalled after the wait below, so GetOverlappedResult can still
    // see it; it is therefore reset by hand before each request.
    HANDLE done = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!done) refuse(kDeviceIoError, ::GetLastError());
    struct EventCloser {
        HANDLE e;
        ~EventCloser() { ::CloseHandle(e); }
    } closer{done};

    while (!bytes.empty()) {
        OVERLAPPED request{};
        request.hEvent = done;
        // At the end of the file, for a file; a device has no position.
        request.Offset = 0xFFFFFFFF;
        request.OffsetHigh = 0xFFFFFFFF;
        ::ResetEvent(done);
        DWORD written = 0;
        // At most 1,048,576 bytes go in one request, and the patience applies to each request
        // anew. If each is taken whole, 2,500,000 bytes need three: two full ones and one of
        // 402,848.
        if (!::WriteFile(h, bytes.data(), static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20)), nullptr,
                         &request)) {
            const DWORD error = ::GetLastError();
            // A pending request is the normal course of an overlapped write; other errors mean it
            // never started.
            if (error != ERROR_IO_PENDING) {
                // Gone or broken: the next write opens it anew; a file is
                // kept, for cancel() to cut back.
                if (!file_) closePath();
                refuse(pathFailure(error, file_), error);
            }
            // On timeout the request is cancelled and then waited for, because the system may use
            // request and the caller's bytes until it has ended. What was taken before the cancel
            // is still counted, or cutBack would find a size that does not match.
            if (::WaitForSingleObject(done, static_cast<DWORD>(patience_.count())) == WAIT_TIMEOUT) {
                ::CancelIoEx(h, &request);
                ::GetOverlappedResult(h, &request, &written, TRUE);
                written_ += written;
                bytes = bytes.subspan(std::min<std::size_t>(written, bytes.size()));
                refuse(kDeviceTimeout, "took nothing for " + patienceText(patience_));
            }
        }
        if (!::GetOverlappedResult(h, &request, &written, TRUE)) {
            const DWORD error = ::GetLastError();
            const int failure = pathFailure(error, file_);
            // After out of paper or a timeout the device stays open, so a later write can go on
            // with the same handle. Other failures close it, and the next write opens it again.
            if (!file_ && failure != kOutOfPaper && failure != kDeviceTimeout) closePath();
            refuse(failure, error);
        }
        if (written == 0) refuse(file_ ? kDiskFull : kDeviceTimeout, "took nothing");
        written_ += written;
        bytes = bytes.subspan(written);
    }
}

// A file is cut back to where the printout began, unless another program
// has written to it since; a device keeps what it took.
void WindowsPrinter::cutBack() noexcept {
    // With 1000 bytes before the printout and 250 written, the file is cut to 1000 if its size is
    // exactly 1250. At 1300 someone else has added to it, and it is left alone.
    LARGE_INTEGER size{};
    if (!path_ || !file_ || start_ < 0 || !::GetFileSizeEx(static_cast<HANDLE>(path_), &size) ||
        size.QuadPart != start_ + written_)
        return;
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = start_;
    ::SetFileInformationByHandle(static_cast<HANDLE>(path_), FileEndOfFileInfo, &end, sizeof end);
}

// Clearing path_ makes the next write open the destination again, and keeps a cancel after finish
// from cutting back a completed printout.
void WindowsPrinter::closePath() noexcept {
    if (path_) ::CloseHandle(static_cast<HANDLE>(path_));
    path_ = nullptr;
}

}  // namespace erkp::platform
