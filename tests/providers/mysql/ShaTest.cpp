// SHA-1 and SHA-256 against the FIPS 180 test vectors, fed whole and in uneven pieces, and
// caching_sha2_password's answers against ones computed by Python's hashlib.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "providers/mysql/MySqlPassword.h"
#include "providers/mysql/Sha1.h"
#include "providers/mysql/Sha256.h"

using namespace std::string_view_literals;

namespace vantrelo::test {
namespace {

// Writes each byte of the digest as two lower-case hex digits, high nibble first; for example,
// byte 0xA9 gives "a9", the form of the expected strings.
template <class TDigest> std::string Hex(const TDigest& d) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (auto b : d) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

struct TVector {
    std::string Input;
    const char* Sha1;
    const char* Sha256;
};

const TVector Vectors[] = {
    {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d",
     "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f",
     "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
     "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
};

template <class THash> struct THashTest : ::testing::Test {
    // Picks the SHA-1 or SHA-256 column of a vector for whichever hash this typed test runs.
    static const char* Expected(const TVector& v) { return std::is_same_v<THash, TSha1> ? v.Sha1 : v.Sha256; }
};
using THashes = ::testing::Types<TSha1, TSha256>;
TYPED_TEST_SUITE(THashTest, THashes);

TYPED_TEST(THashTest, PublishedVectors) {
    // On failure, the input's size rather than its text identifies the vector, since one input is
    // a million bytes.
    for (const auto& v : Vectors) EXPECT_EQ(Hex(TypeParam::Digest(v.Input)), this->Expected(v)) << v.Input.size();
}

TYPED_TEST(THashTest, PiecesAcrossBlockBoundariesGiveTheSameDigest) {
    for (const auto& v : Vectors) {
        // Both hashes work in 64-byte blocks, and 55 bytes is the most that fits in one block with
        // the padding, so these sizes put piece ends before, on and after block boundaries. The
        // last piece may be shorter than the rest.
        for (std::size_t piece : {1u, 55u, 63u, 64u, 65u, 1000u}) {
            TypeParam hash;
            // For the empty vector this loop makes no Update call, so Final runs on a fresh hash.
            for (std::size_t at = 0; at < v.Input.size(); at += piece)
                hash.Update(std::string_view(v.Input).substr(at, piece));
            EXPECT_EQ(Hex(hash.Final()), this->Expected(v)) << v.Input.size() << " in pieces of " << piece;
        }
    }
}

struct TScrambleVector {
    std::string_view Password, Nonce, Expected;
};

const TScrambleVector CachingSha2Vectors[] = {
#include "tests/fixtures/mysql/caching_sha2_vectors.inc"
};

TEST(TCachingSha2Test, AnswersMatchTheOnesComputedApart) {
    for (const auto& v : CachingSha2Vectors) {
        // Views the nonce's bytes, without copying them, as the unsigned span the scramble takes.
        auto nonce = std::span(reinterpret_cast<const std::uint8_t*>(v.Nonce.data()), v.Nonce.size());
        auto answer = CachingSha2Scramble(v.Password, nonce);
        EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(answer.data()), answer.size()), v.Expected)
            << v.Password;
    }
}

TEST(TCachingSha2Test, RsaStepXorsThePasswordAndItsZeroWithTheNonceRepeated) {
    const std::uint8_t nonce[] = {1, 2, 3};
    // Worked example: 'a'^1, 'b'^2 and 'c'^3 each give 0x60; the nonce then restarts, so 'd'^1
    // gives 0x65 and the terminating zero ^2 gives 0x02.
    EXPECT_EQ(PasswordXorNonce("abcd", nonce), "\x60\x60\x60\x65\x02"sv);
}

} // namespace
} // namespace vantrelo::test
