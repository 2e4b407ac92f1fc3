#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "platform/system.h"

namespace erkp::platform {

// Directory change and program start on Linux.  The root of the current
// drive is the root of the file system (or another folder, for tests).
class PosixSystem : public System {
public:
    struct Hooks {
        // Hands the terminal back before the new program takes it over ...
        std::function<void()> beforeStart;
        // ... and takes it again when the start failed after all.
        std::function<void()> afterFailedStart;
    };

    explicit PosixSystem(std::filesystem::path root = "/", Hooks hooks = {});

    void changeDirectory(std::string_view dosPath) override;
    [[noreturn]] void startProgram(std::string_view fileName) override;

    // The host path of a DOS path: "\VQTMENU" is <root>/VQTMENU.
    std::filesystem::path hostPath(std::string_view dosPath) const;

protected:
    // Replaces this process with the program; returns only when that failed,
    // with errno telling why.
    virtual void execute(const std::string& path, const std::string& name);

private:
    std::filesystem::path root_;
    Hooks hooks_;
};

}  // namespace erkp::platform
