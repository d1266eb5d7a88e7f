#include "app/EngineThread.h"

#include <chrono>

namespace vantrelo {

TEngineThread::TEngineThread(QObject* parent) : QObject(parent), FThread([this] { Loop(); }) {}

TEngineThread::~TEngineThread() {
    {
        std::lock_guard guard(FLock);
        FQuit = true;
    }
    FWake.notify_all();
    // The job ends first (its end, posted to this object, goes with it).
    FThread.join();
}

void TEngineThread::Start(std::function<void()> job, std::function<void(std::exception_ptr)> ended) {
    Q_ASSERT(!FBusy);
    FBusy = true;
    FEnded = std::move(ended);
    {
        std::lock_guard guard(FLock);
        FJob = std::move(job);
        FRunning = true;
    }
    FWake.notify_all();
}

void TEngineThread::Loop() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(FLock);
            FWake.wait(lock, [this] { return FJob || FQuit; });
            if (!FJob) return;
            job = std::move(FJob);
            FJob = nullptr;
        }
        std::exception_ptr error;
        try {
            job();
        } catch (...) {
            error = std::current_exception();
        }
        job = nullptr;  // what it holds goes on this thread, before its end is told
        // Queued after everything the job posted to the windows, so its log lines come first.
        QMetaObject::invokeMethod(this, [this, error] { JobEnded(error); }, Qt::QueuedConnection);
        {
            std::lock_guard guard(FLock);
            FRunning = false;
        }
        FJobDone.notify_all();
    }
}

void TEngineThread::JobEnded(std::exception_ptr error) {
    FBusy = false;
    if (auto ended = std::move(FEnded)) {
        FEnded = nullptr;
        ended(error);
    }
    // Those that waited, each once, as if asked now: one that starts a job makes the rest find
    // the engine taken, and each decides for itself whether to wait again.
    std::deque<TWaiting> waiting;
    waiting.swap(FWaiting);
    for (TWaiting& w : waiting)
        if (w.Context) w.Action();
}

void TEngineThread::WhenFree(QObject* context, std::function<void()> action) {
    if (FBusy) FWaiting.push_back({context, std::move(action)});
    else action();
}

bool TEngineThread::WaitForJob(int ms) {
    std::unique_lock lock(FLock);
    auto done = [this] { return !FRunning; };
    if (ms < 0) {
        FJobDone.wait(lock, done);
        return true;
    }
    return FJobDone.wait_for(lock, std::chrono::milliseconds(ms), done);
}

} // namespace vantrelo
