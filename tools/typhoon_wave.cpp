// typhoon-wave: writes a Typhoon wave with the program's own writer, for
// the demo library (scripts/make-demo-library) and by hand.
//
//   typhoon-wave IN OUT [--rate HZ] [--loop FRAME] [--root NOTE]
//
// IN is a stock wave (NAME.W##), made into a Typhoon wave as Convert to
// Typhoon makes it, or an audio file, made into one as Import's "Typhoon
// wave" makes it (at --rate, one of 50000, 33333, 25000, 16666; 33333 when
// not given; stereo kept at 33333 Hz; no dither). --loop loops the wave
// from that frame to its end; --root sets its root key (a MIDI note). OUT
// ending in .A## is written plain (AIFF), any other name as .C## (AIFF-C,
// DWVW). Exit status 0, or 1 with the reason on standard error.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "wave/convert.h"
#include "wave/tx16w.h"
#include "wave/typhoon_wave.h"
#include "wave/wave_name.h"

namespace {

int fail(const std::string& why) {
    std::fprintf(stderr, "typhoon-wave: %s\n", why.c_str());
    return 1;
}

bool readFile(const char* path, std::vector<uint8_t>& bytes) {
    std::FILE* file = std::fopen(path, "rb");
    if (!file) return false;
    uint8_t chunk[16384];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    const bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

bool number(const char* text, long low, long high, long& out) {
    char* end = nullptr;
    out = std::strtol(text, &end, 10);
    return *text && end && !*end && out >= low && out <= high;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return fail("usage: typhoon-wave IN OUT [--rate HZ] [--loop FRAME] [--root NOTE]");
    const char* in = argv[1];
    const char* out = argv[2];
    long rate = TYPHOON_STEREO_RATE, loop = -1, root = -1;
    for (int i = 3; i < argc; i += 2) {
        if (i + 1 >= argc) return fail(std::string(argv[i]) + " needs a value");
        const std::string option = argv[i];
        bool ok = false;
        if (option == "--rate") ok = number(argv[i + 1], 1, 100000, rate) && typhoonRate(double(rate)) != 0;
        else if (option == "--loop") ok = number(argv[i + 1], 1, TYPHOON_MAX_FRAMES, loop);
        else if (option == "--root") ok = number(argv[i + 1], 0, 127, root);
        else return fail("unknown option " + option);
        if (!ok) return fail("bad value for " + option + ": " + argv[i + 1]);
    }

    std::vector<uint8_t> bytes;
    if (!readFile(in, bytes)) return fail(std::string("cannot read ") + in);
    TyphoonWave wave;
    Tx16wWave stock;
    if (decodeTx16w(bytes.data(), bytes.size(), stock)) {
        typhoonFromTx16w(stock, wave);
    } else {
        std::FILE* file = std::fopen(in, "rb");
        if (!file) return fail(std::string("cannot read ") + in);
        ConvertOptions options;
        options.typhoon = true;
        options.typhoonRate = uint16_t(rate);
        options.dither = false;
        uint32_t length = 0;
        const ConvertResult result = convertAudioToTyphoon(file, options, wave, length);
        std::fclose(file);
        if (result != CONVERT_DONE) return fail(std::string(in) + ": not converted (result " + std::to_string(result) + ")");
    }
    if (loop >= 0) {
        wave.looped = true;
        wave.loopStart = uint32_t(loop);
        wave.loopEnd = wave.frames();
    }
    if (root >= 0) wave.instrument.baseNote = uint8_t(root);
    TyphoonFormat format = TYPHOON_COMPRESSED;
    const char* slash = std::strrchr(out, '/');
    if (!isTyphoonWaveName(slash ? slash + 1 : out, &format)) format = TYPHOON_COMPRESSED;
    std::vector<uint8_t> file;
    const TyphoonEncodeResult encoded = encodeTyphoonWave(wave, format, file);
    if (encoded != TYPHOON_ENCODED) return fail(std::string(in) + ": " + typhoonLimitText(encoded));
    std::FILE* target = std::fopen(out, "wb");
    if (!target) return fail(std::string("cannot write ") + out);
    const bool written = std::fwrite(file.data(), 1, file.size(), target) == file.size();
    if (std::fclose(target) != 0 || !written) return fail(std::string("cannot write ") + out);
    return 0;
}
