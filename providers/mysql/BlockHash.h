#pragma once
// What SHA-1 and SHA-256 share: the message cut into 64-byte blocks, and the last block
// padded with 0x80, zeros and the message length in bits (big-endian). The hash supplies
// Transform(block) for one block.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vantrelo {

template <class THash> class TBlockHash {
public:
    static constexpr std::size_t BlockSize = 64;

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
            Self().Transform(FBlock);
            FBlockLen = 0;
        }
        for (; length >= BlockSize; p += BlockSize, length -= BlockSize) Self().Transform(p);
        std::memcpy(FBlock, p, length);
        FBlockLen = length;
    }

protected:
    void ResetBlocks() {
        FLength = 0;
        FBlockLen = 0;
    }
    void Pad() {
        std::uint64_t bits = FLength * 8;
        std::uint8_t pad[BlockSize + 8] = {0x80};
        std::size_t padLen = (FBlockLen < 56 ? 56 : 120) - FBlockLen;
        for (int i = 0; i < 8; ++i) pad[padLen + i] = std::uint8_t(bits >> (56 - 8 * i));
        Update(pad, padLen + 8);
    }
    static std::uint32_t LoadBE32(const std::uint8_t* p) {
        return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
    }
    static void StoreBE32(std::uint8_t* p, std::uint32_t v) {
        for (int j = 0; j < 4; ++j) p[j] = std::uint8_t(v >> (24 - 8 * j));
    }

private:
    THash& Self() { return static_cast<THash&>(*this); }

    std::uint64_t FLength = 0;  // bytes hashed so far
    std::uint8_t FBlock[BlockSize];
    std::size_t FBlockLen = 0;
};

} // namespace vantrelo
