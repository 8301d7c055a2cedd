#include "archiver/libzip_loader.h"

#include "host/host_files.h"

namespace archiver::lz {

#define ARCHIVER_LIBZIP_DEFINE(name) decltype(&::name) name = nullptr;
ARCHIVER_LIBZIP_FUNCTIONS(ARCHIVER_LIBZIP_DEFINE)
#undef ARCHIVER_LIBZIP_DEFINE

bool load(std::string& error) {
    static bool loaded = false;
    if (loaded) return true;
    // The library the programs were built against: by its soname, else by
    // the file found when building.
    platform::SharedLibrary library;
    std::string reason;
    if (!library.open(TOVANEL_LIBZIP_SONAME, reason) && !library.open(TOVANEL_LIBZIP_PATH, reason)) {
        error = std::string("cannot load libzip (") + (reason.empty() ? TOVANEL_LIBZIP_SONAME : reason) + ")";
        return false;
    }
    // A library that lacks one is unloaded again when library goes.
#define ARCHIVER_LIBZIP_LOOKUP(name)                                          \
    name = reinterpret_cast<decltype(&::name)>(library.symbol(#name));        \
    if (!name) {                                                              \
        error = "libzip lacks " #name;                                        \
        return false;                                                         \
    }
    ARCHIVER_LIBZIP_FUNCTIONS(ARCHIVER_LIBZIP_LOOKUP)
#undef ARCHIVER_LIBZIP_LOOKUP
    library.keep();
    loaded = true;
    return true;
}

}  // namespace archiver::lz
