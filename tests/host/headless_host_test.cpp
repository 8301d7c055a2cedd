/*
 * Checks the rules by which a HeadlessHost plays a queued script of input to a polling program.
 * Steps are queued first and take effect only as the host is polled, read or delayed, so the order
 * of polls in a test is part of what it checks. Virtual time stands behind all of it: an empty
 * poll moves it on, and ticks, waits and recorded audio are counted from it. The last tests leave
 * the script and check the audio recording and the PNG written from the frame buffer.
 */
#include "host/headless_host.h"

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace platform {
namespace {

struct Mouse {
    int16_t x, y;
    uint8_t buttons;
    bool operator==(const Mouse&) const = default;
};

// Lets a failed comparison print the state readably. The buttons are cast to int because a uint8_t
// would be streamed as a character.
std::ostream& operator<<(std::ostream& os, const Mouse& m) {
    return os << "(" << m.x << ", " << m.y << ", buttons " << int(m.buttons) << ")";
}

// Each call makes exactly one mouse poll, so it also takes the next mouse step if one is due. The
// -1 start values would show up in a comparison if the poll left the coordinates unset.
Mouse readMouseState(HeadlessHost& h) {
    int16_t x = -1, y = -1;
    const uint8_t b = h.pollMouse(x, y);
    return {x, y, b};
}

TEST(HeadlessHostScript, KeysComeOnAnyPollMouseStepsOnlyOnMousePolls) {
    HeadlessHost h;
    h.key(0x1E61).moveTo(10, 20).key(0x3062);

    ASSERT_TRUE(h.keyAvailable());
    EXPECT_EQ(h.readKeyCode(), 0x1E61);
    // The move is next: a keyboard poll must neither apply it nor skip past it.
    EXPECT_FALSE(h.keyAvailable());
    EXPECT_FALSE(h.keyAvailable());
    EXPECT_EQ(readMouseState(h), (Mouse{10, 20, 0}));
    ASSERT_TRUE(h.keyAvailable());
    EXPECT_EQ(h.readKeyCode(), 0x3062);
    EXPECT_TRUE(h.scriptDone());
}

// A program that polls must not miss a click, so two changes are never merged into one poll. The
// double click alone takes five polls: the move, then down, up, down, up.
TEST(HeadlessHostScript, EachMouseChangeIsSeenByItsOwnPoll) {
    HeadlessHost h;
    h.doubleClick(100, 50).moveTo(3, 4).press(2).press(3).release();
    const std::vector<Mouse> expected = {
        {100, 50, 0}, {100, 50, 1}, {100, 50, 0}, {100, 50, 1}, {100, 50, 0},
        {3, 4, 0},    {3, 4, 2},    {3, 4, 3},    {3, 4, 0},
    };
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(readMouseState(h), expected[i]) << "poll " << i;
    EXPECT_TRUE(h.scriptDone());
    // The state stays once the script is used up.
    EXPECT_EQ(readMouseState(h), (Mouse{3, 4, 0}));
}

// The buffer holds 15 keys, so of the 17 typed 2 stay in the script until reading makes room. None
// may be lost or change places.
TEST(HeadlessHostScript, KeysAreHeldWhileTheBufferIsFull) {
    HeadlessHost h;
    const std::string text = "abcdefghijklmnopq";  // 17 keys, more than the buffer holds
    h.type(text);
    // A program that does not read: the buffer fills to 15 and the rest wait.
    for (int i = 0; i < 30; ++i) h.keyAvailable();
    EXPECT_EQ(h.stepsLeft(), text.size() - 15);
    // The low byte of a key code is the character and the high byte the scan code, so the mask
    // leaves just the letter.
    std::string got;
    while (got.size() < text.size()) got += char(h.readKeyCode() & 0xFF);
    EXPECT_EQ(got, text);
}

TEST(HeadlessHostScript, ShiftCallAndQuitStepsApplyInOrder) {
    // Static, so that the quit handler can reach it without a capture. It outlives one run of the
    // test, hence the clear before use.
    static std::vector<std::string> log;
    log.clear();
    HeadlessHost h;
    h.setQuitHandler([] { log.push_back("quit"); });
    h.shift(kShiftLeft).call([&] { log.push_back("shift " + std::to_string(h.shiftFlags())); });
    h.key(0x011B).quit().shift(0);

    // One step a pump: the poll's two pumps take the shift and the call.
    EXPECT_FALSE(h.keyAvailable());
    ASSERT_TRUE(h.keyAvailable());
    EXPECT_EQ(h.readKeyCode(), 0x011B);
    EXPECT_EQ(log, (std::vector<std::string>{"shift 2"}));
    EXPECT_FALSE(h.keyAvailable());  // quit, then the shift step
    EXPECT_EQ(log, (std::vector<std::string>{"shift 2", "quit"}));
    EXPECT_EQ(h.shiftFlags(), 0);
    EXPECT_TRUE(h.scriptDone());
    // The times follow from the polls above: the first poll takes the shift at 0 ms, idles one
    // millisecond and takes the call at 1 ms. The key then arrives without idling, and the last
    // poll again spends a millisecond between its two steps.
    EXPECT_EQ(h.recentSteps(),
              "       0 ms  shift 0002\n"
              "       1 ms  call\n"
              "       1 ms  key 011B\n"
              "       1 ms  quit\n"
              "       2 ms  shift 0000\n");
}

// The expanded steps must go in ahead of what was already queued behind them: d is scripted before
// the expansion runs, yet b and c come first.
TEST(HeadlessHostScript, ExpandedStepsTakeTheirPlaceInTheScript) {
    HeadlessHost h;
    uint64_t builtAt = 0;
    h.key('a').wait(20).expand([&](HeadlessHost& self) {
        builtAt = self.virtualMs();
        self.key('b').key('c');
    });
    h.key('d');
    std::string got;
    while (got.size() < 4) got += char(h.readKeyCode());
    EXPECT_EQ(got, "abcd");
    EXPECT_EQ(builtAt, 20u);  // built when reached, not when scripted
}

TEST(HeadlessHostKeys, UsLayoutCodes) {
    struct Case {
        char c;
        uint16_t code;
    };
    const Case cases[] = {
        {'a', 0x1E61}, {'A', 0x1E41}, {'z', 0x2C7A}, {'0', 0x0B30}, {'1', 0x0231},
        {'!', 0x0221}, {'@', 0x0340}, {' ', 0x3920}, {'.', 0x342E}, {'\\', 0x2B5C},
        {'_', 0x0C5F}, {'~', 0x297E}, {':', 0x273A}, {'"', 0x2822}, {'?', 0x353F},
        {'\n', 0x1C0D}, {'\t', 0x0F09}, {'\b', 0x0E08}, {27, 0x011B}, {'\x0C', 0x260C},
        {'\x01', 0x1E01}, {char(0xE9), 0x00E9}, {char(0xC4), 0x00C4}, {0, 0}, {'\x1C', 0},
    };
    for (const Case& k : cases) EXPECT_EQ(keyCodeForChar(k.c), k.code) << "char " << int(k.c);

    // Alt with A..Z must give the keyboard's own Alt codes.
    const uint16_t alt[26] = {0x1E00, 0x3000, 0x2E00, 0x2000, 0x1200, 0x2100, 0x2200,
                              0x2300, 0x1700, 0x2400, 0x2500, 0x2600, 0x3200, 0x3100,
                              0x1800, 0x1900, 0x1000, 0x1300, 0x1F00, 0x1400, 0x1600,
                              0x2F00, 0x1100, 0x2D00, 0x1500, 0x2C00};
    for (int i = 0; i < 26; ++i) {
        EXPECT_EQ(altKeyCode(char('A' + i)), alt[i]) << char('A' + i);
        EXPECT_EQ(altKeyCode(char('a' + i)), alt[i]) << char('a' + i);
        // Ctrl with a letter has the scan code of the Alt code and the letter's place in the
        // alphabet as its character: Ctrl-C is 2E00 with 3, so 2E03.
        EXPECT_EQ(ctrlKeyCode(char('a' + i)), alt[i] | (i + 1)) << char('a' + i);
    }
    EXPECT_EQ(altKeyCode('1'), 0);
    EXPECT_EQ(ctrlKeyCode('['), 0);
}

TEST(HeadlessHostClock, TicksFollowVirtualMilliseconds) {
    HeadlessHost h;
    struct Case {
        uint64_t ms;
        uint32_t ticks;
    };
    // 18.2 ticks a second; an hour is 65543 ticks on the PC.
    const Case cases[] = {{0, 0}, {54, 0}, {55, 1}, {1000, 18}, {60000, 1092}, {3600000, 65543}};
    uint64_t now = 0;
    for (const Case& c : cases) {
        // The cases must be in rising order: the clock is moved by the difference, which is
        // unsigned and would wrap if it went back.
        h.advance(c.ms - now);
        now = c.ms;
        EXPECT_EQ(h.ticks(), c.ticks) << c.ms << " ms";
    }
    h.delayMs(250);
    EXPECT_EQ(h.virtualMs(), 3600250u);
}

TEST(HeadlessHostClock, AnEmptyPollCostsOneMillisecond) {
    HeadlessHost h;
    h.key(0x1E61);
    h.keyAvailable();  // the key arrives: no wait
    EXPECT_EQ(h.virtualMs(), 0u);
    // The first key is still unread here, yet each poll costs its millisecond: what counts is that
    // the script delivered nothing new.
    for (int i = 0; i < 10; ++i) h.keyAvailable();  // nothing new each time
    int16_t x, y;
    for (int i = 0; i < 5; ++i) h.pollMouse(x, y);
    EXPECT_EQ(h.virtualMs(), 15u);
    EXPECT_EQ(h.idles(), 15u);
}

TEST(HeadlessHostClock, WaitHoldsTheNextStepForItsTime) {
    HeadlessHost h;
    h.key(0x1E61).wait(50).key(0x3062).wait(0).key(0x2E63);
    ASSERT_TRUE(h.keyAvailable());
    h.readKeyCode();
    int emptyPolls = 0;
    while (!h.keyAvailable()) ++emptyPolls;
    EXPECT_EQ(h.virtualMs(), 50u);
    EXPECT_EQ(h.readKeyCode(), 0x3062);
    // 49 and not 50, because a poll looks at the script again after its idle, so the one that
    // spends the last millisecond may already return the key.
    EXPECT_GE(emptyPolls, 49);
    // A wait of 0 passes at once.
    ASSERT_TRUE(h.keyAvailable());
    EXPECT_EQ(h.readKeyCode(), 0x2E63);
    EXPECT_EQ(h.virtualMs(), 50u);
}

TEST(HeadlessHostClock, DelayConsumesAWait) {
    HeadlessHost h;
    // The poll reaches the wait and itself costs 1 ms, so after the delay the clock stands at 101
    // ms, past the 100 asked for. Time passed by a delay counts the same as time passed by polls.
    h.wait(100).key(0x1E61);
    EXPECT_FALSE(h.keyAvailable());
    h.delayMs(100);
    EXPECT_TRUE(h.keyAvailable());
}

TEST(HeadlessHostExhaustion, ThrowsInsteadOfWaitingForever) {
    HeadlessHost h;
    h.setGraceIdles(100);
    h.key(0x1E61);
    EXPECT_EQ(h.readKeyCode(), 0x1E61);
    try {
        h.readKeyCode();  // no key will ever come
        FAIL() << "readKeyCode returned with an empty script";
    } catch (const ScriptExhausted& e) {
        EXPECT_FALSE(e.stuck());
        EXPECT_NE(std::string(e.what()).find("exhausted"), std::string::npos);
    }
    // The grace of 100 idles is allowed in full and the next one throws. The loop below checks the
    // same limit from the other side.
    EXPECT_EQ(h.idles(), 101u);

    // New steps start the grace again.
    h.key(0x3062);
    EXPECT_EQ(h.readKeyCode(), 0x3062);
    for (int i = 0; i < 100; ++i) h.keyAvailable();
    EXPECT_THROW(h.keyAvailable(), ScriptExhausted);
}

// Stuck means that steps are left but the program's polls cannot take them, here a move met by
// keyboard polls only. The exception is the loop's only way out, and the move stays in the script.
TEST(HeadlessHostExhaustion, MouseStepThatNoPollTakesIsStuck) {
    HeadlessHost h;
    h.setGraceIdles(50);
    h.moveTo(1, 1);
    try {
        for (;;) h.keyAvailable();
    } catch (const ScriptExhausted& e) {
        EXPECT_TRUE(e.stuck());
    }
    EXPECT_EQ(h.stepsLeft(), 1u);
}

// The wait spends 500 idles against a grace of 10, so idles during a pending wait must not count
// towards the limit.
TEST(HeadlessHostExhaustion, AWaitIsNotExhaustion) {
    HeadlessHost h;
    h.setGraceIdles(10);
    h.wait(500).key(0x1E61);
    EXPECT_EQ(h.readKeyCode(), 0x1E61);
    EXPECT_EQ(h.virtualMs(), 500u);
}

// The context points to the caller's counter. The sample is its low byte, so it wraps after 255,
// while the counter goes on and tells how often the host asked for a sample.
uint8_t countingSample(void* context) {
    auto* n = static_cast<unsigned*>(context);
    return uint8_t((*n)++);
}

TEST(HeadlessHostAudio, RecordsRateTimesMillisecondsExactly) {
    struct Case {
        unsigned rate;
        unsigned ms;
        std::size_t samples;
    };
    // Fractions of a sample must be carried from one millisecond to the next. At 22050 Hz a
    // millisecond is 22.05 samples, and dropping the rest each time would lose 50 in a second; at
    // 999 Hz it would record nothing at all.
    const Case cases[] = {{22050, 1000, 22050}, {11025, 3, 33}, {44100, 7, 308}, {8000, 1, 8},
                          {999, 1000, 999}};
    for (const Case& c : cases) {
        HeadlessHost h;
        unsigned n = 0;
        ASSERT_TRUE(h.startAudio(c.rate, countingSample, &n));
        EXPECT_TRUE(h.audioRunning());
        EXPECT_EQ(h.audioRate(), c.rate);
        // Time moved one millisecond at a time, as the idle polls move it.
        for (unsigned i = 0; i < c.ms; ++i) h.advance(1);
        EXPECT_EQ(h.audioSamples().size(), c.samples) << c.rate << " Hz over " << c.ms << " ms";
        EXPECT_EQ(n, c.samples);
    }
}

TEST(HeadlessHostAudio, SamplesInOrderRenderAndStop) {
    HeadlessHost h;
    unsigned n = 0;
    ASSERT_TRUE(h.startAudio(2000, countingSample, &n));
    h.delayMs(2);  // 4 samples
    // Rendering asks for samples directly, without the clock moving, and appends them to the same
    // recording: 0 to 3 from the delay, then 4 to 6.
    EXPECT_EQ(h.renderAudio(3), 3u);
    EXPECT_EQ(h.audioSamples(), (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 6}));
    h.stopAudio();
    EXPECT_FALSE(h.audioRunning());
    h.delayMs(10);
    EXPECT_EQ(h.renderAudio(3), 0u);
    EXPECT_EQ(h.audioSamples().size(), 7u);
}

TEST(HeadlessHostAudio, NoDevice) {
    HeadlessHost h;
    h.setAudioAvailable(false);
    unsigned n = 0;
    EXPECT_FALSE(h.startAudio(22050, countingSample, &n));
    EXPECT_FALSE(h.audioRunning());
    h.delayMs(100);
    EXPECT_TRUE(h.audioSamples().empty());
}

// Reads a PNG back as 8-bit RGB.
bool readPng(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgb) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // The format must be set between the two reads: the buffer size below is computed from it, and
    // the final read converts to it whatever the file holds.
    image.format = PNG_FORMAT_RGB;
    rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return false;
    width = int(image.width);
    height = int(image.height);
    return true;
}

TEST(HeadlessHostPng, WritesTheFrameThroughThePaletteWithThePointer) {
    HeadlessHost h;
    DacColor pal[16] = {};
    pal[0] = {0, 0, 0};
    pal[5] = {0, 0, 63};
    pal[6] = {33, 12, 13};
    pal[15] = {63, 63, 63};
    h.setPalette(pal);
    uint8_t* f = h.frameBuffer();
    for (std::size_t i = 0; i < kFrameBytes; ++i) f[i] = 5;
    f[1 * kScreenWidth + 2] = 6;

    // A solid white 2 x 2 pointer whose hot spot is its top-left pixel.
    PointerShape shape{};
    // Each row starts with every AND bit set, which keeps the screen; left at 0, the rest of the
    // shape would be painted as colour 0. The two top rows then clear their leftmost two bits, and
    // the XOR mask sets the same two.
    for (uint16_t& m : shape.screenMask) m = 0xFFFF;
    shape.screenMask[0] = shape.screenMask[1] = 0x3FFF;
    shape.cursorMask[0] = shape.cursorMask[1] = 0xC000;
    h.setPointerShape(shape);
    h.setPointerVisible(true);
    h.moveTo(300, 200);
    int16_t x, y;
    // The move is only a script step until a mouse poll takes it, so without this poll the pointer
    // would not be at 300, 200 in the picture.
    h.pollMouse(x, y);

    const std::string dir = ::testing::TempDir();
    // The process id keeps test processes running at the same time from writing to each other's
    // files.
    const std::string withPointer = dir + "/headless_png_" + std::to_string(getpid()) + "_a.png";
    const std::string plain = dir + "/headless_png_" + std::to_string(getpid()) + "_b.png";
    ASSERT_TRUE(h.savePng(withPointer));
    ASSERT_TRUE(h.savePng(plain, false));

    int w = 0, hgt = 0;
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(readPng(withPointer, w, hgt, rgb));
    ASSERT_EQ(w, kScreenWidth);
    ASSERT_EQ(hgt, kScreenHeight);
    auto at = [&](int px, int py) {
        const std::size_t i = (std::size_t(py) * kScreenWidth + px) * 3;
        return std::vector<int>{rgb[i], rgb[i + 1], rgb[i + 2]};
    };
    EXPECT_EQ(at(0, 0), (std::vector<int>{0, 0, 255}));
    // The scaling is level * 255 / 63 rounded down: 33 gives 133.57 and so 133, where repeating
    // the top bits would give 134.
    EXPECT_EQ(at(2, 1), (std::vector<int>{133, 48, 52}));  // 6-bit levels scaled to 8 bits
    // The pointer's AND mask is 0 and XOR 15 over colour 5: colour 15.
    EXPECT_EQ(at(300, 200), (std::vector<int>{255, 255, 255}));
    EXPECT_EQ(at(301, 201), (std::vector<int>{255, 255, 255}));
    EXPECT_EQ(at(302, 200), (std::vector<int>{0, 0, 255}));
    // Compositing never touches the frame buffer itself.
    EXPECT_EQ(f[200 * kScreenWidth + 300], 5);

    ASSERT_TRUE(readPng(plain, w, hgt, rgb));
    EXPECT_EQ(at(300, 200), (std::vector<int>{0, 0, 255}));

    std::filesystem::remove(withPointer);
    std::filesystem::remove(plain);
    // A file that cannot be created is reported by the result, not by an exception.
    EXPECT_FALSE(h.savePng("/nonexistent-dir/x.png"));
}

}  // namespace
}  // namespace platform
