/*
 * Classifies character set names, and the bytes of the few sets whose two-byte characters may end
 * in an ASCII byte. MultiByteOfCharset maps a name to one of these sets, and IsMultiByteLead tests
 * a first byte. MultiByteCharLength combines that test with the private trail test to tell whether
 * a two-byte character starts at a position.
 */
#include "providers/mysql/MySqlCharset.h"

namespace vantrelo {
namespace {

// Both bounds are inclusive.
bool In(std::uint8_t b, std::uint8_t low, std::uint8_t high) { return b >= low && b <= high; }

// The ranges the server's own character set code uses to tell a two-byte character.
bool IsTrail(TMySqlMultiByte set, std::uint8_t b) {
    switch (set) {
    case TMySqlMultiByte::Gbk: return In(b, 0x40, 0x7E) || In(b, 0x80, 0xFE);
    case TMySqlMultiByte::Big5: return In(b, 0x40, 0x7E) || In(b, 0xA1, 0xFE);
    case TMySqlMultiByte::Sjis: return In(b, 0x40, 0x7E) || In(b, 0x80, 0xFC);
    case TMySqlMultiByte::EucKr: return In(b, 0x41, 0x5A) || In(b, 0x61, 0x7A) || In(b, 0x81, 0xFE);
    case TMySqlMultiByte::None: break;
    }
    return false;
}

} // namespace

TMySqlMultiByte MultiByteOfCharset(std::u16string_view charset) {
    // Names must match exactly in lower case, so "GBK" gives None.
    if (charset == u"gbk") return TMySqlMultiByte::Gbk;
    if (charset == u"big5") return TMySqlMultiByte::Big5;
    // cp932 and sjis share one set of byte ranges.
    if (charset == u"cp932" || charset == u"sjis") return TMySqlMultiByte::Sjis;
    if (charset == u"euckr") return TMySqlMultiByte::EucKr;
    return TMySqlMultiByte::None;
}

bool IsMultiByteLead(TMySqlMultiByte set, std::uint8_t b) noexcept {
    switch (set) {
    case TMySqlMultiByte::Gbk: case TMySqlMultiByte::EucKr: return In(b, 0x81, 0xFE);
    case TMySqlMultiByte::Big5: return In(b, 0xA1, 0xF9);
    case TMySqlMultiByte::Sjis: return In(b, 0x81, 0x9F) || In(b, 0xE0, 0xFC);
    case TMySqlMultiByte::None: break;
    }
    return false;
}

std::size_t MultiByteCharLength(TMySqlMultiByte set, const char* p, const char* end) noexcept {
    // A lead byte that is the very last byte before end also gives 0.
    if (end - p < 2 || !IsMultiByteLead(set, static_cast<std::uint8_t>(p[0]))) return 0;
    return IsTrail(set, static_cast<std::uint8_t>(p[1])) ? 2 : 0;
}

bool IsPlainCharsetName(std::u16string_view name) noexcept {
    // An empty name is refused.
    if (name.empty()) return false;
    for (char16_t c : name) {
        bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
        if (!plain) return false;
    }
    return true;
}

} // namespace vantrelo
