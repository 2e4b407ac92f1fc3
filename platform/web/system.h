// Directory change and program start in a browser, where there is no
// launcher: the exit finds no \VQTMENU and ends quietly, and the page then
// offers to start the program again.
#pragma once

#include <string>

#include "platform/system.h"

namespace erkp::platform {

class WebSystem : public System {
public:
    void changeDirectory(std::string_view dosPath) override;
    [[noreturn]] void startProgram(std::string_view fileName) override;
    // There is no drive: the DOS path itself.
    std::string hostName(std::string_view dosPath) const override { return std::string(dosPath); }
};

}  // namespace erkp::platform
