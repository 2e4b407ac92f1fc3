#include "platform/leftovers.h"

#include <array>
#include <cerrno>
#include <atomic>
#include <cstring>
#if defined(_WIN32)
#include <windows.h>

#include <mutex>
#else
#include <signal.h>
#include <unistd.h>
#endif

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

#if defined(_WIN32)
// Taken by a list being written, and by the console's endings before they
// remove anything, so that they wait for the list.
std::recursive_mutex endingHold;

void removeFile(const char* path) { ::DeleteFileA(path); }
#else
void removeFile(const char* path) { ::unlink(path); }
#endif

}  // namespace

Leftover::Leftover(std::string_view path) {
    if (path.size() >= sizeof slots[0].path) return;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        int expected = kFree;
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

void removeLeftovers() noexcept {
#if defined(_WIN32)
    std::lock_guard<std::recursive_mutex> held(endingHold);
#endif
    const int savedErrno = errno;
    for (Slot& slot : slots)
        if (slot.state.load() == kHeld) removeFile(slot.path);
    errno = savedErrno;
}

#if defined(_WIN32)
EndingSignalsHeld::EndingSignalsHeld() { endingHold.lock(); }

EndingSignalsHeld::~EndingSignalsHeld() { endingHold.unlock(); }
#else
EndingSignalsHeld::EndingSignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGINT}) sigaddset(&set, sig);
    ::sigprocmask(SIG_BLOCK, &set, &previous_);
}

EndingSignalsHeld::~EndingSignalsHeld() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }
#endif

}  // namespace erkp::platform
