/*
 * Prints the report line by line to standard output and keeps the tallies a closing summary needs:
 * goals judged, goals missed and figures not measured. The free functions below turn raw numbers
 * into the short texts that fill its columns.
 */
#include "bench/figures.h"

#include <cmath>
#include <cstdio>

namespace erkp::bench {

// Looks the name up with find, so asking for a benchmark that did not run adds no entry that has()
// would then report.
std::optional<double> Timings::operator[](const std::string& name) const {
    auto it = seconds_.find(name);
    if (it == seconds_.end()) return std::nullopt;
    return it->second;
}

void Figures::section(std::string_view title) {
    // Kept because goal() puts it before each missed label, which is read later without its
    // section.
    title_ = title;
    std::printf("\n%.*s\n", static_cast<int>(title.size()), title.data());
}

void Figures::line(std::string_view label, std::string_view value) {
    // A string_view need not end in a null, hence the explicit lengths.
    std::printf("  %-52.*s %.*s\n", static_cast<int>(label.size()), label.data(), static_cast<int>(value.size()),
                value.data());
}

void Figures::goal(std::string_view label, std::string_view value, std::string_view target, bool holds) {
    ++goals_;
    std::printf("  %-52.*s %-18.*s goal %-12.*s %s\n", static_cast<int>(label.size()), label.data(),
                static_cast<int>(value.size()), value.data(), static_cast<int>(target.size()), target.data(),
                holds ? "holds" : "MISSED");
    if (!holds) missed_.push_back(title_ + ": " + std::string(label) + " " + std::string(value));
}

// Counts as neither a goal nor a miss.
void Figures::missing(std::string_view label, std::string_view why) {
    ++unmeasured_;
    line(label, "not measured: " + std::string(why));
}

std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Picks the largest unit that gives at least 1, and drops the decimals from 100 ms or 100 us up:
// 0.0025 gives "2.50 ms", 0.25 gives "250 ms".
std::string duration(double seconds) {
    if (seconds >= 1) return fixed(seconds, 2) + " s";
    if (seconds >= 1e-3) return fixed(seconds * 1e3, seconds >= 0.1 ? 0 : 2) + " ms";
    if (seconds >= 1e-6) return fixed(seconds * 1e6, seconds >= 1e-4 ? 0 : 2) + " us";
    return fixed(seconds * 1e9, 1) + " ns";
}

std::string bytes(double count) {
    if (count >= 1024.0 * 1024) return fixed(count / (1024.0 * 1024), 1) + " MiB";
    if (count >= 1024.0) return fixed(count / 1024.0, 1) + " KiB";
    return fixed(count, 0) + " B";
}

std::string grouped(long long count) {
    const std::string digits = std::to_string(std::llabs(count));
    std::string out = count < 0 ? "-" : "";
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits left are a multiple of three: 1234567 gets one at i = 1
        // and i = 4, giving 1,234,567.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::string ratio(double value) {
    // Division by a zero measurement gives infinity or NaN, shown as a dash.
    if (!std::isfinite(value)) return "-";
    return fixed(value, value >= 100 ? 0 : value >= 10 ? 1 : 2) + "x";
}

}  // namespace erkp::bench
