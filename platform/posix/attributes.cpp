/*
 * Makes the extended attributes of one open file match those of another in two passes: the
 * source's names are listed and their values copied, then the target's names are listed and those
 * the source lacks are removed. An error stops the work where it stands, with the changes made so
 * far left in place.
 */
#include "platform/posix/attributes.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/system_calls.h"

namespace erkp::platform::posix {

namespace {

// The attributes' names, or the error.  A list that grows between its two
// looks is looked at again.
int namesOf(int fd, std::vector<std::string>& names) {
    for (;;) {
        const ssize_t room = calls::listAttributes(fd, nullptr, 0);
        if (room < 0) return errno;
        std::string all(static_cast<std::size_t>(room), '\0');
        const ssize_t length = calls::listAttributes(fd, all.data(), all.size());
        if (length < 0) {
            if (errno == ERANGE) continue;
            return errno;
        }
        // The list may also have shrunk since its size was asked, so the length of the second call
        // counts.
        all.resize(static_cast<std::size_t>(length));
        names.clear();
        for (std::string_view rest = all; !rest.empty();) {
            // Names stand one after another, each ended by a null: "user.a\0user.b\0" is cut at 6,
            // and 7 bytes are dropped to reach the second. Without a last null, find gives npos
            // and both limits stop at the end.
            const std::size_t end = std::min(rest.find('\0'), rest.size());
            if (end > 0) names.emplace_back(rest.substr(0, end));
            rest.remove_prefix(std::min(end + 1, rest.size()));
        }
        return 0;
    }
}

int valueOf(int fd, const std::string& name, std::string& value) {
    for (;;) {
        const ssize_t room = calls::getAttribute(fd, name.c_str(), nullptr, 0);
        if (room < 0) return errno;
        value.assign(static_cast<std::size_t>(room), '\0');
        const ssize_t length = calls::getAttribute(fd, name.c_str(), value.data(), value.size());
        if (length < 0) {
            if (errno == ERANGE) continue;
            return errno;
        }
        value.resize(static_cast<std::size_t>(length));
        return 0;
    }
}

// The kernel keeps these itself for the content they were made for, and
// gives a new file its own: copied, they would vouch for the old content.
bool keptByTheKernel(std::string_view name) { return name == "security.ima" || name == "security.evm"; }

}  // namespace

int copyAttributes(int from, int to) {
    std::vector<std::string> wanted;
    // A source without attribute support counts as success, and the target is not touched.
    if (int error = namesOf(from, wanted)) return error == ENOTSUP ? 0 : error;
    std::string value;
    for (const std::string& name : wanted) {
        if (keptByTheKernel(name)) continue;
        if (int error = valueOf(from, name, value)) return error;
        if (calls::setAttribute(to, name.c_str(), value.data(), value.size()) != 0) return errno;
    }
    std::vector<std::string> made;
    if (int error = namesOf(to, made)) return error;
    for (const std::string& name : made) {
        if (keptByTheKernel(name) || std::find(wanted.begin(), wanted.end(), name) != wanted.end()) continue;
        // ENODATA means the attribute went away after the listing, which is the result wanted.
        if (calls::removeAttribute(to, name.c_str()) != 0 && errno != ENODATA) return errno;
    }
    return 0;
}

}  // namespace erkp::platform::posix
