/*
 * Turns the ERKP_PRINTER setting into one printer object, which the caller owns. The slash test
 * comes first and is the same in both builds; what happens to a queue name or an empty setting
 * depends on ERKP_CUPS.
 */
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
    explicit NoSuchPrinter(std::string queue) : where_("CUPS queue \"" + queue + "\"") {}
    void begin(std::string_view) override {}
    // The refusal is raised here and not in begin, so a printout that writes nothing raises none.
    void write(std::span<const std::uint8_t>) override {
        refusal_.raise(kDeviceUnavailable, where_, "this build prints to devices and files alone");
    }
    void finish() override {}
    void cancel() noexcept override {}
    std::string takeRefusal() override { return refusal_.take(); }

private:
    std::string where_;
    Refusal refusal_;
};
#endif

}  // namespace

std::unique_ptr<Printer> chosenPrinter(std::chrono::milliseconds patience) {
    const char* value = std::getenv("ERKP_PRINTER");
    // An unset variable gives a null pointer, which a std::string must not be built from; unset
    // and empty are one case from here on.
    std::string named = value != nullptr ? value : "";
    if (named.find('/') != std::string::npos) return std::make_unique<DevicePrinter>(named, patience);
#if ERKP_CUPS
    // Stays null when a queue is named, so the first parallel port is handed over only with an
    // empty name.
    std::unique_ptr<Printer> port;
    if (named.empty()) port = std::make_unique<DevicePrinter>(DevicePrinter::kFirstPort, patience);
    return std::make_unique<CupsPrinter>(named, std::move(port), patience);
#else
    if (named.empty()) return std::make_unique<DevicePrinter>(DevicePrinter::kFirstPort, patience);
    return std::make_unique<NoSuchPrinter>(named);
#endif
}

}  // namespace erkp::platform
