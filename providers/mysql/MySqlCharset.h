#pragma once
// How the server splits a statement's bytes into characters, where that matters for
// escaping literals, and which character set names may be sent.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vantrelo {

// Character sets whose two-byte characters may end in a byte of 0x40..0x7E, that is in a
// backslash (gbk, big5, cp932/sjis), plus euckr: literals in them are escaped character by
// character. In the other sets (latin1, utf8, ujis, gb2312...) no byte below 0x80 is ever
// part of a longer character, so escaping byte by byte is exact.
enum class TMySqlMultiByte : std::uint8_t { None, Gbk, Big5, Sjis, EucKr };

TMySqlMultiByte MultiByteOfCharset(std::u16string_view charset);
// The length of the two-byte character at p as the server reads it; 0 when p starts none
// (a single byte, or a lead byte without a valid second byte).
std::size_t MultiByteCharLength(TMySqlMultiByte set, const char* p, const char* end) noexcept;
// Whether the byte may lead a two-byte character of the set.
bool IsMultiByteLead(TMySqlMultiByte set, std::uint8_t byte) noexcept;

// A name that can stand in "SET NAMES '%s'" as it is: ASCII letters, digits and '_'.
bool IsPlainCharsetName(std::u16string_view name) noexcept;

} // namespace vantrelo
