// Months on a shop's machine, in short: the synchronisation cycle driven by the window's own
// timers (periods shortened), over and over, with the cloud working and down by turns (its
// port refusing, connections dropped at once, a link that takes connections and never
// answers). Memory, open files and sockets stay level, the log panel keeps to its bound, and
// every product changed meanwhile is in the cloud at the end.
//
// VANTRELO_SOAK_CYCLES sets the number of runs (scripts/soak.sh runs 10,000); without it the
// short form runs. The figures go to standard output.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <malloc.h>
#include <string>

#include <QTextDocument>
#include <QThreadPool>

#include <gtest/gtest.h>

#include "platform/CodePage.h"
#include "platform/FormatSettings.h"
#include "tests/app/AppTestSupport.h"
#include "tests/providers/mysql/LoopbackPeers.h"

namespace vantrelo::test {
namespace {

namespace fs = std::filesystem;

constexpr int ShortFormCycles = 200;
constexpr int Products = 60;

// A figure of /proc/self/status, in kB.
long StatusKb(const char* field) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::string(field).size() + 1);
    return -1;
}

struct TDescriptors {
    int Files = 0, Sockets = 0;
    std::string Targets;
    bool operator==(const TDescriptors& o) const { return Files == o.Files && Sockets == o.Sockets; }
};

TDescriptors OpenDescriptors() {
    // The toolkit's idle pool threads (each with its event dispatcher's descriptors) go after
    // half a minute; gone now, they are not counted on one side only.
    QThreadPool::globalInstance()->waitForDone();
    TDescriptors d;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd", error)) {
        ++d.Files;
        std::error_code ignored;
        std::string target = fs::read_symlink(entry.path(), ignored).string();
        d.Sockets += target.rfind("socket:", 0) == 0;
        d.Targets += target + " ";
    }
    return d;
}

// The state of the cloud for a cycle: two working, two down, and so on, the ways of being down
// taking turns. Down for two runs, the supervision also meets it between them (the first failed
// run leaves the cloud disconnected), as in a real outage.
enum TCloudState { csWorking, csRefused, csDropped, csStalled };
const char* const StateNames[] = {"working", "refused", "dropped", "stalled"};

TCloudState StateFor(int cycle) {
    if (cycle / 2 % 2 == 0) return csWorking;
    return TCloudState(1 + cycle / 4 % 3);
}

TEST(Soak, TheCycleGoesOnWithTheCloudComingAndGoing) {
    const char* asked = std::getenv("VANTRELO_SOAK_CYCLES");
    const int cycles = asked && std::atoi(asked) > 0 ? std::atoi(asked) : ShortFormCycles;
    const int warmUp = std::max(1, cycles / 10);  // memory's reference is taken after these
    VANTRELO_START_SHOP(s, TTimerPeriods{5, 5000, 5});
    TFaultProxy proxy(s.Shop().MySql().Host, s.Shop().MySql().Port);
    for (int code = 1; code <= Products; ++code) s.Shop().AddLocalProduct(code, u"v0", Now());
    s.Shop().PointConfigAtCloud(1, proxy.Port());
    s.Settings().CloudReadTimeout = 1;
    s.Restart();
    TfrmPrincipal& w = s.Window();
    s.Dm().BaseCloud.ProviderOptions().Add(u"MySQL.ConnectionTimeout=1");
    // The panel as after a long while: full, of lines as long as the cycle's own.
    for (int i = 0; i < TfrmPrincipal::MaxLogLines; ++i)
        w.AppendLog(u"DataBaseErro: Can't connect to MySQL server on '127.0.0.1' (" + IntToStr(i) + u") " + std::u16string(40, u'.'));

    auto setCloud = [&](TCloudState state) {
        proxy.SetListening(state != csRefused);
        proxy.Arm(state == csDropped ? TFaultProxy::fDrop : state == csStalled ? TFaultProxy::fStall : TFaultProxy::fNone);
    };
    int cycle = 0, changed = 0, overBound = 0, completedWorking = 0;
    std::map<std::pair<int, TRunOutcome>, int> outcomesByState;
    long hwmAfterWarmUp = 0, rssAfterWarmUp = 0;
    TDescriptors atStart;
    auto started = std::chrono::steady_clock::now();
    // Counted, not listed: the timer's ticks during the runs come by the hundred thousand.
    QObject::connect(&w, &TfrmPrincipal::RunEnded, &w, [&](int outcome) {
        TRunOutcome o = TRunOutcome(outcome);
        if (o == TRunOutcome::Busy) return;  // a tick during a run
        TCloudState state = StateFor(cycle);
        ++outcomesByState[{state, o}];
        completedWorking += state == csWorking && o == TRunOutcome::Completed;
        overBound += w.MemoLog.document()->blockCount() > TfrmPrincipal::MaxLogLines;
        if (cycle == 0) atStart = OpenDescriptors();
        if (cycle + 1 == warmUp) {
            hwmAfterWarmUp = StatusKb("VmHWM:");
            rssAfterWarmUp = StatusKb("VmRSS:");
        }
        if ((cycle + 1) % warmUp == 0) {
            std::printf("soak: after %d cycles: peak %ld kB, resident %ld kB, heap in use %zu kB\n", cycle + 1,
                        StatusKb("VmHWM:"), StatusKb("VmRSS:"), mallinfo2().uordblks / 1024);
            std::fflush(stdout);
        }
        if (++cycle >= cycles) return;
        // A product changed while the cloud is down goes with the next working cycle.
        ++changed;
        s.Shop().LocalExec(u"update estoque set EST_PRODUTO='v" + IntToStr(changed) +
                           u"', DATA_ALTERACAO=current_timestamp where EST_CODIGO=" + IntToStr(1 + changed % Products));
        setCloud(StateFor(cycle));
    });
    setCloud(StateFor(0));
    const int patienceMs = 60000 + cycles * 5000;
    bool finished = WaitFor([&] { return cycle >= cycles; }, patienceMs);
    // A last working cycle so that the cloud has everything, then the timers stop.
    setCloud(csWorking);
    int last = cycle;
    bool caughtUp = WaitFor([&] { return cycle > last && !w.Engine().Busy(); }, 60000);
    StopTimers(w);
    auto took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_TRUE(finished) << "cycles done: " << cycle;
    ASSERT_TRUE(caughtUp);

    // Lingering proxy links close within their poll.
    TDescriptors atEnd = OpenDescriptors();
    for (int i = 0; i < 200 && !(atEnd == atStart); ++i) {
        WaitFor([] { return false; }, 20);
        atEnd = OpenDescriptors();
    }
    long hwmAtEnd = StatusKb("VmHWM:"), rssAtEnd = StatusKb("VmRSS:");

    std::printf("soak: %d cycles in %.0f s (%.1f ms a cycle), %d products changed\n", cycles, took, took * 1000 / cycles,
                changed);
    for (const auto& [key, n] : outcomesByState)
        std::printf("soak:   %-8s cloud, outcome %d: %d runs\n", StateNames[key.first], int(key.second), n);
    std::printf("soak: peak memory %ld kB after %d cycles, %ld kB at the end (%+ld kB); resident %ld kB -> %ld kB\n",
                hwmAfterWarmUp, warmUp, hwmAtEnd, hwmAtEnd - hwmAfterWarmUp, rssAfterWarmUp, rssAtEnd);
    std::printf("soak: open descriptors %d (sockets %d) after the first cycle, %d (sockets %d) at the end\n", atStart.Files,
                atStart.Sockets, atEnd.Files, atEnd.Sockets);
    std::printf("soak: the panel holds %d lines (bound %d)\n", w.MemoLog.document()->blockCount(), TfrmPrincipal::MaxLogLines);
    std::fflush(stdout);

    EXPECT_LT(hwmAtEnd - hwmAfterWarmUp, 5 * 1024) << "peak memory grew";
    EXPECT_EQ(atEnd.Files, atStart.Files) << "at the start: " << atStart.Targets << "; at the end: " << atEnd.Targets;
    EXPECT_EQ(atEnd.Sockets, atStart.Sockets);
    EXPECT_EQ(overBound, 0);
    EXPECT_LE(w.MemoLog.document()->blockCount(), TfrmPrincipal::MaxLogLines);
    EXPECT_GE(completedWorking, cycles / 2 - 2) << "working cycles complete";
    for (auto state : {csRefused, csDropped, csStalled}) {
        int failed = 0;
        for (auto o : {TRunOutcome::CloudUnavailable, TRunOutcome::TransferFailed}) failed += outcomesByState[{state, o}];
        EXPECT_GT(failed, 0) << StateNames[state] << ": the runs saw the cloud down";
    }
    EXPECT_TRUE(s.Dialogs().Errors.empty()) << s.Dialogs().Errors.front();
    EXPECT_TRUE(AppDialogs().Errors.empty());

    // Every product as last changed, in the cloud.
    for (int code = 1; code <= Products; ++code)
        EXPECT_EQ(s.Shop().CloudValue(u"select prod_nome from produtos where prod_codigo=" + IntToStr(code)).AsString(),
                  s.Shop().LocalValue(u"select EST_PRODUTO from estoque where EST_CODIGO=" + IntToStr(code)).AsString())
            << code;
}

} // namespace
} // namespace vantrelo::test
