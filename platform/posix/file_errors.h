// The failure numbers of the file services' system errors.
#pragma once

namespace erkp::platform::posix {

// The failure that an errno value is to a DOS program.
int failureOf(int error);

// Throws the failure of the error; no memory is std::bad_alloc, as anywhere.
[[noreturn]] void fail(int error);

// A name without a folder part that is missing: the file, unless the
// current directory itself has been removed.
[[noreturn]] void failMissing();

// The errors of making a new file.
[[noreturn]] void failCreating(int error);

// The errors of opening a file that was there a moment ago.
[[noreturn]] void failOpening(int error);

}  // namespace erkp::platform::posix
