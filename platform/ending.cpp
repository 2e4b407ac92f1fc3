/*
 * Words the lines for standard error; both the ending's note and the gathered notes get their
 * prefix from complaint().
 */
#include "platform/ending.h"

#include <algorithm>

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
    // The ending's own folder takes precedence over the current one passed in.
    if (!ending.folder.empty()) folder = ending.folder;
    const std::string where = folder.empty() ? std::string("the current folder") : std::string(folder);
    std::string text;
    if (ending.file.empty()) text = ending.message + " (failure " + std::to_string(ending.failure) + ")";
    else if (ending.failure == kFileNotFound) text = ending.file + " not found in " + where;
    else text = ending.file + " in " + where + ": " + ending.message;
    return complaint(text + "; see " + std::string(kCommandName) + "(1)");
}

// Told texts stay in the list, so a repeat is dropped even after take().
void Notes::add(std::string text) {
    if (std::find(noted_.begin(), noted_.end(), text) == noted_.end()) noted_.push_back(std::move(text));
}

std::vector<std::string> Notes::take() {
    std::vector<std::string> lines;
    // With two notes told, told_ is 2; a third added later is all the next call returns.
    for (; told_ < noted_.size(); ++told_) lines.push_back(complaint(noted_[told_]));
    return lines;
}

}  // namespace erkp::platform
