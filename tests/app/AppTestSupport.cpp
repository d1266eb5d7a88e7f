/*
 * Helpers that let the shell's tests drive the real program without blocking. TRecordingDialogs
 * turns message boxes into recorded UTF-8 lines, with an optional hook that runs while a box would
 * be open. WaitFor and the timer-stopping helpers pump the Qt event loop in short slices until a
 * condition holds. TResponsiveness measures how late timer ticks and posted events are handled,
 * and TOutcomes collects each run's outcome from the window's signal. TStartedShop owns a test
 * shop and the program started on it, and clears the test clock when it goes.
 */
#include "tests/app/AppTestSupport.h"

#include <algorithm>

#include <QCoreApplication>
#include <QImage>
#include <QElapsedTimer>
#include <QThread>

#include "platform/CodePage.h"
#include "platform/DateTime.h"

namespace vantrelo::test {

// The text is stored before the hook runs, and the hook receives that stored copy.
void TRecordingDialogs::ShowMessage(const std::u16string& text) {
    Messages.push_back(UnicodeToUtf8(text));
    if (OnMessage) OnMessage(Messages.back());
}

void TRecordingDialogs::ShowError(const std::u16string& text) { Errors.push_back(UnicodeToUtf8(text)); }

// One instance for the whole test program, made on first use.
TRecordingDialogs& AppDialogs() {
    static TRecordingDialogs dialogs;
    return dialogs;
}

// The condition is checked before the time, so one that already holds returns true even with a
// timeout of 0; each round handles events for up to 20 ms and then sleeps 2 ms.
bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

bool WaitForEngine(TfrmPrincipal& window, int timeoutMs) {
    return WaitFor([&] { return !window.Engine().Busy(); }, timeoutMs);
}

namespace {

// Stops the timers until the engine is free: the end of its job may start them again.
void StopUntilEngineFree(TfrmPrincipal& window, std::initializer_list<QTimer*> timers) {
    // The timers are stopped inside the condition on every round, so one that a job's end restarts
    // during processEvents is stopped again before the next check.
    bool idle = WaitFor([&] {
        for (QTimer* timer : timers) timer->stop();
        return !window.Engine().Busy();
    });
    if (!idle) ADD_FAILURE() << "the engine did not come free";
}

} // namespace

void StopSupervision(TfrmPrincipal& window) { StopUntilEngineFree(window, {&window.TcheckConexao}); }

void StopTimers(TfrmPrincipal& window) { StopUntilEngineFree(window, {&window.TcheckConexao, &window.TSincronizar}); }

TResponsiveness::TResponsiveness() {
    FSince.start();
    FTimer.setInterval(50);
    QObject::connect(&FTimer, &QTimer::timeout, this, [this] {
        qint64 now = FSince.elapsed();
        // Lateness beyond the 50 ms interval: ticks at 100 and 230 ms give 230 - 100 - 50 = 80 ms.
        FLongest = std::max(FLongest, now - FLastTick - 50);
        FLastTick = now;
        ++FTicks;
        // A queued call posted at each tick measures how long a posted event waits before the loop
        // handles it.
        QMetaObject::invokeMethod(this, [this, now] { FLongest = std::max(FLongest, FSince.elapsed() - now); },
                                  Qt::QueuedConnection);
    });
    FTimer.start();
}

// Each pixel counts when its summed red, green and blue differences are under 40: (10,10,10)
// against black sums to 30 and counts, while (20,20,0) sums to 40 and does not.
int PixelsNear(QWidget& widget, const QColor& colour) {
    QImage image = widget.grab().toImage();
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            QColor c = image.pixelColor(x, y);
            n += std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) + std::abs(c.blue() - colour.blue()) < 40;
        }
    return n;
}

std::vector<std::string> Lines(const QStringList& lines) {
    std::vector<std::string> r;
    for (const QString& l : lines) r.push_back(l.toStdString());
    return r;
}

// RunEnded carries the outcome as an int, which is converted back here.
TOutcomes::TOutcomes(TfrmPrincipal& window) {
    QObject::connect(&window, &TfrmPrincipal::RunEnded, &window, [this](int o) {
        List.push_back(TRunOutcome(o));
        if (OnEnd) OnEnd(TRunOutcome(o));
    });
}

// Only the time varies; the date is always 1 March 2024.
void FixClock(int hour, int minute, int second) {
    TDateTime at = EncodeDateTime(2024, 3, 1, hour, minute, second, 0);
    SetClockForTests([at] { return at; });
}

// Members are built in declaration order, so FShop exists before FSettings is read from it.
TStartedShop::TStartedShop(const TFirebirdServer& fb, const TMySqlServer& my, const std::string& name, TTimerPeriods periods)
    : FPeriods(periods), FShop(std::make_unique<TShop>(fb, my, name)), FSettings(FShop->Settings()) {
    Restart();
}

// The program goes first, so its shutdown still runs under the test clock.
TStartedShop::~TStartedShop() {
    FProgram.reset();
    SetClockForTests({});
}

// The old program is destroyed before the new one is made, so the two never exist at once;
// autostart points at a folder that does not exist.
void TStartedShop::Restart() {
    FProgram.reset();
    FProgram = std::make_unique<TProgram>(FDialogs, FSettings, std::make_unique<TXdgAutostart>(u"/nonexistent"),
                                          FPeriods);
    if (!FProgram->Start()) ADD_FAILURE() << "start-up failed: " << (FDialogs.Errors.empty() ? "" : FDialogs.Errors.back());
}

} // namespace vantrelo::test
