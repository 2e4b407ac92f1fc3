// The steps that every file operation shares: whole writes, syncs and cuts
// that go on where a signal interrupts them, and the place of a path's file.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <sys/stat.h>

namespace erkp::platform::posix {

// The error of a write of every byte at the offset, 0 when there is none.
int writeAllAt(int fd, std::span<const std::uint8_t> bytes, std::uint64_t offset);

// Writes every byte at the file position, or throws the failure.
void writeAll(int fd, std::span<const std::uint8_t> bytes);

// The error of putting the file on the disk, 0 when there is none.
int syncError(int fd);
void syncFile(int fd);
// Puts the folder's entries on the disk, where the file system can.
void syncDirectory(const std::string& dir);

// The error of cutting the file to the length, 0 when there is none.
int truncateError(int fd, std::uint64_t length);

bool sameFile(const struct stat& a, const struct stat& b);

bool isLink(const std::string& path);

// The directory entry that holds the file, as DOS finds a file whatever the
// case of its name.
std::optional<std::string> locate(const std::string& host);

// The file a link leads to, so that a replace keeps the link a link; any
// other path as it is.
std::string resolvedTarget(const std::string& path);

// A path cut into the folder that holds it and the name in that folder.
struct Place {
    std::string dir;     // for opening the folder: "." when the path has none
    std::string prefix;  // put before a name to reach that folder: "" or "dir/"
    std::string base;
};

Place placeOf(const std::string& path);

}  // namespace erkp::platform::posix
