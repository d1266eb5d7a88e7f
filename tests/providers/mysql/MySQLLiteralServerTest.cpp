// Parameter literals against the real server: hostile values in both backslash modes (set
// by the session itself or inherited from the server's global SQL mode), and values in the
// multi-byte character sets whose characters may end in a backslash byte. Every value must
// come back byte for byte and no statement may reach rows it does not name.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "dataaccess/DatabaseError.h"
#include "platform/CodePage.h"
#include "providers/mysql/MySqlSession.h"
#include "tests/providers/mysql/MySqlTestConnection.h"

using namespace std::string_literals;

namespace vantrelo::test {
namespace {

enum class TMode { Backslashes, SessionSqlMode, GlobalSqlMode };

const char* ModeName(TMode m) {
    return m == TMode::Backslashes ? "Backslashes" : m == TMode::SessionSqlMode ? "SessionSqlMode" : "GlobalSqlMode";
}

// NO_BACKSLASH_ESCAPES in the server's global SQL mode while it lives. Every connection made
// meanwhile inherits it, other tests' too, so it lives only while one connection is made.
class TGlobalNoBackslashes {
public:
    explicit TGlobalNoBackslashes(const TMySqlServer& s) : FAdmin(MakeConnection(s, false)) {
        FAdmin->Connect();
        Exec(*FAdmin, u"SET @saved_mode = @@GLOBAL.sql_mode");
        Exec(*FAdmin, u"SET GLOBAL sql_mode = CONCAT(@@GLOBAL.sql_mode, ',NO_BACKSLASH_ESCAPES')");
    }
    ~TGlobalNoBackslashes() {
        try {
            Exec(*FAdmin, u"SET GLOBAL sql_mode = @saved_mode");
        } catch (const Exception& e) {
            ADD_FAILURE() << "global sql_mode not restored: " << e.what();
        }
    }

private:
    std::unique_ptr<TDbConnection> FAdmin;
};

std::unique_ptr<TDbConnection> ConnectIn(const TMySqlServer& s, TMode mode, const std::u16string& charset = u"latin1") {
    auto c = MakeConnection(s, false);
    c->ProviderOptions().Remove(u"MySQL.Charset");
    c->ProviderOptions().Add(u"MySQL.Charset=" + charset);
    if (mode == TMode::GlobalSqlMode) {
        TGlobalNoBackslashes global(s);
        c->Connect();
    } else {
        c->Connect();
    }
    if (mode == TMode::SessionSqlMode)
        Exec(*c, u"SET SESSION sql_mode = CONCAT(@@SESSION.sql_mode, ',NO_BACKSLASH_ESCAPES')");
    return c;
}

bool ServerReadsBackslashes(TDbConnection& c) {
    return Open(c, u"SELECT @@SESSION.sql_mode NOT LIKE '%NO_BACKSLASH_ESCAPES%' AS b")->FieldByName(u"b").AsBoolean();
}

std::string BytesText(const TBytes& b) { return std::string(b.begin(), b.end()); }

// Each value into a table (id, b, t, w) as raw bytes, as 8-bit text and as Unicode text:
// every byte must come back in all three.
void ExpectStoredByteForByte(TDbConnection& c, const std::u16string& table, const std::vector<std::string>& values) {
    Exec(c, u"DELETE FROM " + table);
    TDbQuery q;
    q.SetConnection(&c);
    q.SQL().SetText(u"INSERT INTO " + table + u" (id, b, t, w) VALUES (:id, :b, :t, :w)");
    for (std::size_t i = 0; i < values.size(); ++i) {
        q.ParamByName(u"id").SetAsInteger(int(i));
        q.ParamByName(u"b").SetAsBytes(BytesOf(values[i]));
        q.ParamByName(u"t").SetAsAnsiString(AnsiString(values[i]));
        q.ParamByName(u"w").SetAsString(AnsiToUnicode(values[i]));
        q.ExecSQL();
    }
    auto r = Open(c, u"SELECT b, t, w FROM " + table + u" ORDER BY id");
    ASSERT_EQ(r->RecordCount(), int(values.size()));
    for (const std::string& v : values) {
        for (const char16_t* column : {u"b", u"t", u"w"})
            EXPECT_EQ(BytesText(r->FieldByName(column).AsBytes()), v) << AnsiToUtf8(UnicodeToAnsi(column));
        r->Next();
    }
}

// UPDATE ... WHERE id = 3 with each value: only row 3 may change, and it must hold the value.
void ExpectUpdatesOnlyTheirRow(TDbConnection& c, const std::u16string& table, const std::u16string& column,
                               const std::vector<std::string>& attacks) {
    Exec(c, u"DELETE FROM " + table);
    Exec(c, u"INSERT INTO " + table + u" (id, " + column + u") VALUES (1, 'linha'), (2, 'linha'), (3, 'linha'), "
                                                            u"(4, 'linha'), (5, 'linha')");
    TDbQuery q;
    q.SetConnection(&c);
    q.SQL().SetText(u"UPDATE " + table + u" SET " + column + u" = :v WHERE id = 3");
    for (const std::string& attack : attacks) {
        q.ParamByName(u"v").SetAsBytes(BytesOf(attack));
        q.ExecSQL();
        EXPECT_EQ(q.RowsAffected(), 1) << attack;
        auto r = Open(c, u"SELECT id, " + column + u" AS v FROM " + table + u" ORDER BY id");
        for (int id = 1; !r->Eof(); ++id, r->Next()) {
            EXPECT_EQ(r->FieldByName(u"id").AsInteger(), id);
            EXPECT_EQ(BytesText(r->FieldByName(u"v").AsBytes()), id == 3 ? attack : "linha") << attack;
        }
    }
}

// ---- both backslash modes ----

class TMySqlBackslashModeTest : public ::testing::TestWithParam<TMode> {};

INSTANTIATE_TEST_SUITE_P(Modes, TMySqlBackslashModeTest,
                         ::testing::Values(TMode::Backslashes, TMode::SessionSqlMode, TMode::GlobalSqlMode),
                         [](const auto& info) { return ModeName(info.param); });

const std::string HostileValues[] = {
    "'", "''", "''''", "\\", "\\\\", "\\\\\\", "\\'", "'\\", "O'Brien", "back\\slash", "a\0b"s, "\0"s, "\x1A", "\"",
    "\n\r\t", "-- x", "#x", "/*", "*/ x", "\\' WHERE 1=1 -- ", "'; DROP TABLE literais_t; -- ", "' OR ''='",
    "\\0 is no NUL", "ends in \\", "\\\\'\\''", "P\xE3o d'\xE1gua", "\x80\x81\xBF'\xFF",
};

TEST_P(TMySqlBackslashModeTest, HostileValuesAreStoredByteForByte) {
    VANTRELO_REQUIRE_MYSQL(server);
    auto c = ConnectIn(server, GetParam());
    bool backslashes = GetParam() == TMode::Backslashes;
    EXPECT_EQ(MySQL(*c).NeedBackslashes(), backslashes);
    EXPECT_EQ(ServerReadsBackslashes(*c), backslashes);
    Exec(*c, u"DROP TABLE IF EXISTS literais_t");
    Exec(*c, u"CREATE TABLE literais_t (id INT PRIMARY KEY, b BLOB, t VARCHAR(300), w VARCHAR(300)) "
             u"CHARACTER SET latin1");
    std::vector<std::string> values(std::begin(HostileValues), std::end(HostileValues));
    std::string all;
    for (int i = 0; i < 256; ++i) all.push_back(char(i));
    values.push_back(all);
    ExpectStoredByteForByte(*c, u"literais_t", values);
    ExpectUpdatesOnlyTheirRow(*c, u"literais_t", u"t",
                              {"\\' WHERE 1=1 -- ", "' OR ''='", "\\'; UPDATE literais_t SET s = 'x'; -- ", "\\",
                               "O'Brien", "back\\slash"});
}

// The session's own statements change the mode; the next statement follows it, also after
// a statement that failed (an error packet carries no status) and after further results.
TEST(TMySqlBackslashModeServer, TheSessionsOwnModeChangesApplyToTheNextStatement) {
    VANTRELO_REQUIRE_MYSQL(server);
    auto c = ConnectIn(server, TMode::Backslashes);
    Exec(*c, u"DROP TABLE IF EXISTS literais_t");
    Exec(*c, u"CREATE TABLE literais_t (id INT PRIMARY KEY AUTO_INCREMENT, s VARCHAR(100)) CHARACTER SET latin1");
    struct TStep {
        const char16_t* sql;
        bool backslashes;
    } steps[] = {
        {u"SET SESSION sql_mode = CONCAT(@@SESSION.sql_mode, ',NO_BACKSLASH_ESCAPES')", false},
        {u"SELECT * FROM no_such_table_t", false},
        {u"SET SESSION sql_mode = REPLACE(@@SESSION.sql_mode, 'NO_BACKSLASH_ESCAPES', '')", true},
        {u"SET @x = 1; SET SESSION sql_mode = 'NO_BACKSLASH_ESCAPES'; SELECT 1", false},
        {u"SET SESSION sql_mode = DEFAULT", true},
    };
    TDbQuery insert;
    insert.SetConnection(c.get());
    insert.SQL().SetText(u"INSERT INTO literais_t (s) VALUES (:s)");
    const std::string value = "\\' O'Brien back\\slash \\";
    for (const auto& step : steps) {
        try {
            Exec(*c, step.sql);
        } catch (const EDatabaseError&) {
            // the failing statement of the table
        }
        EXPECT_EQ(MySQL(*c).NeedBackslashes(), step.backslashes) << AnsiToUtf8(UnicodeToAnsi(step.sql));
        EXPECT_EQ(ServerReadsBackslashes(*c), step.backslashes);
        insert.ParamByName(u"s").SetAsAnsiString(AnsiString(value));
        insert.ExecSQL();
        auto r = Open(*c, u"SELECT s FROM literais_t WHERE id = LAST_INSERT_ID()");
        EXPECT_EQ(r->FieldByName(u"s").AsAnsiString().Bytes(), value);
    }
    EXPECT_EQ(Open(*c, u"SELECT COUNT(*) AS n FROM literais_t")->FieldByName(u"n").AsInteger(), int(std::size(steps)));
}

// The server says so from its greeting on, before any statement of the session.
TEST(TMySqlBackslashModeServer, TheGreetingCarriesTheGlobalMode) {
    VANTRELO_REQUIRE_MYSQL(server);
    for (bool global : {false, true}) {
        TMySqlSession session;
        session.port = server.Port;
        {
            std::unique_ptr<TGlobalNoBackslashes> mode;
            if (global) mode = std::make_unique<TGlobalNoBackslashes>(server);
            session.Connect(U(server.Host), AnsiString(server.User), CLIENT_FOUND_ROWS | CLIENT_MULTI_STATEMENTS, u"",
                            server.Port, AnsiString(server.Database), AnsiString(server.Password));
        }
        EXPECT_EQ(session.noBackslashEscapes, global);
        session.Close();
    }
}

// ---- multi-byte character sets ----

struct TMultiByteCase {
    const char* charset;
    TMode mode;
    std::string text;  // valid characters, some ending in 0x5C
    char lead;         // a lead byte of the set
};

void PrintTo(const TMultiByteCase& c, std::ostream* os) { *os << c.charset << ' ' << ModeName(c.mode); }

class TMySqlMultiByteTest : public ::testing::TestWithParam<TMultiByteCase> {};

INSTANTIATE_TEST_SUITE_P(
    Charsets, TMySqlMultiByteTest,
    ::testing::Values(TMultiByteCase{"gbk", TMode::Backslashes, "\x95\x5C\x81\x5C", '\xBF'},
                      TMultiByteCase{"gbk", TMode::SessionSqlMode, "\x95\x5C\x81\x5C", '\xBF'},
                      TMultiByteCase{"big5", TMode::Backslashes, "\xA5\x5C\xA4\x5C", '\xA4'},
                      TMultiByteCase{"big5", TMode::SessionSqlMode, "\xA5\x5C\xA4\x5C", '\xA4'},
                      TMultiByteCase{"cp932", TMode::Backslashes, "\x83\x5C\x95\x5C", '\x83'},
                      TMultiByteCase{"cp932", TMode::SessionSqlMode, "\x83\x5C\x95\x5C", '\x83'},
                      TMultiByteCase{"sjis", TMode::Backslashes, "\x83\x5C\x95\x5C", '\xE0'},
                      TMultiByteCase{"sjis", TMode::SessionSqlMode, "\x83\x5C\x95\x5C", '\xE0'},
                      TMultiByteCase{"euckr", TMode::Backslashes, "\xB0\xA1\xC7\xD1", '\xB0'},
                      TMultiByteCase{"euckr", TMode::SessionSqlMode, "\xB0\xA1\xC7\xD1", '\xB0'}),
    [](const auto& info) { return std::string(info.param.charset) + ModeName(info.param.mode); });

// Every byte from 0x80 up before bytes that end characters in some set, or end literals:
// whatever the server takes as one character, the literal must still end where it should.
std::vector<std::string> LeadByteProbes() {
    const char trails[] = {'\0', '\n', '\r', '\x1A', '"', '\'', '\\', '-', '#', '/', '\x40', '\x7E', '\x7F',
                           '\x80', '\xA0', '\xA1', '\xFC', '\xFE', '\xFF'};
    std::vector<std::string> probes;
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
        std::string v;
        for (char t : trails) v += std::string{char(lead), t, ' '};
        v += std::string{char(lead), '\\'};  // ends the literal: a character of its own, or a lead and a backslash
        probes.push_back(v);
        probes.push_back(std::string(1, char(lead)));  // a lead byte right before the closing quote
    }
    return probes;
}

TEST_P(TMySqlMultiByteTest, EveryByteComesBackAndNoLiteralBreaksOut) {
    VANTRELO_REQUIRE_MYSQL(server);
    const TMultiByteCase& p = GetParam();
    std::u16string charset = U(p.charset);
    auto c = ConnectIn(server, p.mode, charset);
    EXPECT_EQ(MySQL(*c).MultiByte(), MultiByteOfCharset(charset));
    EXPECT_EQ(Open(*c, u"SELECT @@character_set_connection AS cs")->FieldByName(u"cs").AsString(), charset);
    EXPECT_EQ(ServerReadsBackslashes(*c), p.mode == TMode::Backslashes);
    Exec(*c, u"DROP TABLE IF EXISTS multibyte_t");
    Exec(*c, u"CREATE TABLE multibyte_t (id INT PRIMARY KEY, b BLOB, t BLOB, w BLOB, s VARCHAR(200) CHARACTER SET " +
                 charset + u") CHARACTER SET " + charset);

    // Raw bytes, in the character set of the session as far as the server is concerned.
    std::vector<std::string> values = LeadByteProbes();
    const std::string& ch = p.text;
    const std::string lead(1, p.lead);
    for (const std::string& hostile : {lead + "' OR 1=1 -- ", lead + "\\' OR 1=1 -- ", ch + "' OR 1=1 -- " + ch,
                                       lead + "'; DROP TABLE multibyte_t; -- "})
        values.push_back(hostile);
    ExpectStoredByteForByte(*c, u"multibyte_t", values);

    // Text in a column of the set: characters whose second byte is 0x5C, beside quotes and
    // backslashes, and one right before the closing quote.
    const std::string text = "a" + ch + "'" + ch + "\\" + ch + "\\'" + ch;
    TDbQuery q;
    q.SetConnection(c.get());
    q.SQL().SetText(u"UPDATE multibyte_t SET s = :s WHERE id = 0");
    q.ParamByName(u"s").SetAsAnsiString(AnsiString(text));
    q.ExecSQL();
    auto s = Open(*c, u"SELECT s, HEX(s) AS h, CHAR_LENGTH(s) AS n FROM multibyte_t WHERE id = 0");
    EXPECT_EQ(s->FieldByName(u"s").AsAnsiString().Bytes(), text);
    EXPECT_EQ(s->FieldByName(u"n").AsInteger(), 1 + 2 + 1 + 2 + 1 + 2 + 2 + 2);

    ExpectUpdatesOnlyTheirRow(*c, u"multibyte_t", u"b",
                              {lead + "' OR 1=1 -- ", lead + "\\' OR 1=1 -- ", lead + "\\", lead,
                               ch + "' OR 1=1 -- ", lead + "'; UPDATE multibyte_t SET b = 'x'; -- "});
}

} // namespace
} // namespace vantrelo::test
