// Every window of the program drawn with the longest texts it can be given
// (names, comments of 65,535 characters, counts past 70,000, a long free
// space, long reasons) and then with short ones. For each window:
// - while it is shown, every window is inside the 640 x 480 screen, and
//   nothing is drawn outside the frame of a window opened since the picture
//   before (a window that was already there, such as the main window, may
//   change only inside its interior: not on its frame);
// - when it is gone, the screen is the picture before again;
// - what it shows with the short texts after the long ones is, pixel for
//   pixel, what it shows with the short texts alone.
//
// How to add a window:
// 1. Write a function void yourWindow(Probe& probe). For each entry of
//    probe.sequence() (LONG or SHORT, in that order) it shows the window with
//    those texts: in the same window where the window itself changes what it
//    shows (a strip, a counter, a list), else a window opened anew. Build the
//    script with probe.script(): probe.mark() once the screen under the
//    window is drawn, probe.look(texts) while the window shows those texts,
//    keys that close it, probe.gone() once it has closed. Then
//    probe.run(...) the part of the program that shows it (a dialog's own
//    function, or tovanelMain for a window reached through the menus; see
//    inProgram). A window the toolkit does not know as a Window (an open
//    pull-down) is given to look() as a rectangle it may draw in.
// 2. Add a row {"YourWindow", yourWindow} to WINDOWS at the end of this file.
// With TOVANEL_WINDOW_PICTURES=1 in the environment every look is kept as a
// picture (<case>-<texts>-<look>.png in the artifacts folder), to be looked at.
// The long and short texts are below (LONG_REASON, longComment(), ...); a
// window that takes a text of another kind gets its longest and shortest.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/program.h"
#include "app_fixture.h"
#include "controls/ccfield.h"
#include "library/library.h"
#include "host/host.h"
#include "preview/preview.h"
#include "preview/object_view.h"
#include "preview/setup_view.h"
#include "preview/loaded_wave.h"
#include "screen/input.h"
#include "screen/video.h"
#include "support/pixels.h"
#include "support/setup_bytes.h"
#include "support/typhoon_bytes.h"
#include "transfer/transfer.h"
#include "wave/typhoon_wave.h"
#include "windowing/cwindow.h"
#include "wave/tx16w.h"
#include "windowing/message_box.h"

namespace apptest {
namespace {

enum Texts { LONG, SHORT };
const char* textsName(Texts texts) { return texts == LONG ? "long" : "short"; }

// The texts.
// A settings line or a reason of 10,000 characters: one long path, then words.
std::string longReason() {
    std::string text = "A=/media/";
    while (text.size() < 9000) text += "floppy-of-the-sampler/";
    text += ": the folder cannot be entered because";
    while (text.size() < 10000) text += " it is not there";
    return text.substr(0, 10000);
}
const std::string LONG_REASON = longReason();
const char SHORT_REASON[] = "No disk";
// A comment of 65,535 characters, the most a ZIP entry or archive holds.
std::string longComment(char fill) {
    std::string text;
    while (text.size() < 65535) text += std::string("Warm pad with a long tail ") + fill + ' ';
    return text.substr(0, 65535);
}

struct Rect {
    int x, y, width, height;
    bool contains(int px, int py) const { return px >= x && px < x + width && py >= y && py < y + height; }
};

// A window's frame: one cell column left and right of the interior, the
// title bar and frame two rows above it, the frame one row below.
Rect frameOf(const Window& w) {
    return {8 * int(w.column) - 8, 12 * int(w.row) - 24, int(w.width) + 16, int(w.height) + 36};
}
Rect interiorOf(const Window& w) { return {8 * int(w.column), 12 * int(w.row), int(w.width), int(w.height)}; }

struct KnownWindow {
    const Window* window;
    int column, row, width, height;
    bool is(const Window& w) const {
        return &w == window && w.column == column && w.row == row && w.width == width && w.height == height;
    }
};

class EveryWindow;

class Probe {
public:
    Probe(EveryWindow& test, std::vector<Texts> sequence, std::string name)
        : test_(test), sequence_(std::move(sequence)), name_(std::move(name)) {}

    const std::vector<Texts>& sequence() const { return sequence_; }
    platform::HeadlessHost& script();
    std::string path(const std::string& rest) const;
    // Between two runs of the program in one case.
    void again();
    // Keys that move the directory list (focused) to the node's line,
    // worked out when the script gets there.
    void select(const std::string& name);

    // Steps of the script.
    void mark() {
        script().wait(20).call([this] { markNow(); });
    }
    // At once, before a part of the program that opens its window runs.
    void markNow() {
        before_ = support::copyFrame();
        known_.clear();
        for (const Window* w = Window::topmost(); w; w = w->below())
            known_.push_back({w, w->column, w->row, w->width, w->height});
        marked_ = true;
    }
    // The same with a picture taken before, in another run, of what the
    // screen shows without the window: the newest windows now on the stack
    // are the window's own (one that opens before the program first waits).
    void markAs(const support::FrameCopy& picture, int newWindows) {
        script().wait(20).call([this, picture, newWindows] {
            before_ = picture;
            known_.clear();
            int skipped = 0;
            for (const Window* w = Window::topmost(); w; w = w->below())
                if (skipped++ >= newWindows) known_.push_back({w, w->column, w->row, w->width, w->height});
            marked_ = true;
        });
    }
    // Each after a pause: the program has dealt with the keys before and waits.
    void look(Texts texts, std::vector<Rect> alsoDrawnIn = {}) {
        script().wait(20).call([this, texts, alsoDrawnIn] { check(texts, alsoDrawnIn); });
    }
    // A step, for a window that closes while the program goes on.
    void gone() {
        script().wait(20).call([this] { checkGone(); });
    }
    // At once, for a part of the program that has returned.
    void checkGone() {
        if (!marked_) return;
        const support::FrameCopy now = support::copyFrame();
        const std::string difference = support::describeDifference(before_, now);
        if (difference.empty()) return;
        const std::string shot = name_ + "-gone-" + std::to_string(looks_);
        saveShot(shot);
        ADD_FAILURE() << name_ << ": something is left on the screen after the window closed: " << difference
                      << " (picture " << shot << ".png)\n"
                      << support::screenDump();
    }
    // For a window the program shows while it works without polling (a
    // progress window): a look once, when the program puts its picture on
    // the screen and the text shows; the steps after it no longer look.
    void lookWhenShown(Texts texts, const std::string& text) {
        script().call([this, texts, text] {
            auto done = std::make_shared<bool>(false);
            script().setShowNowHook([this, texts, text, done] {
                if (*done || !support::screenContains(text)) return;
                *done = true;
                check(texts, {});
            });
        });
    }
    void endLookWhenShown() {
        script().call([this] { script().setShowNowHook(nullptr); });
    }
    ::testing::AssertionResult run(const std::function<void()>& program);

    // What the last look at the short texts saw.
    const support::FrameCopy& shortPicture() const { return shortPicture_; }
    int looks() const { return looks_; }

private:
    void check(Texts texts, const std::vector<Rect>& alsoDrawnIn) {
        ++looks_;
        ASSERT_TRUE(marked_) << name_ << ": look before mark";
        std::vector<Rect> allowed = alsoDrawnIn;
        for (const Rect& r : alsoDrawnIn)
            EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.width <= 640 && r.y + r.height <= 480)
                << name_ << " (" << textsName(texts) << "): a box at " << r.x << "," << r.y << " "
                << r.width << "x" << r.height << " is not inside the screen";
        for (const Window* w = Window::topmost(); w; w = w->below()) {
            const Rect frame = frameOf(*w);
            EXPECT_TRUE(frame.x >= 0 && frame.y >= 0 && frame.x + frame.width <= 640 &&
                        frame.y + frame.height <= 480)
                << name_ << " (" << textsName(texts) << "): the window \"" << (w->title ? w->title : "")
                << "\" at " << frame.x << "," << frame.y << " " << frame.width << "x" << frame.height
                << " is not inside the screen";
            const bool known = std::any_of(known_.begin(), known_.end(), [&](const KnownWindow& k) { return k.is(*w); });
            allowed.push_back(known ? interiorOf(*w) : frame);
        }
        // A caret blinks by the clock: the picture is taken with it off, so
        // that two runs compare whatever its phase.
        EditField* caret = nullptr;
        if (Window* top = Window::topmost(); top && top->focus)
            if (auto* field = dynamic_cast<EditField*>(top->controlAt(top->focus)); field && field->caretShown)
                caret = field;
        if (caret) caret->blink();
        const support::FrameCopy now = support::copyFrame();
        if (caret) caret->blink();
        int outside = 0;
        int firstX = -1, firstY = -1;
        Rect box{640, 480, 0, 0};
        int right = -1, bottom = -1;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                const std::size_t i = std::size_t(y) * 640 + std::size_t(x);
                if (now[i] == before_[i]) continue;
                if (std::any_of(allowed.begin(), allowed.end(), [&](const Rect& r) { return r.contains(x, y); }))
                    continue;
                if (outside++ == 0) {
                    firstX = x;
                    firstY = y;
                }
                box.x = std::min(box.x, x);
                box.y = std::min(box.y, y);
                right = std::max(right, x);
                bottom = std::max(bottom, y);
            }
        if (outside > 0) {
            const std::string shot = name_ + "-" + textsName(texts) + "-" + std::to_string(looks_);
            saveShot(shot);
            ADD_FAILURE() << name_ << " (" << textsName(texts) << "): " << outside
                          << " pixels drawn outside the window's frame, within " << box.x << "," << box.y
                          << " to " << right << "," << bottom << ", first at " << firstX << "," << firstY
                          << " (picture " << shot << ".png)\n"
                          << support::screenDump();
        }
        if (texts == SHORT) {
            // What the short texts leave is compared inside the frames of the
            // windows opened since the mark (the whole screen when none was:
            // a window that changes what it shows in place): a command that
            // changed the library changes the main window's lists and totals
            // between the runs, which is not the window's doing.
            std::vector<Rect> opened;
            for (const Window* w = Window::topmost(); w; w = w->below())
                if (std::none_of(known_.begin(), known_.end(), [&](const KnownWindow& k) { return k.is(*w); }))
                    opened.push_back(frameOf(*w));
            for (const Rect& r : alsoDrawnIn) opened.push_back(r);
            shortPicture_ = now;
            if (!opened.empty())
                for (int y = 0; y < 480; ++y)
                    for (int x = 0; x < 640; ++x)
                        if (std::none_of(opened.begin(), opened.end(), [&](const Rect& r) { return r.contains(x, y); }))
                            shortPicture_[std::size_t(y) * 640 + std::size_t(x)] = 0xFF;
        }
        // To look at every window by eye: TOVANEL_WINDOW_PICTURES=1 keeps a
        // picture of each look in the artifacts folder.
        if (std::getenv("TOVANEL_WINDOW_PICTURES") && outside == 0)
            saveShot(name_ + "-" + textsName(texts) + "-" + std::to_string(looks_));
    }
    void saveShot(const std::string& name);

    EveryWindow& test_;
    std::vector<Texts> sequence_;
    std::string name_;
    bool marked_ = false;
    support::FrameCopy before_;
    std::vector<KnownWindow> known_;
    support::FrameCopy shortPicture_;
    int looks_ = 0;
};

using ShowWindow = void (*)(Probe& probe);
struct WindowCase {
    const char* name;
    ShowWindow show;
};

class EveryWindow : public AppSession, public ::testing::WithParamInterface<WindowCase> {
public:
    platform::HeadlessHost& hostScript() { return script(); }
    ::testing::AssertionResult runPart(const std::function<void()>& program) { return runSession(program); }
    std::string at(const std::string& rest) const { return path(rest); }
    static int line(const std::string& name) { return lineOf(name); }
    void again() {
        restart();
        // What the runs before left in the start directory (drive C:, whose
        // free space the status line shows) goes: each run starts from the
        // same disk.
        shell("cd '" + path("") + "' && rm -f LIBRARY.TXT stdin.fil stdout.fil stderr.fil");
        library.reset();
        library.buildDirectoryList();
        library.path[0] = '\0';
    }
};

platform::HeadlessHost& Probe::script() { return test_.hostScript(); }
void Probe::again() { test_.again(); }
void Probe::select(const std::string& name) {
    script().expand([name](platform::HeadlessHost& h) {
        const int target = EveryWindow::line(name);
        if (target == 0) {
            ADD_FAILURE() << name << " is not in the directory list";
            return;
        }
        h.key(HOME);
        for (int i = 1; i < target; ++i) h.key(DOWN);
    });
}
std::string Probe::path(const std::string& rest) const { return test_.at(rest); }
::testing::AssertionResult Probe::run(const std::function<void()>& program) { return test_.runPart(program); }
void Probe::saveShot(const std::string& name) {
    test_.hostScript().savePng(support::artifactsDir() + "/" + name + ".png", false);
}

// A background the windows' own colours never match everywhere: what a window
// draws outside its frame shows against it.
void background() {
    if (!platform::host().graphicsMode()) enterGraphicsMode();
    hidePointer();
    for (int y = 0; y < 480; y += 8)
        for (int x = 0; x < 640; x += 8) fillRect(int16_t(x), int16_t(y), 8, 8, uint8_t(((x + y) / 8) % 2 ? 13 : 9));
    showPointer();
}

// A part of the program that opens its window straight away, over the
// background: mark, look, the keys that close it, gone.
void direct(Probe& probe, Texts texts, const std::function<void()>& program,
            const std::vector<uint16_t>& closeKeys = {ENTER}) {
    background();
    probe.markNow();
    probe.look(texts);
    for (uint16_t key : closeKeys) probe.script().key(key);
    EXPECT_TRUE(probe.run(program));
    probe.checkGone();
}

// Archives made by Python's zipfile: any comment up to 65,535 bytes.
struct Entry {
    std::string name;
    std::string content;
    std::string comment;
};
void makeArchive(Probe& probe, const std::string& archive, const std::string& comment,
                 const std::vector<Entry>& entries) {
    const std::string full = probe.path(archive);
    shell("mkdir -p \"$(dirname '" + full + "')\" '" + probe.path("stage") + "'");
    std::string maker = "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w')\n";
    int n = 0;
    for (const Entry& e : entries) {
        const std::string stem = probe.path("stage/" + std::to_string(n++));
        writeFile(stem + ".data", e.content);
        writeFile(stem + ".comment", e.comment);
        maker += "i=zipfile.ZipInfo('" + e.name + "',(2020,1,1,0,0,0))\n";
        maker += "i.comment=open('" + stem + ".comment','rb').read()\n";
        maker += "z.writestr(i,open('" + stem + ".data','rb').read())\n";
    }
    writeFile(probe.path("stage/group.comment"), comment);
    maker += "z.comment=open('" + probe.path("stage/group.comment") + "','rb').read()\nz.close()\n";
    writeFile(probe.path("stage/make.py"), maker);
    const std::string out = shell("python3 '" + probe.path("stage/make.py") + "' '" + full + "' 2>&1");
    EXPECT_EQ(out, "") << archive;
}

// A TX16W wave of a few samples.
std::string waveBytes() {
    std::string bytes(32, '\0');
    const char magic[] = "LM8953";
    for (int i = 0; i < 6; ++i) bytes[std::size_t(i)] = magic[i];
    bytes[22] = char(0xC9);
    bytes[23] = 1;
    bytes[24] = 64;
    bytes[26] = 0x06;
    bytes[29] = 0x52;
    for (int i = 0; i < 96; ++i) bytes += char(i % 2 ? 0 : (i * 7) & 0x7F);
    return bytes;
}

// The whole program over a library, with the main window shown before its
// steps: they run between the program's start and its Alt-X.
void inProgram(Probe& probe, const std::function<void()>& steps, const std::string& moreDrives = "") {
    writeFile(probe.path("voka.ini"), "LibraryPath=C:\\LIB\n");
    // A drive of a fixed size: the free space shown is the same in every run.
    setenv(dos::ENV_DRIVES, ("C=" + probe.path("") + ":16M" + moreDrives).c_str(), 1);
    dos::init();
    probe.script().wait(100);
    steps();
    probe.script().wait(100).key(platform::altKeyCode('X'));
    int status = -1;
    EXPECT_TRUE(probe.run([&] { status = tovanelMain(); }));
    EXPECT_EQ(status, 0);
}

// The cases.

void messageBoxes(Probe& probe) {
    for (Texts texts : probe.sequence()) {
        const std::string text = texts == LONG ? LONG_REASON : "OUT OF MEMORY";
        direct(probe, texts, [&] { messageBox(30, 6, 1, text.c_str(), MB_OK); });
        direct(probe, texts, [&] { messageBox(45, 5, 0, text.c_str(), MB_YESNO); }, {'n'});
    }
}

void titledMessageBoxes(Probe& probe) {
    for (Texts texts : probe.sequence()) {
        const std::string text = texts == LONG ? LONG_REASON : "";
        const char* title = texts == LONG ? "Delete Tagged Files and Groups" : "VOKA";
        direct(probe, texts, [&] { titledMessageBox(title, text.c_str(), ICON_EXCLAMATION, MB_OK); });
        direct(probe, texts, [&] { titledMessageBox(title, text.c_str(), ICON_NONE, MB_OKCANCEL); }, {ESC});
    }
}

void choiceBoxes(Probe& probe) {
    for (Texts texts : probe.sequence()) {
        const std::string text = texts == LONG ? LONG_REASON : "Add ?";
        direct(probe, texts,
               [&] { choiceBox("VOKA", text.c_str(), ICON_NONE, "&Directory", "&Group", nullptr, nullptr); },
               {ESC});
    }
}

void pullDowns(Probe& probe) {
    makeArchive(probe, "LIB/KICKS.ZIP", "Kicks", {{"KICK.W01", waveBytes(), "Kick"}});
    inProgram(probe, [&] {
        probe.mark();
        for (Texts texts : probe.sequence()) {
            for (const char letter : std::string("LMITCPS")) {
                probe.script().key(platform::altKeyCode(letter));
                // The open box and its title, wherever they stand.
                probe.script().expand([&probe, texts, letter](platform::HeadlessHost&) {
                    for (uint8_t k = 0; k < desktop.pullDownCount; ++k) {
                        const PullDown& pd = *desktop.pullDowns[k];
                        if (pd.hotKey != platform::altKeyCode(letter)) continue;
                        const int titleLength = int(std::strlen(pd.title));
                        probe.look(texts, {{pd.x, pd.y, pd.width, pd.height},
                                           {8 * (pd.column - 1), 12 * pd.row, 8 * (titleLength + 1), 12}});
                    }
                });
                probe.script().key(ESC);
                probe.gone();
            }
        }
    });
}

// The main window's strips: the group's comment above the file list and the
// totals at its foot, moved from a group of long texts to one of short ones.
void mainWindow(Probe& probe) {
    // SHORT sorts first: the fresh run goes straight to it, the other
    // passes LONG on its way back up.
    makeArchive(probe, "LIB/A_SHORT.ZIP", "Dry", {{"KICK.W01", waveBytes(), "Kick"}});
    makeArchive(probe, "LIB/B_LONG.ZIP", longComment('g'), {{"PAD.W01", waveBytes(), longComment('f')}});
    inProgram(probe, [&] {
        probe.mark();
        for (Texts texts : probe.sequence()) {
            probe.script().key(HOME).key(DOWN);
            if (texts == LONG) {
                probe.script().key(DOWN).wait(50).call([] {
                    library.fileCount = 2147483647;
                    library.totalFileK = 2147483647;
                    library.totalArchiveK = 2147483647;
                    library.freeK = 2147483647;
                    library.taggedCount = 70001;
                    library.taggedK = 2147483647;
                    if (Window* main = Window::topmost()) library.drawTotals(*main);
                });
            } else {
                probe.script().wait(50).call([] {
                    library.fileCount = 2;
                    library.totalFileK = 1;
                    library.totalArchiveK = 1;
                    library.freeK = 9;
                    library.taggedCount = 0;
                    library.taggedK = 0;
                    if (Window* main = Window::topmost()) library.drawTotals(*main);
                });
            }
            probe.look(texts);
        }
    });
}

// The preview window (Enter on a file) of the group's one file, its pitch
// window (Alt-P) and, when asked, its wave view (Alt-V).
void previewOf(Probe& probe, const std::string& shortFile, const std::string& shortBytes,
               const std::string& longFile, const std::string& longBytes, bool view) {
    makeArchive(probe, "LIB/A_SHORT.ZIP", "Dry", {{shortFile, shortBytes, ""}});
    makeArchive(probe, "LIB/B_LONG.ZIP", longComment('g'), {{longFile, longBytes, longComment('f')}});
    inProgram(probe, [&] {
        for (Texts texts : probe.sequence()) {
            probe.script().key(HOME).key(DOWN);
            if (texts == LONG) probe.script().key(DOWN);
            probe.script().key(TAB).wait(50);
            probe.mark();
            probe.script().key(ENTER).wait(50);
            probe.look(texts);
            probe.script().key(platform::altKeyCode('P')).wait(50);
            probe.look(texts);
            if (view) {
                probe.script().key(ESC).wait(50).key(platform::altKeyCode('V')).wait(50);
                probe.look(texts);
            }
            probe.script().key(ESC).wait(50).key(ESC).wait(50);
            probe.gone();
            probe.script().key(0x0F00);  // Shift-Tab
        }
    });
}

void previewWindows(Probe& probe) { previewOf(probe, "K.W01", waveBytes(), "PADPADPA.W01", waveBytes(), false); }

// A Typhoon wave: for the long texts a stereo 16-bit .A01 cut short, its
// loop from the first frame (the longest word the view has for it), on the
// highest root key; for the short ones a mono .C01 that plays once.
std::string typhoonBytes(Texts texts) {
    TyphoonWave wave;
    wave.channels = texts == LONG ? 2 : 1;
    wave.rate = texts == LONG ? 33333 : 25000;
    wave.bits = texts == LONG ? 16 : 12;
    const uint32_t frames = texts == LONG ? 40000 : 200;
    for (uint32_t i = 0; i < frames * wave.channels; ++i) wave.samples.push_back(int16_t((i * 7919 % 4096) * 16 - 32768));
    if (texts == LONG) {
        wave.looped = true;
        wave.loopStart = 1;
        wave.loopEnd = frames;
        wave.instrument.baseNote = 127;
    }
    std::vector<uint8_t> bytes;
    EXPECT_EQ(encodeTyphoonWave(wave, texts == LONG ? TYPHOON_PLAIN : TYPHOON_COMPRESSED, bytes), TYPHOON_ENCODED);
    if (texts == LONG) {
        // From the first frame, in the MARK chunk; and the last frames cut.
        const std::size_t mark = std::string(bytes.begin(), bytes.end()).find("MARK");
        bytes[mark + 8 + 2 + 2 + 3] = 0;
        bytes.resize(bytes.size() - 1000);
    }
    return std::string(bytes.begin(), bytes.end());
}

// The preview window of a Typhoon wave (taller, with three values more),
// its pitch window and its wave view.
void typhoonPreview(Probe& probe) {
    previewOf(probe, "K.C01", typhoonBytes(SHORT), "PADPADPA.A01", typhoonBytes(LONG), true);
}

// The pitch window without a sound device: it says why nothing sounds.
void pitchWindowWithoutSound(Probe& probe) {
    for (Texts texts : probe.sequence()) {
        probe.script().setAudioAvailable(false, texts == LONG ? LONG_REASON : SHORT_REASON);
        direct(probe, texts, [] { pitchWindow(); }, {ESC});
    }
}

// What keeps the library from showing, said in a box at start: a drive
// line of 10,000 characters. After Ok the main window is as it is without
// the box.
void startProblems(Probe& probe) {
    makeArchive(probe, "LIB/KICKS.ZIP", "Kicks", {{"KICK.W01", waveBytes(), "Kick"}});
    support::FrameCopy without;
    probe.script().wait(100).call([&] { without = support::copyFrame(); });
    inProgram(probe, [] {});
    for (Texts texts : probe.sequence()) {
        probe.again();
        const std::string entry = texts == LONG ? ";Q=/" + LONG_REASON.substr(0, 9996) : ";Q=/none";
        probe.markAs(without, 1);
        probe.look(texts);
        probe.script().key(ENTER);
        probe.gone();
        inProgram(probe, [] {}, entry);
    }
}

// Rename's dialog (R) on a file, a group and a directory: an 8.3 wave name
// in a group four directories of 8.3 names deep, and one letter at the root.
void renameDialog(Probe& probe) {
    makeArchive(probe, "LIB/ABCDEFGH.IJK/BCDEFGHI.JKL/CDEFGHIJ.KLM/DEFGHIJK.LMN/LONGNAME.ZIP", "Long",
                {{"ABCDEFGH.W64", waveBytes(), "Wave"}});
    makeArchive(probe, "LIB/G.ZIP", "Short", {{"A.W01", waveBytes(), "Wave"}});
    inProgram(probe, [&] {
        for (Texts texts : probe.sequence()) {
            // The tree: Root, the four directories, LONGNAME, G.
            probe.script().key(HOME);
            for (int i = 0; i < (texts == LONG ? 4 : 6); ++i) probe.script().key(DOWN);
            for (const bool fileList : {false, true}) {
                if (texts == LONG && !fileList) {
                    // The deepest directory first, then its group.
                    probe.script().wait(50);
                    probe.mark();
                    probe.script().key(0x1352).wait(50);
                    probe.look(texts);
                    probe.script().key(ESC);
                    probe.gone();
                    probe.script().key(DOWN);
                }
                if (fileList) probe.script().key(TAB);
                probe.script().wait(50);
                probe.mark();
                probe.script().key(0x1352).wait(50);  // R
                probe.look(texts);
                probe.script().key(ESC);
                probe.gone();
                if (fileList) probe.script().key(0x0F00);  // Shift-Tab
            }
        }
    });
}

// The setup view: a table of 64 entries, all of one name of the widest
// letters and all under other numbers, 32 voices of 32 timbres with names
// of control characters and the longest key names, faults in every file;
// then a setup of one wave, one voice and one timbre.
void setupView(Probe& probe) {
    for (Texts texts : probe.sequence()) {
        std::vector<std::pair<int, std::string>> entries;
        std::vector<std::string> files = {"MMMMMMMM.S01", "MMMMMMMM.V01"};
        std::vector<setupbytes::Voice> voices;
        std::vector<setupbytes::Timbre> timbres;
        if (texts == LONG) {
            for (int k = 0; k < 64; ++k) {
                entries.push_back({k, "MMMMMMMM"});
                files.push_back("MMMMMMMM.W" + std::to_string(10 + (k + 1) % 90));
            }
            for (int v = 0; v < 32; ++v) {
                setupbytes::Voice voice{std::string(10, char(v % 2 ? 0x01 : 'W')), {}};
                for (int r = 0; r < 32; ++r) voice.references.push_back({uint8_t(127 - r), 0x00, 0x00, 0});
                voices.push_back(voice);
            }
            for (int t = 0; t < 128; ++t) timbres.push_back({t, uint8_t(t % 2 ? 0x3F : 0xFE), 0x01});
        } else {
            entries.push_back({0, "K"});
            files = {"S.S01", "S.V01", "K.W01"};
            voices.push_back({"V", {{0, 0x4E, 0x4E, 0}}});
            timbres.push_back({0, 0, 0x4E});
        }
        const std::vector<uint8_t> table = setupbytes::s01(2, entries);
        std::vector<uint8_t> voiceFile = setupbytes::v01(2, voices, timbres);
        if (texts == LONG) voiceFile.resize(9000);  // a fault of its own as well
        const std::vector<uint8_t>* contents[3] = {&table, &voiceFile, nullptr};
        GroupSetup setup;
        readGroupSetup(setup, texts == LONG ? "MMMMMMMM" : "S", files, contents);
        if (texts == LONG) {
            // The voices read whole after all, to fill their list.
            const std::vector<uint8_t> whole = setupbytes::v01(2, voices, timbres);
            setup.voicesFile.read(whole.data(), whole.size());
            setup.voices.problem = SETUP_READ;
        }
        const SetupViewTexts view = setupViewTexts(setup, files, std::vector<int16_t>(files.size(), 32767));
        direct(probe, texts, [&] { setupViewWindow(view); }, {ESC});
    }
}

// The view of a Typhoon object: a voice of the longest name, the longest
// comment, a FORM of 300 chunks and 2,000 references of the widest letters
// to disks of the longest labels, none in its group; then a voice of one
// letter that refers to one wave of its group.
void typhoonObjectView(Probe& probe) {
    for (Texts texts : probe.sequence()) {
        std::vector<typhoonbytes::Ref> refs;
        std::vector<typhoonbytes::Bytes> chunks = {typhoonbytes::nameChunk(texts == LONG ? "WWWWWWWW" : "A"),
                                                   typhoonbytes::applChunk(0xFFFFFFFF)};
        std::vector<TyphoonItem> items;
        if (texts == LONG) {
            for (int i = 0; i < 300; ++i) chunks.push_back(typhoonbytes::chunk("WWWW", {}));
            for (int i = 0; i < 2000; ++i) refs.push_back({"WWWWWWWW", uint32_t(i), "WWWWWWWW"});
        } else {
            refs.push_back({"K", 7, ""});
            TyphoonItem wave;
            wave.file = "K.C01";
            wave.kind = TYPHOON_WAVE;
            wave.hasId = true;
            wave.id = 7;
            items.push_back(wave);
        }
        chunks.push_back(typhoonbytes::refsChunk(refs));
        const typhoonbytes::Bytes voice = typhoonbytes::form("TYPV", chunks);
        const std::string file = texts == LONG ? "WWWWWWWW.O99" : "A.O01";
        items.push_back(typhoonItem(file, voice));
        const ObjectViewTexts view =
            objectViewTexts(file, texts == LONG ? 32767 : 1, texts == LONG ? longComment('o') : "Pad", voice, items,
                            true, {file}, {texts == LONG ? int16_t(32767) : int16_t(1)});
        direct(probe, texts, [&] { objectViewWindow(view); }, {ESC});
    }
}

// The library most cases share: a group of short texts at the root and
// one of the longest, four directories of full 8.3 names deep, whose file is
// a copy of the short group's (for Find Duplicates). Drive A: is a folder
// that already holds both files (for Export's question) and a few more.
const char LONG_GROUP[] = "LONGNAME";
const char SHORT_GROUP[] = "G";
const char LONG_FILE[] = "ABCDEFGH.W64";
const char SHORT_FILE[] = "A.W01";
const char* groupFor(Texts texts) { return texts == LONG ? LONG_GROUP : SHORT_GROUP; }

void sharedLibrary(Probe& probe) {
    makeArchive(probe, "LIB/ABCDEFGH.IJK/BCDEFGHI.JKL/CDEFGHIJ.KLM/DEFGHIJK.LMN/LONGNAME.ZIP",
                longComment('g'), {{LONG_FILE, waveBytes(), longComment('f')}});
    makeArchive(probe, "LIB/G.ZIP", "Dry", {{SHORT_FILE, waveBytes(), "Kick"}});
    shell("mkdir -p '" + probe.path("FLOPPY") + "'");
    for (const char* name : {LONG_FILE, SHORT_FILE, "WARM PAD WITH A LONG TAIL.WAV", "B.TXT"})
        writeFile(probe.path("FLOPPY/") + name, "old");
}
std::string floppyDrive(Probe& probe) { return ";A=" + probe.path("FLOPPY") + ":720K"; }

// The program on the shared library, for the long texts and then the short
// ones: in the file list of that texts' group when asked, the screen
// marked, the steps that open the windows, look and close them, then the
// screen checked once they have gone.
void onSharedLibrary(Probe& probe, bool fileList, const std::function<void(Texts)>& steps,
                     const std::string& moreDrives = "") {
    sharedLibrary(probe);
    inProgram(probe, [&] {
        for (Texts texts : probe.sequence()) {
            if (fileList) {
                probe.select(groupFor(texts));
                probe.script().key(TAB);
            }
            probe.mark();
            steps(texts);
            probe.gone();
            if (fileList) probe.script().key(0x0F00);
        }
    }, moreDrives);
}

// Edit Comment (C) on a group, then on its file: the whole 65,535
// characters fetched into the field.
void editComment(Probe& probe) {
    sharedLibrary(probe);
    inProgram(probe, [&] {
        for (Texts texts : probe.sequence()) {
            probe.select(groupFor(texts));
            for (const bool fileList : {false, true}) {
                if (fileList) probe.script().key(TAB);
                probe.mark();
                probe.script().type("c").wait(50);
                probe.look(texts);
                probe.script().key(ESC);
                probe.gone();
                if (fileList) probe.script().key(0x0F00);
            }
        }
    });
}

// Find (F): the text dialog, with its longest text, and the hits.
void findWindows(Probe& probe) {
    onSharedLibrary(probe, false, [&](Texts texts) {
        probe.script().type("f").wait(50).type(texts == LONG ? "warm pad with a long tail f " : "k");
        probe.look(texts);
        probe.script().key(ENTER).wait(50);
        probe.look(texts);
        probe.script().key(ESC);
    });
}

// Find Duplicates (Ctrl-F): the sets, the long group's file among them.
void duplicatesWindow(Probe& probe) {
    onSharedLibrary(probe, false, [&](Texts texts) {
        probe.script().key(platform::ctrlKeyCode('F')).wait(100);
        probe.look(texts);
        probe.script().key(ESC);
    });
}

// Move (M) from the file list: the destination tree.
void moveDialog(Probe& probe) {
    onSharedLibrary(probe, true, [&](Texts texts) {
        probe.script().type("m").wait(50);
        probe.look(texts);
        probe.script().key(ESC);
    });
}

// Print Library (Ctrl-P): where the report went.
void printMessage(Probe& probe) {
    onSharedLibrary(probe, false, [&](Texts texts) {
        probe.script().key(platform::ctrlKeyCode('P')).wait(100);
        probe.look(texts);
        probe.script().key(ENTER);
    });
}

// Import (I): the drive dialog, then the files of A:, a long name among them.
void importDialogs(Probe& probe) {
    onSharedLibrary(probe, true, [&](Texts texts) {
        probe.script().type("i").wait(50);
        probe.look(texts);
        probe.script().key(ENTER).wait(50);
        probe.look(texts);
        probe.script().key(ESC);
    }, floppyDrive(probe));
}

// Export (E) of a file that A: holds already: the question names it.
void exportQuestion(Probe& probe) {
    onSharedLibrary(probe, true, [&](Texts texts) {
        probe.script().type("e").wait(50).key(ENTER).wait(50);
        probe.look(texts);
        probe.script().type("n").wait(50);
    }, floppyDrive(probe));
}

// Add (Ins): the choice, then the name dialog with its longest name typed.
void addDialogs(Probe& probe) {
    onSharedLibrary(probe, false, [&](Texts texts) {
        probe.script().key(0x52E0).wait(50);
        probe.look(texts);
        probe.script().key(platform::altKeyCode('D')).wait(50).type(texts == LONG ? "ABCDEFGH.IJK" : "A");
        probe.look(texts);
        probe.script().key(ESC);
    });
}

// Delete (Del) of a file: the question names it.
void deleteQuestion(Probe& probe) {
    onSharedLibrary(probe, true, [&](Texts texts) {
        probe.script().key(0x53E0).wait(50);
        probe.look(texts);
        probe.script().type("n").wait(50);
    });
}

// The wave view (Alt-V in the preview) of the long group's wave.
void waveView(Probe& probe) {
    sharedLibrary(probe);
    inProgram(probe, [&] {
        for (Texts texts : probe.sequence()) {
            probe.select(groupFor(texts));
            probe.script().key(TAB).key(ENTER).wait(50);
            probe.mark();
            probe.script().key(platform::altKeyCode('V')).wait(50);
            probe.look(texts);
            probe.script().key(ESC);
            probe.gone();
            probe.script().key(ESC).wait(50).key(0x0F00);
        }
    });
}

// A wave our writer writes that plays once: a sine of 100 samples a period
// with a little of the next harmonic, count samples.
std::string sineWave(std::size_t count) {
    Tx16wWave wave;
    for (std::size_t i = 0; i < count; ++i)
        wave.samples.push_back(int16_t(std::lround(1200 * std::sin(i * 2 * M_PI / 100) + 200 * std::sin(i * 4 * M_PI / 100))));
    std::vector<uint8_t> bytes;
    EXPECT_EQ(encodeTx16w(wave, bytes), WAVE_ENCODED);
    return std::string(bytes.begin(), bytes.end());
}

// For the loop's windows: the long group holds all 64 wave numbers (for
// Auto Loop three), its last the longest wave there is, with the longest
// comment; the short one a short wave that loops (editable), or one too
// short to (for Auto Loop, which then changes nothing of it).
void loopLibrary(Probe& probe, bool shortLoops) {
    std::vector<Entry> all;
    // Auto Loop reads every tagged file through the archiver: a few do.
    for (int n = 1; n < (shortLoops ? 64 : 3); ++n) {
        char name[24];
        std::snprintf(name, sizeof name, "ABCDEFGH.W%02d", n);
        all.push_back({name, waveBytes(), "Short"});
    }
    all.push_back({LONG_FILE, sineWave(WAVE_MAX_SAMPLES), longComment('f')});
    makeArchive(probe, "LIB/ABCDEFGH.IJK/BCDEFGHI.JKL/CDEFGHIJ.KLM/DEFGHIJK.LMN/LONGNAME.ZIP", longComment('g'), all);
    makeArchive(probe, "LIB/G.ZIP", "Dry", {{SHORT_FILE, shortLoops ? sineWave(2000) : waveBytes(), "Kick"}});
}

// The wave view's loop windows, over the view of a wave whose loop was
// moved: Find Loop (the longest wave: six-digit ranges and loops), Crossfade
// Loop, and Keep's question (the long group has no number free for a new
// wave, and asks with two buttons).
void loopWindows(Probe& probe) {
    loopLibrary(probe, true);
    inProgram(probe, [&] {
        for (Texts texts : probe.sequence()) {
            probe.select(groupFor(texts));
            probe.script().key(TAB).key(END).key(ENTER).wait(50).key(platform::altKeyCode('V')).wait(100);
            probe.script().key(0x4BE0).wait(50);  // Left: the start one sample back
            probe.mark();
            probe.script().key(platform::altKeyCode('F')).wait(200);
            probe.look(texts);
            probe.script().key(ESC).wait(50);
            probe.mark();
            probe.script().key(platform::altKeyCode('C')).wait(50);
            probe.look(texts);
            probe.script().key(ESC);
            probe.gone();
            probe.script().key(platform::altKeyCode('K')).wait(50);
            probe.look(texts);
            probe.script().key(ESC);
            probe.gone();
            probe.script().key(ESC).wait(50).key(ESC).wait(50).key(0x0F00);
        }
    });
}

// Auto Loop Tagged (Ctrl-A) on a tagged group: its choices, its progress,
// and the report (lines of the deepest group, cut at the front, and the
// note of a long wave's range; one line of a wave too short to loop).
void autoLoopWindows(Probe& probe) {
    loopLibrary(probe, false);
    inProgram(probe, [&] {
        for (Texts texts : probe.sequence()) {
            probe.select(groupFor(texts));
            probe.script().type("t");
            probe.mark();
            probe.script().key(platform::ctrlKeyCode('A')).wait(50);
            probe.look(texts);
            probe.lookWhenShown(texts, "Looping");
            probe.script().key(ENTER).wait(500);
            probe.endLookWhenShown();
            probe.look(texts);
            probe.script().key(ESC).wait(50).type("u");
        }
    });
}

// Change Disk (Ctrl-D) on a set of two images, one with the longest label.
void changeDisk(Probe& probe) {
    shell("mkdir -p '" + probe.path("STICK") + "' && mkfs.fat -C -n ABCDEFGHIJK '" + probe.path("STICK/DSKA0000.IMG") +
          "' 720 >/dev/null && mkfs.fat -C -n A '" + probe.path("STICK/DSKA0001.IMG") + "' 720 >/dev/null");
    onSharedLibrary(probe, false, [&](Texts texts) {
        probe.script().key(platform::ctrlKeyCode('D')).wait(50);
        probe.look(texts);
        probe.script().key(ESC);
    }, ";B=" + probe.path("STICK") + "/DSKA*.IMG");
}

// A command on the current file of the long or the short group: its
// progress window, looked at once it shows text; keys start the command
// and answer it. With gone the screen is checked once it has closed.
void fileProgress(Probe& probe, const char* text, const std::function<void(platform::HeadlessHost&, Texts)>& keys,
                  bool gone, const std::string& moreDrives = "") {
    inProgram(probe, [&] {
        for (Texts texts : probe.sequence()) {
            probe.select(groupFor(texts));
            probe.script().key(TAB);
            probe.mark();
            probe.lookWhenShown(texts, text);
            keys(probe.script(), texts);
            probe.endLookWhenShown();
            if (gone) probe.gone();
            probe.script().key(0x0F00);
        }
    }, moreDrives);
}

// Change Disk's label dialog (Alt-L) on a Typhoon stick whose first image
// is the system disk with the longest label, over the second image, the
// field full; its refusal of a label another image has; then on a stock
// image of a one-letter label.
void diskLabel(Probe& probe) {
    sharedLibrary(probe);
    const std::string stick = probe.path("STICK");
    shell("rm -rf '" + stick + "' '" + probe.path("KIT.IMG") + "' && mkdir -p '" + stick +
          "' && mkfs.fat -C -n ABCDEFGHIJK '" + stick + "/DSKA0000.IMG' 720 >/dev/null && "
          "printf 'Y LM T8W' | dd of='" + stick + "/DSKA0000.IMG' bs=1 seek=3 conv=notrunc status=none && "
          "mkfs.fat -C -n WWWWWWWW '" + stick + "/DSKA0001.IMG' 720 >/dev/null && "
          "mkfs.fat -C -n MMMMMMMM '" + stick + "/DSKA0002.IMG' 720 >/dev/null && "
          "mkfs.fat -C -n A '" + probe.path("KIT.IMG") + "' 720 >/dev/null");
    inProgram(probe, [&] {
        for (Texts texts : probe.sequence()) {
            // The drive dialog's choice: B: (the stick) or D: (the image).
            probe.script().call([texts] {
                char names[MAX_DRIVES][3];
                const int count = listDrives(names);
                for (int i = 0; i < count; ++i)
                    if (names[i][0] == (texts == LONG ? 'B' : 'D')) driveChoice = int16_t(i + 1);
            });
            probe.script().key(platform::ctrlKeyCode('D')).wait(50);
            if (texts == LONG) {
                // The stick: the second disk, its label given to the third.
                probe.script().key(ENTER).wait(50).key(DOWN).key(DOWN).wait(20);
                probe.mark();
                probe.script().key(platform::altKeyCode('L')).wait(50);
                probe.look(texts);
                probe.script().key(END);
                for (int i = 0; i < 11; ++i) probe.script().key(0x0E08);
                probe.script().type("WWWWWWWW").key(platform::altKeyCode('O')).wait(50);
                probe.look(texts);
                probe.script().key(ENTER).wait(50);
            } else {
                probe.script().key(ENTER).wait(50);
                probe.mark();
                probe.script().key(platform::altKeyCode('L')).wait(50);
                probe.look(texts);
                probe.script().key(ESC).wait(50);
            }
            probe.gone();
            probe.script().key(ESC).wait(50);
        }
    }, ";B=" + stick + "/DSKA*.IMG;D=" + probe.path("KIT.IMG"));
}

// Export's progress window, seen while the file goes onto A:.
void exportProgress(Probe& probe) {
    sharedLibrary(probe);
    fileProgress(probe, "Exporting",
                 [](platform::HeadlessHost& h, Texts) { h.type("e").wait(50).key(ENTER).wait(50).type("y").wait(100); },
                 true, floppyDrive(probe));
}

// Log Library's window (Ctrl-L), seen as the run starts.
void logWindow(Probe& probe) {
    sharedLibrary(probe);
    inProgram(probe, [&] {
        for (Texts texts : probe.sequence()) {
            probe.mark();
            probe.lookWhenShown(texts, "Logging Library");
            probe.script().key(platform::ctrlKeyCode('L')).wait(100);
            probe.endLookWhenShown();
        }
    });
}

// Import of a WAV from A: (I, T on it, Copy): the conversion dialog, then
// the progress window while it becomes a wave. The library changes, so
// nothing is said of the screen once the windows have gone.
void convertAndImport(Probe& probe) {
    sharedLibrary(probe);
    shell("sox -n -r 44100 -c 1 -b 16 '" + probe.path("FLOPPY/WARM PAD WITH A LONG TAIL.WAV") +
          "' synth 0.05 sine 440 2>&1");
    inProgram(probe, [&] {
        for (Texts texts : probe.sequence()) {
            probe.select(groupFor(texts));
            probe.script().key(TAB);
            probe.mark();
            probe.script().type("i").wait(50).key(ENTER).wait(50).key(END).type("t").wait(20);
            probe.script().key(platform::altKeyCode('O')).wait(50);
            probe.look(texts);
            probe.lookWhenShown(texts, "Converting");
            probe.script().key(ENTER).wait(200);
            probe.endLookWhenShown();
            probe.script().key(0x0F00);
        }
    }, floppyDrive(probe));
}

// Export as WAV (W) of a file onto A:: its progress window.
void exportWavProgress(Probe& probe) {
    sharedLibrary(probe);
    fileProgress(probe, "Exporting",
                 [&probe](platform::HeadlessHost& h, Texts) {
                     h.call([&probe] { shell("rm -f '" + probe.path("FLOPPY") + "'/*.WAV"); });
                     h.type("w").wait(50).key(ENTER).wait(200);
                 },
                 true, floppyDrive(probe));
}

// Convert to Typhoon (Y) of the current file, a wave looped from its first
// sample: its progress window while the wave is read and named, then the
// word that its loop was moved, with the new wave's name. The library
// changes, so nothing is said of the screen once they have gone.
void convertToTyphoonProgress(Probe& probe) {
    std::string looped = waveBytes();
    looped[22] = char(WAVE_FORMAT_LOOPED);
    looped[24] = 0;   // no attack: the loop is all 96 samples
    looped[27] = 96;
    makeArchive(probe, "LIB/ABCDEFGH.IJK/BCDEFGHI.JKL/CDEFGHIJ.KLM/DEFGHIJK.LMN/LONGNAME.ZIP", longComment('g'),
                {{LONG_FILE, looped, longComment('f')}});
    makeArchive(probe, "LIB/G.ZIP", "Dry", {{SHORT_FILE, looped, "Kick"}});
    fileProgress(probe, "Reading",
                 [&probe](platform::HeadlessHost& h, Texts texts) {
                     h.type("y").wait(200);
                     probe.look(texts);
                     h.key(ENTER).wait(50);
                 },
                 false);
}

const WindowCase WINDOWS[] = {
    {"MessageBox", messageBoxes},
    {"TitledMessageBox", titledMessageBoxes},
    {"ChoiceBox", choiceBoxes},
    {"PullDowns", pullDowns},
    {"MainWindow", mainWindow},
    {"PreviewAndPitch", previewWindows},
    {"TyphoonPreview", typhoonPreview},
    {"PitchWithoutSound", pitchWindowWithoutSound},
    {"StartProblems", startProblems},
    {"RenameDialog", renameDialog},
    {"SetupView", setupView},
    {"TyphoonObjectView", typhoonObjectView},
    {"EditComment", editComment},
    {"Find", findWindows},
    {"FindDuplicates", duplicatesWindow},
    {"Move", moveDialog},
    {"Print", printMessage},
    {"Import", importDialogs},
    {"ExportQuestion", exportQuestion},
    {"Add", addDialogs},
    {"Delete", deleteQuestion},
    {"WaveView", waveView},
    {"ChangeDisk", changeDisk},
    {"DiskLabel", diskLabel},
    {"ExportProgress", exportProgress},
    {"LogLibrary", logWindow},
    {"ConvertAndImport", convertAndImport},
    {"ExportAsWav", exportWavProgress},
    {"LoopWindows", loopWindows},
    {"AutoLoopTagged", autoLoopWindows},
    {"ConvertToTyphoon", convertToTyphoonProgress},
};

TEST_P(EveryWindow, StaysInItsFrameAndLeavesNothingOfALongText) {
    const WindowCase& c = GetParam();
    // The short texts alone first, then the long ones and the short after
    // them: the two pictures of the short texts must be the same.
    Probe fresh(*this, {SHORT}, std::string(c.name) + "-alone");
    c.show(fresh);
    ASSERT_GT(fresh.looks(), 0) << "the case looked at nothing";
    again();
    Probe both(*this, {LONG, SHORT}, c.name);
    c.show(both);
    ASSERT_GT(both.looks(), fresh.looks());
    EXPECT_EQ(support::describeDifference(fresh.shortPicture(), both.shortPicture()), "")
        << c.name << ": the short texts after the long ones do not show as they do alone";
}

INSTANTIATE_TEST_SUITE_P(Windows, EveryWindow, ::testing::ValuesIn(WINDOWS),
                         [](const ::testing::TestParamInfo<WindowCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace apptest
