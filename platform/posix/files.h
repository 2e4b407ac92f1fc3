#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/files.h"

namespace erkp::platform {

// The file services on a POSIX file system, in the process's current directory.
//
// Names: checked by checkDosName; a new file gets the upper-case name; an
// existing one is found whatever the case of its name (the exact name first,
// then the upper-case name, then any name that differs only in case).  Names
// are code page 437 texts and become UTF-8 on the host.
//
// Sharing: open file description locks over the whole file, never waited
// for; a conflict is failure 70.  They are byte-range locks, the
// kind NFS and SMB pass on to the server, so two machines on one share see
// each other's; and they belong to the open file, so two opens in one process
// keep each other out as two programs would.  Deny-write takes a shared lock,
// deny-read an exclusive one; compatibility mode takes an exclusive lock when
// it may write and a shared one when it only reads, so no write ever lands
// beside another write or under a reader.  A descriptor can only hold the lock
// its access allows: read-only opens lock shared, write-only ones exclusive.
// Where the file system refuses locks, or the system has none of this kind
// (system_calls.h), writers hold the list by a lock file instead, as
// files.h describes; readers then go on unlocked.
//
// Only regular files are opened; a directory or device under the name is
// failure 75.  Symbolic links are followed; one that leads nowhere is not
// created through (75), and reading through it finds no file (53).
class PosixFiles : public Files {
public:
    PosixFiles();
    ~PosixFiles() override;
    PosixFiles(const PosixFiles&) = delete;
    PosixFiles& operator=(const PosixFiles&) = delete;

    int open(std::string_view name, Access access, Sharing sharing, IfMissing ifMissing) override;
    std::size_t read(int file, std::span<std::uint8_t> into) override;
    void write(int file, std::span<const std::uint8_t> bytes) override;
    void seek(int file, std::uint64_t offset) override;
    std::uint64_t size(int file) override;
    void truncate(int file, std::uint64_t length) override;
    void flush(int file) override;
    void close(int file) override;
    void replace(std::string_view name, std::span<const std::uint8_t> content) override;

    // A file held open: its descriptor, its size while nothing here has
    // written to it, and the lock file that stands in for a refused lock.
    struct Held;

private:
    Held& held(int file) const;

    // file number -> the file held under it
    std::map<int, std::unique_ptr<Held>> open_;
    // Makes the temporary names of replace unique within this process.
    std::uint64_t temporaries_ = 0;
};

}  // namespace erkp::platform
