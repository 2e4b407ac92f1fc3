// A fresh folder that is the current directory while the object lives: the
// program's files work in the current directory.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace erkp::bench {

class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

// Writes a file of the current directory whole and puts it on the disk, so
// that no later measurement pays for writing it back.
void writeFile(const std::string& name, std::string_view bytes);

}  // namespace erkp::bench
