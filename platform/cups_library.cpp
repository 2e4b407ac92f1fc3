/*
 * Binds libcups at run time: the shared library is opened by name, its functions are looked up one
 * by one into a table, and the table is handed out only when complete. One table, built at the
 * first request, serves the whole process, and callers share a pointer to it.
 */
#include "platform/cups_library.h"

#include <dlfcn.h>

namespace erkp::platform {

namespace {

// Function is deduced from the table's member, so the untyped address gets the signature that the
// CUPS header declares.
template <typename Function>
bool find(void* handle, const char* name, Function& function) {
    function = reinterpret_cast<Function>(::dlsym(handle, name));
    return function != nullptr;
}

}  // namespace

std::optional<CupsLibrary> loadCupsLibrary(const char* soname) {
    // RTLD_NOW resolves the library's own symbols here, so an unusable one fails now and not in
    // the middle of a printout.
    void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return std::nullopt;
    CupsLibrary f{};
    // The chain stops at the first missing name; the addresses found before it are dropped with
    // the table.
    const bool found = find(handle, "cupsCancelDestJob", f.cancelDestJob) &&
                       find(handle, "cupsCopyDestInfo", f.copyDestInfo) &&
                       find(handle, "cupsCreateDestJob", f.createDestJob) &&
                       find(handle, "cupsDoRequest", f.doRequest) &&
                       find(handle, "cupsEncryption", f.encryption) &&
                       find(handle, "cupsFinishDestDocument", f.finishDestDocument) &&
                       find(handle, "cupsFreeDestInfo", f.freeDestInfo) &&
                       find(handle, "cupsFreeDests", f.freeDests) &&
                       find(handle, "cupsGetNamedDest", f.getNamedDest) &&
                       find(handle, "cupsGetOption", f.getOption) &&
                       find(handle, "cupsLastError", f.lastError) &&
                       find(handle, "cupsServer", f.server) &&
                       find(handle, "cupsSetPasswordCB2", f.setPasswordCB2) &&
                       find(handle, "cupsSetServer", f.setServer) &&
                       find(handle, "cupsStartDestDocument", f.startDestDocument) &&
                       find(handle, "cupsWriteRequestData", f.writeRequestData) &&
                       find(handle, "httpClose", f.httpClose) &&
                       find(handle, "httpConnect2", f.httpConnect2) &&
                       find(handle, "httpSetTimeout", f.httpSetTimeout) &&
                       find(handle, "ippDelete", f.ippDelete) &&
                       find(handle, "ippNewRequest", f.ippNewRequest) &&
                       find(handle, "ippPort", f.ippPort);
    if (!found) {
        ::dlclose(handle);
        return std::nullopt;
    }
    // The handle is deliberately not closed: unloading would leave these pointers dangling.
    return f;
}

const CupsLibrary* cupsLibrary() {
    // libcups 2 has kept this name, and the ABI of its headers, since 2008.
    static const std::optional<CupsLibrary> library = loadCupsLibrary("libcups.so.2");
    // A failed load is remembered too, so null stays the answer for the rest of the run.
    return library ? &*library : nullptr;
}

}  // namespace erkp::platform
