// How much of a core the SDL host uses while the program polls with nothing
// happening: a loop of keyAvailable() and pollMouse() for a few seconds, as
// the window event loop runs when the user does nothing.
//
//   idle_cpu [seconds]   prints the CPU share of the polling loop
//   idle_cpu --echo      shows a test picture and prints every key code and
//                        mouse change until Esc (for checking by hand)

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/sdl_host.h"

namespace {

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void drawTestPicture(platform::Host& host) {
    // The program's palette, and a band of each colour over a light grey body.
    const platform::DacColor palette[16] = {
        {0, 0, 0},    {63, 63, 0},  {0, 0, 32},   {15, 15, 15}, {36, 42, 36}, {0, 0, 63},
        {33, 12, 13}, {32, 32, 32}, {0, 32, 63},  {38, 38, 49}, {62, 0, 0},   {48, 48, 48},
        {13, 48, 2},  {0, 0, 62},   {39, 39, 39}, {63, 63, 63}};
    host.setPalette(palette);
    host.setGraphicsMode(true);
    uint8_t* frame = host.frameBuffer();
    std::memset(frame, 11, platform::kFrameBytes);
    std::memset(frame, 6, std::size_t(platform::kScreenWidth) * 12);  // a title line
    for (int y = 40; y < 80; ++y)
        for (int x = 0; x < platform::kScreenWidth; ++x)
            frame[std::size_t(y) * platform::kScreenWidth + x] = uint8_t(x / 40);
    // A one-pixel frame round the screen shows that nothing is cut off.
    for (int x = 0; x < platform::kScreenWidth; ++x) {
        frame[x] = 15;
        frame[std::size_t(platform::kScreenHeight - 1) * platform::kScreenWidth + x] = 15;
    }
    for (int y = 0; y < platform::kScreenHeight; ++y) {
        frame[std::size_t(y) * platform::kScreenWidth] = 15;
        frame[std::size_t(y) * platform::kScreenWidth + platform::kScreenWidth - 1] = 15;
    }
    platform::PointerShape arrow{};
    const uint16_t screen[16] = {0x3FFF, 0x1FFF, 0x0FFF, 0x07FF, 0x03FF, 0x01FF, 0x00FF, 0x007F,
                                 0x003F, 0x001F, 0x01FF, 0x10FF, 0x30FF, 0xF87F, 0xF87F, 0xFC7F};
    const uint16_t cursor[16] = {0x0000, 0x4000, 0x6000, 0x7000, 0x7800, 0x7C00, 0x7E00, 0x7F00,
                                 0x7F80, 0x7C00, 0x6C00, 0x4600, 0x0600, 0x0300, 0x0300, 0x0000};
    std::memcpy(arrow.screenMask, screen, sizeof screen);
    std::memcpy(arrow.cursorMask, cursor, sizeof cursor);
    host.setPointerShape(arrow);
    host.setPointerVisible(true);
}

int echo(platform::SdlHost& host) {
    std::printf("keys and mouse (Esc ends):\n");
    std::fflush(stdout);
    uint8_t lastButtons = 0;
    for (;;) {
        if (host.keyAvailable()) {
            const uint16_t code = host.readKeyCode();
            std::printf("key %04X shift %04X\n", code, host.shiftFlags());
            std::fflush(stdout);
            if (code == 0x011B) return 0;
        }
        int16_t x = 0, y = 0;
        const uint8_t buttons = host.pollMouse(x, y);
        if (buttons != lastButtons) {
            std::printf("mouse %u at %d,%d\n", buttons, x, y);
            std::fflush(stdout);
            lastButtons = buttons;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool echoMode = argc > 1 && std::strcmp(argv[1], "--echo") == 0;
    const double seconds = (!echoMode && argc > 1) ? std::atof(argv[1]) : 5.0;

    platform::SdlHost host;
    if (!host.open("Tovanel host check")) {
        std::fprintf(stderr, "idle_cpu: no display\n");
        return 1;
    }
    drawTestPicture(host);
    if (echoMode) return echo(host);

    // The host polls every millisecond for a second after the last input,
    // then more slowly; both phases are reported.
    const auto begin = std::chrono::steady_clock::now();
    double phaseCpu[2] = {cpuSeconds(), 0};
    double phaseWall[2] = {0, 0};
    unsigned long polls = 0;
    double elapsed = 0;
    while (elapsed < seconds) {
        if (host.keyAvailable()) host.readKeyCode();
        int16_t x, y;
        host.pollMouse(x, y);
        ++polls;
        elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        if (phaseWall[0] == 0 && elapsed >= 1.5) {
            phaseWall[0] = elapsed;
            phaseCpu[1] = cpuSeconds();
        }
    }
    const double cpuEnd = cpuSeconds();
    const double total = 100.0 * (cpuEnd - phaseCpu[0]) / elapsed;
    std::printf("idle polling: %.2f%% of one core over %.2f s (%lu polls, %llu presents)\n", total,
                elapsed, polls, (unsigned long long)host.presentCount());
    if (phaseWall[0] > 0 && elapsed > phaseWall[0]) {
        phaseWall[1] = elapsed - phaseWall[0];
        std::printf("  first %.1f s: %.2f%%, after: %.2f%%\n", phaseWall[0],
                    100.0 * (phaseCpu[1] - phaseCpu[0]) / phaseWall[0],
                    100.0 * (cpuEnd - phaseCpu[1]) / phaseWall[1]);
    }
    return 0;
}
