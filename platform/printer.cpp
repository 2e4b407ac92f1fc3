/*
 * Formats milliseconds as seconds, with a fraction only when one remains.
 */
#include "platform/printer.h"

namespace erkp::platform {

std::string patienceText(std::chrono::milliseconds patience) {
    const auto ms = patience.count();
    std::string text = std::to_string(ms / 1000);
    if (ms % 1000 != 0) {
        // Adding 1000 keeps leading zeros: 50 gives "1050", then "050", trimmed to "05".
        std::string fraction = std::to_string(1000 + ms % 1000).substr(1);
        while (fraction.back() == '0') fraction.pop_back();
        text += "." + fraction;
    }
    return text + " s";
}

}  // namespace erkp::platform
