#pragma once
// The headless host: the machine as the tests see it. The frame buffer stays in
// memory (and can be written as a PNG), input comes from a script of steps the
// test builds, the clock is virtual and only moves when the program waits, and
// audio samples are recorded instead of played.
//
// Delivery of the script, deterministic:
// - at each pump (every keyAvailable()/pollMouse() pumps once, and once more
//   after idle() when nothing new came) at most one step is applied;
// - key, shift, quit, call and expand steps are applied on any poll;
// - mouse steps (move, buttons, wheel) only on a mouse poll, so the program sees each
//   mouse state through pollMouse() before the next one is applied;
// - a key step waits while the keyboard buffer is full, so no scripted key is
//   lost to type-ahead;
// - a wait step holds back the steps after it until that many virtual
//   milliseconds have passed since it came to the front of the script (its
//   end is no step of its own: the next step may come in the same pump).
// Virtual time advances by 1 ms in each idle() (a poll that found nothing new)
// and by n ms in delayMs(n).
//
// Running out of script: when the program has polled through more than
// graceIdles() idle polls with no step applied (the script used up, or its
// next step is a mouse step while the program only polls the keyboard) and no
// wait pending, idle() throws ScriptExhausted. A session whose script runs out
// while the program still waits for input thus ends in a defined way and the
// test fails instead of hanging. Appending steps starts the count again.

#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"

namespace platform {

class ScriptExhausted : public std::exception {
public:
    explicit ScriptExhausted(bool stuck) : stuck_(stuck) {}
    const char* what() const noexcept override;
    // true when steps were left but none could be applied (a mouse step while
    // the program polls only the keyboard, a key while the buffer is full).
    bool stuck() const { return stuck_; }

private:
    bool stuck_;
};

// Raw BIOS codes of a US keyboard for the tests' scripts.
// The code of typing c (Shift applied for capitals and shifted symbols);
// '\n' and '\r' are Enter, '\t' Tab, '\b' Backspace, 27 Esc, other codes 1 to
// 26 Ctrl with a letter, codes from 0x7F up Alt with the code on the keypad
// (scan code 0); 0 for the codes 0 and 28 to 31, which no key types.
uint16_t keyCodeForChar(char c);
// Alt or Ctrl with a letter (either case); 0 for anything but a letter.
uint16_t altKeyCode(char letter);
uint16_t ctrlKeyCode(char letter);

class HeadlessHost : public Host {
public:
    HeadlessHost();
    ~HeadlessHost() override;

    // Script building; each returns the host so steps chain.
    HeadlessHost& key(uint16_t code);
    HeadlessHost& type(std::string_view text);  // one key step per character that has a key
    HeadlessHost& shift(uint16_t flags);
    HeadlessHost& moveTo(int16_t x, int16_t y);
    HeadlessHost& buttons(uint8_t buttons);
    HeadlessHost& press(uint8_t buttons = 1) { return this->buttons(buttons); }
    HeadlessHost& release() { return buttons(0); }
    HeadlessHost& click(int16_t x, int16_t y, uint8_t buttons = 1);  // move, press, release
    HeadlessHost& doubleClick(int16_t x, int16_t y);
    // The wheel turned by notches (positive towards the user); a mouse step.
    HeadlessHost& wheel(int16_t notches);
    HeadlessHost& wait(uint32_t ms);
    HeadlessHost& quit();  // the user closes the window
    // Runs fn at that point of the session (on the poll that applies it), e.g.
    // to check the screen while a dialog is open.
    HeadlessHost& call(std::function<void()> fn);
    // When reached, runs build, which appends steps to this host; those steps
    // take this one's place, ahead of the rest of the script. For steps that
    // depend on the screen of that moment (click whatever shows a label).
    HeadlessHost& expand(std::function<void(HeadlessHost&)> build);

    // Runs fn whenever the program puts its picture on the screen without
    // polling (the busy pointer going up before work that polls nothing):
    // to see windows that are gone by the next poll. None: nothing runs.
    void setShowNowHook(std::function<void()> fn) { showNowHook_ = std::move(fn); }
    void showNow() override {
        if (showNowHook_) showNowHook_();
    }

    std::size_t stepsLeft() const { return script_.size(); }
    bool scriptDone() const { return script_.empty(); }
    void clearScript();
    unsigned graceIdles() const { return grace_; }
    void setGraceIdles(unsigned idles) { grace_ = idles; }

    // The last steps applied, oldest first, one a line with the virtual time:
    // what the program had been given when a session went wrong.
    std::string recentSteps() const;

    // Counters for tests of the polling itself.
    uint64_t pumps() const { return pumps_; }
    uint64_t idles() const { return idles_; }

    // Virtual clock.
    uint64_t virtualMs() const { return nowMs_; }
    void advance(uint64_t ms);  // moves time on, rendering audio as it goes
    uint32_t ticks() override;
    void delayMs(unsigned ms) override;

    // Audio recorder.
    bool startAudio(unsigned rate, AudioCallback callback, void* context) override;
    void stopAudio() override;
    bool audioRunning() const override { return audioCallback_ != nullptr; }
    // Without audio, startAudio gives false and the reason.
    void setAudioAvailable(bool available, std::string reason = "no sound device") {
        audioAvailable_ = available;
        audioReason_ = std::move(reason);
    }
    std::string audioFailure() const override { return audioReason_; }
    unsigned audioRate() const { return audioRate_; }
    const std::vector<uint8_t>& audioSamples() const { return samples_; }
    void clearAudioSamples() { samples_.clear(); }
    // Pulls n samples now (only while audio runs); returns how many were taken.
    std::size_t renderAudio(std::size_t n);

    // Writes the frame buffer as a PNG through the current palette, with the
    // pointer laid over it when it is visible and withPointer is set.
    bool savePng(const std::string& path, bool withPointer = true) const;
    // The picture as the user would see it (pointer composited when visible).
    std::vector<uint8_t> composited() const;

protected:
    void pump(Poll kind) override;
    void idle() override;

private:
    struct Step {
        enum class Kind { Key, Shift, Move, Buttons, Wheel, Wait, Quit, Call, Expand };
        Kind kind = Kind::Key;
        uint16_t value = 0;  // key code, shift flags, buttons
        int16_t x = 0;
        int16_t y = 0;
        uint32_t ms = 0;
        bool started = false;  // wait: its deadline is set
        uint64_t deadline = 0;
        std::function<void()> fn;
        std::function<void(HeadlessHost&)> build;
    };

    HeadlessHost& append(Step step);
    void applied(const Step& step);
    static Step make(Step::Kind kind, uint16_t value = 0, int16_t x = 0, int16_t y = 0, uint32_t ms = 0);
    void tickAudio(uint64_t ms);

    std::deque<Step> script_;
    unsigned grace_ = 5000;
    uint64_t idlesWithoutStep_ = 0;
    uint64_t pumps_ = 0;
    uint64_t idles_ = 0;
    std::deque<std::string> recent_;

    uint64_t nowMs_ = 0;

    std::function<void()> showNowHook_;
    bool audioAvailable_ = true;
    std::string audioReason_;
    unsigned audioRate_ = 0;
    AudioCallback audioCallback_ = nullptr;
    void* audioContext_ = nullptr;
    uint64_t audioFraction_ = 0;  // rate x ms not yet turned into samples, in 1/1000
    std::vector<uint8_t> samples_;
};

}  // namespace platform
