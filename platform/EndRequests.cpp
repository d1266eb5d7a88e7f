#include "platform/EndRequests.h"

#include <atomic>
#include <mutex>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <pthread.h>
#include <thread>
#endif

namespace vantrelo {
namespace {

std::atomic<bool> Requested{false};
std::mutex HandlerLock;
std::function<void()> Handler;

void Deliver() {
    Requested = true;
    std::function<void()> handler;
    {
        std::lock_guard guard(HandlerLock);
        handler = Handler;
    }
    if (handler) handler();
}

#ifdef _WIN32

BOOL WINAPI ConsoleEvent(DWORD type) {
    Deliver();
    // These end the process as soon as the handler returns: the program gets the grace to stop
    // its run and disconnect, and usually ends the process itself before it is over.
    if (type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT) ::Sleep(EndGraceMs);
    return TRUE;
}

#else

sigset_t EndSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&set, s);
    return set;
}

#endif

} // namespace

void WatchEndRequests() {
    static std::once_flag once;
    std::call_once(once, [] {
#ifdef _WIN32
        ::SetConsoleCtrlHandler(ConsoleEvent, TRUE);
#else
        const sigset_t set = EndSignals();
        pthread_sigmask(SIG_BLOCK, &set, nullptr);
        // Lives as long as the process; nothing to join at exit.
        std::thread([set] {
            for (;;) {
                int signal = 0;
                if (sigwait(&set, &signal) == 0) Deliver();
            }
        }).detach();
#endif
    });
}

void OnEndRequest(std::function<void()> handler) {
    {
        std::lock_guard guard(HandlerLock);
        Handler = handler;
    }
    if (Requested && handler) handler();
}

bool EndRequested() noexcept { return Requested; }

} // namespace vantrelo
