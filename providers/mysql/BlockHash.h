#pragma once
// What SHA-1 and SHA-256 share: the message cut into 64-byte blocks, the last block padded
// with 0x80, zeros and the message length in bits (big-endian), and the digest written out as
// the big-endian words of the state. The hash supplies its initial state (Reset) and
// Transform(block).
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace vantrelo {

template <class THash, std::size_t StateWords> class TBlockHash {
public:
    static constexpr std::size_t BlockSize = 64;
    static constexpr std::size_t DigestSize = 4 * StateWords;
    using TDigest = std::array<std::uint8_t, DigestSize>;

    TBlockHash() { Reset(); }

    void Reset() {
        for (std::size_t i = 0; i < StateWords; ++i) FState[i] = THash::InitialState[i];
        FLength = 0;
        FBlockLen = 0;
    }

    void Update(std::string_view bytes) { Update(bytes.data(), bytes.size()); }
    void Update(const void* data, std::size_t length) {
        const auto* p = static_cast<const std::uint8_t*>(data);
        FLength += length;
        if (FBlockLen > 0) {
            std::size_t n = length < BlockSize - FBlockLen ? length : BlockSize - FBlockLen;
            std::memcpy(FBlock + FBlockLen, p, n);
            FBlockLen += n;
            p += n;
            length -= n;
            if (FBlockLen < BlockSize) return;
            THash::Transform(FState, FBlock);
            FBlockLen = 0;
        }
        for (; length >= BlockSize; p += BlockSize, length -= BlockSize) THash::Transform(FState, p);
        std::memcpy(FBlock, p, length);
        FBlockLen = length;
    }

    // The digest; the object starts over afterwards.
    TDigest Final() {
        std::uint64_t bits = FLength * 8;
        std::uint8_t pad[BlockSize + 8] = {0x80};
        std::size_t padLen = (FBlockLen < 56 ? 56 : 120) - FBlockLen;
        for (int i = 0; i < 8; ++i) pad[padLen + i] = std::uint8_t(bits >> (56 - 8 * i));
        Update(pad, padLen + 8);
        TDigest digest;
        for (std::size_t i = 0; i < StateWords; ++i)
            for (std::size_t j = 0; j < 4; ++j) digest[4 * i + j] = std::uint8_t(FState[i] >> (24 - 8 * j));
        Reset();
        return digest;
    }

    static TDigest Digest(const void* data, std::size_t length) {
        THash hash;
        hash.Update(data, length);
        return hash.Final();
    }
    static TDigest Digest(std::string_view bytes) { return Digest(bytes.data(), bytes.size()); }

protected:
    static std::uint32_t LoadBE32(const std::uint8_t* p) {
        return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
    }

private:
    std::uint32_t FState[StateWords];
    std::uint64_t FLength = 0;  // bytes hashed so far
    std::uint8_t FBlock[BlockSize];
    std::size_t FBlockLen = 0;
};

} // namespace vantrelo
