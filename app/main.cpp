// The tray program: one copy per user, started hidden with its tray icon.
#include <cstdlib>

#include <QSessionManager>

#include "app/Application.h"
#include "app/Artwork.h"
#include "app/Program.h"
#include "app/SingleInstance.h"
#include "platform/EndRequests.h"
#include "platform/Files.h"

using namespace vantrelo;

namespace {

// Demonstrations and tests shorten the minute of the synchronisation period
// (VANTRELO_MINUTE_MS); the shops' programs never set it.
TTimerPeriods Periods() {
    TTimerPeriods periods;
    bool ok = false;
    int minute = qEnvironmentVariableIntValue("VANTRELO_MINUTE_MS", &ok);
    if (ok && minute > 0) periods.MinuteMs = minute;
    return periods;
}

} // namespace

int main(int argc, char* argv[]) {
    // Before any thread starts: SIGTERM and SIGINT must reach us, not the database client.
    WatchEndRequests();
    TMessageBoxDialogs dialogs;
    TApplication app(argc, argv, dialogs);
    QApplication::setWindowIcon(artwork::AppIcon());

    TSingleInstance instance(TSingleInstance::KeyFor(QString::fromStdU16String(ExecutablePath())));
    if (instance.HandOver()) return 0;

    std::optional<TInstallSettings> settings = LoadProgramSettings(dialogs, TInstallSettings::DefaultPath());
    if (!settings) return 1;
    TProgram program(dialogs, *settings, MakeSystemAutostart(), Periods());
    if (!program.Start()) return 1;
    TfrmPrincipal& window = *program.frmPrincipal();
    QObject::connect(&instance, &TSingleInstance::Activated, &window, [&window] { window.TrayIcon1DblClick(); });
    // A desktop without a notification area could not reach a hidden window.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) window.MinimizarClick();

    OnEndRequest([&window] { QMetaObject::invokeMethod(&window, [&window] { window.EndProgram(); }, Qt::QueuedConnection); });
    // The session may be ending (WM_QUERYENDSESSION; it can still be called off): a run in
    // progress stops at its next product. When it does end (WM_ENDSESSION) the process is
    // killed soon after the event loop is told to quit, so the end is finished right there.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &window, [&window](QSessionManager&) { window.StopRun(); });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &window, [&window] { window.FinishEngine(window.EndGraceLeft()); });

    int code = QApplication::exec();
    // A statement still waiting on a silent cloud after the grace: end without it, as the
    // system would a moment later.
    if (!window.FinishEngine(0)) std::_Exit(code);
    return code;
}
