/*
 * Keeps a fixed table of path copies that a signal handler can walk without a lock or an
 * allocation. The constructor claims a free slot and fills it, forget() frees it, and
 * forEachLeftover() visits the held ones.
 */
#include "platform/leftovers.h"

#include <array>
#include <atomic>
#include <cstring>

namespace erkp::platform {

namespace {

// A slot is free, being filled (not yet to be touched by a handler), or held.
enum : int { kFree, kFilling, kHeld };

struct Slot {
    std::atomic<int> state{kFree};
    char path[512];
};
static_assert(std::atomic<int>::is_always_lock_free);

std::array<Slot, 8> slots;

}  // namespace

Leftover::Leftover(std::string_view path) {
    if (path.size() >= sizeof slots[0].path) return;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        int expected = kFree;
        // The exchange lets one thread win a free slot. The path is whole, terminator included,
        // before kHeld shows it to the walk.
        if (!slots[i].state.compare_exchange_strong(expected, kFilling)) continue;
        std::memcpy(slots[i].path, path.data(), path.size());
        slots[i].path[path.size()] = '\0';
        slots[i].state.store(kHeld);
        slot_ = static_cast<int>(i);
        return;
    }
}

void Leftover::forget() {
    if (slot_ < 0) return;
    slots[static_cast<std::size_t>(slot_)].state.store(kFree);
    slot_ = -1;
}

void forEachLeftover(void (*remove)(const char* path) noexcept) noexcept {
    for (Slot& slot : slots)
        if (slot.state.load() == kHeld) remove(slot.path);
}

}  // namespace erkp::platform
