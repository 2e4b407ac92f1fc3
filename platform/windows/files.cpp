#include "platform/windows/files.h"

#include <windows.h>

#include <aclapi.h>

#include <cwchar>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos_name.h"
#include "platform/failure.h"
#include "platform/windows/errors.h"
#include "platform/leftovers.h"
#include "platform/windows/text.h"

namespace erkp::platform {

namespace {

// How often a replace starts over when a file appears under the name
// between looking for it and moving the new one there.
constexpr int kAttempts = 16;

// How long a temporary file may stand before it counts as left behind by a
// copy that was killed: ten minutes, in the file times' 100 ns.
constexpr std::uint64_t kLeftBehindAfter = 10ull * 60 * 10'000'000;

[[noreturn]] void fail(DWORD error) {
    if (error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_OUTOFMEMORY) throw std::bad_alloc();
    throw Failure(WindowsFiles::failureOf(error));
}

[[noreturn]] void failLast() { fail(::GetLastError()); }

// A file that could not be made: no room for one more entry in the folder
// is "too many files", as DOS said of a full root directory.
[[noreturn]] void failCreating(DWORD error) {
    if (error == ERROR_FILE_NOT_FOUND) throw Failure(kPathNotFound);
    fail(error);
}

class Handle {
public:
    explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
    ~Handle() { reset(); }
    Handle(Handle&& other) noexcept : h_(other.release()) {}
    Handle& operator=(Handle&& other) noexcept {
        if (this != &other) {
            reset();
            h_ = other.release();
        }
        return *this;
    }
    explicit operator bool() const { return h_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return h_; }
    HANDLE release() { return std::exchange(h_, INVALID_HANDLE_VALUE); }
    void reset() {
        if (h_ != INVALID_HANDLE_VALUE) ::CloseHandle(h_);
        h_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE h_;
};

std::wstring upperCase(std::wstring name) {
    for (wchar_t& c : name)
        if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
    return name;
}

DWORD accessRights(Access access) {
    switch (access) {
        case Access::Read: return GENERIC_READ;
        case Access::Write: return GENERIC_WRITE;
        case Access::ReadWrite: return GENERIC_READ | GENERIC_WRITE;
    }
    return GENERIC_READ;
}

// What others may do with the file while it is open here.
DWORD shareMode(Access access, Sharing sharing) {
    switch (sharing) {
        case Sharing::DenyWrite: return FILE_SHARE_READ;
        case Sharing::DenyRead: return FILE_SHARE_WRITE;
        case Sharing::Compatibility: return access == Access::Read ? FILE_SHARE_READ : 0;
    }
    return 0;
}

// The read-only attribute refuses every writer, the system's
// administrators too; checked here as well, since a host that keeps the
// attribute as permission bits lets its own administrator past them.
void refuseReadOnly(const std::wstring& name, Access access) {
    if (access == Access::Read) return;
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
        !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        throw Failure(kPathFileAccessError);
}

// Only a file on disk holds a list.
void mustBeDiskFile(HANDLE h) {
    if (::GetFileType(h) != FILE_TYPE_DISK) throw Failure(kPathFileAccessError);
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        throw Failure(kPathFileAccessError);
}

void writeAll(HANDLE h, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(h, bytes.data(), chunk, &written, nullptr)) failLast();
        // A write that takes nothing would go round for ever.
        if (written == 0) throw Failure(kDiskFull);
        bytes = bytes.subspan(written);
    }
}

void seekTo(HANDLE h, std::uint64_t offset) {
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(offset);
    if (!::SetFilePointerEx(h, to, nullptr, FILE_BEGIN)) failLast();
}

std::uint64_t position(HANDLE h) {
    LARGE_INTEGER none{}, at{};
    if (!::SetFilePointerEx(h, none, &at, FILE_CURRENT)) failLast();
    return static_cast<std::uint64_t>(at.QuadPart);
}

std::uint64_t sizeOf(HANDLE h) {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(h, &size)) failLast();
    return static_cast<std::uint64_t>(size.QuadPart);
}

// Cuts or extends the file to this length and leaves the position where it was.
void setLength(HANDLE h, std::uint64_t length) {
    const std::uint64_t at = position(h);
    seekTo(h, length);
    const bool done = ::SetEndOfFile(h) != 0;
    const DWORD error = ::GetLastError();
    seekTo(h, at);
    if (!done) fail(error);
}

void flushFile(HANDLE h) {
    // A file system that cannot flush has nothing deferred to report.
    if (!::FlushFileBuffers(h) && ::GetLastError() != ERROR_INVALID_FUNCTION) failLast();
}

// The old list rewritten where it lies, for when it cannot be replaced by a
// new file.  A full disk is found before a byte of it is overwritten; a
// failure after that puts the old bytes back as far as it can.  The
// console's endings wait until it is done.
void rewriteInPlace(HANDLE h, std::span<const std::uint8_t> content) {
    EndingSignalsHeld held;
    const std::uint64_t oldSize = sizeOf(h);
    std::vector<std::uint8_t> old(static_cast<std::size_t>(oldSize));
    seekTo(h, 0);
    for (std::size_t got = 0; got < old.size();) {
        DWORD n = 0;
        if (!::ReadFile(h, old.data() + got, static_cast<DWORD>(std::min<std::size_t>(old.size() - got, 1u << 30)), &n,
                        nullptr))
            failLast();
        if (n == 0) {
            old.resize(got);
            break;
        }
        got += n;
    }
    if (content.size() > oldSize) {
        // The room first: a full disk is found while the old list is whole.
        try {
            setLength(h, content.size());
            flushFile(h);
        } catch (...) {
            try {
                setLength(h, oldSize);
            } catch (const Failure&) {
            }
            throw;
        }
    }
    try {
        seekTo(h, 0);
        writeAll(h, content);
        flushFile(h);
        setLength(h, content.size());
        flushFile(h);
    } catch (...) {
        try {
            seekTo(h, 0);
            writeAll(h, old);
            setLength(h, old.size());
            flushFile(h);
        } catch (const Failure&) {
        }
        throw;
    }
}

// Whether a new file in the list's place would lose what the list has: a
// new file is owned by the writer, and takes the folder's inherited
// permissions only.  Where the file system keeps no security (FAT, some
// shares) nothing is lost.
bool newFileWouldLoseIdentity(HANDLE h) {
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr,
                          &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    bool lost = false;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (::GetSecurityDescriptorControl(descriptor, &control, &revision) && (control & SE_DACL_PROTECTED)) lost = true;
    for (DWORD i = 0; dacl && !lost && i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (::GetAce(dacl, i, &ace) && !(static_cast<ACE_HEADER*>(ace)->AceFlags & INHERITED_ACE)) lost = true;
    }
    HANDLE token = nullptr;
    if (!lost && owner && ::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
        DWORD size = 0;
        ::GetTokenInformation(token, TokenOwner, nullptr, 0, &size);
        std::vector<std::uint8_t> buffer(size);
        if (size > 0 && ::GetTokenInformation(token, TokenOwner, buffer.data(), size, &size))
            lost = !::EqualSid(owner, reinterpret_cast<TOKEN_OWNER*>(buffer.data())->Owner);
        ::CloseHandle(token);
    }
    ::LocalFree(descriptor);
    return lost;
}

// The temporary files of the list's earlier saves that their copies left
// behind when they were killed: ".NAME.<pid>.<n>.new" of a process that has
// ended, or written to too long ago.  Only called with the list held, so
// that no save of it is at work anywhere.
void removeLeftBehindTemporaries(const std::wstring& target) {
    const std::wstring prefix = L"." + target + L".";
    WIN32_FIND_DATAW found{};
    HANDLE search = ::FindFirstFileW((prefix + L"*.new").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    do {
        const std::wstring name = found.cFileName;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        if (name.size() <= prefix.size() + 4 || !name.starts_with(prefix)) continue;
        const std::wstring middle = name.substr(prefix.size(), name.size() - prefix.size() - 4);
        const auto dot = middle.find(L'.');
        if (dot == 0 || dot == std::wstring::npos || dot + 1 == middle.size()) continue;
        if (middle.find_first_not_of(L"0123456789.") != std::wstring::npos) continue;
        const DWORD pid = static_cast<DWORD>(std::wcstoul(middle.substr(0, dot).c_str(), nullptr, 10));
        bool ended = pid == ::GetCurrentProcessId();
        if (!ended) {
            HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
            ended = !process || ::WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
            if (process) ::CloseHandle(process);
        }
        ULARGE_INTEGER written{}, current{};
        written.LowPart = found.ftLastWriteTime.dwLowDateTime;
        written.HighPart = found.ftLastWriteTime.dwHighDateTime;
        current.LowPart = now.dwLowDateTime;
        current.HighPart = now.dwHighDateTime;
        const bool old = current.QuadPart > written.QuadPart && current.QuadPart - written.QuadPart > kLeftBehindAfter;
        if (ended || old) ::DeleteFileW(name.c_str());
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
}

// A folder where no second file can be made: refused, full, or out of entries.
bool cannotMakeFile(DWORD error) {
    switch (error) {
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT:
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
        case ERROR_DISK_QUOTA_EXCEEDED:
        case ERROR_CANNOT_MAKE: return true;
        default: return false;
    }
}

}  // namespace

// ------------------------------------------------------------ failures

int WindowsFiles::failureOf(unsigned long error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND: return kFileNotFound;
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_DIRECTORY: return kPathNotFound;
        case ERROR_TOO_MANY_OPEN_FILES: return kTooManyFiles;
        // A folder, a file that may not be opened so, one being deleted, or a
        // read-only one opened to write.
        case ERROR_ACCESS_DENIED:
        case ERROR_INVALID_ACCESS:
        case ERROR_CANT_ACCESS_FILE: return kPathFileAccessError;
        // DOS calls a write-protected disk a refusal of permission, and so is
        // a file another program holds.
        case ERROR_WRITE_PROTECT:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION: return kPermissionDenied;
        case ERROR_NOT_READY: return kDiskNotReady;
        case ERROR_CRC:
        case ERROR_SEEK:
        case ERROR_SECTOR_NOT_FOUND:
        case ERROR_WRITE_FAULT:
        case ERROR_READ_FAULT: return kDiskMediaError;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
        case ERROR_DISK_QUOTA_EXCEEDED:
        case ERROR_FILE_TOO_LARGE: return kDiskFull;
        case ERROR_CANNOT_MAKE: return kTooManyFiles;
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_FILENAME_EXCED_RANGE: return kBadFileName;
        default: return kDeviceIoError;
    }
}

// ------------------------------------------------------------ WindowsFiles

WindowsFiles::~WindowsFiles() {
    for (auto& [number, file] : open_) ::CloseHandle(file.handle);
}

int WindowsFiles::open(std::string_view name, Access access, Sharing sharing, IfMissing ifMissing) {
    checkDosName(name);
    const std::wstring wide = wideOfCp437(name);
    refuseReadOnly(wide, access);
    Handle h(::CreateFileW(wide.c_str(), accessRights(access), shareMode(access, sharing), nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h) {
        const DWORD error = ::GetLastError();
        if (error != ERROR_FILE_NOT_FOUND) fail(error);
        if (ifMissing == IfMissing::Fail) fail(error);
        h = Handle(::CreateFileW(upperCase(wide).c_str(), accessRights(access), shareMode(access, sharing), nullptr,
                                 OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!h) failCreating(::GetLastError());
    }
    mustBeDiskFile(h.get());

    int number = 1;
    while (open_.count(number)) ++number;
    open_.emplace(number, Open{h.release(), access});
    return number;
}

const WindowsFiles::Open& WindowsFiles::entry(int file) const {
    auto it = open_.find(file);
    if (it == open_.end()) throw Failure(kDeviceIoError);
    return it->second;
}

std::size_t WindowsFiles::read(int file, std::span<std::uint8_t> into) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(into.size(), 1u << 30));
    DWORD got = 0;
    if (!::ReadFile(entry(file).handle, into.data(), chunk, &got, nullptr)) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) return 0;
        fail(error);
    }
    return got;
}

void WindowsFiles::write(int file, std::span<const std::uint8_t> bytes) { writeAll(entry(file).handle, bytes); }

void WindowsFiles::seek(int file, std::uint64_t offset) { seekTo(entry(file).handle, offset); }

std::uint64_t WindowsFiles::size(int file) { return sizeOf(entry(file).handle); }

void WindowsFiles::truncate(int file, std::uint64_t length) {
    const Open& f = entry(file);
    if (f.access == Access::Read) throw Failure(kPathFileAccessError);
    setLength(f.handle, length);
}

void WindowsFiles::flush(int file) {
    const Open& f = entry(file);
    // Nothing written, nothing to put on the disk (and the system refuses
    // to flush a file opened only to read).
    if (f.access != Access::Read) flushFile(f.handle);
}

void WindowsFiles::close(int file) {
    HANDLE h = entry(file).handle;
    open_.erase(file);
    if (!::CloseHandle(h)) failLast();
}

// ---------------------------------------------------------------- replace
//
// A save in the same steps as on POSIX: find the list and lock it; write
// the new content to a temporary file beside it; commit, by moving the
// temporary over the list.  Where that would fail or lose something, the
// list is rewritten where it stands instead (files.h says when).

namespace {

// The list a replace works on: the old file held with no sharing while the
// new one is made, so that nobody reads it meanwhile.
struct Target {
    std::wstring path;  // the name as it stands on the disk, whatever case it was asked for in
    Handle old;         // none: there is no list yet
    bool exists() const { return static_cast<bool>(old); }
};

// The list under the name, as it stands on the disk.
Target findList(const std::wstring& wide) {
    Target target;
    target.path = upperCase(wide);
    WIN32_FIND_DATAW found{};
    HANDLE search = ::FindFirstFileW(wide.c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        target.path = found.cFileName;
        ::FindClose(search);
    }
    return target;
}

// Opens the list with no sharing, which locks it against every other user,
// and clears what killed saves of it left behind.
void lockList(Target& target, const std::wstring& wide) {
    refuseReadOnly(wide, Access::Write);
    target.old = Handle(::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!target.old) {
        if (::GetLastError() != ERROR_FILE_NOT_FOUND) failLast();
        return;
    }
    mustBeDiskFile(target.old.get());
    removeLeftBehindTemporaries(target.path);
}

// A second file would lose the list's other names (hard links) or what a
// new file cannot be given (its owner, its own access rights).
bool mustStayInPlace(const Target& target) {
    if (!target.exists()) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool linked = ::GetFileInformationByHandle(target.old.get(), &info) && info.nNumberOfLinks > 1;
    return linked || newFileWouldLoseIdentity(target.old.get());
}

// The temporary copy beside the list, removed unless it took the list's name.
class Temporary {
public:
    Temporary(std::wstring path, Handle out) : path_(std::move(path)), out_(std::move(out)), leftover_(utf8OfWide(path_)) {}
    ~Temporary() {
        out_.reset();
        if (!committed_) ::DeleteFileW(path_.c_str());
    }
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;

    const std::wstring& path() const { return path_; }
    HANDLE handle() const { return out_.get(); }
    void close() { out_.reset(); }
    void committed() {
        committed_ = true;
        leftover_.forget();
    }

private:
    std::wstring path_;
    Handle out_;
    Leftover leftover_;  // removed by the console's endings, should one come meanwhile
    bool committed_ = false;
};

// The new content in a temporary file beside the list, flushed and closed;
// none when a second copy cannot be had (the folder refuses one, or has no
// room for it): the list is then rewritten in place.
std::unique_ptr<Temporary> writeTemporary(const Target& target, std::span<const std::uint8_t> content,
                                          std::uint64_t& counter) {
    std::unique_ptr<Temporary> temporary;
    while (!temporary) {
        std::wstring path = L"." + target.path + L"." + std::to_wstring(::GetCurrentProcessId()) + L"." +
                            std::to_wstring(++counter) + L".new";
        Handle out(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (out) {
            temporary = std::make_unique<Temporary>(std::move(path), std::move(out));
            break;
        }
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
        if (target.exists() && cannotMakeFile(error)) return nullptr;
        failCreating(error);
    }
    try {
        writeAll(temporary->handle(), content);
    } catch (const Failure& failure) {
        // No room for a second copy: the old list's own room may do.
        if (target.exists() && failure.number() == kDiskFull) return nullptr;
        throw;
    }
    flushFile(temporary->handle());
    temporary->close();
    return temporary;
}

enum class Committed { Done, TargetAppeared };

// The temporary moved over the list.  The old list is let go only now, just
// before the move: a file that is open cannot be moved over.
Committed commit(Target& target, Temporary& temporary) {
    const bool hadOld = target.exists();
    target.old.reset();
    // Where there was no list, one made under the name meanwhile is not
    // replaced unseen: the save starts over and finds it.
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (hadOld ? MOVEFILE_REPLACE_EXISTING : 0);
    if (::MoveFileExW(temporary.path().c_str(), target.path.c_str(), flags)) {
        temporary.committed();
        return Committed::Done;
    }
    const DWORD error = ::GetLastError();
    if (!hadOld && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)) return Committed::TargetAppeared;
    // Opened by another program since it was let go.
    if (error == ERROR_ACCESS_DENIED) throw Failure(kPermissionDenied);
    fail(error);
}

}  // namespace

void WindowsFiles::replace(std::string_view name, std::span<const std::uint8_t> content) {
    checkDosName(name);
    const std::wstring wide = wideOfCp437(name);

    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        Target target = findList(wide);
        lockList(target, wide);
        std::unique_ptr<Temporary> written;
        if (!mustStayInPlace(target)) written = writeTemporary(target, content, temporaries_);
        if (!written) {
            rewriteInPlace(target.old.get(), content);
            return;
        }
        if (commit(target, *written) == Committed::TargetAppeared) continue;
        return;
    }
    throw Failure(kPermissionDenied);
}

}  // namespace erkp::platform
