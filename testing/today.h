// Today by the machine's clock, which the built program reads too: the date
// check takes this year's and next year's days only, so runs of the real
// program type today's date.
#pragma once

#include <ctime>
#include <string>

namespace erkp::testing {

struct Today {
    std::string typed;   // MM/DD/YY, as the user types it
    std::string dashed;  // MM-DD-YYYY, as the screens and the printout show it
    std::string code;    // MMDDYY, as the list file is named

    std::string listFile() const { return "TD" + code + ".DAT"; }
    std::string year() const { return code.substr(4); }  // YY

    static Today now() {
        const std::time_t t = std::time(nullptr);
        std::tm local{};
#ifdef _WIN32
        ::localtime_s(&local, &t);
#else
        ::localtime_r(&t, &local);
#endif
        char typed[16], dashed[16], code[16];
        std::strftime(typed, sizeof typed, "%m/%d/%y", &local);
        std::strftime(dashed, sizeof dashed, "%m-%d-%Y", &local);
        std::strftime(code, sizeof code, "%m%d%y", &local);
        return {typed, dashed, code};
    }
};

}  // namespace erkp::testing
