// A folder of its own for one test, one benchmark or one run of a tool,
// removed with everything in it at the end.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace erkp::testing {

// The names of a folder's entries, sorted.
std::vector<std::string> entryNames(const std::filesystem::path& folder);

class TempDir {
public:
    // Entered: the folder is the current directory while the object lives,
    // since the program's files live in the current directory.
    enum class Enter : bool { No, Yes };

    explicit TempDir(Enter enter = Enter::Yes);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }
    void write(std::string_view name, std::string_view bytes) const;
    // The file's bytes; empty when it does not exist.
    std::string read(std::string_view name) const;
    bool exists(std::string_view name) const;
    // What the folder holds: the names of its entries, sorted.
    std::vector<std::string> names() const { return entryNames(path_); }

private:
    std::filesystem::path path_;
    std::filesystem::path previous_;  // empty when not entered
};

// Permission checks as an ordinary user sees them, for the length of the
// object: run as root, the test drops to user nobody (the folder handed to
// nobody first), since root may write any file.  Windows has no such user
// to drop to: there it does nothing.
class Unprivileged {
public:
    explicit Unprivileged(const TempDir& dir);
    ~Unprivileged();
    Unprivileged(const Unprivileged&) = delete;
    Unprivileged& operator=(const Unprivileged&) = delete;

private:
    bool dropped_ = false;
};

// Whether the host keeps POSIX permission bits: a file or folder can be made
// unreadable, or a program file not executable.  Windows has only the
// read-only attribute.
#if defined(_WIN32)
inline constexpr bool kPermissionBits = false;
#else
inline constexpr bool kPermissionBits = true;
#endif

}  // namespace erkp::testing
