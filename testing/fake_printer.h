#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/failure.h"
#include "platform/printer.h"

namespace erkp::testing {

// Keeps every byte it is sent; fails on command at the Nth byte of the run.
class FakePrinter : public platform::Printer {
public:
    void write(std::span<const std::uint8_t> bytes) override {
        for (std::uint8_t b : bytes) {
            ++offered;
            if (failAtByte != 0 && offered == failAtByte) {
                failAtByte = 0;
                throw Failure(failure);
            }
            received.push_back(static_cast<char>(b));
        }
    }

    // Makes the byteNumber-th byte from now (counting from 1) fail once.
    void failAt(long byteNumber, int failureNumber = kDeviceTimeout) {
        failAtByte = offered + byteNumber;
        failure = failureNumber;
    }

    std::string received;
    long offered = 0;
    long failAtByte = 0;
    int failure = kDeviceTimeout;
};

}  // namespace erkp::testing
