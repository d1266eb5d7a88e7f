// The system's request to end reaches the program's own thread, also when a library installs
// a handler of its own afterwards (the Firebird client does so for SIGINT and SIGTERM when it
// attaches).
#include <gtest/gtest.h>

#include "platform/EndRequests.h"

#ifndef _WIN32
#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace vantrelo {
namespace {

#ifndef _WIN32

std::atomic<bool> TheirHandlerRan{false};

bool WaitUntil(const std::atomic<int>& value, int atLeast) {
    for (int i = 0; i < 500 && value < atLeast; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return value >= atLeast;
}

// In a child of its own: the signals stay blocked for good in the process that watches.
// Returns a mask of the checks that failed.
int WatchInChild() {
    int failed = 0;
    WatchEndRequests();
    std::atomic<int> heard{0};
    OnEndRequest([&heard] { ++heard; });
    struct sigaction theirs {};
    theirs.sa_handler = [](int) { TheirHandlerRan = true; };
    sigaction(SIGTERM, &theirs, nullptr);
    sigaction(SIGINT, &theirs, nullptr);

    if (EndRequested()) failed |= 1;
    ::kill(::getpid(), SIGTERM);
    if (!WaitUntil(heard, 1) || !EndRequested()) failed |= 2;
    ::kill(::getpid(), SIGINT);
    if (!WaitUntil(heard, 2)) failed |= 4;
    if (TheirHandlerRan) failed |= 8;
    // A handler set after the request runs at once.
    std::atomic<int> late{0};
    OnEndRequest([&late] { ++late; });
    if (late != 1) failed |= 16;
    OnEndRequest(nullptr);
    return failed;
}

TEST(EndRequests, ReachUsWhateverHandlerIsInstalledAfter) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(WatchInChild());
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal: " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: requested before any signal, 2: SIGTERM not heard, 4: SIGINT not heard, "
                                         "8: the later handler ran, 16: a late handler did not run";
}

#endif

} // namespace
} // namespace vantrelo
