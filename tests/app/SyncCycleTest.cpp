// The timers and buttons of the main window on a real shop: supervision, arming, runs
// started by the timer and by the buttons, their guards, and the access code.
#include <filesystem>
#include <new>
#include <regex>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "platform/CodePage.h"
#include "platform/FormatSettings.h"
#include "tests/app/AppTestSupport.h"

namespace vantrelo::test {
namespace {

namespace fs = std::filesystem;

// The log with its time stamps replaced by "<stamp>".
std::vector<std::string> Log(TfrmPrincipal& window) {
    // Matches a day/month/year date with an optional time of day, so both date-only and date-time
    // stamps collapse to the single token "<stamp>" and the expected logs can be written without
    // knowing the clock.
    static const std::regex stamp(R"(\d\d/\d\d/\d\d\d\d( \d\d:\d\d:\d\d)?)");
    std::vector<std::string> r;
    for (const auto& l : Lines(window.LogLines())) r.push_back(std::regex_replace(l, stamp, "<stamp>"));
    return r;
}

// Reads the recorded time of the last synchronisation from the local configuration row.
TDateTime StoredTime(TShop& shop) { return shop.LocalValue(u"select DATAULTIMA_SIC from config_geral").AsDateTime(); }
// True when the cloud's product table holds a row with this code; a null result from the
// single-value query means no such row.
bool InCloud(TShop& shop, int code) {
    return !shop.CloudValue(u"select prod_codigo from produtos where prod_codigo=" + IntToStr(code)).IsNull();
}

TEST(Supervision, AnUnreachableCloudGivesOneEmptyAndOneErrorLinePerTick) {
    // A 20 ms first period makes supervision tick quickly, so four failing ticks arrive well
    // within the wait below.
    VANTRELO_START_SHOP(s, TTimerPeriods{20, 5000, 3600000});
    // Port 1 has nothing listening, so each supervision tick fails to connect to the cloud.
    s.Shop().PointConfigAtCloud(1, /*port*/ 1);
    s.Restart();
    // Each tick begins with one empty line, so the count of empty lines is the count of ticks.
    auto ticks = [&] { return s.Window().LogLines().count(""); };
    // Four ticks give enough pairs of empty and error lines to check the pattern, not just a
    // single tick.
    ASSERT_TRUE(WaitFor([&] { return ticks() >= 4; }));
    // Supervision is stopped before reading, so the tick count compared at the end cannot grow
    // between reads.
    StopSupervision(s.Window());
    // Each tick: an empty line, then "DataBaseErro: " with the provider's message, whose
    // own line breaks continue it on the next lines.
    std::vector<std::string> log = Log(s.Window());
    int errors = 0;
    for (std::size_t i = 0; i < log.size(); ++i) {
        if (log[i].empty()) {
            ASSERT_LT(i + 1, log.size());
            EXPECT_EQ(log[i + 1].rfind("DataBaseErro: ", 0), 0u) << log[i + 1];
        } else {
            // A non-empty line that follows another non-empty line is a continuation of the
            // provider's message, so it must not start a second "DataBaseErro" entry; the first
            // line of each pair is checked by the branch above instead.
            EXPECT_TRUE(i > 0 && !log[i - 1].empty() ? log[i].find("DataBaseErro") == std::string::npos : true) << log[i];
            EXPECT_EQ(log[i].find('\r'), std::string::npos);
            // Counts each line that opens an error entry; compared with the tick count below, this
            // proves exactly one error per tick.
            errors += log[i].rfind("DataBaseErro: ", 0) == 0;
        }
    }
    // The log opens with a tick's empty line, so no error text precedes the first tick.
    EXPECT_EQ(log.front(), "");
    EXPECT_EQ(errors, ticks());
    EXPECT_FALSE(fs::is_empty("logSic")) << "the reason goes to the minute's log file too";
    EXPECT_TRUE(s.Window().TSincronizar.isActive()) << "the failed connect still arms the run";
}

// The supervision period is an hour, so every tick here is driven by calling the handler by hand.
TEST(Supervision, ReconnectsBothDatabasesAndArmsThePeriodOfTheRecord) {
    VANTRELO_START_SHOP(s, TTimerPeriods{3600000, 5000, 1000});
    s.Shop().PointConfigAtCloud(1);
    s.Shop().LocalExec(u"update config_geral set TEMPO_SINCRO=4");
    s.Restart();
    TfrmPrincipal& w = s.Window();
    // The handler hands the reconnect to the engine and returns at once; supervision stays off
    // until the engine finishes.
    w.TcheckConexaoTimer();
    EXPECT_FALSE(w.TcheckConexao.isActive()) << "off while the engine reconnects";
    ASSERT_TRUE(WaitForEngine(w));
    EXPECT_EQ(Log(w), (std::vector<std::string>{"", "Conectado no Servidor Cloud <stamp>"}));
    EXPECT_TRUE(s.Dm().BaseCloud.Connected());
    EXPECT_TRUE(w.TSincronizar.isActive());
    // TEMPO_SINCRO of 4 times the third period of 1000 ms gives a 4000 ms synchronisation
    // interval.
    EXPECT_EQ(w.TSincronizar.interval(), 4 * 1000);
    EXPECT_TRUE(w.TcheckConexao.isActive());

    // Dropping only the local connection makes the next tick reconnect it alone and log the local
    // line, while the cloud line is not repeated.
    s.Dm().BaseLocal.Disconnect();
    w.TcheckConexaoTimer();
    ASSERT_TRUE(WaitForEngine(w));
    EXPECT_EQ(Log(w), (std::vector<std::string>{"", "Conectado no Servidor Cloud <stamp>", "", "Conectando no Servidor Local <stamp>"}));
    EXPECT_TRUE(s.Dm().sqlConfigLocal.Active());

    // A local database that went away: three lines, and the next tick tries again.
    s.Dm().BaseLocal.Disconnect();
    // With the local port moved to 1 the reconnect fails; the log then gains an empty line, "Houve
    // erro" with a stamp and at least one line of the message.
    s.Dm().BaseLocal.SetPort(1);
    w.TcheckConexaoTimer();
    ASSERT_TRUE(WaitForEngine(w));
    std::vector<std::string> log = Log(w);
    ASSERT_GE(log.size(), 7u) << "the message may go on over more lines";
    EXPECT_EQ(log[4], "");
    EXPECT_EQ(log[5], "Houve erro <stamp>");
    EXPECT_FALSE(log[6].empty());
    // A failed reconnect leaves supervision running, so the next tick tries again.
    EXPECT_TRUE(w.TcheckConexao.isActive());
}

// A window whose log gives out as it would when memory runs out.
class TFailingLogWindow : public TfrmPrincipal {
public:
    using TfrmPrincipal::TfrmPrincipal;
    // Throws on the first line that starts with FailOn, so a single chosen log line raises an
    // error that is not a database error.
    void AppendLog(const std::u16string& line) override {
        if (!FailOn.empty() && line.rfind(FailOn, 0) == 0) throw std::bad_alloc();
        TfrmPrincipal::AppendLog(line);
    }
    std::u16string FailOn;  // the start of the line that fails
};

TEST(Supervision, AnErrorOfAnotherKindGoesToTheErrorBoxAndSupervisionGoesOn) {
    VANTRELO_START_SHOP(s, TTimerPeriods{3600000, 5000, 60000});
    s.Shop().PointConfigAtCloud(1);
    s.Restart();
    TRecordingDialogs dialogs;
    TXdgAutostart autostart(u"/nonexistent");
    // The window is built by hand with a 200 ms supervision period, so its ticks start once it
    // gets the data module; the shop's own window keeps its hour-long period.
    TFailingLogWindow w(s.Shop().Settings(), dialogs, autostart, TTimerPeriods{200, 3600000, 3600000});
    // Both connections down: the tick stops supervision for the cloud, then fails after the local one.
    w.FailOn = u"Conectando no Servidor Local";
    s.Dm().BaseLocal.Disconnect();
    ASSERT_FALSE(s.Dm().BaseCloud.Connected());
    // Giving the data module lets the first tick run against two lost connections.
    w.SetDataModule(&s.Dm());
    // The allocation failure is not a connection error, so it reaches the error box rather than
    // the log.
    ASSERT_TRUE(WaitFor([&] { return !dialogs.Errors.empty(); }, 5000));
    EXPECT_TRUE(w.TcheckConexao.isActive());
    EXPECT_FALSE(w.TSincronizar.isActive()) << "the failed tick did not arm";
    EXPECT_TRUE(WaitFor([&] { return w.TSincronizar.isActive(); }, 5000)) << "the next tick arms";
    StopSupervision(w);
    // Only the first tick threw: the later ticks found the local database connected by it and
    // wrote no line starting with FailOn.
    EXPECT_EQ(dialogs.Errors.size(), 1u);
    EXPECT_TRUE(s.Dm().BaseCloud.Connected());
    EXPECT_TRUE(s.Dm().BaseLocal.Connected());
}

TEST(Supervision, ArmingFollowsTheSwitchAndLeavesARunningTimerAlone) {
    VANTRELO_START_SHOP(s, TTimerPeriods{3600000, 5000, 1000});
    // Each case gives TEMPO_SIMNAO, TEMPO_SINCRO and the expected interval with a 1000 ms unit: 10
    // gives 10 × 1000 = 10000; 12 is not taken as it stands and gives one unit; a switch of 0
    // leaves the timer off.
    const struct { int SimNao, Sincro, Interval; } cases[] = {{1, 10, 10000}, {1, 12, 1000}, {0, 4, 0}};
    for (auto c : cases) {
        s.Shop().LocalExec(u"update config_geral set TEMPO_SIMNAO=" + IntToStr(c.SimNao) + u", TEMPO_SINCRO=" + IntToStr(c.Sincro));
        s.Restart();
        s.Window().Get_Config_IntervaloSic();
        EXPECT_EQ(s.Window().TSincronizar.isActive(), c.Interval != 0) << c.Sincro;
        if (c.Interval) {
            EXPECT_EQ(s.Window().TSincronizar.interval(), c.Interval) << c.Sincro;
        }
    }
    s.Shop().LocalExec(u"update config_geral set TEMPO_SIMNAO=1, TEMPO_SINCRO=3");
    s.Restart();
    // The timer is already running with an interval not taken from the record, so reading the
    // configuration must not restart or reset it.
    s.Window().TSincronizar.start(777);
    s.Window().Get_Config_IntervaloSic();
    EXPECT_EQ(s.Window().TSincronizar.interval(), 777);
}

TEST(SyncRun, TheTimerStartsARun) {
    // An hour-long or longer period is not used here: supervision ticks after 10 ms, connects and
    // arms the synchronisation timer, which then starts the run without any click.
    VANTRELO_START_SHOP(s, TTimerPeriods{10, 5000, 1});  // the first tick arms a 1 ms period
    s.Shop().AddLocalProduct(7, u"Café", Now());
    s.Shop().PointConfigAtCloud(1);
    s.Restart();
    TfrmPrincipal& w = s.Window();
    TOutcomes outcomes(w);
    // Busy outcomes are ticks that found the run going; only the real outcome is kept.
    std::vector<TRunOutcome> ran;  // the timer's ticks during the run do nothing
    outcomes.OnEnd = [&](TRunOutcome o) {
        if (o == TRunOutcome::Busy) return;
        ran.push_back(o);
        // Both timers are stopped at the first real outcome, so no second run can add an outcome
        // before the check.
        w.TcheckConexao.stop();
        w.TSincronizar.stop();
    };
    ASSERT_TRUE(WaitFor([&] { return !ran.empty(); }));
    EXPECT_EQ(ran, std::vector<TRunOutcome>{TRunOutcome::Completed});
    EXPECT_TRUE(InCloud(s.Shop(), 7));
}

TEST(SyncRun, TicksDuringALongRunAreIgnored) {
    VANTRELO_START_SHOP(s, TTimerPeriods{3600000, 5000, 1});
    // 150 products make the run long enough for the 1 ms timer to tick many times during it.
    for (int code = 1; code <= 150; ++code) s.Shop().AddLocalProduct(code, u"Produto " + IntToStr(code), Now());
    s.Shop().PointConfigAtCloud(1);
    s.Restart();
    TfrmPrincipal& w = s.Window();
    w.TcheckConexaoTimer();  // connects and arms the synchronisation timer: it ticks every millisecond
    ASSERT_TRUE(WaitFor([&] { return w.TSincronizar.isActive(); }));
    TOutcomes outcomes(w);
    int runsStartedAtBusy = -1;
    bool guardsHeld = true;
    outcomes.OnEnd = [&](TRunOutcome o) {
        if (o != TRunOutcome::Busy) return;
        // At every refused tick, the button must be disabled and supervision stopped; one failure
        // turns the flag false for good.
        guardsHeld = guardsHeld && !w.btSincronizar.isEnabled() && !w.TcheckConexao.isActive();
        runsStartedAtBusy = 0;
        // Counts the run-start lines at the time of the refusal; exactly one means the refused
        // ticks started nothing.
        for (const auto& l : Log(w)) runsStartedAtBusy += l.rfind("Sinc P.Cloud Iniciada", 0) == 0;
    };
    QTest::mouseClick(&w.btSincronizar, Qt::LeftButton);
    // Waits for the first outcome that is not Busy, which is the end of the clicked run.
    ASSERT_TRUE(WaitFor([&] { return !outcomes.List.empty() && outcomes.List.back() != TRunOutcome::Busy; }));
    EXPECT_EQ(outcomes.List.back(), TRunOutcome::Completed);
    std::size_t busy = std::count(outcomes.List.begin(), outcomes.List.end(), TRunOutcome::Busy);
    EXPECT_GT(busy, 0u) << "the timer ticked during the run";
    // Every outcome but the last is Busy, so the clicked run was the only one that ran.
    EXPECT_EQ(busy + 1, outcomes.List.size()) << "one run only";
    EXPECT_EQ(runsStartedAtBusy, 1);
    EXPECT_TRUE(guardsHeld) << "button and supervision are off during the run";
    EXPECT_TRUE(InCloud(s.Shop(), 1));
    EXPECT_TRUE(InCloud(s.Shop(), 150));
    EXPECT_TRUE(w.btSincronizar.isEnabled());
    // The run stops the synchronisation timer and leaves it stopped; only the next supervision
    // tick arms it again.
    EXPECT_FALSE(w.TSincronizar.isActive()) << "re-armed, with a full period, by the next supervision tick";
    // The progress bar's range is the number of products in the run, and it ends full.
    EXPECT_EQ(w.ProgressBar1.maximum(), 150);
    EXPECT_EQ(w.ProgressBar1.value(), 150);
}

TEST(SyncRun, AfterARunTheSyncTimerWaitsForTheNextSupervisionTick) {
    VANTRELO_START_SHOP(s, TTimerPeriods{3600000, 5000, 1000});
    s.Shop().PointConfigAtCloud(3);  // connects and records, transfers nothing
    s.Restart();
    TfrmPrincipal& w = s.Window();
    // Started beforehand to show that the clicked run stops it.
    w.TSincronizar.start();
    TOutcomes outcomes(w);
    QTest::mouseClick(&w.btSincronizar, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !outcomes.List.empty(); }));
    EXPECT_EQ(outcomes.List, std::vector<TRunOutcome>{TRunOutcome::NothingToTransfer});
    EXPECT_TRUE(s.Dm().BaseCloud.Connected());
    EXPECT_FALSE(w.TSincronizar.isActive());
    EXPECT_TRUE(w.TcheckConexao.isActive());
    EXPECT_TRUE(w.btSincronizar.isEnabled());
    // A supervision tick called by hand re-arms the timer with the record's period, here one unit
    // of 1000 ms.
    w.TcheckConexaoTimer();
    EXPECT_TRUE(w.TSincronizar.isActive());
    EXPECT_EQ(w.TSincronizar.interval(), 1000);
}

TEST(SyncRun, SincAllRecordsTenJune1905AndRunsOverEverything) {
    VANTRELO_START_SHOP(s);
    TfrmPrincipal& w = s.Window();
    // No direction yet: the recorded date stays as Sinc-All wrote it.
    w.EditSenha.setText(QString::fromStdU16String(w.AccessCode()));
    TOutcomes first(w);
    QTest::mouseClick(&w.btSincAll, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !first.List.empty(); }));
    EXPECT_EQ(first.List, std::vector<TRunOutcome>{TRunOutcome::NoDirection});
    // Sinc-All records this date before the run starts, so it stays recorded even though the run
    // ends at once for want of a direction.
    EXPECT_EQ(StoredTime(s.Shop()), EncodeDate(1905, 6, 10));
    // The same stored value read as its raw day count.
    EXPECT_EQ(StoredTime(s.Shop()).Value, 1988.0);
    EXPECT_EQ(Log(w), std::vector<std::string>{"Informe o Tipo de Transação na Configuração do Sinc"});

    // A product changed long before the stored time is sent by Sinc-All.
    s.Shop().AddLocalProduct(42, u"Pão de Açúcar", EncodeDate(1950, 1, 2));
    s.Shop().PointConfigAtCloud(1);
    // The recorded time is set after the product's date, so an ordinary run would skip the
    // product; Sinc-All rewrites it first and sends it anyway.
    s.Shop().LocalExec(u"update config_geral set DATAULTIMA_SIC='2000-01-01 00:00:00'");
    s.Restart();
    TfrmPrincipal& w2 = s.Window();
    TOutcomes outcomes(w2);
    w2.EditSenha.setText(QString::fromStdU16String(w2.AccessCode()));
    QTest::mouseClick(&w2.btSincAll, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !outcomes.List.empty(); }));
    EXPECT_EQ(outcomes.List, std::vector<TRunOutcome>{TRunOutcome::Completed});
    EXPECT_TRUE(InCloud(s.Shop(), 42));
    // A completed run records its own time, later than the one written by hand.
    EXPECT_GT(StoredTime(s.Shop()), EncodeDate(2000, 1, 1));
    EXPECT_TRUE(s.Dialogs().Messages.empty());
}

TEST(AccessCode, AcceptedInItsMinuteAndRefusedTheNext) {
    VANTRELO_START_SHOP(s);
    TfrmPrincipal& w = s.Window();
    TOutcomes outcomes(w);
    // The clock is fixed inside one minute so the access code entered below belongs to it.
    FixClock(9, 59, 30);
    w.EditSenha.setText("3570959");

    // Timers are stopped so no automatic run or reconnect mixes with the clicked one.
    StopTimers(w);
    QTest::mouseClick(&w.btSincAll, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !outcomes.List.empty(); }));
    EXPECT_EQ(outcomes.List, std::vector<TRunOutcome>{TRunOutcome::NoDirection});

    // "Configuração" opens its window modally with both timers stopped.
    w.TSincronizar.start();
    bool opened = false, timersStopped = false;
    // A zero-delay shot runs inside the modal event loop that the click below opens; it records
    // what it sees and closes the window with its button.
    QTimer::singleShot(0, [&] {
        auto* config = qobject_cast<TfrmConfig*>(QApplication::activeModalWidget());
        opened = config != nullptr;
        timersStopped = !w.TcheckConexao.isActive() && !w.TSincronizar.isActive();
        if (config) QTest::mouseClick(&config->SpeedButton1, Qt::LeftButton);
    });
    // The click returns only after the modal window has closed.
    QTest::mouseClick(&w.btConfig, Qt::LeftButton);
    EXPECT_TRUE(opened);
    EXPECT_TRUE(timersStopped);
    EXPECT_TRUE(w.TcheckConexao.isActive()) << "supervision comes back when the window closes";
    // Closing the window restarts supervision but not the synchronisation timer, which waits for
    // the next supervision tick.
    EXPECT_FALSE(w.TSincronizar.isActive());
    EXPECT_TRUE(s.Dialogs().Messages.empty());
    EXPECT_FALSE(w.PSenha.isVisibleTo(&w)) << "a right code does not show the panel";

    // One minute later the same code no longer matches, so both buttons refuse it.
    FixClock(10, 0, 0);
    QTest::mouseClick(&w.btSincAll, Qt::LeftButton);
    QTest::mouseClick(&w.btConfig, Qt::LeftButton);
    // Each refused button shows the same message once, and neither starts a run nor opens a
    // window.
    EXPECT_EQ(s.Dialogs().Messages, std::vector<std::string>(2, "Informe a Senha"));
    EXPECT_EQ(outcomes.List.size(), 1u);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(w.EditSenha.text(), "3570959") << "never cleared by the program";
}

// "Configuração" during a run: the window is bound to the record the run uses, so the run
// stops at its next product boundary (what it sent is recorded) and the window opens then,
// with both timers off; the next run sends the rest.
TEST(AccessCode, ConfiguringDuringARunStopsItAtAProductAndOpensAfter) {
    VANTRELO_START_SHOP(s, TTimerPeriods{3600000, 5000, 60000});
    // 400 products keep the run going long enough to click in the middle of it.
    const int products = 400;
    for (int code = 1; code <= products; ++code) s.Shop().AddLocalProduct(code, u"Produto", Now());
    s.Shop().PointConfigAtCloud(1);
    s.Restart();
    TfrmPrincipal& w = s.Window();
    w.EditSenha.setText(QString::fromStdU16String(w.AccessCode()));
    TOutcomes outcomes(w);
    bool configured = false, runEndedFirst = false, timersOff = false;
    // Polls every 10 ms for the modal configuration window, since the click that opens it returns
    // only after the window is closed.
    QTimer watch;  // closes the configuration window once it shows
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto* config = qobject_cast<TfrmConfig*>(QApplication::activeModalWidget())) {
            configured = true;
            // The window must open only after the engine has finished and the run has reported
            // Stopped as its only outcome.
            runEndedFirst = !w.Engine().Busy() && outcomes.List == std::vector<TRunOutcome>{TRunOutcome::Stopped};
            timersOff = !w.TcheckConexao.isActive() && !w.TSincronizar.isActive();
            config->close();
        }
    });
    watch.start(10);
    QTest::mouseClick(&w.btSincronizar, Qt::LeftButton);
    // Five products sent show the run is under way before the configuration is asked for.
    ASSERT_TRUE(WaitFor([&] { return w.LogLines().filter("Sinc. Add Prod.").size() >= 5; }));
    QTest::mouseClick(&w.btConfig, Qt::LeftButton);
    // While the click waits for the engine to stop, the application shows the wait cursor.
    const QCursor* cursor = QApplication::overrideCursor();
    EXPECT_TRUE(cursor && cursor->shape() == Qt::WaitCursor) << "the click waits for the engine";
    ASSERT_TRUE(WaitFor([&] { return configured; }));
    EXPECT_TRUE(runEndedFirst);
    EXPECT_TRUE(timersOff);
    // The wait cursor is removed once the window has opened.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(WaitFor([&] { return w.TcheckConexao.isActive(); })) << "supervision comes back when the window closes";

    // Stopped between two products: every product sent is recorded, the rest go next time.
    int sent = s.Shop().CloudValue(u"select count(*) from produtos").AsInteger();
    EXPECT_GT(sent, 0);
    EXPECT_LT(sent, products);
    // Each product sent has its upload transfer recorded in the local table, so none was left
    // half-way.
    EXPECT_EQ(s.Shop().LocalValue(u"select count(*) from VANTRELO_TRANSFERS where DIRECTION='U'").AsInteger(), sent);
    // Timers are stopped and the write counter reset so the next run's writes alone are counted.
    StopTimers(w);
    s.Shop().CountWrites();
    outcomes.List.clear();
    QTest::mouseClick(&w.btSincronizar, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !outcomes.List.empty(); }));
    EXPECT_EQ(outcomes.List, std::vector<TRunOutcome>{TRunOutcome::Completed});
    // The second run writes only the products the stopped run did not send.
    EXPECT_EQ(s.Shop().CloudWrites(), products - sent);
    EXPECT_EQ(s.Shop().CloudValue(u"select count(*) from produtos").AsInteger(), products);
}

} // namespace
} // namespace vantrelo::test
