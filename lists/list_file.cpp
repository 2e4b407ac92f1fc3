#include "lists/list_file.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Processors with AVX2 look at 32 bytes at a time, chosen when the program runs.
#define ERKP_WIDE_SCAN 1
#include <immintrin.h>
#endif

#include "platform/failure.h"
#include "console/item_reader.h"
#include "console/open_file.h"

namespace erkp::lists {

using platform::Access;
using platform::IfMissing;
using platform::Sharing;

namespace {

// An end-of-file mark further back than this is not looked for by an append.
constexpr std::size_t kMarkWindow = 128;

// Beyond this a list's text grows as it is read rather than all at once.
constexpr std::uint64_t kLargestReservation = std::uint64_t{256} << 20;

std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

void appendRecord(std::string& out, std::string_view first, std::string_view second) {
    out += '"';
    out += first;
    out += "\",\"";
    out += second;
    out += "\"\r\n";
}

// Opens the list file in compatibility mode with the first access of the
// list that is not refused, and says which one that was.
Access openFirstAllowed(std::optional<console::OpenFile>& file, platform::Files& files, std::string_view name,
                        std::initializer_list<Access> accesses) {
    for (auto access = accesses.begin();; ++access) {
        try {
            file.emplace(files, name, *access, Sharing::Compatibility, IfMissing::Create);
            return *access;
        } catch (const Failure& failure) {
            bool refused = failure.number() == kPathFileAccessError ||
                           failure.number() == kPermissionDenied;
            if (!refused || access + 1 == accesses.end()) throw;
        }
    }
}

// Puts the file back as it was before an append that failed part-way: its
// old length, and the old bytes where the record began over the mark.  The
// failure that made it necessary is the one reported, so this one's own
// failures are not.
void undoAppend(platform::Files& files, int file, std::uint64_t oldSize, std::uint64_t at,
                std::span<const std::uint8_t> overwritten) {
    try {
        files.truncate(file, oldSize);
        if (!overwritten.empty()) {
            files.seek(file, at);
            files.write(file, overwritten);
        }
    } catch (const Failure&) {
    }
}

// ------------------------------------------------------------ Load list
//
// The file is read straight into the text block the entry tables keep, a
// piece that fits in the cache at a time, and each piece is gone over once
// for its quotes and NUL bytes while it is still in the cache.  A record as
// this program writes it, "first","second" CR LF with no byte 0 in it,
// gives its two lines as places in the block at once: the item reader would
// read exactly these two lines from it and consume exactly its bytes.  Any
// other entry is read by the item reader itself, from the block, and its
// two items are written back over the bytes they were read from, which are
// never fewer.

using Scan = LoadScan;

Scan widestScan() {
#if ERKP_WIDE_SCAN
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi2") &&
        __builtin_cpu_supports("popcnt"))
        return Scan::kWidest;
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("popcnt"))
        return Scan::kWide;
#endif
    return Scan::kNarrow;
}

Scan& scanWay() {
    static Scan way = widestScan();
    return way;
}

// The bits of 64 bytes that are double quotes, and those that are NULs or
// the end-of-file mark: the bytes that end a plain record's scan.
struct Marks {
    std::uint64_t quotes;
    std::uint64_t odd;
};

constexpr char kMark = static_cast<char>(console::DataReader::kEndOfFileMark);
// CR LF as two bytes read at once.
constexpr std::uint16_t kLineEnd = std::endian::native == std::endian::little ? 0x0A0D : 0x0D0A;

inline Marks marksOf(const char* p) {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i nul = _mm_setzero_si128();
    const __m128i mark = _mm_set1_epi8(kMark);
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48));
    auto bits = [](__m128i w, __m128i x, __m128i y, __m128i z) {
        return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(w))} |
               std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(x))} << 16 |
               std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(y))} << 32 |
               std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(z))} << 48;
    };
    return {bits(_mm_cmpeq_epi8(a, quote), _mm_cmpeq_epi8(b, quote), _mm_cmpeq_epi8(c, quote), _mm_cmpeq_epi8(d, quote)),
            bits(_mm_or_si128(_mm_cmpeq_epi8(a, nul), _mm_cmpeq_epi8(a, mark)),
                 _mm_or_si128(_mm_cmpeq_epi8(b, nul), _mm_cmpeq_epi8(b, mark)),
                 _mm_or_si128(_mm_cmpeq_epi8(c, nul), _mm_cmpeq_epi8(c, mark)),
                 _mm_or_si128(_mm_cmpeq_epi8(d, nul), _mm_cmpeq_epi8(d, mark)))};
#else
    Marks marks{0, 0};
    for (int i = 0; i < 64; ++i) {
        marks.quotes |= std::uint64_t{p[i] == '"'} << i;
        marks.odd |= std::uint64_t{p[i] == '\0' || p[i] == kMark} << i;
    }
    return marks;
#endif
}

#if ERKP_WIDE_SCAN
__attribute__((target("avx2"))) inline Marks marksOfWide(const char* p) {
    const __m256i quote = _mm256_set1_epi8('"');
    const __m256i nul = _mm256_setzero_si256();
    const __m256i mark = _mm256_set1_epi8(kMark);
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    auto bits = [](__m256i low, __m256i high) __attribute__((target("avx2"))) {
        return std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(low))} |
               std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(high))} << 32;
    };
    return {bits(_mm256_cmpeq_epi8(a, quote), _mm256_cmpeq_epi8(b, quote)),
            bits(_mm256_or_si256(_mm256_cmpeq_epi8(a, nul), _mm256_cmpeq_epi8(a, mark)),
                 _mm256_or_si256(_mm256_cmpeq_epi8(b, nul), _mm256_cmpeq_epi8(b, mark)))};
}
#endif

class ListLoader {
public:
    ListLoader(platform::Files& files, int file, EntryTables& entries, std::uint64_t size)
        : files_(files), file_(file), entries_(entries), size_(size) {}
    ~ListLoader() {
        if (started_) entries_.finishLoad(end_);
    }
    ListLoader(const ListLoader&) = delete;
    ListLoader& operator=(const ListLoader&) = delete;

    int load();

private:
    // A piece of the file, read at once and gone over while in the cache.
    static constexpr std::size_t kPiece = 256 * 1024;
    // Room kept after the data, so that the last bytes can be looked at 64
    // at a time.
    static constexpr std::size_t kPadding = 128;
    // The item reader takes the bytes of an entry it reads in short pieces:
    // what it reads ahead is copied for nothing.
    static constexpr std::size_t kItemReaderPiece = 256;

    bool start();
    // Reads the next piece; `mark` looks for the end-of-file mark in it at
    // once, as the item reader needs, rather than leaving it to the scan.
    bool readMore(bool mark);
    // Cuts the data at the first mark among the bytes not yet looked at.
    void findMark();
    // Takes the plain records from record_ on; false at an entry that is
    // not one.
    bool scan();
    template <Scan kScan>
    bool scanWith();
#if ERKP_WIDE_SCAN
    bool scanWide();
    bool scanWidest();
#endif
    void readEntry();
    EntryTables::Line* roomForLines(std::size_t most, std::size_t at);
    std::size_t feed(std::span<std::uint8_t> into);

    platform::Files& files_;
    const int file_;
    EntryTables& entries_;
    const std::uint64_t size_;
    bool started_ = false;

    char* block_ = nullptr;
    std::size_t end_ = 0;  // the data in the block; nothing after it is data
    bool ended_ = false;   // no more to read: the end of the file or a mark
    // Where the data has not yet been looked at for the mark: the scan
    // looks at what it goes over, and the rest is looked at before the
    // item reader is given it.
    std::size_t checked_ = 0;
    std::size_t count_ = 0;  // entries loaded

    // Where the next entry begins.
    std::size_t record_ = 0;
    // The places of the quotes of the stretch gone over, with those of a
    // record begun before it; room for 64 more, as placesOf() needs.
    static constexpr std::size_t kStretch = 4096;
    std::array<std::uint32_t, kStretch + 3 + 64> quotes_;
    // A plain record longer than this is read by the item reader.
    static constexpr std::size_t kLongestPlain = std::size_t{1} << 30;

    std::size_t fed_ = 0;  // what the item reader has been given
    std::string item_;
};

// Until an item begins, nothing is put in the tables: a list of blanks and
// NULs alone fails as the item reader fails on it, and an empty one loads
// no entry, and both leave the tables as they were.  Those bytes lead no
// item, so they are not kept.
bool ListLoader::start() {
    std::array<char, 4096> head;
    bool any = false;
    for (;;) {
        std::size_t n = files_.read(file_, std::span(reinterpret_cast<std::uint8_t*>(head.data()), head.size()));
        bool mark = false;
        if (const void* at = std::memchr(head.data(), console::DataReader::kEndOfFileMark, n)) {
            n = static_cast<std::size_t>(static_cast<const char*>(at) - head.data());
            mark = true;
        }
        std::size_t first = 0;
        while (first < n && (head[first] == ' ' || head[first] == '\0')) ++first;
        any = any || n > 0;
        if (first < n) {
            const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(size_, kLargestReservation));
            // Room for the file as its size says, and a byte to find its end with.
            block_ = entries_.startLoad(std::max(wanted, n) + 1 + kPadding);
            started_ = true;
            std::memcpy(block_, head.data() + first, n - first);
            end_ = n - first;
            ended_ = mark;
            checked_ = end_;
            std::memset(block_ + end_, 0, kPadding);
            return true;
        }
        if (mark || n == 0) {
            if (any) throw Failure(kInputPastEnd);
            return false;
        }
    }
}

void ListLoader::findMark() {
    if (checked_ >= end_) return;
    if (const void* at = std::memchr(block_ + checked_, console::DataReader::kEndOfFileMark, end_ - checked_)) {
        end_ = static_cast<std::size_t>(static_cast<const char*>(at) - block_);
        ended_ = true;
        std::memset(block_ + end_, 0, kPadding);
    }
    checked_ = end_;
}

bool ListLoader::readMore(bool mark) {
    if (ended_) return false;
    // A list longer than its size said grows its block as it is read.
    if (end_ + 1 + kPadding > entries_.room()) block_ = entries_.growLoad(2 * entries_.room() + kPiece);
    const std::size_t piece = std::min(kPiece, entries_.room() - kPadding - end_);
    const std::size_t n = files_.read(file_, std::span(reinterpret_cast<std::uint8_t*>(block_) + end_, piece));
    if (n == 0) {
        ended_ = true;
        return false;
    }
    const std::size_t before = end_;
    end_ += n;
    std::memset(block_ + end_, 0, kPadding);
    if (mark) findMark();
    return end_ > before || !ended_;
}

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

#if ERKP_WIDE_SCAN
// GCC takes the undefined lanes of the 512-bit intrinsics for values used
// before they are set.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// The places of the quotes packed by the processor: sixteen written at
// once, the rest only where a window holds more.
__attribute__((target("avx512f,avx512bw,avx512vbmi2,popcnt"))) inline std::size_t placesOfWidest(
    const char* p, std::uint64_t keep, std::uint32_t window, std::uint32_t* out, std::uint64_t& odd) {
    const __m512i bytes = _mm512_loadu_si512(p);
    const std::uint64_t quotes = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('"')) & keep;
    odd = (_mm512_testn_epi8_mask(bytes, bytes) | _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(kMark))) & keep;
    const __m512i offsets = _mm512_set_epi8(63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45,
                                            44, 43, 42, 41, 40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26,
                                            25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6,
                                            5, 4, 3, 2, 1, 0);
    const __m512i packed = _mm512_maskz_compress_epi8(quotes, offsets);
    const __m512i base = _mm512_set1_epi32(static_cast<int>(window));
    const std::size_t count = static_cast<std::size_t>(__builtin_popcountll(quotes));
    auto widen = [base](__m128i places) __attribute__((target("avx512f"))) {
        return _mm512_add_epi32(_mm512_cvtepu8_epi32(places), base);
    };
    _mm512_storeu_si512(out, widen(_mm512_castsi512_si128(packed)));
    if (count > 16) [[unlikely]] {
        _mm512_storeu_si512(out + 16, widen(_mm512_extracti32x4_epi32(packed, 1)));
        _mm512_storeu_si512(out + 32, widen(_mm512_extracti32x4_epi32(packed, 2)));
        _mm512_storeu_si512(out + 48, widen(_mm512_extracti32x4_epi32(packed, 3)));
    }
    return count;
}
#endif

#if ERKP_WIDE_SCAN
// Four plain records at once from the places of their sixteen quotes, the
// first at `next`: writes their lines and says true if all four are plain.
__attribute__((target("avx512f,avx512bw,avx512vl"))) inline bool fourRecordsWidest(const char* block,
                                                                          const std::uint32_t* places,
                                                                          std::uint32_t next, std::size_t origin,
                                                                          std::size_t oddAt, EntryTables::Line* out) {
    const __m512i at = _mm512_loadu_si512(places);
    // Each place beside the one before it; before the first, the end of
    // the record before, 3 bytes ahead of `next`.
    const __m512i before = _mm512_alignr_epi32(at, _mm512_set1_epi32(static_cast<int>(next - 3)), 15);
    // A record's opening quote 3 after the last one of the record before,
    // its second line's 2 after its first line's closing one.
    const __mmask16 gaps = _mm512_mask_cmpeq_epi32_mask(
        0x5555, _mm512_sub_epi32(at, before), _mm512_set_epi32(0, 2, 0, 3, 0, 2, 0, 3, 0, 2, 0, 3, 0, 2, 0, 3));
    // After the closing quotes a comma, and CR LF.
    bool follows = true;
    for (int r = 0; r < 16; r += 4) {
        std::uint16_t lineEnd;
        std::memcpy(&lineEnd, block + places[r + 3] + 1, 2);
        follows &= (block[places[r + 1] + 1] == ',') & (lineEnd == kLineEnd);
    }
    if (gaps != 0x5555 || !follows || places[15] >= oddAt) return false;
    // The lines, each from after its opening quote to its closing one.
    const __m512i from = _mm512_set_epi64(static_cast<long long>(origin), static_cast<long long>(origin + 1),
                                          static_cast<long long>(origin), static_cast<long long>(origin + 1),
                                          static_cast<long long>(origin), static_cast<long long>(origin + 1),
                                          static_cast<long long>(origin), static_cast<long long>(origin + 1));
    _mm512_storeu_si512(out, _mm512_add_epi64(_mm512_cvtepu32_epi64(_mm512_castsi512_si256(at)), from));
    _mm512_storeu_si512(out + 4, _mm512_add_epi64(_mm512_cvtepu32_epi64(_mm512_extracti64x4_epi64(at, 1)), from));
    return true;
}
#endif

// The places of the quotes of 64 bytes at out, the bits of their NULs and
// marks in odd; out has room for 64 more than the count.
template <Scan kScan>
[[gnu::always_inline]] inline std::size_t placesOf(const char* p, std::uint64_t keep, std::uint32_t window,
                                                   std::uint32_t* out, std::uint64_t& odd) {
#if ERKP_WIDE_SCAN
    if constexpr (kScan == Scan::kWidest) return placesOfWidest(p, keep, window, out, odd);
    if constexpr (kScan == Scan::kWide) {
        const Marks marks = marksOfWide(p);
        odd = marks.odd & keep;
        return flatten<true>(marks.quotes & keep, window, out);
    }
#endif
    const Marks marks = marksOf(p);
    odd = marks.odd & keep;
    return flatten<false>(marks.quotes & keep, window, out);
}

// Takes the plain records from record_ on, a stretch at a time: the stretch
// is gone over once for the places of its quotes and its first NUL, then
// its records are taken from those.  The quotes of a plain record come in
// fours: its first line's opening one at the record's start, the closing
// one followed by a comma and the second line's opening one, and the
// closing one followed by CR LF; and no NUL lies among them.  Stops, false,
// at an entry that is no plain record; true when the data read so far is
// used up.
bool ListLoader::scan() {
#if ERKP_WIDE_SCAN
    if (scanWay() == Scan::kWidest) return scanWidest();
    if (scanWay() == Scan::kWide) return scanWide();
#endif
    return scanWith<Scan::kNarrow>();
}

#if ERKP_WIDE_SCAN
// Flattened, so that the wide steps are taken in line.
__attribute__((target("avx2,bmi,popcnt"), flatten)) bool ListLoader::scanWide() { return scanWith<Scan::kWide>(); }
__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi2,avx2,bmi,popcnt"), flatten)) bool ListLoader::scanWidest() {
    return scanWith<Scan::kWidest>();
}
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

template <Scan kScan>
inline bool ListLoader::scanWith() {
    // Two bytes are kept back until the data ends: a closing quote is
    // looked at with the two bytes after it.
    const std::size_t limit = ended_ ? end_ : (end_ >= 2 ? end_ - 2 : 0);
    std::size_t record = record_;
    std::size_t scanned = record;
    std::uint32_t* const places = quotes_.data();
    std::size_t quotes = 0;
    // Only the first NUL or mark matters: no record is taken from there on.
    std::size_t firstOdd = SIZE_MAX;
    for (;;) {
        // The places are kept as offsets from the record begun; one longer
        // than these can hold is left to the item reader.  (A record may
        // end past the stretch by its line end, which is not gone over.)
        const std::size_t origin = record;
        scanned = std::max(scanned, record);
        if (scanned >= limit) {
            record_ = record;
            checked_ = std::max(checked_, scanned);
            return true;
        }
        if (scanned - origin > kLongestPlain) break;
        const char* const block = block_ + origin;
        const std::size_t stretchEnd = std::min(limit, scanned + kStretch) - origin;
        std::uint32_t at = static_cast<std::uint32_t>(scanned - origin);
        auto window = [&](std::uint64_t keep) {
            std::uint64_t odd;
            quotes += placesOf<kScan>(block + at, keep, at, places + quotes, odd);
            if (odd != 0 && firstOdd == SIZE_MAX) [[unlikely]]
                firstOdd = origin + at + static_cast<std::size_t>(std::countr_zero(odd));
        };
        for (; at + 64 <= stretchEnd; at += 64) window(~std::uint64_t{0});
        if (at < stretchEnd) window((std::uint64_t{1} << (stretchEnd - at)) - 1);
        scanned = origin + stretchEnd;

        // Room for every record the stretch may hold, checked once.
        EntryTables::Line* const lines = roomForLines(quotes / 2, origin);
        EntryTables::Line* out = lines;
        const std::size_t oddAt = firstOdd - std::min(firstOdd, origin);
        std::uint32_t next = 0;  // where the next record must begin
        std::size_t q = 0;
#if ERKP_WIDE_SCAN
        if constexpr (kScan == Scan::kWidest) {
            for (; q + 16 <= quotes && fourRecordsWidest(block, places + q, next, origin, oddAt, out); q += 16) {
                next = places[q + 15] + 3;
                out += 8;
            }
        }
#endif
        for (; q + 4 <= quotes; q += 4) {
            const std::uint32_t open = places[q], close = places[q + 1];
            const std::uint32_t secondOpen = places[q + 2], secondClose = places[q + 3];
            // One branch, taken only at the end of the plain records.
            const bool plain = (open == next) & (block[close + 1] == ',') & (secondOpen == close + 2) &
                               (block[secondClose + 1] == '\r') & (block[secondClose + 2] == '\n') &
                               (secondClose < oddAt);
            if (!plain) break;
            out[0] = {origin + open + 1, origin + close};
            out[1] = {origin + secondOpen + 1, origin + secondClose};
            out += 2;
            next = secondClose + 3;
        }
        record = origin + next;
        entries_.addedLines(static_cast<std::size_t>(out - lines));
        count_ += static_cast<std::size_t>(out - lines) / 2;
        // A NUL or a mark ends the plain records: the entry it lies in is
        // the item reader's, and so is a mark's search beyond it.
        if (q + 4 <= quotes || firstOdd != SIZE_MAX) break;
        // What is not a quote where the next record must start is no plain
        // record: found here rather than only at the next quote.
        if (record < scanned && block_[record] != '"') break;
        // The quotes of a record begun are kept, as offsets from it.
        for (std::size_t i = q; i < quotes; ++i) places[i - q] = places[i] - next;
        quotes -= q;
    }
    record_ = record;
    checked_ = std::max(checked_, std::min(firstOdd, scanned));
    return false;
}

// Room for `most` more lines, `at` bytes into the list.  Where the table
// must grow, it grows to what the whole list will need at the rate of its
// lines so far, which spares growing it again and again, and copying it.
EntryTables::Line* ListLoader::roomForLines(std::size_t most, std::size_t at) {
    const std::size_t needed = entries_.lineCount() + most;
    if (needed > entries_.lineRoom() && at > 0) {
        const double perByte = static_cast<double>(entries_.lineCount()) / static_cast<double>(at);
        // A list longer than its size said (or than is reserved at once)
        // grows by doubling.
        const std::size_t expected = static_cast<std::size_t>(std::min<std::uint64_t>(size_, kLargestReservation));
        const double bytes = static_cast<double>(at < expected ? expected : 2 * at);
        entries_.reserveLines(std::max(needed, static_cast<std::size_t>(perByte * bytes * 1.1) + 16));
    }
    return entries_.moreLines(most);
}

std::size_t ListLoader::feed(std::span<std::uint8_t> into) {
    if (fed_ == end_ && !readMore(true)) return 0;
    const std::size_t n = std::min(into.size(), end_ - fed_);
    std::memcpy(into.data(), block_ + fed_, n);
    fed_ += n;
    return n;
}

// One entry read by the item reader from record_, each of its items written
// over the bytes it was read from.  A failure on the second item leaves the
// first one in the tables, as reading item by item does.
void ListLoader::readEntry() {
    console::DataReader in([this](std::span<std::uint8_t> into) { return feed(into); }, kItemReaderPiece);
    fed_ = record_;
    std::size_t from = record_;
    for (int item = 0; item < 2; ++item) {
        console::readItem(in, item_);
        // What the reader holds ahead is not consumed; asking may feed it.
        const std::size_t ahead = in.buffered().size();
        const std::size_t to = fed_ - ahead;
        std::memcpy(block_ + from, item_.data(), item_.size());
        entries_.addLine(from, from + item_.size());
        from = to;
    }
    ++count_;
    record_ = from;
}

int ListLoader::load() {
    if (!start()) return 0;
    for (;;) {
        if (!scan()) {
            // A NUL, a mark or an entry that is no plain record: what is
            // left before a mark goes to the item reader.
            findMark();
            if (record_ == end_ && ended_) break;
            readEntry();
        } else if (!ended_) {
            readMore(false);
        } else if (record_ < end_) {
            // The data has ended inside an entry: the item reader reads
            // what is left of it, or fails.
            readEntry();
        } else {
            break;
        }
    }
    return static_cast<int>(count_);
}

}  // namespace

std::string entryRecord(std::string_view first, std::string_view second) {
    std::string record;
    record.reserve(first.size() + second.size() + 7);
    appendRecord(record, first, second);
    return record;
}

void prepareListFile(platform::Files& files, std::string_view name) {
    std::optional<console::OpenFile> file;
    openFirstAllowed(file, files, name, {Access::ReadWrite, Access::Write, Access::Read});
    file->close();
}

void saveList(platform::Files& files, std::string_view name, const EntryTables& entries, int last) {
    const std::size_t end = static_cast<std::size_t>(std::max(last, 0)) + 1;
    std::size_t length = 0;
    for (std::size_t k = 1; k < end; ++k) length += entries.first(k).size() + entries.second(k).size() + 7;
    std::string content;
    content.reserve(length);
    for (std::size_t k = 1; k < end; ++k) appendRecord(content, entries.first(k), entries.second(k));

    files.replace(name, bytesOf(content));
}

void appendEntry(platform::Files& files, std::string_view name, std::string_view first, std::string_view second) {
    std::optional<console::OpenFile> file;
    // The write position cannot be found without reading.
    if (openFirstAllowed(file, files, name, {Access::ReadWrite, Access::Write}) == Access::Write)
        throw Failure(kPathFileAccessError);
    const int n = file->number();

    const std::uint64_t size = files.size(n);
    const std::uint64_t start = size > kMarkWindow ? size - kMarkWindow : 0;
    std::array<std::uint8_t, kMarkWindow> tail{};
    std::size_t tailSize = 0;
    if (size > 0) {
        files.seek(n, start);
        const std::size_t wanted = static_cast<std::size_t>(size - start);
        while (tailSize < wanted) {
            std::size_t got = files.read(n, std::span(tail).subspan(tailSize, wanted - tailSize));
            if (got == 0) break;
            tailSize += got;
        }
    }
    const std::span<const std::uint8_t> window = std::span(tail).first(tailSize);
    const std::size_t mark = static_cast<std::size_t>(
        std::find(window.begin(), window.end(), console::DataReader::kEndOfFileMark) - window.begin());
    const std::uint64_t at = mark == tailSize ? size : start + mark;

    const std::string record = entryRecord(first, second);
    // Over a mark, what the record does not cover would be read as data
    // after it; it could never be read before, so it goes, unless a mark
    // still follows the record and keeps it out of sight.
    const std::uint64_t end = at + record.size();
    const bool cut = mark != tailSize && end < size &&
                     window[static_cast<std::size_t>(end - start)] != console::DataReader::kEndOfFileMark;
    try {
        files.seek(n, at);
        files.write(n, bytesOf(record));
        if (cut) files.truncate(n, end);
        files.flush(n);
    } catch (const Failure&) {
        undoAppend(files, n, size, at, window.subspan(mark));
        throw;
    }
    file->close();
}

LoadScan widestLoadScan() {
    static const Scan widest = widestScan();
    return widest;
}

void useLoadScan(LoadScan way) { scanWay() = std::min(way, widestLoadScan()); }

int loadList(platform::Files& files, std::string_view name, EntryTables& entries) {
    console::OpenFile file(files, name, Access::Read, Sharing::DenyWrite, IfMissing::Fail);
    int count = 0;
    {
        ListLoader loader(files, file.number(), entries, files.size(file.number()));
        count = loader.load();
    }
    file.close();
    return count;
}

}  // namespace erkp::lists
