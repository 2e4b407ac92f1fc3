// The wide scan: 32 bytes at a time with AVX2.
#include "lists/scan/scan.h"

#if ERKP_WIDE_SCAN
#include <immintrin.h>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,bmi,popcnt"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,bmi,popcnt")
#endif

#include "lists/scan/generic.h"

namespace erkp::lists::scan {
namespace {

// Has no placesOf() or fourRecords(), so Scan turns these bits into places with flatten() and
// checks the records one at a time.
struct Avx2 {
    static constexpr bool kPopcount = true;

    static Marks marksOf(const char* p) {
        const __m256i quote = _mm256_set1_epi8('"');
        const __m256i nul = _mm256_setzero_si256();
        const __m256i mark = _mm256_set1_epi8(kMark);
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
        // Bit i of the result stands for p[i]: a quote at p[40] is bit 8 of the high half and
        // lands in bit 40. The mask comes back as a signed int, so it goes through 32 unsigned
        // bits first; otherwise a match in byte 31 would spread ones over the upper half.
        auto bits = [](__m256i low, __m256i high) {
            return std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(low))} |
                   std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(high))} << 32;
        };
        return {bits(_mm256_cmpeq_epi8(a, quote), _mm256_cmpeq_epi8(b, quote)),
                bits(_mm256_or_si256(_mm256_cmpeq_epi8(a, nul), _mm256_cmpeq_epi8(a, mark)),
                     _mm256_or_si256(_mm256_cmpeq_epi8(b, nul), _mm256_cmpeq_epi8(b, mark)))};
    }
};

}  // namespace

// Flattened, so that the wide steps are taken in line.
[[gnu::flatten]] bool avx2(Text& text) { return Scan<Avx2>(text).run(); }

}  // namespace erkp::lists::scan

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif
