#pragma once

#include <string_view>

namespace erkp::console {

// The message the fatal error report shows for a failure number.
std::string_view failureMessage(int number);

}  // namespace erkp::console
