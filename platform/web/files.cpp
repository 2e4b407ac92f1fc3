/*
 * Passes file work to the POSIX service and adds the write-through to browser storage. Opening
 * notes which files may change, and closing one of those, or replacing a file, persists the
 * folder.
 */
#include "platform/web/files.h"

#include "platform/failure.h"
#include "platform/web/page.h"

namespace erkp::platform {

void WebFiles::persist() {
    if (const int failure = page::persist()) throw Failure(failure);
    // Reached only when storing succeeded, since a failure throws above.
    page::listsChanged();
}

int WebFiles::open(std::string_view name, Access access, Sharing sharing, IfMissing ifMissing) {
    const int file = files_.open(name, access, sharing, ifMissing);
    // Create counts even with read access, as opening may itself add a file.
    if (access != Access::Read || ifMissing == IfMissing::Create) writers_.insert(file);
    return file;
}

std::size_t WebFiles::read(int file, std::span<std::uint8_t> into) { return files_.read(file, into); }
void WebFiles::write(int file, std::span<const std::uint8_t> bytes) { files_.write(file, bytes); }
void WebFiles::seek(int file, std::uint64_t offset) { files_.seek(file, offset); }
std::uint64_t WebFiles::size(int file) { return files_.size(file); }
void WebFiles::truncate(int file, std::uint64_t length) { files_.truncate(file, length); }
void WebFiles::flush(int file) { files_.flush(file); }

void WebFiles::close(int file) {
    const bool written = writers_.erase(file) > 0;
    // Closed before persisting, so that the stored folder holds the file's final state.
    files_.close(file);
    if (written) persist();
}

void WebFiles::replace(std::string_view name, std::span<const std::uint8_t> content) {
    files_.replace(name, content);
    persist();
}

}  // namespace erkp::platform
