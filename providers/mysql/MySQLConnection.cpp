/*
 * Opens and runs a MySQL session for the provider's connection and answers the small questions the
 * provider asks of it. SetProp only stores settings. Connect creates a session, and DoConnect
 * hands those settings to the protocol API, logs in, reads the server version and calls
 * SetupSession, which sets the character set, the backslash mode and the isolation level. FIsUtf8
 * decides whether every text crossing the session is UTF-8 or the ANSI code page. QueryValue,
 * ExecuteDirect and GetKeyList each run a short-lived TMySQLCommand on the same session, and every
 * failure is raised from the session's last error through RaiseError.
 */
#include "providers/mysql/MySQLConnection.h"

#include <optional>
#include <string_view>

#include "dataaccess/TextUtils.h"
#include "platform/CodePage.h"
#include "platform/Exception.h"
#include "platform/Format.h"
#include "platform/FormatSettings.h"
#include "providers/mysql/MyError.h"
#include "providers/mysql/MySQLCommand.h"
#include "providers/mysql/MySQLRecordSet.h"
#include "providers/mysql/MySqlException.h"

namespace vantrelo {
namespace {

// The command timeout Ping sets when the connection timeout is 0.
constexpr int NoTimeout = 31536000;

struct TCodePageCharset {
    unsigned CodePage;
    const char16_t* Charset;
};

// Searched from the start by CharsetOfCodePage, so the first entry for a code page wins; several
// code pages share a name, e.g. 437, 850 and 858 all give cp850.
constexpr TCodePageCharset CodePageCharsets[] = {
    {437, u"cp850"}, {850, u"cp850"}, {858, u"cp850"}, {852, u"cp852"}, {866, u"cp866"}, {874, u"tis620"},
    {10021, u"tis620"}, {932, u"cp932"}, {936, u"gbk"}, {949, u"euckr"}, {20949, u"euckr"}, {51949, u"euckr"},
    {950, u"big5"}, {10002, u"big5"}, {51950, u"big5"}, {1250, u"latin2"}, {28592, u"latin2"}, {1251, u"cp1251"},
    {1252, u"latin1"}, {28591, u"latin1"}, {1253, u"greek"}, {28597, u"greek"}, {1254, u"latin5"},
    {28599, u"latin5"}, {1255, u"hebrew"}, {28598, u"hebrew"}, {38598, u"hebrew"}, {1256, u"cp1256"},
    {1257, u"cp1257"}, {10000, u"macroman"}, {10001, u"sjis"}, {10008, u"gb2312"}, {20936, u"gb2312"},
    {51936, u"gb2312"}, {10029, u"macce"}, {20107, u"swe7"}, {20127, u"ascii"}, {20866, u"koi8r"},
    {20932, u"ujis"}, {51932, u"ujis"}, {21866, u"koi8u"}, {28603, u"latin7"}, {65001, u"utf8"},
};

struct TCharsetLength {
    const char16_t* Charset;
    int Length;
};

// Names are compared exactly and in lower case; a name not listed counts as one byte per character
// in CharsetMaxLength.
constexpr TCharsetLength CharsetLengths[] = {
    {u"utf32", 4}, {u"utf16le", 4}, {u"utf16", 4}, {u"utf8mb4", 4}, {u"eucjpms", 3}, {u"utf8", 3},
    {u"ujis", 3},  {u"cp932", 2},   {u"ucs2", 2},  {u"gbk", 2},     {u"gb2312", 2},  {u"euckr", 2},
    {u"sjis", 2},  {u"big5", 2},
};

// Only ASCII letters change, so charset names compare against the lower-case tables whatever case
// the user wrote.
std::u16string LowerText(std::u16string_view text) {
    std::u16string lower(text);
    for (auto& c : lower) c = LowerAscii(c);
    return lower;
}

// The digits at the start of a text, 0 when there are none.
int LeadingNumber(std::u16string_view text) {
    // The loop stops at the first non-digit or once n reaches 100000000, so n stays at most
    // 999999999 and cannot overflow an int; "36-log" gives 36.
    int n = 0;
    for (std::size_t i = 0; i < text.size() && text[i] >= u'0' && text[i] <= u'9' && n < 100000000; ++i)
        n = n * 10 + (text[i] - u'0');
    return n;
}

} // namespace

std::u16string CharsetOfCodePage(unsigned codePage) {
    for (const auto& e : CodePageCharsets)
        if (e.CodePage == codePage) return e.Charset;
    // Empty means DetermineCharset returns empty and SetupSession sends no SET NAMES.
    return {};
}

int CharsetMaxLength(std::u16string_view charset) {
    for (const auto& e : CharsetLengths)
        if (charset == e.Charset) return e.Length;
    return 1;
}

// The direct protocol API is the only one set here; every session call goes through FMySQLAPI.
TMySQLConnection::TMySQLConnection() : FMySQLAPI(&TMySqlProtocolApi::Direct()) { FPort = DefaultMySqlPort; }

TMySQLConnection::~TMySQLConnection() { Disconnect(); }

// Values are only stored: DoConnect and SetupSession read them at the next connect. The charset is
// lowered so later table lookups and comparisons match.
void TMySQLConnection::SetProp(int prop, const TVariant& value) {
    switch (prop) {
    case prConnectionTimeout: FConnectionTimeout = value.AsInteger(); break;
    case prCharset: FCharset = LowerText(value.AsString()); break;
    case prUseUnicode: FUseUnicode = value.AsBoolean(); break;
    case prCompress: FCompress = value.AsBoolean(); break;
    case prProtocol: FProtocol = TMyProtocol(value.AsInteger()); break;
    case prIPVersion: FIPVersion = TIPVersion(value.AsInteger()); break;
    case prInteractive: FInteractive = value.AsBoolean(); break;
    case prOptimizedBigint: FOptimizedBigInt = value.AsBoolean(); break;
    case prEmbedded: FEmbedded = value.AsBoolean(); break;
    case prSSLMode: FSSLMode = TMySslMode(value.AsInteger()); break;
    case prSSLCACert: FSSLCACert = value.AsString(); break;
    default: break;  // client certificates, tunnel and proxy settings: not built
    }
}

// Enum settings come back as 32-bit integers; an unknown property gives an empty variant.
TVariant TMySQLConnection::GetProp(int prop) const {
    switch (prop) {
    case prConnectionTimeout: return TVariant(std::int32_t(FConnectionTimeout));
    case prCharset: return TVariant(FCharset);
    case prUseUnicode: return TVariant(FUseUnicode);
    case prCompress: return TVariant(FCompress);
    case prProtocol: return TVariant(std::int32_t(FProtocol));
    case prIPVersion: return TVariant(std::int32_t(FIPVersion));
    case prInteractive: return TVariant(FInteractive);
    case prOptimizedBigint: return TVariant(FOptimizedBigInt);
    case prEmbedded: return TVariant(FEmbedded);
    case prSSLMode: return TVariant(std::int32_t(FSSLMode));
    case prSSLCACert: return TVariant(FSSLCACert);
    default: return {};
    }
}

std::u16string TMySQLConnection::DecodeText(std::string_view bytes) const {
    // FIsUtf8 is set in DoConnect before the login text is encoded and may be cleared by
    // SetupSession for old servers.
    return FIsUtf8 ? Utf8ToUnicode(bytes) : AnsiToUnicode(bytes);
}

std::string TMySQLConnection::EncodeText(std::u16string_view text) const {
    return FIsUtf8 ? UnicodeToUtf8(text) : UnicodeToAnsi(text).Bytes();
}

TMySqlSession& TMySQLConnection::RequireSession() const {
    // Only the absence of a session object is checked here, not whether its transport is still
    // open as GetConnected checks.
    if (!FMySQL) throw EMyError(CR_SERVER_GONE_ERROR, std::u16string(ClientErrorText(CR_SERVER_GONE_ERROR)), FComponent);
    return *FMySQL;
}

void TMySQLConnection::RaiseError(const TComponent* component) const {
    const TComponent* failing = component ? component : FComponent;
    if (!FMySQL) throw EMyError(CR_SERVER_GONE_ERROR, std::u16string(ClientErrorText(CR_SERVER_GONE_ERROR)), failing);
    const TMySqlSession& s = *FMySQL;
    // A server error's text arrives as bytes in the session's character set, so it is decoded when
    // that is UTF-8; other errors are used as they are.
    std::u16string message = FIsUtf8 && s.FIsServerError ? Utf8ToUnicode(s.FServerErrorText) : s.Ferror;
    throw EMyError(s.Ferrno, std::move(message), failing);
}

// The name goes into "SET NAMES '%s'" as it is: anything but a plain name is refused
// before the connection is opened.
std::u16string TMySQLConnection::DetermineCharset() const {
    // Unicode wins over any other charset setting: only "utf8mb4" is kept, and everything else
    // becomes "utf8".
    if (FUseUnicode) return FCharset == u"utf8mb4" ? u"utf8mb4" : u"utf8";
    // Without a charset the ANSI code page is mapped; an unmapped code page yields empty.
    if (FCharset.empty()) return CharsetOfCodePage(GetACP());
    if (!IsPlainCharsetName(FCharset))
        throw EMyError(CR_CANT_READ_CHARSET,
                       Format(u"Invalid character set name '%s': only letters, digits and '_' are allowed", {FCharset}),
                       FComponent);
    return FCharset;
}

void TMySQLConnection::Connect() {
    // Connecting twice is a no-op.
    if (GetConnected()) return;
    FServerVer.clear();
    FServerPrimaryVer = FServerMinorVer = FServerReleaseVer = 0;
    // A session whose transport failed is closed before a fresh one is made.
    if (FMySQL) FMySQLAPI->mysql_close(FMySQL);  // a session left without its transport
    if (FEmbedded || !FDirect)
        throw EMyError(CR_WRONG_PROTOCOL, std::u16string(ClientErrorText(CR_WRONG_PROTOCOL)), FComponent);
    FMySQL = FMySQLAPI->mysql_init();
    // Any failure in DoConnect closes the new session before the exception goes on.
    try {
        DoConnect();
    } catch (...) {
        FMySQLAPI->mysql_close(FMySQL);
        throw;
    }
}

void TMySQLConnection::DoConnect() {
    // Reset so MaxCommandBytes asks the new session for its packet limit.
    FMaxCommandBytes = 0;
    TMySqlSession& s = *FMySQL;
    TMySqlProtocolApi& api = *FMySQLAPI;
    api.mysql_options(s, MYSQL_OPT_CONNECT_TIMEOUT, FConnectionTimeout);
    FUsedCharset = DetermineCharset();
    // Set before the credentials are encoded, so user, password and database go out in the
    // session's encoding.
    FIsUtf8 = FUsedCharset == u"utf8" || FUsedCharset == u"utf8mb4";
    FMultiByte = TMySqlMultiByte::None;
    // Only UTF-8 is requested in the handshake; any other charset is set later by SET NAMES.
    if (FIsUtf8) api.mysql_options(s, MYSQL_SET_CHARSET_NAME, AnsiString("utf8"));
    switch (FProtocol) {
    case mpDefault: break;
    case mpTCP: api.mysql_options(s, MYSQL_OPT_PROTOCOL, MYSQL_PROTOCOL_TCP); break;
    case mpPipe: api.mysql_options(s, MYSQL_OPT_PROTOCOL, MYSQL_PROTOCOL_PIPE); break;
    case mpMemory: api.mysql_options(s, MYSQL_OPT_PROTOCOL, MYSQL_PROTOCOL_MEMORY); break;
    default:
        // TLS comes with SSLMode over TCP; the protocols of their own (SSL, HTTP tunnel) are
        // refused rather than taken for plain TCP.
        throw EMyError(CR_WRONG_PROTOCOL, std::u16string(ClientErrorText(CR_WRONG_PROTOCOL)), FComponent);
    }
    s.ipVersion = FIPVersion;
    api.mysql_ssl_set(s, FSSLMode, FSSLCACert);

    // CLIENT_FOUND_ROWS makes the server report matched rather than changed rows;
    // CLIENT_MULTI_STATEMENTS lets TMySQLCommand send batches of several statements.
    std::uint32_t flags = CLIENT_FOUND_ROWS | CLIENT_MULTI_STATEMENTS;
    if (FCompress) flags |= CLIENT_COMPRESS;
    if (FInteractive) flags |= CLIENT_INTERACTIVE;
    // Only the text before the first comma is the host: "db1,3307" connects to db1 on FPort.
    std::u16string host = FServer.substr(0, FServer.find(u','));
    if (host.empty()) host = u"localhost";
    AnsiString user(EncodeText(FUsername)), password(EncodeText(FPassword)), database(EncodeText(FDatabase));
    // RaiseError always throws, and Connect then closes the session.
    if (!api.mysql_real_connect(s, host, user, password, database, FPort, u"", flags)) RaiseError(FComponent);

    FServerVer = AnsiToUnicode(api.mysql_get_server_info(s));
    ParseServerVersion();
    SetupSession();
}

void TMySQLConnection::ParseServerVersion() {
    // "8.0.36-log" gives primary 8, minor 0, and release 36 from the text after the first
    // non-digit that follows the minor digits; with no dot only the primary is read.
    std::size_t dot = FServerVer.find(u'.');
    // A version text that does not start with a number raises the general conversion error.
    FServerPrimaryVer = StrToInt(std::u16string_view(FServerVer).substr(0, dot));
    if (dot == std::u16string::npos) return;
    std::u16string_view rest = std::u16string_view(FServerVer).substr(dot + 1);
    FServerMinorVer = LeadingNumber(rest);
    std::size_t digits = 0;
    while (digits < rest.size() && rest[digits] >= u'0' && rest[digits] <= u'9') ++digits;
    // At least one character must follow that separator; it is not checked to be a dot, so "5.7-x"
    // gives release 0.
    if (digits + 1 < rest.size()) FServerReleaseVer = LeadingNumber(rest.substr(digits + 1));
}

void TMySQLConnection::SetupSession() {
    // Servers older than 4.1 get no SET NAMES: text falls back to the ANSI code page at one byte
    // per character, and FUseUnicode itself is cleared.
    if (FServerPrimaryVer < 4 || (FServerPrimaryVer == 4 && FServerMinorVer == 0)) {
        FUseUnicode = false;
        FIsUtf8 = false;
        FDBCharLength = 1;
    } else {
        FUsedCharset = DetermineCharset();
        if (!FUsedCharset.empty()) ExecuteDirect(Format(u"SET NAMES '%s'", {FUsedCharset}));
        // For example utf8mb4 gives 4 and cp1251 gives 1.
        FDBCharLength = CharsetMaxLength(FUsedCharset);
        FMultiByte = MultiByteOfCharset(FUsedCharset);
    }
    if (FCheckBackslashes) {
        // A NULL mode counts as empty and leaves the flag untouched; the flag is what
        // NeedBackslashes reads.
        std::u16string mode = UpperCase(QueryValue(u"SELECT @@session.sql_mode").value_or(u""));
        if (mode.find(u"NO_BACKSLASH_ESCAPES") != std::u16string::npos) FMySQL->noBackslashEscapes = true;
    }
    // READ COMMITTED sends nothing, so the server's own session level stays for it.
    if (FIsolationLevel != ilReadCommitted) ApplyIsolationLevel();
}

const char16_t* IsolationLevelText(TIsolationLevel level) {
    switch (level) {
    case ilReadCommitted: return u"READ COMMITTED";
    case ilReadUnCommitted: return u"READ UNCOMMITTED";
    case ilRepeatableRead: return u"REPEATABLE READ";
    case ilIsolated: return u"SERIALIZABLE";
    // SetIsolationLevel stores the level before applying it, so an unsupported one stays stored
    // and throws again at every connect.
    default: throw Exception(u"Unsupported transaction isolation level");
    }
}

void TMySQLConnection::ApplyIsolationLevel() {
    ExecuteDirect(std::u16string(u"SET SESSION TRANSACTION ISOLATION LEVEL ") + IsolationLevelText(FIsolationLevel));
}

std::u16string TMySQLConnection::ColumnText(const TMySqlResultSet& result, std::size_t column) const {
    // The column is read from the result's buffer at its bind offset and length; callers check
    // IsNull first.
    const TMySqlBind& b = result.Binds()[column];
    return DecodeText(std::string_view(reinterpret_cast<const char*>(result.Buffer()) + b.Offset, b.Length));
}

std::optional<std::u16string> TMySQLConnection::QueryValue(std::u16string_view sql, int commandTimeout) {
    TMySQLCommand command(*this);
    command.SetComponent(FComponent);
    // A negative timeout means the connection timeout.
    command.SetCommandTimeout(commandTimeout < 0 ? FConnectionTimeout : commandTimeout);
    command.SetSQL(sql);
    command.Execute({}, true);
    std::optional<std::u16string> value;
    TMySqlResultSet* result = command.Result();
    // No result, no row or a NULL first column gives no value.
    if (result && API().mysql_fetch_row(*result) && !result->Binds()[0].IsNull) value = ColumnText(*result, 0);
    // Reads away what is left, so the session is ready for the next statement.
    command.Close();
    return value;
}

std::size_t TMySQLConnection::MaxCommandBytes(int commandTimeout) {
    if (FMaxCommandBytes == 0) {
        std::optional<std::u16string> packet = QueryValue(u"SELECT @@max_allowed_packet", commandTimeout);
        long long bytes = packet ? std::stoll(UnicodeToUtf8(*packet)) : 0;
        // The limit is cached per session: max_allowed_packet 67108864 gives 67108863. A missing
        // value or one of at most 1 gives 1048575.
        FMaxCommandBytes = bytes > 1 ? std::size_t(bytes - 1) : 1024 * 1024 - 1;
    }
    return FMaxCommandBytes;
}

void TMySQLConnection::SetIsolationLevel(TIsolationLevel level) {
    if (level == FIsolationLevel) return;
    FIsolationLevel = level;
    // When not connected, SetupSession applies the stored level at the next connect.
    if (GetConnected()) ApplyIsolationLevel();
}

void TMySQLConnection::ExecuteDirect(std::u16string_view sql) {
    TMySQLCommand command(*this);
    command.SetComponent(FComponent);
    command.SetSQL(sql);
    // Without rows, Execute reads every result away.
    command.Execute({}, false);
}

void TMySQLConnection::Disconnect() {
    if (FMySQL) FMySQLAPI->mysql_close(FMySQL);
}

void TMySQLConnection::Ping() {
    TMySqlSession& s = RequireSession();
    // The connection timeout also bounds the ping; 0 means NoTimeout.
    s.commandTimeout = FConnectionTimeout == 0 ? NoTimeout : FConnectionTimeout;
    if (FMySQLAPI->mysql_ping(s) != 0) RaiseError(FComponent);
}

void TMySQLConnection::SetDatabase(const std::u16string& value) {
    // The server switches only for a different, non-empty name; if it refuses, RaiseError throws
    // before FDatabase changes.
    if (GetConnected() && value != FDatabase && !value.empty()) {
        if (FMySQLAPI->mysql_select_db(*FMySQL, AnsiString(EncodeText(value))) != 0) RaiseError(FComponent);
    }
    FDatabase = value;
}

std::u16string TMySQLConnection::GetCurrentDatabase() {
    if (!GetConnected()) return FDatabase;
    // A session with no database selected gives empty.
    return QueryValue(u"SELECT DATABASE()").value_or(u"");
}

std::unique_ptr<TProviderTransaction> TMySQLConnection::CreateTransaction() {
    return std::make_unique<TMySQLTransaction>(*this);
}

std::unique_ptr<TProviderRecordSet> TMySQLConnection::CreateRecordSet() {
    return std::make_unique<TMySQLRecordSet>(*this);
}

// The primary key, else the first unique index by name.
std::u16string TMySQLConnection::GetKeyList(const std::u16string& table, TProviderTransaction*) {
    std::u16string name = table;
    // The last dot splits the owner from the table: "shop.`orders`" gives the schema 'shop' and
    // the table orders. Backticks are dropped and both names are quoted as string literals.
    std::size_t dot = name.rfind(u'.');
    std::u16string schema = u"DATABASE()";
    std::string literal;
    if (dot != std::u16string::npos) {
        std::u16string owner = name.substr(0, dot);
        std::erase(owner, u'`');
        AppendQuotedBytes(literal, EncodeText(owner), MySqlLiteralStyle(*this));
        // The literal is decoded back because SetSQL takes Unicode and encodes it again for the
        // session.
        schema = DecodeText(literal);
        literal.clear();
        name = name.substr(dot + 1);
    }
    std::erase(name, u'`');
    AppendQuotedBytes(literal, EncodeText(name), MySqlLiteralStyle(*this));
    TMySQLCommand command(*this);
    command.SetComponent(FComponent);
    command.SetSQL(u"SELECT INDEX_NAME, COLUMN_NAME FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = " +
                   schema + u" AND TABLE_NAME = " + DecodeText(literal) +
                   u" AND NON_UNIQUE = 0 ORDER BY INDEX_NAME <> 'PRIMARY', INDEX_NAME, SEQ_IN_INDEX");
    command.Execute({}, true);
    std::u16string keys, index;
    TMySqlResultSet* result = command.Result();
    while (result && API().mysql_fetch_row(*result)) {
        std::u16string rowIndex = ColumnText(*result, 0);
        // Only the first index's columns are collected, joined with ';', e.g. "id;line"; a table
        // with no unique index yields empty.
        if (!index.empty() && rowIndex != index) break;
        index = rowIndex;
        if (!keys.empty()) keys += u";";
        keys += ColumnText(*result, 1);
    }
    if (result) {
        TMySqlSession* s = result->Session();
        // A fetch that ended on an error rather than after the last row is raised here.
        if (s && API().mysql_errno(*s) != 0) RaiseError(FComponent);
    }
    command.Close();
    return keys;
}

} // namespace vantrelo
