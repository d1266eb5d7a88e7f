#pragma once
// SHA-1 (FIPS 180-1), for the MySQL password token.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "providers/mysql/BlockHash.h"

namespace vantrelo {

class TSha1 : public TBlockHash<TSha1> {
public:
    static constexpr std::size_t DigestSize = 20;
    using TDigest = std::array<std::uint8_t, DigestSize>;

    TSha1() { Reset(); }
    void Reset();
    using TBlockHash::Update;
    void Update(std::string_view bytes) { Update(bytes.data(), bytes.size()); }
    TDigest Final();  // the object starts over afterwards

    static TDigest Digest(const void* data, std::size_t length);
    static TDigest Digest(std::string_view bytes) { return Digest(bytes.data(), bytes.size()); }

private:
    friend class TBlockHash<TSha1>;
    void Transform(const std::uint8_t* block);

    std::uint32_t FState[5];
};

} // namespace vantrelo
