/*
 * Compresses one 64-byte block into the five-word SHA-1 state, as the per-block step for
 * TBlockHash. The block is read as sixteen big-endian words and the 80-round result is added into
 * the state.
 */
#include "providers/mysql/Sha1.h"

namespace vantrelo {
namespace {

// Only called with n of 1, 5 or 30. An n of 0 would shift by 32, which is undefined for a 32-bit
// value.
constexpr std::uint32_t Rotl(std::uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

} // namespace

void TSha1::Transform(std::uint32_t* state, const std::uint8_t* block) {
    std::uint32_t w[80];
    for (int i = 0; i < 16; ++i) w[i] = LoadBE32(block + 4 * i);
    // Each round word depends on four earlier ones, so the schedule must be filled upward from 16.
    for (int i = 16; i < 80; ++i) w[i] = Rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);

    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    for (int i = 0; i < 80; ++i) {
        std::uint32_t f, k;
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDC;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        std::uint32_t t = Rotl(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = Rotl(b, 30);
        b = a;
        a = t;
    }
    // Adding rather than replacing carries earlier blocks into the state; unsigned arithmetic
    // wraps modulo 2^32.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}

} // namespace vantrelo
