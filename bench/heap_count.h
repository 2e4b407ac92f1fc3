// The process's heap as operator new sees it, so that a benchmark can tell
// how often a piece of code allocates and how much it holds at its peak.
// Counting costs time, so it is done only inside a HeapCounting scope, never
// while a benchmark is timed.
#pragma once

#include <cstddef>

namespace erkp::bench {

struct HeapCount {
    std::size_t allocations = 0;  // operator new calls counted so far
    long long held = 0;           // bytes allocated less bytes freed while counting, as malloc sized the blocks
    long long peak = 0;           // the highest held since the last resetHeapPeak()
};

HeapCount heapNow();
// Starts a new peak from what is held now.
void resetHeapPeak();

class HeapCounting {
public:
    HeapCounting();
    ~HeapCounting();
    HeapCounting(const HeapCounting&) = delete;
    HeapCounting& operator=(const HeapCounting&) = delete;
};

}  // namespace erkp::bench
