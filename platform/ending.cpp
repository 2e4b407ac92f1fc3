#include "platform/ending.h"

#include "platform/failure.h"

namespace erkp::platform {

std::string complaint(std::string_view text) {
    std::string line(kCommandName);
    line += ": ";
    line += text;
    return line;
}

std::string endingNote(const Ending& ending, std::string_view folder) {
    if (ending.failure == 0) return {};
    const std::string where = folder.empty() ? std::string("the current folder") : std::string(folder);
    std::string text;
    if (ending.file.empty()) text = ending.message + " (failure " + std::to_string(ending.failure) + ")";
    else if (ending.failure == kFileNotFound) text = ending.file + " not found in " + where;
    else text = ending.file + " in " + where + ": " + ending.message;
    return complaint(text + "; see " + std::string(kCommandName) + "(1)");
}

}  // namespace erkp::platform
