// The narrow scan: 16 bytes at a time with SSE2, which every x86-64
// processor has (so no target region), and one by one elsewhere.
#include "lists/scan/scan.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "lists/scan/generic.h"

namespace erkp::lists::scan {
namespace {

// Gives Scan the same two 64-bit masks as the wider kernel built on marksOf(), so the record rules
// stay in the shared template and only the way the bytes are compared differs.
struct Sse2 {
    // Counted without the instruction, which not every processor has.
    static constexpr bool kPopcount = false;

    static Marks marksOf(const char* p) {
#if defined(__SSE2__)
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i nul = _mm_setzero_si128();
        const __m128i mark = _mm_set1_epi8(kMark);
        // The loads need no alignment, and all 64 bytes are read even when fewer are data: the
        // block's padding makes room for that, and the caller masks off the bits past the end.
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48));
        // Each part is widened to 64 bits before its shift, since a shift by 32 or 48 would not
        // fit an int. A match at p[50] is bit 2 of the fourth part and becomes bit 50.
        auto bits = [](__m128i w, __m128i x, __m128i y, __m128i z) {
            return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(w))} |
                   std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(x))} << 16 |
                   std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(y))} << 32 |
                   std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(z))} << 48;
        };
        return {bits(_mm_cmpeq_epi8(a, quote), _mm_cmpeq_epi8(b, quote), _mm_cmpeq_epi8(c, quote),
                     _mm_cmpeq_epi8(d, quote)),
                bits(_mm_or_si128(_mm_cmpeq_epi8(a, nul), _mm_cmpeq_epi8(a, mark)),
                     _mm_or_si128(_mm_cmpeq_epi8(b, nul), _mm_cmpeq_epi8(b, mark)),
                     _mm_or_si128(_mm_cmpeq_epi8(c, nul), _mm_cmpeq_epi8(c, mark)),
                     _mm_or_si128(_mm_cmpeq_epi8(d, nul), _mm_cmpeq_epi8(d, mark)))};
#else
        Marks marks{0, 0};
        // Without SSE2 the same masks are built byte by byte, lowest bit first, as countr_zero()
        // in the scan relies on.
        for (int i = 0; i < 64; ++i) {
            marks.quotes |= std::uint64_t{p[i] == '"'} << i;
            marks.odd |= std::uint64_t{p[i] == '\0' || p[i] == kMark} << i;
        }
        return marks;
#endif
    }
};

}  // namespace

bool sse2(Text& text) { return Scan<Sse2>(text).run(); }

}  // namespace erkp::lists::scan
