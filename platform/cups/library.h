// libcups, loaded when the first printout goes to CUPS rather than when the
// program starts: linked in, it brings some thirty libraries with it (TLS,
// Kerberos, D-Bus, Avahi), whose loading took most of the time from the
// program's start to its first screen.
#pragma once

#include <cups/cups.h>
#include <optional>

namespace erkp::platform {

// The functions the CUPS printer uses, listed once for the table and for
// looking them up.
#define ERKP_CUPS_FUNCTIONS(X) \
    X(cupsCancelDestJob) \
    X(cupsCopyDestInfo) \
    X(cupsCreateDestJob) \
    X(cupsDoRequest) \
    X(cupsEncryption) \
    X(cupsFinishDestDocument) \
    X(cupsFreeDestInfo) \
    X(cupsFreeDests) \
    X(cupsGetNamedDest) \
    X(cupsGetOption) \
    X(cupsLastError) \
    X(cupsLastErrorString) \
    X(cupsServer) \
    X(cupsSetPasswordCB2) \
    X(cupsSetServer) \
    X(cupsStartDestDocument) \
    X(cupsUser) \
    X(cupsWriteRequestData) \
    X(httpClose) \
    X(httpConnect2) \
    X(httpError) \
    X(httpGetFd) \
    X(httpGetStatus) \
    X(httpSeparateURI) \
    X(httpSetTimeout) \
    X(ippAddInteger) \
    X(ippAddString) \
    X(ippAddStrings) \
    X(ippDelete) \
    X(ippFindAttribute) \
    X(ippGetCount) \
    X(ippGetInteger) \
    X(ippGetStatusCode) \
    X(ippGetString) \
    X(ippNewRequest) \
    X(ippPort)

// Each function as found in the loaded library, under its own name.
struct CupsLibrary {
#define ERKP_CUPS_MEMBER(name) decltype(&::name) name = nullptr;
    ERKP_CUPS_FUNCTIONS(ERKP_CUPS_MEMBER)
#undef ERKP_CUPS_MEMBER
};

// The library of this name with every function found, or none; once found
// it stays loaded for the rest of the run.
std::optional<CupsLibrary> loadCupsLibrary(const char* soname);

// libcups of the ABI the program is built for, loaded at the first call;
// none where it is not installed.
const CupsLibrary* cupsLibrary();

}  // namespace erkp::platform
