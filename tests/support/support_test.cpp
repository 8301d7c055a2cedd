#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <png.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/host.h"
#include "screen/input.h"
#include "screen/text.h"
#include "screen/video.h"
#include "support/child_process.h"
#include "support/pixels.h"
#include "support/reachable_program.h"
#include "support/screen_reader.h"
#include "support/session.h"

namespace support {
namespace {

// A small font of its own, so the reader is tested apart from the program's
// glyphs: a few letters, a line glyph, and a symbol that looks like 'A'.
struct TestFont {
    uint8_t bytes[2048] = {};
    TestFont() {
        set('A', {0x38, 0x38, 0x6C, 0x6C, 0xFE, 0xC6, 0xC6, 0x00});
        set('0', {0x3C, 0x66, 0x66, 0x66, 0x66, 0x66, 0x3C, 0x00});
        set('O', {0x7C, 0xC6, 0xC6, 0xC6, 0xC6, 0xC6, 0x7C, 0x00});
        set('K', {0xC6, 0xCC, 0xD8, 0xF0, 0xD8, 0xCC, 0xC6, 0x00});
        set('i', {0x18, 0x00, 0x38, 0x18, 0x18, 0x18, 0x3C, 0x00});
        set('.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x18, 0x18, 0x00});
        set(0xC4, {0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00});
        set(0x01, {0x38, 0x38, 0x6C, 0x6C, 0xFE, 0xC6, 0xC6, 0x00});
    }
    void set(int c, std::initializer_list<uint8_t> rows) {
        int i = 0;
        for (uint8_t r : rows) bytes[8 * c + i++] = r;
    }
};

const TestFont font;

// Puts a glyph into a cell as the text output places it: rows 12r + 2 to
// 12r + 9, set pixels only, pressed one pixel lower and right.
void putGlyph(int column, int row, uint8_t c, uint8_t colour, int pressed = 0, int offset = 0) {
    uint8_t* f = platform::host().frameBuffer();
    for (int i = 0; i < 8; ++i) {
        const uint8_t bits = uint8_t(font.bytes[8 * c + i] >> pressed);
        for (int b = 0; b < 8; ++b)
            if (bits & (0x80 >> b))
                f[std::size_t(12 * row + 2 + pressed + offset + i) * 640 + 8 * column + b] = colour;
    }
}

void putText(int column, int row, const char* text, uint8_t colour, int pressed = 0, int offset = 0) {
    for (int i = 0; text[i]; ++i) putGlyph(column + i, row, uint8_t(text[i]), colour, pressed, offset);
}

void fill(int x, int y, int w, int h, uint8_t colour) {
    uint8_t* f = platform::host().frameBuffer();
    for (int py = y; py < y + h; ++py)
        for (int px = x; px < x + w; ++px) f[std::size_t(py) * 640 + px] = colour;
}

class ScreenReaderTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        setReaderFont(font.bytes);
    }
    void TearDown() override {
        setReaderFont(nullptr);
        SessionTest::TearDown();
    }
};

TEST_F(ScreenReaderTest, ReadsTextOnAnyBackground) {
    struct Case {
        uint8_t background, text;
    };
    // Dark on the window body, dark on fields, white on black (highlighted
    // rows), white on the title bars.
    const Case cases[] = {{11, 0}, {15, 0}, {0, 15}, {6, 15}, {0, 10}};
    for (const Case& c : cases) {
        fill(0, 0, 640, 480, 11);
        fill(8 * 2, 12 * 5, 8 * 10, 12, c.background);
        putText(3, 5, "OK A0.i", c.text);
        SCOPED_TRACE("text " + std::to_string(c.text) + " on " + std::to_string(c.background));
        EXPECT_EQ(screenText(2, 5, 10), " OK A0.i  ");
        EXPECT_EQ(screenRow(5).size(), 80u);
        EXPECT_EQ(screenRow(4), std::string(80, ' '));
        int col = -1, row = -1;
        EXPECT_TRUE(findOnScreen("A0.", &col, &row));
        EXPECT_EQ(col, 6);
        EXPECT_EQ(row, 5);
        EXPECT_FALSE(screenContains("OKA"));
    }
}

TEST_F(ScreenReaderTest, EmbossedPressedAndLookAlikeGlyphs) {
    fill(0, 0, 640, 480, 11);
    // Embossed: a white copy one pixel lower and right, then the text on top.
    putText(10, 3, "OK", 15, 1);
    putText(10, 3, "OK", 0);
    // A pressed button label.
    putText(20, 7, "Ki", 0, 1);
    // 0x01 has the same picture as 'A': the letter is what the user reads.
    putGlyph(30, 9, 0x01, 0);
    // Box-drawing and upper-half codes come back as their codes.
    putGlyph(31, 9, 0xC4, 0);
    EXPECT_EQ(screenText(10, 3, 2), "OK");
    EXPECT_EQ(screenText(20, 7, 2), "Ki");
    EXPECT_EQ(screenText(30, 9, 2), "A\xC4");
    EXPECT_EQ(screenChar(80, 0), ' ');  // outside the grid
}

TEST_F(ScreenReaderTest, TextOffTheGrid) {
    fill(0, 0, 640, 480, 11);
    fill(0, 12 * 1 + 6, 640, 12, 6);
    putText(30, 1, "OKAi", 15, 0, 6);  // a title on its bar, 6 pixel rows low
    putText(5, 38, "AK", 0, 0, 11);    // as low as a row offset goes
    putText(40, 1, "OKAi", 0);        // the same text on the grid is found first
    int column = -1, row = -1, offset = -1;
    ASSERT_TRUE(findOnScreen("OKAi", &column, &row, &offset));
    EXPECT_EQ(column, 40);
    EXPECT_EQ(row, 1);
    EXPECT_EQ(offset, 0);
    fill(8 * 40, 12, 32, 12, 11);
    ASSERT_TRUE(findOnScreen("KAi", &column, &row, &offset));
    EXPECT_EQ(column, 31);
    EXPECT_EQ(row, 1);
    EXPECT_EQ(offset, 6);
    EXPECT_EQ(screenText(30, 1, 4, 6), "OKAi");
    EXPECT_EQ(ScreenReader().text(5, 38, 2, 11), "AK");
    EXPECT_TRUE(screenContains("AK"));
    EXPECT_EQ(screenText(30, 1, 4), "????");  // half a glyph in each of two cells
    EXPECT_NE(screenDump().find("off the grid:\n 1+6 |" + std::string(30, ' ') + "OKAi" +
                                std::string(46, ' ') + "|"),
              std::string::npos)
        << screenDump();
}

TEST_F(ScreenReaderTest, UnknownPicturesAndTheDump) {
    fill(0, 0, 640, 480, 11);
    // A frame line down the left edge of a cell is no glyph.
    fill(8 * 4, 12 * 2, 1, 12, 0);
    putText(0, 39, "OK", 0);
    EXPECT_EQ(screenChar(4, 2), kUnknownCell);
    const std::string dump = screenDump();
    std::istringstream lines(dump);
    std::string line;
    int n = 0;
    while (std::getline(lines, line) && n < 40) {
        EXPECT_EQ(line.size(), 4u + 80u + 1u) << line;
        ++n;
    }
    EXPECT_EQ(n, 40);
    EXPECT_NE(dump.find("39 |OK "), std::string::npos) << dump;
    EXPECT_NE(dump.find(" 2 |    ?   "), std::string::npos) << dump;
}

TEST_F(ScreenReaderTest, ClickTextFindsTheLabelWhenReached) {
    fill(0, 0, 640, 480, 11);
    clickText(script(), "OK");
    script().key(0x1C0D);
    // Drawn after the script was written: the place is looked up when reached.
    putText(10, 3, "OK", 0);
    int16_t x, y;
    EXPECT_EQ(readMouse(&x, &y), 0);
    EXPECT_EQ(x, 8 * 10 + 8);
    EXPECT_EQ(y, 12 * 3 + 6);
    EXPECT_EQ(readMouse(&x, &y), MOUSE_LEFT);
    EXPECT_EQ(readMouse(&x, &y), 0);
    EXPECT_EQ(readKey(), 0x1C0D);

    clickText(script(), "Cancel");
    script().key(0x011B);
    EXPECT_NONFATAL_FAILURE(readKey(), "\"Cancel\" is not on the screen");
    EXPECT_TRUE(host().scriptDone());
}

TEST(ScreenReaderOwnFrame, ReadsAFrameOtherThanTheHosts) {
    std::vector<uint8_t> frame(platform::kFrameBytes, 11);
    for (int i = 0; i < 8; ++i)
        for (int b = 0; b < 8; ++b)
            if (font.bytes[8 * 'K' + i] & (0x80 >> b)) frame[std::size_t(12 + 2 + i) * 640 + 16 + b] = 0;
    frame[std::size_t(12 + 5) * 640 + 8 * 3 + 1] = 0;  // a stray pixel
    ScreenReader reader(frame.data(), font.bytes);
    EXPECT_EQ(reader.text(1, 1, 3), " K?");
    EXPECT_TRUE(reader.contains("K"));
}

// The program's own font, drawn by the program's own text output.
class ProgramFontTest : public SessionTest {};

TEST_F(ProgramFontTest, EveryCharacterReadsBackAsItselfInEveryStyle) {
    std::string ascii;
    for (int c = 0x21; c <= 0x7E; ++c) ascii += char(c);
    // The symbols the program draws: tag mark, arrow, tree, separator, ticks.
    const std::string symbols = "\x04\x1A\xC0\xC4\xB3\x1F\xFA";
    // A symbol the font draws exactly like an ASCII character reads as that.
    std::string expectedSymbols = symbols;
    for (char& sym : expectedSymbols)
        for (int c = 0x21; c <= 0x7E; ++c)
            if (std::memcmp(FONT_TABLE + 8 * uint8_t(sym), FONT_TABLE + 8 * c, 8) == 0) {
                sym = char(c);
                break;
            }
    struct Style {
        const char* name;
        uint8_t background, attribute;
        int pressed;
    };
    const Style styles[] = {
        {"dark on the body", 11, 0, 0},
        {"embossed", 11, TEXT_EMBOSSED | 0, 0},
        {"highlighted", 0, 15, 0},
        {"title bar", 6, 15, 0},
        {"pressed label", 11, 0, 1},
    };
    for (const Style& st : styles) {
        SCOPED_TRACE(st.name);
        fillRect(0, 0, 640, 480, st.background);
        for (int line = 0; line < 2; ++line) {
            const std::string part = ascii.substr(std::size_t(80 * line), 80);
            std::string expected = part;
            if (st.pressed) {
                drawHotString(0, uint8_t(2 + line), part.c_str(), st.attribute, 1);
                // '&' marks the hot letter there and takes no cell.
                if (expected.find('&') != std::string::npos) expected.erase(expected.find('&'), 1);
            } else {
                drawString(0, uint8_t(2 + line), part.c_str(), st.attribute);
            }
            EXPECT_EQ(screenText(0, 2 + line, int(expected.size())), expected);
        }
        drawString(10, 6, symbols.c_str(), st.attribute);
        EXPECT_EQ(screenText(10, 6, int(symbols.size())), expectedSymbols);
    }
}

TEST_F(ProgramFontTest, TheCharacterUnderTheCaretIsRead) {
    struct Look {
        uint8_t background, text;
    };
    const Look looks[] = {{15, 0}, {0, 12}};  // the normal and the inverse field
    // Two lines XORed in colour 15 just left of character cell p of a field at
    // column 10, row 5.
    auto caret = [](int p) {
        const int16_t x = int16_t(8 * 10 + 2 + 8 * p);
        setRasterOp(RASTER_XOR);
        drawLine(x, 12 * 5 + 1, x, 12 * 5 + 10, 15, PATTERN_SOLID);
        drawLine(int16_t(x + 1), 12 * 5 + 1, int16_t(x + 1), 12 * 5 + 10, 15, PATTERN_SOLID);
        setRasterOp(RASTER_REPLACE);
    };
    for (const Look& look : looks) {
        SCOPED_TRACE("field colour " + std::to_string(look.background));
        std::string misread;
        for (int c = 0x21; c <= 0x7E; ++c) {
            fillRect(8 * 10, 12 * 5, 8 * 12, 12, look.background);
            const char text[] = {'a', char(c), 'Z', 0};
            drawString(10, 5, text, look.text);
            caret(1);
            if (screenText(10, 5, 3) != text) misread += char(c);
        }
        EXPECT_EQ(misread, "");
        // Past the end of the text the caret stands in an empty cell.
        fillRect(8 * 10, 12 * 5, 8 * 12, 12, look.background);
        drawString(10, 5, "KICK", look.text);
        caret(4);
        EXPECT_EQ(screenText(10, 5, 6), "KICK  ");
    }
}

TEST_F(ProgramFontTest, TitlesOffTheGridAreFound) {
    fillRect(0, 0, 640, 480, 11);
    fillRect(0, 12 * 4 + 4, 640, 14, 6);
    drawStringAt(30, 4, "Preview", 15, 6);
    int column = 0, row = 0, offset = 0;
    ASSERT_TRUE(findOnScreen("Preview", &column, &row, &offset)) << screenDump();
    EXPECT_EQ(column, 30);
    EXPECT_EQ(row, 4);
    EXPECT_EQ(offset, 6);
    EXPECT_TRUE(screenShows("Preview"));
}

TEST(Pixels, CountCompareAndChecksum) {
    HostSession session;
    fill(0, 0, 640, 480, 3);
    fill(630, 470, 10, 10, 9);
    EXPECT_EQ(countPixels(620, 460, 100, 100, 9), 100);  // clipped to the screen
    EXPECT_EQ(countPixels(-5, -5, 10, 10, 3), 25);
    EXPECT_EQ(pixelAt(639, 479), 9);
    EXPECT_EQ(pixelAt(-1, 0), 0);

    const FrameCopy before = copyFrame();
    const uint64_t sum = frameChecksum();
    EXPECT_EQ(describeDifference(before, copyFrame()), "");
    session.host().frameBuffer()[640 * 7 + 5] = 4;
    session.host().frameBuffer()[640 * 9 + 2] = 4;
    EXPECT_NE(frameChecksum(), sum);
    EXPECT_EQ(differingPixels(before, copyFrame()), 2);
    EXPECT_EQ(describeDifference(before, copyFrame()),
              "2 pixels differ within (2, 7) to (5, 9); first at (5, 7): 3 vs 4");
    EXPECT_EQ(differingPixels(before, FrameCopy(10)), int(platform::kFrameBytes));
}

int* volatile leakedInChild = nullptr;

TEST(ChildProcess, StatusOutputAndSignals) {
    const ChildResult fatal = runInChild([] {
        // Left behind on purpose, as a fatal report leaves the program's objects.
        leakedInChild = new int[64];
        leakedInChild = nullptr;
        std::printf("Memory Failed (see DEBUG.LOG)");
        std::fprintf(stderr, "to stderr");
        std::exit(99);
    });
    EXPECT_TRUE(fatal.exited);
    EXPECT_EQ(fatal.status, 99);
    EXPECT_EQ(fatal.out, "Memory Failed (see DEBUG.LOG)");
    EXPECT_EQ(fatal.err, "to stderr");

    const ChildResult returned = runInChild([] { std::printf("done\n"); });
    EXPECT_TRUE(returned.exited);
    EXPECT_EQ(returned.status, 0);
    EXPECT_EQ(returned.out, "done\n");

    const ChildResult killed = runInChild([] { raise(SIGTERM); });
    EXPECT_FALSE(killed.exited);
    EXPECT_EQ(killed.signal, SIGTERM);

    const ChildResult hung = runInChild([] { pause(); }, "", 200);
    EXPECT_TRUE(hung.timedOut);
    EXPECT_EQ(hung.signal, SIGKILL);
}

TEST(ChildProcess, RunsInTheGivenDirectory) {
    const std::string dir = ::testing::TempDir() + "child_dir_" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    const ChildResult r = runInChild([] { std::ofstream("here.txt") << "x"; }, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(std::filesystem::exists(dir + "/here.txt"));
    std::filesystem::remove_all(dir);
}

class SessionFixture : public SessionTest {};

TEST_F(SessionFixture, InstallsItsHostAndEndsExhaustedScriptsAsFailures) {
    EXPECT_EQ(&platform::host(), static_cast<platform::Host*>(&host()));
    host().setGraceIdles(10);
    script().key(0x1E61);
    uint16_t got = 0;
    const ::testing::AssertionResult r = runSession([&] {
        got = readKey();
        readKey();  // nothing more comes
    });
    EXPECT_EQ(got, 0x61);
    ASSERT_FALSE(r);
    EXPECT_NE(std::string(r.message()).find("exhausted"), std::string::npos);
    EXPECT_NE(std::string(r.message()).find("ms  key 1E61\nthe screen:"), std::string::npos) << r.message();
}

TEST(Session, EachSessionStartsWithFreshMouseMemory) {
    // A click at (5, 5) in one session must not make the first press of the
    // next session a double click: both clocks start at 0.
    int16_t x, y;
    {
        HostSession s;
        s.host().click(5, 5);
        for (int i = 0; i < 3; ++i) readMouse(&x, &y);
    }
    HostSession s;
    s.host().moveTo(5, 5).press();
    EXPECT_EQ(readMouse(&x, &y), 0);
    EXPECT_EQ(readMouse(&x, &y), MOUSE_LEFT);
}

TEST(Session, ScriptedDoubleClickIsOneToTheProgram) {
    HostSession s;
    s.host().doubleClick(200, 100).wait(1000).click(200, 100);
    int16_t x, y;
    std::vector<int> presses;
    while (!s.host().scriptDone())
        if (const uint8_t state = readMouse(&x, &y)) presses.push_back(state);
    // A second click at the same pixel but a second later is a click again.
    EXPECT_EQ(presses, (std::vector<int>{MOUSE_LEFT, MOUSE_LEFT | MOUSE_DOUBLE, MOUSE_LEFT}));
}

TEST(Session, ExitDuringASessionIsNoPass) {
    // A plain fork stands for the test process itself.
    std::fflush(nullptr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, STDERR_FILENO);
        HostSession s;
        std::exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);

    // In runInChild the session may end the process as the program would.
    const ChildResult allowed = runInChild([] {
        HostSession s;
        std::exit(0);
    });
    EXPECT_TRUE(allowed.exited);
    EXPECT_EQ(allowed.status, 0);
}

TEST(Session, ArtifactsGoToTheConfiguredFolder) {
    const std::string dir = ::testing::TempDir() + "artifacts_" + std::to_string(getpid());
    setenv("TOVANEL_TEST_ARTIFACTS", dir.c_str(), 1);
    {
        HostSession s;
        fillRect(0, 0, 640, 480, 11);
        drawString(1, 0, "Saved", 0);
        const std::string png = s.saveArtifacts("Suite.Name");
        EXPECT_EQ(png, dir + "/Suite.Name.png");
        // Graphics mode was never entered: the picture still shows the
        // program's colours, not an all-black palette.
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_file(&image, png.c_str()));
        image.format = PNG_FORMAT_RGB;
        std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
        ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
        EXPECT_EQ(image.width, 640u);
        EXPECT_EQ((std::vector<int>{rgb[0], rgb[1], rgb[2]}), (std::vector<int>{194, 194, 194}));
        std::ifstream txt(dir + "/Suite.Name.txt");
        std::string first;
        std::getline(txt, first);
        EXPECT_EQ(first, " 0 | Saved" + std::string(74, ' ') + "|");
    }
    unsetenv("TOVANEL_TEST_ARTIFACTS");
    std::filesystem::remove_all(dir);
}

// The status of the program at path run as nobody (root gives itself up in
// the child first); -1 when we are not root and cannot tell.
int statusAsNobody(const std::string& path) {
    if (::geteuid() != 0) return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(125);
        ::execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(ReachableProgram, AProgramInAFolderOnlyItsOwnerEntersIsCopiedWhereAllReachIt) {
    char pattern[] = "/tmp/reachable_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);  // 0700, as mktemp -d makes it
    const std::filesystem::path closed = pattern;
    const std::filesystem::path program = closed / "bin" / "true";
    std::filesystem::create_directories(program.parent_path());
    std::filesystem::copy_file("/bin/true", program);
    EXPECT_FALSE(reachableByAll(program));
    if (::geteuid() == 0) {
        EXPECT_EQ(statusAsNobody(program), 127);
    }
    std::string copy;
    {
        ReachableProgram reachable(program);
        ASSERT_FALSE(reachable.path().empty()) << reachable.reason();
        copy = reachable.path();
        EXPECT_TRUE(reachable.copied());
        EXPECT_NE(copy, program.string());
        EXPECT_EQ(std::filesystem::path(copy).filename(), "true");
        EXPECT_TRUE(reachableByAll(copy));
        if (::geteuid() == 0) {
            EXPECT_EQ(statusAsNobody(copy), 0);
        }
    }
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(copy).parent_path()));

    // Open to all on the whole way: the program itself.
    std::filesystem::permissions(closed, std::filesystem::perms::others_exec, std::filesystem::perm_options::add);
    std::filesystem::permissions(program.parent_path(), std::filesystem::perms::others_exec,
                                 std::filesystem::perm_options::add);
    if (reachableByAll("/tmp")) {
        ReachableProgram reachable(program);
        EXPECT_EQ(reachable.path(), program.string());
        EXPECT_FALSE(reachable.copied());
    }
    std::filesystem::remove_all(closed);
}

}  // namespace
}  // namespace support
