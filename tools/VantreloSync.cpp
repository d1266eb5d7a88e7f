// vantrelo-sync: one synchronisation run from the command line, for scheduled tasks and
// support, and the two looks a technician takes first: what the settings reach (--check) and
// what a run would transfer (--dry-run). Run and --full print every log line as it is
// appended; --check and --dry-run write nothing anywhere, no log file included.
// Exit status: 0 done; 1 the run, or the cloud for --check and --dry-run, failed; 2 the
// settings, the local database or the command line cannot be used (the reason on standard
// error).
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/CodePage.h"
#include "platform/EndRequests.h"
#include "platform/Exception.h"
#include "platform/FormatSettings.h"
#include "sync/Dmdados.h"
#include "sync/InstallSettings.h"
#include "sync/LogFiles.h"
#include "sync/SyncRun.h"

#ifdef _WIN32
#include <windows.h>
#endif

#ifndef VANTRELO_VERSION
#error "VANTRELO_VERSION comes from the build (the project's version)"
#endif

namespace {

using namespace vantrelo;

constexpr const char* Usage =
    "usage: vantrelo-sync [--settings FILE] [--full | --check | --dry-run]\n"
    "       vantrelo-sync --help | --version\n";

constexpr const char* Help =
    "\n"
    "Runs one synchronisation of the product catalogue in the direction the shop's\n"
    "configuration sets, as \"Sincronizar\" does, printing its log lines.\n"
    "\n"
    "  --settings FILE  the settings file (default: vantrelo.ini beside this program)\n"
    "  --full           transfer every product, as \"Sinc-All\" does\n"
    "  --check          open the local database and the cloud and print what answered:\n"
    "                   server versions, the cloud link's encryption, the clock offset\n"
    "  --dry-run        print what a run would transfer now; writes nothing anywhere\n"
    "  --help           this text\n"
    "  --version        the program's version\n"
    "\n"
    "Exit status: 0 done; 1 the run failed, or the cloud did for --check and --dry-run;\n"
    "2 the settings, the local database or the command line cannot be used.\n";

enum class TMode { Run, Full, Check, DryRun };

void Print(const std::u16string& line) {
    std::string text = UnicodeToUtf8(line) + "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

class TConsolePanel : public TSyncPanel {
public:
    void AppendLog(const std::u16string& line) override { Print(line); }
    void SetProgressMax(int) override {}
    void StepProgress() override {}
    void ProcessMessages() override {}
    // SIGTERM, Ctrl+C: the run stops at its next product boundary, keeping what it recorded.
    bool StopRequested() const override { return EndRequested(); }
};

class TConsoleControls : public TSyncControls {
public:
    bool RunAllowed() const override { return !FRunning; }
    void RunStarting() override { FRunning = true; }
    void RunFinished() override { FRunning = false; }

private:
    bool FRunning = false;
};

// The reason on standard error, as one line for a scheduled task's log; returns the exit status.
int Fail(const std::u16string& reason, int status) {
    std::string text;
    for (char c : UnicodeToUtf8(reason)) {
        if (c != '\r' && c != '\n') text += c;
        else if (!text.empty() && text.back() != ' ') text += ' ';
    }
    std::fprintf(stderr, "vantrelo-sync: %s\n", text.c_str());
    return status;
}

// The first column of the first row of a statement on one of the module's scratch queries
// (the cloud's carries the read time-out).
std::u16string FirstValue(TDbQuery& query, const std::u16string& sql) {
    query.Close();
    query.SQL().SetText(sql);
    query.Open();
    std::u16string value = query.Eof() ? std::u16string() : query.Fields().back()->AsString();
    query.Close();
    return value;
}

std::u16string DirectionText(int direction) {
    if (direction < 1) return u"not set: a run transfers nothing";
    if (direction == 1) return u"local to cloud";
    if (direction == 2) return u"cloud to local";
    return u"a run transfers nothing";
}

int Direction(TDmdados& dm) { return dm.sqlConfigLocal.FieldByName(u"ENVIA_OU_RECEBE").AsInteger(); }

std::u16string Where(const TDbConnection& c) {
    return c.Server() + u":" + IntToStr(c.Port()) + u", database " + c.Database() + u", user " + c.Username();
}

int Check(TDmdados& dm) {
    Print(u"local database: " + Where(dm.BaseLocal));
    try {
        Print(u"local server version: " +
              FirstValue(dm.sqlLocal, u"select rdb$get_context('SYSTEM', 'ENGINE_VERSION') from rdb$database"));
    } catch (const Exception& e) {
        return Fail(e.Message(), 2);
    }
    int direction = Direction(dm);
    Print(u"direction: " + IntToStr(direction) + u" (" + DirectionText(direction) + u")");
    try {
        dm.ConnectCloud();
        Print(u"cloud: " + Where(dm.BaseCloud));
        Print(u"cloud server version: " + FirstValue(dm.sqlCloud, u"select version()"));
        std::u16string cipher = FirstValue(dm.sqlCloud, u"show session status like 'Ssl_cipher'");
        Print(u"cloud encryption: " + (cipher.empty() ? u"none, the link is not encrypted" : u"TLS, cipher " + cipher));
        char offset[32];
        std::snprintf(offset, sizeof offset, "%+.1f", dm.CloudClockOffset() * 86400);
        Print(u"cloud clock offset: " + AsciiToUnicode(offset) + u" s (the cloud's clock minus this machine's)");
    } catch (const Exception& e) {
        return Fail(u"cloud: " + e.Message(), 1);
    }
    return 0;
}

int DryRun(TDmdados& dm) {
    int direction = Direction(dm);
    if (direction < 1)
        return Fail(u"no direction of synchronisation is configured (ENVIA_OU_RECEBE): a run transfers nothing", 1);
    try {
        dm.ConnectCloud();
    } catch (const Exception& e) {
        return Fail(u"cloud: " + e.Message(), 1);
    }
    Print(u"dry run, direction " + IntToStr(direction) + u" (" + DirectionText(direction) + u"): nothing is written");
    int added = 0, updated = 0;
    for (const TPlannedProduct& p : dm.PlanTransfer(direction)) {
        Print((p.Update ? u"would update: " : u"would add: ") + IntToStr(p.Code) + u" | " + p.Name);
        ++(p.Update ? updated : added);
    }
    Print(u"total: " + IntToStr(added + updated) + u" (" + IntToStr(added) + u" to add, " + IntToStr(updated) +
          u" to update)");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    WatchEndRequests();  // before the database client starts its threads and handlers
#ifdef _WIN32
    SetConsoleOutputCP(CP_UTF8);
#else
    // The Firebird client converts database paths in the process's character type: the
    // user's, as the shell's toolkit sets it, or an accented path cannot be opened.
    std::setlocale(LC_CTYPE, "");
#endif
    std::u16string settingsPath;
    TMode mode = TMode::Run;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        TMode chosen = TMode::Run;
        if (arg == "--help") {
            std::printf("%s%s", Usage, Help);
            return 0;
        } else if (arg == "--version") {
            std::printf("vantrelo-sync %s\n", VANTRELO_VERSION);
            return 0;
        } else if (arg == "--settings" && i + 1 < argc) {
            settingsPath = Utf8ToUnicode(argv[++i]);
            continue;
        } else if (arg == "--full") {
            chosen = TMode::Full;
        } else if (arg == "--check") {
            chosen = TMode::Check;
        } else if (arg == "--dry-run") {
            chosen = TMode::DryRun;
        }
        // One of the modes, once.
        if (chosen == TMode::Run || (mode != TMode::Run && mode != chosen)) {
            std::fputs(Usage, stderr);
            return 2;
        }
        mode = chosen;
    }
    bool inspect = mode == TMode::Check || mode == TMode::DryRun;
    // As the program at start: a scheduled task may start us in a folder of its own. A look
    // that writes nothing makes no folder either.
    TConsolePanel panel;
    if (!inspect) ForceLogFolder(panel);
    std::unique_ptr<TDmdados> dm;
    try {
        std::u16string path = settingsPath.empty() ? TInstallSettings::DefaultPath() : settingsPath;
        TInstallSettings settings =
            LoadInstallSettings(path, settingsPath.empty() ? TSettingsFile::MayBeAbsent : TSettingsFile::Named);
        if (mode == TMode::Check) {
            std::error_code error;
            bool present = std::filesystem::exists(std::filesystem::path(path), error);
            Print(u"settings: " + path + (present ? u"" : u" (not there: the defaults)"));
        }
        if (!inspect) RemoveOldLogFiles(settings.LogRetentionDays);
        dm = std::make_unique<TDmdados>(panel, settings, inspect ? TModuleUse::Inspect : TModuleUse::Run);
    } catch (const Exception& e) {
        return Fail(e.Message(), 2);
    }
    if (dm->CreationError()) return Fail(*dm->CreationError(), 2);
    try {
        switch (mode) {
        case TMode::Check: return Check(*dm);
        case TMode::DryRun: return DryRun(*dm);
        case TMode::Run:
        case TMode::Full: break;
        }
        TConsoleControls controls;
        TRunOutcome outcome =
            mode == TMode::Full ? RunFullResynchronisation(*dm, controls) : RunSynchronisation(*dm, controls);
        return outcome == TRunOutcome::Completed || outcome == TRunOutcome::NothingToTransfer ? 0 : 1;
    } catch (const Exception& e) {
        return Fail(e.Message(), 1);
    } catch (const std::exception& e) {
        return Fail(Utf8ToUnicode(e.what()), 1);
    }
}
