#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "platform/system.h"

namespace erkp::platform {

// Directory change and program start on Windows.  The root of the current
// drive is the system's own (or another folder, for tests).  Windows has no
// way to start a program in this one's place: the program is started in the
// current folder, waited for, and this one ends with its exit code.
class WindowsSystem : public System {
public:
    struct Hooks {
        // Hands the console back before the new program takes it over ...
        std::function<void()> beforeStart;
        // ... and takes it again when the start failed after all.
        std::function<void()> afterFailedStart;
    };

    // An empty root is the root of the current drive.
    explicit WindowsSystem(std::filesystem::path root = {}, Hooks hooks = {});

    void changeDirectory(std::string_view dosPath) override;
    [[noreturn]] void startProgram(std::string_view fileName) override;
    std::string hostName(std::string_view dosPath) const override;

    // The host path of a DOS path: "\VQTMENU" is <root>\VQTMENU, each folder
    // under the name it has on the disk.
    std::filesystem::path hostPath(std::string_view dosPath) const;

protected:
    // Starts the program (path and name in UTF-8, the name as it stands on
    // the disk) and ends this one with the program's exit code (throws
    // ProgramEnd); returns only when it could not be started, with
    // GetLastError() telling why.
    virtual void execute(const std::string& path, const std::string& name);

private:
    std::filesystem::path root_;
    Hooks hooks_;
};

}  // namespace erkp::platform
