/*
 * Opens libcups at run time and fills a table of function pointers from it, all or nothing.
 * cupsLibrary() keeps the outcome of its single attempt for later callers.
 */
#include "platform/cups/library.h"

#include <dlfcn.h>

namespace erkp::platform {

namespace {

template <typename Function>
bool find(void* handle, const char* name, Function& function) {
    function = reinterpret_cast<Function>(::dlsym(handle, name));
    return function != nullptr;
}

}  // namespace

std::optional<CupsLibrary> loadCupsLibrary(const char* soname) {
    // RTLD_NOW makes a library with unresolved functions fail here instead of at a later call.
    void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return std::nullopt;
    CupsLibrary functions;
    bool found = true;
// After the first missing name, found stays false and the remaining lookups are skipped.
#define ERKP_CUPS_FIND(name) found = found && find(handle, #name, functions.name);
    ERKP_CUPS_FUNCTIONS(ERKP_CUPS_FIND)
#undef ERKP_CUPS_FIND
    if (!found) {
        ::dlclose(handle);
        return std::nullopt;
    }
    return functions;
}

const CupsLibrary* cupsLibrary() {
    // libcups 2 has kept this name, and the ABI of its headers, since 2008.
    static const std::optional<CupsLibrary> library = loadCupsLibrary("libcups.so.2");
    // A failed load is remembered too, so libcups installed during the run is not noticed.
    return library ? &*library : nullptr;
}

}  // namespace erkp::platform
