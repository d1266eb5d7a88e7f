// Benchmark of the MySQL provider through TDbConnection/TDbQuery, with compression on and the
// link encrypted (VANTRELO_BENCH_TLS=off: in the clear):
//   bench_mysql setup    creates and fills the tables (run once before the others)
//   bench_mysql upsert   2,000 executions of the per-product insert-or-update statement
//   bench_mysql fetch    fetches 20,000 rows and reads every field
//   bench_mysql connect  50 connections: login (TLS handshake included), session set-up, quit
// The server comes from the VANTRELO_MYSQL_* variables (scripts/test-servers.sh env).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/mysql/BenchSchema.h"
#include "dataaccess/DbConnection.h"
#include "dataaccess/DbQuery.h"
#include "platform/CodePage.h"
#include "platform/Exception.h"
#include "providers/mysql/MySQLConnection.h"
#include "providers/mysql/MySQLDbProvider.h"
#include "providers/mysql/MySqlProtocolApi.h"

using namespace vantrelo;

namespace {

using bench::Env;

// Each call registers the MySQL provider again, then logs in with the prompt off, latin1,
// compression and the TLS mode from bench::TlsOn(); the caller owns the returned connection. A
// port variable that is not a number makes std::atoi give 0.
std::unique_ptr<TDbConnection> Connect() {
    RegisterMySQLProvider();
    auto c = std::make_unique<TDbConnection>(u"BaseCloud");
    c->SetProviderName(u"MySQL");
    c->SetServer(AsciiToUnicode(Env("VANTRELO_MYSQL_HOST", "127.0.0.1")));
    c->SetPort(std::atoi(Env("VANTRELO_MYSQL_PORT", "13306").c_str()));
    c->SetDatabase(AsciiToUnicode(Env("VANTRELO_MYSQL_DATABASE")));
    c->SetUsername(AsciiToUnicode(Env("VANTRELO_MYSQL_USER")));
    c->SetPassword(AsciiToUnicode(Env("VANTRELO_MYSQL_PASSWORD")));
    c->ProviderOptions().Add(u"MySQL.Charset=latin1");
    c->ProviderOptions().Add(u"MySQL.Compress=True");
    // smRequire when bench::TlsOn() holds, smOff otherwise, the same choice the peer makes with
    // its SSL options.
    c->ProviderOptions().Add(bench::TlsOn() ? u"MySQL.SSLMode=smRequire" : u"MySQL.SSLMode=smOff");
    c->SetLoginPrompt(false);
    c->Connect();
    return c;
}

void ConnectMany() {
    auto start = std::chrono::steady_clock::now();
    // The temporary connection is disconnected and then destroyed at the end of each statement, so
    // the timing covers registration, login, session set-up, quit and destruction.
    for (int i = 0; i < bench::Connections; ++i) Connect()->Disconnect();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The per-connection figure is seconds * 1000 / Connections; for example, 2.5 s over 50
    // connections prints 50.00 ms each.
    std::printf("connect: %d connections in %.3f s; %.2f ms each; tls %s\n", bench::Connections, seconds,
                seconds * 1000 / bench::Connections, bench::TlsOn() ? "on" : "off");
}

// Runs one statement that returns no rows on a fresh query, such as DDL or TRUNCATE.
void Exec(TDbConnection& c, const std::string& sql) {
    TDbQuery q;
    q.SetConnection(&c);
    q.SQL().SetText(AsciiToUnicode(sql));
    q.ExecSQL();
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The upload's loop: the statement text is set anew for every product, then every
// parameter is looked up by name and set from the row's typed value.
double Upsert(TDbConnection& c, const std::string& table) {
    // Everything before start is untimed: the photos, the parameter names and the statement text
    // are prepared once, and the table is emptied.
    const auto& cols = bench::Columns();
    auto rows = bench::ProductRows();
    std::vector<TBytes> photos;
    for (int r = 1; r <= bench::DistinctProducts; ++r) photos.push_back(bench::Photo(r));
    std::vector<std::u16string> names;
    for (const auto& col : cols) names.push_back(AsciiToUnicode(col.Name));
    std::u16string sql = AsciiToUnicode(bench::UpsertSql(table, true));
    Exec(c, "TRUNCATE TABLE " + table);

    TDbQuery q(u"sqlCloud");
    q.SetConnection(&c);
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < bench::Executions; ++i) {
        // Product rows are reused in turn; if DistinctProducts were 100, execution 250 would use
        // row 50, so later executions hit products already stored.
        std::size_t r = std::size_t(i % bench::DistinctProducts);
        q.SQL().Clear();
        q.SQL().Add(sql);
        for (std::size_t k = 0; k < cols.size(); ++k) {
            // Each parameter is looked up by name on every execution, so that lookup is part of
            // the measured cost.
            TDbParam& p = q.ParamByName(names[k]);
            const bench::TValue& v = rows[r][k];
            switch (cols[k].Kind) {
            // Int narrows the 64-bit value to 32 bits, Bool sends any nonzero value as true,
            // Double and Decimal both go as float, dates go as day counts, and every other kind
            // goes as ANSI text.
            case bench::TKind::Int: p.SetAsInteger(std::int32_t(v.Integer)); break;
            case bench::TKind::BigInt: p.SetAsLargeInt(v.Integer); break;
            case bench::TKind::Bool: p.SetAsBoolean(v.Integer != 0); break;
            case bench::TKind::Double: case bench::TKind::Decimal: p.SetAsFloat(v.Number); break;
            case bench::TKind::Date: p.SetAsDate(TDateTime(v.Number)); break;
            case bench::TKind::DateTime: p.SetAsDateTime(TDateTime(v.Number)); break;
            default: p.SetAsAnsiString(AnsiString(v.Text)); break;
            }
        }
        // The photo is not in bench::Columns(), so it is set apart from the typed loop.
        q.ParamByName(u"prod_foto").SetAsBytes(photos[r]);
        q.ExecSQL();
    }
    return Seconds(start);
}

void Setup() {
    auto c = Connect();
    // Both tables are dropped and recreated, so setup can be run again.
    for (const char* table : {"bench_upsert", "bench_fetch"}) {
        Exec(*c, std::string("DROP TABLE IF EXISTS ") + table);
        Exec(*c, bench::CreateTable(table));
    }
    // This fills bench_fetch with one block of DistinctProducts products, which the inserts below
    // replicate.
    Upsert(*c, "bench_fetch");
    std::string names;
    for (const auto& col : bench::Columns()) names += col.Name + ", ";
    // Assumes prod_codigo is the first column. A list "prod_codigo, X, Y, " becomes "X, Y,
    // prod_foto", so the copy can give the key a new value.
    std::string rest = names.substr(std::strlen("prod_codigo, ")) + "prod_foto";
    // Only the first block (codes up to DistinctProducts) is copied, with an offset of k blocks,
    // so each pass adds exactly one block. With 1,000 products and 20,000 rows, k runs from 1 to
    // 19 and gives 20 blocks.
    for (int k = 1; k < bench::FetchRows / bench::DistinctProducts; ++k)
        Exec(*c, "INSERT INTO bench_fetch (prod_codigo, " + rest + ") SELECT prod_codigo + " +
                     std::to_string(k * bench::DistinctProducts) + ", " + rest + " FROM bench_fetch WHERE prod_codigo <= " +
                     std::to_string(bench::DistinctProducts));
    std::printf("setup: bench_upsert and bench_fetch (%d rows) ready\n", bench::FetchRows);
}

// The result's size as it arrives, the sum of its values' lengths (the figure the peer
// reports): read once more through the provider's own protocol layer, after the timed part.
std::size_t RawResultSize(TDbConnection& c, const std::string& sql) {
    // A reference dynamic_cast throws std::bad_cast if the provider connection is not a
    // TMySQLConnection.
    auto& connection = dynamic_cast<TMySQLConnection&>(*c.ProviderConnection());
    TMySqlSession& session = connection.RequireSession();
    TMySqlProtocolApi& api = connection.API();
    if (api.mysql_real_query(session, sql.data(), sql.size()) != 0) connection.RaiseError(nullptr);
    auto result = api.mysql_use_result(session);
    std::size_t raw = 0;
    // Reads row by row through the provider's API and adds the length of each non-null bind; null
    // values add nothing.
    while (result && api.mysql_fetch_row(*result))
        for (const TMySqlBind& b : result->Binds()) raw += b.IsNull ? 0 : b.Length;
    // The error text is taken before the result is freed, so a failure that ended the fetch loop
    // is still reported after the result has been released.
    std::u16string error = api.mysql_errno(session) != 0 ? session.Ferror : u"";
    api.mysql_free_result(result);
    if (!error.empty()) throw Exception(error);
    return raw;
}

void Fetch() {
    auto c = Connect();
    const auto& cols = bench::Columns();
    // The peak RSS reading is taken after login, so the fetch's growth is shown against it.
    std::size_t rssBefore = bench::PeakRssKb();
    auto start = std::chrono::steady_clock::now();
    TDbQuery q(u"sqlCloud");
    q.SetConnection(c.get());
    q.SQL().SetText(u"SELECT * FROM bench_fetch");
    q.Open();
    std::vector<TField*> fields;
    // Fields are found by name once, before the row loop, so every row reads through these
    // pointers.
    for (const auto& col : cols) fields.push_back(&q.FieldByName(AsciiToUnicode(col.Name)));
    TField& photo = q.FieldByName(u"prod_foto");
    std::int64_t integers = 0;
    double numbers = 0;
    std::size_t bytes = 0;
    int rows = 0;
    for (q.First(); !q.Eof(); q.Next(), ++rows) {
        for (std::size_t k = 0; k < cols.size(); ++k) {
            TField& f = *fields[k];
            switch (cols[k].Kind) {
            case bench::TKind::Int: integers += f.AsInteger(); break;
            case bench::TKind::BigInt: integers += f.AsLargeInt(); break;
            // A boolean adds 0 or 1, and dates add their day value, so both programs can compare
            // their checksums.
            case bench::TKind::Bool: integers += f.AsBoolean(); break;
            case bench::TKind::Double: case bench::TKind::Decimal: numbers += f.AsFloat(); break;
            case bench::TKind::Date: case bench::TKind::DateTime: numbers += f.AsDateTime().Value; break;
            // Text contributes only its length to the checksum.
            default: bytes += f.AsAnsiString().Length(); break;
            }
        }
        bytes += photo.AsBytes().size();
    }
    double seconds = Seconds(start);
    // The peak is read before Close, while the fetched rows may still be held.
    std::size_t peak = bench::PeakRssKb();
    q.Close();
    // Runs after the timing and after Close, so the raw size does not affect the measured time or
    // peak.
    std::size_t raw = RawResultSize(*c, "SELECT * FROM bench_fetch");
    std::printf("fetch: %d rows in %.3f s; peak RSS %.1f MB (%.1f MB before); raw result %.1f MB; checksum %lld %.1f %zu\n",
                rows, seconds, peak / 1024.0, rssBefore / 1024.0, raw / 1048576.0, static_cast<long long>(integers),
                numbers, bytes);
}

} // namespace

int main(int argc, char** argv) {
    // With no argument, the command is empty and falls through to the usage message.
    std::string what = argc > 1 ? argv[1] : "";
    try {
        if (what == "setup") {
            Setup();
        } else if (what == "upsert") {
            auto c = Connect();
            double s = Upsert(*c, "bench_upsert");
            std::printf("upsert: %d executions in %.3f s\n", bench::Executions, s);
        } else if (what == "fetch") {
            Fetch();
        } else if (what == "connect") {
            ConnectMany();
        } else {
            std::fprintf(stderr, "usage: bench_mysql setup|upsert|fetch|connect\n");
            return 2;
        }
    } catch (const Exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
    return 0;
}
