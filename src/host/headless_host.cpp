/*
 * Plays a queue of scripted input steps into the host's keyboard and mouse state, on a clock that
 * moves by calls instead of real time. The builder methods append steps; pump takes them off the
 * front as the program polls, and idle moves the clock on or throws once too many idle polls have
 * passed without progress. A step that cannot be applied yet stays at the front and holds back the
 * rest. Moving the clock also pulls samples from a running audio callback into a recording, and
 * the picture can be saved with or without the pointer.
 */
#include "host/headless_host.h"

#include <cstdio>
#include <utility>

#include "host/png_writer.h"

namespace platform {

namespace {

// Scan codes of the US layout for printable ASCII 0x20..0x7E (0: no key).
// Upper-case letters and shifted symbols share the scan code of their key.
constexpr uint8_t kScanOf[95] = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28,  //   ! " # $ % & '
    0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // ( ) * + , - . /
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // 0 1 2 3 4 5 6 7
    0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 8 9 : ; < = > ?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // @ A B C D E F G
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // H I J K L M N O
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // P Q R S T U V W
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // X Y Z [ \ ] ^ _
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // ` a b c d e f g
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // h i j k l m n o
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // p q r s t u v w
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,        // x y z { | } ~
};

// Both cases end at the same table entry: 'c' becomes 'C', index 0x23, scan code 0x2E. The range
// check keeps the index inside the table and makes 0 mean no letter.
uint8_t letterScan(char letter) {
    if (letter >= 'a' && letter <= 'z') letter = char(letter - 'a' + 'A');
    if (letter < 'A' || letter > 'Z') return 0;
    return kScanOf[letter - 0x20];
}

}  // namespace

const char* ScriptExhausted::what() const noexcept {
    return stuck_ ? "input script stuck: the program polls but the next step cannot be "
                    "applied (a mouse step while only the keyboard is polled, or a key "
                    "while the keyboard buffer is full)"
                  : "input script exhausted while the program still waits for input";
}

// The scan code goes in the high byte and the character in the low one: 'A' is index 0x21, scan
// code 0x1E, so 0x1E41. The switch comes first because Backspace, Tab and Enter would otherwise be
// taken for Ctrl with a letter.
uint16_t keyCodeForChar(char c) {
    switch (c) {
    case '\n':
    case '\r':
        return 0x1C0D;
    case '\t':
        return 0x0F09;
    case '\b':
        return 0x0E08;
    case 27:
        return 0x011B;
    default:
        break;
    }
    const auto u = static_cast<unsigned char>(c);
    if (u == 0) return 0;
    // Code 3 becomes 'c' and so 0x2E03.
    if (u <= 26) return ctrlKeyCode(char('a' + u - 1));
    // The upper half is typed as Alt with the code on the keypad: no scan code.
    if (u >= 0x7F) return u;
    // Codes 28 to 31 are left here; without this return they would index before the table's start.
    if (u < 0x20) return 0;
    return uint16_t(kScanOf[u - 0x20] << 8 | u);
}

uint16_t altKeyCode(char letter) { return uint16_t(letterScan(letter) << 8); }

uint16_t ctrlKeyCode(char letter) {
    const uint8_t scan = letterScan(letter);
    if (scan == 0) return 0;
    // The low five bits of a letter are its place in the alphabet in either case, 1 to 26.
    return uint16_t(scan << 8 | (letter & 0x1F));
}

HeadlessHost::HeadlessHost() = default;

HeadlessHost::~HeadlessHost() = default;

HeadlessHost::Step HeadlessHost::make(Step::Kind kind, uint16_t value, int16_t x, int16_t y, uint32_t ms) {
    Step s;
    s.kind = kind;
    s.value = value;
    s.x = x;
    s.y = y;
    s.ms = ms;
    return s;
}

// New steps give the program a fresh allowance of idle polls before ScriptExhausted is thrown.
HeadlessHost& HeadlessHost::append(Step step) {
    script_.push_back(std::move(step));
    idlesWithoutStep_ = 0;
    return *this;
}

HeadlessHost& HeadlessHost::key(uint16_t code) {
    return append(make(Step::Kind::Key, code, 0, 0, 0));
}

// A character whose code is 0 is skipped without a trace, so the number of steps added can be
// smaller than the text's length.
HeadlessHost& HeadlessHost::type(std::string_view text) {
    for (char c : text)
        if (uint16_t code = keyCodeForChar(c)) key(code);
    return *this;
}

HeadlessHost& HeadlessHost::shift(uint16_t flags) {
    return append(make(Step::Kind::Shift, flags, 0, 0, 0));
}

HeadlessHost& HeadlessHost::moveTo(int16_t x, int16_t y) {
    return append(make(Step::Kind::Move, 0, x, y, 0));
}

HeadlessHost& HeadlessHost::buttons(uint8_t b) {
    return append(make(Step::Kind::Buttons, b, 0, 0, 0));
}

// These are three separate steps and so need at least three mouse pumps; the program can see the
// pointer arrive before the button goes down.
HeadlessHost& HeadlessHost::click(int16_t x, int16_t y, uint8_t b) {
    return moveTo(x, y).buttons(b).buttons(0);
}

HeadlessHost& HeadlessHost::doubleClick(int16_t x, int16_t y) {
    return click(x, y).click(x, y);
}

HeadlessHost& HeadlessHost::wheel(int16_t notches) {
    Step s = make(Step::Kind::Wheel);
    // The notches travel in x because it is signed, while value is not.
    s.x = notches;
    return append(std::move(s));
}

HeadlessHost& HeadlessHost::wait(uint32_t ms) {
    return append(make(Step::Kind::Wait, 0, 0, 0, ms));
}

HeadlessHost& HeadlessHost::quit() {
    return append(make(Step::Kind::Quit, 0, 0, 0, 0));
}

HeadlessHost& HeadlessHost::call(std::function<void()> fn) {
    Step s = make(Step::Kind::Call);
    s.fn = std::move(fn);
    return append(std::move(s));
}

HeadlessHost& HeadlessHost::expand(std::function<void(HeadlessHost&)> build) {
    Step s = make(Step::Kind::Expand);
    s.build = std::move(build);
    return append(std::move(s));
}

// Logs the step with the current virtual time. pump calls this before pop_front, since step refers
// to an element of the queue that the pop destroys.
void HeadlessHost::applied(const Step& step) {
    char line[64];
    const unsigned long long at = nowMs_;
    switch (step.kind) {
    case Step::Kind::Key:
        std::snprintf(line, sizeof line, "%8llu ms  key %04X", at, step.value);
        break;
    case Step::Kind::Shift:
        std::snprintf(line, sizeof line, "%8llu ms  shift %04X", at, step.value);
        break;
    case Step::Kind::Move:
        std::snprintf(line, sizeof line, "%8llu ms  move to (%d, %d)", at, step.x, step.y);
        break;
    case Step::Kind::Buttons:
        std::snprintf(line, sizeof line, "%8llu ms  buttons %u", at, unsigned(step.value));
        break;
    case Step::Kind::Wheel:
        std::snprintf(line, sizeof line, "%8llu ms  wheel %d", at, step.x);
        break;
    case Step::Kind::Wait:
        std::snprintf(line, sizeof line, "%8llu ms  waited %u ms", at, unsigned(step.ms));
        break;
    case Step::Kind::Quit:
        std::snprintf(line, sizeof line, "%8llu ms  quit", at);
        break;
    case Step::Kind::Call:
        std::snprintf(line, sizeof line, "%8llu ms  call", at);
        break;
    case Step::Kind::Expand:
        std::snprintf(line, sizeof line, "%8llu ms  expand", at);
        break;
    }
    recent_.push_back(line);
    // Sixteen lines are kept; the oldest goes first.
    if (recent_.size() > 16) recent_.pop_front();
}

std::string HeadlessHost::recentSteps() const {
    std::string out;
    for (const std::string& line : recent_) out += line + "\n";
    return out;
}

void HeadlessHost::clearScript() {
    script_.clear();
    idlesWithoutStep_ = 0;
}

void HeadlessHost::pump(Poll kind) {
    ++pumps_;
    // An expired wait is not a step of its own: the step after it may be
    // applied by the same pump.
    while (!script_.empty() && script_.front().kind == Step::Kind::Wait) {
        Step& w = script_.front();
        // The deadline is set when the wait is first seen at the front, not when it was appended.
        // A wait of 5 first seen at 100 ms gets deadline 105 and holds until a pump at 105 or
        // later; a wait of 0 passes at once.
        if (!w.started) {
            w.started = true;
            w.deadline = nowMs_ + w.ms;
        }
        if (nowMs_ < w.deadline) return;
        applied(w);
        script_.pop_front();
    }
    if (script_.empty()) return;

    Step& s = script_.front();
    switch (s.kind) {
    case Step::Kind::Key:
        // The BIOS buffer holds 15 keys; hold the step rather than lose it.
        if (pendingKeys() >= 15) return;
        pushKey(s.value);
        break;
    case Step::Kind::Shift:
        setShiftFlags(s.value);
        break;
    case Step::Kind::Move:
        // Returning without a pop keeps the step at the front, and the idle count goes on growing.
        if (kind != Poll::Mouse) return;
        setMouse(s.x, s.y, mouseButtons());
        break;
    case Step::Kind::Buttons:
        if (kind != Poll::Mouse) return;
        setMouse(mouseX(), mouseY(), uint8_t(s.value));
        break;
    case Step::Kind::Wheel:
        if (kind != Poll::Mouse) return;
        addWheel(s.x);
        break;
    case Step::Kind::Quit:
        applied(s);
        // The step is taken off before requestQuit, which may end the process or run a handler
        // that polls again.
        script_.pop_front();
        idlesWithoutStep_ = 0;
        requestQuit();
        return;
    case Step::Kind::Call: {
        // Taken off first: the function may poll (and so pump) itself.
        std::function<void()> fn = std::move(s.fn);
        // s refers into the queue and is gone after the pop, so the function has been moved out
        // and the step is logged first.
        applied(s);
        script_.pop_front();
        idlesWithoutStep_ = 0;
        if (fn) fn();
        return;
    }
    case Step::Kind::Expand: {
        // The new steps are built on an empty script, then the rest follows.
        std::function<void(HeadlessHost&)> build = std::move(s.build);
        applied(s);
        script_.pop_front();
        std::deque<Step> rest;
        rest.swap(script_);
        if (build) build(*this);
        // With a script of expand, K and a build that appends A and B, the queue ends as A, B, K.
        // While build runs, stepsLeft() counts the new steps alone.
        for (Step& r : rest) script_.push_back(std::move(r));
        idlesWithoutStep_ = 0;
        return;
    }
    case Step::Kind::Wait:
        return;  // handled above
    }
    applied(s);
    script_.pop_front();
    idlesWithoutStep_ = 0;
}

// A wait at the front resets the count, because the clock moved below will end it in time.
// Otherwise, with a grace of 5000, the 5001st idle in a row without a step throws, before the
// clock moves. The flag passed on tells a blocked script from an empty one.
void HeadlessHost::idle() {
    ++idles_;
    const bool waiting = !script_.empty() && script_.front().kind == Step::Kind::Wait;
    if (waiting) {
        idlesWithoutStep_ = 0;
    } else if (++idlesWithoutStep_ > grace_) {
        throw ScriptExhausted(!script_.empty());
    }
    advance(1);
}

void HeadlessHost::advance(uint64_t ms) {
    // The samples come before the clock moves, so a callback that reads the time still sees the
    // start of the interval.
    if (audioCallback_) tickAudio(ms);
    nowMs_ += ms;
}

uint32_t HeadlessHost::ticks() {
    // 1000 ms give 1193182000 / 65536000, cut to 18 ticks. The product is formed in 128 bits so
    // that it cannot overflow before the division.
    return static_cast<uint32_t>((static_cast<unsigned __int128>(nowMs_) * 1193182u) / 65536000u);
}

void HeadlessHost::delayMs(unsigned ms) { advance(ms); }

// A refusal leaves a running callback in place. A start drops the carried fraction but keeps the
// samples already recorded.
bool HeadlessHost::startAudio(unsigned rate, AudioCallback callback, void* context) {
    if (!audioAvailable_ || callback == nullptr || rate == 0) return false;
    audioRate_ = rate;
    audioCallback_ = callback;
    audioContext_ = context;
    audioFraction_ = 0;
    return true;
}

void HeadlessHost::stopAudio() {
    audioCallback_ = nullptr;
    audioContext_ = nullptr;
}

void HeadlessHost::tickAudio(uint64_t ms) {
    // rate x ms / 1000 samples, the remainder carried so no fraction is lost.
    for (uint64_t i = 0; i < ms && audioCallback_; ++i) {
        // At a rate of 11025 a millisecond gives 11 samples and carries 25; the 40th finds 975
        // carried and gives 12. The callback is tested again before each sample because it may
        // stop the audio itself.
        audioFraction_ += audioRate_;
        while (audioFraction_ >= 1000 && audioCallback_) {
            audioFraction_ -= 1000;
            samples_.push_back(audioCallback_(audioContext_));
        }
    }
}

// Takes samples without moving the clock or the carried fraction. The count falls short of n when
// the audio is off or the callback stops it.
std::size_t HeadlessHost::renderAudio(std::size_t n) {
    std::size_t taken = 0;
    for (; taken < n && audioCallback_; ++taken) samples_.push_back(audioCallback_(audioContext_));
    return taken;
}

std::vector<uint8_t> HeadlessHost::composited() const {
    std::vector<uint8_t> out(kFrameBytes);
    if (pointerVisible())
        compositePointer(frameBuffer(), out.data(), pointerShape(), mouseX(), mouseY());
    else
        out.assign(frameBuffer(), frameBuffer() + kFrameBytes);
    return out;
}

bool HeadlessHost::savePng(const std::string& path, bool withPointer) const {
    // The copy is needed only when a pointer is drawn; the frame buffer itself stays free of it.
    if (withPointer && pointerVisible()) {
        const std::vector<uint8_t> picture = composited();
        return writePng(path.c_str(), picture.data(), kScreenWidth, kScreenHeight, palette());
    }
    return writePng(path.c_str(), frameBuffer(), kScreenWidth, kScreenHeight, palette());
}

}  // namespace platform
