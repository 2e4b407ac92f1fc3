// File services that fail on command: every call goes to the real files,
// except the Nth call of a chosen operation, which fails with a chosen
// failure number, so that each error path runs as it would on the machine.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "platform/files.h"

namespace erkp::testing {

enum class Operation { Open, Read, Write, Seek, Size, Truncate, Flush, Close, Replace };

class FailingFiles : public platform::Files {
public:
    explicit FailingFiles(platform::Files& real) : real_(real) {}

    // The nth call of the operation from now on (1 = the next one) fails with
    // the failure.  A failing write first hands bytesFirst bytes to the real
    // file, as a disk that fills up part-way does; a failing close still
    // closes, so that the file number is free again.  Failure 7, out of
    // memory, is thrown as std::bad_alloc, the way the real files raise it.
    void failOn(Operation operation, int nth, int failure, std::size_t bytesFirst = 0);
    // Calls of the operation made so far, failed ones included.
    int calls(Operation operation) const { return calls_[index(operation)]; }

    int open(std::string_view name, platform::Access access, platform::Sharing sharing,
             platform::IfMissing ifMissing) override;
    std::size_t read(int file, std::span<std::uint8_t> into) override;
    void write(int file, std::span<const std::uint8_t> bytes) override;
    void seek(int file, std::uint64_t offset) override;
    std::uint64_t size(int file) override;
    void truncate(int file, std::uint64_t length) override;
    void flush(int file) override;
    void close(int file) override;
    void replace(std::string_view name, std::span<const std::uint8_t> content) override;

private:
    struct Planned {
        Operation operation;
        int call;  // the count of calls at which it fails
        int failure;
        std::size_t bytesFirst;
    };
    static constexpr std::size_t index(Operation operation) { return static_cast<std::size_t>(operation); }
    [[noreturn]] static void raise(const Planned& planned);
    // Counts the call; the planned failure for it, if any.
    const Planned* count(Operation operation);

    platform::Files& real_;
    std::array<int, 9> calls_{};
    std::vector<Planned> planned_;
};

}  // namespace erkp::testing
