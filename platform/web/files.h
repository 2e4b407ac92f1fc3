// The lists' folder in the browser's storage.
//
// The files are the POSIX file service's, over emscripten's file system,
// in the folder the page mounted from IndexedDB (IDBFS) and made current.
// Every save and every append is written through: closing a file written
// to, and replacing one, return only once the browser's storage has
// confirmed the folder as it is then, so that a tab closed at any moment
// loses nothing that was saved.
#pragma once

#include <set>

#include "platform/posix/files.h"

namespace erkp::platform {

class WebFiles : public Files {
public:
    int open(std::string_view name, Access access, Sharing sharing, IfMissing ifMissing) override;
    std::size_t read(int file, std::span<std::uint8_t> into) override;
    void write(int file, std::span<const std::uint8_t> bytes) override;
    void seek(int file, std::uint64_t offset) override;
    std::uint64_t size(int file) override;
    void truncate(int file, std::uint64_t length) override;
    void flush(int file) override;
    void close(int file) override;
    void replace(std::string_view name, std::span<const std::uint8_t> content) override;

private:
    // Throws the failure the storage reported, if any.
    static void persist();

    PosixFiles files_;
    // The files open for writing, which are written through at their close.
    std::set<int> writers_;
};

}  // namespace erkp::platform
