#include "archiver/libzip_loader.h"

#include <dlfcn.h>

namespace archiver::lz {

#define ARCHIVER_LIBZIP_DEFINE(name) decltype(&::name) name = nullptr;
ARCHIVER_LIBZIP_FUNCTIONS(ARCHIVER_LIBZIP_DEFINE)
#undef ARCHIVER_LIBZIP_DEFINE

bool load(std::string& error) {
    static void* library = nullptr;
    if (library) return true;
    // The library the programs were built against: by its soname, else by
    // the file found when building.
    void* handle = ::dlopen(TOVANEL_LIBZIP_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!handle) handle = ::dlopen(TOVANEL_LIBZIP_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = ::dlerror();
        error = std::string("cannot load libzip (") + (reason ? reason : TOVANEL_LIBZIP_SONAME) + ")";
        return false;
    }
#define ARCHIVER_LIBZIP_LOOKUP(symbol)                                              \
    symbol = reinterpret_cast<decltype(&::symbol)>(::dlsym(handle, #symbol));      \
    if (!symbol) {                                                                  \
        error = "libzip lacks " #symbol;                                            \
        ::dlclose(handle);                                                          \
        return false;                                                               \
    }
    ARCHIVER_LIBZIP_FUNCTIONS(ARCHIVER_LIBZIP_LOOKUP)
#undef ARCHIVER_LIBZIP_LOOKUP
    library = handle;
    return true;
}

}  // namespace archiver::lz
