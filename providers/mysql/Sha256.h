#pragma once
// SHA-256 (FIPS 180-4), for the caching_sha2_password login.
#include "providers/mysql/BlockHash.h"

namespace vantrelo {

class TSha256 : public TBlockHash<TSha256, 8> {
public:
    // The first 32 bits of the fractional parts of the square roots of the first 8 primes.
    static constexpr std::uint32_t InitialState[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                                      0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    static void Transform(std::uint32_t* state, const std::uint8_t* block);
};

} // namespace vantrelo
