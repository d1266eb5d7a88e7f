// Start-up against the Firebird test server: the order of creation, what an unreachable
// local database and a broken configuration table do.
#include <filesystem>
#include <fstream>
#include <optional>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/CodePage.h"
#include "tests/app/AppTestSupport.h"

namespace vantrelo::test {
namespace {

namespace fs = std::filesystem;

// Points the local-database settings at the test server: host, port, user and password come from
// the server, the path from the argument, converted to UTF-16. The other settings keep their
// defaults.
TInstallSettings SettingsFor(const TFirebirdServer& fb, const std::string& database) {
    TInstallSettings s;
    s.LocalServer = Utf8ToUnicode(fb.Host);
    s.LocalPort = fb.Port;
    s.LocalDatabase = Utf8ToUnicode(database);
    s.LocalUser = Utf8ToUnicode(fb.User);
    s.LocalPassword = Utf8ToUnicode(fb.Password);
    return s;
}

TEST(StartUp, OnAReachableDatabaseTheProgramRunsHiddenWithItsTrayIcon) {
    VANTRELO_REQUIRE_FIREBIRD(fb);
    VANTRELO_REQUIRE_MYSQL(my);
    TShop shop(fb, my, "StartUpReachable");
    // The folder is relative to the current directory; removing it first proves that this start-up
    // created it.
    fs::remove_all("logSic");
    TRecordingDialogs dialogs;
    TProgram program(dialogs, shop.Settings(), std::make_unique<TXdgAutostart>(u"/nonexistent"));
    ASSERT_TRUE(program.Start());
    // gtest evaluates the streamed message only when the check fails, so front() is read only when
    // the list is not empty.
    EXPECT_TRUE(dialogs.Errors.empty()) << dialogs.Errors.front();
    EXPECT_TRUE(fs::is_directory("logSic")) << "made by the main window";
    TfrmPrincipal& window = *program.frmPrincipal();
    EXPECT_TRUE(window.isHidden());
    EXPECT_TRUE(window.TrayIcon1.isVisible());
    EXPECT_TRUE(window.TcheckConexao.isActive());
    EXPECT_FALSE(window.TSincronizar.isActive());
    ASSERT_NE(program.Dmdados(), nullptr);
    EXPECT_TRUE(program.Dmdados()->BaseLocal.Connected());
    EXPECT_TRUE(program.Dmdados()->sqlConfigLocal.Active());
    EXPECT_FALSE(program.Dmdados()->BaseCloud.Connected());
    ASSERT_NE(program.frmConfig(), nullptr);
    // The configuration window is made at start-up but stays hidden.
    EXPECT_TRUE(program.frmConfig()->isHidden()) << "the pre-made window is never shown";

    fs::create_directories("logSic/keep");  // a present folder is left as it is
    // A second program on the same settings must leave the existing logSic folder and its contents
    // alone.
    TProgram again(dialogs, shop.Settings(), std::make_unique<TXdgAutostart>(u"/nonexistent"));
    ASSERT_TRUE(again.Start());
    EXPECT_TRUE(fs::is_directory("logSic/keep"));
}

TEST(StartUp, AnUnreachableLocalDatabaseIsShownAndTheProgramEnds) {
    VANTRELO_REQUIRE_FIREBIRD(fb);
    fs::path work = fs::path(fb.DatabaseDir) / ("startup-" + std::to_string(::getpid()));
    fs::remove_all(work);
    fs::create_directories(work);
    fs::path previous = fs::current_path();
    // Start-up creates logSic in the current directory, so the test works inside its own folder.
    fs::current_path(work);

    TInstallSettings settings = SettingsFor(fb, fb.DatabaseDir + "/missing.fdb");
    // Nothing listens on port 1, so connecting to the local database fails.
    settings.LocalPort = 1;  // nothing listens there
    TRecordingDialogs dialogs;
    TProgram program(dialogs, settings, std::make_unique<TXdgAutostart>(u"/nonexistent"));
    EXPECT_FALSE(program.Start());
    ASSERT_EQ(dialogs.Errors.size(), 1u);
    EXPECT_FALSE(dialogs.Errors[0].empty());
    // After the failed connection no data module is kept.
    EXPECT_EQ(program.Dmdados(), nullptr);
    // logSic exists even though the connection failed, so the main window was made before the
    // database was opened.
    EXPECT_TRUE(fs::is_directory("logSic")) << "the window came first";

    fs::current_path(previous);
    fs::remove_all(work);
}

TEST(StartUp, AnErrorReadingTheConfigurationIsShownAndStartUpGoesOn) {
    VANTRELO_REQUIRE_FIREBIRD(fb);
    // The database has only the filial table, so reading the configuration table fails.
    TIBTestDatabase db(fb, "no-config", "create table filial (codigo integer);");
    TRecordingDialogs dialogs;
    TProgram program(dialogs, SettingsFor(fb, db.Path()), std::make_unique<TXdgAutostart>(u"/nonexistent"));
    ASSERT_TRUE(program.Start());
    ASSERT_EQ(dialogs.Errors.size(), 1u);
    // The single error names the missing table.
    EXPECT_NE(dialogs.Errors[0].find("CONFIG_GERAL"), std::string::npos) << dialogs.Errors[0];
    EXPECT_FALSE(program.Dmdados()->sqlConfigLocal.Active());
    // Start-up goes on past that error and still makes the configuration window.
    EXPECT_NE(program.frmConfig(), nullptr);
}

// Before anything starts: a settings file it cannot use is shown in the error box, once, with
// the file, the line and what is wrong, and the program ends; a good one shows nothing.
TEST(StartUp, ASettingsFileItCannotUseIsShownAndTheProgramEnds) {
    fs::path folder = fs::temp_directory_path() / ("vantrelo-startup-settings-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    std::u16string path = Utf8ToUnicode((folder / "vantrelo.ini").string());
    TRecordingDialogs dialogs;

    // A UTF-8 byte order mark and CRLF line ends are both accepted.
    std::ofstream(folder / "vantrelo.ini", std::ios::binary) << "\xEF\xBB\xBF[local]\r\nport=3051\r\n";
    std::optional<TInstallSettings> settings = LoadProgramSettings(dialogs, path);
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->LocalPort, 3051);
    EXPECT_TRUE(dialogs.Errors.empty());

    // The unknown key is on the fourth line: [local], port, [sync], overlap.
    std::ofstream(folder / "vantrelo.ini", std::ios::binary) << "[local]\r\nport=3051\r\n[sync]\r\noverlap=5\r\n";
    // A file it cannot use gives an empty optional and one error naming the file, the line, the
    // section and the keys that section allows.
    EXPECT_FALSE(LoadProgramSettings(dialogs, path));
    EXPECT_EQ(dialogs.Errors, (std::vector<std::string>{"Settings file \"" + UnicodeToUtf8(path) +
                                                        "\", line 4: unknown key \"overlap\" in [sync] (its keys are "
                                                        "access_prefix, overlap_minutes)"}));
    fs::remove_all(folder);
}

} // namespace
} // namespace vantrelo::test
