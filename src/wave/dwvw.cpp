#include "wave/dwvw.h"

#include <bit>

// What libsndfile's decoder showed us where the format's description leaves
// room: bits are read most significant first; both sign bits are 0 for up
// and 1 for down; the width wraps (from 11, +1 gives 0; from 0, -1 gives 11
// and -6 gives 6), and so does the sample (2047 + 1 gives -2048); the extra
// bit comes after the sign, only at width bits - 1 and only after lower
// bits that are all ones, whichever the sign. At 12 bits a difference is
// thus one of -2048..2047, and -2048 is 2047 with the extra bit set.

namespace {

// One sample's code: the width change and the difference, as up to two
// runs of bits (the change's run of zeros may be 12 long at 24 bits, so
// the parts are kept apart to stay within 64 bits).
struct Code {
    uint32_t changeBits;  // the change's run, terminator and sign
    int changeLength;
    uint64_t deltaBits;   // the difference's lower bits, sign and extra bit
    int deltaLength;
};

class Coder {
public:
    explicit Coder(int bits)
        : bits_(bits), half_(bits / 2), top_(int64_t(1) << (bits - 1)), mask_((int64_t(1) << bits) - 1) {}

    Code next(int32_t sample) {
        // The difference modulo 2^bits, within -2^(bits-1)..2^(bits-1)-1.
        int64_t delta = ((int64_t(sample) - last_ + top_) & mask_) - top_;
        last_ = sample;
        const uint64_t magnitude = uint64_t(delta < 0 ? -delta : delta);
        // 2^(bits-1) is written at the widest width, with the extra bit.
        const int width = std::min(int(std::bit_width(magnitude)), bits_ - 1);

        Code code{};
        int change = width - width_;
        if (change > half_) change -= bits_;
        if (change < -half_) change += bits_;  // -half_ and half_ make the same change
        width_ = width;
        const int run = change < 0 ? -change : change;
        // The run's zeros come first and stay zero.
        if (run != half_) code.changeBits = 1, code.changeLength = run + 1;
        else code.changeLength = run;
        if (change != 0) {
            code.changeBits = code.changeBits << 1 | (change < 0 ? 1u : 0u);
            ++code.changeLength;
        }
        if (width == 0) return code;

        const uint64_t lowMask = (uint64_t(1) << (width - 1)) - 1;
        const bool full = magnitude == uint64_t(top_);  // only at bits - 1
        const uint64_t low = full ? lowMask : magnitude & lowMask;
        code.deltaBits = low << 1 | (delta < 0 ? 1u : 0u);
        code.deltaLength = width;
        if (width == bits_ - 1 && low == lowMask) {
            code.deltaBits = code.deltaBits << 1 | (full ? 1u : 0u);
            ++code.deltaLength;
        }
        return code;
    }

private:
    int bits_;
    int half_;
    int64_t top_;
    int64_t mask_;
    int width_ = 0;
    int64_t last_ = 0;
};

// Bits written most significant first through a 64-bit accumulator.
class BitWriter {
public:
    explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}

    // Up to 32 bits at a time (a code's part is at most 24 long).
    void put(uint64_t value, int length) {
        if (filled_ + length <= 64) {
            acc_ = acc_ << length | value;
            filled_ += length;
            if (filled_ == 64) flush64();
            return;
        }
        const int rest = filled_ + length - 64;
        acc_ = acc_ << (64 - filled_) | value >> rest;
        flush64();
        acc_ = value & ((uint64_t(1) << rest) - 1);
        filled_ = rest;
    }

    // Zero bits up to a whole 16-bit word, and what is left written out.
    void finish() {
        const int pad = (16 - filled_ % 16) % 16;
        if (pad) put(0, pad);
        for (int shift = filled_ - 8; shift >= 0; shift -= 8) out_.push_back(uint8_t(acc_ >> shift));
        filled_ = 0;
        acc_ = 0;
    }

private:
    void flush64() {
        for (int shift = 56; shift >= 0; shift -= 8) out_.push_back(uint8_t(acc_ >> shift));
        filled_ = 0;
        acc_ = 0;
    }

    std::vector<uint8_t>& out_;
    uint64_t acc_ = 0;
    int filled_ = 0;
};

}  // namespace

void dwvwEncode(const int32_t* samples, std::size_t count, int bits, std::vector<uint8_t>& out) {
    Coder coder(bits);
    BitWriter writer(out);
    // Most codes are short: a sample's worth of bytes is a fair first guess.
    out.reserve(out.size() + count * std::size_t(bits) / 8 + 8);
    for (std::size_t i = 0; i < count; ++i) {
        const Code code = coder.next(samples[i]);
        writer.put(code.changeBits, code.changeLength);
        if (code.deltaLength) writer.put(code.deltaBits, code.deltaLength);
    }
    writer.finish();
}

uint64_t dwvwStreamBits(const int32_t* samples, std::size_t count, int bits) {
    uint64_t used = 0;
    dwvwSamplesWithin(samples, count, bits, UINT64_MAX, used);
    return used;
}

std::size_t dwvwSamplesWithin(const int32_t* samples, std::size_t count, int bits, uint64_t available,
                              uint64_t& used) {
    Coder coder(bits);
    used = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const Code code = coder.next(samples[i]);
        const uint64_t length = uint64_t(code.changeLength + code.deltaLength);
        if (length > available - used) return i;
        used += length;
    }
    return count;
}
