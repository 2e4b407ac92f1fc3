// The screen model to terminal bytes: what changed and nothing else, the
// short cursor moves, the colours, the glyphs and the last cell.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/terminal/ansi_renderer.h"
#include "testing/harness.h"

namespace erkp::platform {
namespace {

using erkp::testing::attr;
using erkp::testing::cp;

// The expected bytes that hide the text cursor. They close a frame after invalidate(), and they
// are the whole frame when only the cursor's visibility goes from shown to hidden.
const std::string kHide = "\x1b[?25l";

// Code page 437 text into the cells.
void put(TextBuffer& cells, int row, int column, std::string_view text, std::uint8_t attribute) {
    // Each byte fills one cell with no conversion from UTF-8, so "\xdc" lands as code 0xDC. Rows
    // and columns count from 1, and nothing here stops a text that runs past column 80.
    for (char c : text) cells[cellIndex(row, column++)] = {static_cast<std::uint8_t>(c), attribute};
}

class AnsiRendererTest : public ::testing::Test {
protected:
    // Draws a blank screen, so that later frames show only what changed.
    void SetUp() override {
        // The first frame carries the reset, the clear and the full set of colours. It is thrown
        // away here so that the exact strings expected below hold only the later changes.
        std::string first;
        renderer.render(cells, cursor, first);
    }

    // A fresh string for each call, because the assertions compare the whole output. The renderer
    // keeps the last screen, colours and cursor between calls, so the order of frames within a
    // test matters.
    std::string frame() {
        std::string out;
        renderer.render(cells, cursor, out);
        return out;
    }

    void put(int row, int column, std::string_view utf8, std::uint8_t attribute = 0x07) {
        // cp() turns the UTF-8 into code page 437 first, one byte for each cell. "╔═" is six bytes
        // in the source but takes two columns, which a loop over the raw text would get wrong.
        for (char c : cp(utf8)) cells[cellIndex(row, column++)] = {static_cast<std::uint8_t>(c), attribute};
    }

    AnsiRenderer renderer;
    TextBuffer cells{};
    TextCursor cursor{};
};

TEST_F(AnsiRendererTest, AnUnchangedScreenSendsNothing) { EXPECT_EQ(frame(), ""); }

TEST_F(AnsiRendererTest, OnlyChangedCellsWithTheShortestMoves) {
    put(5, 10, "A");
    // A leaves the cursor on column 11, and the next expectation counts from there.
    EXPECT_EQ(frame(), "\x1b[5;10HA");

    put(5, 10, "BC");
    EXPECT_EQ(frame(), "\bBC") << "the cursor is still on row 5, one to the right; C is adjacent: no move";

    // The cursor stands on column 12 after BC, so D at 10 takes two backspaces. D leaves it on 11,
    // and E at 20 is nine further. For F, \r\n is two bytes where \x1b[6H would be four.
    put(5, 10, "D");
    put(5, 20, "E");
    put(6, 1, "F");
    EXPECT_EQ(frame(), "\b\bD\x1b[9CE\r\nF") << "back by two, forward by nine, to the next row's start";

    put(1, 1, "G");
    // Row 1, column 1 is the default of the move, so both numbers are left out.
    EXPECT_EQ(frame(), "\x1b[HG");
}

TEST_F(AnsiRendererTest, ColoursAreSentOnlyWhereTheyChange) {
    // Adding 16 to the foreground sets the blink. From ab to c only the foreground differs (93),
    // from c to d only the blink (5), and from d to e the background and the blink's end (41;25),
    // while the yellow stays unsent.
    put(3, 1, "ab", attr(15, 1));
    put(3, 3, "c", attr(14, 1));
    put(3, 4, "d", attr(14 + 16, 1));
    put(3, 5, "e", attr(14, 4));
    EXPECT_EQ(frame(), "\x1b[3H\x1b[97;44mab\x1b[93mc\x1b[5md\x1b[41;25me");
    put(3, 6, "f", attr(14, 4));
    EXPECT_EQ(frame(), "f") << "the terminal still has the colours and the cursor is there";
}

TEST(AnsiRenderer, SixteenColoursInPcOrder) {
    // PC colour n as foreground and as background: blue is SGR 4, red 1, brown 3.
    const int fg[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
    const int bg[8] = {40, 44, 42, 46, 41, 45, 43, 47};
    for (int f = 0; f < 16; ++f) {
        for (int b = 0; b < 8; ++b) {
            // A new renderer for each of the 128 pairs: its first frame knows no earlier colours,
            // so it must send both, after a reset. A renderer used again would send only the
            // colour that changed.
            AnsiRenderer renderer;
            TextBuffer cells{};
            cells.fill({'x', attr(f, b)});
            std::string out;
            renderer.render(cells, {}, out);
            const std::string sgr = "\x1b[0;" + std::to_string(fg[f]) + ";" + std::to_string(bg[b]) + "m";
            EXPECT_NE(out.find(sgr), std::string::npos) << f << " on " << b;
        }
    }
}

TEST(AnsiRenderer, TrueColourUsesTheVgaPalette) {
    AnsiRenderer renderer(ColourDepth::TrueColour);
    TextBuffer cells{};
    // Brown is the odd one of the palette: colour 6 is 170,85,0, with half the green that dark
    // yellow would have.
    cells.fill({' ', attr(6, 7)});
    cells[cellIndex(2, 1)] = {'x', attr(9, 1)};
    std::string out;
    renderer.render(cells, {}, out);
    // The first reset comes before the clear, since many terminals clear in the current colours.
    // The second stands in a sequence of its own: 0 together with the two colours would make
    // eleven parameters.
    const std::string start = "\x1b[0m\x1b[H\x1b[2J\x1b[?7l\x1b[0m\x1b[38;2;170;85;0;48;2;170;170;170m ";
    EXPECT_EQ(out.substr(0, start.size()), start);
    EXPECT_NE(out.find("\x1b[38;2;85;85;255;48;2;0;0;170mx"), std::string::npos);

    // Only these two values choose 24-bit colour here. An unset variable or another value such as
    // "256color" falls back to sixteen.
    EXPECT_EQ(colourDepthFor("truecolor"), ColourDepth::TrueColour);
    EXPECT_EQ(colourDepthFor("24bit"), ColourDepth::TrueColour);
    EXPECT_EQ(colourDepthFor(nullptr), ColourDepth::Sixteen);
    EXPECT_EQ(colourDepthFor("256color"), ColourDepth::Sixteen);
}

// Some terminals (mlterm) drop a colour sequence of more than ten
// parameters whole; both 24-bit colours take ten.
TEST(AnsiRenderer, NoColourSequenceHasMoreThanTenParameters) {
    struct Case {
        const char* what;
        ColourDepth depth;
        std::optional<std::uint8_t> from;  // none: the first frame's colours
        std::uint8_t to;
        std::string sgr;
    };
    // One 24-bit colour takes five parameters (38;2;r;g;b), so two fill the limit and a reset or
    // blink needs its own sequence. One colour with the blink makes six and stays together.
    const Case cases[] = {
        {"the first colours, 16 colours", ColourDepth::Sixteen, std::nullopt, attr(15 + 16, 1), "\x1b[0;97;44;5m"},
        {"the first colours, 24-bit", ColourDepth::TrueColour, std::nullopt, attr(15, 1),
         "\x1b[0m\x1b[38;2;255;255;255;48;2;0;0;170m"},
        {"the first colours blinking, 24-bit", ColourDepth::TrueColour, std::nullopt, attr(15 + 16, 1),
         "\x1b[0;5m\x1b[38;2;255;255;255;48;2;0;0;170m"},
        {"both colours and the blink, 24-bit", ColourDepth::TrueColour, attr(7, 0), attr(14 + 16, 1),
         "\x1b[38;2;255;255;85;48;2;0;0;170m\x1b[5m"},
        {"one colour and the blink, 24-bit", ColourDepth::TrueColour, attr(7, 0), attr(14 + 16, 0),
         "\x1b[38;2;255;255;85;5m"},
    };
    for (const Case& c : cases) {
        AnsiRenderer renderer(c.depth);
        TextBuffer cells{};
        std::string out;
        // With a starting colour, the first frame is drawn and dropped, and a single cell then
        // changes, so the output holds just that one step between colours. Without one, y fills
        // the screen and the first frame itself is examined.
        if (c.from) {
            cells.fill({'x', *c.from});
            renderer.render(cells, {}, out);
            out.clear();
            cells[cellIndex(25, 1)] = {'y', c.to};
        } else {
            cells.fill({'y', c.to});
        }
        renderer.render(cells, {}, out);
        // The y must follow the sequence directly, so an extra colour sequence between the two
        // would fail the test.
        EXPECT_NE(out.find(c.sgr + "y"), std::string::npos) << c.what << ": " << ::testing::PrintToString(out);
    }
}

TEST_F(AnsiRendererTest, EveryCodeIsItsGlyphNeverAControlByte) {
    // Sent raw, 8 would move the cursor back, 10 and 13 would move it to other places and 27 would
    // begin a sequence. Code 0 comes out as a space, 27 as a left arrow and 255 as a no-break
    // space.
    const std::uint8_t codes[] = {0, 1, 7, 8, 10, 13, 27, 127, 201, 219, 255};
    int column = 1;
    for (std::uint8_t code : codes) cells[cellIndex(9, column++)] = {code, 0x07};
    EXPECT_EQ(frame(), "\x1b[9H \xe2\x98\xba\xe2\x80\xa2\xe2\x97\x98\xe2\x97\x99\xe2\x99\xaa\xe2\x86\x90"
                       "\xe2\x8c\x82\xe2\x95\x94\xe2\x96\x88\xc2\xa0");
}

TEST_F(AnsiRendererTest, TheLastColumnIsWrittenWithAutowrapOff) {
    put(25, 80, "Z");
    EXPECT_EQ(frame(), "\x1b[?7l\x1b[25;80HZ\x1b[?7h") << "the bottom right cell must not scroll";

    // Y at the start of the next row would normally be reached by \r\n. After X in column 80 a
    // full move is used instead, though it is two bytes longer.
    put(3, 80, "X");
    put(4, 1, "Y");
    EXPECT_EQ(frame(), "\x1b[?7l\x1b[3;80HX\x1b[4HY\x1b[?7h") << "after column 80 the cursor's place is not known";
}

TEST_F(AnsiRendererTest, TheTextCursorShowsOnlyWhileVisible) {
    cursor = {true, 18, 47};
    EXPECT_EQ(frame(), "\x1b[18;47H\x1b[?25h");
    // Moving one to the right costs three bytes (\x1b[C), and writing the cell already there costs
    // one. It works because that cell's blank is in the colours still set.
    cursor.column = 48;
    EXPECT_EQ(frame(), " ") << "the blank the cursor passes is written: shorter than a move";
    put(18, 47, "a");
    EXPECT_EQ(frame(), "\ba") << "after the cell the cursor already stands on 48";
    cursor.visible = false;
    EXPECT_EQ(frame(), kHide);
    // A second frame with the cursor hidden is empty: its visibility is sent on a change, not with
    // each frame.
    EXPECT_EQ(frame(), "");
}

TEST_F(AnsiRendererTest, AFullRepaintDrawsEveryCellAfterInvalidate) {
    put(1, 1, "╔═", attr(15, 1));
    frame();
    renderer.invalidate();
    const std::string out = frame();
    const std::string start = "\x1b[0m\x1b[H\x1b[2J\x1b[?7l\x1b[0;97;44m╔═\x1b[37;40m   ";
    EXPECT_EQ(out.substr(0, start.size()), start);
    // Row 1 starts where the clear left the cursor; every other row takes one move.
    std::size_t moves = 0;
    // No cell holds the letter H, so each H found ends a cursor move. Rows 2 to 25 give the 24,
    // because each row before them ends in column 80, and the home move before the clear gives the
    // one.
    for (std::size_t at = out.find('H'); at != std::string::npos; at = out.find('H', at + 1)) ++moves;
    EXPECT_EQ(moves, 1u + 24u);
    const std::string end = "\x1b[?7h" + kHide;
    EXPECT_EQ(out.substr(out.size() - end.size()), end) << "the cursor's state is not known either";
}

TEST(AnsiRenderer, ErasesOnlyOnTerminalsThatEraseInTheCurrentColours) {
    for (const char* term : {"xterm", "xterm-256color", "vte-256color", "konsole", "rxvt-unicode-256color", "linux",
                             "tmux-256color"})
        EXPECT_EQ(erasingFor(term), Erasing::InColour) << term;
    // "screen.xterm-256color" contains the name xterm but must count as screen, so a search for
    // xterm anywhere in the name would be wrong.
    for (const char* term : {"screen", "screen-256color", "screen.xterm-256color", "vt100", "dumb"})
        EXPECT_EQ(erasingFor(term), Erasing::Unknown) << term;
    EXPECT_EQ(erasingFor(nullptr), Erasing::Unknown);
}

// Alacritty and st erase in the current colours, as xterm does.  GNU screen
// passes on the COLORTERM of the terminal it runs in but drops 24-bit
// colour, and erases in its own default colours whatever TERM its windows
// are given: inside it (STY set) neither is used.
TEST(AnsiRenderer, AlacrittyAndStEraseAndNothingInsideGnuScreenDoes) {
    for (const char* term : {"alacritty", "alacritty-direct", "st", "st-256color"})
        EXPECT_EQ(erasingFor(term), Erasing::InColour) << term;
    // "stterm" begins with st but is another terminal: st counts alone or with a suffix after a
    // dash, as in "st-256color".
    for (const char* term : {"stterm", "sun", "vt100"}) EXPECT_EQ(erasingFor(term), Erasing::Unknown) << term;

    const char* sty = "4242.pts-3.host";
    // A set STY outweighs even names that erase in colour by themselves.
    for (const char* term : {"xterm-256color", "tmux-256color", "screen"})
        EXPECT_EQ(erasingFor(term, sty), Erasing::Unknown) << term;
    EXPECT_EQ(colourDepthFor("truecolor", sty), ColourDepth::Sixteen);
    EXPECT_EQ(colourDepthFor("truecolor", nullptr), ColourDepth::TrueColour);
}

TEST(AnsiRenderer, BlanksAreErasedRatherThanWrittenWhereThatIsShorter) {
    struct Case {
        const char* what;
        Erasing erasing;
        int columns, rows;
        std::string expected;
    };
    const Case cases[] = {
        {"a run of blanks: erase n cells", Erasing::InColour, 80, 25, "\x1b[3;11H\x1b[44m\x1b[60X"},
        {"nothing erased under screen", Erasing::Unknown, 80, 25, "\x1b[3;11H\x1b[44m" + std::string(60, ' ')},
        {"a wider terminal still erases n cells", Erasing::InColour, 100, 25, "\x1b[3;11H\x1b[44m\x1b[60X"},
    };
    for (const Case& c : cases) {
        AnsiRenderer renderer(ColourDepth::Sixteen, c.erasing);
        renderer.setTerminalSize(c.columns, c.rows);
        TextBuffer cells{};
        std::string out;
        renderer.render(cells, {}, out);
        // Sixty blanks in columns 11 to 70. The run stops short of column 80, so erasing to the
        // end of the row would be wrong. \x1b[60X is five bytes against sixty, and the blue must
        // be set before it because the erased cells take the current background.
        for (int column = 11; column <= 70; ++column) cells[cellIndex(3, column)] = {' ', attr(7, 1)};
        out.clear();
        renderer.render(cells, {}, out);
        EXPECT_EQ(out, c.expected) << c.what;
    }
}

TEST(AnsiRenderer, TheRestOfARowAndTheDisplayAreErasedOnlyOnAnExactlyFittingTerminal) {
    // An exact fit, one column too many and one row too many. Erasing to an edge reaches the
    // terminal's edge, not the screen's, and would colour cells outside the 80 by 25.
    for (const auto& [columns, rows] : {std::pair{80, 25}, std::pair{81, 25}, std::pair{80, 26}}) {
        AnsiRenderer renderer(ColourDepth::Sixteen, Erasing::InColour);
        renderer.setTerminalSize(columns, rows);
        TextBuffer cells{};
        std::string out;
        renderer.render(cells, {}, out);
        // A row turned to blanks of another colour from column 30 to its end.
        for (int column = 30; column <= 80; ++column) cells[cellIndex(4, column)] = {' ', attr(7, 4)};
        out.clear();
        renderer.render(cells, {}, out);
        // Only the width counts here: on 81 columns \x1b[K would paint column 81 too, while a
        // spare row below is not touched.
        EXPECT_EQ(out.find("\x1b[K") != std::string::npos, columns == 80) << columns << "x" << rows << ": " << out;
        // Every cell turned to blanks of one colour but one.
        cells.fill({' ', attr(0, 7)});
        // The single x shows that the whole display may be erased first and the odd cell drawn
        // afterwards. This needs both sizes to fit, since \x1b[2J also fills a spare row or
        // column.
        cells[cellIndex(12, 40)] = {'x', attr(0, 7)};
        out.clear();
        renderer.render(cells, {}, out);
        EXPECT_EQ(out.find("\x1b[2J") != std::string::npos, columns == 80 && rows == 25) << columns << "x" << rows;
        // Words on rows 15 and 20; then both gone, and a letter in row 15:
        // the display erased from the first word on.
        for (int row : {15, 20}) put(cells, row, 10, "words", attr(0, 7));
        renderer.render(cells, {}, out);
        for (int row : {15, 20}) put(cells, row, 10, "     ", attr(0, 7));
        put(cells, 15, 20, "x", attr(0, 7));
        out.clear();
        renderer.render(cells, {}, out);
        // One \x1b[J from row 15, column 10 wipes both words, as row 20 lies after that point. The
        // x is then drawn on the erased row; drawn before, it would be lost.
        if (columns == 80 && rows == 25) EXPECT_EQ(out, "\x1b[15;10H\x1b[J\x1b[20Gx");
        else EXPECT_EQ(out.find("\x1b[J"), std::string::npos) << columns << "x" << rows << ": " << out;
    }
}

// The glyphs in the colours set are drawn before the colours change.
TEST_F(AnsiRendererTest, TheColoursSetAreUsedUpFirst) {
    // This frame leaves bright white on blue set in the terminal. Row 20 uses the same colours, so
    // drawing it first needs one change; going down the rows would need two, to yellow on red and
    // back.
    put(1, 1, "a", attr(15, 1));
    frame();
    put(2, 1, "cccc", attr(14, 4));
    put(20, 1, "bbbb", attr(15, 1));
    EXPECT_EQ(frame(), "\x1b[20Hbbbb\x1b[2H\x1b[93;41mcccc") << "not the rows in order: one change of colours";
}

TEST(AnsiRenderer, TheFirstKeyTypedInAFormDrawnOverAMenuIsOneByte) {
    // The form's shadow in the colours the menu left set, drawn first; its
    // field, where typing begins, last.
    AnsiRenderer renderer(ColourDepth::Sixteen, Erasing::InColour);
    TextBuffer cells{};
    cells.fill({' ', attr(0, 7)});
    std::string out;
    // The menu's frame leaves black on grey set, the colours of the shadow below.
    renderer.render(cells, {}, out);
    put(cells, 6, 5, "Date ", attr(15, 1));
    put(cells, 6, 10, "MM/DD/YY", attr(15, 2));
    put(cells, 6, 18, "\xdc", attr(0, 7));
    put(cells, 7, 6, std::string(13, '\xdf'), attr(0, 7));
    out.clear();
    // The field's colours must be the last ones sent, so that they are still set when the key
    // arrives. The cursor waits on column 10, the cell the digit goes into.
    renderer.render(cells, {true, 6, 10}, out);
    put(cells, 6, 10, "1", attr(15, 2));
    out.clear();
    // Writing the digit moves the cursor to column 11, where it is wanted, so neither a move nor a
    // colour is needed.
    renderer.render(cells, {true, 6, 11}, out);
    EXPECT_EQ(out, "1");
}

TEST(AnsiRenderer, FarewellLeavesTheCursorBelowTheLastRowUsed) {
    std::string out;
    // Called without a renderer: the cursor passed in is enough. The colours and autowrap are put
    // back before the cursor is shown.
    AnsiRenderer::appendFarewell({false, 20, 1}, out);
    EXPECT_EQ(out, "\x1b[0m\x1b[?7h\x1b[20H\x1b[?25h") << "column 1: this row is still free";
    out.clear();
    // Column 47 means that the row is in use, so \r\n goes one further. On the bottom row of a
    // terminal that line feed scrolls the screen up by one.
    AnsiRenderer::appendFarewell({false, 25, 47}, out);
    EXPECT_EQ(out, "\x1b[0m\x1b[?7h\x1b[25H\r\n\x1b[?25h");
}

}  // namespace
}  // namespace erkp::platform
