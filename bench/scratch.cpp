/*
 * Makes a randomly named folder under the system's temporary one and enters it, undoing both at
 * the end, and writes files through to the disk.
 */
#include "bench/scratch.h"

#include <fcntl.h>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>
#include <unistd.h>

namespace erkp::bench {

namespace fs = std::filesystem;

ScratchFolder::ScratchFolder() : previous_(fs::current_path()) {
    std::random_device random;
    // create_directory() returns false when the name is taken, and another is drawn.
    do path_ = fs::temp_directory_path() / ("erkp-bench-" + std::to_string(random()));
    while (!fs::create_directory(path_));
    fs::current_path(path_);
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    // Leaves the folder before removing it; the error codes keep the destructor from throwing.
    fs::current_path(previous_, ignored);
    fs::remove_all(path_, ignored);
}

void writeFile(const std::string& file, std::string_view bytes) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), file);
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Kept because close() may change errno.
            const int error = errno;
            ::close(fd);
            throw std::system_error(error, std::generic_category(), file);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    ::fsync(fd);
    ::close(fd);
}

}  // namespace erkp::bench
