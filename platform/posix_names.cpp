/*
 * Finds the spelling under which a folder holds a name when letter case may differ: two direct
 * lookups come first, and the folder is scanned only when both miss.
 */
#include "platform/posix_names.h"

#include <cerrno>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>

namespace erkp::platform {

namespace {

// Only ASCII letters fold, whatever the locale; other bytes must match exactly.
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Anything but a clear "no such entry" counts as present, so that the caller
// reports what is wrong with it.
bool present(const std::string& path) {
    struct stat st {};
    // lstat does not follow links, so a dangling symbolic link is present too.
    return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

}  // namespace

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i])) return false;
    return true;
}

std::optional<std::string> entryIgnoringCase(const std::string& folder, std::string_view name) {
    // An empty folder is the current directory; adding a slash would search the root instead.
    const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    std::string exact(name);
    if (present(prefix + exact)) return exact;
    std::string upperCase = exact;
    for (char& c : upperCase) c = upper(c);
    if (upperCase != exact && present(prefix + upperCase)) return upperCase;

    std::optional<std::string> found;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.empty() ? "." : folder.c_str()), ::closedir);
    if (!dir) return found;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view candidate = entry->d_name;
        // readdir promises no order, so the smallest name in byte order wins: for "ab", "Ab" beats
        // "aB".
        if (sameIgnoringCase(candidate, name) && (!found || candidate < *found)) found = std::string(candidate);
    }
    return found;
}

}  // namespace erkp::platform
