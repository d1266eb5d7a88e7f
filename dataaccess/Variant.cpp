/*
 * Implements TVariant's conversions between its ten storage kinds. AsLargeInt, AsFloat and
 * AsString visit every alternative; AsInteger, AsLargeUint, AsBoolean, AsDateTime, AsAnsiString
 * and AsBytes take the kinds they treat specially directly and send the rest through those. Text
 * is read and written with the regional parse and format functions, and 8-bit text and bytes pass
 * through the ANSI code page. Conversions that cannot succeed throw EConvertError naming the
 * source kind and the target, e.g. "Could not convert variant of type (Array of Byte) into type
 * (Int64)".
 */
#include "dataaccess/Variant.h"

#include <cmath>
#include <limits>

#include "platform/CodePage.h"
#include "platform/Exception.h"
#include "platform/FormatSettings.h"

namespace vantrelo {
namespace {

const char16_t* KindName(const TVariant::TStorage& v) {
    // Indexed by TStorage's alternative index, so the order must follow the variant's: a new
    // alternative needs its name at the same position.
    static const char16_t* const names[] = {u"Null",   u"Boolean",       u"Integer", u"Int64",         u"Double",
                                            u"Date",   u"UnicodeString", u"String",  u"Array of Byte", u"UInt64"};
    return names[v.index()];
}

[[noreturn]] void CannotConvert(const TVariant::TStorage& v, const char16_t* to) {
    throw EConvertError(u"Could not convert variant of type (" + std::u16string(KindName(v)) + u") into type (" +
                        to + u")");
}

// nearbyint rounds halves to even under the default mode: 2.5 gives 2, 3.5 gives 4.
std::int64_t RoundToInt64(double v, const TVariant::TStorage& from, const char16_t* to) {
    double r = std::nearbyint(v);  // banker's rounding, as the default rounding mode does
    // 2^63 is exact as a double, so the upper bound is exclusive and -2^63 is allowed; NaN fails
    // both comparisons and infinities fail one, so the negated test rejects them too.
    if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) CannotConvert(from, to);
    return std::int64_t(r);
}

} // namespace

// Null gives 0, a date its day number rounded, text is parsed; bytes always fail and a uint64
// above INT64_MAX fails. V keeps the whole storage only so error messages can name its kind.
std::int64_t TVariant::AsLargeInt() const {
    struct V {
        const TStorage& s;
        std::int64_t operator()(std::monostate) const { return 0; }
        std::int64_t operator()(bool v) const { return v ? 1 : 0; }
        std::int64_t operator()(std::int32_t v) const { return v; }
        std::int64_t operator()(std::int64_t v) const { return v; }
        std::int64_t operator()(double v) const { return RoundToInt64(v, s, u"Int64"); }
        std::int64_t operator()(TDateTime v) const { return RoundToInt64(v.Value, s, u"Int64"); }
        std::int64_t operator()(const std::u16string& v) const { return StrToInt64(v); }
        std::int64_t operator()(const AnsiString& v) const { return StrToInt64(AnsiToUnicode(v)); }
        std::int64_t operator()(const TBytes&) const { CannotConvert(s, u"Int64"); }
        std::int64_t operator()(std::uint64_t v) const {
            if (v > std::uint64_t(std::numeric_limits<std::int64_t>::max())) CannotConvert(s, u"Int64");
            return std::int64_t(v);
        }
    };
    return std::visit(V{FValue}, FValue);
}

// uint64 and text are read directly, so values above INT64_MAX survive; a double is rounded and
// checked against 2^64. -0.4 rounds to -0.0, which passes r >= 0 and gives 0. Every other kind
// goes through AsLargeInt, where int32 -1 is rejected as negative.
std::uint64_t TVariant::AsLargeUint() const {
    if (auto u = TryGet<std::uint64_t>()) return *u;
    if (auto s = TryGet<std::u16string>()) return StrToUInt64(*s);
    if (auto a = TryGet<AnsiString>()) return StrToUInt64(AnsiToUnicode(*a));
    if (auto d = TryGet<double>()) {
        double r = std::nearbyint(*d);
        if (!(r >= 0 && r < 18446744073709551616.0)) CannotConvert(FValue, u"UInt64");
        return std::uint64_t(r);
    }
    std::int64_t v = AsLargeInt();
    if (v < 0) CannotConvert(FValue, u"UInt64");
    return std::uint64_t(v);
}

// Narrows AsLargeInt's result: the double 3e9 becomes 3000000000 and then fails with the target
// named "Integer".
std::int32_t TVariant::AsInteger() const {
    std::int64_t v = AsLargeInt();
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        CannotConvert(FValue, u"Integer");
    return std::int32_t(v);
}

// Null gives 0; uint64 and int64 values above 2^53 may round to the nearest double; bytes fail.
double TVariant::AsFloat() const {
    struct V {
        const TStorage& s;
        double operator()(std::monostate) const { return 0; }
        double operator()(bool v) const { return v ? 1 : 0; }
        double operator()(std::int32_t v) const { return v; }
        double operator()(std::int64_t v) const { return double(v); }
        double operator()(double v) const { return v; }
        double operator()(TDateTime v) const { return v.Value; }
        double operator()(const std::u16string& v) const { return StrToFloat(v); }
        double operator()(const AnsiString& v) const { return StrToFloat(AnsiToUnicode(v)); }
        double operator()(const TBytes&) const { CannotConvert(s, u"Double"); }
        double operator()(std::uint64_t v) const { return double(v); }
    };
    return std::visit(V{FValue}, FValue);
}

// Only UnicodeString text is matched against TRUE and FALSE, ignoring the case of ASCII letters;
// any other text, every AnsiString (even "TRUE") and bytes fail. Numbers and dates give true when
// nonzero, null gives false.
bool TVariant::AsBoolean() const {
    if (auto b = TryGet<bool>()) return *b;
    if (auto s = TryGet<std::u16string>()) {
        std::u16string t;
        for (char16_t c : *s) t += (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
        if (t == u"TRUE") return true;
        if (t == u"FALSE") return false;
    }
    if (TryGet<TBytes>() || TryGet<AnsiString>() || TryGet<std::u16string>()) CannotConvert(FValue, u"Boolean");
    return AsFloat() != 0;
}

// Text is parsed as a regional date and time; numbers become that day number through AsFloat, so
// the integer 1 gives TDateTime(1.0) and null gives TDateTime(0).
TDateTime TVariant::AsDateTime() const {
    if (auto d = TryGet<TDateTime>()) return *d;
    if (auto s = TryGet<std::u16string>()) return StrToDateTime(*s);
    if (auto a = TryGet<AnsiString>()) return StrToDateTime(AnsiToUnicode(*a));
    if (TryGet<TBytes>()) CannotConvert(FValue, u"Date");
    return TDateTime(AsFloat());
}

// Null gives empty text; bytes are read as ANSI text.
std::u16string TVariant::AsString() const {
    struct V {
        std::u16string operator()(std::monostate) const { return {}; }
        std::u16string operator()(bool v) const { return v ? u"True" : u"False"; }
        std::u16string operator()(std::int32_t v) const { return IntToStr(v); }
        std::u16string operator()(std::int64_t v) const { return IntToStr(v); }
        std::u16string operator()(std::uint64_t v) const { return UIntToStr(v); }
        std::u16string operator()(double v) const { return FloatToStr(v); }
        std::u16string operator()(TDateTime v) const { return DateTimeToStr(v); }
        std::u16string operator()(const std::u16string& v) const { return v; }
        std::u16string operator()(const AnsiString& v) const { return AnsiToUnicode(v); }
        std::u16string operator()(const TBytes& v) const {
            return AnsiToUnicode(std::string_view(reinterpret_cast<const char*>(v.data()), v.size()));
        }
    };
    return std::visit(V{}, FValue);
}

// AnsiString and bytes are kept byte for byte; every other kind is formatted by AsString and then
// converted to the code page.
AnsiString TVariant::AsAnsiString() const {
    if (auto a = TryGet<AnsiString>()) return *a;
    if (auto b = TryGet<TBytes>()) return AnsiString(reinterpret_cast<const char*>(b->data()), b->size());
    return UnicodeToAnsi(AsString());
}

// Null gives no bytes and text its ANSI bytes; numbers, booleans and dates fail.
TBytes TVariant::AsBytes() const {
    if (auto b = TryGet<TBytes>()) return *b;
    if (IsNull()) return {};
    if (TryGet<std::u16string>() || TryGet<AnsiString>()) {
        AnsiString a = AsAnsiString();
        return BytesOf(a.Bytes());
    }
    CannotConvert(FValue, u"Array of Byte");
}

} // namespace vantrelo
