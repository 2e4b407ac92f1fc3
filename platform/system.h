#pragma once

#include <string>
#include <string_view>

namespace erkp::platform {

// Directory change and program start, as the exit uses them.
class System {
public:
    virtual ~System() = default;
    // A DOS path such as "\VQTMENU"; a leading backslash means the root of the
    // current drive.  Throws Failure (76 missing, 75 refused).
    virtual void changeDirectory(std::string_view dosPath) = 0;
    // Starts the program file of that name from the current directory in
    // place of this one.  Returns only by throwing: Failure when it
    // cannot start (53 missing, 75 refused, 67 no handle), or
    // ProgramEnd once the program has been started or has ended.
    [[noreturn]] virtual void startProgram(std::string_view fileName) = 0;
    // The host's name of a DOS path, for messages: "\VQTMENU" is /VQTMENU,
    // or C:\VQTMENU on Windows, under the root the system looks in.
    virtual std::string hostName(std::string_view dosPath) const = 0;
};

}  // namespace erkp::platform
