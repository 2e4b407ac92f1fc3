// Setting up: the owner configuration ERKP.CFG made from the owner's name
// and company as a user types them, so that the program reads them back
// exactly; and erkp --setup, which asks for them and writes the file.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/files.h"
#include "platform/prompt.h"

namespace erkp::app {

// The bytes of ERKP.CFG that give the item reader these two texts (UTF-8)
// back unchanged: code page 437, each item ended by CR LF, and in double
// quotes where it holds a comma, begins or ends with a blank, or is empty.
// None where a text cannot be written so, with `why` set to the reason, fit
// to show the user as it is: a double quote, a line end, NUL or Ctrl-Z, which
// no item can hold, another control character, a character that code page
// 437 lacks, or bytes that are no UTF-8.
std::optional<std::string> ownerConfigFile(std::string_view name, std::string_view company, std::string& why);

struct SetupRequest {
    // Replaces an ERKP.CFG that is there already.
    bool force = false;
    // The name and the company; asked for when none are given.
    std::optional<std::pair<std::string, std::string>> items;
};

// Writes ERKP.CFG in the current folder, in one step; the exit status: 0 once
// written, 2 for an item refused or a file there already, 1 when the file
// could not be written.
int setUp(const SetupRequest& request, platform::Files& files, platform::Prompt& prompt);

}  // namespace erkp::app
