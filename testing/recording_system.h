#pragma once

#include <string>
#include <vector>

#include "platform/failure.h"
#include "testing/host_services.h"

namespace erkp::testing {

// The real directory change and program lookup under a test's own root; a
// program that would start is recorded instead, and the run ends there.
class RecordingSystem : public platform::HostSystem {
public:
    explicit RecordingSystem(std::filesystem::path root) : platform::HostSystem(std::move(root)) {}

    // host path, as it would have been executed, with forward slashes on every host
    std::vector<std::string> started;
    std::filesystem::path startedIn;   // the current directory at the start

protected:
    void execute(const std::string& path, const std::string&) override {
        started.push_back(std::filesystem::path(path).generic_string());
        startedIn = std::filesystem::current_path();
        throw ProgramEnd(0);
    }
};

}  // namespace erkp::testing
