/*
 * Lays out the sheet line by line and hands it to the printer as one printout. sendPrintout()
 * opens the printout, then passes its text through a single PrintHead, whose column count lets the
 * framing helpers place the borders with tab(). Bytes gather in the head's buffer and go to the
 * printer at a line end, so the last line must be ended before finish(), or its bytes stay behind.
 * Nothing is caught here: an exception leaves before finish() runs.
 */
#include "lists/printout.h"

#include <string>

#include "console/glyphs.h"

namespace erkp::lists {

// ------------------------------------------------------------ print head

void PrintHead::send(unsigned char byte) {
    if (used_ == pending_.size()) flush();
    pending_[used_++] = byte;
    if (byte == 13) {
        column_ = 0;
    } else if (byte >= 32 && ++column_ == kWidth) {
        // The byte that fills column 80 ends the line at once, so a lineEnd() straight after it
        // gives an empty line. This call comes back into send() with 13 and 10, which are below 32
        // and so go no deeper.
        lineEnd();
    }
}

void PrintHead::send(std::string_view bytes) {
    for (char c : bytes) send(static_cast<unsigned char>(c));
}

void PrintHead::repeat(unsigned char byte, int count) {
    for (int i = 0; i < count; ++i) send(byte);
}

void PrintHead::tab(int column) {
    // With 73 columns used, tab(74) sends no blanks; with 74 used it ends the line and sends 73
    // blanks on the next.
    if (column_ > column - 1) lineEnd();
    while (column_ < column - 1) send(' ');
}

void PrintHead::lineEnd() {
    send(13);
    send(10);
    flush();
}

void PrintHead::flush() {
    // Emptied first: after a failure the printer has what it took, and the
    // rest of the line is not sent again.
    std::size_t n = used_;
    used_ = 0;
    if (n > 0) printer_.write(std::span<const std::uint8_t>(pending_.data(), n));
}

// ------------------------------------------------------------ the sheet

namespace {

using namespace console::glyph;

constexpr int kLeftBorder = 3;
constexpr int kRightBorder = 74;
constexpr int kHeadingColumn = 25;

// A full-width rule: its left end, the narrow column, the junction over
// column 5, the text column and its right end.
struct Rule {
    unsigned char left, narrow, junction, fill, right;
};
constexpr Rule kTopBorder{kDoubleTopLeft, kDoubleHorizontal, kDoubleHorizontal, kDoubleHorizontal,
                          kDoubleTopRight};
constexpr Rule kDivider{kDoubleVerticalRight, kDoubleHorizontal, kDoubleHorizontal, kDoubleHorizontal,
                        kDoubleVerticalLeft};
constexpr Rule kTableHead{kDoubleVerticalRight, kDoubleHorizontal, kDoubleHorizontalDown, kDoubleHorizontal,
                          kDoubleVerticalLeft};
constexpr Rule kEntrySeparator{kDoubleVerticalSingleRight, kSingleHorizontal, kDoubleVerticalSingleHorizontal,
                               kSingleHorizontal, kDoubleVerticalSingleLeft};
constexpr Rule kBottomBorder{kDoubleBottomLeft, kDoubleHorizontal, kDoubleHorizontalUp, kDoubleHorizontal,
                             kDoubleBottomRight};

// Three single bytes take columns 3, 4 and 5, then 74 - 6 = 68 fill bytes put the right end in
// column 74, in line with rightBorder().
void rule(PrintHead& head, const Rule& r) {
    head.tab(kLeftBorder);
    head.send(r.left);
    head.send(r.narrow);
    head.send(r.junction);
    head.repeat(r.fill, kRightBorder - 6);  // columns 6 to 73
    head.send(r.right);
    head.lineEnd();
}

void rightBorder(PrintHead& head) {
    head.tab(kRightBorder);
    head.send(kDoubleVertical);
    head.lineEnd();
}

void framedText(PrintHead& head, std::string_view label, std::string_view text) {
    head.tab(kLeftBorder);
    head.send(kDoubleVertical);
    head.send(label);
    head.send(text);
    rightBorder(head);
}

// The text starts in column 7, so 67 bytes reach column 73; one more and the right border moves to
// the next line.
void entryLine(PrintHead& head, std::string_view text) {
    head.tab(kLeftBorder);
    head.send(kDoubleVertical);
    head.send(' ');
    head.send(kDoubleVertical);
    head.send(' ');
    head.send(text);
    rightBorder(head);
}

}  // namespace

void sendPrintout(platform::Printer& printer, console::Console& console, const SheetTexts& sheet) {
    printer.begin(sheet.listFileName);
    PrintHead head(printer);

    head.lineEnd();
    head.lineEnd();
    rule(head, kTopBorder);

    head.tab(kLeftBorder);
    head.send(kDoubleVertical);
    head.tab(kHeadingColumn);
    head.send("ERRANDKEEPER LIST FOR ");
    head.send(sheet.listDateText);
    rightBorder(head);

    rule(head, kDivider);
    framedText(head, " Prepared For: ", sheet.ownerName);
    framedText(head, " Company Name: ", sheet.ownerCompany);
    rule(head, kDivider);

    // The moment of printing is the moment this line goes out.
    std::string date = console.dateText();
    std::string time = console.timeText();
    head.tab(kLeftBorder);
    head.send(kDoubleVertical);
    head.send(" This list is current as of ");
    head.send(date);
    head.send(" at ");
    head.send(time);
    head.send(".");
    rightBorder(head);

    rule(head, kTableHead);

    for (int i = 1; i <= sheet.entryCount; ++i) {
        entryLine(head, sheet.entries.first(static_cast<std::size_t>(i)));
        entryLine(head, sheet.entries.second(static_cast<std::size_t>(i)));
        if (i < sheet.entryCount) {
            rule(head, kEntrySeparator);
        } else {
            rule(head, kBottomBorder);
        }
    }

    // The form feed does not move the column, and only the line end after it flushes it out before
    // the printout is finished.
    head.send(12);
    head.lineEnd();
    printer.finish();
}

}  // namespace erkp::lists
