// The latency mode's link to the cloud: the tests' delaying proxy (TDelayProxy) as a program,
// on a free loopback port in front of the server. Every byte waits DELAY_MS in each direction,
// so a round trip costs twice that; the round trips the client makes are counted.
//   bench_sync_delay TARGET_HOST TARGET_PORT DELAY_MS
// Prints "ready PORT" once listening and "round_trips N" when stopped (SIGTERM or SIGINT).
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/providers/mysql/LoopbackPeers.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench_sync_delay TARGET_HOST TARGET_PORT DELAY_MS\n");
        return 2;
    }
    // The proxy's threads inherit the mask: the signals are taken here only.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    vantrelo::test::TDelayProxy proxy(argv[1], std::atoi(argv[2]), std::chrono::milliseconds(std::atoi(argv[3])));
    if (proxy.Port() == 0) {
        std::fprintf(stderr, "bench_sync_delay: cannot listen on loopback\n");
        return 1;
    }
    std::printf("ready %d\n", proxy.Port());
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stop, &signal);
    std::printf("round_trips %ld\n", proxy.RoundTrips());
    return 0;
}
