#include "platform/posix/printer_choice.h"

#include <cstdlib>
#include <string>

#include "platform/failure.h"
#include "platform/posix/printer.h"
#if ERKP_CUPS
#include "platform/cups/printer.h"
#endif

namespace erkp::platform {

namespace {

#if !ERKP_CUPS
// A queue named in a build that cannot reach CUPS.
class NoSuchPrinter : public Printer {
public:
    void write(std::span<const std::uint8_t>) override { throw Failure(kDeviceUnavailable); }
    void finish() override {}
    void cancel() noexcept override {}
};
#endif

}  // namespace

std::unique_ptr<Printer> chosenPrinter(std::chrono::milliseconds patience) {
    const char* value = std::getenv("ERKP_PRINTER");
    std::string named = value != nullptr ? value : "";
    if (named.find('/') != std::string::npos) return std::make_unique<DevicePrinter>(named, patience);
#if ERKP_CUPS
    std::unique_ptr<Printer> port;
    if (named.empty()) port = std::make_unique<DevicePrinter>(DevicePrinter::kFirstPort, patience);
    return std::make_unique<CupsPrinter>(named, std::move(port), patience);
#else
    if (named.empty()) return std::make_unique<DevicePrinter>(DevicePrinter::kFirstPort, patience);
    return std::make_unique<NoSuchPrinter>();
#endif
}

}  // namespace erkp::platform
