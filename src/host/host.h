#pragma once
// The host: the one place where the program meets the real machine (display,
// keyboard, mouse, clock, sound). Everything above src/host talks to the
// machine only through host(). The base class is a working do-nothing host:
// a frame buffer in memory, no input, a real clock, no sound.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

namespace platform {

inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 480;
inline constexpr std::size_t kFrameBytes = std::size_t(kScreenWidth) * kScreenHeight;

// Mouse driver graphics-cursor format: the driver ANDs the screen mask into
// the screen, then XORs the cursor mask. Bit 15 of a row is its leftmost pixel.
struct PointerShape {
    int16_t hotX = 0;
    int16_t hotY = 0;
    uint16_t screenMask[16] = {};
    uint16_t cursorMask[16] = {};
};

// One palette entry as 6-bit DAC levels (0..63).
struct DacColor {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
};

// A 6-bit DAC level as an 8-bit channel, scaled as the DAC does.
inline uint8_t dacTo8(uint8_t level) { return uint8_t((level & 63) * 255 / 63); }

// Called on the audio thread once per output sample; returns an unsigned
// 8-bit sample (0x80 is silence). This is the timer interrupt of the old
// machine: whatever it shares with the program must be atomic.
using AudioCallback = uint8_t (*)(void* context);

// BIOS extended shift flags (INT 16h function 12h) that the program reads.
inline constexpr uint16_t kShiftRight = 0x0001;
inline constexpr uint16_t kShiftLeft = 0x0002;
inline constexpr uint16_t kShiftCtrl = 0x0004;
inline constexpr uint16_t kShiftAlt = 0x0008;
inline constexpr uint16_t kShiftScrollLock = 0x0010;
inline constexpr uint16_t kShiftNumLock = 0x0020;
inline constexpr uint16_t kShiftCapsLock = 0x0040;
inline constexpr uint16_t kShiftInsert = 0x0080;
inline constexpr uint16_t kShiftLeftCtrl = 0x0100;
inline constexpr uint16_t kShiftLeftAlt = 0x0200;
inline constexpr uint16_t kShiftRightCtrl = 0x0400;
inline constexpr uint16_t kShiftRightAlt = 0x0800;

// BIOS timer: 1193182 / 65536 ticks a second.
inline constexpr double kTicksPerSecond = 1193182.0 / 65536.0;

class Host {
public:
    Host();
    virtual ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // Display: one colour index (0..15) per pixel, row by row, 640 x 480.
    uint8_t* frameBuffer() { return frame_; }
    const uint8_t* frameBuffer() const { return frame_; }
    const DacColor* palette() const { return palette_; }
    virtual void setPalette(const DacColor (&palette)[16]);
    // false is the text mode: the picture is not shown (the window is hidden).
    virtual void setGraphicsMode(bool graphics);
    bool graphicsMode() const { return graphics_; }

    // Mouse pointer: composited over the frame buffer when presenting, never
    // drawn into it.
    virtual void setPointerShape(const PointerShape& shape);
    virtual void setPointerVisible(bool visible);
    const PointerShape& pointerShape() const { return pointerShape_; }
    bool pointerVisible() const { return pointerVisible_; }

    // Keyboard: 16-bit codes as the BIOS enhanced keyboard service delivers
    // them (scan code high, character low), before any conversion.
    // Each poll gathers pending input; when nothing new came since the last
    // poll, the host waits up to about a millisecond (longer under an idle
    // leave, see below) so that polling loops never spin a core.
    bool keyAvailable();
    uint16_t peekKeyCode();  // meaningful after keyAvailable() returned true
    uint16_t readKeyCode();  // waits (polling) until a key is there
    uint16_t shiftFlags() const { return shiftFlags_; }

    // Mouse: buttons in bits 0..2 (left, right, middle); position in
    // frame-buffer pixels. Gathers input like keyAvailable().
    uint8_t pollMouse(int16_t& x, int16_t& y);
    // The mouse as the polls last gathered it (the pointer is composited there).
    int16_t mouseX() const { return mouseX_; }
    int16_t mouseY() const { return mouseY_; }
    uint8_t mouseButtons() const { return mouseButtons_; }
    // The wheel: notches turned since the last call, as a wheel mouse driver
    // counts them (positive towards the user, down a list).
    int16_t takeWheel();

    // Clock: BIOS tick count (about 18.2 a second) and a millisecond delay.
    virtual uint32_t ticks();
    virtual void delayMs(unsigned ms);

    // Idle waits. A poll that finds nothing new waits about a millisecond,
    // so that any polling loop can watch the clock. A caller with nothing to
    // do before a given tick (or before input, whichever comes first) says
    // so, and the waits may last until then: a program left alone then
    // wakes only when it has something to do. The leave ends with the first
    // input or at that tick.
    void idleUntilTick(uint32_t tick);
    void idleUntilInput();
    void endIdleLeave() { idleLeave_ = false; }
    // Whether such a leave holds now, and its tick (kNoTick: until input).
    static constexpr uint32_t kNoTick = 0xFFFFFFFFu;
    bool idleLeave(uint32_t& tick);

    // What is drawn reaches the screen now, not at the next poll: for a
    // program about to work a while without polling (the busy pointer).
    virtual void showNow() {}

    // Sound: an unsigned 8-bit mono stream at the given rate; the callback
    // gives each sample. false when no output can be opened (the program then
    // goes on silently).
    virtual bool startAudio(unsigned rate, AudioCallback callback, void* context);
    // Why the last startAudio gave false, for the user.
    virtual std::string audioFailure() const { return "no sound output"; }
    virtual void stopAudio();
    virtual bool audioRunning() const { return false; }

    // Where the program goes when the user closes the window: by default the
    // video is put back and the process ends with status 0, as Exit does.
    using QuitHandler = void (*)();
    void setQuitHandler(QuitHandler handler) { quitHandler_ = handler; }
    QuitHandler quitHandler() const { return quitHandler_; }

protected:
    enum class Poll { Keyboard, Mouse };
    // Gather whatever input is pending (key presses, mouse, window events)
    // into the state below. Called on every poll, with what is being polled.
    virtual void pump(Poll) {}
    // Nothing new since the last poll: wait for input for up to about a
    // millisecond, or to the end of an idle leave (and present the picture
    // when due).
    virtual void idle();

    void pushKey(uint16_t code);
    void setMouse(int16_t x, int16_t y, uint8_t buttons);
    void addWheel(int notches);
    void setShiftFlags(uint16_t flags) { shiftFlags_ = flags; }
    void requestQuit();
    // Milliseconds until the idle leave ends (rounded up), -1 when there is
    // none and waits stay short; INT32_MAX when only input ends it.
    int32_t idleLeaveMs();
    // Microseconds of the clock ticks() counts from, now and at the start of
    // a tick.
    static uint64_t clockMicros();
    static uint64_t tickStartMicros(uint32_t tick);
    void clearKeys() { keys_.clear(); }
    std::size_t pendingKeys() const { return keys_.size(); }

private:
    void poll(Poll kind);

    uint8_t* frame_;
    DacColor palette_[16] = {};
    bool graphics_ = false;
    PointerShape pointerShape_{};
    bool pointerVisible_ = false;
    std::deque<uint16_t> keys_;
    uint16_t shiftFlags_ = 0;
    int16_t mouseX_ = 0;
    int16_t mouseY_ = 0;
    uint8_t mouseButtons_ = 0;
    int wheel_ = 0;
    bool idleLeave_ = false;
    uint32_t idleTick_ = kNoTick;
    uint64_t inputSerial_ = 0;
    uint64_t seenSerial_ = 0;
    QuitHandler quitHandler_ = nullptr;
};

// Copies the frame buffer into out (kFrameBytes) with the pointer shape laid
// over it at (x, y) as the mouse driver draws it: each pixel's colour index is
// ANDed with 0 or 15 by the screen mask, then XORed with 0 or 15 by the cursor
// mask. Pixels outside the screen are dropped.
void compositePointer(const uint8_t* frame, uint8_t* out, const PointerShape& shape, int x, int y);

// The host the program runs on. Until setHost() is called this is a
// do-nothing base host.
Host& host();
// Installs a host (not owned); nullptr goes back to the do-nothing host.
void setHost(Host* h);

}  // namespace platform
