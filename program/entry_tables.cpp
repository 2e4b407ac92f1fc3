#include "program/entry_tables.h"

#include <algorithm>
#include <cstring>

namespace erkp {

namespace {

// Not cleared first: only elements written later are ever read.
template <class T>
std::unique_ptr<T[]> uninitialised(std::size_t n) {
#if defined(__cpp_lib_smart_ptr_for_overwrite)
    return std::make_unique_for_overwrite<T[]>(n);
#else
    return std::unique_ptr<T[]>(new T[n]);
#endif
}

}  // namespace

std::string_view EntryTables::line(std::size_t i) const {
    if (i >= lineCount_) return {};
    const Line& l = lines_[i];
    return {text_.get() + l.begin, l.end - l.begin};
}

void EntryTables::makeRoom(std::size_t bytes, std::size_t keep) {
    if (bytes <= capacity_) return;
    auto bigger = uninitialised<char>(bytes);
    if (keep > 0) std::memcpy(bigger.get(), text_.get(), keep);
    text_ = std::move(bigger);
    capacity_ = bytes;
}

void EntryTables::reserveLinesFor(std::size_t lines) {
    if (lines <= lineRoom_) return;
    auto bigger = uninitialised<Line>(lines);
    std::copy(lines_.get(), lines_.get() + lineCount_, bigger.get());
    lines_ = std::move(bigger);
    lineRoom_ = lines;
}

void EntryTables::set(std::size_t i, std::string_view text) {
    if (i < lineCount_) {
        size_ = i == 0 ? 0 : lines_[i - 1].end;
        lineCount_ = i;
    }
    // A line written past the last one leaves empty lines between.
    Line* out = moreLines(i + 1 - lineCount_);
    for (; lineCount_ < i; ++lineCount_) *out++ = {size_, size_};
    if (size_ + text.size() > capacity_) makeRoom(std::max({size_ + text.size(), 2 * capacity_, std::size_t{256}}), size_);
    if (!text.empty()) std::memcpy(text_.get() + size_, text.data(), text.size());
    *out = {size_, size_ + text.size()};
    ++lineCount_;
    size_ += text.size();
}

char* EntryTables::startLoad(std::size_t bytes) {
    lineCount_ = 0;
    size_ = 0;
    // The old block goes before a larger one is made: its text is not kept.
    if (bytes > capacity_) {
        text_.reset();
        capacity_ = 0;
    }
    makeRoom(bytes, 0);
    return text_.get();
}

char* EntryTables::growLoad(std::size_t bytes) {
    makeRoom(bytes, capacity_);
    return text_.get();
}

}  // namespace erkp
