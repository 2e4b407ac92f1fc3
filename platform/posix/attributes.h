// A file's extended attributes, its ACL among them, given to the file that
// is to take its place.
#pragma once

namespace erkp::platform::posix {

// Gives the open file `to` exactly the extended attributes of the open file
// `from`: each of from's copied, and any other of to's (an ACL inherited
// from the folder's default ACL) removed.  The error of the first that
// cannot be copied or removed (not supported, not permitted), or 0.  On a
// system without extended attributes there is nothing to copy: 0.
int copyAttributes(int from, int to);

}  // namespace erkp::platform::posix
