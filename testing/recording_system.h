#pragma once

#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/posix_system.h"

namespace erkp::testing {

// The real directory change and program lookup under a test's own root; a
// program that would start is recorded instead, and the run ends there.
class RecordingSystem : public platform::PosixSystem {
public:
    explicit RecordingSystem(std::filesystem::path root) : platform::PosixSystem(std::move(root)) {}

    std::vector<std::string> started;  // host path, as it would have been executed
    std::filesystem::path startedIn;   // the current directory at the start

protected:
    void execute(const std::string& path, const std::string&) override {
        started.push_back(path);
        startedIn = std::filesystem::current_path();
        throw ProgramEnd(0);
    }
};

}  // namespace erkp::testing
