#pragma once
// DWVW ("Delta With Variable Word Width") bit streams, one channel each, as
// the Typhoon's compressed waves hold them. Our own encoder; decoding is left
// to libsndfile (see typhoon_wave.cpp).
//
// A stream codes each sample as its difference from the one before (the
// first from 0), modulo 2^bits, in two parts, most significant bit first:
//
//  1. the change of the word width (the bits the difference needs, 0 to
//     bits - 1, starting at 0): as many 0s as its magnitude, a 1 ending the
//     run unless the magnitude is bits / 2 (the largest), then a sign bit
//     (0 up, 1 down) when the change is not 0; the width wraps modulo bits;
//  2. the difference, when the width is not 0: its magnitude's width - 1
//     lower bits (the top bit is implied), then its sign (0 positive, 1
//     negative). At the widest width, bits - 1, a magnitude whose lower bits
//     are all ones takes one more bit that adds one to it: that is how the
//     one difference of 2^(bits - 1) (-2048 at 12 bits) is written.
//
// Each channel's stream ends with zero bits up to a whole 16-bit word, so
// that the next channel's starts on one.

#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr int DWVW_MIN_BITS = 2;
inline constexpr int DWVW_MAX_BITS = 24;

// Appends the stream of one channel of native samples (sign-extended
// integers of the given even bit depth; anything beyond it is taken modulo
// 2^bits, as the decoder wraps) to out, padded to a whole 16-bit word.
void dwvwEncode(const int32_t* samples, std::size_t count, int bits, std::vector<uint8_t>& out);

// The length in bits of that stream before its padding.
uint64_t dwvwStreamBits(const int32_t* samples, std::size_t count, int bits);

// How many of the first samples a stream of available bits holds whole:
// the largest n whose codes fit, their bits in used.
std::size_t dwvwSamplesWithin(const int32_t* samples, std::size_t count, int bits, uint64_t available,
                              uint64_t& used);

// The bytes a stream of so many bits takes with its padding.
inline std::size_t dwvwPaddedBytes(uint64_t bits) { return std::size_t((bits + 15) / 16 * 2); }
