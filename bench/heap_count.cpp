/*
 * Replaces the global operator new and delete with wrappers around malloc and free that update
 * shared atomic counters while a HeapCounting object has counting switched on. The counters are
 * never set back to zero, so a caller compares two heapNow() readings. Freeing a block from before
 * the scope still lowers held, which can therefore go negative.
 */
#include "bench/heap_count.h"

#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>

namespace erkp::bench {

namespace {

std::atomic<bool> counting{false};
std::atomic<std::size_t> allocations{0};
std::atomic<long long> held{0};
std::atomic<long long> peak{0};

void* allocate(std::size_t size) {
    // malloc(0) may return null, which operator new would take for a failure.
    void* p = std::malloc(size == 0 ? 1 : size);
    if (!p || !counting.load(std::memory_order_relaxed)) return p;
    allocations.fetch_add(1, std::memory_order_relaxed);
    // The block malloc gave, not the bytes asked for: that is what memory costs.
    const auto block = static_cast<long long>(malloc_usable_size(p));
    // fetch_add returns the value before the addition, so the block is added again to get the new
    // total.
    const long long now = held.fetch_add(block, std::memory_order_relaxed) + block;
    long long top = peak.load(std::memory_order_relaxed);
    // A failed exchange reloads top, so the loop ends once this total is stored or another thread
    // has recorded one as high.
    while (now > top && !peak.compare_exchange_weak(top, now, std::memory_order_relaxed)) {
    }
    return p;
}

void release(void* p) {
    // The size has to be read before free() gives the block up.
    if (p && counting.load(std::memory_order_relaxed))
        held.fetch_sub(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
    std::free(p);
}

}  // namespace

HeapCount heapNow() { return {allocations.load(), held.load(), peak.load()}; }

// Starting from held rather than zero lets a caller subtract the held it read before to get the
// growth alone.
void resetHeapPeak() { peak.store(held.load()); }

HeapCounting::HeapCounting() { counting.store(true); }
// The switch is a flag, not a depth, so scopes must not nest: the first to end stops the counting.
HeapCounting::~HeapCounting() { counting.store(false); }

}  // namespace erkp::bench

// Every plain and array form; the aligned ones keep the library's own and
// are not counted (nothing here asks for over-alignment).
void* operator new(std::size_t size) {
    if (void* p = erkp::bench::allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
// The nothrow forms pass a null on instead of throwing.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return erkp::bench::allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return erkp::bench::allocate(size); }
void operator delete(void* p) noexcept { erkp::bench::release(p); }
void operator delete[](void* p) noexcept { erkp::bench::release(p); }
// The size passed in is ignored; release() asks malloc, so both sides of held use the same
// measure.
void operator delete(void* p, std::size_t) noexcept { erkp::bench::release(p); }
void operator delete[](void* p, std::size_t) noexcept { erkp::bench::release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { erkp::bench::release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { erkp::bench::release(p); }
