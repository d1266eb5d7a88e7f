#pragma once
// SHA-256 (FIPS 180-4), for the caching_sha2_password login.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "providers/mysql/BlockHash.h"

namespace vantrelo {

class TSha256 : public TBlockHash<TSha256> {
public:
    static constexpr std::size_t DigestSize = 32;
    using TDigest = std::array<std::uint8_t, DigestSize>;

    TSha256() { Reset(); }
    void Reset();
    using TBlockHash::Update;
    void Update(std::string_view bytes) { Update(bytes.data(), bytes.size()); }
    TDigest Final();  // the object starts over afterwards

    static TDigest Digest(const void* data, std::size_t length);
    static TDigest Digest(std::string_view bytes) { return Digest(bytes.data(), bytes.size()); }

private:
    friend class TBlockHash<TSha256>;
    void Transform(const std::uint8_t* block);

    std::uint32_t FState[8];
};

} // namespace vantrelo
