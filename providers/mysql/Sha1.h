#pragma once
// SHA-1 (FIPS 180-1), for the MySQL password token.
#include "providers/mysql/BlockHash.h"

namespace vantrelo {

class TSha1 : public TBlockHash<TSha1, 5> {
public:
    static constexpr std::uint32_t InitialState[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    static void Transform(std::uint32_t* state, const std::uint8_t* block);
};

} // namespace vantrelo
