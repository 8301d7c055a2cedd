/*
 * Blocks the caller, polling until the three low button bits clear or the pointer leaves.
 */
#include "controls/control.h"

#include "screen/input.h"

void trackUntilReleaseOrLeave(const Control& c) {
    for (;;) {
        int16_t mx = 0;
        int16_t my = 0;
        const uint8_t b = readMouse(&mx, &my);
        if ((b & 0x07) == 0 || !c.contains(mx, my)) return;
    }
}
