#pragma once

#include <string>
#include <vector>

#include "console/failure.h"
#include "platform/system.h"

namespace erkp::platform::fake {

// A machine with no launcher: the directory change fails as if the
// directory were missing.
class FakeSystem : public System {
public:
    void changeDirectory(std::string_view dosPath) override {
        directories.emplace_back(dosPath);
        throw console::Failure(console::kPathNotFound);
    }
    [[noreturn]] void startProgram(std::string_view fileName) override {
        started.emplace_back(fileName);
        throw console::Failure(console::kFileNotFound);
    }

    std::vector<std::string> directories;
    std::vector<std::string> started;
};

}  // namespace erkp::platform::fake
