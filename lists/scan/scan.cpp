// The way the scan goes, chosen when the program runs, and what every way
// shares out of line.
#include "lists/scan/scan.h"

namespace erkp::lists {

namespace {

LoadScan widestScan() {
#if ERKP_WIDE_SCAN
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi2") &&
        __builtin_cpu_supports("popcnt"))
        return LoadScan::kWidest;
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("popcnt"))
        return LoadScan::kWide;
#endif
    return LoadScan::kNarrow;
}

LoadScan& scanWay() {
    static LoadScan way = widestScan();
    return way;
}

}  // namespace

LoadScan widestLoadScan() {
    static const LoadScan widest = widestScan();
    return widest;
}

void useLoadScan(LoadScan way) { scanWay() = std::min(way, widestLoadScan()); }

namespace scan {

bool plainRecords(Text& text) {
#if ERKP_WIDE_SCAN
    if (scanWay() == LoadScan::kWidest) return avx512(text);
    if (scanWay() == LoadScan::kWide) return avx2(text);
#endif
    return sse2(text);
}

// Where the table must grow, it grows to what the whole list will need at
// the rate of its lines so far, which spares growing it again and again, and
// copying it.
EntryTables::Line* Text::roomForLines(std::size_t most, std::size_t at) {
    const std::size_t needed = entries.lineCount() + most;
    if (needed > entries.lineRoom() && at > 0) {
        const double perByte = static_cast<double>(entries.lineCount()) / static_cast<double>(at);
        // A list longer than its size said (or than is reserved at once)
        // grows by doubling.
        const double bytes = static_cast<double>(at < expected ? expected : 2 * at);
        entries.reserveLines(std::max(needed, static_cast<std::size_t>(perByte * bytes * 1.1) + 16));
    }
    return entries.moreLines(most);
}

}  // namespace scan

}  // namespace erkp::lists
