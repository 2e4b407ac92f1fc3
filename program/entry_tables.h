// The first-line and second-line tables of the current list.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace erkp {

// Entry k (from 1) is slot k of both tables; slot 0 is never used.  The lines
// are kept in one block of text in list order, so that a list of any length
// costs little more memory than its file.  Writing a line drops the lines
// after it: every command fills the tables from entry 1 upward and reads
// only the entries it has just typed or loaded.
class EntryTables {
public:
    std::string_view first(std::size_t k) const { return line(2 * k - 2); }
    std::string_view second(std::size_t k) const { return line(2 * k - 1); }
    void setFirst(std::size_t k, std::string_view text) { set(2 * k - 2, text); }
    void setSecond(std::size_t k, std::string_view text) { set(2 * k - 1, text); }

    // Room for this much text, so that a load fills it without growing it
    // again and again.
    void reserve(std::size_t textBytes) { text_.reserve(textBytes); }

private:
    // Line i of the list: entry i / 2 + 1, its first line when i is even.
    std::string_view line(std::size_t i) const;
    void set(std::size_t i, std::string_view text);

    std::string text_;
    // Where each line ends in text_; line i begins where line i - 1 ends.
    std::vector<std::size_t> ends_;
};

}  // namespace erkp
