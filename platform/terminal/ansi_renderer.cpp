#include "platform/terminal/ansi_renderer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstring>
#include <new>
#include <string_view>

#include "platform/cp437.h"

namespace erkp::platform {

namespace {

// ------------------------------------------------------------ escape sequences

// Every sequence the renderer sends.  Those with a count or a place are
// Esc [ n final, n left out where it is 1, the default.
constexpr std::string_view kCsi = "\x1b[";
constexpr std::string_view kResetColours = "\x1b[0m";
constexpr std::string_view kCursorHome = "\x1b[H";
constexpr std::string_view kEraseDisplay = "\x1b[2J";
constexpr std::string_view kEraseBelow = "\x1b[J";
constexpr std::string_view kEraseRowRest = "\x1b[K";
constexpr std::string_view kAutowrapOff = "\x1b[?7l";
constexpr std::string_view kAutowrapOn = "\x1b[?7h";
constexpr std::string_view kCursorShown = "\x1b[?25h";
constexpr std::string_view kCursorHidden = "\x1b[?25l";
constexpr char kCursorUp = 'A';
constexpr char kCursorDown = 'B';
constexpr char kCursorForward = 'C';
constexpr char kCursorBack = 'D';
constexpr char kCursorColumn = 'G';
constexpr char kCursorPlace = 'H';
constexpr char kEraseCells = 'X';
constexpr char kColours = 'm';
// The parameters of kColours: all reset, blink on and off, and the
// selectors of a 24-bit foreground and background.
constexpr std::string_view kResetParameter = "0";
constexpr std::string_view kBlinkOn = "5";
constexpr std::string_view kBlinkOff = "25";
constexpr int kRgbForeground = 38;
constexpr int kRgbBackground = 48;

// A run of blanks no longer than this, with the next cell to draw right
// after it, is always written: an erase ("\x1b[6X") and the move past it
// ("\x1b[6C") take more.
constexpr int kShortBlanks = 6;
// The longest relative move within a row, "\x1b[79C": no skip costs more.
constexpr std::size_t kLongestMove = 5;
constexpr std::size_t kAutowrapBytes = kAutowrapOff.size() + kAutowrapOn.size();

// The VGA text palette, in PC colour order.
constexpr std::array<std::array<int, 3>, 16> kVga = {{
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
}};

int foregroundOf(std::uint8_t attr) { return attr & 0x0F; }
int backgroundOf(std::uint8_t attr) { return (attr >> 4) & 0x07; }
bool blinks(std::uint8_t attr) { return (attr & 0x80) != 0; }

// The PC orders its colours blue-green-red from bit 0, SGR red-green-blue.
int sgrColour(int pc) { return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2); }

// Codes 0 and 32 both show as a blank.
bool isBlank(Cell cell) { return cell.ch == ' ' || cell.ch == 0; }

// Whether an erase made in these colours leaves exactly this cell.  Nothing
// is erased in a blinking attribute: the Linux console erases with the blink
// bit too, which many of its fonts show as a bright background.
bool erasedAs(Cell cell, std::uint8_t attr) { return !blinks(attr) && cell.attr == attr && isBlank(cell); }

// The set bits of a word.  The baseline instruction set has no instruction
// for it, and std::popcount becomes a library call.
int bitCount(std::uint64_t x) {
    x = x - ((x >> 1) & 0x5555555555555555u);
    x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return static_cast<int>((x * 0x0101010101010101u) >> 56);
}

// Numbers in sequences run up to 255, an RGB component.
std::size_t digits(int n) { return n < 10 ? 1 : n < 100 ? 2 : 3; }

// ------------------------------------------------------------ where bytes go

// The UTF-8 form of each code's glyph, found once.
struct Utf8Glyph {
    std::array<char, 3> bytes;
    std::uint8_t size;
};

std::array<Utf8Glyph, 256> utf8GlyphTable() {
    std::array<Utf8Glyph, 256> glyphs{};
    std::string bytes;
    for (std::size_t code = 0; code < glyphs.size(); ++code) {
        bytes.clear();
        appendUtf8(bytes, unicodeOf(static_cast<std::uint8_t>(code)));
        glyphs[code].size = static_cast<std::uint8_t>(bytes.size());
        std::copy(bytes.begin(), bytes.end(), glyphs[code].bytes.begin());
    }
    return glyphs;
}

const std::array<Utf8Glyph, 256> kUtf8Glyphs = utf8GlyphTable();

std::size_t glyphBytes(std::uint8_t code) { return kUtf8Glyphs[code].size; }

struct RowFacts;

// Where a plan's bytes go: while plans are compared only their number
// counts; the chosen one is written.
class ByteCount {
public:
    static constexpr bool kCounts = true;
    ByteCount() = default;
    // Counting stops mattering once past the limit.
    explicit ByteCount(std::size_t limit) : limit_(limit) {}
    bool over() const { return bytes_ > limit_; }
    void add(std::size_t bytes) { bytes_ += bytes; }
    void put(std::string_view text) { bytes_ += text.size(); }
    void put(char) { ++bytes_; }
    void repeat(char, std::size_t n) { bytes_ += n; }
    void number(int n) { bytes_ += digits(n); }
    void glyph(std::uint8_t code) { bytes_ += glyphBytes(code); }
    inline void glyphs(const RowFacts& row, int from, int to);
    std::size_t bytes() const { return bytes_; }

private:
    std::size_t bytes_ = 0;
    std::size_t limit_ = SIZE_MAX;
};

class ByteWriter {
public:
    static constexpr bool kCounts = false;
    explicit ByteWriter(std::string& out) : out_(out) {}
    bool over() const { return false; }
    void put(std::string_view text) { out_ += text; }
    void put(char c) { out_ += c; }
    void repeat(char c, std::size_t n) { out_.append(n, c); }
    void number(int n) {
        if (n >= 100) out_ += static_cast<char>('0' + n / 100);
        if (n >= 10) out_ += static_cast<char>('0' + n / 10 % 10);
        out_ += static_cast<char>('0' + n % 10);
    }
    void glyph(std::uint8_t code) {
        const Utf8Glyph& g = kUtf8Glyphs[code];
        out_.append(g.bytes.data(), g.size);
    }
    inline void glyphs(const RowFacts& row, int from, int to);
    std::size_t bytes() const { return out_.size(); }

private:
    std::string& out_;
};

template <typename Sink>
void csi(Sink& out, int n, char final) {
    out.put(kCsi);
    if (n != 1) out.number(n);
    out.put(final);
}

std::size_t csiBytes(int n) { return kCsi.size() + (n != 1 ? digits(n) : 0) + 1; }

// ------------------------------------------------------------ a row's columns

// Columns 1 to 80 of a row as bits, so that the cells to draw are found a
// word at a time.
class Columns {
public:
    constexpr Columns() = default;
    static constexpr Columns all() { return Columns(~std::uint64_t{0}, kHighBits); }
    // Columns 1 to column - 1, for a column from 1 to 81.
    static constexpr Columns before(int column) { return kBefore[static_cast<std::size_t>(column)]; }
    // Columns column to 80.
    static constexpr Columns from(int column) { return all() & ~before(column); }
    static constexpr Columns span(int first, int last) { return from(first) & before(last + 1); }
    static constexpr Columns of(std::uint64_t low, std::uint64_t high) { return Columns(low, high & kHighBits); }

    bool has(int column) const {
        const int bit = column - 1;
        return ((bit < 64 ? low_ >> bit : high_ >> (bit - 64)) & 1) != 0;
    }
    void add(int column) {
        const int bit = column - 1;
        if (bit < 64) low_ |= std::uint64_t{1} << bit;
        else high_ |= std::uint64_t{1} << (bit - 64);
    }
    bool any() const { return (low_ | high_) != 0; }
    int count() const { return bitCount(low_) + bitCount(high_); }
    // The first column of the set at or after this one; 81 when none is.
    int next(int column) const {
        int bit = column - 1;
        if (bit < 64) {
            const std::uint64_t low = low_ & (~std::uint64_t{0} << bit);
            if (low != 0) return std::countr_zero(low) + 1;
            bit = 64;
        }
        if (bit >= kColumns) return kColumns + 1;
        const std::uint64_t high = high_ & (~std::uint64_t{0} << (bit - 64));
        return high != 0 ? 64 + std::countr_zero(high) + 1 : kColumns + 1;
    }
    int first() const { return next(1); }
    // The last column of the set from `first` to `last`; 0 when none is.
    int last(int first, int last) const {
        const Columns in = *this & span(first, last);
        if (in.high_ != 0) return 64 + (63 - std::countl_zero(in.high_)) + 1;
        if (in.low_ != 0) return (63 - std::countl_zero(in.low_)) + 1;
        return 0;
    }

    constexpr Columns operator~() const { return Columns(~low_, ~high_ & kHighBits); }
    constexpr Columns operator&(Columns other) const { return Columns(low_ & other.low_, high_ & other.high_); }
    constexpr Columns operator|(Columns other) const { return Columns(low_ | other.low_, high_ | other.high_); }
    friend bool operator==(const Columns&, const Columns&) = default;

    std::uint64_t low() const { return low_; }
    std::uint64_t high() const { return high_; }

private:
    static constexpr std::uint64_t kHighBits = 0xFFFF;
    constexpr Columns(std::uint64_t low, std::uint64_t high) : low_(low), high_(high) {}
    static constexpr Columns computedBefore(int column) {
        const int n = column - 1;
        if (n <= 0) return {};
        if (n >= kColumns) return all();
        if (n >= 64) return Columns(~std::uint64_t{0}, (std::uint64_t{1} << (n - 64)) - 1);
        return Columns((std::uint64_t{1} << n) - 1, 0);
    }
    static const std::array<Columns, kColumns + 2> kBefore;
    std::uint64_t low_ = 0;   // columns 1 to 64
    std::uint64_t high_ = 0;  // columns 65 to 80
};

constexpr std::array<Columns, kColumns + 2> Columns::kBefore = [] {
    std::array<Columns, kColumns + 2> before{};
    for (int column = 0; column < kColumns + 2; ++column) before[static_cast<std::size_t>(column)] = computedBefore(column);
    return before;
}();

// The colours whose glyphs may be left for passes of their own: the
// commonest among a frame's changes.
constexpr std::size_t kMostDeferrable = 6;
constexpr std::uint8_t kNotDeferrable = 0xFF;

// A row's 80 bytes of one kind (codes or attributes), eight to a word, with
// room to read a word past either end.
struct RowBytes {
    std::array<std::uint8_t, 1 + kColumns + 8> bytes{};

    std::uint8_t& at(int column) { return bytes[static_cast<std::size_t>(column)]; }
    std::uint8_t at(int column) const { return bytes[static_cast<std::size_t>(column)]; }
    // Columns column to column + 7, column first in the lowest byte.
    std::uint64_t word(int column) const {
        std::uint64_t w;
        std::memcpy(&w, bytes.data() + column, sizeof w);
        if constexpr (std::endian::native == std::endian::big) {
            std::uint64_t little = 0;
            for (int i = 0; i < 8; ++i) little |= ((w >> (8 * (7 - i))) & 0xFF) << (8 * i);
            w = little;
        }
        return w;
    }
    // The columns whose byte is this one.
    Columns equal(std::uint8_t byte) const {
        const std::uint64_t pattern = 0x0101010101010101u * byte;
        return columnsOf([&](int column) { return zeroBytes(word(column) ^ pattern); });
    }
    // The columns whose byte differs from the one before.
    Columns changes() const {
        return columnsOf([&](int column) { return ~zeroBytes(word(column) ^ word(column - 1)) & kHighBits; });
    }
    // The columns whose byte has its high bit set.
    Columns highBits() const {
        return columnsOf([&](int column) { return word(column) & kHighBits; });
    }

private:
    static constexpr std::uint64_t kLowBits = 0x7F7F7F7F7F7F7F7Fu;
    static constexpr std::uint64_t kHighBits = 0x8080808080808080u;
    // The high bit of each zero byte.
    static std::uint64_t zeroBytes(std::uint64_t x) { return ~(((x & kLowBits) + kLowBits) | x | kLowBits); }
    // The columns of the high bits that a word of each eight columns gives.
    template <typename Highs>
    static Columns columnsOf(Highs highs) {
        std::uint64_t low = 0, high = 0;
        for (int column = 1; column <= kColumns; column += 8) {
            // The eight high bits gathered into the lowest byte, in order.
            const std::uint64_t bits = ((highs(column) & kHighBits) >> 7) * 0x0102040810204080u >> 56;
            if (column <= 64) low |= bits << (column - 1);
            else high |= bits << (column - 65);
        }
        return Columns::of(low, high);
    }
};

// What drawing a row needs to know of its cells, found once a frame.
struct RowFacts {
    const Cell* cells = nullptr;
    RowBytes attrs;
    Columns blank;
    // Blanks that an erase in their own colours leaves: not blinking.
    Columns erasable;
    // Glyphs of two UTF-8 bytes or more, and of three.
    Columns wide;
    Columns widest;
    // Where a run of cells in one colour begins, and where a run of
    // erasable blanks in one colour ends the column before.
    Columns colourStarts;
    Columns blankBreaks;
    // The glyphs of each colour that may be deferred, by its place among them.
    std::array<Columns, kMostDeferrable> deferrable{};
    // The UTF-8 bytes of columns 1 to c - 1.
    std::array<std::uint16_t, kColumns + 2> bytesBefore{};
    // Where the row's tail of erasable blanks in the colours of its last
    // cell begins; 81 when its last cell is none.
    int trailingBlanksFrom = kColumns + 1;

    void take(const Cell* row, const std::array<std::uint8_t, kMostDeferrable>& deferrableAttrs, std::size_t deferrableCount) {
        cells = row;
        erasedCount = 0;
        commonestFrom = 0;
        RowBytes codes, sizes;
        std::uint16_t bytes = 0;
        for (int c = 1; c <= kColumns; ++c) {
            const Cell cell = row[c - 1];
            codes.at(c) = cell.ch;
            attrs.at(c) = cell.attr;
            sizes.at(c) = kUtf8Glyphs[cell.ch].size;
            bytesBefore[static_cast<std::size_t>(c)] = bytes;
            bytes = static_cast<std::uint16_t>(bytes + sizes.at(c));
        }
        bytesBefore[kColumns + 1] = bytes;
        wide = ~sizes.equal(1);
        widest = sizes.equal(3);
        blank = codes.equal(' ') | codes.equal(0);
        erasable = blank & ~attrs.highBits();
        colourStarts = attrs.changes() | Columns::span(1, 1);
        blankBreaks = ~erasable | colourStarts;
        for (std::size_t i = 0; i < deferrableCount; ++i) deferrable[i] = attrs.equal(deferrableAttrs[i]) & ~blank;
        // The run of blanks at the end begins after the last cell that is no
        // erasable blank, or where the colours last change.
        trailingBlanksFrom = kColumns + 1;
        if (erasable.has(kColumns))
            trailingBlanksFrom = std::max((~erasable).last(1, kColumns) + 1, colourStarts.last(1, kColumns));
    }

    Cell cell(int column) const { return cells[column - 1]; }
    // The last column of the run of cells in the colours of this one.
    int coloursTo(int column) const { return colourStarts.next(column + 1) - 1; }
    // The last column of the run of erasable blanks in the colours of this
    // one, where it is one.
    int blanksTo(int column) const { return blankBreaks.next(column + 1) - 1; }

    Columns inColours(std::uint8_t attr) const { return attrs.equal(attr); }
    // The cells an erase in these colours leaves as they should be; a row
    // is erased in a colour or two, many times over.
    Columns erasedBy(std::uint8_t attr) const {
        if (blinks(attr)) return Columns();
        for (std::size_t i = 0; i < erasedCount; ++i)
            if (erasedAttrs[i] == attr) return erasedMasks[i];
        const std::size_t i = erasedCount < erasedAttrs.size() ? erasedCount++ : attr % erasedAttrs.size();
        erasedAttrs[i] = attr;
        erasedMasks[i] = erasable & inColours(attr);
        return erasedMasks[i];
    }
    mutable std::array<std::uint8_t, 4> erasedAttrs{};
    mutable std::array<Columns, 4> erasedMasks{};
    mutable std::size_t erasedCount = 0;
    // The attribute of the most erasable blanks from this column on, if
    // any; of two as common, the one that got there first.
    std::optional<std::uint8_t> commonestErasableFrom(int column) const {
        // Asked again and again for the row's first cell to draw.
        if (column != commonestFrom) {
            commonestFrom = column;
            commonest = findCommonestErasableFrom(column);
        }
        return commonest;
    }
    mutable int commonestFrom = 0;
    mutable std::optional<std::uint8_t> commonest;
    std::optional<std::uint8_t> findCommonestErasableFrom(int column) const {
        std::array<std::uint8_t, kColumns> seen;
        std::array<int, kColumns> counts;
        std::size_t distinct = 0, best = kColumns;
        for (int c = erasable.next(column); c <= kColumns; c = erasable.next(blanksTo(c) + 1)) {
            const std::uint8_t attr = attrs.at(c);
            std::size_t i = 0;
            while (i < distinct && seen[i] != attr) ++i;
            if (i == distinct) {
                seen[distinct] = attr;
                counts[distinct++] = 0;
            }
            counts[i] += blanksTo(c) - c + 1;
            if (best == kColumns || (i != best && counts[i] > counts[best])) best = i;
        }
        if (best == kColumns) return std::nullopt;
        return seen[best];
    }
    // The UTF-8 bytes of the glyphs, blanks aside, among these columns.
    int glyphBytesOf(Columns columns) const {
        const Columns glyphs = columns & ~blank;
        return glyphs.count() + (glyphs & wide).count() + (glyphs & widest).count();
    }
};

void ByteCount::glyphs(const RowFacts& row, int from, int to) {
    bytes_ += static_cast<std::size_t>(row.bytesBefore[static_cast<std::size_t>(to) + 1] -
                                       row.bytesBefore[static_cast<std::size_t>(from)]);
}

void ByteWriter::glyphs(const RowFacts& row, int from, int to) {
    for (int c = from; c <= to; ++c) glyph(row.cells[c - 1].ch);
}

// ------------------------------------------------------------ colours

// What the terminal has besides its cells: the colours set and the cursor's
// place, none and 0 when not known.
struct Pen {
    std::optional<std::uint8_t> attr;
    int row = 0;
    int column = 0;
    // A cell of column 80 was written: the frame needs autowrap off.
    bool lastColumn = false;
};

// The PC's colours as SGR parameters, in 16 colours or in 24-bit colour.
// No sequence holds more than ten parameters: some terminals (mlterm) drop
// a longer one whole, and a 24-bit colour takes five.
class Palette {
public:
    explicit Palette(ColourDepth depth) : depth_(depth) {
        for (int colour = 0; colour < 16; ++colour) {
            ByteCount fg, bg;
            foreground(colour, fg);
            background(colour & 7, bg);
            foregroundBytes_[static_cast<std::size_t>(colour)] = static_cast<std::uint8_t>(fg.bytes());
            backgroundBytes_[static_cast<std::size_t>(colour & 7)] = static_cast<std::uint8_t>(bg.bytes());
        }
        for (int attr = 0; attr < 256; ++attr) mostBytes_ = std::max(mostBytes_, cost(std::nullopt, static_cast<std::uint8_t>(attr)));
    }
    // The most that setting the colours can take.
    std::size_t mostBytes() const { return mostBytes_; }

    // Sets the colours, sending only the parameters that change; when
    // nothing is known of the terminal's, a reset and then all of them.
    template <typename Sink>
    void set(Pen& pen, std::uint8_t attr, Sink& out) const {
        if (pen.attr == attr) return;
        if constexpr (Sink::kCounts) {
            out.add(cost(pen.attr, attr));
        } else {
            bool open = false;
            forEachPart(pen.attr, attr, [&](Part part, bool opens) {
                if (opens) {
                    if (open) out.put(kColours);
                    out.put(kCsi);
                    open = true;
                } else {
                    out.put(';');
                }
                send(part, attr, out);
            });
            out.put(kColours);
        }
        pen.attr = attr;
    }

    // The bytes of set(), without sending them.
    std::size_t cost(std::optional<std::uint8_t> from, std::uint8_t to) const {
        if (from == to) return 0;
        std::size_t bytes = 0;
        forEachPart(from, to, [&](Part part, bool opens) {
            bytes += (opens ? kCsi.size() + 1 : 1) + bytesOf(part, to);  // Esc [ ... m, or ';'
        });
        return bytes;
    }

private:
    static constexpr std::size_t kMostParameters = 10;
    enum class Part { Reset, Foreground, Background, BlinkOn, BlinkOff };

    // The parts that bring the colours from `from` (or from none known) to
    // `to`, each with whether it opens a sequence: one sequence where they
    // fit in it, else the reset on its own and the rest as they fit.
    template <typename Visit>
    void forEachPart(std::optional<std::uint8_t> from, std::uint8_t to, Visit visit) const {
        std::array<Part, 4> parts{};
        std::size_t count = 0;
        if (!from) {
            // In 24-bit colour the two colours fill a sequence of their own:
            // the blink goes with the reset before them.
            const bool blinkWithReset = depth_ == ColourDepth::TrueColour;
            parts[count++] = Part::Reset;
            if (blinks(to) && blinkWithReset) parts[count++] = Part::BlinkOn;
            parts[count++] = Part::Foreground;
            parts[count++] = Part::Background;
            if (blinks(to) && !blinkWithReset) parts[count++] = Part::BlinkOn;
        } else {
            if (foregroundOf(to) != foregroundOf(*from)) parts[count++] = Part::Foreground;
            if (backgroundOf(to) != backgroundOf(*from)) parts[count++] = Part::Background;
            if (blinks(to) != blinks(*from)) parts[count++] = blinks(to) ? Part::BlinkOn : Part::BlinkOff;
        }
        std::size_t all = 0;
        for (std::size_t i = 0; i < count; ++i) all += parametersOf(parts[i]);
        std::size_t inSequence = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t parameters = parametersOf(parts[i]);
            const bool afterReset = parts[i] == Part::Foreground && parts[0] == Part::Reset && all > kMostParameters;
            const bool opens = i == 0 || afterReset || inSequence + parameters > kMostParameters;
            inSequence = (opens ? 0 : inSequence) + parameters;
            visit(parts[i], opens);
        }
    }
    std::size_t parametersOf(Part part) const {
        const bool colour = part == Part::Foreground || part == Part::Background;
        return colour && depth_ == ColourDepth::TrueColour ? 5 : 1;
    }
    std::size_t bytesOf(Part part, std::uint8_t to) const {
        switch (part) {
            case Part::Reset: return kResetParameter.size();
            case Part::Foreground: return foregroundBytes_[static_cast<std::size_t>(foregroundOf(to))];
            case Part::Background: return backgroundBytes_[static_cast<std::size_t>(backgroundOf(to))];
            case Part::BlinkOn: return kBlinkOn.size();
            case Part::BlinkOff: return kBlinkOff.size();
        }
        return 0;
    }
    template <typename Sink>
    void send(Part part, std::uint8_t to, Sink& out) const {
        switch (part) {
            case Part::Reset: out.put(kResetParameter); break;
            case Part::Foreground: foreground(foregroundOf(to), out); break;
            case Part::Background: background(backgroundOf(to), out); break;
            case Part::BlinkOn: out.put(kBlinkOn); break;
            case Part::BlinkOff: out.put(kBlinkOff); break;
        }
    }
    template <typename Sink>
    void foreground(int colour, Sink& out) const {
        if (depth_ == ColourDepth::TrueColour) rgb(kRgbForeground, colour, out);
        else out.number((colour < 8 ? 30 : 90) + sgrColour(colour & 7));
    }
    template <typename Sink>
    void background(int colour, Sink& out) const {
        if (depth_ == ColourDepth::TrueColour) rgb(kRgbBackground, colour, out);
        else out.number(40 + sgrColour(colour));
    }
    template <typename Sink>
    static void rgb(int selector, int colour, Sink& out) {
        out.number(selector);
        out.put(";2");
        for (int component : kVga[static_cast<std::size_t>(colour)]) {
            out.put(';');
            out.number(component);
        }
    }

    ColourDepth depth_;
    std::array<std::uint8_t, 16> foregroundBytes_{};
    std::array<std::uint8_t, 8> backgroundBytes_{};
    std::size_t mostBytes_ = 0;
};

// ------------------------------------------------------------ cursor moves

// The shortest move along a row from one known column to another.
struct AlongRow {
    enum Kind { None, Return, Column, Forward, Back, Backspaces } kind = None;
    int n = 0;
    std::size_t bytes = 0;

    static AlongRow between(int from, int to) {
        if (to == from) return {};
        if (to == 1) return {Return, 0, 1};
        const AlongRow column{Column, to, kCsi.size() + digits(to) + 1};
        AlongRow relative;
        if (to > from) relative = {Forward, to - from, csiBytes(to - from)};
        else if (from - to <= 3) relative = {Backspaces, from - to, static_cast<std::size_t>(from - to)};
        else relative = {Back, from - to, csiBytes(from - to)};
        return relative.bytes < column.bytes ? relative : column;
    }

    // The bytes of between(), without choosing.
    static std::size_t bytesBetween(int from, int to) {
        if (to == from) return 0;
        if (to == 1) return 1;
        const std::size_t column = kCsi.size() + digits(to) + 1;
        const std::size_t relative = to > from ? csiBytes(to - from)
                                     : from - to <= 3 ? static_cast<std::size_t>(from - to)
                                                      : csiBytes(from - to);
        return std::min(relative, column);
    }

    template <typename Sink>
    void send(Sink& out) const {
        switch (kind) {
            case None: break;
            case Return: out.put('\r'); break;
            case Column:
                out.put(kCsi);
                out.number(n);
                out.put(kCursorColumn);
                break;
            case Forward: csi(out, n, kCursorForward); break;
            case Back: csi(out, n, kCursorBack); break;
            case Backspaces: out.repeat('\b', static_cast<std::size_t>(n)); break;
        }
    }
};

// The cursor's moves: the shortest of an absolute move, a move along the
// row, and a few rows down or up and then along.  Unless a line feed is
// known to be plain, it is used only after a carriage return, which gives
// column 1 whatever the terminal makes of a line feed.
struct Move {
    enum Kind { None, Place, Along, Vertical, ReturnAndDown, LineFeeds } kind = None;
    int row = 0;
    int column = 0;
    int rows = 0;  // up when negative
    AlongRow along;
    std::size_t bytes = 0;

    static Move to(const Pen& pen, int row, int column, bool plainLineFeed) {
        if (pen.row == row && pen.column == column) return {};
        const bool origin = row == 1 && column == 1;
        Move best{Place, row, column, 0, {},
                  kCsi.size() + (origin ? 0 : digits(row)) + (column != 1 ? 1 + digits(column) : 0) + 1};
        auto consider = [&best](const Move& candidate) {
            if (candidate.bytes < best.bytes) best = candidate;
        };
        if (pen.row == row) {
            const AlongRow along = AlongRow::between(pen.column, column);
            consider({Along, row, column, 0, along, along.bytes});
        } else if (pen.row != 0) {
            const int rows = row - pen.row;
            const int distance = rows > 0 ? rows : -rows;
            const AlongRow along = AlongRow::between(pen.column, column);
            consider({Vertical, row, column, rows, along, csiBytes(distance) + along.bytes});
            if (rows > 0 && rows <= 2) {
                const AlongRow fromStart = AlongRow::between(1, column);
                consider({ReturnAndDown, row, column, rows, fromStart,
                          1 + static_cast<std::size_t>(rows) + fromStart.bytes});
            }
            if (plainLineFeed && rows > 0 && rows <= 4)
                consider({LineFeeds, row, column, rows, along, static_cast<std::size_t>(rows) + along.bytes});
        }
        return best;
    }

    static std::size_t placeBytes(int row, int column) {
        const bool origin = row == 1 && column == 1;
        return kCsi.size() + (origin ? 0 : digits(row)) + (column != 1 ? 1 + digits(column) : 0) + 1;
    }

    // The bytes of to(), without choosing.
    static std::size_t bytesTo(const Pen& pen, int row, int column, bool plainLineFeed) {
        if (pen.row == row) {
            // Along the row no absolute move is shorter but to its start.
            const std::size_t along = AlongRow::bytesBetween(pen.column, column);
            return along <= 3 ? along : std::min(along, placeBytes(row, column));
        }
        std::size_t best = placeBytes(row, column);
        if (pen.row == 0) return best;
        const int rows = row - pen.row;
        const std::size_t along = AlongRow::bytesBetween(pen.column, column);
        best = std::min(best, csiBytes(rows > 0 ? rows : -rows) + along);
        if (rows > 0 && rows <= 2) best = std::min(best, 1 + static_cast<std::size_t>(rows) + AlongRow::bytesBetween(1, column));
        if (plainLineFeed && rows > 0 && rows <= 4) best = std::min(best, static_cast<std::size_t>(rows) + along);
        return best;
    }

    template <typename Sink>
    void send(Sink& out) const {
        switch (kind) {
            case None: break;
            case Place:
                out.put(kCsi);
                if (row != 1 || column != 1) out.number(row);
                if (column != 1) {
                    out.put(';');
                    out.number(column);
                }
                out.put(kCursorPlace);
                break;
            case Along: along.send(out); break;
            case Vertical:
                csi(out, rows > 0 ? rows : -rows, rows > 0 ? kCursorDown : kCursorUp);
                along.send(out);
                break;
            case ReturnAndDown:
                out.put('\r');
                out.repeat('\n', static_cast<std::size_t>(rows));
                along.send(out);
                break;
            case LineFeeds:
                out.repeat('\n', static_cast<std::size_t>(rows));
                along.send(out);
                break;
        }
    }
};

template <typename Sink>
void moveTo(Pen& pen, int row, int column, bool plainLineFeed, Sink& out) {
    if constexpr (Sink::kCounts) out.add(Move::bytesTo(pen, row, column, plainLineFeed));
    else Move::to(pen, row, column, plainLineFeed).send(out);
    pen.row = row;
    pen.column = column;
}

// The bytes of the cells on the cursor's way along its row to column `to`,
// when they are all in the colours set and that is shorter than a move.
std::optional<std::size_t> onTheWay(const Pen& pen, int row, const Cell* rowCells, int to) {
    if (pen.row != row || pen.column == 0 || pen.column >= to || !pen.attr) return std::nullopt;
    std::size_t bytes = 0;
    int c = pen.column;
    for (; c < to && rowCells[c - 1].attr == *pen.attr && bytes < kLongestMove; ++c) bytes += glyphBytes(rowCells[c - 1].ch);
    if (c != to || bytes >= AlongRow::bytesBetween(pen.column, to)) return std::nullopt;
    return bytes;
}

// The cursor along its row by writing the cells on its way, where that is
// the shorter; says whether it did.
template <typename Sink>
bool writeOnTheWay(Pen& pen, int row, const Cell* rowCells, int to, Sink& out) {
    const std::optional<std::size_t> bytes = onTheWay(pen, row, rowCells, to);
    if (!bytes) return false;
    if constexpr (Sink::kCounts) out.add(*bytes);
    else
        for (int c = pen.column; c < to; ++c) out.glyph(rowCells[c - 1].ch);
    pen.column = to;
    return true;
}

// ------------------------------------------------------------ drawing a row

// Erasing a row from a column on, to its end or with `below` to the end of
// the display, in these colours; from 0 for none.
struct RowErase {
    std::uint8_t from = 0;
    std::uint8_t attr = 0;
    bool below = false;
};

// What the terminal is known to do.
struct Traits {
    const Palette& palette;
    bool erases;         // erases in the current colours
    bool erasesRows;     // ... and has exactly 80 columns: a row's rest is the screen's
    bool erasesDisplay;  // ... and exactly the rows drawn
    bool plainLineFeed;
    int rows;
};

// Where a row's drawing stood when the cursor reached a column: a way that
// draws the row alike up to there and erases the rest begins from it.
struct Halfway {
    int column = 0;
    bool reached = false;
    std::size_t bytes = 0;
    Pen pen;
    Columns shown;
};

// One row's part of a pass: the cells of `draw` not yet shown, the
// cursor's way to each, blanks erased (ECH) where that is shorter than
// writing them, and from erase.from on the row (or the display) erased.
template <typename Sink>
void drawRow(const RowFacts& facts, int row, Columns& shown, Columns draw, bool erases, RowErase erase,
             const Traits& traits, Pen& pen, Sink& out, Halfway* halfway = nullptr) {
    int eraseFrom = erase.from;
    // The cells left to draw: every one of them is drawn (or erased) by the
    // row's end, those behind the cursor already.
    Columns toDo = draw & ~shown;
    auto nextAt = [&](int column) {
        const int at = toDo.next(column);
        return eraseFrom != 0 && eraseFrom < at ? eraseFrom : at;
    };
    for (int at = nextAt(1); at <= kColumns && !out.over(); at = nextAt(at)) {
        if (pen.row != row || pen.column != at) {
            const int from = pen.column;
            if (writeOnTheWay(pen, row, facts.cells, at, out)) shown = shown | Columns::span(from, at - 1);
            moveTo(pen, row, at, traits.plainLineFeed, out);
        }
        if (halfway && at == halfway->column)
            *halfway = {at, true, out.bytes(), pen, shown | (toDo & Columns::before(at))};

        if (at == eraseFrom) {
            traits.palette.set(pen, erase.attr, out);
            out.put(erase.below ? kEraseBelow : kEraseRowRest);
            shown = ((shown | toDo) & Columns::before(at)) | (facts.erasedBy(erase.attr) & Columns::from(at));
            toDo = draw & ~shown;
            eraseFrom = 0;
            continue;
        }

        const Cell cell = facts.cell(at);
        // The farthest a run of cells written in one go may reach: the end
        // of these colours, of the cells to draw, and the erase.
        int limit = std::min(facts.coloursTo(at), (~toDo).next(at) - 1);
        if (eraseFrom != 0) limit = std::min(limit, eraseFrom - 1);
        // A run of erasable blanks from `first` that is sure to be written
        // cell by cell, and where it ends: a short one that the cells to
        // draw go on from at once, which no erase and move past beats.
        auto writtenBlanks = [&](int first) {
            const int last = std::min(facts.blanksTo(first), limit);
            const bool goesOn = last < kColumns && (toDo.has(last + 1) || last + 1 == eraseFrom);
            return goesOn && last == std::min(facts.blanksTo(first), eraseFrom != 0 ? eraseFrom - 1 : kColumns) &&
                           last - first + 1 <= kShortBlanks
                       ? last
                       : 0;
        };
        int end = at;
        if (erases && facts.erasable.has(at)) {
            // A run of such blanks: erased, or written, whichever is shorter
            // with the move to the next cell to draw.
            const int runEnd = std::min(facts.blanksTo(at), eraseFrom != 0 ? eraseFrom - 1 : kColumns);
            const int last = toDo.last(at, runEnd);
            int after = toDo.next(last + 1);
            if (eraseFrom != 0 && eraseFrom < after) after = eraseFrom;
            const int n = last - at + 1;
            const std::size_t eraseCost = csiBytes(n) + (after <= kColumns ? AlongRow::bytesBetween(at, after) : 0);
            std::size_t writeCost = static_cast<std::size_t>(n);
            if (after <= kColumns) writeCost += AlongRow::bytesBetween(last + 1, after);
            if (last == kColumns && !pen.lastColumn) writeCost += kAutowrapBytes;
            if (eraseCost < writeCost) {
                traits.palette.set(pen, cell.attr, out);
                csi(out, n, kEraseCells);
                at = last + 1;
                continue;
            }
            // Written: this blank alone, the rest of the run weighed again,
            // unless it is sure to be written too.
            if (const int blanks = writtenBlanks(at)) end = blanks;
        } else {
            // The cells up to the next blank that may be erased.
            end = erases ? std::min(limit, facts.erasable.next(at + 1) - 1) : limit;
        }
        if (end > at || !(erases && facts.erasable.has(at))) {
            // ... and on over the blanks sure to be written and the cells after them.
            while (erases && end < limit) {
                const int blanks = writtenBlanks(end + 1);
                if (blanks == 0) break;
                end = std::min(limit, facts.erasable.next(blanks + 1) - 1);
            }
        }
        traits.palette.set(pen, cell.attr, out);
        out.glyphs(facts, at, end);
        if (end < kColumns) {
            pen.column = end + 1;
        } else {
            // Column 80 may be the terminal's last or not: the cursor's
            // place is no longer known.
            pen.row = 0;
            pen.column = 0;
            pen.lastColumn = true;
        }
        at = end + 1;
    }
    shown = shown | toDo;
}

// A handful of things in order, equal ones as they came, with no memory
// of its own (std::stable_sort takes some).
template <typename It, typename Less>
void sortStably(It first, It last, Less less) {
    for (It i = first; i != last; ++i)
        for (It j = i; j != first && less(*j, *(j - 1)); --j) std::iter_swap(j, j - 1);
}

// Where the display can be erased to its end (ED) in the colours of its last
// cell: from a cell to draw after which every cell is such a blank or is to
// be drawn anyway.
struct Tail {
    int row = 0;
    int column = 0;
    std::uint8_t attr = 0;
};

}  // namespace

// ============================================================ the planner

class AnsiRenderer::Planner {
public:
    explicit Planner(ColourDepth depth)
        : palette_(depth), memoRoom_(new std::byte[kMemoSlots * sizeof(MemoSlot)]),
          memoFrames_(new std::uint32_t[kMemoSlots]()) {}

    void forget() { drawn_.reset(); }
    const Palette& palette() const { return palette_; }

    // The steps of a frame: what changed and in which colours, the glyphs
    // that may wait for passes of their own, the plans tried, the shortest
    // written.
    void survey(const TextBuffer& cells, const Traits& traits);
    void chooseDeferrable();
    void tryPlans(const TextCursor& cursor);
    void writeChosen(const TextCursor& cursor, std::string& out);

private:
    static constexpr std::size_t kMostPasses = 4;
    // The way each row was drawn in each pass.
    using Choices = std::array<std::array<std::uint8_t, kRows>, kMostPasses>;
    // Where the costing of a plan stands: before this row of this pass.
    struct Costing {
        std::size_t pass = 0;
        int row = 1;
        std::size_t bytes = 0;
        // Every glyph not shown yet is written once at least: their bytes,
        // in all and row by row.
        std::size_t least = 0;
        std::array<std::uint16_t, kRows> rowLeast{};
        Pen pen;
        std::array<Columns, kRows> shown{};
        Choices choices{};
    };
    // A costing kept where it reached a row of a pass, for the plans that go
    // alike up to there to go on from; none reached where the plan was given
    // up before, and those plans then are too.
    struct Checkpoint {
        std::size_t pass = 0;
        int row = 1;
        bool reached = false;
        Costing costing;
        static Checkpoint at(std::size_t pass, int row) { return {pass, row, false, {}}; }
    };

    // --- what a plan starts from
    struct Start {
        enum class From { Drawn, Cleared, Erased } from = From::Drawn;
        std::uint8_t fill = 0;
        Pen pen;
        std::size_t prefix = 0;
        std::array<Columns, kRows> shown{};
        // The UTF-8 bytes of the glyphs not shown yet, row by row and in all.
        std::array<std::uint16_t, kRows> glyphBytesLeft{};
        std::size_t allGlyphBytesLeft = 0;
        // The bytes of the plain plan from here, once tried, and its costing
        // at the row where the display's tail begins.
        std::size_t plainCost = SIZE_MAX;
        Checkpoint plainAtTail;
        // The glyphs in the colours set, for a pass that draws them first.
        std::array<Columns, kRows> glyphsInPen{};
        bool anyInPen = false;
    };
    // The glyphs of these attributes left for passes of their own, after
    // all else, in this order: that spares changing the colours back and
    // forth on every row (a box and its shadow, a menu's key digits).
    struct Deferral {
        std::array<std::uint8_t, 2> attrs{};
        std::size_t count = 0;
        bool holds(std::uint8_t attr) const {
            for (std::size_t i = 0; i < count; ++i)
                if (attrs[i] == attr) return true;
            return false;
        }
    };
    struct Plan {
        const Start* start = nullptr;
        Deferral deferred;
        // The glyphs in the colours set drawn before all else.
        bool first = false;
        // The display's tail erased in the first pass that erases.
        bool tail = false;
    };
    // What one pass over the rows draws: the cells left to do but the
    // glyphs of the deferred colours, or only the glyphs in the pen's.
    struct Pass {
        bool only = false;
        std::uint8_t laterBits = 0;  // places among the deferrable colours
        bool erasesTail = false;
    };
    // The colours paired for deferral: of those best deferred alone.  And
    // the plans, of none or one colour deferred, also tried with the colours
    // set drawn first and with the display's tail erased: the best plain ones.
    static constexpr std::size_t kPaired = 3;
    static constexpr std::size_t kVaried = 3;
    using Passes = std::array<Pass, kMostPasses>;

    // --- one row's ways, costed once a frame
    struct RowWay {
        RowErase erase;
        std::uint16_t bytes = 0;  // after the move to `at` and the first colours
        std::uint8_t attr = 0;    // those first colours
        std::uint8_t exitAttr = 0;
        std::uint8_t exitColumn = 0;  // 0: column 80 written, the place unknown
        bool lastColumn = false;
        Columns shown;
        std::uint16_t glyphBytesLeft = 0;
    };
    struct RowWays {
        std::uint8_t at = 0;
        std::uint8_t count = 0;
        std::array<RowWay, 3> ways{};
    };
    struct MemoKey {
        Columns shown;
        Columns draw;
        std::uint32_t meta = 0;
        friend bool operator==(const MemoKey&, const MemoKey&) = default;
        std::uint64_t hash() const {
            std::uint64_t h = shown.low() * 0x9E3779B97F4A7C15u;
            h ^= (shown.high() | draw.high() << 16 | std::uint64_t{meta} << 32) * 0xC2B2AE3D27D4EB4Fu;
            h ^= draw.low() * 0x165667B19E3779F9u;
            return h ^ (h >> 29);
        }
    };
    struct MemoSlot {
        MemoKey key;
        RowWays ways;
    };
    static constexpr std::uint16_t kNeverChosen = 0xFFFF;
    static constexpr std::size_t kMemoSlots = 512;
    static constexpr std::size_t kMemoProbes = 8;

    // A row's facts, found the first time a frame asks; rows alike share
    // them, and the costs of their ways.
    const RowFacts& facts(int row) {
        const std::size_t r = static_cast<std::size_t>(row - 1);
        if ((factsTaken_ >> r & 1) == 0) takeFacts(row);
        return facts_[alike_[r]];
    }
    void takeFacts(int row);
    std::size_t passesOf(const Plan& plan, Passes& passes) const;
    Columns drawOf(const Pass& pass, const Start& start, int row);
    void waysOf(int row, Columns shown, Columns draw, bool only, bool lastColumn, bool tailHere, RowWays& ways);
    const RowWays& memoWays(int row, Columns shown, Columns draw, bool only, bool lastColumn, bool tailHere);
    void prepare(Start& start);
    std::size_t costOf(const Plan& plan, std::size_t budget, const TextCursor& cursor, Costing& costing,
                       std::array<Checkpoint*, 2> keep);
    // Its bytes, or SIZE_MAX once it is sure to lose and to cost `wanted`
    // or more; from the beginning or from where a plan alike up to there
    // stood, the costing kept where it reaches those checkpoints.
    std::size_t tryPlan(const Plan& plan, const TextCursor& cursor, std::size_t wanted = 0,
                        const Checkpoint* from = nullptr, std::array<Checkpoint*, 2> keep = {});
    std::size_t cursorCost(const TextCursor& cursor, Pen pen) const;
    void placeCursor(const TextCursor& cursor, Pen& pen, std::string& out) const;
    std::optional<Tail> findTail();
    void eraseTailRows();
    std::optional<std::uint8_t> commonestErasable();
    void tryStart(Start& start, const TextCursor& cursor);

    Palette palette_;
    Traits traits_{palette_, false, false, false, false, kRows};
    std::optional<TextBuffer> drawn_;
    Pen pen_;

    // The frame.
    const TextBuffer* cells_ = nullptr;
    bool full_ = false;
    std::array<Columns, kRows> unchanged_{};
    std::size_t changed_ = 0;
    std::size_t firstChanged_ = 0;
    std::size_t lastChanged_ = 0;
    std::array<std::uint16_t, 256> glyphCounts_{};
    std::array<RowFacts, kRows> facts_{};
    std::uint32_t factsTaken_ = 0;
    std::array<std::uint8_t, kRows> alike_{};
    std::array<std::uint64_t, kRows> rowHashes_{};
    std::array<std::uint8_t, 256> deferrableIndex_{};
    std::array<std::uint8_t, kMostDeferrable> deferrable_{};
    std::size_t deferrableCount_ = 0;
    std::optional<Tail> tail_;
    // The rows below the tail's as its erase leaves them.
    std::array<Columns, kRows> tailShown_{};
    std::array<std::uint16_t, kRows> tailGlyphBytesLeft_{};
    bool tailRowsErased_ = false;
    std::array<Start, 2> starts_{};

    // The search.
    // The ways costed this frame, by what they hang on.  A slot is made in
    // its room the first time it is filled, so that the renderer starts
    // without touching all of it (a page a slot or two: the first frame
    // would pay for them).
    std::unique_ptr<std::byte[]> memoRoom_;
    std::unique_ptr<std::uint32_t[]> memoFrames_;  // the frame a slot was filled in; 0 for never
    MemoSlot& memoSlot(std::size_t i) {
        return *std::launder(reinterpret_cast<MemoSlot*>(memoRoom_.get() + i * sizeof(MemoSlot)));
    }
    std::uint32_t frame_ = 0;
    bool planned_ = false;
    std::size_t bestCost_ = 0;
    Plan best_;
    Choices bestChoices_{};
    Costing trial_;
    Pen bestPen_;
};

// ------------------------------------------------------------ the frame

void AnsiRenderer::Planner::takeFacts(int row) {
    const std::size_t r = static_cast<std::size_t>(row - 1);
    const Cell* cells = &(*cells_)[cellIndex(row, 1)];
    std::uint64_t hash = 0;
    for (std::size_t i = 0; i < kColumns * sizeof(Cell); i += sizeof hash) {
        std::uint64_t word;
        std::memcpy(&word, reinterpret_cast<const unsigned char*>(cells) + i, sizeof word);
        hash = (hash ^ word) * 0x9E3779B97F4A7C15u;
    }
    rowHashes_[r] = hash;
    factsTaken_ |= std::uint32_t{1} << r;
    // A row like one found before (the screens repeat rows: blank ones, the
    // middle rows of a box) takes its facts.
    for (std::size_t other = 0; other < kRows; ++other) {
        if ((factsTaken_ >> other & 1) == 0 || other == r || alike_[other] != other || rowHashes_[other] != hash) continue;
        if (std::memcmp(facts_[other].cells, cells, kColumns * sizeof(Cell)) != 0) continue;
        alike_[r] = static_cast<std::uint8_t>(other);
        return;
    }
    alike_[r] = static_cast<std::uint8_t>(r);
    facts_[r].take(cells, deferrable_, deferrableCount_);
}

void AnsiRenderer::Planner::survey(const TextBuffer& cells, const Traits& traits) {
    traits_.erases = traits.erases;
    traits_.erasesRows = traits.erasesRows;
    traits_.erasesDisplay = traits.erasesDisplay;
    traits_.plainLineFeed = traits.plainLineFeed;
    traits_.rows = traits.rows;
    cells_ = &cells;
    full_ = !drawn_;
    changed_ = firstChanged_ = lastChanged_ = 0;
    glyphCounts_.fill(0);
    factsTaken_ = 0;
    for (int row = 1; row <= traits_.rows; ++row) {
        const std::size_t start = cellIndex(row, 1);
        Columns& same = unchanged_[static_cast<std::size_t>(row - 1)];
        if (!full_ && std::memcmp(&(*drawn_)[start], &cells[start], kColumns * sizeof(Cell)) == 0) {
            same = Columns::all();
            continue;
        }
        same = Columns();
        for (int c = 1; c <= kColumns; ++c) {
            const std::size_t i = start + static_cast<std::size_t>(c - 1);
            if (!full_ && (*drawn_)[i] == cells[i]) {
                same.add(c);
                continue;
            }
            if (changed_++ == 0) firstChanged_ = i;
            lastChanged_ = i;
            if (!isBlank(cells[i])) ++glyphCounts_[cells[i].attr];
        }
    }
}

// When much changes, the glyphs of the commonest attributes among the
// changes may be left for passes of their own.
void AnsiRenderer::Planner::chooseDeferrable() {
    deferrableIndex_.fill(kNotDeferrable);
    deferrableCount_ = 0;
    if (changed_ >= static_cast<std::size_t>(kColumns)) {
        std::array<std::uint16_t, 256> counts = glyphCounts_;
        for (; deferrableCount_ < kMostDeferrable; ++deferrableCount_) {
            std::uint16_t most = 0;
            std::uint8_t attr = 0;
            for (std::size_t a = 0; a < counts.size(); ++a) {
                if (counts[a] > most) {
                    most = counts[a];
                    attr = static_cast<std::uint8_t>(a);
                }
            }
            if (most == 0) break;
            counts[attr] = 0;
            deferrable_[deferrableCount_] = attr;
            deferrableIndex_[attr] = static_cast<std::uint8_t>(deferrableCount_);
        }
    }
}

std::optional<Tail> AnsiRenderer::Planner::findTail() {
    const int rows = traits_.rows;
    const Cell last = (*cells_)[cellIndex(rows, kColumns)];
    if (!erasedAs(last, last.attr)) return std::nullopt;
    auto unchanged = [&](int row) { return unchanged_[static_cast<std::size_t>(row - 1)]; };
    // Back from the end over the cells to draw and the blanks in those
    // colours, ...
    int row = rows, column = 1;
    for (; row >= 1; --row) {
        const Columns covered = ~unchanged(row) | facts(row).erasedBy(last.attr);
        if (covered != Columns::all()) {
            column = (~covered).last(1, kColumns) + 1;
            break;
        }
    }
    if (row == 0) row = 1;
    // ... then on to the first cell to draw.
    for (; row <= rows; ++row, column = 1) {
        column = (~unchanged(row)).next(column);
        if (column <= kColumns) break;
    }
    if (row > rows) return std::nullopt;
    // Worth it only where it spares erasing rows below its own.
    for (int below = row + 1; below <= rows; ++below)
        if ((~unchanged(below) & facts(below).erasedBy(last.attr)).any()) return Tail{row, column, last.attr};
    return std::nullopt;
}

// The rows below the tail's as its erase leaves them, found when a plan
// first erases it.
void AnsiRenderer::Planner::eraseTailRows() {
    if (tailRowsErased_) return;
    tailRowsErased_ = true;
    for (int row = tail_->row + 1; row <= traits_.rows; ++row) {
        const RowFacts& f = facts(row);
        const std::size_t r = static_cast<std::size_t>(row - 1);
        tailShown_[r] = f.erasedBy(tail_->attr);
        tailGlyphBytesLeft_[r] = static_cast<std::uint16_t>(f.glyphBytesOf(~tailShown_[r]));
    }
}

// The attribute of the most blanks that an erase can leave on the screen,
// if any; of two as common, the one that got there first.
std::optional<std::uint8_t> AnsiRenderer::Planner::commonestErasable() {
    std::array<std::uint16_t, 256> counts{};
    std::optional<std::uint8_t> best;
    for (int row = 1; row <= traits_.rows; ++row) {
        const RowFacts& f = facts(row);
        for (int c = f.erasable.first(); c <= kColumns; c = f.erasable.next(f.blanksTo(c) + 1)) {
            const std::uint8_t attr = f.attrs.at(c);
            counts[attr] = static_cast<std::uint16_t>(counts[attr] + f.blanksTo(c) - c + 1);
            if (!best || (attr != *best && counts[attr] > counts[*best])) best = attr;
        }
    }
    return best;
}

// ------------------------------------------------------------ plans

std::size_t AnsiRenderer::Planner::passesOf(const Plan& plan, Passes& passes) const {
    std::size_t count = 0;
    if (plan.first) passes[count++] = {true, 0, false};
    for (std::size_t p = 0; p <= plan.deferred.count; ++p) {
        // Each pass leaves what the later ones draw.
        Pass pass;
        for (std::size_t i = p; i < plan.deferred.count; ++i)
            pass.laterBits = static_cast<std::uint8_t>(pass.laterBits | (1u << deferrableIndex_[plan.deferred.attrs[i]]));
        pass.erasesTail = plan.tail && p == 0;
        passes[count++] = pass;
    }
    return count;
}

Columns AnsiRenderer::Planner::drawOf(const Pass& pass, const Start& start, int row) {
    if (pass.only) return start.glyphsInPen[static_cast<std::size_t>(row - 1)];
    Columns later;
    if (pass.laterBits != 0) {
        const RowFacts& f = facts(row);
        for (std::size_t i = 0; i < deferrableCount_; ++i)
            if ((pass.laterBits >> i) & 1) later = later | f.deferrable[i];
    }
    return ~later;
}

// The ways of drawing a row in a pass: as it is; erased to its end from
// where its tail of blanks begins; or from its first cell to draw on, in its
// commonest blank.  Or, where the display's tail begins, erased below.
void AnsiRenderer::Planner::waysOf(int row, Columns shown, Columns draw, bool only, bool lastColumn, bool tailHere,
                                   RowWays& ways) {
    const RowFacts& f = facts(row);
    const int firstToDo = (draw & ~shown).first();
    ways.count = 1;
    ways.ways[0].erase = {};
    if (tailHere) {
        ways.ways[0].erase = {static_cast<std::uint8_t>(tail_->column), tail_->attr, true};
    } else if (traits_.erasesRows && !only) {
        if (f.trailingBlanksFrom <= kColumns) {
            const int blanksFrom = (~shown).next(std::max(firstToDo, f.trailingBlanksFrom));
            if (blanksFrom <= kColumns)
                ways.ways[ways.count++].erase = {static_cast<std::uint8_t>(blanksFrom), f.cell(kColumns).attr, false};
        }
        const std::optional<std::uint8_t> commonest = f.commonestErasableFrom(firstToDo);
        if (commonest && (ways.count == 1 || ways.ways[1].erase.from != firstToDo || ways.ways[1].erase.attr != *commonest))
            ways.ways[ways.count++].erase = {static_cast<std::uint8_t>(firstToDo), *commonest, false};
    }
    // Every way begins at the first cell to draw, but for the display's
    // tail, which may begin at a glyph left for a later pass.
    const int at = tailHere ? std::min(firstToDo, tail_->column) : firstToDo;
    ways.at = static_cast<std::uint8_t>(at);
    const bool erases = traits_.erases && !only;
    // The row drawn as it is goes the way of the one erased from its tail of
    // blanks up to that tail; the rest of that one is the erase.
    Halfway halfway;
    if (!tailHere && ways.count > 1 && ways.ways[1].erase.from > at) halfway.column = ways.ways[1].erase.from;
    for (std::size_t v = 0; v < ways.count; ++v) {
        RowWay& way = ways.ways[v];
        way.attr = at == way.erase.from ? way.erase.attr : f.cell(at).attr;
        if (v == 1 && halfway.reached) {
            Pen pen = halfway.pen;
            ByteCount count;
            traits_.palette.set(pen, way.erase.attr, count);
            way.bytes = static_cast<std::uint16_t>(halfway.bytes + count.bytes() + kEraseRowRest.size());
            way.shown = (halfway.shown & Columns::before(way.erase.from)) |
                        (f.erasedBy(way.erase.attr) & Columns::from(way.erase.from));
            way.glyphBytesLeft = static_cast<std::uint16_t>(f.glyphBytesOf(~way.shown));
            way.exitAttr = way.erase.attr;
            way.exitColumn = static_cast<std::uint8_t>(way.erase.from);
            way.lastColumn = pen.lastColumn;
            continue;
        }
        // From the first cell to draw on, with its colours set: what
        // follows does not hang on how the cursor got there.
        Pen pen{way.attr, row, at, lastColumn};
        Columns after = shown;
        // A way that costs more than the first by more than any change of
        // colours is never chosen.
        ByteCount count(v == 0 ? SIZE_MAX : ways.ways[0].bytes + traits_.palette.mostBytes());
        drawRow(f, row, after, draw, erases, way.erase, traits_, pen, count, v == 0 && halfway.column != 0 ? &halfway : nullptr);
        if (count.over()) {
            way.bytes = kNeverChosen;
            continue;
        }
        way.bytes = static_cast<std::uint16_t>(count.bytes());
        way.glyphBytesLeft = static_cast<std::uint16_t>(f.glyphBytesOf(~after));
        way.exitAttr = *pen.attr;
        way.exitColumn = static_cast<std::uint8_t>(pen.row == 0 ? 0 : pen.column);
        way.lastColumn = pen.lastColumn;
        way.shown = after;
    }
}

const AnsiRenderer::Planner::RowWays& AnsiRenderer::Planner::memoWays(int row, Columns shown, Columns draw, bool only,
                                                                     bool lastColumn, bool tailHere) {
    // Whether column 80 was written before matters only to a run of blanks
    // that reaches it.
    lastColumn = lastColumn && facts(row).erasable.has(kColumns);
    // A row's ways hang on its cells, not on where it is.
    const std::uint32_t alike = alike_[static_cast<std::size_t>(row - 1)];
    const MemoKey key{shown, draw,
                      alike | (only ? 1u << 8 : 0) | (lastColumn ? 1u << 9 : 0) | (tailHere ? 1u << 10 : 0)};
    const std::uint64_t hash = key.hash();
    std::size_t slot = static_cast<std::size_t>(hash) & (kMemoSlots - 1);
    std::size_t free = kMemoSlots;
    for (std::size_t probe = 0; probe < kMemoProbes; ++probe, slot = (slot + 1) & (kMemoSlots - 1)) {
        if (memoFrames_[slot] != frame_) {
            free = slot;
            break;
        }
        if (memoSlot(slot).key == key) return memoSlot(slot).ways;
    }
    // A full neighbourhood: the first way there gives its place.
    if (free == kMemoSlots) free = static_cast<std::size_t>(hash) & (kMemoSlots - 1);
    if (memoFrames_[free] == 0) ::new (memoRoom_.get() + free * sizeof(MemoSlot)) MemoSlot;
    memoFrames_[free] = frame_;
    MemoSlot& made = memoSlot(free);
    made.key = key;
    waysOf(row, shown, draw, only, lastColumn, tailHere, made.ways);
    return made.ways;
}

// What drawing the whole frame from this start asks at the least: the
// glyphs not shown yet, and those in the colours set for a first pass.
void AnsiRenderer::Planner::prepare(Start& start) {
    start.allGlyphBytesLeft = 0;
    start.anyInPen = false;
    start.plainCost = SIZE_MAX;
    for (int row = 1; row <= traits_.rows; ++row) {
        const std::size_t r = static_cast<std::size_t>(row - 1);
        start.glyphsInPen[r] = Columns();
        start.glyphBytesLeft[r] = 0;
        if (start.shown[r] == Columns::all()) continue;
        const RowFacts& f = facts(row);
        start.glyphBytesLeft[r] = static_cast<std::uint16_t>(f.glyphBytesOf(~start.shown[r]));
        start.allGlyphBytesLeft += start.glyphBytesLeft[r];
        if (start.pen.attr) {
            start.glyphsInPen[r] = f.inColours(*start.pen.attr) & ~f.blank;
            start.anyInPen = start.anyInPen || (start.glyphsInPen[r] & ~start.shown[r]).any();
        }
    }
}

// The bytes of a plan, without writing them; none (SIZE_MAX) once it is
// sure to cost as much as the budget.
std::size_t AnsiRenderer::Planner::costOf(const Plan& plan, std::size_t budget, const TextCursor& cursor,
                                         Costing& c, std::array<Checkpoint*, 2> keep) {
    const Start& start = *plan.start;
    Passes passes{};
    const std::size_t count = passesOf(plan, passes);
    for (; c.pass < count; ++c.pass, c.row = 1) {
        const Pass& pass = passes[c.pass];
        for (; c.row <= traits_.rows; ++c.row) {
            for (Checkpoint* checkpoint : keep)
                if (checkpoint && checkpoint->pass == c.pass && checkpoint->row == c.row) {
                    checkpoint->costing = c;
                    checkpoint->reached = true;
                }
            const int row = c.row;
            const std::size_t r = static_cast<std::size_t>(row - 1);
            const bool tailHere = pass.erasesTail && row == tail_->row;
            if (c.shown[r] == Columns::all() && !tailHere) continue;
            const Columns draw = drawOf(pass, start, row);
            if (!(draw & ~c.shown[r]).any() && !tailHere) continue;
            const RowWays& ways = memoWays(row, c.shown[r], draw, pass.only, c.pen.lastColumn, tailHere);
            const RowFacts& f = facts(row);

            // The way there: the cells on it written, or a move.
            std::size_t entry = 0;
            Columns written;
            const std::optional<std::size_t> onIt =
                c.pen.row == row ? onTheWay(c.pen, row, f.cells, ways.at) : std::nullopt;
            if (onIt) {
                entry = *onIt;
                written = Columns::span(c.pen.column, ways.at - 1);
            } else {
                entry = Move::bytesTo(c.pen, row, ways.at, traits_.plainLineFeed);
            }
            std::size_t v = 0, rowBytes = 0;
            for (std::size_t w = 0; w < ways.count; ++w) {
                const std::size_t b = traits_.palette.cost(c.pen.attr, ways.ways[w].attr) + ways.ways[w].bytes;
                if (w == 0 || b < rowBytes) {
                    v = w;
                    rowBytes = b;
                }
            }
            const RowWay& way = ways.ways[v];
            c.shown[r] = way.shown | written;
            c.least -= c.rowLeast[r];
            c.rowLeast[r] = written.any() ? static_cast<std::uint16_t>(f.glyphBytesOf(~c.shown[r])) : way.glyphBytesLeft;
            c.least += c.rowLeast[r];
            c.bytes += entry + rowBytes;
            c.pen = {way.exitAttr, way.exitColumn == 0 ? 0 : row, way.exitColumn, c.pen.lastColumn || way.lastColumn};
            c.choices[c.pass][r] = static_cast<std::uint8_t>(v);
            if (tailHere) {
                eraseTailRows();
                for (std::size_t b = r + 1; b < static_cast<std::size_t>(traits_.rows); ++b) {
                    c.shown[b] = tailShown_[b];
                    c.least = c.least - c.rowLeast[b] + tailGlyphBytesLeft_[b];
                    c.rowLeast[b] = tailGlyphBytesLeft_[b];
                }
            }
            if (c.bytes + c.least >= budget) return SIZE_MAX;
        }
    }
    return c.bytes + (c.pen.lastColumn ? kAutowrapBytes : 0) + cursorCost(cursor, c.pen);
}

std::size_t AnsiRenderer::Planner::cursorCost(const TextCursor& cursor, Pen pen) const {
    if (!cursor.visible) return 0;
    if (cursor.row <= traits_.rows)
        if (const std::optional<std::size_t> way = onTheWay(pen, cursor.row, &(*cells_)[cellIndex(cursor.row, 1)], cursor.column))
            return *way;
    return Move::bytesTo(pen, cursor.row, cursor.column, traits_.plainLineFeed);
}

// The cursor brought to its place for a visible text cursor; the cells it
// passes are drawn already, and writing them again is often shorter than
// moving over them.
void AnsiRenderer::Planner::placeCursor(const TextCursor& cursor, Pen& pen, std::string& out) const {
    ByteWriter writer(out);
    if (cursor.row <= traits_.rows) writeOnTheWay(pen, cursor.row, &(*cells_)[cellIndex(cursor.row, 1)], cursor.column, writer);
    moveTo(pen, cursor.row, cursor.column, traits_.plainLineFeed, writer);
}

std::size_t AnsiRenderer::Planner::tryPlan(const Plan& plan, const TextCursor& cursor, std::size_t wanted,
                                          const Checkpoint* from, std::array<Checkpoint*, 2> keep) {
    for (Checkpoint* checkpoint : keep)
        if (checkpoint) checkpoint->reached = false;
    if (from && !from->reached) return SIZE_MAX;
    Costing& c = trial_;
    if (from) {
        c = from->costing;
    } else {
        const Start& start = *plan.start;
        c.pass = 0;
        c.row = 1;
        c.bytes = start.prefix;
        c.least = start.allGlyphBytesLeft;
        c.rowLeast = start.glyphBytesLeft;
        c.pen = start.pen;
        c.shown = start.shown;
    }
    const std::size_t cost = costOf(plan, planned_ ? std::max(bestCost_, wanted) : SIZE_MAX, cursor, c, keep);
    if (cost == SIZE_MAX || (planned_ && cost >= bestCost_)) return cost;
    planned_ = true;
    bestCost_ = cost;
    best_ = plan;
    bestChoices_ = c.choices;
    bestPen_ = c.pen;
    return cost;
}

// Nothing deferred, and the glyphs of each deferrable colour deferred; the
// three of those that came out best also with the glyphs in the colours set
// drawn first and with the display's tail erased, where those can be; then
// two colours, of the three best deferred alone, in either order, with the
// colours set drawn first or not.  Two colours are worth deferring together
// where each is worth it alone, and the variants where the plain plan is
// good: the others do not come out best.  Plans that go alike up to a row
// go on from where the first of them stood there.
void AnsiRenderer::Planner::tryStart(Start& start, const TextCursor& cursor) {
    const bool withTail = start.from == Start::From::Drawn && tail_.has_value();
    const int tailRow = withTail ? tail_->row : 0;
    auto canFirst = [&](const Deferral& deferred) { return start.anyInPen && !deferred.holds(*start.pen.attr); };
    // After the pass that draws the colours set: alike for every plan that has one.
    Checkpoint afterFirst = Checkpoint::at(1, 1);
    auto first = [&](const Deferral& deferred, std::array<Checkpoint*, 2> keep) {
        if (afterFirst.reached) return tryPlan(Plan{&start, deferred, true, false}, cursor, 0, &afterFirst, keep);
        return tryPlan(Plan{&start, deferred, true, false}, cursor, 0, nullptr, {&afterFirst, keep[0]});
    };

    struct Plain {
        std::size_t cost = SIZE_MAX;
        Deferral deferred;
        Checkpoint atTail;
    };
    std::array<Plain, 1 + kMostDeferrable> plain{};
    std::size_t plains = 0;
    plain[plains++] = {start.plainCost, Deferral{}, start.plainAtTail};
    for (std::size_t a = 0; a < deferrableCount_; ++a) {
        Plain& p = plain[plains++];
        p.deferred = {{deferrable_[a]}, 1};
        p.atTail = Checkpoint::at(0, tailRow);
        p.cost = tryPlan(Plan{&start, p.deferred, false, false}, cursor, SIZE_MAX, nullptr,
                         {withTail ? &p.atTail : nullptr});
    }
    std::array<const Plain*, 1 + kMostDeferrable> ranked{};
    for (std::size_t n = 0; n < plains; ++n) ranked[n] = &plain[n];
    sortStably(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(plains),
               [](const Plain* a, const Plain* b) { return a->cost < b->cost; });
    for (std::size_t n = 0; n < std::min(kVaried, plains); ++n) {
        const Plain& p = *ranked[n];
        if (withTail) tryPlan(Plan{&start, p.deferred, false, true}, cursor, 0, &p.atTail);
        if (!canFirst(p.deferred)) continue;
        Checkpoint firstAtTail = Checkpoint::at(1, tailRow);
        first(p.deferred, {withTail ? &firstAtTail : nullptr});
        if (withTail) tryPlan(Plan{&start, p.deferred, true, true}, cursor, 0, &firstAtTail);
    }

    // The singles, best first: the plain plans of none and one colour
    // deferred came out in that order.
    std::array<std::uint8_t, kMostDeferrable> best{};
    std::size_t singles = 0;
    for (std::size_t n = 0; n < plains; ++n)
        if (ranked[n]->deferred.count == 1) best[singles++] = ranked[n]->deferred.attrs[0];
    const std::size_t paired = std::min(kPaired, singles);
    for (std::size_t a = 0; a < paired; ++a) {
        for (std::size_t b = a + 1; b < paired; ++b) {
            // Both orders draw alike up to the second pass.
            const Deferral ab{{best[a], best[b]}, 2}, ba{{best[b], best[a]}, 2};
            Checkpoint second = Checkpoint::at(1, 1);
            tryPlan(Plan{&start, ab, false, false}, cursor, 0, nullptr, {&second});
            tryPlan(Plan{&start, ba, false, false}, cursor, 0, &second);
            if (!canFirst(ab)) continue;
            Checkpoint firstSecond = Checkpoint::at(2, 1);
            first(ab, {&firstSecond});
            tryPlan(Plan{&start, ba, true, false}, cursor, 0, &firstSecond);
        }
    }
}

void AnsiRenderer::Planner::tryPlans(const TextCursor& cursor) {
    if (++frame_ == 0) {
        // Every slot made is kept as made: what a frame finds there is
        // its own.
        for (std::size_t i = 0; i < kMemoSlots; ++i)
            if (memoFrames_[i] != 0) memoFrames_[i] = 1;
        frame_ = 2;
    }
    planned_ = false;
    // Erasing the display's tail pays only where the changes reach below a
    // row of their own: not for a typed key.
    tail_.reset();
    tailRowsErased_ = false;
    if (traits_.erasesDisplay && !full_ && lastChanged_ / kColumns > firstChanged_ / kColumns) tail_ = findTail();

    // From what the terminal shows, or, when nothing is known, from a
    // display cleared in the default colours.
    Start& drawn = starts_[0];
    drawn.from = full_ ? Start::From::Cleared : Start::From::Drawn;
    if (full_) {
        drawn.prefix = kResetColours.size() + kCursorHome.size() + kEraseDisplay.size();
        drawn.pen = Pen{std::nullopt, 1, 1, false};
        drawn.shown.fill(Columns());
    } else {
        drawn.prefix = 0;
        drawn.pen = pen_;
        drawn.pen.lastColumn = false;
        drawn.shown = unchanged_;
    }
    prepare(drawn);
    std::array<Start*, 2> starts{&drawn};
    std::size_t count = 1;
    drawn.plainAtTail = Checkpoint::at(0, tail_ ? tail_->row : 0);
    drawn.plainCost =
        tryPlan(Plan{&drawn, Deferral{}, false, false}, cursor, SIZE_MAX, nullptr, {tail_ ? &drawn.plainAtTail : nullptr});

    // Or the whole display erased in the colours of most of its blanks,
    // unless what is left to draw then takes more bytes than the best plan.
    // (Erased in the colours already set, it never came out best.)
    if (traits_.erasesDisplay && changed_ >= static_cast<std::size_t>(kColumns)) {
        const std::optional<std::uint8_t> fill = commonestErasable();
        Start& erased = starts_[1];
        std::size_t left = 0;
        if (fill) {
            erased.from = Start::From::Erased;
            erased.fill = *fill;
            for (int row = 1; row <= traits_.rows; ++row) {
                erased.shown[static_cast<std::size_t>(row - 1)] = facts(row).erasedBy(*fill);
                left += static_cast<std::size_t>(kColumns - erased.shown[static_cast<std::size_t>(row - 1)].count());
            }
        }
        if (fill && left < bestCost_) {
            Pen pen = full_ ? Pen{} : pen_;
            ByteCount prefix;
            traits_.palette.set(pen, *fill, prefix);
            prefix.put(kEraseDisplay);
            erased.prefix = prefix.bytes();
            erased.pen = pen;
            erased.pen.lastColumn = false;
            prepare(erased);
            erased.plainAtTail = {};
            erased.plainCost = tryPlan(Plan{&erased, Deferral{}, false, false}, cursor, SIZE_MAX);
            starts[count++] = &erased;
        }
    }

    // The rest, from the start whose plain plan came out best, so that the
    // best plan is near at hand and the others are given up early.
    sortStably(starts.begin(), starts.begin() + static_cast<std::ptrdiff_t>(count),
               [](const Start* a, const Start* b) { return a->plainCost < b->plainCost; });
    for (std::size_t n = 0; n < count; ++n) tryStart(*starts[n], cursor);
}

void AnsiRenderer::Planner::writeChosen(const TextCursor& cursor, std::string& out) {
    ByteWriter writer(out);
    const Start& start = *best_.start;
    [[maybe_unused]] const std::size_t before = out.size();
    Pen pen;
    switch (start.from) {
        case Start::From::Drawn: pen = pen_; break;
        case Start::From::Cleared:
            writer.put(kResetColours);
            writer.put(kCursorHome);
            writer.put(kEraseDisplay);
            pen = Pen{std::nullopt, 1, 1, false};
            break;
        case Start::From::Erased:
            pen = full_ ? Pen{} : pen_;
            traits_.palette.set(pen, start.fill, writer);
            writer.put(kEraseDisplay);
            break;
    }
    pen.lastColumn = false;
    // A cell in the last column would let the terminal wrap, and at the
    // bottom right even scroll; with autowrap off it simply stays put.
    const bool autowrapOff = bestPen_.lastColumn;
    if (autowrapOff) writer.put(kAutowrapOff);

    Passes passes{};
    const std::size_t count = passesOf(best_, passes);
    std::array<Columns, kRows> shown = start.shown;
    for (std::size_t k = 0; k < count; ++k) {
        const Pass& pass = passes[k];
        for (int row = 1; row <= traits_.rows; ++row) {
            const std::size_t r = static_cast<std::size_t>(row - 1);
            const bool tailHere = pass.erasesTail && row == tail_->row;
            if (shown[r] == Columns::all() && !tailHere) continue;
            const Columns draw = drawOf(pass, start, row);
            if (!(draw & ~shown[r]).any() && !tailHere) continue;
            const RowWays& ways = memoWays(row, shown[r], draw, pass.only, pen.lastColumn, tailHere);
            drawRow(facts(row), row, shown[r], draw, traits_.erases && !pass.only,
                    ways.ways[bestChoices_[k][r]].erase, traits_, pen, writer);
            if (tailHere)
                for (std::size_t b = r + 1; b < static_cast<std::size_t>(traits_.rows); ++b) shown[b] = tailShown_[b];
        }
    }
    if (autowrapOff) writer.put(kAutowrapOn);
    pen.lastColumn = false;
    pen_ = pen;
    drawn_ = *cells_;
    if (cursor.visible) placeCursor(cursor, pen_, out);
    assert(out.size() - before == bestCost_);
}

// ============================================================ the renderer

ColourDepth colourDepthFor(const char* colorterm, const char* sty) {
    if (sty && *sty) return ColourDepth::Sixteen;
    if (colorterm && (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0))
        return ColourDepth::TrueColour;
    return ColourDepth::Sixteen;
}

Erasing erasingFor(const char* term, const char* sty) {
    if (!term || (sty && *sty)) return Erasing::Unknown;
    const std::string_view name(term);
    for (std::string_view known : {"xterm", "vte", "gnome", "konsole", "rxvt", "linux", "tmux", "alacritty"})
        if (name.starts_with(known)) return Erasing::InColour;
    // st's names: st, st-256color, st-meta and so on.
    if (name == "st" || name.starts_with("st-")) return Erasing::InColour;
    return Erasing::Unknown;
}

AnsiRenderer::AnsiRenderer(ColourDepth depth, Erasing erasing)
    : depth_(depth), erasing_(erasing), planner_(std::make_unique<Planner>(depth)) {}

AnsiRenderer::~AnsiRenderer() = default;
AnsiRenderer::AnsiRenderer(AnsiRenderer&&) noexcept = default;
AnsiRenderer& AnsiRenderer::operator=(AnsiRenderer&&) noexcept = default;

void AnsiRenderer::invalidate() {
    planner_->forget();
    cursorShown_.reset();
}

void AnsiRenderer::render(const TextBuffer& cells, const TextCursor& cursor, std::string& out) {
    const bool erases = erasing_ == Erasing::InColour;
    const bool erasesRows = erases && terminalColumns_ == kColumns;
    Planner& planner = *planner_;
    const Traits traits{planner.palette(), erases, erasesRows, erasesRows && terminalRows_ == rows_, plainLineFeed_, rows_};
    planner.survey(cells, traits);
    planner.chooseDeferrable();
    planner.tryPlans(cursor);
    planner.writeChosen(cursor, out);
    if (cursor.visible) {
        if (cursorShown_ != true) out += kCursorShown;
    } else if (cursorShown_ != false) {
        out += kCursorHidden;
    }
    cursorShown_ = cursor.visible;
}

void AnsiRenderer::appendFarewell(const TextCursor& cursor, std::string& out) {
    ByteWriter writer(out);
    writer.put(kResetColours);
    writer.put(kAutowrapOn);
    writer.put(kCsi);
    writer.number(cursor.row);
    writer.put(kCursorPlace);
    // A new line rather than a move, so that row 25 of a 25-row terminal
    // scrolls up and leaves a row free below it.
    if (cursor.column != 1) writer.put("\r\n");
    writer.put(kCursorShown);
}

}  // namespace erkp::platform
