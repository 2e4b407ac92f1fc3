#include "tools/svg_picture.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>

#include "platform/cp437.h"

namespace erkp::tools {

namespace {

// A cell is 9 by 16 pixels, as in the VGA text mode, drawn in half pixels
// so that every line of a box glyph falls on whole units.
constexpr int kCellWidth = 18, kCellHeight = 32;
constexpr int kBaseline = 24;
constexpr int kFontSize = 28;
constexpr const char* kFonts = "'DejaVu Sans Mono','Liberation Mono',Consolas,Menlo,monospace";

constexpr std::array<Rgb, 16> kVga = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                                      0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

constexpr Rgb kEdge = 0xAAAAAA;

std::string hex(Rgb colour) {
    char text[8];
    std::snprintf(text, sizeof text, "#%06X", static_cast<unsigned>(colour));
    return text;
}

struct Rect {
    int x, y, width, height;
};

void appendRect(std::string& path, const Rect& r) {
    if (r.width <= 0 || r.height <= 0) return;
    path += 'M' + std::to_string(r.x) + ' ' + std::to_string(r.y) + 'h' + std::to_string(r.width) + 'v' +
            std::to_string(r.height) + 'h' + std::to_string(-r.width) + 'z';
}

// ---------------------------------------------------------------- box glyphs

// The weight of each arm of a box glyph: 0 none, 1 single, 2 double.
struct Arms {
    int up, down, left, right;
};

// Code page 437 codes 179 to 218.
constexpr std::array<Arms, 40> kBoxArms = {{
    {1, 1, 0, 0}, {1, 1, 1, 0}, {1, 1, 2, 0}, {2, 2, 1, 0}, {0, 2, 1, 0}, {0, 1, 2, 0}, {2, 2, 2, 0},  // 179-185
    {2, 2, 0, 0}, {0, 2, 2, 0}, {2, 0, 2, 0}, {2, 0, 1, 0}, {1, 0, 2, 0}, {0, 1, 1, 0},                // 186-191
    {1, 0, 0, 1}, {1, 0, 1, 1}, {0, 1, 1, 1}, {1, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1},                // 192-197
    {1, 1, 0, 2}, {2, 2, 0, 1}, {2, 0, 0, 2}, {0, 2, 0, 2}, {2, 0, 2, 2}, {0, 2, 2, 2},                // 198-203
    {2, 2, 0, 2}, {0, 0, 2, 2}, {2, 2, 2, 2}, {1, 0, 2, 2}, {2, 0, 1, 1}, {0, 1, 2, 2},                // 204-209
    {0, 2, 1, 1}, {2, 0, 0, 1}, {1, 0, 0, 2}, {0, 1, 0, 2}, {0, 2, 0, 1}, {2, 2, 1, 1},                // 210-215
    {1, 1, 2, 2}, {1, 0, 1, 0}, {0, 1, 0, 1},                                                          // 216-218
}};

// Line centres within the cell, the gap of a double line, and half a line's width.
constexpr int kMidX = 9, kMidY = 15, kApart = 4, kHalf = 1;

// Where an arm ends towards the middle, along its own axis.  A single arm
// stops at the near line of a double one that runs through, or else at its
// far line; a line of a double arm turns at a corner with the crossing arm.
int singleReach(int acrossBefore, int acrossAfter, int middle, int toward) {
    if (std::max(acrossBefore, acrossAfter) == 2)
        return acrossBefore > 0 && acrossAfter > 0 ? middle - toward * kApart : middle + toward * kApart;
    return middle;
}

int doubleReach(int sameSide, int otherSide, int middle, int toward) {
    if (sameSide == 2) return middle - toward * kApart;
    if (otherSide == 2) return middle + toward * kApart;
    return middle;
}

void boxGlyph(std::string& path, int x0, int y0, const Arms& a) {
    auto across = [&](int from, int to, int y) {  // a horizontal line, from and to inclusive centres
        appendRect(path, {x0 + std::min(from, to), y0 + y - kHalf, std::abs(to - from), 2 * kHalf});
    };
    auto down = [&](int from, int to, int x) {
        appendRect(path, {x0 + x - kHalf, y0 + std::min(from, to), 2 * kHalf, std::abs(to - from)});
    };
    // Lines start at the cell's edge and reach one half width past the point
    // where they end, so that they meet the lines they join square.
    if (a.left == 1) across(0, singleReach(a.up, a.down, kMidX, 1) + kHalf, kMidY);
    if (a.right == 1) across(kCellWidth, singleReach(a.up, a.down, kMidX, -1) - kHalf, kMidY);
    if (a.up == 1) down(0, singleReach(a.left, a.right, kMidY, 1) + kHalf, kMidX);
    if (a.down == 1) down(kCellHeight, singleReach(a.left, a.right, kMidY, -1) - kHalf, kMidX);
    if (a.left == 2) {
        across(0, doubleReach(a.up, a.down, kMidX, 1) + kHalf, kMidY - kApart);
        across(0, doubleReach(a.down, a.up, kMidX, 1) + kHalf, kMidY + kApart);
    }
    if (a.right == 2) {
        across(kCellWidth, doubleReach(a.up, a.down, kMidX, -1) - kHalf, kMidY - kApart);
        across(kCellWidth, doubleReach(a.down, a.up, kMidX, -1) - kHalf, kMidY + kApart);
    }
    if (a.up == 2) {
        down(0, doubleReach(a.left, a.right, kMidY, 1) + kHalf, kMidX - kApart);
        down(0, doubleReach(a.right, a.left, kMidY, 1) + kHalf, kMidX + kApart);
    }
    if (a.down == 2) {
        down(kCellHeight, doubleReach(a.left, a.right, kMidY, -1) - kHalf, kMidX - kApart);
        down(kCellHeight, doubleReach(a.right, a.left, kMidY, -1) - kHalf, kMidX + kApart);
    }
}

// Appends the shape of a box glyph (179 to 218) or a block (219 to 223)
// over `cells` cells of the same glyph from x0 on.
void shape(std::string& path, std::uint8_t ch, int x0, int y0, int cells) {
    if (ch >= 179 && ch <= 218) {
        for (int i = 0; i < cells; ++i) boxGlyph(path, x0 + i * kCellWidth, y0, kBoxArms[ch - 179]);
        return;
    }
    // The PC's half blocks split a cell at its middle row and, across, after
    // the fourth of its nine pixel columns.
    const int width = cells * kCellWidth, half = kCellHeight / 2, left = kCellWidth * 4 / 9;
    switch (ch) {
        case 219: appendRect(path, {x0, y0, width, kCellHeight}); break;
        case 220: appendRect(path, {x0, y0 + half, width, half}); break;
        case 223: appendRect(path, {x0, y0, width, half}); break;
        case 221:
            for (int i = 0; i < cells; ++i) appendRect(path, {x0 + i * kCellWidth, y0, left, kCellHeight});
            break;
        case 222:
            for (int i = 0; i < cells; ++i) appendRect(path, {x0 + i * kCellWidth + left, y0, kCellWidth - left, kCellHeight});
            break;
        default: break;
    }
}

// The three shades are a dot pattern on the PC; a share of the ink shows them here.
const char* shadeOpacity(std::uint8_t ch) {
    switch (ch) {
        case 176: return "0.25";
        case 177: return "0.5";
        case 178: return "0.75";
        default: return nullptr;
    }
}

bool blank(std::uint8_t ch) { return ch == ' ' || ch == 0 || ch == 255; }

bool drawnAsShape(std::uint8_t ch) { return (ch >= 176 && ch <= 223); }

void appendEscaped(std::string& out, std::uint8_t ch) {
    switch (ch) {
        case '&': out += "&amp;"; return;
        case '<': out += "&lt;"; return;
        case '>': out += "&gt;"; return;
        default: platform::appendUtf8(out, platform::unicodeOf(ch));
    }
}

// Keeps colours in the order they are first met, so that the document
// comes out the same on every run.
template <typename T>
class ByColour {
public:
    T& operator[](Rgb colour) {
        auto it = std::find_if(items_.begin(), items_.end(), [&](const auto& item) { return item.first == colour; });
        if (it != items_.end()) return it->second;
        return items_.emplace_back(colour, T{}).second;
    }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    std::vector<std::pair<Rgb, T>> items_;
};

}  // namespace

Rgb vgaColour(int code) { return kVga[static_cast<std::size_t>(code & 15)]; }

Grid screenGrid(const platform::TextBuffer& screen, const platform::TextCursor& cursor) {
    Grid grid{platform::kColumns, platform::kRows, {}, std::nullopt, false};
    grid.squares.reserve(screen.size());
    for (const platform::Cell& cell : screen)
        grid.squares.push_back({cell.ch, vgaColour(cell.attr & 0x0F), vgaColour((cell.attr >> 4) & 0x07)});
    if (cursor.visible) grid.cursor = cursor;
    return grid;
}

Grid sheetGrid(std::string_view printerBytes) {
    constexpr int kWidth = 80;
    // The two blank lines the printout starts with, repeated under it.
    constexpr int kBottomMargin = 2;
    std::vector<std::string> lines(1, std::string(kWidth, ' '));
    std::size_t line = 0;
    int column = 0;
    for (char c : printerBytes) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte == '\f') break;
        if (byte == '\r') {
            column = 0;
        } else if (byte == '\n') {
            if (++line == lines.size()) lines.emplace_back(kWidth, ' ');
        } else if (byte >= 32 && column < kWidth) {
            lines[line][static_cast<std::size_t>(column++)] = c;
        }
    }
    lines.resize(line + kBottomMargin, std::string(kWidth, ' '));

    Grid grid{kWidth, static_cast<int>(lines.size()), {}, std::nullopt, true};
    for (const std::string& text : lines)
        for (char c : text) grid.squares.push_back({static_cast<std::uint8_t>(c), 0x000000, 0xFFFFFF});
    return grid;
}

std::string svgOf(const Grid& grid, std::string_view title) {
    const int width = grid.columns * kCellWidth, height = grid.rows * kCellHeight;

    // The commonest background fills the picture; runs of the others lie on it.
    std::map<Rgb, int> counts;
    for (const Square& s : grid.squares) ++counts[s.paper];
    Rgb ground = grid.squares.empty() ? 0x000000 : grid.squares.front().paper;
    for (const auto& [colour, n] : counts)
        if (n > counts[ground]) ground = colour;

    ByColour<std::string> papers, inks;
    ByColour<std::string> shades[3];
    for (int r = 1; r <= grid.rows; ++r) {
        const int y = (r - 1) * kCellHeight;
        for (int c = 1; c <= grid.columns;) {
            const Rgb paper = grid.at(r, c).paper;
            int end = c;
            while (end <= grid.columns && grid.at(r, end).paper == paper) ++end;
            if (paper != ground) appendRect(papers[paper], {(c - 1) * kCellWidth, y, (end - c) * kCellWidth, kCellHeight});
            c = end;
        }
        for (int c = 1; c <= grid.columns;) {
            const Square& s = grid.at(r, c);
            // A run of one glyph in one ink is drawn at once: one rectangle for blocks and shades.
            int n = 1;
            while (c + n <= grid.columns && grid.at(r, c + n).ch == s.ch && grid.at(r, c + n).ink == s.ink) ++n;
            const int x = (c - 1) * kCellWidth;
            if (shadeOpacity(s.ch)) appendRect(shades[s.ch - 176][s.ink], {x, y, n * kCellWidth, kCellHeight});
            else if (drawnAsShape(s.ch)) shape(inks[s.ink], s.ch, x, y, n);
            c += n;
        }
    }
    if (grid.cursor) {
        // The PC's cursor: the two bottom scan lines of the cell, in its ink.
        const platform::TextCursor& at = *grid.cursor;
        appendRect(inks[grid.at(at.row, at.column).ink],
                   {(at.column - 1) * kCellWidth, at.row * kCellHeight - 4, kCellWidth, 4});
    }

    std::string svg;
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width / 2) + "\" height=\"" +
           std::to_string(height / 2) + "\" viewBox=\"0 0 " + std::to_string(width) + ' ' + std::to_string(height) +
           "\" role=\"img\">\n";
    svg += "<title>";
    for (char c : title) appendEscaped(svg, static_cast<std::uint8_t>(c));
    svg += "</title>\n";

    svg += "<g shape-rendering=\"crispEdges\">\n";
    svg += "<rect width=\"" + std::to_string(width) + "\" height=\"" + std::to_string(height) + "\" fill=\"" +
           hex(ground) + "\"/>\n";
    for (const auto& [colour, d] : papers) svg += "<path fill=\"" + hex(colour) + "\" d=\"" + d + "\"/>\n";
    for (int i = 0; i < 3; ++i)
        for (const auto& [colour, d] : shades[i])
            svg += "<path fill=\"" + hex(colour) + "\" fill-opacity=\"" + shadeOpacity(static_cast<std::uint8_t>(176 + i)) +
                   "\" d=\"" + d + "\"/>\n";
    for (const auto& [colour, d] : inks) svg += "<path fill=\"" + hex(colour) + "\" d=\"" + d + "\"/>\n";
    if (grid.edged)
        svg += "<rect x=\"1\" y=\"1\" width=\"" + std::to_string(width - 2) + "\" height=\"" +
               std::to_string(height - 2) + "\" fill=\"none\" stroke=\"" + hex(kEdge) + "\" stroke-width=\"2\"/>\n";
    svg += "</g>\n";

    // One text element a character, centred in its cell: lists of x
    // positions in one element are not drawn alike by every viewer.
    svg += "<g font-family=\"" + std::string(kFonts) + "\" font-size=\"" + std::to_string(kFontSize) +
           "\" text-anchor=\"middle\">\n";
    for (int r = 1; r <= grid.rows; ++r) {
        ByColour<std::string> texts;
        for (int c = 1; c <= grid.columns; ++c) {
            const Square& s = grid.at(r, c);
            if (blank(s.ch) || drawnAsShape(s.ch)) continue;
            std::string& text = texts[s.ink];
            text += "<text x=\"" + std::to_string((c - 1) * kCellWidth + kCellWidth / 2) + "\">";
            appendEscaped(text, s.ch);
            text += "</text>";
        }
        for (const auto& [colour, text] : texts)
            svg += "<g transform=\"translate(0 " + std::to_string((r - 1) * kCellHeight + kBaseline) + ")\" fill=\"" +
                   hex(colour) + "\">" + text + "</g>\n";
    }
    svg += "</g>\n</svg>\n";
    return svg;
}

}  // namespace erkp::tools
