#pragma once

#include <array>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/system.h"

namespace erkp::platform {

// What the process does with every signal, and which it holds back: taken
// at the start and put back before another program is started in this
// one's place, since an ignored signal or a blocked one would carry over
// into it (the files ignore SIGXFSZ, for one).
class SignalDispositions {
public:
    static SignalDispositions now();
    void restore() const;

private:
    std::array<struct sigaction, NSIG> actions_{};
    std::array<bool, NSIG> known_{};
    sigset_t mask_{};
};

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
    std::string hostName(std::string_view dosPath) const override;

    // The host path of a DOS path: "\VQTMENU" is <root>/VQTMENU, or
    // <root>/vqtmenu where that is the folder's name, as DOS finds a name
    // whatever its case.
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
