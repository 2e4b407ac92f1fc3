// Failures and the program's end, both carried as exceptions so that every
// way out unwinds through the code that restores the terminal.  Every layer
// raises them, so they sit at the bottom; their messages and the fatal error
// report belong to the console.
#pragma once

#include <cstdio>
#include <exception>

namespace erkp {

// The failure numbers the program's operations raise.
enum FailureNumber : int {
    kOutOfMemory = 7,
    kOutOfStringSpace = 14,
    kNoResume = 19,
    kDeviceTimeout = 24,
    kDeviceFault = 25,
    kOutOfPaper = 27,
    kFileNotFound = 53,
    kDeviceIoError = 57,
    kDiskFull = 61,
    kInputPastEnd = 62,
    kBadFileName = 64,
    kTooManyFiles = 67,
    kDeviceUnavailable = 68,
    kPermissionDenied = 70,
    kDiskNotReady = 71,
    kDiskMediaError = 72,
    kAdvancedFeatureUnavailable = 73,
    kPathFileAccessError = 75,
    kPathNotFound = 76,
};

class Failure : public std::exception {
public:
    explicit Failure(int number) : number_(number) {
        std::snprintf(what_, sizeof what_, "failure %d", number);
    }
    int number() const { return number_; }
    const char* what() const noexcept override { return what_; }

private:
    int number_;
    char what_[24];
};

// Thrown to end the program with an exit status; nothing catches it but the
// entry point.
class ProgramEnd {
public:
    explicit ProgramEnd(int status) : status_(status) {}
    int status() const { return status_; }

private:
    int status_;
};

}  // namespace erkp
