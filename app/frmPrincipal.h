#pragma once
// The main window: the log panel, the buttons that drive synchronisation, the access-code
// panel, the tray icon with its menu, and the two timers that supervise the connections
// and start the runs. It is the engine's window (log, progress, pending events) and the
// guard around its runs.
//
// What waits on the network (the supervision's reconnects, the runs, the configuration
// window's test) runs on the engine's thread, so the window answers whatever the cloud does.
// The engine's window calls from that thread are queued to this one; the window touches the
// data module only while the engine is free. Guards: "Sincronizar" is off during a run, the
// supervision timer is off while the engine reconnects or runs and while configuring; what
// wants the data module while the engine has it waits for it (a run does nothing then).
#include <atomic>
#include <string>

#include <QAction>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStringList>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include "app/AutostartEntry.h"
#include "app/Dialogs.h"
#include "app/EngineThread.h"
#include "app/ShellStyle.h"
#include "sync/InstallSettings.h"
#include "sync/SyncPanel.h"
#include "sync/SyncRun.h"

namespace vantrelo {

class TDmdados;

// The timers' periods; only tests choose others.
struct TTimerPeriods {
    int SupervisionMs = 1000;
    int FirstSyncMs = 5000;  // until the first arming
    int MinuteMs = 60000;
    int LogRetentionMs = 24 * 3600 * 1000;  // old log files are removed this often (and at start)
};

class TfrmPrincipal : public QWidget, public TSyncPanel, public TSyncControls {
    Q_OBJECT
public:
    TfrmPrincipal(const TInstallSettings& settings, TDialogs& dialogs, TAutostartEntry& autostart,
                  TTimerPeriods periods = {});
    ~TfrmPrincipal() override;

    // The most recent lines the log panel keeps; older ones go as new ones come.
    static constexpr int MaxLogLines = 5000;

    // The data module is made after the window; the timers do nothing until it is set.
    void SetDataModule(TDmdados* dm) noexcept { FDm = dm; }
    TEngineThread& Engine() noexcept { return FEngine; }

    // The engine's window; callable from the engine's thread.
    void AppendLog(const std::u16string& line) override;
    void SetProgressMax(int maximum) override;
    void StepProgress() override;
    void ProcessMessages() override;
    bool StopRequested() const override { return FEnding || FGiveWay; }
    // The guards of a run.
    bool RunAllowed() const override;
    void RunStarting() override;
    void RunFinished() override;

    // Handlers.
    void TcheckConexaoTimer();
    void Get_Config_IntervaloSic();
    void TSincronizarTimer();
    void btSincronizarClick();
    void btSincAllClick();
    void btConfigClick();
    void SpeedButton1Click();   // to the tray
    void MinimizarClick();      // "Maximizar"
    void MenuItem1Click();      // "Fechar Aplicação"
    void MenuItem2Click();      // "Iniciar Junto com Windows"
    void TrayIcon1DblClick();   // also what a second launch asks for

    // The program is to end ("Fechar Aplicação", the window closed, SIGTERM, the session's
    // end): the timers stop, a run in progress stops at its next product boundary (what it
    // sent is recorded), and the event loop ends once the engine is free, or after the grace
    // when a statement waits on a silent cloud.
    void EndProgram();
    // What is left of the grace since the end began (all of it before).
    int EndGraceLeft() const;
    // Waits, at most ms (negative: no limit), for the engine's job to return, then closes both
    // connections; false when the job still runs. After the event loop.
    bool FinishEngine(int ms);
    // A run in progress stops at its next product boundary (the session may be ending, or
    // "Configuração" wants the record); the next run goes on from there.
    void StopRun() noexcept { FGiveWay = true; }

    // The code "Sinc-All" and "Configuração" want now: the installation's prefix and HHMM.
    std::u16string AccessCode() const;
    // The synchronisation period for TEMPO_SINCRO.
    static int SyncPeriod(int tempoSincro, int minuteMs);
    // The log panel's lines, in order.
    QStringList LogLines() const;

signals:
    // A run started by a button or the timer ended (a TRunOutcome).
    void RunEnded(int outcome);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void Reconnect();  // on the engine's thread
    void StartRun(bool full);
    void OpenConfigWhenFree();
    void BeginEnding();  // the timers stop and the grace starts, once
    void QuitWhenEngineFree();
    void OpenConfig();
    void ShowEngineError(std::exception_ptr error);
    bool OnWindowThread() const;
    void AskForCode();
    void BuildWindow();
    void BuildMenu();

    TInstallSettings FSettings;
    TDialogs& FDialogs;
    TAutostartEntry& FAutostart;
    TTimerPeriods FPeriods;
    TDmdados* FDm = nullptr;
    bool FLogStarted = false;    // the first line goes into the document's empty block
    bool FConfigAsked = false;   // "Configuração" waits for the engine
    std::atomic<bool> FEnding{false};
    std::atomic<bool> FGiveWay{false};  // the run in progress stops, the program goes on
    QElapsedTimer FEndingSince;

public:
    // The components, children of the window (declared parents first).
    QLabel Panel1{this};
    QToolButton SpeedButton1{&Panel1};
    QFrame Panel2{this};
    QPlainTextEdit MemoLog{this};
    QProgressBar ProgressBar1{this};
    QFrame Panel4{this};
    QLabel Image1{&Panel4};
    QToolButton btConfig{&Panel4};
    QPushButton btSincAll{&Panel4};
    QFrame PSenha{&Panel4};
    QLabel PSenhaHeader{&PSenha};
    QToolButton btFecharSenha{&PSenhaHeader};  // "X"
    QLineEdit EditSenha{&PSenha};
    QPushButton btSincronizar{&Panel4};
    QMenu PopupMenu1{this};
    QAction Minimizar{this};
    QAction MenuItem1{this};
    QAction N1{this};
    QAction MenuItem2{this};
    QSystemTrayIcon TrayIcon1{this};
    QTimer TcheckConexao{this};
    QTimer TSincronizar{this};
    QTimer LogRetention{this};

private:
    TWindowDragger FDragger{*this};
    // Last, so that it goes first: its job ends while everything it may post to is there.
    TEngineThread FEngine{this};
};

} // namespace vantrelo
