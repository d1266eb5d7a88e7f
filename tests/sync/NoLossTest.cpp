// The synchronisation under a chain of shops' conditions: clocks and time zones that differ,
// commits that come late, runs that overlap, products a side refuses, runs killed or left
// waiting on a cloud that stopped answering. Whatever happens, every change arrives once and
// nothing older is written over something newer.
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>
#include <sys/wait.h>

#include "platform/CodePage.h"
#include "platform/FormatSettings.h"
#include "tests/providers/mysql/LoopbackPeers.h"
#include "tests/sync/ShopFixture.h"

namespace vantrelo::test {
namespace {

// This machine's clock moved by some minutes, running on from now.
void ShiftClock(double minutes) {
    SetClockForTests({});
    TDateTime base = Now();
    auto started = std::chrono::steady_clock::now();
    SetClockForTests([=] {
        std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
        return TDateTime(base.Value + minutes / 1440 + elapsed.count() / 86400);
    });
}

class NoLoss : public ShopTest {
protected:
    // A second shop, downloading from this test's cloud.
    std::unique_ptr<TShop> DownloadingShop(const std::string& name) {
        auto shop = std::make_unique<TShop>(FShop->Firebird(), FShop->MySql(), name);
        shop->PointConfigAtCloud(2, 0, FShop->CloudDatabase());
        return shop;
    }
    TRunOutcome RunShop(TShop& shop, int readTimeout = 60) {
        TInstallSettings settings = shop.Settings();
        settings.OverlapMinutes = FOverlapMinutes;
        settings.CloudReadTimeout = readTimeout;
        TDmdados dm(FPanel, settings);
        EXPECT_FALSE(dm.CreationError());
        TFreeControls controls;
        return RunSynchronisation(dm, controls);
    }
    // Every product of a shop has exactly one opening stock movement, and every movement its product.
    static void ExpectOneMovementPerProduct(TShop& shop) {
        EXPECT_EQ(shop.LocalValue(u"select count(*) from estoque e where (select count(*) from Mov_Produtos m "
                                  u"where m.PROD_CODIGO = e.EST_CODIGO) <> 1").AsInteger(),
                  0);
        EXPECT_EQ(shop.LocalValue(u"select count(*) from Mov_Produtos m where not exists "
                                  u"(select 1 from estoque e where e.EST_CODIGO = m.PROD_CODIGO)").AsInteger(),
                  0);
    }
    std::vector<std::string> LogFiles() {
        std::vector<std::string> contents;
        for (const auto& entry : std::filesystem::directory_iterator(FShop->WorkDir() + "/logSic")) {
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            contents.push_back(text.str());
        }
        return contents;
    }
};

// The uploading shop in Manaus (UTC-4), the downloading one in São Paulo (UTC-3), the cloud
// on UTC, each runner with its own zone: a change made on either side of a run arrives.
TEST_F(NoLoss, ShopsInDifferentTimeZonesGetEveryChange) {
    auto down = DownloadingShop("tz_down");
    std::string upSettings = FShop->WriteSettingsFile(), downSettings = down->WriteSettingsFile();
    FShop->PointConfigAtCloud(1);
    auto run = [](TShop& shop, const std::string& settings, const char* zone) {
        TToolResult r = RunSyncTool(shop.WorkDir(), "--settings " + settings, std::string("TZ=") + zone);
        EXPECT_EQ(r.Exit, 0) << zone << "\n" << r.Out << r.Err;
    };
    // The till in Manaus stamps with its own clock.
    auto tillNow = [] { return TDateTime(Now().Value - 4.0 / 24); };

    run(*down, downSettings, "America/Sao_Paulo");  // nothing yet
    WriteFullProduct(FShop->Local(), true, 1, 1, tillNow());
    run(*FShop, upSettings, "America/Manaus");
    run(*down, downSettings, "America/Sao_Paulo");
    // Right after a run: a product stamped minutes in the past, and the first one changed again.
    WriteFullProduct(FShop->Local(), true, 2, 2, TDateTime(tillNow().Value - 5.0 / 1440));
    FShop->LocalExec(u"delete from estoque where EST_CODIGO=1");
    WriteFullProduct(FShop->Local(), true, 1, 3, TDateTime(tillNow().Value - 10.0 / 1440));
    run(*FShop, upSettings, "America/Manaus");
    run(*down, downSettings, "America/Sao_Paulo");

    EXPECT_EQ(CloudCodes(), (std::vector<int>{1, 2}));
    for (int code : {1, 2}) {
        SCOPED_TRACE(code);
        ExpectUploaded(FShop->Local(), FShop->Cloud(), code, std::nullopt);
        ExpectDownloaded(FShop->Cloud(), down->Local(), code, code == 1, std::nullopt);
    }
    ExpectOneMovementPerProduct(*down);
}

// Tills whose clocks are half an hour off the cloud's, either way, in either role.
TEST_F(NoLoss, TillClocksOffTheCloudsLoseNothing) {
    auto down = DownloadingShop("clock_down");
    FShop->PointConfigAtCloud(1);
    struct {
        const char* What;
        double Up, Down;  // minutes each till's clock is ahead of the cloud's
    } cases[] = {
        {"both tills behind", -30, -30},
        {"both tills ahead", 30, 30},
        {"the uploader behind, the downloader ahead", -30, 30},
        {"the uploader ahead, the downloader behind", 30, -30},
    };
    int code = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        ShiftClock(c.Down);
        ASSERT_EQ(RunShop(*down), TRunOutcome::Completed) << ::testing::PrintToString(Log());
        ShiftClock(c.Up);
        ++code;
        WriteFullProduct(FShop->Local(), true, code, code, Now());
        ASSERT_EQ(RunShop(*FShop), TRunOutcome::Completed);
        ShiftClock(c.Down);
        ASSERT_EQ(RunShop(*down), TRunOutcome::Completed);
        // Stamped minutes in the past right after a run.
        ShiftClock(c.Up);
        ++code;
        WriteFullProduct(FShop->Local(), true, code, code, TDateTime(Now().Value - 5.0 / 1440));
        ASSERT_EQ(RunShop(*FShop), TRunOutcome::Completed);
        ShiftClock(c.Down);
        ASSERT_EQ(RunShop(*down), TRunOutcome::Completed);
        for (int sent : {code - 1, code}) {
            SCOPED_TRACE(sent);
            ExpectUploaded(FShop->Local(), FShop->Cloud(), sent, std::nullopt);
            ExpectDownloaded(FShop->Cloud(), down->Local(), sent, false, std::nullopt);
        }
    }
    ExpectOneMovementPerProduct(*down);
}

// The retail system stamps a change, and its transaction commits only after two runs.
TEST_F(NoLoss, AChangeCommittedLongAfterItsStampIsSent) {
    FShop->CountWrites();
    FShop->AddLocalProduct(1, u"um", MinutesAgo(30));
    ASSERT_EQ(Run(1), TRunOutcome::Completed);

    TDbConnection till(u"Till");
    FShop->LocalDb().Configure(till, u"utf-8");
    till.SetLoginPrompt(false);
    till.StartTransaction();
    TDbQuery q;
    q.SetConnection(&till);
    q.SQL().SetText(u"update estoque set EST_PRODUTO='tarde', DATA_ALTERACAO=:d where EST_CODIGO=1");
    q.ParamByName(u"d").SetAsDateTime(MinutesAgo(10));
    q.ExecSQL();
    q.SQL().SetText(u"insert into estoque (EST_CODIGO, EST_PRODUTO, DATA_ALTERACAO) values (2, 'novo', :d)");
    q.ParamByName(u"d").SetAsDateTime(MinutesAgo(10));
    q.ExecSQL();

    int before = FShop->CloudWrites();
    for (int i = 0; i < 2; ++i) ASSERT_EQ(Run(1), TRunOutcome::Completed);
    EXPECT_EQ(FShop->CloudWrites(), before);
    till.Commit();
    ASSERT_EQ(Run(1), TRunOutcome::Completed);
    EXPECT_EQ(FShop->CloudWrites(), before + 2);
    EXPECT_EQ(CloudCodes(), (std::vector<int>{1, 2}));
    EXPECT_EQ(FShop->CloudValue(u"select prod_nome from produtos where prod_codigo=1").AsString(), u"tarde");
}

// A product transferred and unchanged since is not sent again, however the runs overlap, so
// a newer edit made on the other side meanwhile stays.
TEST_F(NoLoss, NothingIsTransferredTwiceAndNewerEditsOnTheOtherSideStay) {
    FShop->CountWrites();
    FShop->AddLocalProduct(1, u"um", MinutesAgo(1));
    // Stamps carry ten-thousandths of a second: the record must match them exactly.
    FShop->LocalExec(u"update estoque set DATA_ALTERACAO='2026-03-05 10:11:12.3456' where EST_CODIGO=1");
    FShop->AddLocalProduct(2, u"dois", MinutesAgo(0.5));
    ASSERT_EQ(Run(1), TRunOutcome::Completed);
    EXPECT_EQ(FShop->CloudWrites(), 2);

    FShop->CloudExec(u"update produtos set prod_nome='nuvem', data_alteracao=now() where prod_codigo=1");
    FShop->LocalExec(u"update estoque set EST_PRODUTO='dois novo', DATA_ALTERACAO=current_timestamp where EST_CODIGO=2");
    ASSERT_EQ(Run(1), TRunOutcome::Completed);
    ASSERT_EQ(Run(1), TRunOutcome::Completed);
    EXPECT_EQ(FShop->CloudWrites(), 3);
    EXPECT_EQ(FShop->CloudValue(u"select prod_nome from produtos where prod_codigo=1").AsString(), u"nuvem");
    EXPECT_EQ(FShop->CloudValue(u"select prod_nome from produtos where prod_codigo=2").AsString(), u"dois novo");

    // Downwards: both are in the next window and the one after; the second run writes only
    // the product changed in the cloud, and the shop's own newer edit of the other stays.
    auto down = DownloadingShop("overlap_down");
    down->CountWrites();
    ASSERT_EQ(RunShop(*down), TRunOutcome::Completed);
    EXPECT_EQ(down->LocalWrites(), 2);
    down->LocalExec(u"update estoque set EST_PRODUTO='loja' where EST_CODIGO=1");
    FShop->CloudExec(u"update produtos set prod_nome='dois nuvem', data_alteracao=now() where prod_codigo=2");
    int before = down->LocalWrites();
    FPanel = TRecordingPanel();
    ASSERT_EQ(RunShop(*down), TRunOutcome::Completed);
    EXPECT_EQ(FPanel.ProgressMax, 2);  // both read again
    EXPECT_EQ(down->LocalWrites(), before + 1);
    EXPECT_EQ(down->LocalValue(u"select EST_PRODUTO from estoque where EST_CODIGO=1").AsString(), u"loja");
    EXPECT_EQ(down->LocalValue(u"select EST_PRODUTO from estoque where EST_CODIGO=2").AsString(), u"dois nuvem");
}

// The runner killed at random points of a download: a product and its opening movement are
// written together or not at all, and a completed run afterwards brings the rest.
TEST_F(NoLoss, KilledDownloadsLeaveEveryProductWithOneMovement) {
    const int products = 500;
    for (int code = 1; code <= products; ++code) WriteFullProduct(FShop->Cloud(), false, code, code % 7, MinutesAgo(1));
    FShop->PointConfigAtCloud(2);
    std::string settings = FShop->WriteSettingsFile();

    unsigned seed = std::random_device()();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delayMs(0, 400);
    std::vector<std::size_t> present;
    for (int kill = 0; kill < 20; ++kill) {
        pid_t pid = StartSyncTool(settings);
        ASSERT_NE(pid, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(random)));
        ::kill(pid, SIGKILL);
        int status;
        ::waitpid(pid, &status, 0);
        present.push_back(LocalCodes().size());
        ExpectOneMovementPerProduct(*FShop);
    }
    TToolResult r = RunSyncTool(FShop->WorkDir(), "--settings " + settings);
    ASSERT_EQ(r.Exit, 0) << r.Out << r.Err << ::testing::PrintToString(present);
    EXPECT_EQ(LocalCodes().size(), std::size_t(products));
    ExpectOneMovementPerProduct(*FShop);
    for (int code : {1, products / 2, products}) ExpectDownloaded(FShop->Cloud(), FShop->Local(), code, false, std::nullopt);
}

// The runner asked to end (SIGTERM from a service manager, Ctrl+C) during a run: it stops
// between two products with every product it wrote recorded, ends within a few seconds, and
// the next run brings only the rest. An uploading shop, then one downloading what it sent.
TEST_F(NoLoss, AnEndedRunnerStopsBetweenTwoProducts) {
    const int products = 2000;
    for (int code = 1; code <= products; ++code) FShop->AddLocalProduct(code, u"produto", MinutesAgo(1));
    FShop->PointConfigAtCloud(1);
    FShop->CountWrites();
    auto down = DownloadingShop("ended_down");
    down->CountWrites();
    const struct {
        const char* What;
        TShop* Shop;
        int Direction, Signal;
    } cases[] = {{"upload, SIGTERM", FShop.get(), 1, SIGTERM}, {"download, SIGINT", down.get(), 2, SIGINT}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TShop& shop = *c.Shop;
        auto transferred = [&] {
            return (c.Direction == 1 ? shop.CloudValue(u"select count(*) from produtos")
                                     : shop.LocalValue(u"select count(*) from estoque")).AsInteger();
        };
        auto writes = [&] { return c.Direction == 1 ? shop.CloudWrites() : shop.LocalWrites(); };
        const std::string out = shop.WorkDir() + "/runner.out", settings = shop.WriteSettingsFile();
        auto productLines = [&] {
            std::ifstream in(out);
            int n = 0;
            for (std::string line; std::getline(in, line);) n += line.find(" Prod.: ") != std::string::npos;
            return n;
        };
        pid_t pid = StartSyncTool(settings, out);
        ASSERT_NE(pid, 0);
        for (int i = 0; i < 3000 && productLines() < 5; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ::kill(pid, c.Signal);
        auto signalled = std::chrono::steady_clock::now();
        int status = 0;
        while (::waitpid(pid, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() - signalled < std::chrono::seconds(15))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(5));
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WEXITSTATUS(status), 1) << "the run did not complete";
        int sent = transferred();
        EXPECT_GT(sent, 0);
        EXPECT_LT(sent, products) << "the run ended before the signal";
        EXPECT_EQ(productLines(), sent) << "every product written was logged";
        EXPECT_EQ(shop.LocalValue(u"select count(*) from VANTRELO_TRANSFERS").AsInteger(), sent) << "and recorded";
        if (c.Direction == 2) ExpectOneMovementPerProduct(shop);

        int before = writes();
        TToolResult r = RunSyncTool(shop.WorkDir(), "--settings " + settings);
        ASSERT_EQ(r.Exit, 0) << r.Out << r.Err;
        EXPECT_EQ(transferred(), products);
        EXPECT_EQ(writes() - before, products - sent) << "only the rest went";
        if (c.Direction == 2) ExpectOneMovementPerProduct(shop);
    }
}

// A product the cloud refuses is logged with its code, name and reason, and the run goes on;
// it is tried again on every later run, and the others are not sent again.
TEST_F(NoLoss, AProductTheCloudRefusesDoesNotHoldUpTheOthers) {
    FShop->CountWrites();
    FShop->AddLocalProduct(1, u"um", MinutesAgo(1));
    FShop->AddLocalProduct(2, u"dois", MinutesAgo(1));
    FShop->AddLocalProduct(3, u"três", MinutesAgo(1));
    FShop->LocalExec(u"update estoque set EST_UNIDADE='UNIDADE-LONG' where EST_CODIGO=2");  // the cloud holds 10
    TDateTime before = StoredTime();
    ASSERT_EQ(Run(1), TRunOutcome::Refused);
    EXPECT_EQ(CloudCodes(), (std::vector<int>{1, 3}));
    auto log = Log();
    ASSERT_EQ(log.size(), 7u) << ::testing::PrintToString(log);
    EXPECT_EQ(log[3].rfind("Sinc. Recusado Prod.: 2 | dois | #22001", 0), 0u) << log[3];
    EXPECT_EQ(log[5], "Sinc P.Cloud Finalizada <stamp>");
    std::vector<std::string> files = LogFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0], UnicodeToAnsi(FPanel.Lines[3]).Bytes() + "\r\n");
    EXPECT_EQ(StoredTime(), before);

    // The runner says so too, and only the refused product is tried again (a refused
    // statement's count goes back with it).
    int sent = FShop->CloudWrites();
    TToolResult r = RunSyncTool(FShop->WorkDir(), "--settings " + FShop->WriteSettingsFile());
    EXPECT_EQ(r.Exit, 1) << r.Out << r.Err;
    EXPECT_NE(r.Out.find("Sinc. Recusado Prod.: 2 | dois | #22001"), std::string::npos) << r.Out;
    EXPECT_EQ(r.Out.find("Sinc. Add Prod."), std::string::npos) << r.Out;
    EXPECT_EQ(FShop->CloudWrites(), sent);

    FShop->LocalExec(u"update estoque set EST_UNIDADE='UN' where EST_CODIGO=2");
    ASSERT_EQ(Run(1), TRunOutcome::Completed);
    EXPECT_EQ(CloudCodes(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(FShop->CloudWrites(), sent + 1);
    EXPECT_GT(StoredTime().Value, before.Value);
    ASSERT_EQ(Run(1), TRunOutcome::Completed);
    EXPECT_EQ(FShop->CloudWrites(), sent + 1);
}

// The same downwards: the refused product leaves nothing of itself behind (not even its new
// group), the others arrive, and it comes once the cloud's value fits, without a new stamp.
TEST_F(NoLoss, AProductTheShopRefusesDoesNotHoldUpTheOthers) {
    for (int code : {1, 2, 3}) FShop->AddCloudProduct(code, u"p" + IntToStr(code), MinutesAgo(1));
    FShop->CloudExec(u"update produtos set prod_idgrupo=30+prod_codigo, prod_nomegrupo='g'");
    FShop->CloudExec(u"alter table produtos modify prod_nome varchar(80)");
    FShop->CloudExec(u"update produtos set prod_nome=repeat('n', 80) where prod_codigo=2");  // the shop holds 60
    ASSERT_EQ(Run(2), TRunOutcome::Refused);
    EXPECT_EQ(LocalCodes(), (std::vector<int>{1, 3}));
    EXPECT_EQ(FShop->LocalValue(u"select count(*) from grupo where CODIGO=32").AsInteger(), 0);
    ExpectOneMovementPerProduct(*FShop);
    auto log = Log();
    ASSERT_GE(log.size(), 6u);
    EXPECT_EQ(log[5].rfind("Sinc. Recusado Prod.: 2 | " + std::string(80, 'n') + " | ", 0), 0u) << log[5];

    FShop->CloudExec(u"update produtos set prod_nome='curto', data_alteracao=data_alteracao where prod_codigo=2");
    ASSERT_EQ(Run(2), TRunOutcome::Completed);
    EXPECT_EQ(LocalCodes(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(FShop->LocalValue(u"select count(*) from grupo where CODIGO=32").AsInteger(), 1);
    ExpectOneMovementPerProduct(*FShop);
}

// A cloud that keeps the link open and stops answering (a stopped server, a dead route) ends
// the run within the read time-out; the next run reconnects and completes.
TEST_F(NoLoss, ACloudThatStopsAnsweringEndsTheRunInTime) {
    const int timeout = 2;
    TFaultProxy proxy(FShop->MySql().Host, FShop->MySql().Port);
    auto stalled = [&](int direction) {
        FShop->PointConfigAtCloud(direction, proxy.Port());
        auto started = std::chrono::steady_clock::now();
        ASSERT_EQ(RunShop(*FShop, timeout), TRunOutcome::TransferFailed);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(timeout + 8));
        auto log = Log();
        EXPECT_EQ(log.back().rfind("Houve Erro :", 0), 0u) << log.back();
        proxy.Arm(TFaultProxy::fNone);
        FPanel.OnProcessMessages = nullptr;
        ASSERT_EQ(RunShop(*FShop, timeout), TRunOutcome::Completed) << ::testing::PrintToString(Log());
    };
    {
        SCOPED_TRACE("upload: the third product's reply never comes");
        for (int code = 1; code <= 5; ++code) FShop->AddLocalProduct(code, u"p", MinutesAgo(1));
        FPanel.OnProcessMessages = [&](int pump) {
            if (pump == 3) proxy.Arm(TFaultProxy::fStall);
        };
        stalled(1);
        EXPECT_EQ(CloudCodes(), (std::vector<int>{1, 2, 3, 4, 5}));
    }
    {
        SCOPED_TRACE("download: the selection stops coming halfway");
        for (int code = 101; code <= 400; ++code) WriteFullProduct(FShop->Cloud(), false, code, code % 7, MinutesAgo(1));
        proxy.Arm(TFaultProxy::fStall, 20000);
        stalled(2);
        EXPECT_EQ(FShop->LocalValue(u"select count(*) from estoque where EST_CODIGO > 100").AsInteger(), 300);
    }
}

} // namespace
} // namespace vantrelo::test
