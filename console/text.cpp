/*
 * Cuts, builds and converts short texts without keeping state; unusable positions or digits give
 * an empty text or 0. A number with an & prefix goes to a digit loop in base 16 or 8, any other to
 * a decimal scan.
 */
#include "console/text.h"

namespace erkp::console {

std::string_view piece(std::string_view text, std::size_t p, std::size_t n) {
    // Without this test p - 1 would wrap at 0, and substr would throw for a p well past the end.
    if (p == 0 || p > text.size()) return {};
    return text.substr(p - 1, n);
}

std::string copies(std::size_t n, unsigned char code) { return std::string(n, static_cast<char>(code)); }

std::string character(unsigned char code) { return copies(1, code); }

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

int digitValue(char c, int base) {
    int v = -1;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    // The base decides which digits count: '8' gives 8 in base 16 but -1 in base 8.
    return v < base ? v : -1;
}

// Stops at the first non-digit, blanks included: "1F" in base 16 gives 1 * 16 + 15 = 31.
double radixValue(std::string_view digits, int base) {
    double value = 0;
    for (char c : digits) {
        int d = digitValue(c, base);
        if (d < 0) break;
        value = value * base + d;
    }
    return value;
}

}  // namespace

double numericValue(std::string_view text) {
    std::size_t i = 0;
    auto skipSpace = [&] {
        while (i < text.size() && isSpace(text[i])) ++i;
    };
    skipSpace();
    if (i + 1 < text.size() && text[i] == '&') {
        char kind = text[i + 1];
        if (kind == 'H' || kind == 'h') return radixValue(text.substr(i + 2), 16);
        if (kind == 'O' || kind == 'o') return radixValue(text.substr(i + 2), 8);
        // No letter to step over here, so "&17" passes "17" and gives 15.
        return radixValue(text.substr(i + 1), 8);
    }
    if (i < text.size() && text[i] == '&') return 0;

    double sign = 1;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-') sign = -1;
        ++i;
    }
    double value = 0;
    double scale = 0;  // 0 before the point, then the weight of the next fraction digit
    for (;;) {
        // Skipping before each character makes "1 2" read as 12.
        skipSpace();
        if (i >= text.size()) break;
        char c = text[i];
        if (c >= '0' && c <= '9') {
            if (scale == 0) {
                value = value * 10 + (c - '0');
            } else {
                // For "1.25", value goes 1, 1.2, 1.25 while scale falls from 0.1 to 0.01.
                value += (c - '0') * scale;
                scale /= 10;
            }
        } else if (c == '.' && scale == 0) {
            scale = 0.1;
        } else {
            // A second point also ends the number, as scale is no longer 0.
            break;
        }
        ++i;
    }
    return sign * value;
}

std::string numberText(long number) { return std::to_string(number); }

}  // namespace erkp::console
