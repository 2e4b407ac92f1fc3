// The disk file services the program uses, as MS-DOS 3.0 offered them: every
// name is a plain file name in the current directory.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace erkp::platform {

enum class Access { Read, Write, ReadWrite };

// What other programs may do with the file while it is open here.
// Compatibility mode, the one a plain open asks for, keeps writers apart
// from every other user of the file and readers from writers.
enum class Sharing { Compatibility, DenyWrite, DenyRead };

enum class IfMissing { Fail, Create };

// Every operation throws Failure with the failure number of what went
// wrong (53 missing file, 64 bad name, 70 locked, 75 refused, 61 disk full, ...).
class Files {
public:
    virtual ~Files() = default;

    // Opens a file and returns its file number, the lowest one not in use.
    virtual int open(std::string_view name, Access access, Sharing sharing, IfMissing ifMissing) = 0;
    // Reads up to into.size() bytes at the file position; 0 means the end of the file.
    virtual std::size_t read(int file, std::span<std::uint8_t> into) = 0;
    // Writes every byte at the file position or throws.
    virtual void write(int file, std::span<const std::uint8_t> bytes) = 0;
    virtual void seek(int file, std::uint64_t offset) = 0;
    virtual std::uint64_t size(int file) = 0;
    virtual void truncate(int file, std::uint64_t length) = 0;
    // Puts the written bytes on the disk; a write the system deferred (a
    // network disk that filled up) fails here rather than at close.
    virtual void flush(int file) = 0;
    virtual void close(int file) = 0;

    // Gives the file exactly this content in one step: a reader sees the old
    // content or the new, and a failure part-way leaves the old one in place.
    // While it works nobody else may read the old file (deny-read sharing).
    virtual void replace(std::string_view name, std::span<const std::uint8_t> content) = 0;
};

}  // namespace erkp::platform
