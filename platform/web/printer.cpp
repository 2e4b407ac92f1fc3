#include "platform/web/printer.h"

#include "platform/utf8_printout.h"
#include "platform/web/page.h"

namespace erkp::platform {

void WebPrinter::begin(std::string_view title) {
    title_ = title;
    sheet_.clear();
}

void WebPrinter::write(std::span<const std::uint8_t> bytes) { sheet_.insert(sheet_.end(), bytes.begin(), bytes.end()); }

// Only a whole printout reaches the page, as a print service prints only a
// finished job.
void WebPrinter::finish() {
    page::printout(sheet_, Utf8Printout().convert(sheet_), title_);
    sheet_.clear();
}

void WebPrinter::cancel() noexcept { sheet_.clear(); }

}  // namespace erkp::platform
