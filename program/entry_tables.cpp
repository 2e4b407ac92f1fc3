#include "program/entry_tables.h"

namespace erkp {

std::string_view EntryTables::line(std::size_t i) const {
    if (i >= ends_.size()) return {};
    const std::size_t begin = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(text_).substr(begin, ends_[i] - begin);
}

void EntryTables::set(std::size_t i, std::string_view text) {
    if (i < ends_.size()) {
        text_.resize(i == 0 ? 0 : ends_[i - 1]);
        ends_.resize(i);
    }
    // A line written past the last one leaves empty lines between.
    while (ends_.size() < i) ends_.push_back(text_.size());
    text_.append(text);
    ends_.push_back(text_.size());
}

}  // namespace erkp
