#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/printer.h"

namespace erkp::testing {

// Keeps every byte it is sent, across printouts, and each printout's name;
// fails on command at the Nth byte of the run, or at the end of the next
// printout, giving the cause it was told.
class FakePrinter : public platform::Printer {
public:
    static constexpr const char* kName = "the test printer";

    void begin(std::string_view title) override { titles.emplace_back(title); }

    void write(std::span<const std::uint8_t> bytes) override {
        for (std::uint8_t b : bytes) {
            ++offered;
            open = true;
            if (failAtByte != 0 && offered == failAtByte) {
                failAtByte = 0;
                refusal.raise(failure, kName, cause);
            }
            received.push_back(static_cast<char>(b));
        }
    }

    void finish() override {
        if (finishFailure != 0) {
            int number = finishFailure;
            finishFailure = 0;
            refusal.raise(number, kName, finishCause);
        }
        if (open) ++finished;
        open = false;
    }

    void cancel() noexcept override {
        if (open) ++cancelled;
        open = false;
    }

    std::string takeRefusal() override { return refusal.take(); }

    // Makes the byteNumber-th byte from now (counting from 1) fail once.
    void failAt(long byteNumber, int failureNumber = kDeviceTimeout, std::string why = "not ready") {
        failAtByte = offered + byteNumber;
        failure = failureNumber;
        cause = std::move(why);
    }
    // Makes the next finish() fail once.
    void failFinish(int failureNumber, std::string why = "refused") {
        finishFailure = failureNumber;
        finishCause = std::move(why);
    }

    std::string received;
    std::vector<std::string> titles;
    long offered = 0;
    long failAtByte = 0;
    int failure = kDeviceTimeout;
    int finishFailure = 0;
    std::string cause, finishCause;
    platform::Refusal refusal;
    // A printout has begun and has not ended yet.
    bool open = false;
    int finished = 0;
    int cancelled = 0;
};

}  // namespace erkp::testing
