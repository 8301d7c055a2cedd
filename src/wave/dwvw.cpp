#include "wave/dwvw.h"

#include <bit>
#include <cstring>

// What libsndfile's decoder showed us where the format's description leaves
// room: bits are read most significant first; both sign bits are 0 for up
// and 1 for down; the width wraps (from 11, +1 gives 0; from 0, -1 gives 11
// and -6 gives 6), and so does the sample (2047 + 1 gives -2048); the extra
// bit comes after the sign, only at width bits - 1 and only after lower
// bits that are all ones, whichever the sign. At 12 bits a difference is
// thus one of -2048..2047, and -2048 is written as -2047 with the extra bit
// set.

namespace {

// The coding of one channel, a sample at a time: its last sample and word
// width, and the code of the change from every width to every other.
class Coder {
public:
    explicit Coder(int bits)
        : bits_(bits), top_(int64_t(1) << (bits - 1)), mask_((int64_t(1) << bits) - 1),
          lowMask_((uint64_t(1) << (bits - 2)) - 1) {
        const int half = bits / 2;
        for (int from = 0; from < bits; ++from)
            for (int to = 0; to < bits; ++to) {
                // The shorter way round; half and -half make the same
                // change, and half is written.
                int change = to - from;
                if (change > half) change -= bits;
                else if (change <= -half) change += bits;
                const int run = change < 0 ? -change : change;
                // The run's zeros, a 1 unless the run is the longest, a
                // sign unless there is no change.
                Change& code = changes_[from * bits + to];
                if (change == 0) code = {1, 1};
                else if (run != half) code = {uint32_t(2 | (change < 0)), run + 2};
                else code = {uint32_t(change < 0), run + 1};
            }
    }

    // The next sample's code, right-aligned in bits, and its length.
    int next(int32_t sample, uint64_t& bits) {
        uint64_t magnitude;
        bool negative;
        const int width = step(sample, magnitude, negative);
        const Change& change = changes_[from_];
        // The lower width - 1 bits of the magnitude and the sign: nothing
        // at width 0, where both are 0.
        const uint64_t low = magnitude & (((uint64_t(1) << width) >> 1) - 1);
        bits = (uint64_t(change.bits) << width) | (low << 1) | uint64_t(negative);
        int length = change.length + width;
        // At the widest width all ones take the extra bit; 2^(bits-1) has
        // lower bits of 0 and a magnitude bit beyond them: all ones, and 1.
        if (width == bits_ - 1) {
            const bool full = magnitude == uint64_t(top_);
            if (full) bits |= lowMask_ << 1;
            if (full || low == lowMask_) {
                bits = (bits << 1) | uint64_t(full);
                ++length;
            }
        }
        return length;
    }

    // The next sample's code's length alone.
    int length(int32_t sample) {
        uint64_t magnitude;
        bool negative;
        const int width = step(sample, magnitude, negative);
        const bool extra = width == bits_ - 1 && ((magnitude & lowMask_) == lowMask_ || magnitude == uint64_t(top_));
        return changes_[from_].length + width + int(extra);
    }

private:
    // Moves on to the sample: its difference's magnitude and sign, its
    // width, and in from_ the change's place in the table.
    int step(int32_t sample, uint64_t& magnitude, bool& negative) {
        // The difference modulo 2^bits, within -2^(bits-1)..2^(bits-1)-1.
        const int64_t delta = ((int64_t(sample) - last_ + top_) & mask_) - top_;
        last_ = sample;
        negative = delta < 0;
        magnitude = uint64_t(negative ? -delta : delta);
        // 2^(bits-1) is written at the widest width, with the extra bit.
        const int width = std::min(int(std::bit_width(magnitude | 1)) - int(magnitude == 0), bits_ - 1);
        from_ = width_ * bits_ + width;
        width_ = width;
        return width;
    }

    struct Change {
        uint32_t bits;
        int length;
    };
    int bits_;
    int64_t top_;
    int64_t mask_;
    uint64_t lowMask_;  // the lower bits at the widest width
    int width_ = 0;
    int from_ = 0;
    int64_t last_ = 0;
    Change changes_[DWVW_MAX_BITS * DWVW_MAX_BITS];
};

// Bits written most significant first into room made beforehand (and 8
// bytes beyond): the bits not yet written wait at the top of a word, which
// is stored whole after every code, and moved on by the bytes it filled.
class BitWriter {
public:
    explicit BitWriter(uint8_t* out) : out_(out) {}

    // Up to 57 bits at a time (a code is at most 37 long).
    void put(uint64_t value, int length) {
        filled_ += length;
        acc_ |= value << (64 - filled_);
        store(acc_);
        const int bytes = filled_ >> 3;
        out_ += bytes;
        acc_ <<= 8 * bytes;
        filled_ &= 7;
    }

    // Zero bits up to a whole 16-bit word; the end of what was written.
    uint8_t* finish(const uint8_t* start) {
        std::size_t end = std::size_t(out_ - start) + (filled_ ? 1 : 0);
        end += end & 1;
        if (filled_) store(acc_);
        return const_cast<uint8_t*>(start) + end;
    }

private:
    void store(uint64_t word) {
        if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
        std::memcpy(out_, &word, sizeof word);
    }

    uint8_t* out_;
    uint64_t acc_ = 0;  // filled_ bits from the top
    int filled_ = 0;
};

}  // namespace

void dwvwEncode(const int32_t* samples, std::size_t count, int bits, std::vector<uint8_t>& out) {
    // No code is longer than a width change of bits / 2 with its sign and
    // the widest difference with its sign and the extra bit.
    const std::size_t start = out.size();
    out.resize(start + (count * std::size_t(bits / 2 + 1 + bits + 1) + 7) / 8 + 16);
    Coder coder(bits);
    uint8_t* const begin = out.data() + start;
    BitWriter writer(begin);
    std::size_t i = 0;
    // Two codes at a time where two fit in what put takes (at 16 bits
    // and fewer, a code is at most 25 bits long): half the steps through
    // the writer, whose every step waits for the one before.
    if (bits <= 16) {
        for (; i + 2 <= count; i += 2) {
            uint64_t first, second;
            const int firstLength = coder.next(samples[i], first);
            const int secondLength = coder.next(samples[i + 1], second);
            writer.put(first << secondLength | second, firstLength + secondLength);
        }
    }
    for (; i < count; ++i) {
        uint64_t code;
        const int length = coder.next(samples[i], code);
        writer.put(code, length);
    }
    out.resize(start + std::size_t(writer.finish(begin) - begin));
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
        const uint64_t length = uint64_t(coder.length(samples[i]));
        if (length > available - used) return i;
        used += length;
    }
    return count;
}
