#pragma once
// The thread the data module works on, so that the windows go on answering while it waits on
// the network: a reconnect, a synchronisation run, a test of the cloud connection. One job at a
// time; its end is handled back on the windows' thread. The data module has one user at a
// time: the windows touch it only while the engine is free (Busy() false), and whoever wants
// it while a job runs waits for that job with WhenFree.
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#include <QObject>
#include <QPointer>

namespace vantrelo {

class TEngineThread : public QObject {
    Q_OBJECT
public:
    explicit TEngineThread(QObject* parent = nullptr);
    ~TEngineThread() override;  // waits for the job in progress

    // From Start until the job's end has been handled on the windows' thread.
    bool Busy() const noexcept { return FBusy; }

    // Runs `job` on the engine's thread; then, back on this object's thread, `ended` with what
    // the job let out (null when nothing). Only while the engine is free.
    void Start(std::function<void()> job, std::function<void(std::exception_ptr)> ended);

    // Runs `action` now when the engine is free; otherwise once the job in progress has ended,
    // in the order asked, as if asked then: an earlier one may have started a job, so each
    // checks Busy() itself. Dropped when `context` has gone by then. Actions must not raise.
    void WhenFree(QObject* context, std::function<void()> action);

    // Blocks the caller until the job in progress has returned (its end not yet handled), at
    // most `ms` milliseconds (negative: no limit); whether it has. For the end of the program.
    bool WaitForJob(int ms);

private:
    void Loop();
    void JobEnded(std::exception_ptr error);

    struct TWaiting {
        QPointer<QObject> Context;
        std::function<void()> Action;
    };

    bool FBusy = false;
    std::function<void(std::exception_ptr)> FEnded;
    std::deque<TWaiting> FWaiting;

    std::mutex FLock;
    std::condition_variable FWake, FJobDone;
    std::function<void()> FJob;  // the job handed over, until the thread takes it
    bool FRunning = false;       // a job handed over and not returned
    bool FQuit = false;
    std::thread FThread;
};

} // namespace vantrelo
