#include "platform/web/clock.h"

#include "platform/web/page.h"

namespace erkp::platform {

DateTime WebClock::now() { return page::now(); }

// Suspended, not spun: the page goes on meanwhile.
void WebClock::sleep(int milliseconds) { page::sleep(milliseconds); }

}  // namespace erkp::platform
