/*
 * Makes a scratch folder that lives as long as its object and, on POSIX hosts, lowers a root run
 * to an ordinary user for one scope. The constructor picks an unused name, creates the folder and
 * may enter it; the destructor goes back to the earlier directory before it deletes. Reads and
 * writes build their paths from the folder, so they work whether it was entered or not.
 */
#include "testing/temp_dir.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#if defined(_WIN32)
#include <random>
#else
#include <unistd.h>
#endif

namespace erkp::testing {

namespace fs = std::filesystem;

std::vector<std::string> entryNames(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder)) out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

TempDir::TempDir(Enter enter) {
#if defined(_WIN32)
    std::random_device random;
    // create_directory returns false when the name is already taken, so the loop draws another
    // number instead of sharing a folder.
    do path_ = fs::temp_directory_path() / ("erkp-" + std::to_string(random()));
    while (!fs::create_directory(path_));
#else
    // mkdtemp writes the chosen name over the X's, so it needs a writable string.
    std::string name = (fs::temp_directory_path() / "erkp-XXXXXX").string();
    if (::mkdtemp(name.data()) == nullptr) throw std::system_error(errno, std::generic_category(), "mkdtemp");
    path_ = name;
#endif
    if (enter == Enter::Yes) {
        previous_ = fs::current_path();
        fs::current_path(path_);
    }
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Leaving comes first, since a host may refuse to remove the current directory. Errors are
    // dropped because a destructor must not throw.
    if (!previous_.empty()) fs::current_path(previous_, ignored);
    // A test may have taken the folder's own permissions away.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

void TempDir::write(std::string_view name, std::string_view bytes) const {
    std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TempDir::read(std::string_view name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

bool TempDir::exists(std::string_view name) const { return fs::exists(path_ / name); }

#if defined(_WIN32)
Unprivileged::Unprivileged(const TempDir&) {}
Unprivileged::~Unprivileged() = default;
#else
namespace {
constexpr uid_t kNobody = 65534;
}

Unprivileged::Unprivileged(const TempDir& dir) {
    if (::geteuid() != 0) return;
    // The user is changed last: once root is given up, neither the folder's owner nor the group
    // could be changed.
    if (::chown(dir.path().c_str(), kNobody, kNobody) != 0 || ::setegid(kNobody) != 0 || ::seteuid(kNobody) != 0)
        throw std::runtime_error("cannot drop to user nobody");
    dropped_ = true;
}

Unprivileged::~Unprivileged() {
    // Root comes back first, as it is needed to restore the group.
    if (dropped_ && (::seteuid(0) != 0 || ::setegid(0) != 0)) std::abort();
}
#endif

}  // namespace erkp::testing
