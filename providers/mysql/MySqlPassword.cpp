/*
 * Computes the password answers of the login from a password and the server's nonce. A 31-bit hash
 * pair of the legacy scheme seeds a small generator for the pre-4.1 scramble. One template builds
 * the two-stage digest XOR for both the SHA-1 and SHA-256 answers, which differ only in whether
 * the nonce is hashed before or after the double hash.
 */
#include "providers/mysql/MySqlPassword.h"

#include <cmath>

namespace vantrelo {
namespace {

struct TOldHash {
    std::uint32_t Nr, Nr2;
};

// Blanks and tabs are skipped, so "a b" and "ab" hash alike; both halves are masked to 31 bits at
// the end.
TOldHash OldHash(const std::uint8_t* data, std::size_t length) {
    std::uint32_t nr = 1345345333u, add = 7, nr2 = 0x12345671u;
    for (std::size_t i = 0; i < length; ++i) {
        std::uint32_t c = data[i];
        if (c == ' ' || c == '\t') continue;
        nr ^= (((nr & 63) + add) * c) + (nr << 8);
        nr2 += (nr2 << 8) ^ nr;
        add += c;
    }
    return {nr & 0x7FFFFFFFu, nr2 & 0x7FFFFFFFu};
}

class TOldRandom {
public:
    // Seeds are reduced modulo MaxValue so that the products in Next stay far inside 64 bits; Next
    // returns a value in [0, 1).
    TOldRandom(std::uint32_t seed1, std::uint32_t seed2) : FSeed1(seed1 % MaxValue), FSeed2(seed2 % MaxValue) {}
    double Next() {
        FSeed1 = (FSeed1 * 3 + FSeed2) % MaxValue;
        FSeed2 = (FSeed1 + FSeed2 + 33) % MaxValue;
        return double(FSeed1) / double(MaxValue);
    }

private:
    static constexpr std::uint64_t MaxValue = 0x3FFFFFFF;
    std::uint64_t FSeed1, FSeed2;
};

// H(password) XOR H(nonce + H(H(password))), the nonce last instead when asked: the server
// keeps H(H(password)) and undoes the XOR with it.
template <class THash>
typename THash::TDigest HashScramble(std::string_view password, std::span<const std::uint8_t> nonce, bool nonceFirst) {
    typename THash::TDigest stage1 = THash::Digest(password);
    typename THash::TDigest stage2 = THash::Digest(stage1.data(), stage1.size());
    THash hash;
    if (nonceFirst) hash.Update(nonce.data(), nonce.size());
    hash.Update(stage2.data(), stage2.size());
    if (!nonceFirst) hash.Update(nonce.data(), nonce.size());
    typename THash::TDigest mix = hash.Final();
    // The digests have equal size, so every byte of the first stage is masked.
    for (std::size_t i = 0; i < stage1.size(); ++i) stage1[i] ^= mix[i];
    return stage1;
}

} // namespace

TSha1::TDigest NativePasswordToken(std::string_view password, std::span<const std::uint8_t> scramble) {
    return HashScramble<TSha1>(password, scramble, true);
}

std::array<std::uint8_t, OldScrambleLength> OldPasswordScramble(std::string_view password,
                                                                 std::span<const std::uint8_t> scramble) {
    TOldHash hp = OldHash(reinterpret_cast<const std::uint8_t*>(password.data()), password.size());
    // Only the first 8 nonce bytes count; a shorter nonce hashes just the bytes it has.
    TOldHash hm = OldHash(scramble.data(), std::min(scramble.size(), OldScrambleLength));
    TOldRandom random(hp.Nr ^ hm.Nr, hp.Nr2 ^ hm.Nr2);
    std::array<std::uint8_t, OldScrambleLength> out;
    // Each byte is floor(r * 31) + 64, so 64 to 94; XOR with the extra value (0 to 30) keeps it
    // between 64 and 95.
    for (auto& b : out) b = std::uint8_t(std::floor(random.Next() * 31) + 64);
    auto extra = std::uint8_t(std::floor(random.Next() * 31));
    for (auto& b : out) b ^= extra;
    return out;
}

TSha1::TDigest PasswordHashWithoutBlanks(std::string_view password) {
    TSha1 sha;
    for (char c : password)
        if (c != ' ' && c != '\t') sha.Update(&c, 1);
    return sha.Final();
}

TSha256::TDigest CachingSha2Scramble(std::string_view password, std::span<const std::uint8_t> nonce) {
    return HashScramble<TSha256>(password, nonce, false);
}

std::string PasswordXorNonce(std::string_view password, std::span<const std::uint8_t> nonce) {
    std::string out(password);
    out.push_back('\0');
    // An empty nonce leaves the password and its zero unchanged. Otherwise i % size repeats the
    // nonce: a 3-byte password plus its zero with a 20-byte nonce uses nonce bytes 0 to 3.
    if (!nonce.empty())
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = char(std::uint8_t(out[i]) ^ nonce[i % nonce.size()]);
    return out;
}

} // namespace vantrelo
