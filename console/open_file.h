// A file held open for the length of one operation.
#pragma once

#include <string_view>

#include "console/item_reader.h"
#include "platform/files.h"

namespace erkp::console {

class OpenFile {
public:
    OpenFile(platform::Files& files, std::string_view name, platform::Access access,
             platform::Sharing sharing, platform::IfMissing ifMissing)
        : files_(files), number_(files.open(name, access, sharing, ifMissing)) {}
    ~OpenFile() {
        // A failure is on its way already; closing must not replace it.
        if (number_ != 0) try {
                files_.close(number_);
            } catch (...) {
            }
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    int number() const { return number_; }
    platform::Files& files() const { return files_; }

    // The file's bytes from the current position, for the item reader.
    console::DataReader reader() {
        return console::DataReader(
            [this](std::span<std::uint8_t> into) { return files_.read(number_, into); });
    }

    void close() {
        int n = number_;
        number_ = 0;
        files_.close(n);
    }

private:
    platform::Files& files_;
    int number_;
};

}  // namespace erkp::console
