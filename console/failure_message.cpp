/*
 * Turns a failure number into the fixed text that fatalErrorReport writes ahead of the failure's
 * location.
 */
#include "console/failure_message.h"

#include "platform/failure.h"

namespace erkp::console {

// Each view points at a string literal, so it stays valid for the whole run and the caller frees
// nothing.
std::string_view failureMessage(int number) {
    switch (number) {
        case kOutOfMemory: return "Out of memory";
        case kOutOfStringSpace: return "Out of string space";
        case kNoResume: return "No RESUME";
        case kDeviceTimeout: return "Device timeout";
        case kDeviceFault: return "Device fault";
        case kOutOfPaper: return "Out of paper";
        case kFileNotFound: return "File not found";
        case kDeviceIoError: return "Device I/O error";
        case kDiskFull: return "Disk full";
        case kInputPastEnd: return "Input past end of file";
        case kBadFileName: return "Bad file name";
        case kTooManyFiles: return "Too many files";
        case kDeviceUnavailable: return "Device unavailable";
        case kPermissionDenied: return "Permission denied";
        case kDiskNotReady: return "Disk not ready";
        case kDiskMediaError: return "Disk-media error";
        case kAdvancedFeatureUnavailable: return "Advanced feature unavailable";
        case kPathFileAccessError: return "Path/File access error";
        case kPathNotFound: return "Path not found";
        // Zero, negative and unlisted numbers end here, so the report always has a message; the
        // number itself still goes into the address and the exit status.
        default: return "Unprintable error";
    }
}

}  // namespace erkp::console
