#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/failure.h"
#include "platform/printer.h"

namespace erkp::testing {

// Keeps every byte it is sent, across printouts; fails on command at the Nth
// byte of the run, or at the end of the next printout.
class FakePrinter : public platform::Printer {
public:
    void write(std::span<const std::uint8_t> bytes) override {
        for (std::uint8_t b : bytes) {
            ++offered;
            open = true;
            if (failAtByte != 0 && offered == failAtByte) {
                failAtByte = 0;
                throw Failure(failure);
            }
            received.push_back(static_cast<char>(b));
        }
    }

    void finish() override {
        if (finishFailure != 0) {
            int number = finishFailure;
            finishFailure = 0;
            throw Failure(number);
        }
        if (open) ++finished;
        open = false;
    }

    void cancel() noexcept override {
        if (open) ++cancelled;
        open = false;
    }

    // Makes the byteNumber-th byte from now (counting from 1) fail once.
    void failAt(long byteNumber, int failureNumber = kDeviceTimeout) {
        failAtByte = offered + byteNumber;
        failure = failureNumber;
    }
    // Makes the next finish() fail once.
    void failFinish(int failureNumber) { finishFailure = failureNumber; }

    std::string received;
    long offered = 0;
    long failAtByte = 0;
    int failure = kDeviceTimeout;
    int finishFailure = 0;
    // A printout has begun and has not ended yet.
    bool open = false;
    int finished = 0;
    int cancelled = 0;
};

}  // namespace erkp::testing
