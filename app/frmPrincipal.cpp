/*
 * Builds the main tray window and drives the data module from it. A supervision timer reconnects
 * the cloud and local links when either is down, then arms the synchronisation timer from the
 * configuration record; clicks and ticks start synchronisation runs. All network work goes to the
 * one engine thread. The window's button and timers are the guards that keep one run at a time:
 * they are taken before a job is handed over and given back when its end arrives. Log and progress
 * calls from the engine's thread are posted back. Ending stops the timers, then exits once the
 * engine is free or a grace period runs out.
 */
#include "app/frmPrincipal.h"

#include <algorithm>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QThread>

#include "app/Artwork.h"
#include "app/frmConfig.h"
#include "platform/EndRequests.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/FormatSettings.h"
#include "sync/Dmdados.h"
#include "sync/LogFiles.h"

namespace vantrelo {
namespace {

// A timer's Enabled: switching on a running timer leaves its count alone.
void SetEnabled(QTimer& timer, bool enabled) {
    // Example: a 60 s timer with 20 s left, switched on again, still fires in 20 s.
    if (!enabled) timer.stop();
    else if (!timer.isActive()) timer.start();
}

std::u16string Stamp() { return DateTimeToStr(Now()); }

QString Q(const char16_t* text) { return QString::fromStdU16String(text); }

const char16_t* const InformeASenha = u"Informe a Senha";

// On the engine's thread the run finds the window's guards taken already: the window took
// them before it handed the run over and gives them back when the run's end comes back.
class TTakenControls : public TSyncControls {
public:
    // All three are empty because the window's own versions touch its button and timers, which
    // belong to the window's thread.
    bool RunAllowed() const override { return true; }
    void RunStarting() override {}
    void RunFinished() override {}
};

} // namespace

TfrmPrincipal::TfrmPrincipal(const TInstallSettings& settings, TDialogs& dialogs, TAutostartEntry& autostart,
                             TTimerPeriods periods)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint),
      FSettings(settings),
      FDialogs(dialogs),
      FAutostart(autostart),
      FPeriods(periods) {
    BuildWindow();
    BuildMenu();

    TcheckConexao.setObjectName("TcheckConexao");
    TcheckConexao.setInterval(FPeriods.SupervisionMs);
    TSincronizar.setObjectName("TSincronizar");
    TSincronizar.setInterval(FPeriods.FirstSyncMs);
    connect(&TcheckConexao, &QTimer::timeout, this, [this] { Guarded(FDialogs, [this] { TcheckConexaoTimer(); }); });
    connect(&TSincronizar, &QTimer::timeout, this, [this] { Guarded(FDialogs, [this] { TSincronizarTimer(); }); });
    // Supervision starts with the window; the synchronisation timer waits for a supervision step
    // to start it.
    TcheckConexao.start();
    LogRetention.setObjectName("LogRetention");
    LogRetention.setInterval(FPeriods.LogRetentionMs);
    connect(&LogRetention, &QTimer::timeout, this,
            [this] { Guarded(FDialogs, [this] { RemoveOldLogFiles(FSettings.LogRetentionDays); }); });
    LogRetention.start();

    FormCreate();
}

TfrmPrincipal::~TfrmPrincipal() = default;

void TfrmPrincipal::BuildWindow() {
    using namespace shell;
    setObjectName("frmPrincipal");
    setWindowTitle(Q(u"Vantrelo  Q.V Local x Nuvem"));
    setWindowIcon(artwork::AppIcon());
    setFixedSize(486, 316);
    Paint(*this, FormGrey);

    const int inner = width() - 2 * BorderWidth;
    const int middle = height() - 2 * BorderWidth - 2 * BarHeight;
    const int top = BorderWidth + BarHeight;

    Panel1.setObjectName("Panel1");
    SpeedButton1.setObjectName("SpeedButton1");
    Panel2.setObjectName("Panel2");
    BuildBars(*this, Panel1, Q(u"    Q.V Cloud | Vantrelo"), SpeedButton1, artwork::HideGlyph(), Panel2);
    FDragger.Watch(Panel1);
    connect(&SpeedButton1, &QToolButton::clicked, this, [this] { Guarded(FDialogs, [this] { SpeedButton1Click(); }); });

    Panel4.setObjectName("Panel4");
    Panel4.setGeometry(BorderWidth + inner - 109, top, 109, middle);
    Panel4.setFrameStyle(QFrame::Box | QFrame::Plain);
    Panel4.setLineWidth(1);
    Paint(Panel4, ButtonFace);

    MemoLog.setObjectName("MemoLog");
    MemoLog.setGeometry(BorderWidth, top, inner - 109, middle);
    MemoLog.setFrameShape(QFrame::NoFrame);
    MemoLog.setReadOnly(true);  // only the program writes the log
    // Months in the tray: the panel keeps the latest lines, so memory and appending stay flat.
    MemoLog.setMaximumBlockCount(MaxLogLines);
    MemoLog.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoLog.setFont(Font("Arial", 13));
    Paint(MemoLog, ButtonFace, Blue);

    ProgressBar1.setObjectName("ProgressBar1");
    ProgressBar1.setGeometry(32, 230, 292, 20);
    // Range 0..0 shows a busy bar until SetProgressMax gives a count.
    ProgressBar1.setRange(0, 0);
    ProgressBar1.setValue(0);
    ProgressBar1.setTextVisible(false);
    ProgressBar1.hide();

    // The side panel's children are placed from the inside of its border.
    const QPoint in = Panel4.contentsRect().topLeft();
    // Offset by the panel's one-pixel frame: btConfig at (0, 8) lands at (1, 9) inside Panel4.
    auto place = [&](QWidget& w, int left, int topOffset, int wd, int ht) { w.setGeometry(in.x() + left, in.y() + topOffset, wd, ht); };

    Image1.setObjectName("Image1");
    Image1.setGeometry(Panel4.contentsRect());
    Image1.setScaledContents(true);
    Image1.setPixmap(artwork::SidePicture(Panel4.contentsRect().size()));
    // A right click on the picture opens the tray's menu; the dragger passes that press on so the
    // request still arrives.
    Image1.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&Image1, &QLabel::customContextMenuRequested, this, [this](const QPoint& at) { PopupMenu1.popup(Image1.mapToGlobal(at)); });
    FDragger.Watch(Image1);

    btConfig.setObjectName("btConfig");
    place(btConfig, 0, 8, 106, 24);
    btConfig.setText(Q(u"Configuração"));
    btConfig.setIcon(artwork::ConfigGlyph());
    btConfig.setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    btConfig.setAutoRaise(true);
    btConfig.setFont(Font("Arial Narrow", 11, true));
    Paint(btConfig, ButtonFace, Maroon);
    btConfig.setAutoFillBackground(false);
    connect(&btConfig, &QToolButton::clicked, this, [this] { Guarded(FDialogs, [this] { btConfigClick(); }); });

    btSincAll.setObjectName("btSincAll");
    place(btSincAll, 6, 36, 90, 33);
    btSincAll.setText(Q(u"Sinc-All"));
    btSincAll.setFont(Font("Arial", 13));
    Paint(btSincAll, ButtonFace, Navy);
    btSincAll.setAutoFillBackground(false);
    connect(&btSincAll, &QPushButton::clicked, this, [this] { Guarded(FDialogs, [this] { btSincAllClick(); }); });

    PSenha.setObjectName("PSenha");
    place(PSenha, 6, 74, 90, 41);
    PSenha.setFrameShape(QFrame::NoFrame);
    Paint(PSenha, ButtonFace);
    PSenhaHeader.setObjectName("PSenhaHeader");
    PSenhaHeader.setGeometry(0, 0, 90, 17);
    PSenhaHeader.setTextFormat(Qt::PlainText);
    PSenhaHeader.setText(Q(u"Senha"));
    PSenhaHeader.setFont(Font("Arial", 13, true));
    Paint(PSenhaHeader, SenhaRed, White);
    btFecharSenha.setObjectName("btFecharSenha");
    // At the header's right end: 90 - 14 = 76.
    btFecharSenha.setGeometry(90 - 14, 0, 14, 17);
    btFecharSenha.setText(Q(u"X"));
    btFecharSenha.setAutoRaise(true);
    btFecharSenha.setFont(Font("Arial", 11, true));
    Paint(btFecharSenha, SenhaRed, White);
    connect(&btFecharSenha, &QToolButton::clicked, this, [this] { PSenha.hide(); });
    EditSenha.setObjectName("EditSenha");
    // At the bottom of the 41-high panel, under the 17-high header: y = 41 - 21 = 20.
    EditSenha.setGeometry(0, 41 - 21, 90, 21);
    EditSenha.setEchoMode(QLineEdit::Password);
    MaskWithHash(EditSenha);
    PSenha.hide();

    btSincronizar.setObjectName("btSincronizar");
    place(btSincronizar, 6, 212, 90, 41);
    btSincronizar.setText(Q(u"Sincronizar"));
    btSincronizar.setIcon(artwork::SyncGlyph());
    btSincronizar.setFont(Font("Arial", 13));
    Paint(btSincronizar, ButtonFace, Navy);
    btSincronizar.setAutoFillBackground(false);
    connect(&btSincronizar, &QPushButton::clicked, this, [this] { Guarded(FDialogs, [this] { btSincronizarClick(); }); });

    Image1.lower();  // the picture lies under the buttons
}

void TfrmPrincipal::BuildMenu() {
    PopupMenu1.setObjectName("PopupMenu1");
    Minimizar.setObjectName("Minimizar");
    Minimizar.setText(Q(u"Maximizar"));
    // Ctrl+M runs MinimizarClick, which shows the window and hides the tray icon.
    Minimizar.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    MenuItem1.setObjectName("MenuItem1");
    MenuItem1.setText(Q(u"Fechar Aplicação"));
    MenuItem1.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    N1.setObjectName("N1");
    N1.setSeparator(true);
    MenuItem2.setObjectName("MenuItem2");
    MenuItem2.setText(Q(u"Iniciar Junto com Windows"));
    PopupMenu1.addAction(&Minimizar);
    PopupMenu1.addAction(&MenuItem1);
    PopupMenu1.addAction(&N1);
    PopupMenu1.addAction(&MenuItem2);
    addAction(&Minimizar);  // the shortcuts also work in the window
    addAction(&MenuItem1);
    connect(&Minimizar, &QAction::triggered, this, [this] { Guarded(FDialogs, [this] { MinimizarClick(); }); });
    connect(&MenuItem1, &QAction::triggered, this, [this] { Guarded(FDialogs, [this] { MenuItem1Click(); }); });
    connect(&MenuItem2, &QAction::triggered, this, [this] { Guarded(FDialogs, [this] { MenuItem2Click(); }); });

    TrayIcon1.setObjectName("TrayIcon1");
    TrayIcon1.setIcon(artwork::AppIcon());
    TrayIcon1.setToolTip(Q(u"Vantrelo Local x Nuvem"));
    // The tray and the side picture open this same menu.
    TrayIcon1.setContextMenu(&PopupMenu1);
    connect(&TrayIcon1, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Only a double click opens the window; other activations are left to the menu.
        if (reason == QSystemTrayIcon::DoubleClick) Guarded(FDialogs, [this] { TrayIcon1DblClick(); });
    });
    TrayIcon1.show();
}

void TfrmPrincipal::FormCreate() {
    ForceLogFolder(*this);  // the data module's log files go there
    RemoveOldLogFiles(FSettings.LogRetentionDays);
}

// ---- the engine's window -------------------------------------------------------------

bool TfrmPrincipal::OnWindowThread() const { return QThread::currentThread() == thread(); }

void TfrmPrincipal::AppendLog(const std::u16string& line) {
    // During a run this is called on the engine's thread. The line is copied into a queued call,
    // and queued calls run in the order posted, so log lines keep their order.
    if (!OnWindowThread()) {
        QMetaObject::invokeMethod(this, [this, line] { AppendLog(line); }, Qt::QueuedConnection);
        return;
    }
    // One edit: the line is laid out when it is shown, not for the cursor's sake as well (that
    // layout would stay with the line, some kilobytes each, for as long as the line is kept).
    QTextCursor cursor(MemoLog.document());
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::End);
    // No new block before the first line: an empty document's single block takes it.
    if (FLogStarted) cursor.insertBlock();
    cursor.insertText(QString::fromStdU16String(line));
    cursor.endEditBlock();
    FLogStarted = true;
    // Scrolled to the end after each line, so the newest line stays in view.
    MemoLog.verticalScrollBar()->setValue(MemoLog.verticalScrollBar()->maximum());
}

QStringList TfrmPrincipal::LogLines() const {
    QStringList lines;
    // An unused document still has one empty block; without this check it would come back as one
    // empty line.
    if (!FLogStarted) return lines;
    for (QTextBlock block = MemoLog.document()->firstBlock(); block.isValid(); block = block.next()) lines << block.text();
    return lines;
}

void TfrmPrincipal::SetProgressMax(int maximum) {
    if (!OnWindowThread()) {
        QMetaObject::invokeMethod(this, [this, maximum] { SetProgressMax(maximum); }, Qt::QueuedConnection);
        return;
    }
    // A negative count becomes 0, which turns the bar back into a busy indicator.
    ProgressBar1.setRange(0, std::max(0, maximum));
    ProgressBar1.setValue(0);
}

void TfrmPrincipal::StepProgress() {
    if (!OnWindowThread()) {
        QMetaObject::invokeMethod(this, [this] { StepProgress(); }, Qt::QueuedConnection);
        return;
    }
    // Capped at the maximum, so extra steps leave a full bar; with range 0..0 the value stays 0.
    ProgressBar1.setValue(std::min(ProgressBar1.value() + 1, ProgressBar1.maximum()));
}

// On the engine's thread there is nothing to let run: this thread keeps its own event loop.
void TfrmPrincipal::ProcessMessages() {
    if (OnWindowThread()) QCoreApplication::processEvents();
}

// The Sincronizar button serves as the run flag: it is off from RunStarting to RunFinished.
bool TfrmPrincipal::RunAllowed() const { return btSincronizar.isEnabled(); }

void TfrmPrincipal::RunStarting() {
    btSincronizar.setEnabled(false);
    SetEnabled(TcheckConexao, false);
}

void TfrmPrincipal::RunFinished() {
    btSincronizar.setEnabled(true);
    // A run ends with the sync timer off; the next supervision step starts it again from the
    // record.
    SetEnabled(TSincronizar, false);
    SetEnabled(TcheckConexao, true);
}

// ---- timers and buttons ---------------------------------------------------------------

void TfrmPrincipal::Reconnect() {
    // Runs on the engine's thread. Each link is restored only when it is down, the cloud first.
    if (!FDm->BaseCloud.Connected()) {
        AppendLog(u"");
        if (FDm->GetServidor_Cloud()) AppendLog(u"Conectado no Servidor Cloud " + Stamp());
    }
    if (!FDm->BaseLocal.Connected()) {
        FDm->GetDadosEmpresa_ConfgLocal();
        AppendLog(u"");
        FDm->BaseLocal.Connect();
        // Logged only after Connect returns; a throwing Connect skips this line, and the step's
        // failure is logged instead.
        AppendLog(u"Conectando no Servidor Local " + Stamp());
    }
}

void TfrmPrincipal::TcheckConexaoTimer() {
    // Skipped with no data module, while ending, or while a job holds the engine; the timer keeps
    // running, so the next tick tries again.
    if (!FDm || FEnding || FEngine.Busy()) return;
    // Called on either thread; AppendLog posts itself to the window when needed.
    auto failed = [this](const Exception& e) {
        AppendLog(u"");
        AppendLog(u"Houve erro " + Stamp());
        AppendLog(e.Message());
    };
    // Runs on the window's thread only, directly or from the job's end: it resumes supervision
    // unless ending, then arms synchronisation.
    auto arm = [this, failed] {
        SetEnabled(TcheckConexao, !FEnding);
        try {
            Get_Config_IntervaloSic();
        } catch (const Exception& e) {
            failed(e);
        }
    };
    // Both links are up: no engine work is needed, and the step ends here.
    if (FDm->BaseCloud.Connected() && FDm->BaseLocal.Connected()) {
        arm();
        return;
    }
    // Reconnecting waits on the network: on the engine's thread, with supervision stopped. It
    // comes back however the step ends, also when an error that is not the program's own (out
    // of memory) goes on to the error box.
    SetEnabled(TcheckConexao, false);
    // True only when Reconnect returned; a logged program error leaves it false, so
    // synchronisation is not armed.
    auto reconnected = std::make_shared<bool>(false);
    FEngine.Start(
        [this, reconnected, failed] {
            try {
                Reconnect();
                *reconnected = true;
            } catch (const Exception& e) {
                failed(e);
            }
        },
        [this, reconnected, arm](std::exception_ptr error) {
            // Three endings: an error that left the job is shown after supervision is back; a good
            // reconnect arms; a logged failure only resumes supervision.
            if (error) {
                SetEnabled(TcheckConexao, !FEnding);
                ShowEngineError(error);
            } else if (*reconnected) {
                arm();
            } else {
                SetEnabled(TcheckConexao, !FEnding);
            }
        });
}

int TfrmPrincipal::SyncPeriod(int tempoSincro, int minuteMs) {
    // From 2 to 11 the minutes are multiplied; any other value, 1 included, gives one minute.
    // Example: 5 with 60000 gives 300000; 0 or 12 give 60000.
    return tempoSincro >= 2 && tempoSincro <= 11 ? tempoSincro * minuteMs : minuteMs;
}

void TfrmPrincipal::Get_Config_IntervaloSic() {
    if (!FDm) return;
    // Only when TEMPO_SIMNAO is 1 and the timer is idle; a running timer keeps its count, so each
    // supervision step does not put the run off again.
    if (FDm->sqlConfigLocal.FieldByName(u"TEMPO_SIMNAO").AsInteger() != 1 || TSincronizar.isActive()) return;
    TSincronizar.stop();
    TSincronizar.setInterval(SyncPeriod(FDm->sqlConfigLocal.FieldByName(u"TEMPO_SINCRO").AsInteger(), FPeriods.MinuteMs));
    TSincronizar.start();
}

void TfrmPrincipal::TSincronizarTimer() { btSincronizarClick(); }

void TfrmPrincipal::btSincronizarClick() { StartRun(false); }

void TfrmPrincipal::StartRun(bool full) {
    // No run, and no RunEnded, while ending or without a data module.
    if (!FDm || FEnding) return;
    // A run in progress: a tick or a click does nothing (the run writes the time of the last
    // synchronisation when it ends, whatever "Sinc-All" would have written before).
    if (!RunAllowed()) {
        emit RunEnded(int(TRunOutcome::Busy));
        return;
    }
    // A reconnect or a test of the connection has the engine: the run follows it.
    if (FEngine.Busy()) {
        // The kind of run is kept, so a Sinc-All waiting behind a reconnect still runs in full.
        FEngine.WhenFree(this, [this, full] { Guarded(FDialogs, [&] { StartRun(full); }); });
        return;
    }
    // The guards are taken here, before the job is handed over; TTakenControls leaves them alone
    // on the engine's thread.
    RunStarting();
    // Each run starts with the give-way flag clear.
    FGiveWay = false;
    // Stays Failed unless the run returns an outcome; an exception out of the run leaves it so.
    auto outcome = std::make_shared<TRunOutcome>(TRunOutcome::Failed);
    FEngine.Start(
        [this, full, outcome] {
            TTakenControls taken;
            *outcome = full ? RunFullResynchronisation(*FDm, taken) : RunSynchronisation(*FDm, taken);
        },
        [this, outcome](std::exception_ptr error) {
            // The guards come back before RunEnded is emitted. While ending, supervision is
            // stopped again, since RunFinished switched it on.
            RunFinished();
            if (FEnding) SetEnabled(TcheckConexao, false);
            if (error) ShowEngineError(error);
            // Inside Guarded, so a listener that throws is reported in the dialogs.
            Guarded(FDialogs, [&] { emit RunEnded(int(*outcome)); });
        });
}

void TfrmPrincipal::ShowEngineError(std::exception_ptr error) {
    // Rethrown inside Guarded, so an engine error is reported the same way as an error from a
    // click.
    Guarded(FDialogs, [&] { std::rethrow_exception(error); });
}

// Built from the prefix and the current time when it is called, so each click compares against a
// fresh code.
std::u16string TfrmPrincipal::AccessCode() const { return FSettings.AccessPrefix + FormatDateTime(u"hhnn", Now()); }

void TfrmPrincipal::AskForCode() {
    PSenha.show();
    EditSenha.setFocus();
}

void TfrmPrincipal::btSincAllClick() {
    if (EditSenha.text().isEmpty()) {
        FDialogs.ShowMessage(InformeASenha);
        AskForCode();
        return;
    }
    // A matching code starts a full resynchronisation, through the same guards as a normal run.
    if (EditSenha.text().toStdU16String() == AccessCode()) {
        StartRun(true);
        return;
    }
    AskForCode();
    FDialogs.ShowMessage(InformeASenha);
}

void TfrmPrincipal::btConfigClick() {
    // Only the exact current code opens the configuration; an empty box fails the same check.
    if (EditSenha.text().toStdU16String() != AccessCode()) {
        AskForCode();
        FDialogs.ShowMessage(InformeASenha);
        return;
    }
    OpenConfigWhenFree();
}

void TfrmPrincipal::OpenConfigWhenFree() {
    if (!FDm || FEnding) return;
    if (!FEngine.Busy()) {
        OpenConfig();
        return;
    }
    // The window is bound to the configuration record, which the engine is using: it opens when
    // the engine is free. A run in progress gives way at its next product boundary (what it sent
    // is recorded; the next run goes on from there), a reconnect ends within its time-out.
    if (!RunAllowed()) StopRun();
    // Clicks while a wait is pending add no second waiter and no second override cursor.
    if (std::exchange(FConfigAsked, true)) return;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    FEngine.WhenFree(this, [this] {
        FConfigAsked = false;
        QGuiApplication::restoreOverrideCursor();
        // Opened from the event loop, not from inside the end of the engine's job.
        QTimer::singleShot(0, this, [this] { Guarded(FDialogs, [this] { OpenConfigWhenFree(); }); });
    });
}

void TfrmPrincipal::OpenConfig() {
    // Both timers stop while the modal dialog runs its own event loop.
    SetEnabled(TcheckConexao, false);
    SetEnabled(TSincronizar, false);
    // Supervision comes back however the window ends.
    struct TResume {
        TfrmPrincipal& Window;
        ~TResume() {
            // Supervision comes back only when no run holds the guards and the program is not
            // ending; synchronisation waits for the next supervision step to arm it.
            if (Window.RunAllowed() && !Window.FEnding) SetEnabled(Window.TcheckConexao, true);
        }
    } resume{*this};
    // A new dialog for each opening, destroyed when exec returns.
    TfrmConfig config(*FDm, FDialogs, FEngine);
    config.exec();
}

// ---- window commands ------------------------------------------------------------------

void TfrmPrincipal::showEvent(QShowEvent* event) {
    move(shell::BottomRightPlacement(*this));
    QWidget::showEvent(event);
}

void TfrmPrincipal::closeEvent(QCloseEvent* event) {
    // Closed by the system (Alt+F4, log-off): the program ends.
    event->accept();
    // The program does not end here: it ends when the engine is free or the grace period runs out.
    EndProgram();
}

void TfrmPrincipal::SpeedButton1Click() {
    // Hidden to the tray; the icon is shown so the window can be opened again.
    hide();
    TrayIcon1.show();
}

void TfrmPrincipal::MinimizarClick() {
    show();
    TrayIcon1.hide();
}

void TfrmPrincipal::TrayIcon1DblClick() {
    TrayIcon1.hide();
    showNormal();
    raise();
    activateWindow();
}

void TfrmPrincipal::MenuItem1Click() { EndProgram(); }

void TfrmPrincipal::BeginEnding() {
    // The clock starts on the first call only, so later calls do not lengthen the grace.
    if (!FEnding.exchange(true)) FEndingSince.start();
    TcheckConexao.stop();
    TSincronizar.stop();
    LogRetention.stop();
}

void TfrmPrincipal::EndProgram() {
    BeginEnding();
    // Exits when the remaining grace runs out, free engine or not; a second call 2 s after the
    // first schedules its exit 2 s sooner.
    QTimer::singleShot(EndGraceLeft(), this, [] { QCoreApplication::exit(0); });
    // Or sooner, once the engine is free.
    QuitWhenEngineFree();
}

void TfrmPrincipal::QuitWhenEngineFree() {
    // Asked again after each job's end, since a waiter ahead of it may have started another job.
    if (FEngine.Busy()) FEngine.WhenFree(this, [this] { QuitWhenEngineFree(); });
    else QCoreApplication::exit(0);
}

int TfrmPrincipal::EndGraceLeft() const {
    if (!FEndingSince.isValid()) return EndGraceMs;
    // Never negative: once the grace is over it returns 0, so the exit timer fires at once.
    return int(std::max<qint64>(0, EndGraceMs - FEndingSince.elapsed()));
}

bool TfrmPrincipal::FinishEngine(int ms) {
    BeginEnding();
    // On time-out nothing is closed and false is returned; the job may still be using the links.
    if (!FEngine.WaitForJob(ms)) return false;
    if (FDm) {
        try {
            // Cloud first; if that throws, the local link is left as it is.
            FDm->BaseCloud.Disconnect();
            FDm->BaseLocal.Disconnect();
        } catch (const Exception&) {
            // A link already gone: nothing left to close.
        }
    }
    return true;
}

void TfrmPrincipal::MenuItem2Click() {
    try {
        // Registers this executable under AutostartName; an Exception becomes a message, not an
        // error box.
        FAutostart.Register(AutostartName, ExecutablePath());
        FDialogs.ShowMessage(u"agora quando o computador iniciar este sistema será aberto automáticamente");
    } catch (const Exception& e) {
        FDialogs.ShowMessage(u"Erro: " + e.Message());
    }
}

} // namespace vantrelo
