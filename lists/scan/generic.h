// The scan that every kernel shares, made for one by its steps on 64 bytes:
// either Kernel::marksOf(), the bits of the quotes and the NULs, flattened
// here (with the popcount instruction if Kernel::kPopcount), or
// Kernel::placesOf(), which puts the places of the quotes itself; and
// Kernel::fourRecords(), where a kernel has it, takes four records at once.
//
// Each kernel's file includes this inside its target region, after
// lists/scan/scan.h, which brings every header used here: this one includes
// none, so that nothing of theirs is compiled for a wider processor.  What
// it defines is the file's own (an unnamed namespace), so that no copy made
// for one instruction set is shared with the others.
#pragma once

namespace erkp::lists::scan {
namespace {

constexpr char kMark = static_cast<char>(console::DataReader::kEndOfFileMark);
// CR LF as two bytes read at once.
constexpr std::uint16_t kLineEnd = std::endian::native == std::endian::little ? 0x0A0D : 0x0D0A;
// A plain record longer than this is read by the item reader.
constexpr std::size_t kLongestPlain = std::size_t{1} << 30;

// The bits of 64 bytes that are double quotes, and those that are NULs or
// the end-of-file mark: the bytes that end a plain record's scan.
struct Marks {
    std::uint64_t quotes;
    std::uint64_t odd;
};

// Puts the places of the set bits of a 64-byte window at out, as offsets
// from the window's own, and says how many.  The first eight are written
// whatever the count, which spares branching on it in all but the rarest
// windows: out has room for them.
template <bool kPopcount>
[[gnu::always_inline]] inline std::size_t flatten(std::uint64_t bits, std::uint32_t window, std::uint32_t* out) {
    std::size_t count;
    if constexpr (kPopcount) {
        count = static_cast<std::size_t>(__builtin_popcountll(bits));
    } else {
        // Counted in the word itself: std::popcount is a library call on
        // processors not known to have the instruction.
        std::uint64_t c = bits - ((bits >> 1) & 0x5555555555555555u);
        c = (c & 0x3333333333333333u) + ((c >> 2) & 0x3333333333333333u);
        c = (c + (c >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
        count = static_cast<std::size_t>((c * 0x0101010101010101u) >> 56);
    }
    for (int i = 0; i < 8; ++i) {
        out[i] = window + static_cast<std::uint32_t>(std::countr_zero(bits));
        bits &= bits - 1;
#if defined(__GNUC__) || defined(__clang__)
        // Otherwise the compiler branches where the bits run out, to write
        // the places after them as constants, and mispredicts.
        asm("" : "+r"(bits));
#endif
    }
    if (count > 8) [[unlikely]] {
        for (std::size_t i = 8; bits != 0; ++i) {
            out[i] = window + static_cast<std::uint32_t>(std::countr_zero(bits));
            bits &= bits - 1;
        }
    }
    return count;
}

// Takes the plain records from text.record on, a stretch at a time: the
// stretch is gone over once for the places of its quotes and its first NUL,
// then its records are taken from those.  The quotes of a plain record come
// in fours: its first line's opening one at the record's start, the closing
// one followed by a comma and the second line's opening one, and the
// closing one followed by CR LF; and no NUL lies among them.  Stops, false,
// at an entry that is no plain record; true when the data read so far is
// used up.
template <class Kernel>
class Scan {
public:
    explicit Scan(Text& text)
        : text_(text),
          // Two bytes are kept back until the data ends: a closing quote is
          // looked at with the two bytes after it.
          limit_(text.ended ? text.end : (text.end >= 2 ? text.end - 2 : 0)),
          record_(text.record),
          scanned_(text.record),
          places_(text.quotes.data()) {}

    [[gnu::always_inline]] bool run() {
        for (;;) {
            // The places are kept as offsets from the record begun; one
            // longer than these can hold is left to the item reader.  (A
            // record may end past the stretch by its line end, which is not
            // gone over.)
            origin_ = record_;
            scanned_ = std::max(scanned_, record_);
            if (scanned_ >= limit_) {
                text_.record = record_;
                text_.checked = std::max(text_.checked, scanned_);
                return true;
            }
            if (scanned_ - origin_ > kLongestPlain) break;
            goOver();
            const std::size_t taken = takeRecords();
            // A NUL or a mark ends the plain records: the entry it lies in
            // is the item reader's, and so is a mark's search beyond it.
            if (taken + 4 <= quotes_ || firstOdd_ != SIZE_MAX) break;
            // What is not a quote where the next record must start is no
            // plain record: found here rather than only at the next quote.
            if (record_ < scanned_ && text_.block[record_] != '"') break;
            keepBegun(taken);
        }
        text_.record = record_;
        text_.checked = std::max(text_.checked, std::min(firstOdd_, scanned_));
        return false;
    }

private:
    // The next stretch, for the places of its quotes after those kept and
    // for its first NUL or mark.
    [[gnu::always_inline]] void goOver() {
        block_ = text_.block + origin_;
        const std::size_t stretchEnd = std::min(limit_, scanned_ + kStretch) - origin_;
        std::uint32_t at = static_cast<std::uint32_t>(scanned_ - origin_);
        for (; at + 64 <= stretchEnd; at += 64) window(at, ~std::uint64_t{0});
        if (at < stretchEnd) window(at, (std::uint64_t{1} << (stretchEnd - at)) - 1);
        scanned_ = origin_ + stretchEnd;
    }

    [[gnu::always_inline]] void window(std::uint32_t at, std::uint64_t keep) {
        std::uint64_t odd;
        quotes_ += placesOf(block_ + at, keep, at, places_ + quotes_, odd);
        if (odd != 0 && firstOdd_ == SIZE_MAX) [[unlikely]]
            firstOdd_ = origin_ + at + static_cast<std::size_t>(std::countr_zero(odd));
    }

    // The places of the quotes of 64 bytes at out, the bits of their NULs
    // and marks in odd; out has room for 64 more than the count.
    [[gnu::always_inline]] static std::size_t placesOf(const char* p, std::uint64_t keep, std::uint32_t window,
                                                       std::uint32_t* out, std::uint64_t& odd) {
        if constexpr (requires { &Kernel::placesOf; }) {
            return Kernel::placesOf(p, keep, window, out, odd);
        } else {
            const Marks marks = Kernel::marksOf(p);
            odd = marks.odd & keep;
            return flatten<Kernel::kPopcount>(marks.quotes & keep, window, out);
        }
    }

    // The records of the quotes found, their lines put in the tables; says
    // how many of the quotes they had, and leaves record_ after them.
    [[gnu::always_inline]] std::size_t takeRecords() {
        // Room for every record the stretch may hold, checked once.
        EntryTables::Line* const lines = text_.roomForLines(quotes_ / 2, origin_);
        EntryTables::Line* out = lines;
        const std::size_t oddAt = firstOdd_ - std::min(firstOdd_, origin_);
        std::uint32_t next = 0;  // where the next record must begin
        std::size_t q = 0;
        if constexpr (requires { &Kernel::fourRecords; }) {
            for (; q + 16 <= quotes_ && Kernel::fourRecords(block_, places_ + q, next, origin_, oddAt, out);
                 q += 16) {
                next = places_[q + 15] + 3;
                out += 8;
            }
        }
        for (; q + 4 <= quotes_; q += 4) {
            const std::uint32_t open = places_[q], close = places_[q + 1];
            const std::uint32_t secondOpen = places_[q + 2], secondClose = places_[q + 3];
            // One branch, taken only at the end of the plain records.
            const bool plain = (open == next) & (block_[close + 1] == ',') & (secondOpen == close + 2) &
                               (block_[secondClose + 1] == '\r') & (block_[secondClose + 2] == '\n') &
                               (secondClose < oddAt);
            if (!plain) break;
            out[0] = {origin_ + open + 1, origin_ + close};
            out[1] = {origin_ + secondOpen + 1, origin_ + secondClose};
            out += 2;
            next = secondClose + 3;
        }
        record_ = origin_ + next;
        text_.entries.addedLines(static_cast<std::size_t>(out - lines));
        text_.count += static_cast<std::size_t>(out - lines) / 2;
        return q;
    }

    // The quotes of the record begun are kept, as offsets from it.
    [[gnu::always_inline]] void keepBegun(std::size_t taken) {
        const std::uint32_t begun = static_cast<std::uint32_t>(record_ - origin_);
        for (std::size_t i = taken; i < quotes_; ++i) places_[i - taken] = places_[i] - begun;
        quotes_ -= taken;
    }

    Text& text_;
    const std::size_t limit_;
    std::size_t record_;
    std::size_t scanned_;
    std::uint32_t* const places_;
    std::size_t quotes_ = 0;
    // Only the first NUL or mark matters: no record is taken from there on.
    std::size_t firstOdd_ = SIZE_MAX;

    // The stretch being gone over: its places count from the record begun.
    std::size_t origin_ = 0;
    const char* block_ = nullptr;
};

}  // namespace
}  // namespace erkp::lists::scan
