// The printed sheet of a day list and the printer line rules it relies on.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "console/console.h"
#include "platform/printer.h"
#include "program/entry_tables.h"

namespace erkp::lists {

// The print head as the printout sees it.  Bytes go to the printer as they
// are, code page 437; the head column counts the bytes of 32 and up since
// the last carriage return.  Each line is handed to the printer when it ends,
// so a failure part-way leaves the printer with every line before it.
class PrintHead {
public:
    static constexpr int kWidth = 80;

    explicit PrintHead(platform::Printer& printer) : printer_(printer) {}

    void send(unsigned char byte);
    void send(std::string_view bytes);
    void repeat(unsigned char byte, int count);
    // The next byte lands in column c (from 1): blanks up to it, or a line
    // end and c - 1 blanks when the head is already past it.
    void tab(int column);
    void lineEnd();

    // Columns used on the line so far.
    int column() const { return column_; }

private:
    void flush();

    platform::Printer& printer_;
    // Room for any one line; a longer run of control bytes goes out in parts.
    std::array<std::uint8_t, 256> pending_{};
    std::size_t used_ = 0;
    int column_ = 0;
};

// What a sheet shows besides the moment of printing.
struct SheetTexts {
    std::string_view listDateText;
    std::string_view ownerName;
    std::string_view ownerCompany;
    const EntryTables& entries;
    int entryCount;
    // The list file it shows, which names the printout.
    std::string_view listFileName;
};

// Sends the framed sheet of a list to the printer as one printout named by
// its list file: the heading with the list date, the owner texts and the
// console's date and time of printing, entries 1 to entryCount, and the form
// feed, after which the printout is finished.  A failure leaves the printout open for the caller's
// recovery to cancel.
void sendPrintout(platform::Printer& printer, console::Console& console, const SheetTexts& sheet);

}  // namespace erkp::lists
