// Months on a shop's machine: a cloud that takes connections and never answers, a working
// folder that cannot hold the logs, and the system ending the program during a run.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include <QApplication>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include "platform/CodePage.h"
#include "platform/EndRequests.h"
#include "platform/FormatSettings.h"
#include "sync/LogFiles.h"
#include "tests/app/AppTestSupport.h"
#include "tests/providers/mysql/LoopbackPeers.h"

namespace vantrelo::test {
namespace {

namespace fs = std::filesystem;

int Count(const QStringList& lines, const QString& start) {
    int n = 0;
    for (const QString& l : lines) n += l.startsWith(start);
    return n;
}

// The window answers within half a second whatever the cloud does: while a reconnect waits
// on a cloud that never answers, and while a run's statement does; and the guards keep one
// run at a time meanwhile.
TEST(Unattended, AStalledCloudLeavesTheWindowAnswering) {
    VANTRELO_START_SHOP(s, TTimerPeriods{3600000, 5000, 60000});  // the timers' handlers by hand
    TFaultProxy proxy(s.Shop().MySql().Host, s.Shop().MySql().Port);
    for (int code = 1; code <= 300; ++code) s.Shop().AddLocalProduct(code, u"Produto", Now());
    s.Shop().PointConfigAtCloud(1, proxy.Port());
    s.Settings().CloudReadTimeout = 2;
    s.Restart();
    TfrmPrincipal& w = s.Window();
    s.Dm().BaseCloud.ProviderOptions().Add(u"MySQL.ConnectionTimeout=2");
    TOutcomes outcomes(w);
    {
        SCOPED_TRACE("a reconnect waits on the connection's time-out");
        proxy.Arm(TFaultProxy::fStall);
        TResponsiveness answers;
        auto started = std::chrono::steady_clock::now();
        w.TcheckConexaoTimer();
        EXPECT_TRUE(w.Engine().Busy());
        EXPECT_FALSE(w.TcheckConexao.isActive());
        // Runs asked for meanwhile follow the reconnect; the second finds the first running.
        QTest::mouseClick(&w.btSincronizar, Qt::LeftButton);
        w.TSincronizarTimer();
        EXPECT_TRUE(outcomes.List.empty());
        ASSERT_TRUE(WaitFor([&] { return outcomes.List.size() == 2 && !w.Engine().Busy(); }));
        EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(3)) << "both waited on the stall";
        EXPECT_EQ(outcomes.List, (std::vector<TRunOutcome>{TRunOutcome::Busy, TRunOutcome::CloudUnavailable}));
        EXPECT_LT(answers.LongestGapMs(), 500);
        EXPECT_GE(answers.Ticks(), 40);
    }
    {
        SCOPED_TRACE("a run's statement waits on the read time-out");
        proxy.Arm(TFaultProxy::fNone);
        outcomes.List.clear();
        QTest::mouseClick(&w.btSincronizar, Qt::LeftButton);
        ASSERT_TRUE(WaitFor([&] { return Count(w.LogLines(), "Sinc. Add Prod.") >= 3; }));
        proxy.Arm(TFaultProxy::fStall);
        TResponsiveness answers;
        // Every way of starting another run does nothing while this one goes on.
        QTest::mouseClick(&w.btSincronizar, Qt::LeftButton);  // off
        w.btSincronizarClick();
        w.TSincronizarTimer();
        w.EditSenha.setText(QString::fromStdU16String(w.AccessCode()));
        QTest::mouseClick(&w.btSincAll, Qt::LeftButton);
        EXPECT_EQ(outcomes.List, std::vector<TRunOutcome>(3, TRunOutcome::Busy));
        EXPECT_FALSE(w.btSincronizar.isEnabled());
        EXPECT_FALSE(w.TcheckConexao.isActive());
        ASSERT_TRUE(WaitFor([&] { return outcomes.List.size() == 4; }));
        EXPECT_EQ(outcomes.List.back(), TRunOutcome::TransferFailed);
        EXPECT_LT(answers.LongestGapMs(), 500);
        EXPECT_GE(answers.Ticks(), 20);
        EXPECT_TRUE(w.btSincronizar.isEnabled());
        EXPECT_TRUE(s.Dialogs().Errors.empty());
    }
}

// An autostarted copy often starts in a folder it may not write: the logs go beside the
// program (or to the user's data), the panel says where once, and the automatic runs go on
// with the cloud down; with no folder at all, the panel says so once and the runs still go on.
TEST(Unattended, AWorkingFolderThatCannotHoldLogsLeavesTheRunsGoing) {
    VANTRELO_START_SHOP(s, TTimerPeriods{3600000, 5000, 30});
    s.Shop().PointConfigAtCloud(1, ClosedLoopbackPort());
    fs::remove_all("logSic");
    std::ofstream("logSic") << "a file where the folder should be";
    const std::string fallback = s.Shop().WorkDir() + "/beside-the-program/logSic";
    struct TRestoreFallbacks {
        ~TRestoreFallbacks() { SetLogFallbacksForTests({}); }
    } restoreFallbacks;
    SetLogFallbacksForTests({Utf8ToUnicode(fallback), u"/proc/vantrelo-no-such/logSic"});

    auto runsGoOn = [&](int runs) {
        TOutcomes outcomes(s.Window());
        // Supervision every 20 ms arms the synchronisation timer (30 ms) after each run.
        s.Window().TcheckConexao.start(20);
        bool going = WaitFor([&] { return outcomes.List.size() >= std::size_t(runs); });
        StopTimers(s.Window());
        EXPECT_TRUE(going) << "runs: " << outcomes.List.size();
        for (TRunOutcome o : outcomes.List) EXPECT_TRUE(o == TRunOutcome::CloudUnavailable || o == TRunOutcome::Busy);
    };
    s.Restart();
    {
        SCOPED_TRACE("beside the program");
        runsGoOn(3);
        QStringList log = s.Window().LogLines();
        EXPECT_EQ(Count(log, "Logs gravados em "), 1);
        EXPECT_TRUE(log.contains(QString::fromStdString("Logs gravados em " + fallback)));
        EXPECT_FALSE(fs::is_empty(fallback));
        EXPECT_TRUE(fs::is_regular_file("logSic")) << "the working folder is left alone";
    }
    {
        SCOPED_TRACE("nowhere");
        SetLogFallbacksForTests({u"/proc/vantrelo-no-such/logSic"});
        runsGoOn(3);
        QStringList log = s.Window().LogLines();
        EXPECT_EQ(Count(log, "Houve Erro ao gravar o Log: Cannot create file "), 1) << log.join("\n").toStdString();
        EXPECT_EQ(Count(log, "Houve erro "), 0) << "the supervision never failed";
    }
    EXPECT_TRUE(s.Dialogs().Errors.empty());
    EXPECT_TRUE(AppDialogs().Errors.empty());
}

// The real program, ended by the system during a run: it stops at a product boundary with
// every product it sent recorded, disconnects and ends within a few seconds; started again, it
// sends only the rest. Started from a folder it cannot write, it keeps its logs beside itself.
TEST(Unattended, SigtermEndsTheProgramBetweenTwoProducts) {
    VANTRELO_REQUIRE_FIREBIRD(fb);
    VANTRELO_REQUIRE_MYSQL(my);
    TShop shop(fb, my, "SigtermProgram");
    const int products = 3000;
    for (int code = 1; code <= products; ++code) shop.AddLocalProduct(code, u"Produto " + IntToStr(code), Now());
    shop.PointConfigAtCloud(1);
    fs::path exe = fs::path(shop.WorkDir()) / "vantrelo";
    fs::copy_file(VANTRELO_APP_EXE, exe, fs::copy_options::overwrite_existing);
    shop.WriteSettingsFile("vantrelo.ini");
    fs::remove_all(fs::path(shop.WorkDir()) / "logSic");

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("VANTRELO_MINUTE_MS", "50");
    auto cloudCount = [&] { return shop.CloudValue(u"select count(*) from produtos").AsInteger(); };
    auto endWithSigterm = [&](QProcess& p) {
        auto sent = std::chrono::steady_clock::now();
        p.terminate();
        bool ended = p.waitForFinished(15000);
        auto took = std::chrono::steady_clock::now() - sent;
        if (!ended) {
            p.kill();
            p.waitForFinished(5000);
        }
        EXPECT_TRUE(ended);
        EXPECT_LT(took, std::chrono::seconds(EndGraceMs / 1000)) << "ended within a few seconds";
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0);
    };
    auto start = [&](QProcess& p, const QString& folder) {
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(folder);
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(QString::fromStdString(exe.string()), {});
        return p.waitForStarted(10000);
    };

    // Started from /proc, as an autostarted copy from a folder it cannot write.
    QProcess first;
    ASSERT_TRUE(start(first, "/proc"));
    ASSERT_TRUE(WaitFor([&] { return cloudCount() >= 10; }, 30000)) << "no run started";
    endWithSigterm(first);
    int sent = cloudCount();
    EXPECT_LT(sent, products) << "the run went to its end before the signal";
    EXPECT_EQ(shop.LocalValue(u"select count(*) from VANTRELO_TRANSFERS where DIRECTION='U'").AsInteger(), sent)
        << "every product sent is recorded, none half-way";
    EXPECT_TRUE(fs::is_directory(fs::path(shop.WorkDir()) / "logSic")) << "the logs' folder beside the program";

    shop.CountWrites();
    QProcess second;
    ASSERT_TRUE(start(second, QString::fromStdString(shop.WorkDir())));
    ASSERT_TRUE(WaitFor([&] { return cloudCount() == products; }, 60000));
    ASSERT_TRUE(WaitFor([&] { return shop.CloudWrites() >= products - sent; }, 10000));
    endWithSigterm(second);
    EXPECT_EQ(shop.CloudWrites(), products - sent) << "only the rest was sent";
}

} // namespace
} // namespace vantrelo::test
