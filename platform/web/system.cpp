/*
 * Refuses every directory change and program start by throwing a Failure, whatever the name.
 */
#include "platform/web/system.h"

#include "platform/failure.h"

namespace erkp::platform {

void WebSystem::changeDirectory(std::string_view) { throw Failure(kPathNotFound); }

void WebSystem::startProgram(std::string_view) { throw Failure(kFileNotFound); }

}  // namespace erkp::platform
