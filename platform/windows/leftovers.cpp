// The Windows half of the leftover files: the console's endings come on a
// thread of their own, so they wait for a list being written before they
// remove anything.
#include "platform/leftovers.h"

#include <windows.h>

#include <cerrno>
#include <mutex>

namespace erkp::platform {

namespace {

// Taken by a list being written, and by the console's endings before they
// remove anything, so that they wait for the list.
std::recursive_mutex endingHold;

void deletePath(const char* path) noexcept { ::DeleteFileA(path); }

}  // namespace

void removeLeftovers() noexcept {
    std::lock_guard<std::recursive_mutex> held(endingHold);
    const int savedErrno = errno;
    forEachLeftover(deletePath);
    errno = savedErrno;
}

EndingSignalsHeld::EndingSignalsHeld() { endingHold.lock(); }

EndingSignalsHeld::~EndingSignalsHeld() { endingHold.unlock(); }

}  // namespace erkp::platform
