#pragma once

#include <map>
#include <string>

#include "platform/files.h"

namespace erkp::platform {

// The file services on a Linux file system, in the process's current directory.
class PosixFiles : public Files {
public:
    ~PosixFiles() override;

    int open(std::string_view name, Access access, Sharing sharing, IfMissing ifMissing) override;
    std::size_t read(int file, std::span<std::uint8_t> into) override;
    void write(int file, std::span<const std::uint8_t> bytes) override;
    void seek(int file, std::uint64_t offset) override;
    std::uint64_t size(int file) override;
    void truncate(int file, std::uint64_t length) override;
    void close(int file) override;
    void replace(std::string_view name, std::span<const std::uint8_t> content) override;

private:
    int descriptor(int file) const;

    // file number -> host descriptor
    std::map<int, int> open_;
};

}  // namespace erkp::platform
