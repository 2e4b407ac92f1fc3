#pragma once

#include <cstdint>
#include <span>

namespace erkp::platform {

// The printer on the first parallel port.  It is opened by the first byte
// sent and stays open.  A failure (24 timeout, 25 fault, 27 paper out,
// 57 other device error, 68 no port) is thrown as Failure once the
// bytes before the failing one have gone out.
class Printer {
public:
    virtual ~Printer() = default;
    virtual void write(std::span<const std::uint8_t> bytes) = 0;
};

}  // namespace erkp::platform
