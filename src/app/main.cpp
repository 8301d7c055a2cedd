// Tovanel on the real machine: an SDL window, the DOS drives, the program.

#include <cstdio>

#include "app/program.h"
#include "host/sdl_host.h"

int main() {
    platform::SdlHost host;
    if (!host.open("Tovanel")) {
        std::fprintf(stderr, "tovanel: no display to open a window on\n");
        return 1;
    }
    platform::setHost(&host);
    // The settings, the DOS drives, the windows.
    const int status = tovanelMain();
    platform::setHost(nullptr);
    return status;
}
