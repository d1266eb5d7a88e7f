/*
 * Turns parameterized SQL into MySQL statement text and runs it over the connection's session.
 * AppendValueToSQL picks a literal kind from the field type and quotes text and bytes according to
 * the connection's style: backslash escapes, UTF-8 and multi-byte charset. TMySQLCommand keeps the
 * SQL with the positions of its one-character markers and encodes the text between the markers
 * once. BuildStatement then joins those segments with the literals. Execute sends one statement
 * and keeps a result open for fetching, AddToBatch collects statements that ExecuteBatch sends in
 * commands under the connection's byte limit, and Close and FreeResult read away pending results.
 */
#include "providers/mysql/MySQLCommand.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "dataaccess/DatabaseError.h"
#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "platform/Format.h"
#include "providers/mysql/MySQLConnection.h"

namespace vantrelo {
namespace {

// A timeout of 0 on the command is sent as this value.
constexpr int NoCommandTimeout = 31536000;   // a year stands for "no limit"
constexpr double ZeroDateMarkerValue = -657434.0;  // 0100-01-01 00:00:00
constexpr std::int64_t MSecsInDay = 86400000;
// NumberLiteralBound and DateLiteralBound are the sizes LiteralSizeBound reserves for non-text
// literals.
constexpr std::size_t NumberLiteralBound = 40;
constexpr std::size_t DateLiteralBound = 48;
constexpr std::size_t ConvertedTextBound = 64;  // a number or date written as text

// The second byte of a backslash escape, 0 for bytes copied as they are.
constexpr std::array<char, 256> BackslashEscapes = [] {
    // Bytes left at 0 are copied unchanged. Each set entry is the letter written after the
    // backslash, for example 0x0A is written as \n.
    std::array<char, 256> t{};
    t[0x00] = '0';
    t[0x0A] = 'n';
    t[0x0D] = 'r';
    t[0x1A] = 'Z';
    t[0x22] = '"';
    t[0x27] = '\'';
    t[0x5C] = '\\';
    return t;
}();

enum class TLiteralKind { Date, Time, DateTime, Number, Currency, Boolean, Text, Bytes, Integer, Unsigned };

TLiteralKind KindOf(TFieldType type) {
    switch (type) {
    case ftDate: return TLiteralKind::Date;
    case ftTime: return TLiteralKind::Time;
    case ftDateTime: case ftTimeStamp: return TLiteralKind::DateTime;
    case ftSingle: case ftFloat: case ftFMTBcd: return TLiteralKind::Number;
    case ftCurrency: case ftBCD: return TLiteralKind::Currency;
    case ftBoolean: return TLiteralKind::Boolean;
    case ftString: case ftFixedChar: case ftWideString: case ftFixedWideChar: case ftMemo: case ftWideMemo:
        return TLiteralKind::Text;
    // ftUnknown is sent as raw bytes, and every type not listed here falls to Integer.
    case ftBytes: case ftVarBytes: case ftBlob: case ftUnknown: return TLiteralKind::Bytes;
    case ftLargeUint: return TLiteralKind::Unsigned;
    default: return TLiteralKind::Integer;
    }
}

bool IsAscii(std::u16string_view text) {
    for (char16_t c : text)
        if (c >= 0x80) return false;
    return true;
}

std::string Encode(std::u16string_view text, bool utf8) {
    // The ASCII fast path copies each UTF-16 unit as one byte, which is the same in UTF-8 and in
    // any ANSI code page.
    if (IsAscii(text)) return std::string(text.begin(), text.end());
    return utf8 ? UnicodeToUtf8(text) : UnicodeToAnsi(text).Bytes();
}

std::string_view BytesView(const TBytes& b) { return {reinterpret_cast<const char*>(b.data()), b.size()}; }

void AppendText(std::string& sql, const TVariant& value, const TMySqlLiteralStyle& style) {
    if (auto a = value.TryGet<AnsiString>()) {
        // An AnsiString is converted to UTF-8 only for a UTF-8 connection; otherwise its bytes go
        // out unchanged.
        if (style.Utf8) AppendQuotedBytes(sql, AnsiToUtf8(*a), style);
        else AppendQuotedBytes(sql, a->View(), style);
    } else if (auto b = value.TryGet<TBytes>()) {
        AppendQuotedBytes(sql, BytesView(*b), style);
    } else if (auto u = value.TryGet<std::u16string>()) {
        AppendQuotedBytes(sql, Encode(*u, style.Utf8), style);
    } else {
        // Any other variant type is written through its string form.
        AppendQuotedBytes(sql, Encode(value.AsString(), style.Utf8), style);
    }
}

void AppendBytes(std::string& sql, const TVariant& value, const TMySqlLiteralStyle& style) {
    // Bytes and AnsiString go out unconverted; only UTF-16 text and other types are encoded first.
    if (auto b = value.TryGet<TBytes>()) AppendQuotedBytes(sql, BytesView(*b), style);
    else if (auto a = value.TryGet<AnsiString>()) AppendQuotedBytes(sql, a->View(), style);
    else if (auto u = value.TryGet<std::u16string>()) AppendQuotedBytes(sql, Encode(*u, style.Utf8), style);
    else AppendQuotedBytes(sql, value.AsAnsiString().View(), style);
}

// A number without a literal the server reads (NaN, an infinity) or too long to write
// must not leave an empty gap in the statement.
void AppendNumber(std::string& sql, double v, bool currency) {
    // std::to_chars would write nan or inf, which the statement cannot use, so these values throw
    // instead.
    if (!std::isfinite(v))
        throw EConvertError(std::u16string(std::isnan(v) ? u"NaN" : v > 0 ? u"+INF" : u"-INF") +
                            u" is not a number the server can read");
    char buffer[NumberLiteralBound];
    std::to_chars_result r;
    if (!currency) {
        r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::general, 15);
    } else {
        // Currency has four fixed decimals with trailing zeros trimmed: 12.5 becomes 12.5000 and
        // then 12.5, and 3.0 becomes 3.0000 and then 3 once the dot is dropped too.
        r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 4);
        if (r.ec == std::errc()) {
            char* end = r.ptr;
            while (end[-1] == '0') --end;
            if (end[-1] == '.') --end;
            r.ptr = end;
        }
    }
    // Only the fixed format can overflow the 40-byte buffer, when about 35 integer digits are
    // needed. The value is formatted again in general form just to name it in the error.
    if (r.ec != std::errc()) {
        r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::general, 15);
        throw EConvertError(u"Currency value " + AsciiToUnicode(std::string_view(buffer, r.ptr)) +
                            u" is too large to be written");
    }
    sql.append(buffer, r.ptr);
}

void AppendInteger(std::string& sql, std::int64_t v) {
    char buffer[24];
    auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
    sql.append(buffer, r.ptr);
}

// The day number and the milliseconds of the day, the fraction counting forward from
// midnight of the day the integral part names (also for dates before 1899).
void SplitDateTime(double value, double& day, std::int64_t& msOfDay) {
    day = std::trunc(value);
    // The fraction counts forward from midnight of the day named by the integral part. For
    // example, 2.75 gives day 2 and ms 64800000, which is 18:00.
    msOfDay = std::llround(std::fabs(value - day) * double(MSecsInDay));
    // Rounding can reach a full day: 2.99999999999 rounds to 86400000 ms, so it becomes day 3 at 0
    // ms.
    if (msOfDay >= MSecsInDay) {
        msOfDay -= MSecsInDay;
        day += 1;
    }
}

// Digits of a non-negative number, at least width of them.
void AppendDigits(std::string& sql, std::uint64_t v, int width) {
    // 24 bytes hold the 20 digits of the largest uint64_t.
    char buffer[24];
    char* end = buffer + sizeof buffer;
    char* p = end;
    do {
        *--p = char('0' + v % 10);
        v /= 10;
        --width;
    } while (v > 0 || width > 0);
    sql.append(p, std::size_t(end - p));
}

void AppendDateTime(std::string& sql, TDateTime value, bool withTime) {
    double day;
    std::int64_t ms;
    SplitDateTime(value.Value, day, ms);
    TDateParts d = DecodeDate(TDateTime(day));
    sql.push_back('\'');
    AppendDigits(sql, std::uint64_t(d.Year), 4);
    sql.push_back('-');
    AppendDigits(sql, std::uint64_t(d.Month), 2);
    sql.push_back('-');
    AppendDigits(sql, std::uint64_t(d.Day), 2);
    if (withTime) {
        sql.push_back(' ');
        // For 12:30:05.250, ms is 45005250, which gives hours 12, minutes 30, seconds 5 and the
        // suffix .250.
        AppendDigits(sql, std::uint64_t(ms / 3600000), 2);
        sql.push_back(':');
        AppendDigits(sql, std::uint64_t(ms / 60000 % 60), 2);
        sql.push_back(':');
        AppendDigits(sql, std::uint64_t(ms / 1000 % 60), 2);
        // Milliseconds are written only when they are non-zero, always as three digits.
        if (ms % 1000 > 0) {
            sql.push_back('.');
            AppendDigits(sql, std::uint64_t(ms % 1000), 3);
        }
    }
    sql.push_back('\'');
}

// A time of day or a duration: hours may run past 24, and a negative value gets a sign.
void AppendTime(std::string& sql, TDateTime value) {
    std::int64_t total = std::llround(value.Value * double(MSecsInDay));
    bool negative = total < 0;
    // The magnitude is formed without negating total itself, so even INT64_MIN does not overflow.
    std::uint64_t a = negative ? std::uint64_t(-(total + 1)) + 1 : std::uint64_t(total);
    std::uint64_t seconds = a / 1000, ms = a % 1000;
    sql += negative ? "'-" : "'";
    // Hours have no padding and no upper bound: 1.5 days gives '36:00:00', and -0.25 gives
    // '-6:00:00'.
    AppendDigits(sql, seconds / 3600, 1);
    sql.push_back(':');
    AppendDigits(sql, seconds / 60 % 60, 2);
    sql.push_back(':');
    AppendDigits(sql, seconds % 60, 2);
    if (ms > 0) {
        sql.push_back('.');
        AppendDigits(sql, ms, 3);
    }
    sql.push_back('\'');
}

std::size_t TextBound(const TVariant& value, const TMySqlLiteralStyle& style) {
    // Two quotes plus at most two output bytes per input byte when escaped. A UTF-8 connection
    // allows up to three bytes per input unit.
    if (auto a = value.TryGet<AnsiString>()) return 2 + 2 * a->Length() * (style.Utf8 ? 3 : 1);
    if (auto b = value.TryGet<TBytes>()) return 2 + 2 * b->size();
    if (auto u = value.TryGet<std::u16string>()) return 2 + 2 * u->size() * (style.Utf8 ? 3 : 1);
    // Other variants are written through their string form, so their size is assumed to be at most
    // ConvertedTextBound.
    return 2 + 2 * ConvertedTextBound;
}

} // namespace

TDateTime MySqlZeroDateMarker() { return TDateTime(ZeroDateMarkerValue); }

TMySqlLiteralStyle MySqlLiteralStyle(const TMySQLConnection& connection) {
    // The style is read from the connection at each call, so it follows later changes to its
    // settings.
    return {connection.NeedBackslashes(), connection.IsUtf8(), connection.MultiByte()};
}

void AppendQuotedBytes(std::string& sql, std::string_view bytes, const TMySqlLiteralStyle& style) {
    sql.push_back('\'');
    // run marks the start of the input not yet copied; unchanged stretches go out in one append
    // before each escape.
    const char* run = bytes.data();
    const char* end = run + bytes.size();
    if (style.MultiByte != TMySqlMultiByte::None) {
        // Character by character, as the server reads them: a two-byte character goes as
        // it is (its second byte may be 0x5C), and a lead byte without its second byte is
        // escaped itself, so that it cannot pair with the backslash of the next escape.
        for (const char* p = run; p < end;) {
            // A non-zero length means a complete multi-byte character, which is skipped over and
            // copied unchanged later with its run.
            if (std::size_t n = MultiByteCharLength(style.MultiByte, p, end)) {
                p += n;
                continue;
            }
            auto b = static_cast<std::uint8_t>(*p);
            if (style.Backslashes) {
                char e = IsMultiByteLead(style.MultiByte, b) ? char(b) : BackslashEscapes[b];
                if (e) {
                    sql.append(run, std::size_t(p - run));
                    sql.push_back('\\');
                    sql.push_back(e);
                    run = p + 1;
                }
            } else if (b == '\'') {
                sql.append(run, std::size_t(p - run + 1));
                sql.push_back('\'');
                run = p + 1;
            }
            ++p;
        }
    } else if (style.Backslashes) {
        for (const char* p = run; p < end; ++p) {
            char e = BackslashEscapes[static_cast<std::uint8_t>(*p)];
            if (!e) continue;
            sql.append(run, std::size_t(p - run));
            sql.push_back('\\');
            sql.push_back(e);
            run = p + 1;
        }
    } else {
        for (const char* p = run; p < end; ++p) {
            if (*p != '\'') continue;
            sql.append(run, std::size_t(p - run + 1));
            sql.push_back('\'');
            run = p + 1;
        }
    }
    sql.append(run, std::size_t(end - run));
    sql.push_back('\'');
}

std::size_t LiteralSizeBound(TFieldType type, const TVariant& value, const TMySqlLiteralStyle& style) {
    // 4 bytes hold the word NULL.
    if (value.IsNull()) return 4;
    switch (KindOf(type)) {
    case TLiteralKind::Date: case TLiteralKind::Time: case TLiteralKind::DateTime: return DateLiteralBound;
    case TLiteralKind::Text: case TLiteralKind::Bytes: return TextBound(value, style);
    default: return NumberLiteralBound;
    }
}

void AppendValueToSQL(std::string& sql, TFieldType type, const TVariant& value, const TMySqlLiteralStyle& style) {
    if (value.IsNull()) {
        sql += "NULL";
        return;
    }
    TLiteralKind kind = KindOf(type);
    if (kind == TLiteralKind::Date || kind == TLiteralKind::Time || kind == TLiteralKind::DateTime) {
        TDateTime v = value.AsDateTime();
        // The marker date is compared exactly and written as the server's zero date.
        if (v.Value == ZeroDateMarkerValue) {
            sql += "'0000-00-00 00:00:00'";
            return;
        }
        if (kind == TLiteralKind::Time) AppendTime(sql, v);
        else AppendDateTime(sql, v, kind == TLiteralKind::DateTime);
        return;
    }
    switch (kind) {
    case TLiteralKind::Number: AppendNumber(sql, value.AsFloat(), false); break;
    case TLiteralKind::Currency: AppendNumber(sql, value.AsFloat(), true); break;
    // Booleans are written as the digits 1 and 0.
    case TLiteralKind::Boolean: sql.push_back(value.AsBoolean() ? '1' : '0'); break;
    case TLiteralKind::Text: AppendText(sql, value, style); break;
    case TLiteralKind::Bytes: AppendBytes(sql, value, style); break;
    case TLiteralKind::Unsigned: AppendDigits(sql, value.AsLargeUint(), 1); break;
    default:
        // A uint64_t variant keeps its unsigned digits, so values above INT64_MAX are written as
        // they are.
        if (auto u = value.TryGet<std::uint64_t>()) AppendDigits(sql, *u, 1);
        else AppendInteger(sql, value.AsLargeInt());
        break;
    }
}

// ---- TMySQLCommand ----

TMySQLCommand::TMySQLCommand(TMySQLConnection& connection) : FConnection(connection) {}

// The connection may be gone by now: only a result still attached to a live session is
// read away, through the session itself.
TMySQLCommand::~TMySQLCommand() {
    if (FSQLResult && FSQLResult->Session()) TMySqlProtocolApi::Direct().mysql_free_result(FSQLResult);
}

void TMySQLCommand::SetSQL(const TParsedSql& sql) {
    // The upload sets the same text for every product: its encoded segments stay valid.
    bool same = sql.Text == FSQL && sql.Params.size() == FMarkers.size() &&
                std::equal(FMarkers.begin(), FMarkers.end(), sql.Params.begin(),
                           [](std::size_t at, const TParamOccurrence& p) { return at == p.Position; });
    // The check compares both the text and the marker positions; on a match the encoded segments
    // stay valid.
    if (same) return;
    FSQL = sql.Text;
    FMarkers.clear();
    FMarkers.reserve(sql.Params.size());
    for (const auto& p : sql.Params) FMarkers.push_back(p.Position);
    // Setting a new text only marks the segments stale; they are encoded again on the next
    // BuildStatement.
    FSegmentsReady = false;
}

void TMySQLCommand::SetSQL(std::u16string_view text) {
    FSQL.assign(text);
    // A plain text has no markers, so the whole text becomes one segment.
    FMarkers.clear();
    FSegmentsReady = false;
}

TMySqlLiteralStyle TMySQLCommand::Style() const { return MySqlLiteralStyle(FConnection); }

// The text between the markers is encoded once, not at every execution.
void TMySQLCommand::PrepareSegments(const TMySqlLiteralStyle& style) {
    FSegments.clear();
    FSegments.reserve(FMarkers.size() + 1);
    std::size_t from = 0;
    for (std::size_t at : FMarkers) {
        // Each marker is one character and is left out. For example, "a=? and b=?" with markers 2
        // and 10 gives the segments "a=", " and b=" and "".
        FSegments.push_back(Encode(std::u16string_view(FSQL).substr(from, at - from), style.Utf8));
        from = at + 1;
    }
    // std::min keeps the start from passing the end of the text.
    FSegments.push_back(Encode(std::u16string_view(FSQL).substr(std::min(from, FSQL.size())), style.Utf8));
    // The encoding is recorded so that BuildStatement encodes the segments again if the connection
    // switches between UTF-8 and ANSI.
    FSegmentsUtf8 = style.Utf8;
    FSegmentsReady = true;
}

std::string TMySQLCommand::BuildStatement(std::span<const TDbParam> params) {
    TMySqlLiteralStyle style = Style();
    if (!FSegmentsReady || FSegmentsUtf8 != style.Utf8) PrepareSegments(style);
    std::string text;
    if (params.empty() || FMarkers.empty()) {
        // With no markers, the single segment is the whole statement. With markers but no params,
        // the raw text, markers included, is encoded and sent.
        if (FMarkers.empty()) return FSegments[0];
        return Encode(FSQL, style.Utf8);
    }
    if (FMarkers.size() != params.size())
        DatabaseError(Format(u"Incorrect parameter count. Expected: %d; Actual: %d",
                             {FMarkers.size(), params.size()}),
                      FComponent);
    // The reservation adds the segment sizes and each literal's upper bound, so the appends below
    // need no reallocation.
    std::size_t size = 0;
    for (const auto& s : FSegments) size += s.size();
    for (const auto& p : params) size += LiteralSizeBound(p.DataType(), p.Value(), style);
    text.reserve(size);
    // Occurrences of one name share their value: its literal is made once and copied (the
    // product statement names every column twice, in its insert and in its update).
    std::vector<std::pair<const TVariant*, std::size_t>> byValue(params.size());
    for (std::size_t i = 0; i < params.size(); ++i) byValue[i] = {&params[i].Value(), i};
    // Sorting by (value address, index) groups params that share one TVariant object, each group
    // in ascending index order.
    std::sort(byValue.begin(), byValue.end());
    std::vector<std::size_t> first(params.size());
    // first[i] becomes the lowest index in its group. If params 0 and 2 share a value, first[2] is
    // 0, whose literal was already written by the time i reaches 2.
    for (std::size_t k = 0; k < byValue.size(); ++k)
        first[byValue[k].second] = k > 0 && byValue[k - 1].first == byValue[k].first ? first[byValue[k - 1].second]
                                                                                      : byValue[k].second;
    std::vector<std::pair<std::size_t, std::size_t>> literal(params.size());  // where each was written
    for (std::size_t i = 0; i < params.size(); ++i) {
        text += FSegments[i];
        if (first[i] != i) {
            // A repeated param copies the earlier literal's bytes from the text itself instead of
            // converting the value again.
            text.append(text, literal[first[i]].first, literal[first[i]].second);
            continue;
        }
        std::size_t at = text.size();
        try {
            AppendValueToSQL(text, params[i].DataType(), params[i].Value(), style);
        } catch (const EConvertError& e) {
            // A conversion error is raised again as a database error that names the parameter.
            DatabaseError(u"Value of parameter '" + params[i].Name() + u"' cannot be sent: " + e.Message(), FComponent);
        }
        literal[i] = {at, text.size() - at};
    }
    text += FSegments.back();
    return text;
}

void TMySQLCommand::Execute(std::span<const TDbParam> params, bool wantRows) {
    TMySqlSession& session = FConnection.RequireSession();
    TMySqlProtocolApi& api = FConnection.API();
    if (FSQLResult) Close();
    // A timeout of 0 means no limit and is sent as a year.
    session.commandTimeout = FCommandTimeout == 0 ? NoCommandTimeout : FCommandTimeout;
    FCursorState = csExecuting;
    std::string text = BuildStatement(params);
    if (FOnExecute) FOnExecute(text);
    if (api.mysql_real_query(session, text.data(), text.size()) != 0) {
        // The cursor is reset before the connection raises, so a failed query does not stay in the
        // executing state.
        FCursorState = csInactive;
        FConnection.RaiseError(FComponent);
    }
    // The previous count is kept before the new one overwrites it.
    FRowsAffectedPrev = FRowsAffected;
    FRowsAffected = session.affectedRows;
    if (!wantRows) {
        // Without rows wanted, every pending result is read away at once.
        Close();
        FCursorState = csExecuted;
        return;
    }
    FSQLResult = api.mysql_use_result(session);
    // Leading results without rows are skipped, and their affected rows are added, until a result
    // set appears or none remain; a negative rc ends the results.
    while (!FSQLResult && api.mysql_more_results(session)) {
        int rc = api.mysql_next_result(session);
        if (rc > 0) FConnection.RaiseError(FComponent);
        if (rc < 0) break;
        if (session.affectedRows > 0) FRowsAffected += session.affectedRows;
        FSQLResult = api.mysql_use_result(session);
    }
    FCursorState = FSQLResult ? csFetching : csExecuted;
}

void TMySQLCommand::AddToBatch(std::span<const TDbParam> params) {
    std::string text = BuildStatement(params);
    std::size_t end = text.find_last_not_of(" \t\r\n");
    // Trailing spaces, tabs and line breaks are cut, and a statement that is empty after trimming
    // is dropped.
    text.resize(end == std::string::npos ? 0 : end + 1);
    if (text.empty()) return;
    FBatch += text;
    // Statements are separated by ';' and the last one may end with one: nothing more.
    if (FBatch.back() != ';') FBatch += ';';
    // Each end offset points just past its statement's ';', which ExecuteBatch uses to cut
    // commands.
    FBatchEnds.push_back(FBatch.size());
}

void TMySQLCommand::ExecuteBatch() {
    FBatchRan = 0;
    if (FBatchEnds.empty()) return;
    // The batch is moved out first, so it is empty afterwards even if sending fails.
    std::string text = std::move(FBatch);
    std::vector<std::size_t> ends = std::move(FBatchEnds);
    FBatch.clear();
    FBatchEnds.clear();
    TMySqlSession& session = FConnection.RequireSession();
    TMySqlProtocolApi& api = FConnection.API();
    if (FSQLResult) Close();
    std::size_t limit = FConnection.MaxCommandBytes(FCommandTimeout);
    session.commandTimeout = FCommandTimeout == 0 ? NoCommandTimeout : FCommandTimeout;
    FCursorState = csExecuted;
    FRowsAffected = 0;
    for (std::size_t next = 0, from = 0; next < ends.size();) {
        // As many statements as one command holds.
        std::size_t last = next;
        while (last < ends.size() && ends[last] - from <= limit) ++last;
        // A single statement longer than the limit cannot be sent, and the error reports the limit
        // plus one.
        if (last == next)
            DatabaseError(Format(u"Statement of %d bytes is larger than the server takes (max_allowed_packet %d)",
                                 {ends[next] - from, limit + 1}),
                          FComponent);
        std::string_view command(text.data() + from, ends[last - 1] - from);
        if (FOnExecute) FOnExecute(command);
        if (api.mysql_real_query(session, command.data(), command.size()) != 0) FConnection.RaiseError(FComponent);
        for (;;) {
            // Each result read adds its affected rows and counts one statement in FBatchRan.
            FRowsAffected += session.affectedRows;
            FreeResult(session);
            ++FBatchRan;
            if (!api.mysql_more_results(session)) break;
            int rc = api.mysql_next_result(session);
            if (rc > 0) FConnection.RaiseError(FComponent);
            if (rc < 0) break;
        }
        next = last;
        from = ends[last - 1];
    }
}

void TMySQLCommand::FreeResult(TMySqlSession& session) {
    // When no result handle is held but the session is not ready, the pending result is fetched
    // first so that it can be freed.
    if (!FSQLResult && session.status != msReady) FSQLResult = FConnection.API().mysql_use_result(session);
    if (FSQLResult && FConnection.API().mysql_free_result(FSQLResult) != 0) FConnection.RaiseError(FComponent);
}

void TMySQLCommand::Close() {
    FCursorState = csInactive;
    TMySqlSession* session = FConnection.Session();
    // Without a session, or with a result from another session, only the handle is dropped and
    // nothing is read from the server.
    if (!session || (FSQLResult && FSQLResult->Session() != session)) {
        FSQLResult.reset();
        return;
    }
    TMySqlProtocolApi& api = FConnection.API();
    FreeResult(*session);
    // All remaining results are read away so the session can take the next command.
    while (api.mysql_more_results(*session)) {
        int rc = api.mysql_next_result(*session);
        if (rc > 0) FConnection.RaiseError(FComponent);
        if (rc < 0) break;
        FreeResult(*session);
    }
}

} // namespace vantrelo
