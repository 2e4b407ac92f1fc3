/*
 * Gives the local time to a hundredth of a second and pauses the calling thread.
 */
#include "platform/windows/clock.h"

#include <windows.h>

namespace erkp::platform {

DateTime WindowsClock::now() {
    SYSTEMTIME local{};
    ::GetLocalTime(&local);
    return {local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond,
            local.wMilliseconds / 10};
}

// A negative pause becomes 0: as a DWORD, -1 would be INFINITE and never end.
void WindowsClock::sleep(int milliseconds) { ::Sleep(static_cast<DWORD>(milliseconds < 0 ? 0 : milliseconds)); }

}  // namespace erkp::platform
