// Tovanel on the real machine: an SDL window, the DOS drives, the program.

#include <cstdio>

#include "app/program.h"
#include "dos/dos.h"
#include "host/sdl_host.h"

int main() {
    platform::SdlHost host;
    if (!host.open("Tovanel")) {
        std::fprintf(stderr, "tovanel: no display to open a window on\n");
        return 1;
    }
    platform::setHost(&host);
    if (!dos::init()) {
        std::fprintf(stderr, "tovanel: no drive C: (the directory it was started in cannot be read)\n");
        platform::setHost(nullptr);
        return 1;
    }
    // A drive that could not be mapped is left out; the terminal hears why
    // (and the program says so again in its window).
    for (const dos::DriveTableError& error : dos::driveTableErrors())
        std::fprintf(stderr, "tovanel: %s: %s: %s%s\n", error.source.c_str(), error.entry.c_str(),
                     error.reason.c_str(), error.mapped ? "" : "; starting without that drive");
    const int status = tovanelMain();
    platform::setHost(nullptr);
    return status;
}
