/*
 * Holds the state a program sees of its machine (frame, palette, pointer, keys, mouse, clock) and
 * gives plain defaults for what a derived host overrides. Input enters through pushKey, setMouse
 * and addWheel, which raise a serial number; poll compares it with the last one seen to decide
 * whether to idle. The same input calls end an idle leave, a promise that the program needs
 * nothing until a tick or new input. host() hands out the installed host or a plain fallback.
 */
#include "host/host.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace platform {

namespace {

// Not owned here; null means that host() gives the fallback.
Host* installed = nullptr;

// Time zero is the first call, not the start of the process.
std::chrono::steady_clock::time_point clockStart() {
    static const auto start = std::chrono::steady_clock::now();
    return start;
}

Host& fallback() {
    static Host plain;
    return plain;
}

}  // namespace

Host::Host() : frame_(new uint8_t[kFrameBytes]) { std::memset(frame_, 0, kFrameBytes); }

Host::~Host() { delete[] frame_; }

void Host::setPalette(const DacColor (&palette)[16]) {
    for (int i = 0; i < 16; ++i) palette_[i] = palette[i];
}

void Host::setGraphicsMode(bool graphics) {
    graphics_ = graphics;
    // A mode set clears the screen, as the BIOS does.
    std::memset(frame_, 0, kFrameBytes);
}

void Host::setPointerShape(const PointerShape& shape) { pointerShape_ = shape; }

void Host::setPointerVisible(bool visible) { pointerVisible_ = visible; }

// Idles only when nothing came since the last poll, then pumps again so that input arriving
// meanwhile is seen by this same call. Keys still waiting in the buffer are not new input, so
// polling over them idles too.
void Host::poll(Poll kind) {
    pump(kind);
    if (inputSerial_ == seenSerial_) {
        idle();
        pump(kind);
    }
    seenSerial_ = inputSerial_;
}

bool Host::keyAvailable() {
    poll(Poll::Keyboard);
    return !keys_.empty();
}

// Does not poll, so it sees just what earlier polls brought in; 0 means no key.
uint16_t Host::peekKeyCode() { return keys_.empty() ? 0 : keys_.front(); }

uint16_t Host::readKeyCode() {
    while (keys_.empty()) poll(Poll::Keyboard);
    uint16_t code = keys_.front();
    keys_.pop_front();
    return code;
}

uint8_t Host::pollMouse(int16_t& x, int16_t& y) {
    poll(Poll::Mouse);
    x = mouseX_;
    y = mouseY_;
    return mouseButtons_;
}

uint64_t Host::clockMicros() {
    using namespace std::chrono;
    return uint64_t(duration_cast<microseconds>(steady_clock::now() - clockStart()).count());
}

uint64_t Host::tickStartMicros(uint32_t tick) {
    // The first microsecond at which tick * 65536 / 1193182 seconds have passed.
    const unsigned __int128 n = static_cast<unsigned __int128>(tick) * 65536ull * 1000000ull;
    // Rounded up, so that ticks() has reached the tick at this moment. Tick 1 begins at 54925.4
    // microseconds and gives 54926; at 54925 ticks() would still be 0.
    return uint64_t((n + 1193182u - 1) / 1193182u);
}

uint32_t Host::ticks() {
    // ticks = seconds * 1193182 / 65536, in integers to keep it exact.
    return static_cast<uint32_t>((static_cast<unsigned __int128>(clockMicros()) * 1193182u) /
                                 (65536ull * 1000000ull));
}

void Host::idleUntilTick(uint32_t tick) {
    // Keys typed ahead are input already there: no leave while they wait.
    if (!keys_.empty()) return;
    idleLeave_ = true;
    idleTick_ = tick;
}

void Host::idleUntilInput() { idleUntilTick(kNoTick); }

bool Host::idleLeave(uint32_t& tick) {
    // A leave whose tick has come is ended by this query itself; one without a tick lasts until
    // input ends it.
    if (idleLeave_ && idleTick_ != kNoTick && ticks() >= idleTick_) idleLeave_ = false;
    tick = idleTick_;
    return idleLeave_;
}

// Gives -1 for no leave, 0 for one that is due and INT32_MAX for one without a tick.
int32_t Host::idleLeaveMs() {
    uint32_t tick = 0;
    if (!idleLeave(tick)) return -1;
    if (tick == kNoTick) return INT32_MAX;
    const uint64_t now = clockMicros();
    const uint64_t end = tickStartMicros(tick);
    if (end <= now) return 0;
    // Rounded up so that a sleep of this length does not end before the tick: 1 microsecond left
    // gives 1 ms.
    const uint64_t ms = (end - now + 999) / 1000;
    return ms > uint64_t(INT32_MAX) ? INT32_MAX : int32_t(ms);
}

void Host::delayMs(unsigned ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

bool Host::startAudio(unsigned, AudioCallback, void*) { return false; }

void Host::stopAudio() {}

void Host::idle() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

void Host::pushKey(uint16_t code) {
    // The BIOS buffer holds 15 keys; further keys are dropped.
    if (keys_.size() < 15) keys_.push_back(code);
    // A dropped key counts as well: the poll does not idle, and the leave ends.
    ++inputSerial_;
    idleLeave_ = false;
}

void Host::setMouse(int16_t x, int16_t y, uint8_t buttons) {
    // A repeated state is not new input; counting it would keep poll from idling.
    if (x == mouseX_ && y == mouseY_ && buttons == mouseButtons_) return;
    mouseX_ = x;
    mouseY_ = y;
    mouseButtons_ = buttons;
    ++inputSerial_;
    idleLeave_ = false;
}

void Host::addWheel(int notches) {
    if (notches == 0) return;
    // The driver's counter is a signed byte.
    wheel_ = std::clamp(wheel_ + notches, -128, 127);
    ++inputSerial_;
    idleLeave_ = false;
}

int16_t Host::takeWheel() {
    const int16_t n = int16_t(wheel_);
    wheel_ = 0;
    return n;
}

// With a handler set, this returns once the handler does, and the program goes on. Without one,
// the process ends here.
void Host::requestQuit() {
    if (quitHandler_) {
        quitHandler_();
        return;
    }
    setGraphicsMode(false);
    std::exit(0);
}

// out needs room for a whole frame and must not overlap frame. The screen mask keeps or clears the
// pixel, then the cursor mask flips its low four bits: both bits set turn colour 5 into 10, both
// clear give 0. Pixels off the screen are skipped, so with hotX 3 a pointer at x 0 loses its first
// three columns.
void compositePointer(const uint8_t* frame, uint8_t* out, const PointerShape& shape, int x, int y) {
    std::memcpy(out, frame, kFrameBytes);
    const int left = x - shape.hotX;
    const int top = y - shape.hotY;
    for (int row = 0; row < 16; ++row) {
        const int py = top + row;
        if (py < 0 || py >= kScreenHeight) continue;
        for (int col = 0; col < 16; ++col) {
            const int px = left + col;
            if (px < 0 || px >= kScreenWidth) continue;
            const uint16_t bit = uint16_t(0x8000u >> col);
            uint8_t& p = out[std::size_t(py) * kScreenWidth + px];
            p = uint8_t((p & ((shape.screenMask[row] & bit) ? 0x0F : 0x00)) ^
                        ((shape.cursorMask[row] & bit) ? 0x0F : 0x00));
        }
    }
}

Host& host() { return installed ? *installed : fallback(); }

// The caller keeps ownership: h must stay alive while installed, and null brings back the
// fallback.
void setHost(Host* h) { installed = h; }

}  // namespace platform
