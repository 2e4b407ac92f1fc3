/*
 * Maps DOS paths to host paths, changes the directory and replaces this process with another
 * program. Both directory change and program start match names whatever their case, and turn errno
 * into the program's own failures. A start runs its checks before the first hook, so the second
 * hook is needed only once execute has returned.
 */
#include "platform/posix/system.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/failure.h"
#include "platform/posix/names.h"

extern char** environ;

namespace erkp::platform {


namespace {

[[noreturn]] void failStart(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR: throw Failure(kFileNotFound);
        case EMFILE:
        case ENFILE: throw Failure(kTooManyFiles);
        // Not enough memory to load it: the program ends without a word, as DOS left it.
        case ENOMEM:
        case E2BIG: throw ProgramEnd(8);
        default: throw Failure(kPathFileAccessError);
    }
}

}  // namespace

SignalDispositions SignalDispositions::now() {
    SignalDispositions d;
    // Signal numbers start at 1. One the system will not report stays unknown, and restore passes
    // over it.
    for (int sig = 1; sig < NSIG; ++sig) d.known_[sig] = ::sigaction(sig, nullptr, &d.actions_[sig]) == 0;
    ::sigprocmask(SIG_SETMASK, nullptr, &d.mask_);
    return d;
}

// The mask goes back last, so a signal held until then meets the restored action.
void SignalDispositions::restore() const {
    for (int sig = 1; sig < NSIG; ++sig)
        if (known_[sig] && sig != SIGKILL && sig != SIGSTOP) ::sigaction(sig, &actions_[sig], nullptr);
    ::sigprocmask(SIG_SETMASK, &mask_, nullptr);
}

PosixSystem::PosixSystem(std::filesystem::path root, Hooks hooks)
    : root_(std::move(root)), hooks_(std::move(hooks)) {}

// Walks the path one name at a time, each looked up in the folder found so far. With root "/",
// "\A\B" looks for A in "/", then for B in "/A". An empty path stays empty, and "\" alone gives
// the root.
std::filesystem::path PosixSystem::hostPath(std::string_view dosPath) const {
    std::filesystem::path path;
    if (!dosPath.empty() && dosPath.front() == '\\') {
        path = root_;
        dosPath.remove_prefix(1);
    }
    while (!dosPath.empty()) {
        std::size_t end = dosPath.find('\\');
        const std::string_view name = dosPath.substr(0, end);
        const std::optional<std::string> entry = entryIgnoringCase(path.empty() ? "." : path.string(), name);
        // A name with no match is kept as given, so the later system call reports it missing.
        path /= entry ? *entry : std::string(name);
        if (end == std::string_view::npos) break;
        dosPath.remove_prefix(end + 1);
    }
    return path;
}

std::string PosixSystem::hostName(std::string_view dosPath) const { return hostPath(dosPath).string(); }

void PosixSystem::changeDirectory(std::string_view dosPath) {
    std::string path = hostPath(dosPath).string();
    if (::chdir(path.c_str()) == 0) return;
    switch (errno) {
        case ENOENT:
        case ENOTDIR:
        case ELOOP:
        case ENAMETOOLONG: throw Failure(kPathNotFound);
        default: throw Failure(kPathFileAccessError);
    }
}

void PosixSystem::startProgram(std::string_view fileName) {
    const std::string name(fileName);
    // Only that name in the current directory, whatever its case; no search path.
    const std::string path = "./" + entryIgnoringCase(".", name).value_or(name);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) failStart(errno);
    // A folder can pass the X_OK test too, hence the check for a regular file.
    if (!S_ISREG(st.st_mode) || ::access(path.c_str(), X_OK) != 0) throw Failure(kPathFileAccessError);

    if (hooks_.beforeStart) hooks_.beforeStart();
    execute(path, name);
    // Saved at once, since the hook may change errno.
    const int error = errno;
    if (hooks_.afterFailedStart) hooks_.afterFailedStart();
    failStart(error == ENOENT ? ENOEXEC : error);  // a missing interpreter is a file that cannot run
}

void PosixSystem::execute(const std::string& path, const std::string& name) {
    // The program sees the name as it was asked for, not the spelling found on disk.
    char* const argv[] = {const_cast<char*>(name.c_str()), nullptr};
    ::execve(path.c_str(), argv, environ);
}

}  // namespace erkp::platform
