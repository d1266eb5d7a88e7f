// The synchronisation benchmark's peer: what vantrelo-sync does for one run, done with the
// bare client libraries (the Firebird client and MariaDB Connector/C). The same statements
// in the same order with the same values, in the same local transactions: the product
// statements and the column mapping come from sync/ProductMapping.h, the statements on the
// transfer state's tables from sync/TransferState.h, the short ones are written out below.
// The upload's statements travel as the engine sends them: multi-statement commands of at
// most 250 products and about 1 MiB, split where the server's max_allowed_packet says
// (--one-by-one: one command per product, as before batching).
// A yardstick only, not part of the program.
//   bench_sync_peer --settings FILE [--full] [--one-by-one]
// Prints the log lines the runner prints; on standard error, what it ran and read.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <ibase.h>
#include <mysql.h>

#include "bench/BenchSupport.h"
#include "sync/ProductMapping.h"
#include "sync/TransferState.h"

#ifndef VANTRELO_PASSWORD_KEY
// Each byte of the configuration's SENHA_CLOUD is XORed with this byte before the cloud connection
// is made. The same XOR undoes itself, so a build that defines another byte must match how the
// stored value was written.
#define VANTRELO_PASSWORD_KEY 0x8B
#endif

namespace {

using namespace vantrelo;

constexpr short Win1252 = 53;        // the server's id of the ANSI code page's character set
constexpr int IscDateDelta = 15018;  // days from 17 November 1858 to 30 December 1899

// Every failure in the peer ends here. The message goes to standard error with the program's
// prefix and the process exits with status 1, so callers never see a return and the run stops
// right after the last CommitRetaining.
[[noreturn]] void Die(const std::string& what) {
    std::fprintf(stderr, "bench_sync_peer: %s\n", what.c_str());
    std::exit(1);
}

// ---- text: the local server sends UTF-8, the program and the cloud use Windows-1252 ----

const char16_t HighAnsi[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                               0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                               0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                               0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

// Code points below 0x80 and from 0xA0 to 0xFF are the same byte in the code page. Any other code
// point is looked up in HighAnsi, and a match at index i becomes byte 0x80+i. A code point with no
// match becomes '?'. For example, U+00E9 gives byte 0xE9, while a CJK character gives '?'.
char AnsiOf(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return char(c);
    for (int i = 0; i < 32; ++i)
        if (HighAnsi[i] == c) return char(0x80 + i);
    return '?';
}

// Appends to out and never clears it, which lets TTable::Buffer() receive the text in place. The
// lead byte alone sets how many continuation bytes follow: three from 0xF0, two from 0xE0,
// otherwise one. The mask keeps the lead's payload bits. For example, C3 A9 gives n=1, c=0x03,
// then (0x03<<6)|0x29 = 0xE9, which AnsiOf turns into byte 0xE9.
void Utf8ToAnsi(std::string_view in, std::string& out) {
    for (std::size_t i = 0; i < in.size();) {
        auto b = std::uint8_t(in[i]);
        if (b < 0x80) {
            out += char(b);
            ++i;
            continue;
        }
        int n = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
        char32_t c = b & (0x3F >> n);
        // Continuation bytes past the end of the input are not read, so a cut-off sequence yields
        // a partial code point. Step 79 then moves i past the end and the loop stops.
        for (int k = 1; k <= n && i + k < in.size(); ++k) c = (c << 6) | (std::uint8_t(in[i + k]) & 0x3F);
        out += AnsiOf(c);
        i += std::size_t(n) + 1;
    }
}

// The inverse of Utf8ToAnsi. Bytes 0x80 to 0x9F take their code point from HighAnsi, and every
// other byte is its own code point. Every table entry is below 0x10000, so one, two or three UTF-8
// bytes always suffice. For example, byte 0xE9 becomes C3 A9.
std::string AnsiToUtf8(std::string_view in) {
    std::string out;
    out.reserve(in.size() + 8);
    for (char ch : in) {
        auto b = std::uint8_t(ch);
        char32_t c = b >= 0x80 && b < 0xA0 ? HighAnsi[b - 0x80] : b;
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// An ASCII case-insensitive equality test. The lengths must match, and each byte goes through
// toupper as unsigned, so bytes above 0x7F compare as they are. Column names, settings keys,
// marker names and statements' first words are all compared this way.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(std::uint8_t(a[i])) != std::toupper(std::uint8_t(b[i]))) return false;
    return true;
}

// The mapping's names and statement texts are plain ASCII.
std::string Narrow(std::u16string_view s) { return std::string(s.begin(), s.end()); }
// A null pointer gives an empty string. Each char16_t is cut to one char.
std::string Narrow(const char16_t* s) { return Narrow(std::u16string_view(s ? s : u"")); }

// 64-bit FNV-1a, as the engine digests a cloud row's values.
struct TFnv {
    // Starts at the 64-bit FNV offset basis. Add XORs in each byte and then multiplies by the
    // 64-bit FNV prime, with unsigned wraparound giving the modulo 2^64.
    std::uint64_t Value = 14695981039346656037ull;
    void Add(const void* data, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) Value = (Value ^ static_cast<const std::uint8_t*>(data)[i]) * 1099511628211ull;
    }
};

// ---- dates: days since 30 December 1899, the time of day as the fraction ----

using bench::CivilFromDays;
using bench::DaysFromCivil;

// The local wall-clock time as a day count plus a day fraction. The milliseconds come from the
// system clock's count modulo 1000, because std::tm has none. For example, 06:00:00.000 adds
// 21600000/86400000 = 0.25 to the day.
double Now() {
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    return double(DaysFromCivil(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday)) +
           (tm.tm_hour * 3600000.0 + tm.tm_min * 60000.0 + tm.tm_sec * 1000.0 + double(ms)) / 86400000.0;
}

// The day is truncated toward zero, and the fraction's magnitude is rounded to milliseconds.
// Rounding can reach a whole day: a fraction of 0.9999999999 gives 86400000, which is carried into
// the next day as 00:00:00.000 so no literal ever shows 24:00.
void Split(double value, long long& day, long long& msOfDay) {
    day = (long long)std::trunc(value);
    msOfDay = std::llround(std::fabs(value - double(day)) * 86400000.0);
    if (msOfDay >= 86400000) msOfDay -= 86400000, ++day;
}

// A MySQL literal: 'YYYY-MM-DD' or 'YYYY-MM-DD hh:mm:ss[.fff]'.
void AppendDateLiteral(std::string& sql, double value, bool withTime) {
    // For example, value 45000.5 splits into day 45000 and 43200000 ms. That prints " 12:00:00",
    // and no ".fff" part, since 43200000 % 1000 is 0.
    long long day, ms;
    Split(value, day, ms);
    int y, m, d;
    CivilFromDays(day, y, m, d);
    char buffer[40];
    int n = std::snprintf(buffer, sizeof buffer, "'%04d-%02d-%02d", y, m, d);
    if (withTime) {
        n += std::snprintf(buffer + n, sizeof buffer - std::size_t(n), " %02lld:%02lld:%02lld", ms / 3600000,
                           ms / 60000 % 60, ms / 1000 % 60);
        if (ms % 1000) n += std::snprintf(buffer + n, sizeof buffer - std::size_t(n), ".%03lld", ms % 1000);
    }
    // The closing quote goes after the last snprintf. The widest form, 'YYYY-MM-DD hh:mm:ss.fff',
    // fits the 40 bytes with room for it.
    buffer[n++] = '\'';
    sql.append(buffer, std::size_t(n));
}

// Reads n ASCII digits with no checks, so any other character adds its distance from '0'.
int Digits(const char* p, int n) {
    int v = 0;
    for (int i = 0; i < n; ++i) v = v * 10 + (p[i] - '0');
    return v;
}

// Fields are read at the fixed positions of 'YYYY-MM-DD hh:mm:ss'. Ten characters give the day
// only, and 19 or more add the time. Past 20, the text from position 19, dot included, is read as
// seconds and rounded to milliseconds. For example, "12:30:00.25" adds 45000000 + 250 ms.
double ParseMySqlDate(const char* v, std::size_t n) {
    double value = double(DaysFromCivil(Digits(v, 4), Digits(v + 5, 2), Digits(v + 8, 2)));
    if (n >= 19) {
        double ms = Digits(v + 11, 2) * 3600000.0 + Digits(v + 14, 2) * 60000.0 + Digits(v + 17, 2) * 1000.0;
        if (n > 20) ms += std::round(std::atof(std::string(v + 19, n - 19).c_str()) * 1000.0);
        value += ms / 86400000.0;
    }
    return value;
}

// The time of day is dropped. Local day 0 becomes ISC day 15018, and local day 1 becomes 15019.
ISC_DATE IscDate(double value) {
    long long day, ms;
    Split(value, day, ms);
    return ISC_DATE(day + IscDateDelta);
}

ISC_TIMESTAMP IscTimestamp(double value) {
    long long day, ms;
    Split(value, day, ms);
    // Milliseconds times 10 gives the ten-thousandths of a second in which the Firebird client
    // counts ISC_TIME. For example, 12:00 is 43200000 ms, or 432000000 ticks.
    return {ISC_DATE(day + IscDateDelta), ISC_TIME(ms * 10)};
}

// ---- a fetched selection: every row's values back to back, typed as fetched ----

enum class TClass : std::uint8_t { Int, Float, Date, Text, Bytes };

// A row-major table in two buffers. FData holds every cell's bytes back to back, and FEnds holds
// each cell's end offset, with the top bit set for a null. Cell s spans from the end of cell s-1
// to its own end. Integers and floats are stored as eight native bytes each. Offsets must stay
// below 2^31, because the top bit is the null flag.
class TTable {
public:
    struct TColumn {
        std::string Name;
        TClass Class;
    };
    std::vector<TColumn> Columns;
    std::size_t RawBytes = 0;  // as the server sent them

    // The cell count divided by the column count. The max with 1 keeps a table without columns
    // from dividing by zero.
    std::size_t Rows() const { return FEnds.size() / std::max<std::size_t>(Columns.size(), 1); }
    // Returns the first column whose name matches regardless of case, or -1 if none does.
    int Index(std::string_view name) const {
        for (std::size_t i = 0; i < Columns.size(); ++i)
            if (SameName(Columns[i].Name, name)) return int(i);
        return -1;
    }

    // Building a row: one Put or Null per column, in order.
    void PutInt(std::int64_t v) { Put(&v, sizeof v); }
    void PutFloat(double v) { Put(&v, sizeof v); }
    // Each call closes one cell, so a row is complete only after one Put, End or Null per column.
    void Put(const void* data, std::size_t n) {
        FData.append(static_cast<const char*>(data), n);
        FEnds.push_back(std::uint32_t(FData.size()));
    }
    // Converters append straight into FData to avoid a copy. Only the bytes added before End()
    // belong to the cell.
    std::string& Buffer() { return FData; }  // append to it, then End()
    void End() { FEnds.push_back(std::uint32_t(FData.size())); }
    // A null cell ends where the previous one ended, so its bytes are empty and only the flag
    // tells it apart from empty text.
    void Null() { FEnds.push_back(std::uint32_t(FData.size()) | NullBit); }

    // Reading, a null giving 0, empty text or 30 December 1899.
    bool IsNull(std::size_t row, int col) const { return FEnds[Slot(row, col)] & NullBit; }
    // Returns the cell's bytes even when it is null, in which case they are empty. The digest
    // reads cells through this.
    std::string_view Raw(std::size_t row, int col) const {
        std::size_t s = Slot(row, col);
        std::size_t begin = s == 0 ? 0 : (FEnds[s - 1] & ~NullBit);
        return std::string_view(FData).substr(begin, (FEnds[s] & ~NullBit) - begin);
    }
    // Int cells are read back as int64. Other cells are read as a double and rounded half away
    // from zero, so 2.5 gives 3 and -2.5 gives -3.
    std::int64_t Int(std::size_t row, int col) const {
        if (IsNull(row, col)) return 0;
        if (Columns[std::size_t(col)].Class == TClass::Int) return Load<std::int64_t>(row, col);
        return std::int64_t(std::llround(Load<double>(row, col)));
    }
    // Int cells are widened to double. Every other cell is read back as the double it was stored
    // as.
    double Float(std::size_t row, int col) const {
        if (IsNull(row, col)) return 0;
        if (Columns[std::size_t(col)].Class == TClass::Int) return double(Load<std::int64_t>(row, col));
        return Load<double>(row, col);
    }
    std::string_view Text(std::size_t row, int col) const { return IsNull(row, col) ? std::string_view() : Raw(row, col); }

private:
    static constexpr std::uint32_t NullBit = 0x80000000u;
    std::size_t Slot(std::size_t row, int col) const { return row * Columns.size() + std::size_t(col); }
    // memcpy, because cells start at any byte offset and may not be aligned for T.
    template <class T> T Load(std::size_t row, int col) const {
        T v;
        std::memcpy(&v, Raw(row, col).data(), sizeof v);
        return v;
    }
    std::string FData;
    std::vector<std::uint32_t> FEnds;
};

// ---- the local database through the Firebird client ----

// Input parameters of one statement, bound by position.
class TFbInput {
public:
    // The descriptor is sized for at least one variable, even for a statement without parameters.
    // FData keeps one owned copy of each value, so the sqldata pointers stay valid until the
    // statement runs. Every slot must be set before execution.
    explicit TFbInput(std::size_t n) : FBuffer(XSQLDA_LENGTH(std::max<std::size_t>(n, 1))), FData(n) {
        Da()->version = SQLDA_VERSION1;
        Da()->sqln = Da()->sqld = short(n);
    }
    XSQLDA* Da() { return reinterpret_cast<XSQLDA*>(FBuffer.data()); }
    std::size_t Count() const { return FData.size(); }

    void Int(std::size_t i, std::int32_t v) { Set(i, SQL_LONG, &v, sizeof v); }
    void LargeInt(std::size_t i, std::int64_t v) { Set(i, SQL_INT64, &v, sizeof v); }
    void Float(std::size_t i, double v) { Set(i, SQL_DOUBLE, &v, sizeof v); }
    void Date(std::size_t i, double v) {
        ISC_DATE d = IscDate(v);
        Set(i, SQL_TYPE_DATE, &d, sizeof d);
    }
    void DateTime(std::size_t i, double v) {
        ISC_TIMESTAMP t = IscTimestamp(v);
        Set(i, SQL_TIMESTAMP, &t, sizeof t);
    }
    // Text goes out as fixed-length CHAR with the ANSI character set as its subtype, so the server
    // converts it from Windows-1252 itself.
    void Text(std::size_t i, std::string_view ansi) {
        Set(i, SQL_TEXT, ansi.data(), ansi.size());
        Da()->sqlvar[i].sqlsubtype = Win1252;
    }
    void Blob(std::size_t i, ISC_QUAD id) { Set(i, SQL_BLOB, &id, sizeof id); }
    // The low type bit marks the variable as nullable. With that bit set, the shared indicator of
    // -1 tells the server the value is null.
    void Null(std::size_t i) {
        Set(i, SQL_TEXT + 1, "", 0);
        Da()->sqlvar[i].sqlind = &NullIndicator;
    }

private:
    // Resets subtype, scale and indicator, so a slot that held a null or text before gets no stale
    // flags. Text sets its subtype only after this call.
    void Set(std::size_t i, short type, const void* data, std::size_t n) {
        XSQLVAR& v = Da()->sqlvar[i];
        FData[i].assign(static_cast<const char*>(data), n);
        v.sqltype = type;
        v.sqllen = short(n);
        v.sqlsubtype = 0;
        v.sqlscale = 0;
        v.sqldata = FData[i].data();
        v.sqlind = nullptr;
    }
    std::vector<char> FBuffer;
    std::vector<std::string> FData;
    static inline short NullIndicator = -1;
};

// The statements run, by their first word.
struct TCounts {
    // Reads up to six characters after the leading whitespace. "  insert into" counts as Insert,
    // and "select*" still reads "select". A statement starting with any other word, such as
    // "create" or "with", counts as Other.
    int Select = 0, Insert = 0, Update = 0, Other = 0;
    void Count(std::string_view sql) {
        std::size_t i = sql.find_first_not_of(" \r\n\t");
        std::string_view word = sql.substr(i == std::string_view::npos ? sql.size() : i, 6);
        if (SameName(word, "select")) ++Select;
        else if (SameName(word, "insert")) ++Insert;
        else if (SameName(word, "update")) ++Update;
        else ++Other;
    }
    int Total() const { return Select + Insert + Update + Other; }
};

// One attachment and one transaction handle, shared by every statement. Attach and then Start must
// come before any Select, Run or blob call, and Finish ends both. FStatus is reused by every call
// and checked right after it.
class TFirebird {
public:
    TCounts Counts;
    int Commits = 0;

    // The parameter block is a version byte followed by code, one length byte and value for each
    // item. lc_ctype utf-8 makes the server send text as UTF-8, which StoreRow turns back into
    // ANSI.
    void Attach(const std::string& path, const std::string& user, const std::string& password) {
        std::string dpb(1, isc_dpb_version1);
        auto add = [&](char code, const std::string& v) {
            dpb += code;
            dpb += char(v.size());
            dpb += v;
        };
        add(isc_dpb_user_name, user);
        add(isc_dpb_password, password);
        add(isc_dpb_lc_ctype, "utf-8");
        Check(isc_attach_database(FStatus, short(path.size()), path.c_str(), &FDb, short(dpb.size()), dpb.data()),
              "attach " + path);
    }
    // One read-committed transaction for the run; each change is committed as it is made.
    void Start() {
        // Read committed with record versions, so rows committed by others are read without
        // waiting. nowait makes a lock conflict fail at once, which ends the run through Check.
        static char tpb[] = {isc_tpb_version3, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_nowait,
                             isc_tpb_write};
        Check(isc_start_transaction(FStatus, &FTr, 1, &FDb, short(sizeof tpb), tpb), "start transaction");
    }
    // Commits the work done so far but keeps the same transaction handle, so later statements go
    // on in FTr. Commits counts these for the report.
    void CommitRetaining() {
        Check(isc_commit_retaining(FStatus, &FTr), "commit");
        ++Commits;
    }
    // The final commit ends the transaction. The detach's status is not checked.
    void Finish() {
        Check(isc_commit_transaction(FStatus, &FTr), "commit");
        isc_detach_database(FStatus, &FDb);
    }

    // Runs a select and keeps its rows.
    TTable Select(const std::string& sql, TFbInput* in) {
        TTable table;
        XSQLDA* out = nullptr;
        isc_stmt_handle stmt = Open(sql, in, out);
        std::vector<std::string> buffers(std::size_t(out->sqld));
        std::vector<short> nulls(std::size_t(out->sqld));
        for (int i = 0; i < out->sqld; ++i) {
            XSQLVAR& v = out->sqlvar[i];
            // Two extra bytes leave room for a VARCHAR's two-byte length before its data. The
            // buffers and indicators must outlive the fetch loop, because the descriptor points
            // into them.
            buffers[std::size_t(i)].resize(std::size_t(v.sqllen) + 2);
            v.sqldata = buffers[std::size_t(i)].data();
            v.sqlind = &nulls[std::size_t(i)];
            table.Columns.push_back({std::string(v.sqlname, std::size_t(v.sqlname_length)), ClassOf(v)});
        }
        ISC_STATUS r;
        while ((r = isc_dsql_fetch(FStatus, &stmt, SQL_DIALECT_V6, out)) == 0) StoreRow(table, out);
        if (r != 100) Check(r, "fetch");
        Close(stmt, out);
        return table;
    }
    // Runs a select and counts its rows.
    std::size_t SelectCount(const std::string& sql, TFbInput* in) {
        XSQLDA* out = nullptr;
        isc_stmt_handle stmt = Open(sql, in, out);
        std::vector<std::string> buffers(std::size_t(out->sqld));
        std::vector<short> nulls(std::size_t(out->sqld));
        for (int i = 0; i < out->sqld; ++i) {
            buffers[std::size_t(i)].resize(std::size_t(out->sqlvar[i].sqllen) + 2);
            out->sqlvar[i].sqldata = buffers[std::size_t(i)].data();
            out->sqlvar[i].sqlind = &nulls[std::size_t(i)];
        }
        std::size_t rows = 0;
        ISC_STATUS r;
        while ((r = isc_dsql_fetch(FStatus, &stmt, SQL_DIALECT_V6, out)) == 0) ++rows;
        if (r != 100) Check(r, "fetch");
        Close(stmt, out);
        return rows;
    }
    // Runs a statement without a result set, inside a unit that commits later.
    void Run(const std::string& sql, TFbInput* in) {
        isc_stmt_handle stmt = 0;
        Check(isc_dsql_allocate_statement(FStatus, &FDb, &stmt), "allocate");
        Counts.Count(sql);
        Check(isc_dsql_prepare(FStatus, &FTr, &stmt, 0, sql.c_str(), SQL_DIALECT_V6, nullptr), sql);
        Check(isc_dsql_execute(FStatus, &FTr, &stmt, SQL_DIALECT_V6, in ? in->Da() : nullptr), sql);
        isc_dsql_free_statement(FStatus, &stmt, DSQL_drop);
    }
    // Runs a statement without a result set and commits it.
    void Execute(const std::string& sql, TFbInput* in) {
        Run(sql, in);
        CommitRetaining();
    }
    // Blob segments carry at most 65535 bytes each, because their length is an unsigned short. For
    // example, 150000 bytes go out as 65535, 65535 and 18930. Empty bytes make an empty blob. The
    // blob belongs to FTr and is committed with the statement that stores its id.
    ISC_QUAD CreateBlob(std::string_view bytes) {
        ISC_QUAD id{};
        isc_blob_handle blob = 0;
        Check(isc_create_blob2(FStatus, &FDb, &FTr, &blob, &id, 0, nullptr), "create blob");
        for (std::size_t at = 0; at < bytes.size(); at += 65535) {
            auto n = static_cast<unsigned short>(std::min<std::size_t>(65535, bytes.size() - at));
            Check(isc_put_segment(FStatus, &blob, n, bytes.data() + at), "put segment");
        }
        Check(isc_close_blob(FStatus, &blob), "close blob");
        return id;
    }

private:
    // Success needs both a zero result and an empty status. Otherwise every status message is
    // joined with "; ", and the run dies with at most the first 200 characters of the context,
    // which is often the statement text.
    void Check(ISC_STATUS result, const std::string& what) {
        if (result == 0 && FStatus[1] == 0) return;
        char text[512];
        const ISC_STATUS* p = FStatus;
        std::string message;
        while (fb_interpret(text, sizeof text, &p)) message += std::string(text) + "; ";
        Die(what.substr(0, 200) + ": " + message);
    }
    static TClass ClassOf(const XSQLVAR& v) {
        // The low bit is the nullable flag, so it is masked off before the type is compared. An
        // integer with a nonzero scale is classed as Float.
        switch (v.sqltype & ~1) {
        case SQL_SHORT: case SQL_LONG: case SQL_INT64: return v.sqlscale == 0 ? TClass::Int : TClass::Float;
        case SQL_FLOAT: case SQL_DOUBLE: case SQL_D_FLOAT: return TClass::Float;
        case SQL_TYPE_DATE: case SQL_TYPE_TIME: case SQL_TIMESTAMP: return TClass::Date;
        case SQL_BLOB: return v.sqlsubtype == 1 ? TClass::Text : TClass::Bytes;
        default: return TClass::Text;
        }
    }
    // Prepares with a descriptor of 200 slots. If the statement has more columns, it makes one of
    // the exact size and describes again. The caller receives the descriptor and must pass it to
    // Close, which frees it.
    isc_stmt_handle Open(const std::string& sql, TFbInput* in, XSQLDA*& out) {
        isc_stmt_handle stmt = 0;
        Check(isc_dsql_allocate_statement(FStatus, &FDb, &stmt), "allocate");
        Counts.Count(sql);
        out = NewDa(200);
        Check(isc_dsql_prepare(FStatus, &FTr, &stmt, 0, sql.c_str(), SQL_DIALECT_V6, out), sql);
        if (out->sqld > out->sqln) {
            int n = out->sqld;
            std::free(out);
            out = NewDa(n);
            Check(isc_dsql_describe(FStatus, &stmt, SQL_DIALECT_V6, out), "describe");
        }
        Check(isc_dsql_execute(FStatus, &FTr, &stmt, SQL_DIALECT_V6, in ? in->Da() : nullptr), sql);
        return stmt;
    }
    void Close(isc_stmt_handle& stmt, XSQLDA* out) {
        isc_dsql_free_statement(FStatus, &stmt, DSQL_drop);
        std::free(out);
    }
    static XSQLDA* NewDa(int n) {
        // calloc zeroes the variables, and the prepare or describe fills in sqld and each column.
        auto* da = static_cast<XSQLDA*>(std::calloc(1, XSQLDA_LENGTH(n)));
        da->version = SQLDA_VERSION1;
        da->sqln = short(n);
        return da;
    }
    void StoreRow(TTable& table, XSQLDA* out) {
        for (int i = 0; i < out->sqld; ++i) {
            const XSQLVAR& v = out->sqlvar[i];
            // The indicator is read only for nullable columns, which have the low type bit set. A
            // negative value means null.
            if ((v.sqltype & 1) && *v.sqlind < 0) {
                table.Null();
                continue;
            }
            const char* p = v.sqldata;
            switch (v.sqltype & ~1) {
            case SQL_SHORT: table.PutInt(IntegerOf<ISC_SHORT>(table, p)); break;
            case SQL_LONG: table.PutInt(IntegerOf<ISC_LONG>(table, p)); break;
            case SQL_INT64: table.PutInt(IntegerOf<ISC_INT64>(table, p)); break;
            case SQL_FLOAT: table.PutFloat(Loaded<float>(p)); table.RawBytes += 4; break;
            case SQL_DOUBLE: case SQL_D_FLOAT: table.PutFloat(Loaded<double>(p)); table.RawBytes += 8; break;
            // Firebird day numbers are shifted back to days since 30 December 1899, so ISC day
            // 15018 becomes 0.
            case SQL_TYPE_DATE: table.PutFloat(double(Loaded<ISC_DATE>(p) - IscDateDelta)); table.RawBytes += 4; break;
            // 864000000 ticks make a day (86400 s × 10000). For example, 12:00 is 432000000 ticks
            // and becomes 0.5.
            case SQL_TYPE_TIME: table.PutFloat(Loaded<ISC_TIME>(p) / 864000000.0); table.RawBytes += 4; break;
            case SQL_TIMESTAMP: {
                auto t = Loaded<ISC_TIMESTAMP>(p);
                table.PutFloat(double(t.timestamp_date - IscDateDelta) + t.timestamp_time / 864000000.0);
                table.RawBytes += 8;
                break;
            }
            case SQL_VARYING: {
                // A VARCHAR arrives as a two-byte length followed by that many bytes. RawBytes
                // counts the UTF-8 bytes, not the converted ones.
                auto n = Loaded<unsigned short>(p);
                Utf8ToAnsi(std::string_view(p + 2, n), table.Buffer());
                table.End();
                table.RawBytes += n;
                break;
            }
            case SQL_TEXT: {
                // A CHAR(n) comes padded to n four-byte characters: n characters are kept.
                std::size_t at = table.Buffer().size();
                Utf8ToAnsi(std::string_view(p, std::size_t(v.sqllen)), table.Buffer());
                // For example, a CHAR(3) with subtype 4 has sqllen 12. Its converted text "ab"
                // plus nine padding spaces is cut to three characters, "ab ". Each converted
                // character is one byte, so a byte count here is a character count.
                std::size_t chars = v.sqlsubtype == 4 ? std::size_t(v.sqllen) / 4 : std::size_t(v.sqllen);
                if (table.Buffer().size() - at > chars) table.Buffer().resize(at + chars);
                table.End();
                table.RawBytes += std::size_t(v.sqllen);
                break;
            }
            case SQL_BLOB: {
                std::size_t at = table.Buffer().size();
                // The whole blob is read into the row buffer. RawBytes takes the size as read,
                // before any conversion. A text blob, subtype 1, is then copied out and converted
                // back into the same place.
                ReadBlob(*reinterpret_cast<const ISC_QUAD*>(p), table.Buffer());
                table.RawBytes += table.Buffer().size() - at;
                if (v.sqlsubtype == 1) {
                    std::string utf8 = table.Buffer().substr(at);
                    table.Buffer().resize(at);
                    Utf8ToAnsi(utf8, table.Buffer());
                }
                table.End();
                break;
            }
            default: Die("unexpected column type");
            }
        }
    }
    template <class T> static T Loaded(const char* p) {
        T v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    // Adds the column's wire size to RawBytes and widens the value to int64.
    template <class T> static std::int64_t IntegerOf(TTable& table, const char* p) {
        table.RawBytes += sizeof(T);
        return std::int64_t(Loaded<T>(p));
    }
    // isc_get_segment returns 0 for a full segment. isc_segment in the status means a part of a
    // larger segment, and its bytes are kept too. The loop stops at isc_segstr_eof, the normal
    // end, and any other status goes to Check.
    void ReadBlob(ISC_QUAD id, std::string& out) {
        isc_blob_handle blob = 0;
        Check(isc_open_blob2(FStatus, &FDb, &FTr, &blob, &id, 0, nullptr), "open blob");
        char chunk[65535];
        unsigned short got = 0;
        ISC_STATUS r;
        while ((r = isc_get_segment(FStatus, &blob, &got, sizeof chunk, chunk)) == 0 || FStatus[1] == isc_segment)
            out.append(chunk, got);
        if (FStatus[1] != isc_segstr_eof) Check(r, "read blob");
        Check(isc_close_blob(FStatus, &blob), "close blob");
    }

    ISC_STATUS_ARRAY FStatus{};
    isc_db_handle FDb = 0;
    isc_tr_handle FTr = 0;
};

// ---- a statement's parameters, as named in its text ----

// The names of the ":name" markers in order, and the text with "?" in their place.
struct TMarked {
    std::string Text;
    std::vector<std::string> Names;
};

// A single quote toggles quoting, so colons inside literals are left alone, and a doubled quote
// toggles twice and changes nothing. A marker is ':' followed by a letter or underscore, and then
// letters, digits, '_' or '$'. For example, "a=:x and b=':y'" becomes "a=? and b=':y'" with Names
// {x}. A name used twice is listed twice.
TMarked Mark(const std::string& sql) {
    TMarked m;
    bool quoted = false;
    for (std::size_t i = 0; i < sql.size(); ++i) {
        char c = sql[i];
        if (c == '\'') quoted = !quoted;
        if (!quoted && c == ':' && i + 1 < sql.size() && (std::isalpha(std::uint8_t(sql[i + 1])) || sql[i + 1] == '_')) {
            std::size_t end = i + 1;
            while (end < sql.size() && (std::isalnum(std::uint8_t(sql[end])) || sql[end] == '_' || sql[end] == '$')) ++end;
            m.Names.push_back(sql.substr(i + 1, end - i - 1));
            m.Text += '?';
            // Set to the name's last character, so the loop's increment resumes right after the
            // name.
            i = end - 1;
            continue;
        }
        m.Text += c;
    }
    return m;
}

// What a parameter receives: the mapping's carry and the source column it reads.
struct TParamPlan {
    TCarry Carry;
    // Stays -1 when the carry names no column.
    int Source = -1;  // column of the selection
};

// Every marker of a product statement with its carry, as the mapping gives it for that
// statement (upload, local update or local insert).
std::vector<TParamPlan> Plan(const std::vector<std::string>& names, TCarry TProductColumn::*carry, bool fromLocal,
                             const TTable& selection) {
    // For each marker, the first mapping row wins if its carry is neither ckNone nor ckInStatement
    // and its parameter name matches. That name is Carry.Param, or else the row's column on the
    // statement's side: the cloud name when reading from local, the local name otherwise. The
    // source column is Carry.From, or else the reading side's column, looked up in the selection.
    // A marker with no such row ends the run.
    std::vector<TParamPlan> plan;
    for (const auto& name : names) {
        const TProductColumn* found = nullptr;
        for (std::size_t i = 0; i < ProductColumnCount && !found; ++i) {
            const TProductColumn& c = ProductColumns[i];
            const TCarry& k = c.*carry;
            if (k.Kind == ckNone || k.Kind == ckInStatement) continue;
            const char16_t* own = fromLocal ? c.Cloud : c.Local;
            if (SameName(Narrow(k.Param ? k.Param : own), name)) found = &c;
        }
        if (!found) Die("no mapping row for parameter " + name);
        TParamPlan p{(*found).*carry};
        const char16_t* source = p.Carry.From ? p.Carry.From : (fromLocal ? found->Local : found->Cloud);
        if (source) p.Source = selection.Index(Narrow(source));
        plan.push_back(p);
    }
    return plan;
}

// ---- the run ----

struct TSettings {
    std::string Server = "localhost", Database, User = "sysdba", Password = "masterkey";
    int Port = 3050, OverlapMinutes = 1;
    bool CloudTls = true;  // [cloud] tls: anything but "off" encrypts the link
};

// A plain INI reader. Blank lines and lines starting with ';' or '#' are skipped, and "[x]" sets
// the section. A key is section.name, matched regardless of case. Unknown keys are ignored, and a
// later line overrides an earlier one. atoi gives 0 for a port or overlap that is not a number.
TSettings ReadSettings(const std::string& path) {
    TSettings s;
    std::ifstream in(path);
    if (!in) Die("cannot read " + path);
    std::string section, line;
    auto trim = [](std::string v) {
        v.erase(0, v.find_first_not_of(" \t\r"));
        v.erase(v.find_last_not_of(" \t\r") + 1);
        return v;
    };
    while (std::getline(in, line)) {
        line = trim(line);
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line.front() == '[') {
            // Drops the first and last characters, the two brackets, before trimming.
            section = trim(line.substr(1, line.size() - 2));
            continue;
        }
        std::size_t eq = line.find('=');
        std::string key = section + "." + trim(line.substr(0, eq)), value = trim(line.substr(eq + 1));
        if (SameName(key, "local.server")) s.Server = value;
        else if (SameName(key, "local.port")) s.Port = std::atoi(value.c_str());
        else if (SameName(key, "local.database")) s.Database = value;
        else if (SameName(key, "local.user")) s.User = value;
        else if (SameName(key, "local.password")) s.Password = value;
        else if (SameName(key, "sync.overlap_minutes")) s.OverlapMinutes = std::atoi(value.c_str());
        else if (SameName(key, "cloud.tls")) s.CloudTls = !SameName(value, "off");
    }
    return s;
}

std::string Stamp() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buffer[32];
    // Local time as day/month/year hours:minutes:seconds, the form the runner's log lines carry.
    std::strftime(buffer, sizeof buffer, "%d/%m/%Y %H:%M:%S", &tm);
    return buffer;
}

// Each log line as the runner prints it: at once.
void Log(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Holds the local attachment and the cloud connection for one run. Run attaches and reads the
// configuration, connects to the cloud, runs the direction's transfer, stores the time, and then
// reports. Every local change goes through the one transaction that FLocal keeps.
class TPeer {
public:
    TPeer(const TSettings& settings, bool oneByOne) : FSettings(settings), FOneByOne(oneByOne) {}

    int Run(bool full) {
        // "server/port:database" is the Firebird client's connection string with an explicit port.
        std::string path = FSettings.Server + "/" + std::to_string(FSettings.Port) + ":" + FSettings.Database;
        FLocal.Attach(path, FSettings.User, FSettings.Password);
        FLocal.Start();
        FConfig = FLocal.Select("select * from config_geral", nullptr);
        if (FConfig.Rows() == 0) Die("no configuration row");
        // ENVIA_OU_RECEBE chooses the work. 1 uploads and 2 downloads. Any other positive value
        // connects and does neither, and the time is not stored.
        std::int64_t direction = FConfig.Int(0, FConfig.Index("ENVIA_OU_RECEBE"));
        if (full) {
            // With --full, a fixed early day is written and committed before the direction is
            // checked. Even a run that then dies for lack of a direction leaves that time stored.
            StoreTime(double(DaysFromCivil(1905, 6, 10)));
            // "Sinc-All" forgets what the direction transferred.
            if (direction == 1 || direction == 2) {
                EnsureState();
                Forget(direction == 1 ? "U" : "D");
            }
        }
        if (direction < 1) Die("no direction");
        FCloud = ConnectCloud();
        bool completed = true;
        if (direction == 1) completed = Upload();
        else if (direction == 2) completed = Download();
        if (completed && (direction == 1 || direction == 2)) StoreTime(Now());
        FLocal.Finish();
        mysql_close(FCloud);
        Report();
        return completed ? 0 : 1;
    }

private:
    // Reads from the configuration's only row. A null gives empty text.
    std::string ConfigText(const char* column) const {
        return std::string(FConfig.Text(0, FConfig.Index(column)));
    }

    // latin1 keeps cloud text single-byte, like the local ANSI text, so bytes go through
    // unconverted. mysql_ssl_set with no files only asks for an encrypted link.
    // CLIENT_MULTI_STATEMENTS lets SendBatch put many statements in one command, and
    // CLIENT_FOUND_ROWS makes updates report the rows they matched.
    MYSQL* ConnectCloud() {
        ++FCloudConnects;
        MYSQL* m = mysql_init(nullptr);
        mysql_options(m, MYSQL_OPT_COMPRESS, nullptr);
        mysql_options(m, MYSQL_SET_CHARSET_NAME, "latin1");
        if (FSettings.CloudTls) mysql_ssl_set(m, nullptr, nullptr, nullptr, nullptr, nullptr);
        std::string password = ConfigText("SENHA_CLOUD");
        for (char& c : password) c = char(std::uint8_t(c) ^ std::uint8_t(VANTRELO_PASSWORD_KEY));
        if (!mysql_real_connect(m, ConfigText("SERVIDOR_CLOUD").c_str(), ConfigText("USUARIO_CLOUD").c_str(),
                                password.c_str(), ConfigText("DATABASE_CLOUD").c_str(),
                                unsigned(FConfig.Int(0, FConfig.Index("PORTA_CLOUD"))), nullptr,
                                CLIENT_FOUND_ROWS | CLIENT_MULTI_STATEMENTS))
            Die(std::string("DataBaseErro: ") + mysql_error(m));
        return m;
    }

    // One command; counts the statements it holds.
    void CloudQuery(std::string_view sql, std::size_t statements = 1) {
        FCloudCounts.Count(sql);
        if (statements > 1) FCloudCounts.Insert += int(statements - 1);
        ++FCloudCommands;
        if (mysql_real_query(FCloud, sql.data(), (unsigned long)sql.size()) != 0)
            Die(std::string("Houve Erro :") + mysql_error(FCloud));
    }

    // The first column of a one-row answer.
    std::string CloudValue(std::string_view sql) {
        CloudQuery(sql);
        MYSQL_RES* result = mysql_store_result(FCloud);
        MYSQL_ROW row = result ? mysql_fetch_row(result) : nullptr;
        std::string value = row && row[0] ? row[0] : "";
        if (result) mysql_free_result(result);
        return value;
    }

    // The cloud server's current time, in its session's zone, as a day count.
    double CloudNow() {
        std::string now = CloudValue("select current_timestamp");
        return ParseMySqlDate(now.data(), now.size());
    }

    // The transfer state's tables, made when the database lacks them.
    void EnsureState() {
        static const TMarked present = Mark(Narrow(TransferStateSql::TablePresent));
        const std::pair<const char*, std::u16string_view> tables[] = {
            {"VANTRELO_TRANSFERS", TransferStateSql::TransfersTable},
            {"VANTRELO_TRANSFER_WINDOWS", TransferStateSql::WindowsTable}};
        for (const auto& [name, definition] : tables) {
            TFbInput in(1);
            in.Text(0, name);
            if (FLocal.Select(present.Text, &in).Int(0, 0) > 0) continue;
            FLocal.Execute(Narrow(definition), nullptr);
        }
    }

    // Both statements get the direction's letter and run in the same unit, which is committed
    // once, so both clear together.
    void Forget(const char* direction) {
        for (std::u16string_view sql : {TransferStateSql::ForgetTransfers, TransferStateSql::ForgetWindows}) {
            TFbInput in(1);
            in.Text(0, direction);
            FLocal.Run(Mark(Narrow(sql)).Text, &in);
        }
        FLocal.CommitRetaining();
    }

    // The configuration record's new time of last synchronisation: the branch's name and
    // tax number are looked up again, then the row is written.
    void StoreTime(double when) {
        // The branch code comes from the configuration. The name and tax number are read fresh,
        // and each is empty text if the branch row is missing.
        int filial = int(FConfig.Int(0, FConfig.Index("IDFILIAL")));
        std::string where = " from filial where codigo=" + std::to_string(filial);
        TTable name = FLocal.Select("select nome_fantasia" + where, nullptr);
        TTable cnpj = FLocal.Select("select CNPJ" + where, nullptr);
        // SENHA_CLOUD is written back with the value just read, still as stored, alongside the new
        // time. Execute commits the update.
        TMarked update = Mark("update config_geral set SENHA_CLOUD=:SENHA_CLOUD, EMP_NOME=:EMP_NOME, "
                              "EMP_CNPJ=:EMP_CNPJ, DATAULTIMA_SIC=:DATAULTIMA_SIC where CODIGO=:CODIGO");
        TFbInput in(5);
        in.Text(0, ConfigText("SENHA_CLOUD"));
        in.Text(1, name.Rows() ? name.Text(0, 0) : "");
        in.Text(2, cnpj.Rows() ? cnpj.Text(0, 0) : "");
        in.DateTime(3, when);
        in.Int(4, std::int32_t(FConfig.Int(0, FConfig.Index("CODIGO"))));
        FLocal.Execute(update.Text, &in);
    }

    // Renders one plan entry as a MySQL literal. Null cells come out as '', 0 or the 1899 date, as
    // TTable reads them, never as NULL. A 32-bit integer is truncated first. A float keeps 15
    // significant digits, so 0.1 gives "0.1" and 1e20 gives "1e+20". ckNow adds FOffset, so the
    // stamp reads on the cloud's clock.
    void AppendLiteral(std::string& sql, const TParamPlan& p, const TTable& rows, std::size_t row) {
        char buffer[32];
        auto number = [&](auto v) {
            auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
            sql.append(buffer, r.ptr);
        };
        auto quoted = [&](std::string_view bytes) {
            // Escaping can at most double every byte, and the client adds a terminator, hence
            // 2n+1. The buffer is reused from one call to the next.
            FEscape.resize(bytes.size() * 2 + 1);
            unsigned long n = mysql_real_escape_string(FCloud, FEscape.data(), bytes.data(), (unsigned long)bytes.size());
            sql += '\'';
            sql.append(FEscape.data(), n);
            sql += '\'';
        };
        switch (p.Carry.Kind) {
        case ckText: case ckAnsi: case ckBytes: quoted(rows.Text(row, p.Source)); break;
        case ckInteger: number(std::int32_t(rows.Int(row, p.Source))); break;
        case ckLargeInt: number(rows.Int(row, p.Source)); break;
        case ckFloat: {
            auto r = std::to_chars(buffer, buffer + sizeof buffer, rows.Float(row, p.Source), std::chars_format::general, 15);
            sql.append(buffer, r.ptr);
            break;
        }
        case ckDate: AppendDateLiteral(sql, rows.Float(row, p.Source), false); break;
        case ckDateTime: AppendDateLiteral(sql, rows.Float(row, p.Source), true); break;
        case ckConstOne: sql += '1'; break;
        case ckConstZeroFloat: sql += '0'; break;
        case ckNow: AppendDateLiteral(sql, Now() + FOffset, true); break;
        case ckConstText: quoted(Narrow(p.Carry.Text)); break;
        case ckNone: case ckInStatement: break;
        }
    }

    // A batch's statements in as few commands as the server takes, every answer read.
    void SendBatch(const std::string& text, const std::vector<std::size_t>& ends) {
        if (FMaxCommand == 0) {  // asked once per session, as the provider does
            long long bytes = std::atoll(CloudValue("SELECT @@max_allowed_packet").c_str());
            // One byte below max_allowed_packet. A missing or non-numeric answer falls back to 1
            // MiB less one.
            FMaxCommand = bytes > 1 ? std::size_t(bytes - 1) : 1024 * 1024 - 1;
        }
        for (std::size_t next = 0, from = 0; next < ends.size();) {
            std::size_t last = next;
            while (last < ends.size() && ends[last] - from <= FMaxCommand) ++last;
            if (last == next) Die("a statement larger than the server takes");
            CloudQuery(std::string_view(text).substr(from, ends[last - 1] - from), last - next);
            // Every statement's result must be read before the connection takes another command.
            // mysql_next_result returns a positive value on error and -1 once no results are left.
            for (;;) {
                if (MYSQL_RES* result = mysql_store_result(FCloud)) mysql_free_result(result);
                int rc = mysql_next_result(FCloud);
                if (rc > 0) Die(std::string("Houve Erro :") + mysql_error(FCloud));
                if (rc < 0) break;
            }
            next = last;
            from = ends[last - 1];
        }
    }

    // Uploads the locally changed products in batches. After each batch the server has accepted,
    // the products are logged and then recorded as sent in one local commit.
    bool Upload() {
        EnsureState();
        // The cloud's clock against this machine's: the cloud's column is stamped in its time.
        double before = Now();
        double cloud = CloudNow();
        double after = Now();
        // The cloud's seconds are truncated, so half a second is added to center it. The offset is
        // measured against the midpoint of the two local readings, which cancels the round trip if
        // it is symmetric.
        FOffset = cloud + 0.5 / 86400 - (before + after) / 2;
        TTable rows = FLocal.Select(Narrow(TransferStateSql::ChangedLocalProducts), nullptr);
        FRaw = rows.RawBytes;
        Log("");
        Log("Sinc P.Cloud Iniciada " + Stamp());
        // The statement's text around its markers, and what each marker receives.
        TMarked statement = Mark(Narrow(CloudInsertPart) + Narrow(CloudUpdatePart));
        statement.Text.erase(statement.Text.find_last_not_of(" \t\r\n") + 1);
        if (statement.Text.back() != ';') statement.Text += ';';
        std::vector<TParamPlan> plan = Plan(statement.Names, &TProductColumn::Upload, true, rows);
        std::vector<std::string> pieces;
        std::size_t from = 0;
        // The text between '?' marks, so there is one more piece than markers. A row's statement
        // reads piece 0, literal 0, piece 1, and so on, up to the last piece.
        for (std::size_t q = statement.Text.find('?'); q != std::string::npos; q = statement.Text.find('?', q + 1)) {
            pieces.push_back(statement.Text.substr(from, q - from));
            from = q + 1;
        }
        pieces.push_back(statement.Text.substr(from));
        // A name used twice holds one value: its literal is made once per row.
        std::vector<int> first(plan.size());
        for (std::size_t i = 0; i < plan.size(); ++i) {
            first[i] = int(i);
            for (std::size_t j = 0; j < i; ++j)
                if (SameName(statement.Names[j], statement.Names[i])) {
                    first[i] = int(j);
                    break;
                }
        }
        int code = rows.Index("EST_CODIGO"), name = rows.Index("EST_PRODUTO"), stamp = rows.Index("DATA_ALTERACAO");
        static const TMarked record = Mark(Narrow(TransferStateSql::RecordSent));
        std::vector<std::string> literals(plan.size());
        std::string batch;
        std::vector<std::size_t> ends, queued;  // where each statement ends; the rows sent
        // Rows are logged and recorded only after SendBatch returns, that is, after every command
        // of the batch succeeded. Any error dies first, so a failed batch is neither logged nor
        // recorded.
        auto send = [&] {
            if (ends.empty()) return;
            SendBatch(batch, ends);
            for (std::size_t r : queued) Log("Sinc. Add Prod.: " + std::to_string(rows.Int(r, code)) + " | " + AnsiToUtf8(rows.Text(r, name)));
            // What went through, recorded in one local transaction.
            for (std::size_t r : queued) {
                TFbInput in(2);
                in.Int(0, std::int32_t(rows.Int(r, code)));
                in.DateTime(1, rows.Float(r, stamp));
                FLocal.Run(record.Text, &in);
            }
            FLocal.CommitRetaining();
            batch.clear();
            ends.clear();
            queued.clear();
        };
        // A batch is sent at 250 products, or one with --one-by-one, or once it passes 1 MiB. It
        // can end one statement beyond 1 MiB, and SendBatch splits it further by the server's
        // limit.
        const std::size_t batchProducts = FOneByOne ? 1 : 250, batchBytes = 1 << 20;
        for (std::size_t r = 0; r < rows.Rows(); ++r) {
            for (std::size_t i = 0; i < plan.size(); ++i) {
                batch += pieces[i];
                if (first[i] == int(i)) {
                    literals[i].clear();
                    AppendLiteral(literals[i], plan[i], rows, r);
                }
                batch += literals[std::size_t(first[i])];
            }
            batch += pieces.back();
            ends.push_back(batch.size());
            queued.push_back(r);
            if (queued.size() >= batchProducts || batch.size() >= batchBytes) send();
        }
        // Sends the remainder. With no changed rows, nothing is sent and only the two log lines
        // appear.
        send();
        Log("Sinc P.Cloud Finalizada " + Stamp());
        Log("");
        return true;
    }

    // The local counterpart of AppendLiteral. Bytes become a new blob in the current transaction.
    // ckNow takes this machine's time with no offset, and ckConstZeroFloat binds 0.0.
    void Bind(TFbInput& in, std::size_t i, const TParamPlan& p, const TTable& rows, std::size_t row) {
        switch (p.Carry.Kind) {
        case ckText: case ckAnsi: in.Text(i, rows.Text(row, p.Source)); break;
        case ckBytes: in.Blob(i, FLocal.CreateBlob(rows.Text(row, p.Source))); break;
        case ckInteger: in.Int(i, std::int32_t(rows.Int(row, p.Source))); break;
        case ckLargeInt: in.LargeInt(i, rows.Int(row, p.Source)); break;
        case ckFloat: in.Float(i, rows.Float(row, p.Source)); break;
        case ckDate: in.Date(i, rows.Float(row, p.Source)); break;
        case ckDateTime: in.DateTime(i, rows.Float(row, p.Source)); break;
        case ckConstOne: in.Int(i, 1); break;
        case ckConstZeroFloat: in.Float(i, 0); break;
        case ckNow: in.DateTime(i, Now()); break;
        case ckConstText: in.Text(i, Narrow(p.Carry.Text)); break;
        case ckNone: case ckInStatement: break;
        }
    }

    // A product's category, group, subgroup and manufacturer exist locally before it does.
    void KeepLookups(const TTable& rows, std::size_t r) {
        static const char* const Tables[][3] = {{"categoria", "prod_idcat", "prod_nomecat"},
                                                {"grupo", "prod_idgrupo", "prod_nomegrupo"},
                                                {"subgrupo", "prod_idsubg", "prod_nomesubg"},
                                                {"fabricante", "prod_idfab", "prod_nomefab"}};
        for (const auto& t : Tables) {
            int code = std::int32_t(rows.Int(r, rows.Index(t[1])));
            if (code <= 0) continue;
            std::string table = t[0];
            if (FLocal.SelectCount("select codigo from " + table + " where codigo=" + std::to_string(code), nullptr) > 0)
                continue;
            TFbInput in(2);
            in.Int(0, code);
            in.Text(1, rows.Text(r, rows.Index(t[2])));
            FLocal.Run(Mark("insert into " + table + " (codigo,nome) values (:c,:n)").Text, &in);
        }
    }

    void OpeningStock(int code) {
        static const TMarked movement =
            Mark("insert into Mov_Produtos (cod_filial,PROD_CODIGO,ESTOQUE_INICIAL,ESTOQUE_ATUAL,ESTOQUE_MINIMO,\n"
                 "ENTRADA,SAIDA,ENTRADA_DATA,ENTRADA_HORA,SAIDA_DATA,SAIDA_HORA,POR_USUARIO,USER_NOME,SINC) VALUES (\n"
                 ":cod_filial,:PROD_CODIGO,:ESTOQUE_INICIAL,:ESTOQUE_ATUAL,:ESTOQUE_MINIMO,\n"
                 ":ENTRADA,:SAIDA,:ENTRADA_DATA,:ENTRADA_HORA,:SAIDA_DATA,:SAIDA_HORA\n"
                 ",:POR_USUARIO,:USER_NOME,:SINC)");
        // Parameters 2 to 6 are ESTOQUE_INICIAL, ESTOQUE_ATUAL, ESTOQUE_MINIMO, ENTRADA and SAIDA,
        // bound as 1, 0, 0, 0 and 0. A null IDFILIAL is bound as SQL null.
        TFbInput in(14);
        int filial = FConfig.Index("IDFILIAL");
        if (FConfig.IsNull(0, filial)) in.Null(0);
        else in.Int(0, std::int32_t(FConfig.Int(0, filial)));
        in.Int(1, code);
        for (std::size_t i = 2; i <= 6; ++i) in.Int(i, i == 2 ? 1 : 0);
        // The date fields take today at midnight. The time fields take only the fraction, which as
        // a timestamp lands on the base day with that time. Now is read separately for each field.
        auto today = [] { return std::floor(Now()); };
        auto timeOfDay = [] {
            double now = Now();
            return now - std::floor(now);
        };
        in.DateTime(7, today());
        in.DateTime(8, timeOfDay());
        in.DateTime(9, today());
        in.DateTime(10, timeOfDay());
        in.Int(11, 1);
        in.Text(12, "User-Sic");
        in.Text(13, "N");
        FLocal.Run(movement.Text, &in);
    }

    // What the download applied before, by product: the digest of the values, and whether the
    // product waits to be tried again.
    struct TApplied {
        std::uint64_t Digest;
        bool Refused;
    };

    // Opens a fresh cloud connection for the download.
    bool Download() {
        mysql_close(FCloud);
        FCloud = ConnectCloud();
        EnsureState();
        // The window on the cloud's clock, from a little before where the last one ended.
        double upper = CloudNow();
        std::unordered_map<int, TApplied> applied;
        TTable records = FLocal.Select(Narrow(TransferStateSql::LoadApplied), nullptr);
        for (std::size_t r = 0; r < records.Rows(); ++r)
            applied[int(records.Int(r, 0))] = {std::uint64_t(records.Int(r, 1)), records.IsNull(r, 1) || records.Int(r, 2) != 0};
        static const TMarked windowEnd = Mark(Narrow(TransferStateSql::WindowEnd));
        TFbInput direction(1);
        direction.Text(0, "D");
        TTable last = FLocal.Select(windowEnd.Text, &direction);
        // The previous window's end less the overlap. An overlap of 1 minute is 1/1440 ≈ 0.000694
        // days. Without a previous window the lower end is 0, so the whole table qualifies.
        double lower = last.Rows() ? last.Float(0, 0) - FSettings.OverlapMinutes / 1440.0 : 0;
        std::vector<int> refused;
        for (const auto& [code, record] : applied)
            if (record.Refused) refused.push_back(code);
        std::sort(refused.begin(), refused.end());
        std::string retried;
        // Sorted codes joined with commas, such as "3,7,12", which brings those products back
        // whatever their stamp.
        for (int code : refused) retried += (retried.empty() ? "" : ",") + std::to_string(code);

        std::string select = "select *  from produtos  where  data_alteracao  between ";
        AppendDateLiteral(select, lower, true);
        select += "  and current_timestamp";
        if (!retried.empty()) select += "  or prod_codigo in (" + retried + ")";
        select += "   order by prod_codigo";
        CloudQuery(select);
        TTable rows = StoreCloudRows();
        FRaw = rows.RawBytes;
        Log("");
        Log("Sinc Clod P.Local Iniciada " + Stamp());
        Log("");
        Log("Sincronia Iniciada " + Stamp());

        TMarked update = Mark(Narrow(LocalUpdateStatement)), insert = Mark(Narrow(LocalInsertStatement));
        static const TMarked record = Mark(Narrow(TransferStateSql::RecordApplied));
        std::vector<TParamPlan> updatePlan = Plan(update.Names, &TProductColumn::LocalUpdate, false, rows);
        std::vector<TParamPlan> insertPlan = Plan(insert.Names, &TProductColumn::LocalInsert, false, rows);
        std::vector<int> digested = DigestedColumns(rows);
        int codeColumn = rows.Index("prod_codigo"), nameColumn = rows.Index("prod_nome");
        int stampColumn = rows.Index("data_alteracao");
        for (std::size_t r = 0; r < rows.Rows(); ++r) {
            int code = std::int32_t(rows.Int(r, codeColumn));
            std::uint64_t digest = Digest(rows, r, digested);
            auto found = applied.find(code);
            // A product is skipped only if it was applied before, not refused, and its values give
            // the same digest.
            if (found != applied.end() && !found->second.Refused && found->second.Digest == digest) continue;
            // The product, its code-and-name rows, its opening movement and its record: one unit.
            TFbInput key(1);
            key.Int(0, code);
            bool exists = FLocal.SelectCount("select est_codigo from estoque where est_codigo=?", &key) > 0;
            const TMarked& statement = exists ? update : insert;
            const std::vector<TParamPlan>& plan = exists ? updatePlan : insertPlan;
            KeepLookups(rows, r);
            TFbInput in(plan.size());
            for (std::size_t i = 0; i < plan.size(); ++i) Bind(in, i, plan[i], rows, r);
            FLocal.Run(statement.Text, &in);
            if (!exists) OpeningStock(code);
            TFbInput noted(3);
            noted.Int(0, code);
            noted.DateTime(1, rows.Float(r, stampColumn));
            // The unsigned digest is stored as the signed 64-bit value with the same bits, and
            // LoadApplied's value is read back the same way.
            noted.LargeInt(2, std::int64_t(digest));
            FLocal.Run(record.Text, &noted);
            // Each product is committed on its own. A product committed before a failure is
            // skipped next time by its digest.
            FLocal.CommitRetaining();
            applied[code] = {digest, false};
            std::string line = std::to_string(code) + " | " + AnsiToUtf8(rows.Text(r, nameColumn));
            Log((exists ? "Sinc Upd Prod.: " : "Sinc. Add Prod.: ") + line);
        }
        // The window moves to upper only after every product is done, and the move is committed by
        // Execute.
        static const TMarked setWindowEnd = Mark(Narrow(TransferStateSql::SetWindowEnd));
        TFbInput end(2);
        end.Text(0, "D");
        end.DateTime(1, upper);
        FLocal.Execute(setWindowEnd.Text, &end);
        Log("Sincronia Finalizada " + Stamp());
        Log("");
        return true;
    }

    // The columns the local statements take from a cloud row: what the digest covers.
    static std::vector<int> DigestedColumns(const TTable& rows) {
        std::vector<int> columns;
        for (std::size_t i = 0; i < ProductColumnCount; ++i) {
            const TProductColumn& c = ProductColumns[i];
            for (const TCarry* carry : {&c.LocalUpdate, &c.LocalInsert}) {
                if (carry->Kind < ckText || carry->Kind > ckBytes) continue;
                int column = rows.Index(Narrow(carry->From ? carry->From : c.Cloud));
                if (std::find(columns.begin(), columns.end(), column) == columns.end()) columns.push_back(column);
            }
        }
        return columns;
    }

    // Each column adds a one-byte null flag and, when not null, its eight-byte length and then its
    // bytes, as stored. The length prefix keeps "ab"+"c" apart from "a"+"bc". Numbers are hashed
    // as their stored int64 or double bytes.
    static std::uint64_t Digest(const TTable& rows, std::size_t r, const std::vector<int>& columns) {
        TFnv h;
        for (int column : columns) {
            std::uint8_t null = rows.IsNull(r, column);
            h.Add(&null, 1);
            if (null) continue;
            std::string_view value = rows.Raw(r, column);
            std::uint64_t size = value.size();
            h.Add(&size, sizeof size);
            h.Add(value.data(), value.size());
        }
        return h.Value;
    }

    // The whole cloud selection, typed as its columns are.
    TTable StoreCloudRows() {
        MYSQL_RES* result = mysql_store_result(FCloud);
        if (!result) Die(std::string("Houve Erro :        ") + mysql_error(FCloud));
        TTable table;
        unsigned n = mysql_num_fields(result);
        MYSQL_FIELD* fields = mysql_fetch_fields(result);
        for (unsigned i = 0; i < n; ++i) {
            TClass c = TClass::Text;
            switch (fields[i].type) {
            case MYSQL_TYPE_TINY: case MYSQL_TYPE_SHORT: case MYSQL_TYPE_LONG: case MYSQL_TYPE_INT24:
            case MYSQL_TYPE_LONGLONG: c = TClass::Int; break;
            case MYSQL_TYPE_FLOAT: case MYSQL_TYPE_DOUBLE: case MYSQL_TYPE_DECIMAL: case MYSQL_TYPE_NEWDECIMAL:
                c = TClass::Float; break;
            case MYSQL_TYPE_DATE: case MYSQL_TYPE_DATETIME: case MYSQL_TYPE_TIMESTAMP: c = TClass::Date; break;
            case MYSQL_TYPE_TINY_BLOB: case MYSQL_TYPE_MEDIUM_BLOB: case MYSQL_TYPE_LONG_BLOB: case MYSQL_TYPE_BLOB:
                c = fields[i].charsetnr == 63 ? TClass::Bytes : TClass::Text; break;
            default: break;
            }
            table.Columns.push_back({fields[i].name, c});
        }
        while (MYSQL_ROW row = mysql_fetch_row(result)) {
            unsigned long* lengths = mysql_fetch_lengths(result);
            for (unsigned i = 0; i < n; ++i) {
                table.RawBytes += lengths[i];
                if (!row[i]) {
                    table.Null();
                    continue;
                }
                switch (table.Columns[i].Class) {
                case TClass::Int: {
                    std::int64_t v = 0;
                    std::from_chars(row[i], row[i] + lengths[i], v);
                    table.PutInt(v);
                    break;
                }
                case TClass::Float: {
                    double v = 0;
                    std::from_chars(row[i], row[i] + lengths[i], v);
                    table.PutFloat(v);
                    break;
                }
                case TClass::Date: table.PutFloat(ParseMySqlDate(row[i], lengths[i])); break;
                default: table.Put(row[i], lengths[i]); break;
                }
            }
        }
        mysql_free_result(result);
        return table;
    }

    // Writes one summary line to standard error. The megabytes are bytes divided by 1048576.
    void Report() const {
        const TCounts& l = FLocal.Counts;
        std::fprintf(stderr,
                     "peer statements: local %d (select %d, insert %d, update %d, other %d; commits %d), "
                     "cloud %d (select %d, insert %d, update %d, other %d; commands %d, connects %d); "
                     "selection raw %.1f MB; peak RSS %.1f MB\n",
                     l.Total(), l.Select, l.Insert, l.Update, l.Other, FLocal.Commits, FCloudCounts.Total(),
                     FCloudCounts.Select, FCloudCounts.Insert, FCloudCounts.Update, FCloudCounts.Other, FCloudCommands,
                     FCloudConnects,
                     double(FRaw) / 1048576.0, bench::PeakRssMiB());
    }

    TSettings FSettings;
    bool FOneByOne;
    TFirebird FLocal;
    TTable FConfig;
    MYSQL* FCloud = nullptr;
    TCounts FCloudCounts;
    int FCloudConnects = 0, FCloudCommands = 0;
    // Read once per session, then reused by every SendBatch.
    std::size_t FMaxCommand = 0;  // the largest command the server takes; 0 until asked
    double FOffset = 0;           // the cloud's clock less this machine's, in days
    // The main selection's bytes as the server sent them, set by Upload or Download for the
    // report.
    std::size_t FRaw = 0;
    // Scratch space for AppendLiteral's escaping, reused from one call to the next.
    std::vector<char> FEscape;
};

} // namespace

// An unknown argument, or --settings with no value, prints the usage and exits with 2, as does a
// missing settings file name. Otherwise the run's own status is returned.
int main(int argc, char** argv) {
    const char* usage = "usage: bench_sync_peer --settings FILE [--full] [--one-by-one]\n";
    std::string settings;
    bool full = false, oneByOne = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        if (a == "--full") full = true;
        else if (a == "--one-by-one") oneByOne = true;
        else if (a == "--settings" && i + 1 < argc) settings = argv[++i];
        else return std::fputs(usage, stderr), 2;
    }
    if (settings.empty()) return std::fputs(usage, stderr), 2;
    TPeer peer(ReadSettings(settings), oneByOne);
    return peer.Run(full);
}
