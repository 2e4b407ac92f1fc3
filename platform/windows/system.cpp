#include "platform/windows/system.h"

#include <windows.h>

#include "platform/failure.h"
#include "platform/windows/text.h"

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

// The name of the entry at this path as it stands on the disk: Windows finds
// a file whatever the case of its name, and says which name it found.
std::wstring nameOnDisk(const std::filesystem::path& path) {
    WIN32_FIND_DATAW found{};
    HANDLE search = ::FindFirstFileW(path.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return path.filename().native();
    ::FindClose(search);
    return found.cFileName;
}

}  // namespace

WindowsSystem::WindowsSystem(std::filesystem::path root, Hooks hooks)
    : root_(std::move(root)), hooks_(std::move(hooks)) {}

std::filesystem::path WindowsSystem::hostPath(std::string_view dosPath) const {
    std::filesystem::path path;
    if (!dosPath.empty() && dosPath.front() == '\\') {
        path = root_.empty() ? std::filesystem::path(L"\\") : root_;
        dosPath.remove_prefix(1);
    }
    // Each folder under the name it has on the disk.
    while (!dosPath.empty()) {
        const std::size_t end = dosPath.find('\\');
        path = path / nameOnDisk(path / wideOfCp437(dosPath.substr(0, end)));
        if (end == std::string_view::npos) break;
        dosPath.remove_prefix(end + 1);
    }
    return path;
}

// With the drive that a root of the current drive stands for.
std::string WindowsSystem::hostName(std::string_view dosPath) const {
    std::error_code unknown;
    const std::filesystem::path path = hostPath(dosPath);
    const std::filesystem::path whole = std::filesystem::absolute(path, unknown);
    return utf8OfWide((unknown ? path : whole).native());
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
    // Only that name in the current directory, whatever its case; no search path.
    const std::wstring asked = L".\\" + wideOfCp437(fileName);
    const DWORD attributes = ::GetFileAttributesW(asked.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) failStart(::GetLastError());
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) throw Failure(kPathFileAccessError);
    const std::string name = utf8OfWide(nameOnDisk(asked));
    const std::string path = ".\\" + name;

    if (hooks_.beforeStart) hooks_.beforeStart();
    execute(path, name);
    const DWORD error = ::GetLastError();
    if (hooks_.afterFailedStart) hooks_.afterFailedStart();
    failStart(error);
}

void WindowsSystem::execute(const std::string& path, const std::string& name) {
    const std::wstring application = wideOfUtf8(path);
    std::wstring commandLine = L"\"" + wideOfUtf8(name) + L"\"";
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
