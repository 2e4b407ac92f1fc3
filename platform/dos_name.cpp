#include "platform/dos_name.h"

#include <algorithm>

#include "platform/failure.h"

namespace erkp::platform {

namespace {

// A separator would let a list code typed as a date (1/1/26) name a file
// outside the current directory.
constexpr std::string_view kRefused = "\"+,:;<=>[]|/\\";

bool refused(char c) {
    return static_cast<unsigned char>(c) < 32 || kRefused.find(c) != std::string_view::npos;
}

}  // namespace

void checkDosName(std::string_view name) {
    bool bad = name.empty() || name == "." || std::any_of(name.begin(), name.end(), refused) ||
               std::count(name.begin(), name.end(), '.') > 1;
    if (bad) throw Failure(kBadFileName);
}

}  // namespace erkp::platform
