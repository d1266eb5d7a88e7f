/*
 * Builds the shop that the synchronisation tests run against. A TShop creates a local Firebird
 * database from a schema fixture and a MySQL cloud database named per process, then seeds the
 * filial and config_geral rows and moves the process into a fresh working folder; its destructor
 * undoes each step. ShopTest makes one TShop per test in SetUp. Run writes the cloud's address
 * into config_geral, then builds a TDmdados and runs one synchronisation. The other helpers write
 * products on either side, count writes with triggers, start the console tool through a shell or
 * posix_spawn, and compare a product's two rows column by column against ProductColumns.
 */
#include "tests/sync/ShopFixture.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>
#include <sys/wait.h>

#include "platform/CodePage.h"
#include "platform/FormatSettings.h"
#include "sync/ProductMapping.h"
#include "providers/interbase/InterBaseDbProvider.h"
#include "providers/mysql/MySQLDbProvider.h"

extern char** environ;

namespace vantrelo::test {
namespace {

std::string Fixture(const std::string& name) {
    std::ifstream in(std::string(VANTRELO_SOURCE_DIR) + "/tests/fixtures/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The statements of a script, split at the semicolons that end lines.
std::vector<std::string> Statements(const std::string& script) {
    // Lines that begin with "--" are dropped whole, and a statement ends only where a line's last
    // character is ';'. For example, "a;\nb\nc;" gives "a" and "b\nc". Text after the last such
    // line is never returned.
    std::vector<std::string> result;
    std::string current;
    std::istringstream in(script);
    for (std::string line; std::getline(in, line);) {
        // Only comments starting at column 0 are skipped; an indented "--" line stays in the
        // statement.
        if (line.rfind("--", 0) == 0) continue;
        current += line + "\n";
        if (!line.empty() && line.back() == ';') {
            // Erases from the terminating ';' to the end, which removes it and the newline just
            // appended.
            current.erase(current.find_last_of(';'));
            result.push_back(current);
            current.clear();
        }
    }
    return result;
}

TVariant FirstValue(TDbConnection& connection, const std::u16string& sql) {
    TDbQuery q;
    q.SetConnection(&connection);
    q.SQL().SetText(sql);
    q.Open();
    // An empty result gives an empty TVariant; otherwise the first field of the first row.
    if (q.RecordCount() == 0) return {};
    return q.Fields().front()->AsVariant();
}

void Exec(TDbConnection& connection, const std::u16string& sql) {
    TDbQuery q;
    q.SetConnection(&connection);
    q.SQL().SetText(sql);
    q.ExecSQL();
}

} // namespace

std::vector<std::string> Utf8Lines(const std::vector<std::u16string>& lines) {
    std::vector<std::string> r;
    for (const auto& l : lines) r.push_back(UnicodeToUtf8(l));
    return r;
}

// The providers are registered before either connection is given a provider name.
TShop::TShop(const TFirebirdServer& fb, const TMySqlServer& my, const std::string& name) : FFirebird(fb), FMySql(my) {
    RegisterMySQLProvider();
    RegisterInterBaseProvider();
    FLocal = std::make_unique<TIBTestDatabase>(fb, "shop-" + name, Fixture("local_schema.sql"));
    FLocal->Configure(FLocalConnection, u"utf-8");

    // The name takes at most 40 characters of the test name plus the process id, so parallel test
    // processes never share a database. Any leftover of the same name is dropped first.
    FCloudDatabase = "shop_" + name.substr(0, 40) + "_" + std::to_string(::getpid());
    FCloudConnection.SetProviderName(u"MySQL");
    FCloudConnection.SetServer(Utf8ToUnicode(my.Host));
    FCloudConnection.SetPort(my.Port);
    FCloudConnection.SetUsername(Utf8ToUnicode(my.User));
    FCloudConnection.SetPassword(Utf8ToUnicode(my.Password));
    FCloudConnection.SetLoginPrompt(false);
    FCloudConnection.ProviderOptions().Add(u"MySQL.Charset=latin1");
    // No database is selected yet, so the drop and create run on the server itself; SetDatabase
    // follows.
    Exec(FCloudConnection, u"drop database if exists " + Utf8ToUnicode(FCloudDatabase));
    Exec(FCloudConnection, u"create database " + Utf8ToUnicode(FCloudDatabase) + u" character set latin1");
    FCloudConnection.SetDatabase(Utf8ToUnicode(FCloudDatabase));
    // Exec runs one statement per call, so the cloud schema is split by Statements first.
    for (const auto& s : Statements(Fixture("cloud_schema.sql"))) Exec(FCloudConnection, Utf8ToUnicode(s));

    LocalExec(u"insert into filial (CODIGO, NOME_FANTASIA, CNPJ) values (1, 'Loja Central São Jorge', "
              u"'12.345.678/0001-90')");
    // CODIGO 1 is the row that PointConfigAtCloud and SetCloudLogin update. ENVIA_OU_RECEBE is
    // overwritten with the run's direction there.
    LocalExec(u"insert into config_geral (CODIGO, IDFILIAL, PDV_NCAIXA, TEMPO_SIMNAO, TEMPO_SINCRO, ENVIA_OU_RECEBE, "
              u"DATAULTIMA_SIC) values (1, 1, 1, 1, 1, 0, '2000-01-01 00:00:00')");

    // The engine writes its log files under the working folder.
    FWorkDir = fb.DatabaseDir + "/work-" + name + "-" + std::to_string(::getpid());
    // Clearing before creating gives each test an empty folder even if an earlier run left files
    // behind.
    std::filesystem::remove_all(FWorkDir);
    std::filesystem::create_directories(FWorkDir + "/logSic");
    // The working directory is process-wide, so the previous one is kept for the destructor to
    // restore.
    FPreviousDir = std::filesystem::current_path().string();
    std::filesystem::current_path(FWorkDir);
}

TShop::~TShop() {
    // The directory is restored before the work folder is removed, so the process is not left
    // inside a deleted folder.
    std::filesystem::current_path(FPreviousDir);
    std::filesystem::remove_all(FWorkDir);
    try {
        FLocalConnection.Disconnect();
        // The current database is cleared so the drop does not run with the dropped database
        // selected.
        FCloudConnection.SetDatabase(u"");
        Exec(FCloudConnection, u"drop database if exists " + Utf8ToUnicode(FCloudDatabase));
    } catch (...) {
        // A test that broke the servers has said so already.
    }
}

// Only the local connection and the overlap are filled here; the cloud's address goes into
// config_geral through PointConfigAtCloud.
TInstallSettings TShop::Settings() const {
    TInstallSettings s;
    s.LocalServer = Utf8ToUnicode(FFirebird.Host);
    s.LocalPort = FFirebird.Port;
    s.LocalDatabase = Utf8ToUnicode(FLocal->Path());
    s.LocalUser = Utf8ToUnicode(FFirebird.User);
    s.LocalPassword = Utf8ToUnicode(FFirebird.Password);
    s.OverlapMinutes = 5;
    return s;
}

void TShop::LocalExec(const std::u16string& sql) { Exec(FLocalConnection, sql); }
void TShop::CloudExec(const std::u16string& sql) { Exec(FCloudConnection, sql); }
TVariant TShop::LocalValue(const std::u16string& sql) { return FirstValue(FLocalConnection, sql); }
TVariant TShop::CloudValue(const std::u16string& sql) { return FirstValue(FCloudConnection, sql); }

// A port of 0 keeps the MySQL server's own port, and an empty database keeps this shop's cloud.
// For example, PointConfigAtCloud(d, 3307) keeps the host but connects on 3307. The password is
// stored through GetCriptarSenha, as SetCloudLogin does.
void TShop::PointConfigAtCloud(int direction, int port, const std::string& database) {
    TDbQuery q;
    q.SetConnection(&FLocalConnection);
    q.SQL().SetText(u"update config_geral set SERVIDOR_CLOUD=:s, PORTA_CLOUD=:p, DATABASE_CLOUD=:d, "
                    u"USUARIO_CLOUD=:u, SENHA_CLOUD=:w, ENVIA_OU_RECEBE=:e where CODIGO=1");
    q.ParamByName(u"s").SetAsString(Utf8ToUnicode(FMySql.Host));
    q.ParamByName(u"p").SetAsInteger(port ? port : FMySql.Port);
    q.ParamByName(u"d").SetAsString(Utf8ToUnicode(database.empty() ? FCloudDatabase : database));
    q.ParamByName(u"u").SetAsString(Utf8ToUnicode(FMySql.User));
    q.ParamByName(u"w").SetAsString(TDmdados::GetCriptarSenha(Utf8ToUnicode(FMySql.Password)));
    q.ParamByName(u"e").SetAsInteger(direction);
    q.ExecSQL();
}

void ShopTest::SetUp() {
    VANTRELO_REQUIRE_FIREBIRD(fb);
    VANTRELO_REQUIRE_MYSQL(my);
    // The test's own name becomes part of the cloud database and working folder names.
    FShop = std::make_unique<TShop>(fb, my, ::testing::UnitTest::GetInstance()->current_test_info()->name());
}

void ShopTest::TearDown() { SetClockForTests({}); }

// FPanel is shared by every module a test builds, so Log holds the lines of all its runs. A
// creation error is reported with its text, but the module is still returned.
std::unique_ptr<TDmdados> ShopTest::Module() {
    TInstallSettings settings = FShop->Settings();
    settings.OverlapMinutes = FOverlapMinutes;
    auto dm = std::make_unique<TDmdados>(FPanel, settings);
    EXPECT_FALSE(dm->CreationError()) << (dm->CreationError() ? UnicodeToUtf8(*dm->CreationError()) : "");
    return dm;
}

// The configuration row is written before the module is built. The fresh TFreeControls starts not
// running, so RunAllowed is true for this one run.
TRunOutcome ShopTest::Run(int direction, int port) {
    FShop->PointConfigAtCloud(direction, port);
    auto dm = Module();
    TFreeControls controls;
    return RunSynchronisation(*dm, controls);
}

TDateTime ShopTest::StoredTime() { return FShop->LocalValue(u"select DATAULTIMA_SIC from config_geral").AsDateTime(); }

// Has no where clause and so updates every row; the constructor inserts only CODIGO 1.
void ShopTest::SetStoredTime(TDateTime t) {
    TDbQuery q;
    q.SetConnection(&FShop->Local());
    q.SQL().SetText(u"update config_geral set DATAULTIMA_SIC=:t");
    q.ParamByName(u"t").SetAsDateTime(t);
    q.ExecSQL();
}

namespace {

std::vector<int> Codes(TDbConnection& connection, const std::u16string& sql) {
    TDbQuery q;
    q.SetConnection(&connection);
    q.SQL().SetText(sql);
    q.Open();
    std::vector<int> codes;
    // Collects the first column of each row in the order the query returns them.
    for (; !q.Eof(); q.Next()) codes.push_back(q.Fields()[0]->AsInteger());
    return codes;
}

} // namespace

std::vector<int> ShopTest::CloudCodes() { return Codes(FShop->Cloud(), u"select prod_codigo from produtos order by 1"); }
std::vector<int> ShopTest::LocalCodes() { return Codes(FShop->Local(), u"select EST_CODIGO from estoque order by 1"); }

// TDateTime counts days, so minutes are divided by 1440. For example, MinutesAgo(30) is Now minus
// 0.02083.
TDateTime ShopTest::MinutesAgo(double m) { return TDateTime(Now().Value - m / 1440); }

std::vector<std::string> ShopTest::Log() {
    // Any digits shaped dd/dd/dddd dd:dd:dd become "<stamp>", so expected log lines do not depend
    // on when the test ran.
    static const std::regex stamp(R"(\d\d/\d\d/\d\d\d\d \d\d:\d\d:\d\d)");
    std::vector<std::string> r;
    for (const auto& l : Utf8Lines(FPanel.Lines)) r.push_back(std::regex_replace(l, stamp, "<stamp>"));
    return r;
}

std::string TShop::WriteSettingsFile(const std::string& name, const std::string& extra) const {
    TInstallSettings s = Settings();
    std::string path = FWorkDir + "/" + name;
    // Writes a [local] section with the password in plain text. extra is appended verbatim, so it
    // must bring its own newlines and sections. The temporary stream closes at the end of the
    // statement, before the path is returned.
    std::ofstream(path) << "[local]\nserver=" << UnicodeToUtf8(s.LocalServer) << "\nport=" << s.LocalPort
                        << "\ndatabase=" << UnicodeToUtf8(s.LocalDatabase) << "\nuser=" << UnicodeToUtf8(s.LocalUser)
                        << "\npassword=" << UnicodeToUtf8(s.LocalPassword) << "\n" << extra;
    return path;
}

void TShop::CountWrites() {
    // Each call resets the counter to a single row holding 0. The cloud trigger is guarded by "if
    // not exists", but the local sequence and trigger are not, so this is called once per shop.
    CloudExec(u"create table if not exists write_count (n int not null)");
    CloudExec(u"delete from write_count");
    CloudExec(u"insert into write_count values (0)");
    // An insert-or-update runs the before-insert trigger for every row it tries.
    CloudExec(u"create trigger if not exists count_writes before insert on produtos for each row "
              u"update write_count set n = n + 1");
    LocalExec(u"create sequence local_writes");
    // The trigger's only effect is advancing local_writes; LocalWrites reads it with gen_id(...,
    // 0), which does not advance it.
    LocalExec(u"create trigger count_local_writes for estoque before insert or update as "
              u"declare n bigint; begin n = gen_id(local_writes, 1); end");
}

int TShop::CloudWrites() { return CloudValue(u"select n from write_count").AsInteger(); }
int TShop::LocalWrites() { return LocalValue(u"select gen_id(local_writes, 0) from rdb$database").AsInteger(); }

std::string SyncToolPath() { return VANTRELO_SYNC_TOOL; }

// The assignments in environment come before the tool so they apply to it alone. Standard error
// goes to stderr.txt in the folder and is read back afterwards, and standard output is read
// through the pipe.
TToolResult RunSyncTool(const std::string& folder, const std::string& arguments, const std::string& environment) {
    std::string errPath = folder + "/stderr.txt";
    std::string command = "cd '" + folder + "' && " + environment + " " + std::string(VANTRELO_SYNC_TOOL) + " " +
                          arguments + " 2>'" + errPath + "'";
    TToolResult r;
    FILE* p = ::popen(command.c_str(), "r");
    char buffer[4096];
    // Reads until fread returns 0, once the tool has closed its output or ended.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) r.Out.append(buffer, n);
    // pclose returns a wait status, and WEXITSTATUS takes the exit code from it.
    r.Exit = WEXITSTATUS(::pclose(p));
    std::ifstream err(errPath, std::ios::binary);
    std::stringstream text;
    text << err.rdbuf();
    r.Err = text.str();
    return r;
}

// Spawns the tool without a shell, passing tool, --settings and the settings path as argv. Its
// output is opened, created or truncated with mode 0644. It inherits environ and the current
// directory, which during a test is the shop's working folder.
int StartSyncTool(const std::string& settings, const std::string& output) {
    std::string tool = SyncToolPath();
    std::vector<std::string> arguments = {tool, "--settings", settings};
    std::vector<char*> argv;
    // argv points into the strings of arguments, which must stay alive until posix_spawn returns.
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    // posix_spawn returns nonzero on failure; pid is then reset so the caller sees 0.
    if (posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = 0;
    posix_spawn_file_actions_destroy(&actions);
    return int(pid);
}

namespace {

// The insert text must use the parameter names :c, :n and :d.
void AddProduct(TDbConnection& connection, const std::u16string& insert, int code, const std::u16string& name,
                TDateTime changed) {
    TDbQuery q;
    q.SetConnection(&connection);
    q.SQL().SetText(insert);
    q.ParamByName(u"c").SetAsInteger(code);
    q.ParamByName(u"n").SetAsString(name);
    q.ParamByName(u"d").SetAsDateTime(changed);
    q.ExecSQL();
}

} // namespace

void TShop::AddLocalProduct(int code, const std::u16string& name, TDateTime changed) {
    AddProduct(FLocalConnection,
               u"insert into estoque (EST_CODIGO, EST_PRODUTO, DATA_ALTERACAO) values (:c, :n, :d)", code, name,
               changed);
}

void TShop::AddCloudProduct(int code, const std::u16string& name, TDateTime changed) {
    AddProduct(FCloudConnection,
               u"insert into produtos (prod_codigo, prod_nome, data_alteracao) values (:c, :n, :d)", code, name,
               changed);
}

namespace {

const TBytes Photo = [] {
    TBytes b = {0x00, 0x27, 0x5C};
    // 259 bytes in all: three leading bytes, then each value from 0 to 255 in order.
    for (int i = 0; i < 256; ++i) b.push_back(std::uint8_t(i));
    return b;
}();

// A value for every column of one side, different per column and per seed.
TVariant ValueFor(TFieldType type, int size, int row, int seed) {
    // row is the column's index in ProductColumns. With seed 2 and row 5 this gives 2005,
    // 2^40+2005 and 205.25. The day is 1+seed, so a seed above 30 gives no valid day.
    switch (type) {
    case ftInteger: return TVariant(std::int32_t(seed * 1000 + row));
    case ftLargeint: return TVariant((std::int64_t(1) << 40) + seed * 1000 + row);
    case ftFloat: return TVariant(seed * 100 + row + 0.25);
    case ftString: case ftFixedChar: {
        std::u16string text = u"Ação" + IntToStr(seed * 1000 + row) + u"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx";
        // The text is cut to size characters before the 8-bit conversion. For example, size 6
        // gives "Ação20"; a size longer than the text keeps it whole.
        return TVariant(UnicodeToAnsi(text.substr(0, std::size_t(size))));
    }
    case ftDate: return TVariant(EncodeDate(2024, 3, 1 + seed));
    case ftDateTime: return TVariant(EncodeDateTime(2024, 3, 1 + seed, 15, 30, 0, 0));
    case ftBlob: return TVariant(Photo);
    // Types not listed here get an empty variant.
    default: return {};
    }
}

void SetParam(TDbParam& p, TFieldType type, const TVariant& v) {
    // Dates and date-times go through the typed setters so the parameter has that type; anything
    // else is set as a plain value.
    if (type == ftDate) p.SetAsDate(v.AsDateTime());
    else if (type == ftDateTime) p.SetAsDateTime(v.AsDateTime());
    else p.SetValue(v);
}

} // namespace

// Sizes are those both sides can hold.
void WriteFullProduct(TDbConnection& connection, bool local, int code, int seed, TDateTime changed, bool nulls) {
    std::u16string columns, values;
    std::vector<std::pair<const TProductColumn*, std::u16string>> params;
    // Columns this side lacks are skipped. With nulls set, only the key and the stamp are kept,
    // and every other column is left out of the insert.
    for (std::size_t i = 0; i < ProductColumnCount; ++i) {
        const TProductColumn& c = ProductColumns[i];
        const char16_t* name = local ? c.Local : c.Cloud;
        if (!name) continue;
        std::u16string n(name);
        bool key = n == u"EST_CODIGO" || n == u"prod_codigo", stamp = n == u"DATA_ALTERACAO" || n == u"data_alteracao";
        if (nulls && !key && !stamp) continue;
        if (!columns.empty()) columns += u",", values += u",";
        columns += n;
        // Each parameter is named after its column, so ParamByName(n) below finds it.
        values += u":" + n;
        params.emplace_back(&c, n);
    }
    TDbQuery q;
    q.SetConnection(&connection);
    q.SQL().SetText(u"insert into " + std::u16string(local ? u"estoque" : u"produtos") + u" (" + columns + u") values (" +
                    values + u")");
    for (auto& [c, n] : params) {
        TFieldType type = local ? c->LocalType : c->CloudType;
        // A column that exists on both sides gets the smaller size. For example, local 60 and
        // cloud 40 give 40, so the text fits wherever it is carried.
        int size = c->Local && c->Cloud ? std::min(c->LocalSize, c->CloudSize) : (local ? c->LocalSize : c->CloudSize);
        TVariant v = ValueFor(type, size, int(c - ProductColumns), seed);
        // The key and the stamp replace whatever ValueFor produced.
        if (n == u"EST_CODIGO" || n == u"prod_codigo") v = TVariant(std::int32_t(code));
        if (n == u"DATA_ALTERACAO" || n == u"data_alteracao") v = TVariant(changed);
        SetParam(q.ParamByName(n), type, v);
    }
    q.ExecSQL();
}

std::string RightTrimmed(const AnsiString& s) {
    std::string r = s.Bytes();
    while (!r.empty() && r.back() == ' ') r.pop_back();
    return r;
}

namespace {

// Compares what a statement received with what the mapping says it receives.
void ExpectCarried(const TCarry& carry, const char16_t* column, TField& target, TDbQuery& source,
                   const char16_t* sourceColumn, std::optional<TDateTime> runStart, bool nullSource) {
    std::string what = UnicodeToUtf8(column);
    // A failing ASSERT returns from this function, so no later check runs for this column.
    ASSERT_FALSE(target.IsNull()) << what << ": no parameter of the product statements is ever null";
    // carry.From takes precedence over the sending side's own column of the same mapping entry.
    TField* from = carry.From ? &source.FieldByName(carry.From) : sourceColumn ? &source.FieldByName(sourceColumn) : nullptr;
    switch (carry.Kind) {
    case ckText: EXPECT_EQ(UnicodeToUtf8(target.AsString()), UnicodeToUtf8(from->AsString())) << what; break;
    case ckAnsi:
        // CHAR columns pad with blanks on one side and strip them on the other.
        EXPECT_EQ(RightTrimmed(target.AsAnsiString()), RightTrimmed(from->AsAnsiString())) << what;
        if (nullSource) {
            // With a null source the CHAR target must also be blank once trimmed.
            EXPECT_EQ(RightTrimmed(target.AsAnsiString()), "") << what;
        }
        break;
    case ckInteger: case ckLargeInt: EXPECT_EQ(target.AsLargeInt(), from->AsLargeInt()) << what; break;
    case ckFloat:
        // A float into an integer column is the database's own conversion.
        if (target.DataType() == ftInteger) {
            // lround rounds halves away from zero, so a source of 2.5 expects 3 and 205.25 expects
            // 205.
            EXPECT_EQ(target.AsInteger(), std::lround(from->AsFloat())) << what;
        } else {
            EXPECT_DOUBLE_EQ(target.AsFloat(), from->AsFloat()) << what;
        }
        break;
    case ckDate: case ckDateTime: {
        TDateTime expected = from->AsDateTime();
        // A date parameter or a date column keeps the day only.
        if (carry.Kind == ckDate || target.DataType() == ftDate) expected = DateOf(expected);
        EXPECT_EQ(target.AsDateTime(), expected) << what;
        break;
    }
    case ckBytes: EXPECT_EQ(target.AsBytes(), from->AsBytes()) << what; break;
    case ckConstOne: EXPECT_EQ(target.AsFloat(), 1.0) << what; break;
    case ckConstZeroFloat: EXPECT_EQ(target.AsFloat(), 0.0) << what; break;
    case ckNow:
        // Without the run's start, written on another clock: only present.
        if (runStart) {
            // Allows 2 seconds, that is 2/86400 days, before runStart and after now.
            EXPECT_GE(target.AsDateTime().Value, runStart->Value - 2.0 / 86400) << what;
            EXPECT_LE(target.AsDateTime().Value, Now().Value + 2.0 / 86400) << what;
        }
        break;
    case ckConstText: EXPECT_EQ(target.AsAnsiString(), UnicodeToAnsi(carry.Text)) << what; break;
    case ckInStatement: EXPECT_EQ(target.AsAnsiString(), AnsiString("N")) << what; break;
    case ckNone: break;
    }
}

// A product's row on both sides.
struct TBothSides {
    TDbQuery Local, Cloud;
};
void OpenBothSides(TBothSides& rows, TDbConnection& local, TDbConnection& cloud, int code) {
    rows.Local.SetConnection(&local);
    rows.Local.SQL().SetText(u"select * from estoque where EST_CODIGO=" + IntToStr(code));
    rows.Local.Open();
    rows.Cloud.SetConnection(&cloud);
    rows.Cloud.SQL().SetText(u"select * from produtos where prod_codigo=" + IntToStr(code));
    rows.Cloud.Open();
}

} // namespace

void ExpectUploaded(TDbConnection& local, TDbConnection& cloud, int code, std::optional<TDateTime> runStart,
                    bool nullSource) {
    TBothSides rows;
    OpenBothSides(rows, local, cloud, code);
    // The receiving side must hold exactly one row for the code; its fields are read from that
    // row.
    ASSERT_EQ(rows.Cloud.RecordCount(), 1);
    for (std::size_t i = 0; i < ProductColumnCount; ++i) {
        const TProductColumn& c = ProductColumns[i];
        if (!c.Cloud) continue;
        // Cloud columns the upload does not carry must have arrived null.
        if (c.Upload.Kind == ckNone) {
            EXPECT_TRUE(rows.Cloud.FieldByName(c.Cloud).IsNull()) << UnicodeToUtf8(c.Cloud) << " is not carried";
            continue;
        }
        ExpectCarried(c.Upload, c.Cloud, rows.Cloud.FieldByName(c.Cloud), rows.Local, c.Local, runStart, nullSource);
    }
}

void ExpectDownloaded(TDbConnection& cloud, TDbConnection& local, int code, bool update,
                      std::optional<TDateTime> runStart, bool nullSource) {
    TBothSides rows;
    OpenBothSides(rows, local, cloud, code);
    ASSERT_EQ(rows.Local.RecordCount(), 1);
    for (std::size_t i = 0; i < ProductColumnCount; ++i) {
        const TProductColumn& c = ProductColumns[i];
        if (!c.Local) continue;
        // The update statement and the insert statement can carry different columns. Columns of
        // kind ckNone are not checked here at all, unlike an upload, which requires them to be
        // null.
        const TCarry& carry = update ? c.LocalUpdate : c.LocalInsert;
        if (carry.Kind == ckNone) continue;
        ExpectCarried(carry, c.Local, rows.Local.FieldByName(c.Local), rows.Cloud, c.Cloud, runStart, nullSource);
    }
}

void TShop::SetCloudLogin(const std::string& user, const std::string& password) {
    TDbQuery q;
    q.SetConnection(&FLocalConnection);
    q.SQL().SetText(u"update config_geral set USUARIO_CLOUD=:u, SENHA_CLOUD=:w where CODIGO=1");
    q.ParamByName(u"u").SetAsString(Utf8ToUnicode(user));
    // The password is stored through GetCriptarSenha, as PointConfigAtCloud does.
    q.ParamByName(u"w").SetAsString(TDmdados::GetCriptarSenha(Utf8ToUnicode(password)));
    q.ExecSQL();
}

} // namespace vantrelo::test

