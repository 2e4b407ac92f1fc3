// Printouts on the page: each whole printout becomes a sheet below the
// terminal, which the browser's print dialog prints, and a .PRN download
// of its exact bytes named after the list (TD122493.PRN).  Nothing can
// fail: the page always takes the sheet.
#pragma once

#include <string>
#include <vector>

#include "platform/printer.h"

namespace erkp::platform {

class WebPrinter : public Printer {
public:
    void begin(std::string_view title) override;
    void write(std::span<const std::uint8_t> bytes) override;
    void finish() override;
    void cancel() noexcept override;
    std::string takeRefusal() override { return {}; }

private:
    std::string title_;
    std::vector<std::uint8_t> sheet_;
};

}  // namespace erkp::platform
