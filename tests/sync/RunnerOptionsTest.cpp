// The console runner as a shop technician meets it: its help and version, settings files it
// cannot use, files in each encoding a Windows editor saves, --check against a working and a
// broken cloud, and --dry-run against the real run that follows it, with both databases
// compared whole before and after.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <unistd.h>

#include "dataaccess/TextUtils.h"
#include "platform/CodePage.h"
#include "platform/FormatSettings.h"
#include "tests/providers/mysql/MySqlTestConnection.h"
#include "tests/sync/ShopFixture.h"

namespace vantrelo::test {
namespace {

namespace fs = std::filesystem;

const std::string Usage = "usage: vantrelo-sync [--settings FILE] [--full | --check | --dry-run]\n"
                          "       vantrelo-sync --help | --version\n";

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

bool FolderIsEmpty(const std::string& folder) { return fs::is_empty(folder); }

std::string FreshFolder(const std::string& folder) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

TEST(RunnerCommandLine, HelpVersionAndWrongUse) {
    std::string folder =
        FreshFolder(fs::temp_directory_path().string() + "/vantrelo-cli-" + std::to_string(::getpid()));
    TToolResult r = RunSyncTool(folder, "--help");
    EXPECT_EQ(r.Exit, 0);
    EXPECT_EQ(r.Out.rfind(Usage, 0), 0u) << r.Out;
    for (const char* option :
         {"--settings FILE", "--full", "--check", "--dry-run", "--help", "--version", "Exit status"})
        EXPECT_NE(r.Out.find(option), std::string::npos) << option;
    EXPECT_EQ(r.Err, "");

    r = RunSyncTool(folder, "--version");
    EXPECT_EQ(r.Exit, 0);
    EXPECT_EQ(r.Out, "vantrelo-sync " VANTRELO_VERSION "\n");
    EXPECT_EQ(r.Err, "");

    for (const char* wrong :
         {"--bogus", "--check --dry-run", "--full --check", "--dry-run --full", "--settings", "run"}) {
        r = RunSyncTool(folder, wrong);
        EXPECT_EQ(r.Exit, 2) << wrong;
        EXPECT_EQ(r.Out, "") << wrong;
        EXPECT_EQ(r.Err, Usage) << wrong;
    }
    fs::remove(folder + "/stderr.txt");
    EXPECT_TRUE(FolderIsEmpty(folder)) << "no logSic for a command line it refuses";
    fs::remove_all(folder);
}

// Every row of every table of one database, each as text, sorted per table: what "nothing
// written" compares. Text is kept as its bytes, blobs in hex.
using TSnapshot = std::map<std::string, std::vector<std::string>>;

std::string ValueText(const TField& f) {
    if (f.IsNull()) return "<null>";
    char number[40];
    switch (f.Storage()) {
    case TStorageKind::Int32: case TStorageKind::Int64: case TStorageKind::Boolean:
        return std::to_string(f.AsLargeInt());
    case TStorageKind::UInt64: return UnicodeToUtf8(f.AsString());
    case TStorageKind::Double: std::snprintf(number, sizeof number, "%.17g", f.AsFloat()); return number;
    case TStorageKind::DateTime: std::snprintf(number, sizeof number, "%.17g", f.AsDateTime().Value); return number;
    case TStorageKind::Ansi: return "'" + f.AsAnsiString().Bytes() + "'";
    case TStorageKind::Wide: return "'" + UnicodeToUtf8(f.AsString()) + "'";
    case TStorageKind::Bytes: {
        std::string hex = "x";
        for (std::uint8_t b : f.AsBytes()) {
            static const char digits[] = "0123456789ABCDEF";
            hex += digits[b >> 4];
            hex += digits[b & 15];
        }
        return hex;
    }
    }
    return "?";
}

TSnapshot Snapshot(TDbConnection& connection, const std::u16string& tablesSql) {
    std::vector<std::u16string> tables;
    TDbQuery list;
    list.SetConnection(&connection);
    list.SQL().SetText(tablesSql);
    list.Open();
    for (; !list.Eof(); list.Next()) tables.push_back(Trim(list.Fields()[0]->AsString()));
    TSnapshot snapshot;
    for (const auto& table : tables) {
        TDbQuery rows;
        rows.SetConnection(&connection);
        rows.SQL().SetText(u"select * from " + table);
        rows.Open();
        std::vector<std::string>& out = snapshot[UnicodeToUtf8(table)];
        for (; !rows.Eof(); rows.Next()) {
            std::string row;
            for (const auto& field : rows.Fields())
                row += UnicodeToUtf8(field->FieldName()) + "=" + ValueText(*field) + " ";
            out.push_back(row);
        }
        std::sort(out.begin(), out.end());
    }
    return snapshot;
}

// The tables whose rows differ, with the first row that differs: empty when none.
std::string Differences(const TSnapshot& before, const TSnapshot& after) {
    std::string text;
    for (const auto& [table, rows] : after) {
        auto was = before.find(table);
        if (was == before.end()) {
            text += table + ": made\n";
        } else if (was->second != rows) {
            auto [a, b] = std::mismatch(was->second.begin(), was->second.end(), rows.begin(), rows.end());
            text += table + ": " + (a == was->second.end() ? "" : *a) + " -> " + (b == rows.end() ? "" : *b) + "\n";
        }
    }
    for (const auto& [table, rows] : before)
        if (!after.count(table)) text += table + ": dropped\n";
    return text;
}

TSnapshot LocalSnapshot(TShop& shop) {
    return Snapshot(shop.Local(), u"select rdb$relation_name from rdb$relations "
                                  u"where coalesce(rdb$system_flag, 0) = 0 and rdb$view_blr is null");
}

TSnapshot CloudSnapshot(TShop& shop) {
    return Snapshot(shop.Cloud(), u"select table_name from information_schema.tables "
                                  u"where table_schema = database() and table_type = 'BASE TABLE'");
}

// A cloud login that may only read the shop's cloud database: any statement of a dry run
// that writes, or makes a table, is refused by the server.
class TReadOnlyCloudLogin {
public:
    explicit TReadOnlyCloudLogin(const TShop& shop)
        : Name("dry_" + std::to_string(::getpid())),
          FRoot(MakeConnection(shop.MySql().Host, shop.MySql().Port, shop.MySql().RootUser,
                               shop.MySql().RootPassword, "", false)) {
        std::u16string login = u"'" + Utf8ToUnicode(Name) + u"'@'%'";
        Exec(*FRoot, u"drop user if exists " + login);
        Exec(*FRoot, u"create user " + login + u" identified by '" + Utf8ToUnicode(Password) + u"'");
        Exec(*FRoot, u"grant select on `" + Utf8ToUnicode(shop.CloudDatabase()) + u"`.* to " + login);
    }
    ~TReadOnlyCloudLogin() {
        try {
            Exec(*FRoot, u"drop user if exists '" + Utf8ToUnicode(Name) + u"'@'%'");
        } catch (...) {
            // The server went away; the test has said so.
        }
    }
    const std::string Name;
    const std::string Password = "only-reads";

private:
    std::unique_ptr<TDbConnection> FRoot;
};

class RunnerOptions : public ShopTest {
protected:
    std::string Settings(const std::string& extra = "") { return FShop->WriteSettingsFile("test.ini", extra); }
    std::string Folder(const std::string& name) { return FreshFolder(FShop->WorkDir() + "/" + name); }
    std::string LocalValueText(const std::u16string& sql) { return UnicodeToUtf8(FShop->LocalValue(sql).AsString()); }
    std::string CloudValueText(const std::u16string& sql) { return UnicodeToUtf8(FShop->CloudValue(sql).AsString()); }

    // A product a run transfers or a dry run lists: "add"/"update", then "code | name".
    using TTransfer = std::pair<std::string, std::string>;

    // A dry run as a login that can only read, in a folder of its own, with both databases
    // compared whole before and after; then the real run. Expects the dry run to list what the
    // run transferred, and returns that list.
    std::vector<TTransfer> ExpectDryRunListsTheRun(int direction) {
        std::string settings = Settings();
        TReadOnlyCloudLogin reader(*FShop);
        FShop->PointConfigAtCloud(direction);
        FShop->SetCloudLogin(reader.Name, reader.Password);
        std::vector<int> cloudBefore = CloudCodes();
        TSnapshot local = LocalSnapshot(*FShop), cloud = CloudSnapshot(*FShop);
        std::string folder = Folder("dry-run");
        TToolResult dry = RunSyncTool(folder, "--dry-run --settings " + settings);
        EXPECT_EQ(dry.Exit, 0) << dry.Out << dry.Err;
        EXPECT_EQ(dry.Err, "");
        EXPECT_EQ(Differences(local, LocalSnapshot(*FShop)), "") << "the dry run wrote to the local database";
        EXPECT_EQ(Differences(cloud, CloudSnapshot(*FShop)), "") << "the dry run wrote to the cloud";
        fs::remove(folder + "/stderr.txt");
        EXPECT_TRUE(FolderIsEmpty(folder)) << "no logSic, no log file";

        std::vector<std::string> lines = Lines(dry.Out);
        std::vector<TTransfer> listed;
        EXPECT_EQ(lines.empty() ? "" : lines.front(),
                  "dry run, direction " + std::to_string(direction) +
                      (direction == 1 ? " (local to cloud)" : " (cloud to local)") + ": nothing is written");
        static const std::regex item("would (add|update): (.*)");
        std::smatch m;
        int adds = 0;
        for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
            EXPECT_TRUE(std::regex_match(lines[i], m, item)) << lines[i];
            if (m.empty()) continue;
            listed.emplace_back(m[1], m[2]);
            adds += m[1] == "add";
        }
        EXPECT_EQ(lines.empty() ? "" : lines.back(), "total: " + std::to_string(listed.size()) + " (" +
                                                         std::to_string(adds) + " to add, " +
                                                         std::to_string(listed.size() - adds) + " to update)");

        FShop->PointConfigAtCloud(direction);
        TToolResult run = RunSyncTool(FShop->WorkDir(), "--settings " + settings);
        EXPECT_EQ(run.Exit, 0) << run.Out << run.Err;
        std::vector<TTransfer> transferred;
        static const std::regex done("(Sinc\\. Add|Sinc Upd) Prod\\.: (.*)");
        for (const auto& line : Lines(run.Out)) {
            if (!std::regex_match(line, m, done)) continue;
            // The upload inserts or updates in one statement and logs every product as an add:
            // whether it updates is whether the cloud had the code.
            bool update = m[1] == "Sinc Upd";
            if (direction == 1) {
                int code = std::stoi(m[2]);
                update = std::find(cloudBefore.begin(), cloudBefore.end(), code) != cloudBefore.end();
            }
            transferred.emplace_back(update ? "update" : "add", m[2]);
        }
        EXPECT_EQ(listed, transferred) << dry.Out << "\n" << run.Out;
        return transferred;
    }
};

// What each kind of mistake in the file says, the same whatever the runner was asked to do.
TEST_F(RunnerOptions, SettingsItCannotUseEndEveryModeWithOneMessageOnStandardError) {
    FShop->AddLocalProduct(1, u"Pão", MinutesAgo(1));
    FShop->PointConfigAtCloud(1);
    std::string randomBytes(300, '\0');
    std::mt19937 random(16);
    for (char& b : randomBytes) b = char(random() & 0xFF);
    struct {
        const char* What;
        std::string Bytes;
        std::string Line;  // the message after the file's name; empty: any one line naming a line
    } cases[] = {
        {"a typo in a key", "[local]\nserver=127.0.0.1\ndatabse=/srv/loja.fdb\n",
         "line 3: unknown key \"databse\" in [local] (its keys are server, port, database, user, password)"},
        {"random bytes", randomBytes, ""},
        {"a key set twice", "[sync]\noverlap_minutes=5\noverlap_minutes=10\n",
         "line 3: [sync] overlap_minutes is set twice (first on line 2)"},
        {"a bad value", "[local]\nport=30500\n[log]\nretention_days=0\n",
         "line 4: [log] retention_days must be a whole number, 1 or more, not \"0\""},
        {"an unknown section", "[local]\nport=3050\n[nuvem]\ntls=off\n",
         "line 3: unknown section \"[nuvem]\" (the sections are [local], [sync], [cloud], [log])"},
    };
    std::string path = FShop->WorkDir() + "/vantrelo.ini";
    for (const auto& c : cases) {
        std::ofstream(path, std::ios::binary) << c.Bytes;
        std::string prefix = "vantrelo-sync: Settings file \"" + path + "\", ";
        for (const char* mode : {"", "--full", "--check", "--dry-run"}) {
            SCOPED_TRACE(std::string(c.What) + " " + mode);
            std::string folder = Folder("task");
            TToolResult r = RunSyncTool(folder, std::string(mode) + " --settings " + path);
            EXPECT_EQ(r.Exit, 2);
            EXPECT_EQ(r.Out, "");
            if (!c.Line.empty()) {
                EXPECT_EQ(r.Err, prefix + c.Line + "\n");
            } else {
                EXPECT_EQ(r.Err.rfind(prefix + "line ", 0), 0u) << r.Err;
                EXPECT_EQ(r.Err.find('\n'), r.Err.size() - 1) << r.Err;
            }
        }
    }
    EXPECT_TRUE(CloudCodes().empty());
}

// A settings file as Windows editors save it reaches the shop's database: UTF-8 with its
// byte-order mark, and ANSI with an accented folder in the database's path. The runner runs in
// a UTF-8 locale, as on a Linux desktop: file names go to the Firebird client in the locale's
// encoding (on Windows, in the ANSI code page).
TEST_F(RunnerOptions, AFileInEachEncodingReachesTheShop) {
    const std::string Utf8Locale = "LC_ALL=C.UTF-8";
    TInstallSettings s = FShop->Settings();
    fs::path database = UnicodeToUtf8(s.LocalDatabase);
    // The same database under a folder with an accent (a link to its own folder).
    fs::path accented = database.parent_path() / ("Preços-" + std::to_string(::getpid()));
    fs::remove(accented);
    fs::create_directory_symlink(database.parent_path(), accented);
    struct TRemove {
        fs::path Path;
        ~TRemove() { fs::remove(Path); }
    } removeLink{accented};
    std::string utf8Path = (accented / database.filename()).string();
    std::string ansiPath = UnicodeToAnsi(Utf8ToUnicode(utf8Path)).Bytes();
    ASSERT_NE(ansiPath, utf8Path);
    auto file = [&](const std::string& mark, const std::string& path) {
        return mark + "; caixa 1\r\n[local]\r\nserver=" + UnicodeToUtf8(s.LocalServer) + "\r\nport=" +
               std::to_string(s.LocalPort) + "\r\ndatabase=" + path + "\r\nuser=" + UnicodeToUtf8(s.LocalUser) +
               "\r\npassword=" + UnicodeToUtf8(s.LocalPassword) + "\r\n";
    };
    struct {
        const char* What;
        std::string Bytes;
    } cases[] = {
        {"UTF-8 with its byte-order mark", file("\xEF\xBB\xBF", UnicodeToUtf8(s.LocalDatabase))},
        {"UTF-8 with its byte-order mark, accented", file("\xEF\xBB\xBF", utf8Path)},
        {"UTF-8, accented", file("", utf8Path)},
        {"ANSI, accented", file("", ansiPath)},
    };
    FShop->PointConfigAtCloud(1);
    std::string path = FShop->WorkDir() + "/vantrelo.ini";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        std::ofstream(path, std::ios::binary) << c.Bytes;
        TToolResult r = RunSyncTool(FShop->WorkDir(), "--check --settings " + path, Utf8Locale);
        EXPECT_EQ(r.Exit, 0) << r.Out << r.Err;
        std::vector<std::string> lines = Lines(r.Out);
        ASSERT_GE(lines.size(), 3u) << r.Out << r.Err;
        bool accented = c.Bytes.find(ansiPath) != std::string::npos || c.Bytes.find(utf8Path) != std::string::npos;
        std::string expected = accented ? utf8Path : UnicodeToUtf8(s.LocalDatabase);
        EXPECT_EQ(lines[1], "local database: " + UnicodeToUtf8(s.LocalServer) + ":" + std::to_string(s.LocalPort) +
                                ", database " + expected + ", user " + UnicodeToUtf8(s.LocalUser));
    }
    // And a run through the ANSI file's path sends the shop's products.
    FShop->AddLocalProduct(1, u"Pão de açúcar", MinutesAgo(1));
    TToolResult r = RunSyncTool(FShop->WorkDir(), "--settings " + path, Utf8Locale);
    EXPECT_EQ(r.Exit, 0) << r.Out << r.Err;
    EXPECT_NE(r.Out.find("Sinc. Add Prod.: 1 | Pão de açúcar\n"), std::string::npos) << r.Out;
    EXPECT_EQ(CloudCodes(), (std::vector<int>{1}));
}

TEST_F(RunnerOptions, CheckSaysWhatItReachedAndWritesNothing) {
    FShop->PointConfigAtCloud(1);
    // A blank configuration row, which the program fills with defaults: a check only reads it.
    FShop->LocalExec(u"update config_geral set IDFILIAL=null, DATAULTIMA_SIC=null");
    // And reading is all it needs of the cloud.
    TReadOnlyCloudLogin reader(*FShop);
    FShop->SetCloudLogin(reader.Name, reader.Password);
    std::string settings = Settings("[cloud]\ntls=off\n");
    TInstallSettings s = FShop->Settings();
    const TMySqlServer& my = FShop->MySql();
    TSnapshot local = LocalSnapshot(*FShop), cloud = CloudSnapshot(*FShop);
    std::string folder = Folder("check");
    // Manaus is four hours behind UTC all year: the offset is the cloud's zone against that.
    TToolResult r = RunSyncTool(folder, "--check --settings " + settings, "TZ=America/Manaus");
    EXPECT_EQ(r.Exit, 0) << r.Out << r.Err;
    EXPECT_EQ(r.Err, "");
    std::vector<std::string> lines = Lines(r.Out);
    ASSERT_EQ(lines.size(), 8u) << r.Out;
    EXPECT_EQ(lines[0], "settings: " + settings);
    EXPECT_EQ(lines[1], "local database: " + UnicodeToUtf8(s.LocalServer) + ":" + std::to_string(s.LocalPort) +
                            ", database " + UnicodeToUtf8(s.LocalDatabase) + ", user " + UnicodeToUtf8(s.LocalUser));
    EXPECT_EQ(lines[2], "local server version: " +
                            LocalValueText(u"select rdb$get_context('SYSTEM', 'ENGINE_VERSION') from rdb$database"));
    EXPECT_EQ(lines[3], "direction: 1 (local to cloud)");
    EXPECT_EQ(lines[4], "cloud: " + my.Host + ":" + std::to_string(my.Port) + ", database " + FShop->CloudDatabase() +
                            ", user " + reader.Name);
    EXPECT_EQ(lines[5], "cloud server version: " + CloudValueText(u"select version()"));
    EXPECT_EQ(lines[6], "cloud encryption: none, the link is not encrypted");
    std::smatch m;
    static const std::regex offset(R"(cloud clock offset: ([+-]\d+\.\d) s \(the cloud's clock minus this machine's\))");
    ASSERT_TRUE(std::regex_match(lines[7], m, offset)) << lines[7];
    double cloudZone = FShop->CloudValue(u"select timestampdiff(second, utc_timestamp(), now())").AsFloat();
    EXPECT_NEAR(std::stod(m[1]), cloudZone + 4 * 3600, 5);
    EXPECT_EQ(Differences(local, LocalSnapshot(*FShop)), "");
    EXPECT_EQ(Differences(cloud, CloudSnapshot(*FShop)), "");
    fs::remove(folder + "/stderr.txt");
    EXPECT_TRUE(FolderIsEmpty(folder)) << "no logSic, no log file";

    // As the server offers it (the default): encrypted exactly when the server can.
    r = RunSyncTool(folder, "--check --settings " + Settings());
    EXPECT_EQ(r.Exit, 0) << r.Out << r.Err;
    bool serverOffers = CloudValueText(u"select @@have_ssl") == "YES";
    if (serverOffers) {
        EXPECT_NE(r.Out.find("\ncloud encryption: TLS, cipher "), std::string::npos) << r.Out;
    } else {
        EXPECT_NE(r.Out.find("\ncloud encryption: none, the link is not encrypted\n"), std::string::npos) << r.Out;
    }
}

TEST_F(RunnerOptions, CheckEndsAtTheFirstThingItCannotReach) {
    const TMySqlServer& my = FShop->MySql();
    std::string settings = Settings("[cloud]\ntls=off\n");
    std::string noLocal = FShop->WorkDir() + "/no-local.ini";
    std::ofstream(noLocal) << "[local]\nserver=" << my.Host << "\nport=" << FShop->Firebird().Port
                           << "\ndatabase=/nowhere/missing.fdb\n";
    struct {
        const char* What;
        std::function<void()> Break;
        std::string Settings;
        int Exit;
        std::string Reason;        // how standard error goes on after "vantrelo-sync: "
        std::size_t LinesReached;  // what it printed before
    } cases[] = {
        {"a closed port", [&] { FShop->PointConfigAtCloud(1, 1); }, settings, 1,
         "cloud: Cannot connect to server on host '" + my.Host + "': Connection refused.", 4},
        {"a wrong password", [&] { FShop->SetCloudLogin(my.User, "not-" + my.Password); }, settings, 1,
         "cloud: #28000Access denied for user '" + my.User + "'@", 4},
        {"a cloud database that is not there", [&] { FShop->PointConfigAtCloud(1, 0, "no_such_cloud_db"); }, settings,
         1,
         "cloud: #42000Unknown database 'no_such_cloud_db'\n", 4},
        {"a local database that is not there", [] {}, noLocal, 2, "", 1},
    };
    for (auto& c : cases) {
        // A dry run fails the same way, before it prints anything.
        for (const char* mode : {"--check", "--dry-run"}) {
            SCOPED_TRACE(std::string(c.What) + " " + mode);
            FShop->PointConfigAtCloud(1);
            c.Break();
            std::string folder = Folder("look");
            TToolResult r = RunSyncTool(folder, std::string(mode) + " --settings " + c.Settings);
            EXPECT_EQ(r.Exit, c.Exit) << r.Out << r.Err;
            EXPECT_EQ(r.Err.rfind("vantrelo-sync: " + c.Reason, 0), 0u) << r.Err;
            EXPECT_EQ(r.Err.find('\n'), r.Err.size() - 1) << "one line: " << r.Err;
            EXPECT_EQ(Lines(r.Out).size(), mode == std::string("--check") ? c.LinesReached : 0u) << r.Out;
            fs::remove(folder + "/stderr.txt");
            EXPECT_TRUE(FolderIsEmpty(folder)) << "no logSic, no log file";
        }
    }
}

TEST_F(RunnerOptions, ADryRunUploadWritesNothingAndListsWhatTheRunSends) {
    // Changes on both sides; only the local ones go up.
    FShop->AddLocalProduct(1, u"Pão francês", MinutesAgo(30));
    FShop->AddLocalProduct(2, u"Maçã Fuji", MinutesAgo(20));
    WriteFullProduct(FShop->Local(), true, 3, 3, MinutesAgo(10));
    FShop->AddCloudProduct(2, u"Maçã (nuvem)", MinutesAgo(40));
    FShop->AddCloudProduct(7, u"Só na nuvem", MinutesAgo(5));
    // No records of transfers yet: the dry run must not make their tables. And a blank
    // configuration row, which the program fills with defaults: the dry run only reads it.
    FShop->LocalExec(u"update config_geral set IDFILIAL=null, DATAULTIMA_SIC=null");
    std::string third = LocalValueText(u"select EST_PRODUTO from estoque where EST_CODIGO=3");
    EXPECT_EQ(ExpectDryRunListsTheRun(1),
              (std::vector<TTransfer>{{"add", "1 | Pão francês"}, {"update", "2 | Maçã Fuji"}, {"add", "3 | " + third}}));

    FShop->LocalExec(
        u"update estoque set EST_PRODUTO='Maçã Gala', DATA_ALTERACAO=current_timestamp where EST_CODIGO=2");
    FShop->AddLocalProduct(4, u"Açúcar", MinutesAgo(1));
    FShop->AddCloudProduct(8, u"Também só na nuvem", MinutesAgo(1));
    std::vector<TTransfer> sent = ExpectDryRunListsTheRun(1);
    EXPECT_EQ(sent, (std::vector<TTransfer>{{"update", "2 | Maçã Gala"}, {"add", "4 | Açúcar"}}));
    EXPECT_TRUE(ExpectDryRunListsTheRun(1).empty()) << "everything went";
}

TEST_F(RunnerOptions, ADryRunDownloadWritesNothingAndListsWhatTheRunApplies) {
    // Changes on both sides; only the cloud's come down.
    FShop->AddCloudProduct(10, u"Feijão", MinutesAgo(30));
    WriteFullProduct(FShop->Cloud(), false, 11, 11, MinutesAgo(20));
    FShop->AddCloudProduct(12, u"Arroz", MinutesAgo(10));
    FShop->AddLocalProduct(12, u"Arroz (loja)", MinutesAgo(50));
    FShop->AddLocalProduct(20, u"Só na loja", MinutesAgo(5));
    std::string eleventh = CloudValueText(u"select prod_nome from produtos where prod_codigo=11");
    EXPECT_EQ(ExpectDryRunListsTheRun(2), (std::vector<TTransfer>{{"add", "10 | Feijão"}, {"add", "11 | " + eleventh},
                                                                  {"update", "12 | Arroz"}}));

    // Changed values, a new product, and one stamped again with the values it had.
    FShop->CloudExec(u"update produtos set prod_nome='Feijão preto', data_alteracao=now() where prod_codigo=10");
    FShop->CloudExec(u"update produtos set data_alteracao=now() where prod_codigo=12");
    FShop->AddCloudProduct(13, u"Café", MinutesAgo(0));
    FShop->AddLocalProduct(21, u"Também só na loja", MinutesAgo(1));
    EXPECT_EQ(ExpectDryRunListsTheRun(2),
              (std::vector<TTransfer>{{"update", "10 | Feijão preto"}, {"add", "13 | Café"}}));
}

} // namespace
} // namespace vantrelo::test
