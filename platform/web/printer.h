// Printouts on the page: each whole printout becomes a sheet beside the
// terminal, which the browser's print dialog prints, and a .PRN download
// of its exact bytes.  Nothing can fail: the page always takes the sheet.
#pragma once

#include <vector>

#include "platform/printer.h"

namespace erkp::platform {

class WebPrinter : public Printer {
public:
    void write(std::span<const std::uint8_t> bytes) override;
    void finish() override;
    void cancel() noexcept override;

private:
    std::vector<std::uint8_t> sheet_;
};

}  // namespace erkp::platform
