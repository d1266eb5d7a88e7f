// Column types as field types, and row texts as field values in a record.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "dataaccess/DatabaseError.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "providers/mysql/MySQLCommand.h"
#include "providers/mysql/MySQLFieldConverter.h"

using namespace std::string_literals;

namespace vantrelo::test {
namespace {

// Builds a column description named c, which is why conversion errors in the tests below mention
// "field c". The caller sets only the type code, length, flags, decimals (stored as Scale),
// character set number and table. An empty table name is used by the computed-text case, which
// comes out as ftMemo rather than ftString at the same length of 65535.
TMySqlFieldInfo Column(int type, std::uint32_t length, std::uint32_t flags = 0, int decimals = 0, int charset = 8,
                       const char* table = "produtos") {
    TMySqlFieldInfo f;
    f.Name = f.OrgName = AnsiString("c");
    f.Table = f.OrgTable = AnsiString(table);
    f.MyType = type;
    f.Length = length;
    f.Flags = flags;
    f.Scale = decimals;
    f.CharsetNr = charset;
    return f;
}

// Short aliases so the case table below stays readable; they combine with other flags by bitwise
// or.
constexpr std::uint32_t Binary = BINARY_FLAG, Unsigned = UNSIGNED_FLAG;

// Each case changes at most one option from the defaults, so the expected type follows from that
// option alone. For example, tinyint(1) is ftBoolean only while EnableBoolean keeps its default,
// and becomes ftShortint when it is off.
TEST(TMySqlTypeMapping, ColumnTypesBecomeFieldTypes) {
    TMySqlTypeOptions defaults;
    TMySqlTypeOptions bytes;
    bytes.BinaryAsString = false;
    TMySqlTypeOptions unicode;
    unicode.UseUnicode = true;
    TMySqlTypeOptions noBoolean;
    noBoolean.EnableBoolean = false;
    TMySqlTypeOptions optimized;
    optimized.OptimizedBigint = true;
    TMySqlTypeOptions asString;
    asString.FieldsAsString = true;
    // The expected length is not always the column length: decimal(10,0) reports 9 while
    // decimal(15,2) keeps 17, and longblob's 0xFFFFFFFF is capped at 2147483647, the largest int.
    struct TCase {
        const char* what;
        TMySqlFieldInfo info;
        TMySqlTypeOptions options;
        TFieldType type;
        int length;
    } cases[] = {
        {"int(11)", Column(3, 11), defaults, ftInteger, 11},
        {"int unsigned", Column(3, 10, Unsigned), defaults, ftLongWord, 10},
        {"tinyint(1)", Column(1, 1), defaults, ftBoolean, 1},
        {"tinyint(1) without booleans", Column(1, 1), noBoolean, ftShortint, 1},
        {"tinyint unsigned", Column(1, 3, Unsigned), defaults, ftByte, 3},
        {"smallint", Column(2, 6), defaults, ftSmallint, 6},
        {"smallint unsigned", Column(2, 5, Unsigned), defaults, ftWord, 5},
        {"mediumint unsigned", Column(9, 8, Unsigned), defaults, ftInteger, 8},
        {"bigint", Column(8, 20), defaults, ftLargeint, 20},
        {"bigint(11) optimized", Column(8, 11), optimized, ftInteger, 11},
        {"bigint unsigned", Column(8, 20, Unsigned), defaults, ftLargeUint, 20},
        {"float", Column(4, 12, 0, 31), defaults, ftFloat, 12},
        {"double", Column(5, 22, 0, 31), defaults, ftFloat, 22},
        {"decimal(15,2)", Column(246, 17, 0, 2), defaults, ftFloat, 17},
        {"decimal(10,0)", Column(246, 10, 0, 0), defaults, ftFloat, 9},
        {"date", Column(10, 10, Binary, 0, 63), defaults, ftDate, 10},
        {"time", Column(11, 10, Binary, 0, 63), defaults, ftTime, 10},
        {"datetime", Column(12, 19, Binary, 0, 63), defaults, ftDateTime, 19},
        {"timestamp", Column(7, 19, Binary, 0, 63), defaults, ftDateTime, 19},
        {"year", Column(13, 4, Unsigned), defaults, ftWord, 4},
        {"varchar(60) latin1", Column(253, 60), defaults, ftString, 60},
        {"varchar(60) unicode", Column(253, 60), unicode, ftWideString, 60},
        {"varbinary as string", Column(253, 60, Binary, 0, 63), defaults, ftString, 60},
        {"varbinary as bytes", Column(253, 60, Binary, 0, 63), bytes, ftVarBytes, 60},
        {"char(2)", Column(254, 2), defaults, ftString, 2},
        {"binary(4) as bytes", Column(254, 4, Binary, 0, 63), bytes, ftBytes, 4},
        {"enum", Column(247, 1), defaults, ftString, 1},
        {"bit(3)", Column(16, 3, Unsigned), defaults, ftLargeint, 3},
        {"bit(3) optimized", Column(16, 3, Unsigned), optimized, ftInteger, 3},
        {"bit(63)", Column(16, 63, Unsigned), defaults, ftLargeint, 63},
        {"bit(64)", Column(16, 64, Unsigned), defaults, ftLargeUint, 64},
        {"longblob", Column(251, 0xFFFFFFFF, Binary, 0, 63), defaults, ftBlob, 2147483647},
        {"text", Column(252, 65535), defaults, ftMemo, 65535},
        {"text unicode", Column(252, 65535), unicode, ftWideMemo, 65535},
        {"computed long text", Column(253, 65535, 0, 0, 8, ""), defaults, ftMemo, 65535},
        {"int as string", Column(3, 11), asString, ftString, 11},
        {"blob stays blob as string", Column(252, 65535, Binary, 0, 63), asString, ftBlob, 65535},
        {"null column", Column(6, 0), defaults, ftString, 0},
    };
    // Each failure message carries the case's label, so a wrong mapping names the column kind it
    // came from.
    for (const auto& c : cases) {
        TFieldDesc d = DescribeMySqlField(c.info, c.options);
        EXPECT_EQ(d.DataType, c.type) << c.what;
        EXPECT_EQ(d.Length, c.length) << c.what;
    }
}

// Flags drive the attributes, but NOT_NULL alone does not decide Required. An auto-increment
// primary key and a type 7 column stay optional even when flagged not null, while a not-null
// varchar is required.
TEST(TMySqlTypeMapping, AttributesFromFlagsAndVersion) {
    TMySqlTypeOptions o;
    TFieldDesc key = DescribeMySqlField(Column(3, 11, NOT_NULL_FLAG | PRI_KEY_FLAG | AUTO_INCREMENT_FLAG), o);
    EXPECT_TRUE(key.IsKey);
    EXPECT_TRUE(key.IsAutoIncrement);
    EXPECT_FALSE(key.Required);
    EXPECT_TRUE(DescribeMySqlField(Column(253, 60, NOT_NULL_FLAG), o).Required);
    EXPECT_FALSE(DescribeMySqlField(Column(7, 19, NOT_NULL_FLAG), o).Required);
    EXPECT_TRUE(DescribeMySqlField(Column(254, 2), o).Fixed);
    EXPECT_TRUE(DescribeMySqlField(Column(6, 0), o).ReadOnly);
    EXPECT_EQ(DescribeMySqlField(Column(4, 12), o).SubType, SubTypeSingle);
    EXPECT_EQ(DescribeMySqlField(Column(246, 17, 0, 2), o).Scale, 2);

    // A datetime with six fractional digits keeps Scale 6 when the options say the server is 5.6,
    // and gets Scale 0 when they say 8.0; only the version fields change between the two checks.
    TMySqlFieldInfo datetime6 = Column(12, 26, Binary, 6, 63);
    o.ServerPrimaryVer = 5, o.ServerMinorVer = 6;
    EXPECT_EQ(DescribeMySqlField(datetime6, o).Scale, 6);
    o.ServerPrimaryVer = 8, o.ServerMinorVer = 0;
    EXPECT_EQ(DescribeMySqlField(datetime6, o).Scale, 0);
}

// With EnableBCD, decimal length 12 and scale 2 becomes ftBCD, but length 22 falls back to
// ftFloat. Adding EnableFMTBCD turns the same length-22 column into ftFMTBcd.
TEST(TMySqlTypeMapping, DecimalsAsBcdOnlyWhenEnabledAndSmallEnough) {
    TMySqlTypeOptions o;
    o.EnableBCD = true;
    EXPECT_EQ(DescribeMySqlField(Column(246, 12, 0, 2), o).DataType, ftBCD);
    EXPECT_EQ(DescribeMySqlField(Column(246, 22, 0, 2), o).DataType, ftFloat);
    o.EnableFMTBCD = true;
    EXPECT_EQ(DescribeMySqlField(Column(246, 22, 0, 2), o).DataType, ftFMTBcd);
}

// An unmapped type code raises EDatabaseError, and the message includes the code itself, here 17.
TEST(TMySqlTypeMapping, UnknownTypeCodeIsRefused) {
    try {
        DescribeMySqlField(Column(17, 1), {});
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), u"Unknown MySQL datatype (17)");
    }
}

// ---- values ----

// Converts one row whose values are the given texts (std::nullopt-like: a null marker).
struct TRowFixture : ::testing::Test {
    // Options are shared by both the type description and the converter inside Convert. A test
    // that changes a field here, such as the server version or NullForZeroDate, affects every
    // later Convert call.
    TMySqlTypeOptions options;
    TRecordWriter writer;

    // Builds a one-column row, prepares a fresh converter with the same options, resets the writer
    // to one field and converts. The returned view reads from the fixture's writer, which outlives
    // the call.
    TRecordView Convert(const TMySqlFieldInfo& info, const std::string* text) {
        std::vector<TMySqlFieldInfo> infos{info};
        std::vector<TFieldDesc> fields{DescribeMySqlField(info, options)};
        // The row bytes live in a member so they remain valid while the converter reads them. A
        // null pointer gives an empty row.
        FRow = text ? *text : std::string();
        std::vector<TMySqlBind> binds(1);
        binds[0].IsNull = !text;
        // The length comes from size(), not from a terminator, so embedded NULs count. For
        // example, "\x80\0\0\0\0\0\0\x01"s has length 8.
        binds[0].Length = FRow.size();
        TMySqlRowConverter converter;
        converter.Prepare(infos, fields, options);
        writer.Reset(1);
        converter.Convert(reinterpret_cast<const std::uint8_t*>(FRow.data()), binds, writer);
        return writer.View();
    }
    // String literals and std::string bind to this by-value overload. Only nullptr reaches the
    // pointer overload, which stands for a null column value.
    TRecordView Convert(const TMySqlFieldInfo& info, std::string text) { return Convert(info, &text); }

private:
    std::string FRow;
};

TEST_F(TRowFixture, Integers) {
    struct TCase {
        TMySqlFieldInfo info;
        std::string text;
        std::int64_t value;
    } cases[] = {
        {Column(3, 11), "123", 123},
        {Column(3, 11), "-2147483648", -2147483648LL},
        {Column(3, 10, Unsigned), "4294967295", 4294967295LL},
        {Column(8, 20), "9223372036854775807", 9223372036854775807LL},
        {Column(8, 20), "-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {Column(13, 4, Unsigned), "2024", 2024},
        {Column(16, 3, Unsigned), "\x05", 5},
        {Column(16, 16, Unsigned), "\x01\x02", 0x102},
    };
    // Bit columns arrive as raw big-endian bytes rather than digits: "\x05" gives 5, and
    // "\x01\x02" gives 0x102, which is 258.
    for (const auto& c : cases) {
        TRecordView r = Convert(c.info, c.text);
        ASSERT_FALSE(r.IsNull(0)) << c.text;
        // The reader is picked from the storage kind of the described field type, so 64-bit
        // columns are read through Int64 and the rest through Int32.
        bool wide = StorageKindOf(DescribeMySqlField(c.info, options).DataType) == TStorageKind::Int64;
        EXPECT_EQ(wide ? r.Int64(0) : r.Int32(0), c.value) << c.text;
    }
}

// From 2^63 up an unsigned value has no signed 64-bit form: it is kept unsigned.
TEST_F(TRowFixture, UnsignedBigintsAndBit64) {
    // Bit(64) with eight 0xFF bytes must give this maximum, and the bytes 0x80 followed by six
    // zero bytes and 0x01 give 2^63 + 1, which is 9223372036854775809.
    const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    struct TCase {
        TMySqlFieldInfo info;
        std::string text;
        std::uint64_t value;
    } cases[] = {
        {Column(8, 20, Unsigned), "0", 0},
        {Column(8, 20, Unsigned), "9223372036854775807", 9223372036854775807ULL},
        {Column(8, 20, Unsigned), "9223372036854775808", 9223372036854775808ULL},
        {Column(8, 20, Unsigned), "18446744073709551615", max},
        {Column(16, 64, Unsigned), std::string(8, '\xFF'), max},
        {Column(16, 64, Unsigned), "\x80\0\0\0\0\0\0\x01"s, 9223372036854775809ULL},
    };
    for (const auto& c : cases) {
        // The type is checked first, so a value failure cannot be caused by a wrong field type.
        ASSERT_EQ(DescribeMySqlField(c.info, options).DataType, ftLargeUint);
        TRecordView r = Convert(c.info, c.text);
        ASSERT_FALSE(r.IsNull(0)) << c.value;
        EXPECT_EQ(r.UInt64(0), c.value);
        // The generic variant path must agree with the typed UInt64 reader.
        EXPECT_EQ(r.Value(0, TStorageKind::UInt64), TVariant(c.value));
    }
}

// Any nonzero text is true; "2" shows it is not limited to 1.
TEST_F(TRowFixture, TinyintOneIsABoolean) {
    EXPECT_FALSE(Convert(Column(1, 1), "0").Boolean(0));
    EXPECT_TRUE(Convert(Column(1, 1), "2").Boolean(0));
}

TEST_F(TRowFixture, FloatingPointTexts) {
    struct TCase {
        std::string text;
        double value;
    } cases[] = {{"1234.5", 1234.5}, {"-0.25", -0.25}, {"1.5E-7", 1.5e-7}, {"2e+3", 2000.0},
                 {"+7", 7.0}, {"12345678901234567890123456789012345678901", 1.2345678901234568e40}};
    // The 41-digit text must round to the nearest double, 1.2345678901234568e40.
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(Convert(Column(5, 22, 0, 31), c.text).Double(0), c.value) << c.text;
    // A float column rounds to single precision, so the result equals 0.1f widened, not the double
    // 0.1; the comparison is exact.
    EXPECT_EQ(Convert(Column(4, 12, 0, 31), "0.1").Double(0), double(0.1f));
    EXPECT_DOUBLE_EQ(Convert(Column(246, 17, 0, 2), "-12345.67").Double(0), -12345.67);

    // The exponent is parsed on its own: in "1.5ex" the error names 'x' as an invalid integer.
    // Empty text is an error rather than zero.
    struct TBad {
        std::string text;
        const char16_t* message;
    } bad[] = {{"abc", u"'abc' is not a valid floating point value"},
               {"1.2.3", u"'1.2.3' is not a valid floating point value"},
               {"1.5ex", u"'x' is not a valid integer value"},
               {"", u"'' is not a valid floating point value"}};
    for (const auto& b : bad) {
        try {
            Convert(Column(5, 22), b.text);
            ADD_FAILURE() << b.text;
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), b.message);
        }
    }
}

TEST_F(TRowFixture, DatesAndDateTimes) {
    TMySqlFieldInfo datetime = Column(12, 26, Binary, 6, 63);
    // Server version 5.5 keeps the fraction of the six-digit datetime, and .123456 comes out as
    // 123 milliseconds.
    options.ServerPrimaryVer = 5, options.ServerMinorVer = 5;
    struct TCase {
        TMySqlFieldInfo info;
        std::string text;
        TDateTime value;
    } cases[] = {
        {Column(10, 10), "2024-02-29", EncodeDate(2024, 2, 29)},
        {Column(12, 19), "2024-05-01 13:45:10", EncodeDateTime(2024, 5, 1, 13, 45, 10, 0)},
        {datetime, "2024-05-01 13:45:10.123456", EncodeDateTime(2024, 5, 1, 13, 45, 10, 123)},
        {Column(7, 14), "20240501134510", EncodeDateTime(2024, 5, 1, 13, 45, 10, 0)},
        {Column(7, 12), "240501134510", EncodeDateTime(2024, 5, 1, 13, 45, 10, 0)},
        {Column(7, 8), "19991231", EncodeDate(1999, 12, 31)},
        {Column(7, 2), "69", EncodeDate(2069, 1, 1)},
        {Column(7, 2), "70", EncodeDate(1970, 1, 1)},
        {Column(12, 19), "1850-06-15 10:00:00", EncodeDateTime(1850, 6, 15, 10, 0, 0, 0)},
    };
    // Timestamp texts are read by length: 14, 12, 8 and 2 digits. Two-digit years split at 70:
    // "69" is 2069, "70" is 1970.
    for (const auto& c : cases) {
        TRecordView r = Convert(c.info, c.text);
        ASSERT_FALSE(r.IsNull(0)) << c.text;
        EXPECT_NEAR(r.DateTime(0).Value, c.value.Value, 1e-9) << c.text;
    }
    // Under 8.0 the same column has Scale 0, so the fraction is dropped.
    options.ServerPrimaryVer = 8, options.ServerMinorVer = 0;
    EXPECT_NEAR(Convert(datetime, "2024-05-01 13:45:10.123456").DateTime(0).Value,
                EncodeDateTime(2024, 5, 1, 13, 45, 10, 0).Value, 1e-9);
}

// An impossible date such as February 30 is handled like the all-zero dates.
TEST_F(TRowFixture, ZeroDatesAreNullOrTheMarker) {
    for (const auto& [info, text] : {std::pair(Column(10, 10), "0000-00-00"s),
                                     std::pair(Column(12, 19), "0000-00-00 00:00:00"s),
                                     std::pair(Column(12, 19), "2024-02-30 00:00:00"s)}) {
        // The option is set again before each Convert, because the previous iteration left it
        // false.
        options.NullForZeroDate = true;
        EXPECT_TRUE(Convert(info, text).IsNull(0)) << text;
        options.NullForZeroDate = false;
        TRecordView r = Convert(info, text);
        ASSERT_FALSE(r.IsNull(0));
        EXPECT_EQ(r.DateTime(0), MySqlZeroDateMarker()) << text;
    }
}

// Times are durations in days, so hours past 24 and negative values are allowed: 26:03:04 is 93784
// seconds, and -01:30:00 is -5400.
TEST_F(TRowFixture, TimesAndDurations) {
    struct TCase {
        TMySqlFieldInfo info;
        std::string text;
        double seconds;
    } cases[] = {
        {Column(11, 10), "26:03:04", 26 * 3600 + 3 * 60 + 4},
        {Column(11, 10), "-01:30:00", -5400},
        {Column(11, 10), "838:59:59", 838 * 3600 + 59 * 60 + 59},
        {Column(11, 14, 0, 3), "12:34:56.789", 12 * 3600 + 34 * 60 + 56.789},
        {Column(11, 10), "00:00:00", 0},
    };
    for (const auto& c : cases) {
        TRecordView r = Convert(c.info, c.text);
        ASSERT_FALSE(r.IsNull(0)) << c.text;
        EXPECT_NEAR(r.DateTime(0).Value * 86400, c.seconds, 1e-6) << c.text;
    }
    try {
        // Ten thousand hours does not fit the format and is refused, with a message naming field
        // c.
        Convert(Column(11, 10), "10000:00:00");
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), u"Wrong time format at field c");
    }
}

// The text has 20 characters because of its trailing dot, while the column says 19. The error
// reports the text's length, 20.
TEST_F(TRowFixture, TimestampOfAnotherLengthIsRefused) {
    try {
        Convert(Column(7, 19), "2024-05-01 13:45:10.");
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), u"Invalid FIELD_TYPE_TIMESTAMP Field.Length (20)");
    }
}

TEST_F(TRowFixture, TextAndBytesArriveUnchanged) {
    std::string all;
    // All 256 byte values, including NUL and the bytes at or above 0x80.
    for (int i = 0; i < 256; ++i) all.push_back(char(i));
    TRecordView blob = Convert(Column(251, 0xFFFFFFFF, Binary, 0, 63), all);
    EXPECT_EQ(blob.Bytes(0), all);
    // An empty blob is an empty value, not null; null comes only from the IsNull mark.
    TRecordView empty = Convert(Column(251, 0xFFFFFFFF, Binary, 0, 63), "");
    EXPECT_FALSE(empty.IsNull(0));
    EXPECT_EQ(empty.Bytes(0).size(), 0u);
    // The literal is split because a hex escape would otherwise swallow the following c and a as
    // hex digits.
    EXPECT_EQ(Convert(Column(253, 60), "P\xE3o de a\xE7\xFA" "car").Bytes(0), "P\xE3o de a\xE7\xFA" "car");
    // Six bytes into a column of length 3 keep only the first 3.
    EXPECT_EQ(Convert(Column(253, 3), "abcdef").Bytes(0), "abc");  // cut to the column
    EXPECT_TRUE(Convert(Column(253, 60), nullptr).IsNull(0));

    // With both options set, UTF-8 input is stored as UTF-16. Bytes returns the raw buffer, so its
    // size is halved into code units: the 6 input bytes give the 4 characters of "Ação".
    options.UseUnicode = true;
    options.Utf8 = true;
    std::string_view wide = Convert(Column(253, 60), "A\xC3\xA7\xC3\xA3o").Bytes(0);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(wide.data()), wide.size() / 2), u"Ação");
}

} // namespace
} // namespace vantrelo::test
