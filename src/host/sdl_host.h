#pragma once
// The real machine: an SDL2 window showing the frame buffer, the keyboard as
// the BIOS would deliver it, the mouse in frame-buffer pixels, and an 8-bit
// mono audio stream. SDL types stay in sdl_host.cpp.

#include <cstdint>
#include <deque>

#include "host/host.h"

struct SDL_Window;
struct SDL_Surface;
union SDL_Event;

namespace platform {

// Where the 640 x 480 picture sits in a window (or output) of a given size:
// the largest whole scale that fits, or, when not even 1x fits, the largest
// 4:3 rectangle; centred, the rest left black.
struct PictureRect {
    int x = 0;
    int y = 0;
    int width = kScreenWidth;
    int height = kScreenHeight;
};
PictureRect pictureRect(int windowWidth, int windowHeight);

// The frame-buffer pixel under a window position, clamped to the screen.
void windowToFrame(const PictureRect& picture, int windowX, int windowY, int16_t& frameX,
                   int16_t& frameY);

class SdlHost : public Host {
public:
    SdlHost();
    ~SdlHost() override;

    // Opens SDL video and creates the (hidden) window; false when there is
    // no display. Call once before anything else.
    bool open(const char* title = "Tovanel");
    bool isOpen() const { return window_ != nullptr; }

    void setPalette(const DacColor (&palette)[16]) override;
    void setGraphicsMode(bool graphics) override;
    void setPointerShape(const PointerShape& shape) override;
    void showNow() override;

    void delayMs(unsigned ms) override;

    bool startAudio(unsigned rate, AudioCallback callback, void* context) override;
    std::string audioFailure() const override { return audioFailure_; }
    void stopAudio() override;
    bool audioRunning() const override { return audioDevice_ != 0; }

    // Shows the picture now if it differs from what the window shows.
    void present();
    // How many times the window was really redrawn (for tests and benches).
    uint64_t presentCount() const { return presents_; }
    // How many idle waits the polls made (for tests and benches).
    uint64_t waitCount() const { return waits_; }
    bool fullScreen() const { return fullScreen_; }
    SDL_Window* window() const { return window_; }

protected:
    void pump(Poll) override;
    void idle() override;

private:
    void handleEvent(const SDL_Event& event);
    void handleKeyDown(const SDL_Event& event);
    void handleKeyUp(const SDL_Event& event);
    void handleText(const char* text);
    struct Button {
        bool down = false;
        uint8_t bit = 0;
        int x = 0;
        int y = 0;
    };
    bool applyButton(const Button& b);
    void handleMouse(int windowX, int windowY);
    void flushPendingAlt();
    void updateShiftFlags();
    void presentIfDue();
    bool frameChanged() const;
    // The frame with the pointer laid over it, into composed_; what it was
    // made of, into shown_.
    void composeFrame();
    // Narrows [first, last] to the rows of composed_ that differ from
    // onScreen_ (first > last when none does).
    void changedRows(int& first, int& last) const;
    int64_t microsUntilPresentDue() const;
    // Opens the audio device (startAudio without its messages).
    bool openAudio(unsigned rate, AudioCallback callback, void* context);
    void closeAudioSubsystem();
    void toggleFullScreen();
    static void audioThunk(void* self, uint8_t* stream, int length);

    SDL_Window* window_ = nullptr;
    bool videoInit_ = false;
    bool audioInit_ = false;
    bool noSoundSaid_ = false;  // "playing is off" was said on the terminal
    std::string audioFailure_;  // why the last start gave no sound
    bool fullScreen_ = false;
    // Full screen done by moving the window (no window manager), and where
    // the window was before.
    bool ownFullScreen_ = false;
    int windowedX_ = 0;
    int windowedY_ = 0;
    int windowedWidth_ = 0;
    int windowedHeight_ = 0;
    uint64_t lastReadMs_ = 0;
    uint64_t lastActivityMs_ = 0;

    // What the window shows, to present only on a change.
    uint8_t* shown_ = nullptr;
    uint8_t* composed_ = nullptr;
    // The picture on the window (pointer included), and the surface it went
    // to, so that only changed rows go out.
    uint8_t* onScreen_ = nullptr;
    const SDL_Surface* shownSurface_ = nullptr;
    int shownWidth_ = 0;
    int shownHeight_ = 0;
    bool redraw_ = true;
    bool shownPointer_ = false;
    int16_t shownPointerX_ = 0;
    int16_t shownPointerY_ = 0;
    uint32_t colours_[16] = {};
    uint64_t lastPresentUs_ = 0;
    uint64_t frameMicros_ = 16667;  // one frame of the display
    uint64_t presents_ = 0;
    uint64_t waits_ = 0;
    // The poll being pumped and the one the last wait was for (1 keyboard,
    // 2 mouse, 0 none).
    int pumpKind_ = 0;
    int waitedFor_ = 0;

    // Buttons down as the window system reported them.
    uint8_t buttons_ = 0;
    // Buttons whose last change no mouse poll has returned yet, and the
    // changes held back until one has.
    uint8_t unreported_ = 0;
    std::deque<Button> laterButtons_;
    bool lastPumpMouse_ = false;
    bool afterIdle_ = false;

    // Keyboard: a character key waits for its typed text; textScan_ is the
    // scan code that text gets. While a key the table decided (Ctrl, Alt,
    // keypad...) is down, the text the window system sends for it as well is
    // dropped; text with no key of its own (an input method's) is typed.
    uint8_t textScan_ = 0;
    unsigned textKey_ = 0;
    unsigned swallowKey_ = 0;
    // Right Alt is Alt on some layouts and AltGr on others: its Alt code is
    // held until the text shows which (text other than the key's own
    // character means AltGr typed it).
    uint16_t pendingAlt_ = 0;
    unsigned pendingAltKey_ = 0;
    char32_t pendingAltChar_ = 0;
    // Alt plus keypad digits: the character code being entered.
    bool altEntry_ = false;
    unsigned altValue_ = 0;
    bool insertMode_ = false;

    unsigned audioDevice_ = 0;
    AudioCallback audioCallback_ = nullptr;
    void* audioContext_ = nullptr;
};

}  // namespace platform
