/*
 * Changes directory and starts another program from DOS-style names, turning Windows error codes
 * into the program's own failures. startProgram() checks the file, runs the beforeStart hook and
 * calls execute(), which returns only when no process could be created. A process that did start
 * is waited for, and its exit code leaves as a ProgramEnd. startProgram() therefore never returns
 * normally: every path through it throws.
 */
#include "platform/windows_system.h"

#include <windows.h>

#include "platform/failure.h"
#include "platform/windows_text.h"

namespace erkp::platform {

namespace {

[[noreturn]] void failStart(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: throw Failure(kFileNotFound);
        case ERROR_TOO_MANY_OPEN_FILES: throw Failure(kTooManyFiles);
        // Not enough memory to load it: the program ends without a word, as DOS left it.
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
        case ERROR_COMMITMENT_LIMIT: throw ProgramEnd(8);
        default: throw Failure(kPathFileAccessError);
    }
}

}  // namespace

WindowsSystem::WindowsSystem(std::filesystem::path root, Hooks hooks)
    : root_(std::move(root)), hooks_(std::move(hooks)) {}

std::filesystem::path WindowsSystem::hostPath(std::string_view dosPath) const {
    // Only a path that starts with a backslash is moved under root_, and only when one is set;
    // relative paths and those with a drive letter pass through unchanged.
    if (root_.empty() || dosPath.empty() || dosPath.front() != '\\') return std::filesystem::path(wideOfCp437(dosPath));
    std::filesystem::path path = root_;
    // The leading backslash has to go, since appending a rooted path would drop the directories of
    // root_. With C:\t as the root, \VQTMENU becomes C:\t\VQTMENU, and a lone backslash gives
    // C:\t.
    dosPath.remove_prefix(1);
    if (!dosPath.empty()) path /= wideOfCp437(dosPath);
    return path;
}

void WindowsSystem::changeDirectory(std::string_view dosPath) {
    if (::SetCurrentDirectoryW(hostPath(dosPath).c_str())) return;
    switch (::GetLastError()) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_DIRECTORY:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_INVALID_DRIVE:
        case ERROR_FILENAME_EXCED_RANGE: throw Failure(kPathNotFound);
        default: throw Failure(kPathFileAccessError);
    }
}

void WindowsSystem::startProgram(std::string_view fileName) {
    const std::string name(fileName);
    // Only that name in the current directory; no search path.
    const std::string path = ".\\" + name;
    const DWORD attributes = ::GetFileAttributesW(wideOfCp437(path).c_str());
    // A missing file or a directory fails here, before beforeStart has run, so there is nothing
    // for afterFailedStart to undo.
    if (attributes == INVALID_FILE_ATTRIBUTES) failStart(::GetLastError());
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) throw Failure(kPathFileAccessError);

    if (hooks_.beforeStart) hooks_.beforeStart();
    execute(path, name);
    // Taken before the hook runs, because system calls made there may replace the last error.
    const DWORD error = ::GetLastError();
    if (hooks_.afterFailedStart) hooks_.afterFailedStart();
    failStart(error);
}

void WindowsSystem::execute(const std::string& path, const std::string& name) {
    const std::wstring application = wideOfCp437(path);
    // CreateProcessW may write into its command line, so this must be a mutable string; the quotes
    // keep a name with blanks in one piece.
    std::wstring commandLine = L"\"" + wideOfCp437(name) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &process))
        return;
    ::CloseHandle(process.hThread);
    // The launcher has the console now; this program only waits for its end.
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    if (!::GetExitCodeProcess(process.hProcess, &code)) code = 0;
    ::CloseHandle(process.hProcess);
    throw ProgramEnd(static_cast<int>(code));
}

}  // namespace erkp::platform
