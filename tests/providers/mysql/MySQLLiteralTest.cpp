// Parameter values written into statement text as SQL literals, and the statement built
// from its segments.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "dataaccess/DatabaseError.h"
#include "dataaccess/SqlParser.h"
#include "platform/DateTime.h"
#include "platform/FormatSettings.h"
#include "providers/mysql/MySQLCommand.h"
#include "providers/mysql/MySQLConnection.h"
#include "providers/mysql/MySQLDbProvider.h"
#include "platform/CodePage.h"
#include "providers/mysql/MyError.h"
#include "providers/mysql/MySqlException.h"
#include "tests/providers/mysql/LoopbackPeers.h"
#include "tests/providers/mysql/ScriptedVio.h"

using namespace std::string_literals;

namespace vantrelo::test {
namespace {

// Appends the value to an empty string and also checks that the written length stays within
// LiteralSizeBound for the same type, value and style, so every case run through this helper also
// tests the bound. The default style, as the cases below show, escapes with backslashes and writes
// wide text as single bytes.
std::string Literal(TFieldType type, const TVariant& value, TMySqlLiteralStyle style = {}) {
    std::string sql;
    AppendValueToSQL(sql, type, value, style);
    EXPECT_LE(sql.size(), LiteralSizeBound(type, value, style));
    return sql;
}

// TDateTime counts days, so hours are divided by 24: Hours(5) is 5/24 of a day and is written
// '5:00:00', and Hours(-1.5) is written '-1:30:00'.
TDateTime Hours(double h) { return TDateTime(h / 24.0); }

// A null variant is NULL whatever the field type. Integer types accept a value of the other
// signedness when it fits: 2^63 as ftLargeint is written unsigned. Floats keep 15 significant
// digits, so 1/3 gives fifteen 3s. Currency rounds to 4 decimals, so 12.3456789 gives 12.3457.
// ftDate drops the time of day. Milliseconds appear only when they are not zero. Times may pass 24
// hours or go negative.
TEST(TMySqlLiteral, EveryKindOfValue) {
    // One of each byte the backslash style escapes, set between 'a' and 'z'. The expected literals
    // map 0x00 to \0, 0x27 to \', 0x5C to \\, 0x0A to \n, 0x0D to \r, 0x1A to \Z and 0x22 to \".
    TBytes photo = {'a', 0x00, 0x27, 0x5C, 0x0A, 0x0D, 0x1A, 0x22, 'z'};
    struct TCase {
        TFieldType type;
        TVariant value;
        std::string literal;
    } cases[] = {
        {ftInteger, TVariant(), "NULL"},
        {ftBlob, TVariant(), "NULL"},
        {ftDateTime, TVariant(), "NULL"},
        {ftInteger, TVariant(std::int32_t(-42)), "-42"},
        {ftLargeint, TVariant(std::int64_t(-9000000000)), "-9000000000"},
        {ftLargeUint, TVariant(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615"},
        {ftLargeUint, TVariant(std::int64_t(5)), "5"},
        {ftLargeint, TVariant(std::uint64_t(1) << 63), "9223372036854775808"},
        {ftSmallint, TVariant(std::int32_t(7)), "7"},
        {ftBoolean, TVariant(true), "1"},
        {ftBoolean, TVariant(false), "0"},
        {ftFloat, TVariant(1234.5), "1234.5"},
        {ftFloat, TVariant(-0.1), "-0.1"},
        {ftFloat, TVariant(1e20), "1e+20"},
        {ftFloat, TVariant(1.0 / 3.0), "0.333333333333333"},
        {ftCurrency, TVariant(12.3456789), "12.3457"},
        {ftCurrency, TVariant(10.0), "10"},
        {ftString, TVariant(AnsiString("O'Brien\\")), "'O\\'Brien\\\\'"},
        {ftString, TVariant(AnsiString("A\xE7\xE3o")), "'A\xE7\xE3o'"},
        {ftWideString, TVariant(u"Ação"), "'A\xE7\xE3o'"},
        {ftMemo, TVariant(u"two\nlines"), "'two\\nlines'"},
        {ftString, TVariant(std::int32_t(5)), "'5'"},
        {ftVarBytes, TVariant(photo), "'a\\0\\'\\\\\\n\\r\\Z\\\"z'"},
        {ftUnknown, TVariant(photo), "'a\\0\\'\\\\\\n\\r\\Z\\\"z'"},
        {ftBlob, TVariant(AnsiString("\xFF\x00"s)), "'\xFF\\0'"},
        {ftDate, TVariant(EncodeDate(2024, 2, 29)), "'2024-02-29'"},
        {ftDate, TVariant(EncodeDateTime(2024, 2, 29, 23, 0, 0, 0)), "'2024-02-29'"},
        {ftDateTime, TVariant(EncodeDateTime(2024, 5, 1, 13, 45, 10, 250)), "'2024-05-01 13:45:10.250'"},
        {ftDateTime, TVariant(EncodeDateTime(2024, 5, 1, 13, 45, 10, 0)), "'2024-05-01 13:45:10'"},
        {ftDateTime, TVariant(EncodeDateTime(1850, 6, 15, 10, 0, 0, 0)), "'1850-06-15 10:00:00'"},
        {ftTimeStamp, TVariant(EncodeDateTime(2000, 1, 1, 0, 0, 0, 1)), "'2000-01-01 00:00:00.001'"},
        {ftTime, TVariant(Hours(26 + 3 / 60.0 + 4 / 3600.0)), "'26:03:04'"},
        {ftTime, TVariant(Hours(5)), "'5:00:00'"},
        {ftTime, TVariant(Hours(-1.5)), "'-1:30:00'"},
        {ftTime, TVariant(TDateTime((3723.5) / 86400.0)), "'1:02:03.500'"},
        {ftDate, TVariant(MySqlZeroDateMarker()), "'0000-00-00 00:00:00'"},
        {ftDateTime, TVariant(MySqlZeroDateMarker()), "'0000-00-00 00:00:00'"},
        {ftTime, TVariant(MySqlZeroDateMarker()), "'0000-00-00 00:00:00'"},
    };
    // The expected literal is streamed with any failure so the report names the case.
    for (const auto& c : cases) EXPECT_EQ(Literal(c.type, c.value), c.literal) << c.literal;
}

// The marker is an ordinary TDateTime, so any date equal to it is written as the zero date by the
// cases above, whatever the date or time type.
TEST(TMySqlLiteral, ZeroDateMarkerIsTheFirstDayOfYear100) {
    EXPECT_EQ(MySqlZeroDateMarker(), EncodeDate(100, 1, 1));
}

// The regional separator is switched to a comma and restored at the end. EXPECT_EQ does not return
// early, so the restore still runs when a check fails.
TEST(TMySqlLiteral, DecimalPointWhateverTheRegionalSeparator) {
    TFormatSettings saved = FormatSettings();
    FormatSettings().DecimalSeparator = u',';
    EXPECT_EQ(Literal(ftFloat, TVariant(1234.5)), "1234.5");
    EXPECT_EQ(Literal(ftCurrency, TVariant(0.25)), "0.25");
    FormatSettings() = saved;
}

// The first style flag turns backslash escaping off and the second leaves the text in the
// single-byte set. A quote becomes two quotes, while backslash and newline go out raw. Two quote
// bytes thus become six quotes in all.
TEST(TMySqlLiteral, WithoutBackslashesOnlyQuotesAreDoubled) {
    TMySqlLiteralStyle plain{false, false};
    EXPECT_EQ(Literal(ftString, TVariant(AnsiString("it's a \\ and \n")), plain), "'it''s a \\ and \n'");
    EXPECT_EQ(Literal(ftBlob, TVariant(TBytes{0x27, 0x27}), plain), "''''''");
}

// In gbk, big5, cp932/sjis and euckr the server reads a lead byte and the byte after it as
// one character, so a backslash written after a lone lead byte would be swallowed and the
// quote it escapes would end the literal.
TEST(TMySqlLiteral, MultiByteSetsAreEscapedByCharacter) {
    using M = TMySqlMultiByte;
    // The byte value, the multi-byte set and the backslash mode, together with the exact literal
    // expected for them.
    struct TCase {
        M set;
        bool backslashes;
        std::string value, literal;
    } cases[] = {
        // A lone lead byte is escaped itself; its quote is escaped (or doubled) on its own.
        {M::Gbk, true, "\xBF' OR 1=1 -- ", "'\\\xBF\\' OR 1=1 -- '"},
        {M::Gbk, false, "\xBF' OR 1=1 -- ", "'\xBF'' OR 1=1 -- '"},
        {M::Big5, true, "\xA4'", "'\\\xA4\\''"},
        {M::Sjis, true, "\xE0'", "'\\\xE0\\''"},
        {M::EucKr, true, "\xB0'", "'\\\xB0\\''"},
        // A whole character ending in 0x5C goes as it is.
        {M::Gbk, true, "\x95\x5C'", "'\x95\x5C\\''"},
        {M::Gbk, false, "\x95\x5C'", "'\x95\x5C'''"},
        {M::Big5, true, "\xA5\x5C\\", "'\xA5\x5C\\\\'"},
        {M::Sjis, true, "\x83\x5C", "'\x83\x5C'"},
        // Bytes that lead nothing in the set, and 0x5C, which ends no euckr character.
        {M::Big5, true, "\x81\x5C", "'\x81\\\\'"},
        {M::Sjis, true, "\xA0\x5C", "'\xA0\\\\'"},
        {M::EucKr, true, "\xB0\x5C", "'\\\xB0\\\\'"},
        {M::EucKr, true, "\xB0\xA1", "'\xB0\xA1'"},
        // A lead byte at the very end stays apart from the closing quote.
        {M::Gbk, true, "ab\xBF", "'ab\\\xBF'"},
        {M::Gbk, false, "ab\xBF", "'ab\xBF'"},
        // The rest as in any other set.
        {M::Gbk, true, "a\0\n\r\x1A\"'\\"s, "'a\\0\\n\\r\\Z\\\"\\'\\\\'"},
        {M::Gbk, false, "a\0\\'"s, "'a\0\\'''"s},
    };
    // The third style member names the multi-byte set. Each case is checked as an AnsiString and
    // again as bytes from BytesOf, so text and blobs must escape the same way in these sets.
    for (const auto& c : cases) {
        TMySqlLiteralStyle style{c.backslashes, false, c.set};
        EXPECT_EQ(Literal(ftString, TVariant(AnsiString(c.value)), style), c.literal) << c.literal;
        EXPECT_EQ(Literal(ftBlob, TVariant(BytesOf(c.value)), style), c.literal) << c.literal;
    }
}

// NaN and infinities are refused for every float, currency and BCD type, and currency/BCD values
// of 1e35 and above in size are refused too. Integer types refuse doubles they cannot convert, and
// ftLargeUint refuses a negative Int64. Each refusal raises EConvertError with the message shown.
TEST(TMySqlLiteral, NumbersTheServerCannotReadAreRefused) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const std::u16string toInt64 = u"Could not convert variant of type (Double) into type (Int64)";
    struct TCase {
        TFieldType type;
        TVariant value;
        std::u16string message;
    } cases[] = {
        {ftFloat, TVariant(nan), u"NaN is not a number the server can read"},
        {ftFloat, TVariant(inf), u"+INF is not a number the server can read"},
        {ftSingle, TVariant(-inf), u"-INF is not a number the server can read"},
        {ftFMTBcd, TVariant(nan), u"NaN is not a number the server can read"},
        {ftCurrency, TVariant(inf), u"+INF is not a number the server can read"},
        {ftBCD, TVariant(-inf), u"-INF is not a number the server can read"},
        {ftCurrency, TVariant(1e40), u"Currency value 1e+40 is too large to be written"},
        {ftBCD, TVariant(-1e35), u"Currency value -1e+35 is too large to be written"},
        {ftFloat, TVariant(u"NAN"), u"'NAN' is not a valid floating point value"},
        {ftInteger, TVariant(nan), toInt64},
        {ftSmallint, TVariant(inf), toInt64},
        {ftLargeint, TVariant(-inf), toInt64},
        {ftLargeUint, TVariant(nan), u"Could not convert variant of type (Double) into type (UInt64)"},
        {ftLargeUint, TVariant(std::int64_t(-1)), u"Could not convert variant of type (Int64) into type (UInt64)"},
    };
    for (const auto& c : cases) {
        // The string starts as "x" so the check after the try can show that a refused value
        // appends nothing at all.
        std::string sql = "x";
        try {
            AppendValueToSQL(sql, c.type, c.value, {});
            ADD_FAILURE() << "no error: " << sql;
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
        EXPECT_EQ(sql, "x");  // nothing written
    }
    // The largest currency values still fit, with room to spare for the sign.
    EXPECT_EQ(Literal(ftCurrency, TVariant(-1e34)), "-9999999999999999455752309870428160");
    // The most negative finite double goes out in exponent form with 15 significant digits.
    EXPECT_EQ(Literal(ftFloat, TVariant(-1.7976931348623157e308)), "-1.79769313486232e+308");
}

// With the second style flag set, wide text and AnsiString text are both written as UTF-8, and the
// AnsiString byte is read as single-byte text: one byte becomes two.
TEST(TMySqlLiteral, Utf8SessionsGetUtf8Text) {
    TMySqlLiteralStyle utf8{true, true};
    EXPECT_EQ(Literal(ftWideString, TVariant(u"Ação"), utf8), "'A\xC3\xA7\xC3\xA3o'");
    EXPECT_EQ(Literal(ftString, TVariant(AnsiString("\xE7")), utf8), "'\xC3\xA7'");
    EXPECT_EQ(Literal(ftBlob, TVariant(TBytes{0xE7}), utf8), "'\xE7'");  // bytes stay bytes
}

// ---- statements ----

struct TStatementFixture : ::testing::Test {
    // The fixture never connects. BuildStatement is used here only to render text from the parsed
    // segments and the parameter values.
    TMySQLConnection connection;
    TMySQLCommand command{connection};

    // Parses with the MySQL dialect, gives the parse to the command and makes one TDbParam per
    // occurrence. A later occurrence of a name is joined with ShareWith to each earlier one of
    // that name. So in "VALUES (:cod, :nome) ... = :nome", params[2] shares params[1], and setting
    // params[1] fills both places.
    std::vector<TDbParam> Parse(std::u16string_view sql) {
        TParsedSql parsed = ParseSql(sql, TMySQLDbProvider().GetSqlDialect());
        command.SetSQL(parsed);
        std::vector<TDbParam> params;
        for (const auto& p : parsed.Params) {
            TDbParam param(p.Name);
            for (const auto& q : params)
                if (q.Name() == p.Name) param.ShareWith(q);
            params.push_back(std::move(param));
        }
        return params;
    }
};

// ':nome' in quotes is plain text and is left as it is. Both real :nome occurrences get the same
// value, and its apostrophe is escaped with a backslash.
TEST_F(TStatementFixture, EveryOccurrenceIsRenderedInItsPlace) {
    auto params = Parse(u"INSERT INTO produtos (prod_codigo, prod_nome) VALUES (:cod, :nome) "
                        u"ON DUPLICATE KEY UPDATE prod_nome = :nome, obs = ':nome'");
    params[0].SetAsInteger(17);
    params[1].SetAsAnsiString(AnsiString("P\xE3o d'\xE1gua"));
    EXPECT_EQ(command.BuildStatement(params),
              "INSERT INTO produtos (prod_codigo, prod_nome) VALUES (17, 'P\xE3o d\\'\xE1gua') "
              "ON DUPLICATE KEY UPDATE prod_nome = 'P\xE3o d\\'\xE1gua', obs = ':nome'");
}

// Text between parameters is copied byte for byte, double spaces included. A statement with no
// parameters, given an empty list, comes back unchanged even with a '?' inside a string.
TEST_F(TStatementFixture, TextWithoutParametersIsSentAsItIs) {
    auto params = Parse(u"select *  from produtos  where  data_alteracao  between :DI  and current_timestamp");
    params[0].SetAsDateTime(EncodeDateTime(2024, 1, 2, 3, 4, 5, 0));
    EXPECT_EQ(command.BuildStatement(params),
              "select *  from produtos  where  data_alteracao  between '2024-01-02 03:04:05'  and current_timestamp");
    command.SetSQL(u"SELECT 'a?b'");
    EXPECT_EQ(command.BuildStatement({}), "SELECT 'a?b'");
}

// The conversion message from the literal writer is carried inside an EDatabaseError, prefixed
// with the parameter's name.
TEST_F(TStatementFixture, AValueThatCannotBeWrittenNamesItsParameter) {
    auto params = Parse(u"UPDATE produtos SET prod_preco = :preco WHERE prod_codigo = :cod");
    params[0].SetAsFloat(std::numeric_limits<double>::quiet_NaN());
    params[1].SetAsInteger(3);
    try {
        command.BuildStatement(params);
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), u"Value of parameter 'preco' cannot be sent: NaN is not a number the server can read");
    }
}

// The parse has two occurrences, but one value was dropped from the list, so building fails before
// any text is produced.
TEST_F(TStatementFixture, ParameterCountMustMatchTheOccurrences) {
    auto params = Parse(u"SELECT :a, :b");
    params.pop_back();
    try {
        command.BuildStatement(params);
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), u"Incorrect parameter count. Expected: 2; Actual: 1");
    }
}

// ---- what decides the escaping ----

// The backslash mode of the session is the one the last packet with a status reported: the
// greeting, OK packets and the end of column definitions and of rows. An error packet has
// no status and changes nothing.
TEST(TMySqlBackslashMode, FollowsEveryStatusTheServerSends) {
    // Both values carry 0x0002; NoBackslashes adds the 0x0200 bit.
    constexpr std::uint16_t Plain = 0x0002, NoBackslashes = 0x0202;
    std::string greeting = Greeting(ModernServer & ~0x20);
    // The status follows version, thread id, scramble, filler, capabilities and character set.
    std::size_t statusAt = greeting.find('\0') + 1 + 4 + 8 + 1 + 2 + 1;
    // The greeting's two status bytes are overwritten little-endian with NoBackslashes, so the
    // mode is already on after login, as checked right after Login.
    greeting.replace(statusAt, 2, Le(NoBackslashes, 2));
    // A column count of 1 and one column definition. Step 4 follows them with an EOF, one row and
    // a final EOF.
    std::string columns = Packet(1, "\x01") + Packet(2, ColumnDef("a", 3, 11));
    // The replies are scripted for one query. afterHeader is the mode expected once
    // ReadQueryResult returns, and afterRows the mode expected after any rows are fetched and
    // SkipMoreResults has run.
    struct TStep {
        std::string replies;
        bool rows;
        bool afterHeader, afterRows;
    } steps[] = {
        {Packet(1, OkPayload(0, 0, Plain)), false, false, false},
        {Packet(1, OkPayload(0, 0, NoBackslashes)), false, true, true},
        {Packet(1, ErrPayload(1064, "#42000syntax")), false, true, true},
        {columns + Packet(3, EofPayload(Plain)) + Packet(4, "\x01" "1") + Packet(5, EofPayload(NoBackslashes)), true,
         false, true},
        {Packet(1, OkPayload(0, 0, Plain | SERVER_MORE_RESULTS_EXISTS)) + Packet(2, OkPayload(0, 0, NoBackslashes)),
         false, false, true},
    };
    TMySqlSession session;
    session.user = AnsiString("vuser");
    session.password = AnsiString("vpass");
    // The greeting at sequence 0 and an OK at sequence 2 for the login exchange, followed by every
    // step's replies in order.
    std::string script = Packet(0, greeting) + Packet(2, OkPayload());
    for (const auto& s : steps) script += s.replies;
    auto vio = std::make_unique<TScriptedVio>(script);
    session.net.SetVio(std::move(vio));
    session.Login(CLIENT_FOUND_ROWS | CLIENT_MULTI_STATEMENTS);
    EXPECT_TRUE(session.noBackslashEscapes);
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        const TStep& s = steps[i];
        session.SimpleCommand(scQuery, reinterpret_cast<const std::uint8_t*>("SELECT 1"), 8, true);
        // The error step makes ReadQueryResult throw. The exception is swallowed so the check
        // below can show that the mode kept its old value.
        try {
            session.ReadQueryResult();
        } catch (const EMySqlException&) {
        }
        EXPECT_EQ(session.noBackslashEscapes, s.afterHeader) << "step " << i;
        if (s.rows) {
            // The status is set by hand so the result set streams the rows. Fetch loops until
            // false, which consumes the closing EOF and its status.
            session.status = msUseResult;
            TMySqlResultSet result(session);
            while (result.Fetch()) {
            }
        }
        // In the last step, the first OK has SERVER_MORE_RESULTS_EXISTS set. This reads the second
        // OK, whose NoBackslashes status turns the mode back on.
        session.SkipMoreResults();
        EXPECT_EQ(session.noBackslashEscapes, s.afterRows) << "step " << i;
    }
}

// The character set name goes into SET NAMES as written, so anything but a plain name is
// refused before a connection is even tried (the port here is closed).
TEST(TMySqlCharsetName, OnlyPlainNamesAreSent) {
    // Each option value as set, and the name expected in the error message.
    struct TCase {
        const char16_t* option;
        const char16_t* named;  // lower-cased as every option value
    } cases[] = {{u"Latin1'; DROP TABLE produtos; -- ", u"latin1'; drop table produtos; -- "},
                 {u"utf8 ", u"utf8 "}, {u"gb\\k", u"gb\\k"}, {u"big5\n", u"big5\n"}};
    for (const auto& c : cases) {
        TMySQLConnection connection;
        connection.SetServer(u"127.0.0.1");
        connection.SetPort(ClosedLoopbackPort());
        connection.SetProp(prCharset, TVariant(c.option));
        try {
            connection.Connect();
            ADD_FAILURE() << "no error";
        } catch (const EMyError& e) {
            // Error 2019 with the lower-cased name. Connected must stay false afterwards.
            EXPECT_EQ(e.ErrorCode(), 2019);
            EXPECT_EQ(e.Message(), u"Invalid character set name '" + std::u16string(c.named) +
                                       u"': only letters, digits and '_' are allowed");
        }
        EXPECT_FALSE(connection.GetConnected());
    }
    // Mixed case and digits pass. The empty name and a hyphen do not.
    for (const char16_t* name : {u"latin1", u"GBK", u"utf8mb4", u"eucjpms", u"cp1250"})
        EXPECT_TRUE(IsPlainCharsetName(name)) << AnsiToUtf8(UnicodeToAnsi(name));
    EXPECT_FALSE(IsPlainCharsetName(u""));
    EXPECT_FALSE(IsPlainCharsetName(u"latin-1"));
}

// Bare lower-case names stay as written. A space, the reserved word order or a leading digit
// brings backticks, and an inner backtick is doubled. The second argument forces quoting.
TEST(TMySqlDialect, QuoteNameOnlyWhereNeeded) {
    TMySQLDbProvider provider;
    EXPECT_EQ(provider.QuoteName(u"produtos"), u"produtos");
    EXPECT_EQ(provider.QuoteName(u"prod nome"), u"`prod nome`");
    EXPECT_EQ(provider.QuoteName(u"order"), u"`order`");
    EXPECT_EQ(provider.QuoteName(u"1st"), u"`1st`");
    EXPECT_EQ(provider.QuoteName(u"a`b"), u"`a``b`");
    EXPECT_EQ(provider.QuoteName(u"produtos", true), u"`produtos`");
}

TEST(TMySqlDialect, ParametersHideInNeitherStringsNorComments) {
    const TSqlDialect& d = TMySQLDbProvider().GetSqlDialect();
    TParsedSql p = ParseSql(u"SELECT ':a', \":b\", `:c`, 'it\\':s' # :d\n, :e -- :f\n/* :g */", d);
    ASSERT_EQ(p.Params.size(), 1u);
    EXPECT_EQ(p.Params[0].Name, u"e");
}

} // namespace
} // namespace vantrelo::test
