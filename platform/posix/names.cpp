/*
 * Looks a name up with at most two lstat probes, as given and then in upper case, and reads the
 * folder through only when both miss.
 */
#include "platform/posix/names.h"

#include <cerrno>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>

#include "platform/cp437.h"

namespace erkp::platform {

namespace {

// Anything but a clear "no such entry" counts as present, so that the caller
// reports what is wrong with it.
bool present(const std::string& path) {
    struct stat st {};
    // lstat does not follow links, so a dangling symbolic link still counts as present.
    return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

}  // namespace

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && upperCase(a) == upperCase(b);
}

std::optional<std::string> entryIgnoringCase(const std::string& folder, std::string_view name) {
    // An empty folder leaves the prefix empty, so the probes are relative to the current
    // directory, which the scan opens as ".".
    const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    std::string exact(name);
    if (present(prefix + exact)) return exact;
    const std::string upper = upperCase(exact);
    if (upper != exact && present(prefix + upper)) return upper;

    std::optional<std::string> found;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.empty() ? "." : folder.c_str()), ::closedir);
    if (!dir) return found;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view candidate = entry->d_name;
        // readdir gives no fixed order, so the smallest match is kept: of "aB" and "Ab", "Ab"
        // wins. It is copied because a later readdir may overwrite the entry.
        if (sameIgnoringCase(candidate, name) && (!found || candidate < *found)) found = std::string(candidate);
    }
    return found;
}

}  // namespace erkp::platform
