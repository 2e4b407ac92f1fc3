// libcups, loaded when the first printout goes to CUPS rather than when the
// program starts: linked in, it brings some thirty libraries with it (TLS,
// Kerberos, D-Bus, Avahi), whose loading took most of the time from the
// program's start to its first screen.
#pragma once

#include <cups/cups.h>
#include <optional>

namespace erkp::platform {

// The functions the CUPS printer uses, each found in the loaded library.
struct CupsLibrary {
    decltype(&::cupsCancelDestJob) cancelDestJob;
    decltype(&::cupsCopyDestInfo) copyDestInfo;
    decltype(&::cupsCreateDestJob) createDestJob;
    decltype(&::cupsDoRequest) doRequest;
    decltype(&::cupsEncryption) encryption;
    decltype(&::cupsFinishDestDocument) finishDestDocument;
    decltype(&::cupsFreeDestInfo) freeDestInfo;
    decltype(&::cupsFreeDests) freeDests;
    decltype(&::cupsGetNamedDest) getNamedDest;
    decltype(&::cupsGetOption) getOption;
    decltype(&::cupsLastError) lastError;
    decltype(&::cupsServer) server;
    decltype(&::cupsSetPasswordCB2) setPasswordCB2;
    decltype(&::cupsSetServer) setServer;
    decltype(&::cupsStartDestDocument) startDestDocument;
    decltype(&::cupsWriteRequestData) writeRequestData;
    decltype(&::httpClose) httpClose;
    decltype(&::httpConnect2) httpConnect2;
    decltype(&::httpSetTimeout) httpSetTimeout;
    decltype(&::ippDelete) ippDelete;
    decltype(&::ippNewRequest) ippNewRequest;
    decltype(&::ippPort) ippPort;
};

// The library of this name with every function found, or none; once found
// it stays loaded for the rest of the run.
std::optional<CupsLibrary> loadCupsLibrary(const char* soname);

// libcups of the ABI the program is built for, loaded at the first call;
// none where it is not installed.
const CupsLibrary* cupsLibrary();

}  // namespace erkp::platform
