/*
 * Wraps the real file services and turns chosen calls into failures. A plan is stored under the
 * running number of the call it is meant for. Each service method first goes through count, which
 * numbers the call and looks for a plan, and then either raises the planned failure or passes the
 * call on. Write and close reach the real file even when they are due to fail.
 */
#include "testing/failing_files.h"

#include <algorithm>
#include <new>

#include "platform/failure.h"

namespace erkp::testing {


void FailingFiles::failOn(Operation operation, int nth, int failure, std::size_t bytesFirst) {
    // Turns "from now on" into a running total: with 3 reads already made, nth 1 is stored as call
    // 4.
    planned_.push_back({operation, calls(operation) + nth, failure, bytesFirst});
}

void FailingFiles::raise(const Planned& planned) {
    // The real files report a host that is out of memory this way.
    if (planned.failure == kOutOfMemory) throw std::bad_alloc();
    throw Failure(planned.failure);
}

const FailingFiles::Planned* FailingFiles::count(Operation operation) {
    int call = ++calls_[index(operation)];
    // A plan stays in the list after it fires, but its number comes up only once. Of two plans for
    // the same call the first added wins. The pointer returned leads into planned_, so it must be
    // used before the next failOn, which may move the elements.
    auto it = std::find_if(planned_.begin(), planned_.end(),
                           [&](const Planned& p) { return p.operation == operation && p.call == call; });
    return it == planned_.end() ? nullptr : &*it;
}

int FailingFiles::open(std::string_view name, platform::Access access, platform::Sharing sharing,
                       platform::IfMissing ifMissing) {
    if (const Planned* p = count(Operation::Open)) raise(*p);
    return real_.open(name, access, sharing, ifMissing);
}

std::size_t FailingFiles::read(int file, std::span<std::uint8_t> into) {
    if (const Planned* p = count(Operation::Read)) raise(*p);
    return real_.read(file, into);
}

void FailingFiles::write(int file, std::span<const std::uint8_t> bytes) {
    if (const Planned* p = count(Operation::Write)) {
        // The smaller of the two keeps first() within the span: bytesFirst 100 on a 20-byte write
        // hands over 20.
        real_.write(file, bytes.first(std::min(p->bytesFirst, bytes.size())));
        raise(*p);
    }
    real_.write(file, bytes);
}

void FailingFiles::seek(int file, std::uint64_t offset) {
    if (const Planned* p = count(Operation::Seek)) raise(*p);
    real_.seek(file, offset);
}

std::uint64_t FailingFiles::size(int file) {
    if (const Planned* p = count(Operation::Size)) raise(*p);
    return real_.size(file);
}

void FailingFiles::truncate(int file, std::uint64_t length) {
    if (const Planned* p = count(Operation::Truncate)) raise(*p);
    real_.truncate(file, length);
}

void FailingFiles::flush(int file) {
    if (const Planned* p = count(Operation::Flush)) raise(*p);
    real_.flush(file);
}

void FailingFiles::close(int file) {
    if (const Planned* p = count(Operation::Close)) {
        real_.close(file);
        raise(*p);
    }
    real_.close(file);
}

void FailingFiles::replace(std::string_view name, std::span<const std::uint8_t> content) {
    if (const Planned* p = count(Operation::Replace)) raise(*p);
    real_.replace(name, content);
}

}  // namespace erkp::testing
