#pragma once
// One shop for the synchronisation tests: a local Firebird database with the shop's
// tables and a cloud database on MariaDB, a configuration row pointing at it, a working
// folder with its "logSic", and a window that records what the engine shows.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dataaccess/DbConnection.h"
#include "dataaccess/DbQuery.h"
#include "sync/Dmdados.h"
#include "sync/SyncRun.h"
#include "tests/providers/interbase/IBTestDatabase.h"
#include "tests/support/TestServers.h"

namespace vantrelo::test {

class TRecordingPanel : public TSyncPanel {
public:
    void AppendLog(const std::u16string& line) override { Lines.push_back(line); }
    void SetProgressMax(int maximum) override { ProgressMax = maximum; }
    void StepProgress() override { ++ProgressSteps; }
    void ProcessMessages() override {
        ++Pumps;
        if (OnProcessMessages) OnProcessMessages(Pumps);
    }

    std::vector<std::u16string> Lines;
    int ProgressMax = -1, ProgressSteps = 0, Pumps = 0;
    std::function<void(int pump)> OnProcessMessages;  // runs "between rows"
};

class TFreeControls : public TSyncControls {
public:
    bool RunAllowed() const override { return !Running; }
    void RunStarting() override { Running = true; }
    void RunFinished() override { Running = false; }
    bool Running = false;
};

class TShop {
public:
    TShop(const TFirebirdServer& fb, const TMySqlServer& my, const std::string& name);
    ~TShop();

    // Settings that make TDmdados open this shop's local database.
    TInstallSettings Settings() const;
    // The local database through isql (WIN1252 text) and through the provider.
    TIBTestDatabase& LocalDb() { return *FLocal; }
    TDbConnection& Local() { return FLocalConnection; }
    TDbConnection& Cloud() { return FCloudConnection; }
    void LocalExec(const std::u16string& sql);
    void CloudExec(const std::u16string& sql);
    // The first column of the first row of a query, or null.
    TVariant LocalValue(const std::u16string& sql);
    TVariant CloudValue(const std::u16string& sql);
    // Points the configuration row at the cloud (given port: a proxy in front of it; given
    // database: another shop's cloud).
    void PointConfigAtCloud(int direction, int port = 0, const std::string& database = "");
    // A settings file for this shop's local database, with further lines, in the working folder.
    std::string WriteSettingsFile(const std::string& name = "test.ini", const std::string& extra = "") const;
    // Counters of the product writes each side receives from here on: rows the cloud's
    // insert-or-update tried, rows the local estoque had inserted or updated.
    void CountWrites();
    int CloudWrites();
    int LocalWrites();
    // A local product with a code, a name and a time of change; every other column null.
    void AddLocalProduct(int code, const std::u16string& name, TDateTime changed);
    void AddCloudProduct(int code, const std::u16string& name, TDateTime changed);

    // The cloud login of the configuration row (the password stored scrambled).
    void SetCloudLogin(const std::string& user, const std::string& password);

    const TMySqlServer& MySql() const { return FMySql; }
    const TFirebirdServer& Firebird() const { return FFirebird; }
    const std::string& CloudDatabase() const { return FCloudDatabase; }
    const std::string& WorkDir() const { return FWorkDir; }

private:
    TFirebirdServer FFirebird;
    TMySqlServer FMySql;
    std::unique_ptr<TIBTestDatabase> FLocal;
    std::string FCloudDatabase;
    std::string FWorkDir, FPreviousDir;
    TDbConnection FLocalConnection{u"TestLocal"};
    TDbConnection FCloudConnection{u"TestCloud"};
};

// The console runner, as a scheduled task runs it: in a folder, with the arguments, after
// the environment assignments given (such as "TZ=America/Manaus").
struct TToolResult {
    int Exit = -1;
    std::string Out, Err;
};
std::string SyncToolPath();
TToolResult RunSyncTool(const std::string& folder, const std::string& arguments, const std::string& environment = "");
// The runner started in the background with a settings file, its output into a file; the
// caller ends it or waits for it. Its process id (0 when it could not start).
int StartSyncTool(const std::string& settings, const std::string& output = "/dev/null");

// A test with one shop of its own, named after the test, and the engine's window recorded.
class ShopTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A data module on the shop with its settings (the overlap as FOverlapMinutes says).
    std::unique_ptr<TDmdados> Module();
    // One run in a direction, the cloud reached on the given port (a proxy) or directly.
    TRunOutcome Run(int direction, int port = 0);
    // The configuration record's time of last synchronisation.
    TDateTime StoredTime();
    void SetStoredTime(TDateTime t);
    std::vector<int> CloudCodes();
    std::vector<int> LocalCodes();
    static TDateTime MinutesAgo(double m);
    // The log lines with their time stamps replaced by "<stamp>".
    std::vector<std::string> Log();

    std::unique_ptr<TShop> FShop;
    TRecordingPanel FPanel;
    int FOverlapMinutes = 1;
};

// Writes a whole product on one side: every mapped column a value of its own (by seed), or
// with nulls only the key and the stamp.
void WriteFullProduct(TDbConnection& connection, bool local, int code, int seed, TDateTime changed, bool nulls = false);
// Expects the receiving side's row of a product to hold, column by column, what the mapping
// says the direction's statement carries from the sending side. A stamp the statement sets to
// "now" must lie between runStart and now; without runStart (written on another clock) it
// must only be there.
void ExpectUploaded(TDbConnection& local, TDbConnection& cloud, int code, std::optional<TDateTime> runStart,
                    bool nullSource = false);
void ExpectDownloaded(TDbConnection& cloud, TDbConnection& local, int code, bool update,
                      std::optional<TDateTime> runStart, bool nullSource = false);

// An 8-bit text without its trailing blanks (CHAR columns pad on one side only).
std::string RightTrimmed(const AnsiString& s);

// The text of every line as UTF-8, for readable comparisons.
std::vector<std::string> Utf8Lines(const std::vector<std::u16string>& lines);

} // namespace vantrelo::test
