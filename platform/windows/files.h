// The file services on Windows, in the process's current directory.
//
// Names: checked by checkDosName; code page 437 texts, passed to the system
// in UTF-16.  Windows finds a file whatever the case of its name, and a new
// file gets the upper-case name.
//
// Sharing: the DOS sharing modes are the system's own share modes, held by
// the system for every program and every machine on a share: deny-write lets
// others read only, deny-read lets them write only; compatibility mode lets
// others read a file opened only to read, and nothing else.  A refused open
// (a sharing or lock violation) is failure 70.
//
// Only files on disk are opened: a folder or device under the name is
// failure 75.
#pragma once

#include <cstdint>
#include <map>

#include "platform/files.h"

namespace erkp::platform {

class WindowsFiles : public Files {
public:
    WindowsFiles() = default;
    ~WindowsFiles() override;
    WindowsFiles(const WindowsFiles&) = delete;
    WindowsFiles& operator=(const WindowsFiles&) = delete;

    int open(std::string_view name, Access access, Sharing sharing, IfMissing ifMissing) override;
    std::size_t read(int file, std::span<std::uint8_t> into) override;
    void write(int file, std::span<const std::uint8_t> bytes) override;
    void seek(int file, std::uint64_t offset) override;
    std::uint64_t size(int file) override;
    void truncate(int file, std::uint64_t length) override;
    void flush(int file) override;
    void close(int file) override;
    // A new file written beside the old one and moved over it in one step,
    // write-through.  Where no second file can be made in the folder, or the
    // list has other hard links that a new file would split off, the list is
    // rewritten in place instead: room for the new content reserved first,
    // so that a full disk is found before a byte is overwritten.
    void replace(std::string_view name, std::span<const std::uint8_t> content) override;

    // The failure number of a Windows error code.
    static int failureOf(unsigned long error);

private:
    struct Open {
        void* handle;
        Access access;
    };
    const Open& entry(int file) const;

    std::map<int, Open> open_;
    // Makes the temporary names of replace unique within this process.
    std::uint64_t temporaries_ = 0;
};

}  // namespace erkp::platform
