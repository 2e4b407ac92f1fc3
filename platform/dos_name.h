// The one check every file service makes of a name before the host sees it.
#pragma once

#include <string_view>

namespace erkp::platform {

// Throws Failure 64 "Bad file name" unless the name is a plain DOS file name:
// not empty, no character below 32, none of " + , : ; < = > [ ] |, no path
// separator, at most one point, and not the point alone.  Names longer than
// 8.3 are kept whole rather than cut down as DOS did, so that two different
// names never reach one file.
void checkDosName(std::string_view name);

}  // namespace erkp::platform
