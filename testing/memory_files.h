// File services held in memory, for fuzzing: fast, and able to hand a file
// over in short reads of any length, as a disk or a network may.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/files.h"

namespace erkp::testing {

class MemoryFiles : public platform::Files {
public:
    std::map<std::string, std::string, std::less<>> disk;
    // The lengths successive reads are cut to, in turn; none: no limit.
    std::vector<std::size_t> readLengths;

    int open(std::string_view name, platform::Access, platform::Sharing, platform::IfMissing ifMissing) override {
        auto file = disk.find(name);
        if (file == disk.end()) {
            if (ifMissing == platform::IfMissing::Fail) throw Failure(kFileNotFound);
            file = disk.emplace(std::string(name), std::string()).first;
        }
        int number = 1;
        while (open_.count(number)) ++number;
        open_[number] = {file->first, 0};
        return number;
    }
    std::size_t read(int file, std::span<std::uint8_t> into) override {
        Open& f = at(file);
        const std::string& content = disk[f.name];
        std::size_t n = std::min(into.size(), content.size() - std::min(f.position, content.size()));
        if (!readLengths.empty()) n = std::min(n, readLengths[reads_++ % readLengths.size()]);
        std::memcpy(into.data(), content.data() + f.position, n);
        f.position += n;
        return n;
    }
    void write(int file, std::span<const std::uint8_t> bytes) override {
        Open& f = at(file);
        std::string& content = disk[f.name];
        if (content.size() < f.position + bytes.size()) content.resize(f.position + bytes.size());
        std::memcpy(content.data() + f.position, bytes.data(), bytes.size());
        f.position += bytes.size();
    }
    void seek(int file, std::uint64_t offset) override { at(file).position = offset; }
    std::uint64_t size(int file) override { return disk[at(file).name].size(); }
    void truncate(int file, std::uint64_t length) override { disk[at(file).name].resize(length); }
    void flush(int file) override { at(file); }
    void close(int file) override {
        at(file);
        open_.erase(file);
    }
    void replace(std::string_view name, std::span<const std::uint8_t> content) override {
        disk[std::string(name)] = std::string(reinterpret_cast<const char*>(content.data()), content.size());
    }

    std::size_t openCount() const { return open_.size(); }

private:
    struct Open {
        std::string name;
        std::size_t position;
    };
    // A file number that is not open is a fault of the caller's.
    Open& at(int file) {
        auto f = open_.find(file);
        if (f == open_.end()) std::abort();
        return f->second;
    }

    std::map<int, Open> open_;
    std::size_t reads_ = 0;
};

}  // namespace erkp::testing
