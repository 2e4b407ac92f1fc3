// The widest scan: 64 bytes at a time with AVX-512, the places of the
// quotes packed by the processor and four records checked at once.
#include "lists/scan/scan.h"

#if ERKP_WIDE_SCAN
#include <immintrin.h>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi2,avx2,bmi,popcnt"))), \
                             apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512vl,avx512vbmi2,avx2,bmi,popcnt")
// GCC takes the undefined lanes of the 512-bit intrinsics for values used
// before they are set.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "lists/scan/generic.h"

namespace erkp::lists::scan {
namespace {

struct Avx512 {
    // The places of the quotes packed by the processor: sixteen written at
    // once, the rest only where a window holds more.
    static std::size_t placesOf(const char* p, std::uint64_t keep, std::uint32_t window, std::uint32_t* out,
                                std::uint64_t& odd) {
        const __m512i bytes = _mm512_loadu_si512(p);
        const std::uint64_t quotes = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('"')) & keep;
        odd = (_mm512_testn_epi8_mask(bytes, bytes) | _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(kMark))) & keep;
        const __m512i offsets = _mm512_set_epi8(63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46,
                                                45, 44, 43, 42, 41, 40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28,
                                                27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10,
                                                9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
        const __m512i packed = _mm512_maskz_compress_epi8(quotes, offsets);
        const __m512i base = _mm512_set1_epi32(static_cast<int>(window));
        const std::size_t count = static_cast<std::size_t>(__builtin_popcountll(quotes));
        auto widen = [base](__m128i places) { return _mm512_add_epi32(_mm512_cvtepu8_epi32(places), base); };
        _mm512_storeu_si512(out, widen(_mm512_castsi512_si128(packed)));
        if (count > 16) [[unlikely]] {
            _mm512_storeu_si512(out + 16, widen(_mm512_extracti32x4_epi32(packed, 1)));
            _mm512_storeu_si512(out + 32, widen(_mm512_extracti32x4_epi32(packed, 2)));
            _mm512_storeu_si512(out + 48, widen(_mm512_extracti32x4_epi32(packed, 3)));
        }
        return count;
    }

    // Four plain records at once from the places of their sixteen quotes,
    // the first at `next`: writes their lines and says true if all four are
    // plain.
    static bool fourRecords(const char* block, const std::uint32_t* places, std::uint32_t next, std::size_t origin,
                            std::size_t oddAt, EntryTables::Line* out) {
        const __m512i at = _mm512_loadu_si512(places);
        // Each place beside the one before it; before the first, the end of
        // the record before, 3 bytes ahead of `next`.
        const __m512i before = _mm512_alignr_epi32(at, _mm512_set1_epi32(static_cast<int>(next - 3)), 15);
        // A record's opening quote 3 after the last one of the record
        // before, its second line's 2 after its first line's closing one.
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
};

}  // namespace

// Flattened, so that the wide steps are taken in line.
[[gnu::flatten]] bool avx512(Text& text) { return Scan<Avx512>(text).run(); }

}  // namespace erkp::lists::scan

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC diagnostic pop
#pragma GCC pop_options
#endif

#endif
