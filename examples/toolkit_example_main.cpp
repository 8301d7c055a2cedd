// The toolkit example on the real machine: an SDL window.

#include <cstdio>

#include "host/sdl_host.h"
#include "toolkit_example.h"

int main() {
    platform::SdlHost host;
    if (!host.open("Tovanel toolkit example")) {
        std::fprintf(stderr, "toolkit-example: no display\n");
        return 1;
    }
    platform::setHost(&host);
    const int status = runToolkitExample();
    platform::setHost(nullptr);
    return status;
}
