/*
 * Maps MySQL column metadata to field descriptions and decodes the text values of result rows into
 * records. DescribeMySqlField picks a field type from the column's type code, flags, length and
 * the type options, then sets length, scale and the required and key flags.
 * TMySqlRowConverter::Prepare turns each description and its column info into a TColumn with a
 * decoding kind, once per result. Convert then walks a row buffer, using each bind's offset and
 * length to hand the value to ConvertValue, which writes it through TRecordWriter. Prepare must
 * run before Convert, and infos, fields and binds are indexed alike.
 */
#include "providers/mysql/MySQLFieldConverter.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "dataaccess/DatabaseError.h"
#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/Format.h"
#include "providers/mysql/MySQLCommand.h"

namespace vantrelo {
namespace {

// A VAR_STRING column of exactly this length that has no table name becomes a memo in
// DescribeMySqlField.
constexpr std::uint32_t ComputedTextLength = 65535;
// Limits for ftBCD when CheckPrecision is on; past either limit the column falls to ftFMTBcd or
// ftFloat.
constexpr int MaxBcdDigits = 14, MaxBcdScale = 4;
// The test is strictly greater, so a length of exactly 256 stays a string.
constexpr std::size_t MaxStringLength = 256;  // longer strings become memos without long strings

// Matches the JSON code, the blob codes 249..252 by range, and GEOMETRY; these keep blob types
// even under FieldsAsString.
bool IsBlobCode(int t) { return t == FIELD_TYPE_JSON || (t >= FIELD_TYPE_TINY_BLOB && t <= FIELD_TYPE_BLOB) || t == FIELD_TYPE_GEOMETRY; }

TFieldType DecimalType(const TMySqlFieldInfo& info, const TMySqlTypeOptions& o) {
    if (o.CheckPrecision) {
        // Digits are the display length less one, and less one more when there is a scale: Length
        // 12 and Scale 2 give 10 digits, which fits ftBCD; Length 20 and Scale 2 give 18, which
        // does not.
        int digits = int(info.Length) - 1 - (info.Scale > 0 ? 1 : 0);
        if (o.EnableBCD && digits <= MaxBcdDigits && info.Scale <= MaxBcdScale) return ftBCD;
        return o.EnableFMTBCD ? ftFMTBcd : ftFloat;
    }
    // Without the precision check the order of preference is ftFMTBcd, then ftBCD, then ftFloat.
    return o.EnableFMTBCD ? ftFMTBcd : o.EnableBCD ? ftBCD : ftFloat;
}

// Names are decoded as UTF-8 when the session is UTF-8, else through the ANSI code page.
std::u16string NameText(const AnsiString& text, bool utf8) {
    return utf8 ? Utf8ToUnicode(text.View()) : AnsiToUnicode(text);
}

// The message quotes the whole input, sign included.
[[noreturn]] void NotAFloat(const char* text, std::size_t length) {
    throw EConvertError(u"'" + AnsiToUnicode(std::string_view(text, length)) + u"' is not a valid floating point value");
}

// Digits at fixed places of a date text, read without checking: a text that is no date
// gives a value the calendar check turns down.
int Digits(const char* p, std::size_t count) {
    int v = 0;
    for (std::size_t i = 0; i < count; ++i) v = v * 10 + (static_cast<unsigned char>(p[i]) - '0');
    return v;
}

// Two-digit years pivot at 70: 69 gives 2069 and 70 gives 1970.
int TwoDigitYear(int yy) { return yy < 70 ? 2000 + yy : 1900 + yy; }

// A fraction of up to scale digits as milliseconds (kept from microseconds).
int FractionMs(const char* p, std::size_t available, int scale) {
    std::size_t n = std::min<std::size_t>(available, scale > 6 ? 6 : (scale < 0 ? 0 : std::size_t(scale)));
    int micro = 0;
    std::size_t i = 0;
    for (; i < n && p[i] >= '0' && p[i] <= '9'; ++i) micro = micro * 10 + (p[i] - '0');
    // Scale is clamped to 0..6 and to the digits present, and reading stops at the first
    // non-digit. With scale 2 and text "12", micro is 12, padded to 120000, which gives 120 ms.
    // With scale 6, "123456" gives 123 ms, and the division drops the last three digits.
    for (; i < 6; ++i) micro *= 10;
    return micro / 1000;
}

} // namespace

TFieldDesc DescribeMySqlField(const TMySqlFieldInfo& info, const TMySqlTypeOptions& o) {
    TFieldDesc d;
    bool utf8Names = o.Utf8;
    d.Name = NameText(info.Name, utf8Names);
    d.ActualName = NameText(info.OrgName, utf8Names);
    // When OrgTable is empty the Table name is used instead.
    d.TableName = NameText(info.OrgTable.IsEmpty() ? info.Table : info.OrgTable, utf8Names);
    int t = info.MyType;
    bool binary = info.Flags & BINARY_FLAG;
    // Raw bytes only when the column is binary, in the binary character set, and BinaryAsString is
    // off; a binary-flagged column in another set stays text.
    bool binaryBytes = binary && info.CharsetNr == BinaryCharsetNr && !o.BinaryAsString;
    bool isUnsigned = info.Flags & UNSIGNED_FLAG;
    TFieldType type;
    switch (t) {
    case FIELD_TYPE_DECIMAL: case FIELD_TYPE_NEWDECIMAL: type = DecimalType(info, o); break;
    case FIELD_TYPE_TINY:
        // A TINY of display length 1 becomes ftBoolean when EnableBoolean is on; otherwise
        // signedness picks ftByte or ftShortint.
        type = info.Length == 1 && o.EnableBoolean ? ftBoolean : isUnsigned ? ftByte : ftShortint;
        break;
    case FIELD_TYPE_SHORT: type = isUnsigned ? ftWord : ftSmallint; break;
    case FIELD_TYPE_LONG: type = isUnsigned ? ftLongWord : ftInteger; break;
    case FIELD_TYPE_FLOAT: type = ftFloat; d.SubType = SubTypeSingle; break;
    case FIELD_TYPE_DOUBLE: type = ftFloat; break;
    case FIELD_TYPE_NULL: type = ftString; d.ReadOnly = true; break;
    case FIELD_TYPE_TIMESTAMP: case FIELD_TYPE_DATETIME: type = ftDateTime; break;
    // With OptimizedBigint, a display length under 12 is mapped to a 32-bit ftInteger.
    case FIELD_TYPE_LONGLONG:
        // Unsigned values from 2^63 up have no signed 64-bit form.
        type = info.Length < 12 && o.OptimizedBigint ? ftInteger : isUnsigned ? ftLargeUint : ftLargeint;
        break;
    case FIELD_TYPE_INT24: type = ftInteger; break;
    case FIELD_TYPE_DATE: case FIELD_TYPE_NEWDATE: type = ftDate; break;
    case FIELD_TYPE_TIME: type = ftTime; break;
    case FIELD_TYPE_YEAR: type = ftWord; break;
    case FIELD_TYPE_VARCHAR: case FIELD_TYPE_VAR_STRING: type = binaryBytes ? ftVarBytes : ftString; break;
    case FIELD_TYPE_BIT:
        // Under 32 with OptimizedBigint gives ftInteger, 64 or more gives unsigned ftLargeUint,
        // and anything else gives ftLargeint.
        type = info.Length < 32 && o.OptimizedBigint ? ftInteger : info.Length >= 64 ? ftLargeUint : ftLargeint;
        break;
    case FIELD_TYPE_ENUM: case FIELD_TYPE_SET: type = ftString; break;
    case FIELD_TYPE_STRING:
        type = binaryBytes ? ftBytes : ftString;
        // CHAR columns are marked fixed-length whether they hold text or bytes.
        d.Fixed = true;
        d.SubType = SubTypeFixed;
        break;
    default:
        // Any code not listed above and not a blob code raises; blob codes become ftBlob when
        // binary, else ftMemo.
        if (!IsBlobCode(t)) DatabaseError(u"Unknown MySQL datatype (" + Format(u"%d", {t}) + u")");
        type = binary ? ftBlob : ftMemo;
        break;
    }
    // Only ftString and ftMemo are widened; other types are left as they are.
    if (o.UseUnicode) {
        if (type == ftString) type = ftWideString;
        else if (type == ftMemo) type = ftWideMemo;
    }
    // Comes after the Unicode step and replaces every non-blob type, numbers and dates included,
    // with a string type.
    if (o.FieldsAsString && !IsBlobCode(t)) type = o.UseUnicode ? ftWideString : ftString;
    // A long computed text (no table) is a memo.
    if (t == FIELD_TYPE_VAR_STRING && info.Length == ComputedTextLength && info.Table.IsEmpty())
        type = binary ? ftBlob : o.UseUnicode ? ftWideMemo : ftMemo;
    // Runs last, so it also applies to FieldsAsString results: with LongStrings off, a 300-long
    // ftWideString becomes ftWideMemo.
    if (!o.LongStrings && (type == ftString || type == ftWideString) && info.Length > MaxStringLength)
        type = type == ftString ? ftMemo : ftWideMemo;
    d.DataType = type;

    // info.Length is unsigned 32-bit; larger values such as 4294967295 are clamped so the int
    // cannot turn negative.
    d.Length = int(std::min<std::uint32_t>(info.Length, std::numeric_limits<int>::max()));
    bool dateCode = t == FIELD_TYPE_TIMESTAMP || (t >= FIELD_TYPE_DATE && t <= FIELD_TYPE_DATETIME);
    // Codes 10..12 plus TIMESTAMP: a non-binary date column's length is divided by DBCharLength,
    // so 57 with 3 bytes per character gives 19.
    if (dateCode && info.CharsetNr != BinaryCharsetNr && o.DBCharLength > 1) d.Length /= o.DBCharLength;
    // A decimal with no scale loses one length unit, so 11 becomes 10; a zero length is left as
    // is.
    if ((t == FIELD_TYPE_DECIMAL || t == FIELD_TYPE_NEWDECIMAL) && info.Scale == 0 && d.Length > 0) --d.Length;

    // Numeric types take the server's scale; date and time types take it only when the server's
    // major version is 5 and its minor version is above 2.
    if (type == ftFloat || type == ftBCD || type == ftFMTBcd) d.Scale = info.Scale;
    else if ((type == ftDate || type == ftTime || type == ftDateTime) && o.ServerPrimaryVer == 5 && o.ServerMinorVer > 2)
        d.Scale = info.Scale;

    d.IsAutoIncrement = info.Flags & AUTO_INCREMENT_FLAG;
    // NOT NULL makes a field required unless it is auto-increment or a TIMESTAMP.
    d.Required = (info.Flags & NOT_NULL_FLAG) && !d.IsAutoIncrement && t != FIELD_TYPE_TIMESTAMP;
    d.IsKey = info.Flags & KEY_FLAGS;
    d.IsUnsigned = isUnsigned;
    d.IsBinary = binary;
    return d;
}

double ParseMySqlFloat(const char* text, std::size_t length) {
    std::size_t i = 0;
    bool negative = false;
    // The sign is consumed here because std::from_chars rejects a leading '+'; the value is
    // negated at the end.
    if (i < length && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::size_t start = i, digits = 0;
    bool dot = false;
    for (; i < length; ++i) {
        if (text[i] >= '0' && text[i] <= '9') ++digits;
        else if (text[i] == '.' && !dot) dot = true;
        else break;
    }
    // At least one digit is needed, so "", "-" and "." are refused.
    if (digits == 0) NotAFloat(text, length);
    if (i < length) {
        // After the mantissa only an exponent may follow, so "1.5x" is refused.
        if (text[i] != 'e' && text[i] != 'E') NotAFloat(text, length);
        std::size_t e = i + 1, j = e;
        if (j < length && (text[j] == '+' || text[j] == '-')) ++j;
        bool expDigits = false;
        for (; j < length; ++j) {
            if (text[j] < '0' || text[j] > '9') break;
            expDigits = true;
        }
        // An exponent needs a digit and must reach the end: for "1e" or "1e5z" the message quotes
        // the part after 'e' as a bad integer.
        if (!expDigits || j < length)
            throw EConvertError(u"'" + AnsiToUnicode(std::string_view(text + e, length - e)) +
                                u"' is not a valid integer value");
    }
    double v = 0;
    // Parses from after the sign to the end: "-1.5e3" parses "1.5e3" as 1500 and returns -1500. A
    // result_out_of_range error from from_chars raises here too.
    auto r = std::from_chars(text + start, text + length, v, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr != text + length) NotAFloat(text, length);
    return negative ? -v : v;
}

void TMySqlRowConverter::Prepare(const std::vector<TMySqlFieldInfo>& infos, const std::vector<TFieldDesc>& fields,
                                 const TMySqlTypeOptions& o) {
    // The zero-date choice is captured at this point, so a later change to the option needs
    // another Prepare.
    FNullForZeroDate = o.NullForZeroDate;
    FColumns.clear();
    FColumns.reserve(fields.size());
    // infos and fields share one index, so infos must hold at least as many entries as fields.
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const TFieldDesc& f = fields[i];
        const TMySqlFieldInfo& info = infos[i];
        bool bit = info.MyType == FIELD_TYPE_BIT;
        // Each column starts as Bytes with no cut, the field's scale, and its name for error
        // texts.
        TColumn c{TKind::Bytes, 0, f.Scale, f.Name};
        switch (f.DataType) {
        case ftString: case ftFixedChar:
            c.Kind = TKind::String;
            // Narrow text is cut to the column's declared length, except under UseUnicode, where 0
            // means no cut.
            c.Cut = o.UseUnicode ? 0 : info.Length;
            break;
        case ftMemo: c.Kind = TKind::String; break;
        case ftWideString: case ftFixedWideChar: case ftWideMemo: c.Kind = TKind::WideString; break;
        case ftShortint: case ftByte: case ftSmallint: case ftWord: case ftInteger:
            // BIT values arrive as big-endian bytes rather than digits, so they get the Bit kinds.
            c.Kind = bit ? TKind::Bit32 : TKind::Int32;
            break;
        case ftLongWord: case ftLargeint: c.Kind = bit ? TKind::Bit64 : TKind::Int64; break;
        case ftLargeUint: c.Kind = bit ? TKind::BitUInt64 : TKind::UInt64; break;
        case ftBoolean: c.Kind = TKind::Boolean; break;
        case ftSingle: c.Kind = TKind::Single; break;
        case ftFloat: case ftCurrency: case ftBCD: case ftFMTBcd:
            // A FLOAT column, marked SubTypeSingle by DescribeMySqlField, is decoded at single
            // precision.
            c.Kind = f.SubType == SubTypeSingle ? TKind::Single : TKind::Float;
            break;
        case ftDate: c.Kind = TKind::Date; break;
        case ftTime:
            c.Kind = TKind::Time;
            // Time takes its scale straight from info, which DescribeMySqlField copies to the
            // field only for 5.x servers above minor 2; the fraction reader needs it.
            c.Scale = info.Scale;
            break;
        case ftDateTime: case ftTimeStamp: c.Kind = TKind::DateTime; break;
        // Blobs, bytes and any other type are stored raw.
        default: c.Kind = TKind::Bytes; break;
        }
        FColumns.push_back(std::move(c));
    }
}

void TMySqlRowConverter::Convert(const std::uint8_t* row, const std::vector<TMySqlBind>& binds,
                                 TRecordWriter& record) const {
    // Each bind gives its value's offset and length within row; binds must line up with the
    // columns given to Prepare.
    const char* base = reinterpret_cast<const char*>(row);
    for (std::size_t i = 0; i < FColumns.size(); ++i) {
        const TMySqlBind& b = binds[i];
        // NULL is decided by the bind flag, before any decoding is done.
        if (b.IsNull) {
            record.SetNull(i);
            continue;
        }
        ConvertValue(FColumns[i], i, base + b.Offset, b.Length, record);
    }
}

void TMySqlRowConverter::SetInvalidDate(std::size_t index, TRecordWriter& record) const {
    // Used for dates, datetimes and times that fail to parse or fail the calendar check: the field
    // is set to NULL when NullForZeroDate is on, else to MySqlZeroDateMarker's value.
    if (FNullForZeroDate) record.SetNull(index);
    else record.SetDateTime(index, MySqlZeroDateMarker());
}

void TMySqlRowConverter::ConvertValue(const TColumn& c, std::size_t i, const char* text, std::size_t length,
                                      TRecordWriter& record) const {
    switch (c.Kind) {
    case TKind::String:
        // With Cut 10, a 12-byte value stores 10 bytes; with Cut 0 it stores all of them.
        record.SetBytes(i, text, c.Cut && length > c.Cut ? c.Cut : length);
        return;
    case TKind::WideString: {
        // Decodes UTF-8 and stores the UTF-16 units as bytes, two per unit.
        std::u16string wide = Utf8ToUnicode(std::string_view(text, length));
        record.SetBytes(i, wide.data(), wide.size() * sizeof(char16_t));
        return;
    }
    case TKind::Int32: case TKind::Boolean: case TKind::Int64: case TKind::UInt64: {
        // Digit by digit, as the server writes integers.
        std::size_t k = 0;
        bool negative = length > 0 && text[0] == '-';
        if (negative) k = 1;
        std::uint64_t v = 0;
        // Digits are not checked. "-5" gives 5, then 0 - 5 wraps to 2^64 - 5, which reads as -5 as
        // int64; Int32 keeps only the low 32 bits.
        for (; k < length; ++k) v = v * 10 + std::uint64_t(static_cast<unsigned char>(text[k]) - '0');
        if (negative) v = 0 - v;
        if (c.Kind == TKind::Int64) record.SetInt64(i, std::int64_t(v));
        else if (c.Kind == TKind::UInt64) record.SetUInt64(i, v);
        else if (c.Kind == TKind::Boolean) record.SetBoolean(i, v != 0);
        else record.SetInt32(i, std::int32_t(std::uint32_t(v)));
        return;
    }
    case TKind::Bit32: case TKind::Bit64: case TKind::BitUInt64: {
        std::uint64_t v = 0;
        // Bytes are read big-endian, so 0x01 0x02 gives 258.
        for (std::size_t k = 0; k < length; ++k) v = v << 8 | static_cast<unsigned char>(text[k]);
        if (c.Kind == TKind::BitUInt64) record.SetUInt64(i, v);
        else if (c.Kind == TKind::Bit64) record.SetInt64(i, std::int64_t(v));
        else record.SetInt32(i, std::int32_t(std::uint32_t(v)));
        return;
    }
    case TKind::Float: record.SetDouble(i, ParseMySqlFloat(text, length)); return;
    // Rounded through float so the stored value matches single precision.
    case TKind::Single: record.SetDouble(i, double(float(ParseMySqlFloat(text, length)))); return;
    case TKind::Date: {
        TDateTime d;
        // Reads YYYY-MM-DD at positions 0, 5 and 8; shorter text, or parts TryEncodeDate refuses,
        // go to SetInvalidDate.
        if (length >= 10 && TryEncodeDate(Digits(text, 4), Digits(text + 5, 2), Digits(text + 8, 2), d))
            record.SetDateTime(i, d);
        else SetInvalidDate(i, record);
        return;
    }
    case TKind::DateTime: {
        int y, mo, d, h = 0, mi = 0, s = 0, ms = 0;
        switch (length) {
        // 19 is YYYY-MM-DD HH:MM:SS; 21..26 add a '.' at position 19 and fraction digits from
        // position 20. For example, "2024-03-05 10:20:30.5" (length 21) with scale 1 gives 500 ms.
        // Length 20 is not listed and raises.
        case 19: case 21: case 22: case 23: case 24: case 25: case 26:
            y = Digits(text, 4), mo = Digits(text + 5, 2), d = Digits(text + 8, 2);
            h = Digits(text + 11, 2), mi = Digits(text + 14, 2), s = Digits(text + 17, 2);
            if (length > 20) ms = FractionMs(text + 20, length - 20, c.Scale);
            break;
        // 14 is the compact YYYYMMDDHHMMSS form.
        case 14:
            y = Digits(text, 4), mo = Digits(text + 4, 2), d = Digits(text + 6, 2);
            h = Digits(text + 8, 2), mi = Digits(text + 10, 2), s = Digits(text + 12, 2);
            break;
        // YYMMDDHHMM and YYMMDDHHMMSS, using the two-digit year pivot.
        case 12: case 10:
            y = TwoDigitYear(Digits(text, 2)), mo = Digits(text + 2, 2), d = Digits(text + 4, 2);
            h = Digits(text + 6, 2), mi = Digits(text + 8, 2);
            if (length == 12) s = Digits(text + 10, 2);
            break;
        case 8: y = Digits(text, 4), mo = Digits(text + 4, 2), d = Digits(text + 6, 2); break;
        case 6: y = TwoDigitYear(Digits(text, 2)), mo = Digits(text + 2, 2), d = Digits(text + 4, 2); break;
        // The short forms fill a missing month and day with 1.
        case 4: y = TwoDigitYear(Digits(text, 2)), mo = Digits(text + 2, 2), d = 1; break;
        case 2: y = TwoDigitYear(Digits(text, 2)), mo = 1, d = 1; break;
        default:
            // Any other length raises rather than storing a zero date.
            throw EConvertError(Format(u"Invalid FIELD_TYPE_TIMESTAMP Field.Length (%d)", {int(length)}));
        }
        TDateTime date, time;
        // The date and the time must both encode, else the value goes to SetInvalidDate.
        if (TryEncodeDate(y, mo, d, date) && TryEncodeTime(h, mi, s, ms, time))
            record.SetDateTime(i, ComposeDateTime(date, time));
        else SetInvalidDate(i, record);
        return;
    }
    case TKind::Time: {
        std::size_t k = 0;
        bool negative = length > 0 && text[0] == '-';
        if (negative) k = 1;
        std::uint64_t hours = 0;
        bool valid = k < length;
        // Hours run to the colon; once hours exceeds 999, any further digit raises, so
        // "12345:00:00" raises.
        for (; k < length && text[k] != ':'; ++k) {
            if (text[k] < '0' || text[k] > '9') {
                valid = false;
                break;
            }
            if (hours > 999) throw EConvertError(Format(u"Wrong time format at field %s", {c.Name}));
            hours = hours * 10 + std::uint64_t(text[k] - '0');
        }
        int minutes = 0, seconds = 0, ms = 0;
        // Requires ":MM:SS" right after the hours, optionally followed by '.' and a fraction.
        if (valid && k + 6 <= length && text[k] == ':' && text[k + 3] == ':') {
            minutes = Digits(text + k + 1, 2);
            seconds = Digits(text + k + 4, 2);
            k += 6;
            if (k < length && text[k] == '.') ms = FractionMs(text + k + 1, length - k - 1, c.Scale);
        } else {
            valid = false;
        }
        // Minutes and seconds must be 0..59; a text that fails goes to SetInvalidDate, like a zero
        // date.
        if (!valid || minutes < 0 || minutes > 59 || seconds < 0 || seconds > 59) {
            SetInvalidDate(i, record);
            return;
        }
        // The time is stored as a fraction of days and may go past one day: "25:30:00" gives
        // 91800000 / MSecsPerDay = 1.0625, and "-25:30:00" gives -1.0625.
        double total = (double(hours) * 3600000.0 + minutes * 60000.0 + seconds * 1000.0 + ms) / MSecsPerDay;
        record.SetDateTime(i, TDateTime(negative ? -total : total));
        return;
    }
    case TKind::Bytes: record.SetBytes(i, text, length); return;
    }
}

} // namespace vantrelo
