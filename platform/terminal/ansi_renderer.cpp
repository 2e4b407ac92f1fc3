#include "platform/terminal/ansi_renderer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "platform/cp437.h"

namespace erkp::platform {

namespace {

// The VGA text palette, in PC colour order.
constexpr std::array<std::array<int, 3>, 16> kVga = {{
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
}};

constexpr std::string_view kAutowrapOff = "\x1b[?7l";
constexpr std::string_view kAutowrapOn = "\x1b[?7h";
// The longest relative move within a row, "\x1b[79C": no skip costs more.
constexpr std::size_t kLongestMove = 5;

// The PC orders its colours blue-green-red from bit 0, SGR red-green-blue.
int sgrColour(int pc) { return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2); }

void appendNumber(std::string& out, int n) { out += std::to_string(n); }

void appendRgb(std::string& out, int selector, int colour) {
    appendNumber(out, selector);
    out += ";2";
    for (int component : kVga[colour]) {
        out += ';';
        appendNumber(out, component);
    }
}

int foregroundOf(std::uint8_t attr) { return attr & 0x0F; }
int backgroundOf(std::uint8_t attr) { return (attr >> 4) & 0x07; }
bool blinks(std::uint8_t attr) { return (attr & 0x80) != 0; }

// Codes 0 and 32 both show as a blank.
bool isBlank(Cell cell) { return cell.ch == ' ' || cell.ch == 0; }

// Whether an erase made in these colours leaves exactly this cell.  Nothing
// is erased in a blinking attribute: the Linux console erases with the blink
// bit too, which many of its fonts show as a bright background.
bool erasedAs(Cell cell, std::uint8_t attr) { return !blinks(attr) && cell.attr == attr && isBlank(cell); }

std::size_t glyphBytes(std::uint8_t code) {
    const char32_t u = unicodeOf(code);
    return u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
}

// Esc [ n final, with n left out where it is 1, the default.
void appendCsi(std::string& out, int n, char final) {
    out += "\x1b[";
    if (n != 1) appendNumber(out, n);
    out += final;
}

// The shortest move along a row from one known column to another.
std::string alongRow(int from, int to) {
    std::string best;
    if (to == from) return best;
    if (to == 1) return "\r";
    best = "\x1b[";
    appendNumber(best, to);
    best += 'G';
    std::string relative;
    if (to > from) appendCsi(relative, to - from, 'C');
    else if (from - to <= 3) relative.assign(static_cast<std::size_t>(from - to), '\b');
    else appendCsi(relative, from - to, 'D');
    return relative.size() < best.size() ? relative : best;
}

std::string absoluteMove(int row, int column) {
    std::string out = "\x1b[";
    if (row != 1 || column != 1) appendNumber(out, row);
    if (column != 1) {
        out += ';';
        appendNumber(out, column);
    }
    out += 'H';
    return out;
}

// The attribute of the most blanks that an erase can leave, if any.
template <typename Cells>
std::optional<std::uint8_t> commonestErasable(const Cells& cells, std::size_t from, std::size_t to) {
    std::array<std::uint16_t, 256> count{};
    std::optional<std::uint8_t> best;
    for (std::size_t i = from; i < to; ++i) {
        const Cell cell = cells[i];
        if (!erasedAs(cell, cell.attr)) continue;
        if (++count[cell.attr] > (best ? count[*best] : 0)) best = cell.attr;
    }
    return best;
}

}  // namespace

ColourDepth colourDepthFor(const char* colorterm, const char* sty) {
    if (sty) return ColourDepth::Sixteen;
    if (colorterm && (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0))
        return ColourDepth::TrueColour;
    return ColourDepth::Sixteen;
}

Erasing erasingFor(const char* term, const char* sty) {
    if (!term || sty) return Erasing::Unknown;
    const std::string_view name(term);
    for (std::string_view known : {"xterm", "vte", "gnome", "konsole", "rxvt", "linux", "tmux", "alacritty", "st-"})
        if (name.starts_with(known)) return Erasing::InColour;
    return name == "st" ? Erasing::InColour : Erasing::Unknown;
}

void AnsiRenderer::appendForeground(int colour, std::string& out) const {
    if (depth_ == ColourDepth::TrueColour) appendRgb(out, 38, colour);
    else appendNumber(out, (colour < 8 ? 30 : 90) + sgrColour(colour & 7));
}

void AnsiRenderer::appendBackground(int colour, std::string& out) const {
    if (depth_ == ColourDepth::TrueColour) appendRgb(out, 48, colour);
    else appendNumber(out, 40 + sgrColour(colour));
}

void AnsiRenderer::setAttribute(Pen& pen, std::uint8_t attr, std::string& out) const {
    if (pen.attr == attr) return;
    // Both colours in 24-bit colour take ten parameters, the most that one
    // sequence may hold (mlterm drops a longer one whole): the reset and the
    // blink then go in a sequence of their own.
    const bool coloursFill = depth_ == ColourDepth::TrueColour;
    out += "\x1b[";
    if (!pen.attr) {
        // Nothing known of the terminal's state: reset, then set it all.
        out += '0';
        if (coloursFill && blinks(attr)) out += ";5";
        out += coloursFill ? "m\x1b[" : ";";
        appendForeground(foregroundOf(attr), out);
        out += ';';
        appendBackground(backgroundOf(attr), out);
        if (!coloursFill && blinks(attr)) out += ";5";
    } else {
        bool first = true;
        auto separate = [&] {
            if (!first) out += ';';
            first = false;
        };
        if (foregroundOf(attr) != foregroundOf(*pen.attr)) {
            separate();
            appendForeground(foregroundOf(attr), out);
        }
        if (backgroundOf(attr) != backgroundOf(*pen.attr)) {
            separate();
            appendBackground(backgroundOf(attr), out);
        }
        if (blinks(attr) != blinks(*pen.attr)) {
            if (coloursFill && foregroundOf(attr) != foregroundOf(*pen.attr) &&
                backgroundOf(attr) != backgroundOf(*pen.attr))
                out += "m\x1b[";
            else
                separate();
            out += blinks(attr) ? "5" : "25";
        }
    }
    out += 'm';
    pen.attr = attr;
}

namespace {

// The cursor's moves: the shortest of an absolute move, a move along the
// row, and a few rows down or up and then along.  Unless a line feed is
// known to be plain, it is used only after a carriage return, which gives
// column 1 whatever the terminal makes of a line feed.
template <typename Pen>
void moveTo(Pen& pen, int row, int column, bool plainLineFeed, std::string& out) {
    if (pen.row == row && pen.column == column) return;
    std::string best = absoluteMove(row, column);
    auto consider = [&best](std::string candidate) {
        if (candidate.size() < best.size()) best = std::move(candidate);
    };
    if (pen.row == row) {
        consider(alongRow(pen.column, column));
    } else if (pen.row != 0) {
        const int rows = row > pen.row ? row - pen.row : pen.row - row;
        std::string vertical;
        appendCsi(vertical, rows, row > pen.row ? 'B' : 'A');
        consider(vertical + alongRow(pen.column, column));
        if (row > pen.row && rows <= 2) consider("\r" + std::string(static_cast<std::size_t>(rows), '\n') + alongRow(1, column));
        if (plainLineFeed && row > pen.row && rows <= 4)
            consider(std::string(static_cast<std::size_t>(rows), '\n') + alongRow(pen.column, column));
    }
    out += best;
    pen.row = row;
    pen.column = column;
}

// The cursor along its row to column `to` by writing the cells on the way,
// when they are all in the colours set and that is shorter than a move.
// Says whether it did.
template <typename Pen>
bool writeOnTheWay(Pen& pen, int row, const Cell* rowCells, int to, std::string& out) {
    if (pen.row != row || pen.column == 0 || pen.column >= to || !pen.attr) return false;
    std::size_t bytes = 0;
    int c = pen.column;
    for (; c < to && rowCells[c - 1].attr == *pen.attr && bytes < kLongestMove; ++c) bytes += glyphBytes(rowCells[c - 1].ch);
    if (c != to || bytes >= alongRow(pen.column, to).size()) return false;
    for (c = pen.column; c < to; ++c) appendUtf8(out, unicodeOf(rowCells[c - 1].ch));
    pen.column = to;
    return true;
}

}  // namespace

AnsiRenderer::AnsiRenderer(ColourDepth depth, Erasing erasing) : depth_(depth), erasing_(erasing) {
    // Room for the largest frame, so that drawing one takes no memory.
    bestFrame_.reserve(32 * 1024);
    trialFrame_.reserve(32 * 1024);
    bestRow_.reserve(2 * 1024);
    trialRow_.reserve(2 * 1024);
    cursorTrial_.reserve(256);
}

bool AnsiRenderer::Pass::draws(Cell cell) const {
    if (isBlank(cell)) return !only;
    return only ? cell.attr == *only : !later.holds(cell.attr);
}

void AnsiRenderer::planRow(const Cell* target, int row, RowShown& shown, const Pass& pass,
                           int eraseFrom, std::uint8_t eraseAttr, bool eraseBelow, Pen& pen,
                           std::string& out) const {
    const bool erases = erasing_ == Erasing::InColour && !pass.only;
    auto at0 = [](int column) { return static_cast<std::size_t>(column - 1); };
    auto toDo = [&](int column) { return !shown[at0(column)] && pass.draws(target[column - 1]); };
    auto nextToDo = [&](int from) {
        while (from <= kColumns && !toDo(from)) ++from;
        if (eraseFrom != 0 && eraseFrom < from) from = eraseFrom;
        return from;
    };

    for (int at = nextToDo(1); at <= kColumns; at = nextToDo(at)) {
        const int from = pen.column;
        if (writeOnTheWay(pen, row, target, at, out))
            for (int c = from; c < at; ++c) shown[at0(c)] = true;
        moveTo(pen, row, at, plainLineFeed_, out);

        if (at == eraseFrom) {
            setAttribute(pen, eraseAttr, out);
            out += eraseBelow ? "\x1b[J" : "\x1b[K";
            for (int c = at; c <= kColumns; ++c) shown[at0(c)] = erasedAs(target[c - 1], eraseAttr);
            eraseFrom = 0;
            continue;
        }

        const Cell cell = target[at - 1];
        if (erases && erasedAs(cell, cell.attr)) {
            // A run of such blanks: erased, or written, whichever is shorter
            // with the move to the next cell to draw.
            const int runEnd = eraseFrom != 0 ? eraseFrom - 1 : kColumns;
            int last = at;
            for (int c = at; c <= runEnd && erasedAs(target[c - 1], cell.attr); ++c)
                if (toDo(c)) last = c;
            int after = last + 1;
            while (after <= kColumns && !toDo(after)) ++after;
            if (eraseFrom != 0 && eraseFrom < after) after = eraseFrom;
            std::string erase;
            appendCsi(erase, last - at + 1, 'X');
            const std::size_t eraseCost = erase.size() + (after <= kColumns ? alongRow(at, after).size() : 0);
            std::size_t writeCost = static_cast<std::size_t>(last - at + 1);
            if (after <= kColumns) writeCost += alongRow(last + 1, after).size();
            if (last == kColumns && !pen.lastColumn) writeCost += kAutowrapOff.size() + kAutowrapOn.size();
            if (eraseCost < writeCost) {
                setAttribute(pen, cell.attr, out);
                out += erase;
                for (int c = at; c <= last; ++c) shown[at0(c)] = true;
                at = last + 1;
                continue;
            }
        }

        setAttribute(pen, cell.attr, out);
        appendUtf8(out, unicodeOf(cell.ch));
        shown[at0(at)] = true;
        if (at < kColumns) {
            ++pen.column;
        } else {
            // Column 80 may be the terminal's last or not: the cursor's
            // place is no longer known.
            pen.row = 0;
            pen.column = 0;
            pen.lastColumn = true;
        }
        ++at;
    }
}

std::optional<AnsiRenderer::Tail> AnsiRenderer::tailOf(const TextBuffer& cells, const Shown& shown) const {
    const std::size_t used = static_cast<std::size_t>(rows_) * kColumns;
    const std::uint8_t attr = cells[used - 1].attr;
    if (!erasedAs(cells[used - 1], attr)) return std::nullopt;
    std::size_t from = used;
    while (from > 0 && (!shown[from - 1] || erasedAs(cells[from - 1], attr))) --from;
    while (from < used && shown[from]) ++from;
    // Worth it only where it spares erasing rows below its own.
    bool spares = false;
    for (std::size_t i = (from / kColumns + 1) * kColumns; i < used && !spares; ++i)
        spares = !shown[i] && erasedAs(cells[i], attr);
    if (!spares) return std::nullopt;
    return Tail{static_cast<int>(from / kColumns) + 1, static_cast<int>(from % kColumns) + 1, attr};
}

void AnsiRenderer::planFrame(const TextBuffer& cells, Shown& shown, const Deferral& deferred,
                             const std::optional<Tail>& tail, Pen& pen, std::string& out, std::size_t budget) {
    std::array<Pass, 4> passes{};
    std::size_t count = 0;
    if (deferred.first) passes[count++].only = deferred.first;
    for (std::size_t p = 0; p <= deferred.count; ++p) {
        // Each pass leaves what the later ones draw.
        Pass& pass = passes[count++];
        for (std::size_t i = p; i < deferred.count; ++i) pass.later.attrs[pass.later.count++] = deferred.attrs[i];
    }
    const std::size_t used = static_cast<std::size_t>(rows_) * kColumns;
    for (std::size_t k = 0; k < count; ++k) {
        const Pass& pass = passes[k];
        const bool eraseRows = erasing_ == Erasing::InColour && terminalColumns_ == kColumns && !pass.only;
        // The display's tail is erased in the first pass that erases.
        const bool erasesTail = tail && !pass.only && (k == 0 || passes[k - 1].only);
        for (int row = 1; row <= rows_; ++row) {
            const Cell* target = &cells[cellIndex(row, 1)];
            bool* rowShown = &shown[cellIndex(row, 1)];
            RowShown before;
            std::copy(rowShown, rowShown + kColumns, before.begin());
            auto toDo = [&](int column) {
                return !before[static_cast<std::size_t>(column - 1)] && pass.draws(target[column - 1]);
            };
            const bool tailHere = erasesTail && row == tail->row;
            int firstToDo = 1;
            while (firstToDo <= kColumns && !toDo(firstToDo)) ++firstToDo;
            if (firstToDo > kColumns && !tailHere) continue;

            // The row as it is, or erased to its end from where its tail of
            // blanks begins, or from its first cell to draw on in its
            // commonest blank.
            struct Variant {
                int from = 0;
                std::uint8_t attr = 0;
            };
            std::array<Variant, 3> variants{};
            std::size_t variantCount = 1;
            if (tailHere) {
                variants[0] = {tail->column, tail->attr};
            } else if (eraseRows) {
                const Cell lastCell = target[kColumns - 1];
                if (erasedAs(lastCell, lastCell.attr)) {
                    int blanksFrom = kColumns;
                    while (blanksFrom > firstToDo && erasedAs(target[blanksFrom - 2], lastCell.attr)) --blanksFrom;
                    while (blanksFrom <= kColumns && before[static_cast<std::size_t>(blanksFrom - 1)]) ++blanksFrom;
                    if (blanksFrom <= kColumns) variants[variantCount++] = {blanksFrom, lastCell.attr};
                }
                const std::optional<std::uint8_t> commonest =
                    commonestErasable(target, static_cast<std::size_t>(firstToDo - 1), kColumns);
                if (commonest && (variantCount == 1 || variants[1].from != firstToDo || variants[1].attr != *commonest))
                    variants[variantCount++] = {firstToDo, *commonest};
            }

            RowShown bestShown{};
            Pen bestPen;
            for (std::size_t v = 0; v < variantCount; ++v) {
                RowShown trial = before;
                Pen p = pen;
                trialRow_.clear();
                planRow(target, row, trial, pass, variants[v].from, variants[v].attr, tailHere, p, trialRow_);
                if (v == 0 || trialRow_.size() < bestRow_.size()) {
                    std::swap(bestRow_, trialRow_);
                    bestShown = trial;
                    bestPen = p;
                }
            }
            out += bestRow_;
            pen = bestPen;
            std::copy(bestShown.begin(), bestShown.end(), rowShown);
            if (tailHere)
                for (std::size_t i = cellIndex(row + 1, 1); i < used; ++i) shown[i] = erasedAs(cells[i], tail->attr);
            if (out.size() >= budget) return;
        }
    }
}

void AnsiRenderer::render(const TextBuffer& cells, const TextCursor& cursor, std::string& out) {
    const bool full = !drawn_;
    Shown fromDrawn{};
    std::size_t changed = 0, firstChanged = 0, lastChanged = 0;
    std::array<std::uint16_t, 256> glyphs{};
    const std::size_t used = static_cast<std::size_t>(rows_) * kColumns;
    for (std::size_t i = 0; i < used; ++i) {
        fromDrawn[i] = !full && (*drawn_)[i] == cells[i];
        if (fromDrawn[i]) continue;
        if (changed++ == 0) firstChanged = i;
        lastChanged = i;
        if (!isBlank(cells[i])) ++glyphs[cells[i].attr];
    }

    // Every plan is tried with nothing deferred, and, when much changes, with
    // the glyphs of one or two of the commonest attributes left for passes
    // of their own, in either order.
    std::array<std::uint8_t, 6> commonest{};
    std::size_t common = 0;
    if (changed >= kColumns) {
        for (; common < commonest.size(); ++common) {
            int most = 0;
            for (int a = 0; a < 256; ++a) {
                if (glyphs[static_cast<std::size_t>(a)] > most) {
                    most = glyphs[static_cast<std::size_t>(a)];
                    commonest[common] = static_cast<std::uint8_t>(a);
                }
            }
            if (most == 0) break;
            glyphs[commonest[common]] = 0;
        }
    }
    std::array<Deferral, 1 + 6 + 6 * 5> deferrals{};
    std::size_t plans = 1;
    for (std::size_t a = 0; a < common; ++a) {
        deferrals[plans++] = {{commonest[a]}, 1, std::nullopt};
        for (std::size_t b = 0; b < common; ++b)
            if (b != a) deferrals[plans++] = {{commonest[a], commonest[b]}, 2, std::nullopt};
    }

    // An erase of the display, whole or from a cell on, also clears what
    // lies beyond 80 columns and the rows drawn.
    const bool eraseDisplay = terminalColumns_ == kColumns && terminalRows_ == rows_;
    std::optional<Tail> screenTail;
    // Erasing the display's tail pays only where the changes reach below a
    // row of their own: not for a typed key.
    if (erasing_ == Erasing::InColour && eraseDisplay && !full && lastChanged / kColumns > firstChanged / kColumns)
        screenTail = tailOf(cells, fromDrawn);

    bool planned = false;
    std::size_t bestCost = 0, bestPrefix = 0;
    Pen bestPen;
    auto consider = [&](std::optional<std::uint8_t> erasedIn, Deferral deferred, bool setFirst,
                        bool withTail) -> std::size_t {
        trialFrame_.clear();
        Pen pen;
        Shown shown{};
        if (erasedIn) {
            pen = full ? Pen{} : pen_;
            setAttribute(pen, *erasedIn, trialFrame_);
            trialFrame_ += "\x1b[2J";
            for (std::size_t i = 0; i < cells.size(); ++i) shown[i] = erasedAs(cells[i], *erasedIn);
        } else if (full) {
            // Nothing known: from a display cleared in the default colours.
            trialFrame_ = "\x1b[0m\x1b[H\x1b[2J";
            pen = Pen{std::nullopt, 1, 1, false};
        } else {
            pen = pen_;
            shown = fromDrawn;
        }
        pen.lastColumn = false;
        if (setFirst) {
            // The glyphs in the colours set, if they are to be drawn, first.
            if (!pen.attr || deferred.holds(*pen.attr)) return SIZE_MAX;
            bool any = false;
            for (std::size_t i = 0; i < used && !any; ++i)
                any = !shown[i] && cells[i].attr == *pen.attr && !isBlank(cells[i]);
            if (!any) return SIZE_MAX;
            deferred.first = pen.attr;
        }
        std::optional<Tail> tail;
        if (withTail) {
            if (erasedIn || !screenTail) return SIZE_MAX;
            tail = screenTail;
        }
        const std::size_t prefix = trialFrame_.size();
        planFrame(cells, shown, deferred, tail, pen, trialFrame_, planned ? bestCost : SIZE_MAX);
        const std::size_t cost = trialFrame_.size() + (pen.lastColumn ? kAutowrapOff.size() + kAutowrapOn.size() : 0) +
                                 cursorCost(cells, cursor, pen);
        if (!planned || cost < bestCost) {
            std::swap(bestFrame_, trialFrame_);
            planned = true;
            bestCost = cost;
            bestPrefix = prefix;
            bestPen = pen;
        }
        return cost;
    };
    // Every deferral as it is; the colours set drawn first and the display's
    // tail erased only with the few that came out best, which spares the
    // time of trying them all.
    auto considerAll = [&](std::optional<std::uint8_t> erasedIn) {
        std::array<std::pair<std::size_t, std::size_t>, deferrals.size()> costs{};
        for (std::size_t d = 0; d < plans; ++d) costs[d] = {consider(erasedIn, deferrals[d], false, false), d};
        const std::size_t best = std::min<std::size_t>(10, plans);
        std::partial_sort(costs.begin(), costs.begin() + best, costs.begin() + plans);
        for (std::size_t k = 0; k < best; ++k) {
            const Deferral& deferred = deferrals[costs[k].second];
            consider(erasedIn, deferred, true, false);
            consider(erasedIn, deferred, false, true);
            consider(erasedIn, deferred, true, true);
        }
    };
    considerAll(std::nullopt);

    // Or the whole display erased in the colours of most of its blanks,
    // unless what is left to draw then takes more bytes than the best plan.
    if (erasing_ == Erasing::InColour && eraseDisplay && changed >= kColumns) {
        // In the commonest blank, or in the colours already set.
        const std::optional<std::uint8_t> fills[2] = {commonestErasable(cells, 0, used),
                                                      full ? std::nullopt : pen_.attr};
        for (const std::optional<std::uint8_t>& fill : fills) {
            if (!fill || blinks(*fill) || (&fill == &fills[1] && fills[0] == fill)) continue;
            std::size_t left = 0;
            for (std::size_t i = 0; i < used; ++i) left += erasedAs(cells[i], *fill) ? 0 : 1;
            if (left < bestCost) considerAll(fill);
        }
    }

    // A cell in the last column would let the terminal wrap, and at the
    // bottom right even scroll; with autowrap off it simply stays put.
    const std::string_view plan = bestFrame_;
    if (bestPen.lastColumn) {
        out += plan.substr(0, bestPrefix);
        out += kAutowrapOff;
        out += plan.substr(bestPrefix);
        out += kAutowrapOn;
    } else {
        out += plan;
    }
    bestPen.lastColumn = false;
    pen_ = bestPen;
    drawn_ = cells;

    if (cursor.visible) {
        placeCursor(cells, cursor, pen_, out);
        if (cursorShown_ != true) out += "\x1b[?25h";
    } else if (cursorShown_ != false) {
        out += "\x1b[?25l";
    }
    cursorShown_ = cursor.visible;
}

void AnsiRenderer::placeCursor(const TextBuffer& cells, const TextCursor& cursor, Pen& pen, std::string& out) const {
    // The cells the cursor passes are drawn already; writing them again is
    // often shorter than moving over them.
    if (cursor.row <= rows_)
        writeOnTheWay(pen, cursor.row, &cells[static_cast<std::size_t>(cursor.row - 1) * kColumns], cursor.column, out);
    moveTo(pen, cursor.row, cursor.column, plainLineFeed_, out);
}

std::size_t AnsiRenderer::cursorCost(const TextBuffer& cells, const TextCursor& cursor, Pen pen) {
    if (!cursor.visible) return 0;
    cursorTrial_.clear();
    placeCursor(cells, cursor, pen, cursorTrial_);
    return cursorTrial_.size();
}

void AnsiRenderer::appendFarewell(const TextCursor& cursor, std::string& out) {
    out += "\x1b[0m\x1b[?7h\x1b[";
    appendNumber(out, cursor.row);
    out += 'H';
    // A new line rather than a move, so that row 25 of a 25-row terminal
    // scrolls up and leaves a row free below it.
    if (cursor.column != 1) out += "\r\n";
    out += "\x1b[?25h";
}

}  // namespace erkp::platform
