// The configuration record, the runs in both directions, the log files and the rule that
// no change is ever lost, against the real servers.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <regex>
#include <sstream>
#include <thread>
#include <utility>
#include <sys/wait.h>

#include "platform/CodePage.h"
#include "platform/FormatSettings.h"
#include "providers/mysql/MySQLConnection.h"
#include "providers/mysql/VioTls.h"
#include "sync/LogFiles.h"
#include "tests/providers/mysql/LoopbackPeers.h"
#include "tests/sync/ShopFixture.h"

namespace vantrelo::test {
namespace {

// Runs each of the 256 byte values through the ANSI code page into a one-character string, so
// every single character the scrambling can meet is tried once; the checks are that the length is
// kept, that the character always changes, and that scrambling twice gives the input back.
TEST(ConfigRecord, ScramblingIsItsOwnInverseAndTouchesEveryCharacter) {
    for (int b = 0; b < 256; ++b) {
        std::u16string text = AnsiToUnicode(std::string(1, char(b)));
        std::u16string scrambled = TDmdados::GetCriptarSenha(text);
        EXPECT_EQ(scrambled.size(), text.size()) << b;
        EXPECT_NE(scrambled, text) << b;
        EXPECT_EQ(TDmdados::GetCriptarSenha(scrambled), text) << b;
    }
    // A 300-character input comes back 255 characters long: the scrambled form is cut to 255.
    EXPECT_EQ(TDmdados::GetCriptarSenha(std::u16string(300, u'a')).size(), 255u);
}

// StoredSenha reads SENHA_CLOUD straight from the local database, past the module's record, so it
// shows what was written to disk; CloudPassword is the test MySQL server's password in the plain
// form the cloud accepts.
class Sync : public ShopTest {
protected:
    std::u16string StoredSenha() { return FShop->LocalValue(u"select SENHA_CLOUD from config_geral").AsString(); }
    std::u16string CloudPassword() const { return Utf8ToUnicode(FShop->MySql().Password); }
};

// The module fills the row's defaults when IDFILIAL is 0 or null and DATAULTIMA_SIC is null; a
// stored sync date (third case) or a nonzero branch (fourth case) leaves the row alone.
TEST_F(Sync, ABlankConfigurationRowGetsItsDefaultsAndTheBranchName) {
    struct {
        const char16_t* Setup;
        bool Filled;
    } cases[] = {
        {u"update config_geral set IDFILIAL=0, DATAULTIMA_SIC=null", true},
        {u"update config_geral set IDFILIAL=null, DATAULTIMA_SIC=null, PDV_NCAIXA=null", true},
        {u"update config_geral set IDFILIAL=0, DATAULTIMA_SIC='2020-05-05 10:00:00'", false},
        {u"update config_geral set IDFILIAL=5, DATAULTIMA_SIC=null", false},
    };
    for (const auto& c : cases) {
        FShop->LocalExec(c.Setup);
        // EMP_NOME and TEMPO_SIMNAO are reset before each module is created, so the checks below
        // see only what that creation wrote and not a value left by the previous case.
        FShop->LocalExec(u"update config_geral set EMP_NOME=null, TEMPO_SIMNAO=0");
        { auto dm = Module(); }
        auto v = [&](const char16_t* col) { return FShop->LocalValue(u"select " + std::u16string(col) + u" from config_geral"); };
        // A filled row gets branch 1, till 1, TEMPO_SIMNAO 1, a last-sync date of 1 January 1988
        // compared by date part only, and the branch's name and CNPJ.
        if (c.Filled) {
            EXPECT_EQ(v(u"IDFILIAL").AsInteger(), 1);
            EXPECT_EQ(v(u"PDV_NCAIXA").AsInteger(), 1);
            EXPECT_EQ(v(u"TEMPO_SIMNAO").AsInteger(), 1);
            EXPECT_EQ(DateOf(v(u"DATAULTIMA_SIC").AsDateTime()), EncodeDate(1988, 1, 1));
            EXPECT_EQ(UnicodeToUtf8(v(u"EMP_NOME").AsString()), "Loja Central São Jorge");
            EXPECT_EQ(UnicodeToUtf8(v(u"EMP_CNPJ").AsString()), "12.345.678/0001-90");
        } else {
            // Streams the setup statement so that a failure names its case.
            EXPECT_EQ(v(u"TEMPO_SIMNAO").AsInteger(), 0) << UnicodeToUtf8(c.Setup);
            EXPECT_TRUE(v(u"EMP_NOME").IsNull());
        }
    }
}

TEST_F(Sync, RecordingSetsTheProductionDateOnceAndAnUnknownBranchEmptiesTheNames) {
    auto dm = Module();
    // The clock is fixed at 9 March 2024 14:05 for the first recording and moved to 1 April for
    // the second, so the two dates can be told apart.
    SetClockForTests([] { return EncodeDateTime(2024, 3, 9, 14, 5, 0, 0); });
    dm->GetAtualizarDataUlima_Sicronizacao(EncodeDate(2024, 3, 9));
    SetClockForTests([] { return EncodeDateTime(2024, 4, 1, 8, 0, 0, 0); });
    dm->GetAtualizarDataUlima_Sicronizacao(EncodeDate(2024, 4, 1));
    // DATA_PRODUCAO keeps the first recording's date, as day/month/year text, while the stored
    // last-sync time follows the second.
    EXPECT_EQ(FShop->LocalValue(u"select DATA_PRODUCAO from config_geral").AsAnsiString(), AnsiString("09/03/2024"));
    EXPECT_EQ(StoredTime(), EncodeDate(2024, 4, 1));
    EXPECT_EQ(UnicodeToUtf8(FShop->LocalValue(u"select EMP_NOME from config_geral").AsString()), "Loja Central São Jorge");

    // Posting an unknown branch, 7, leaves EMP_NOME and EMP_CNPJ as empty strings rather than
    // branch 1's values.
    dm->sqlConfigLocal.Edit();
    dm->sqlConfigLocal.FieldByName(u"IDFILIAL").SetAsInteger(7);
    dm->sqlConfigLocal.Post();
    EXPECT_EQ(FShop->LocalValue(u"select EMP_NOME from config_geral").AsString(), u"");
    EXPECT_EQ(FShop->LocalValue(u"select EMP_CNPJ from config_geral").AsString(), u"");
}

// The first login succeeds with the password as PointConfigAtCloud stores it; the one below,
// stored plain, is turned into the scrambled form before sending and is refused.
TEST_F(Sync, TheStoredPasswordIsSentUnscrambled) {
    auto dm = Module();
    FShop->PointConfigAtCloud(1);
    // Closing the record makes GetDadosEmpresa_ConfgLocal read the row again, so the module sees
    // the value written behind its back.
    dm->sqlConfigLocal.Close();
    dm->GetDadosEmpresa_ConfgLocal();
    EXPECT_TRUE(dm->GetServidor_Cloud());
    EXPECT_TRUE(dm->BaseCloud.Connected());
    // A password stored plain is sent scrambled, and the login fails.
    FShop->LocalExec(u"update config_geral set SENHA_CLOUD='" + Utf8ToUnicode(FShop->MySql().Password) + u"'");
    dm->sqlConfigLocal.Close();
    dm->GetDadosEmpresa_ConfgLocal();
    EXPECT_FALSE(dm->GetServidor_Cloud());
    EXPECT_FALSE(dm->BaseCloud.Connected());
    ASSERT_FALSE(FPanel.Lines.empty());
    // The refused login is reported as the panel's last line, starting with "DataBaseErro: ".
    EXPECT_EQ(UnicodeToUtf8(FPanel.Lines.back()).rfind("DataBaseErro: ", 0), 0u);
}

// The configuration window left open, or closed without saving: the record stays in edit
// state with the plain password in its buffer until a run records its time.
TEST_F(Sync, ARunWhileTheRecordIsEditedConnectsAndStoresTheEditScrambled) {
    FShop->AddLocalProduct(1, u"p", MinutesAgo(1));
    FShop->PointConfigAtCloud(1);
    auto dm = Module();
    dm->sqlConfigLocal.Edit();
    dm->sqlConfigLocal.FieldByName(u"TEMPO_SINCRO").SetAsInteger(7);
    // In edit state the record's buffer holds the plain password, not the scrambled form on disk.
    ASSERT_EQ(dm->sqlConfigLocal.FieldByName(u"SENHA_CLOUD").AsString(), CloudPassword());
    TFreeControls controls;
    // The log is printed when the run does not complete, to show where it stopped.
    ASSERT_EQ(RunSynchronisation(*dm, controls), TRunOutcome::Completed) << ::testing::PrintToString(Log());
    EXPECT_EQ(CloudCodes(), (std::vector<int>{1}));
    // The run posts the pending edit: the record is back in browse state, TEMPO_SINCRO 7 is on
    // disk, and the password is stored scrambled once, which the last connection confirms by
    // logging in with it.
    EXPECT_EQ(dm->sqlConfigLocal.State(), dsBrowse);
    EXPECT_EQ(FShop->LocalValue(u"select TEMPO_SINCRO from config_geral").AsInteger(), 7);
    EXPECT_EQ(StoredSenha(), TDmdados::GetCriptarSenha(CloudPassword()));
    EXPECT_TRUE(dm->GetServidor_Cloud());
}

// Both cases fail the first Post and then post again from the same edit buffer; since scrambling
// is its own inverse, a password scrambled on the refused attempt and again on the retry would
// land plain on disk, which the last check would catch.
TEST_F(Sync, ASaveRefusedThenMadeAgainStoresThePasswordScrambled) {
    FShop->PointConfigAtCloud(1);
    // The sequence and exception back the first case's trigger: gen_id returns 1 only on its first
    // call, so only the first update is refused.
    FShop->LocalExec(u"create sequence refusals");
    FShop->LocalExec(u"create exception config_refused 'refused'");
    struct {
        const char* What;
        std::vector<std::u16string> Refuse, Allow;
    } cases[] = {
        {"the database refuses the write once",
         {u"create trigger refuse_once for config_geral before update as begin "
          u"if (gen_id(refusals, 1) = 1) then exception config_refused; end"},
         {}},
        {"the branch's name cannot be read before the write",
         {u"alter table filial alter NOME_FANTASIA to NOME_SUMIDO"},
         {u"alter table filial alter NOME_SUMIDO to NOME_FANTASIA"}},
    };
    // Pre-incremented per case, so the cases write 3 and 4 and each check sees its own case's
    // value.
    int period = 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        auto dm = Module();
        // The refusing statements run before Edit, so the first Post meets them.
        for (const auto& sql : c.Refuse) FShop->LocalExec(sql);
        dm->sqlConfigLocal.Edit();
        dm->sqlConfigLocal.FieldByName(u"TEMPO_SINCRO").SetAsInteger(++period);
        EXPECT_THROW(dm->sqlConfigLocal.Post(), Exception);
        // A refused Post leaves the record in edit with the plain password still in the buffer, so
        // the retry starts from the form the user typed.
        EXPECT_EQ(dm->sqlConfigLocal.State(), dsEdit);
        EXPECT_EQ(dm->sqlConfigLocal.FieldByName(u"SENHA_CLOUD").AsString(), CloudPassword());
        // The trigger case has nothing to undo: gen_id returns 2 on the retry and the trigger lets
        // the update through.
        for (const auto& sql : c.Allow) FShop->LocalExec(sql);
        dm->sqlConfigLocal.Post();
        EXPECT_EQ(FShop->LocalValue(u"select TEMPO_SINCRO from config_geral").AsInteger(), period);
        EXPECT_EQ(StoredSenha(), TDmdados::GetCriptarSenha(CloudPassword()));
    }
}

TEST_F(Sync, UploadSendsChangedProductsInCodeOrderAndLogsEachOne) {
    // Product 9, stamped in 1999, goes with the first run; the panel is then replaced so that the
    // checks cover the second run alone.
    FShop->AddLocalProduct(9, u"sent before", EncodeDate(1999, 1, 1));
    ASSERT_EQ(Run(1), TRunOutcome::Completed);
    FPanel = TRecordingPanel();
    // Added out of code order, 7, 3 then 5, to show that the run sends them sorted by code.
    for (int code : {7, 3, 5}) FShop->AddLocalProduct(code, u"Café " + IntToStr(code), MinutesAgo(1));
    FShop->AddLocalProduct(0, u"never", MinutesAgo(1));  // code 0 is never sent
    ASSERT_EQ(Run(1), TRunOutcome::Completed);
    // Code 0 stays out of the cloud, and 9 is not sent a second time.
    EXPECT_EQ(CloudCodes(), (std::vector<int>{3, 5, 7, 9}));
    EXPECT_EQ(Log(), (std::vector<std::string>{"", "Sinc P.Cloud Iniciada <stamp>", "Sinc. Add Prod.: 3 | Café 3",
                                               "Sinc. Add Prod.: 5 | Café 5", "Sinc. Add Prod.: 7 | Café 7",
                                               "Sinc P.Cloud Finalizada <stamp>", ""}));
    // Progress counts 3 for four changed rows: the code-0 row is not part of what the run
    // transfers.
    EXPECT_EQ(FPanel.ProgressMax, 3);
    EXPECT_EQ(FPanel.ProgressSteps, 3);
    EXPECT_EQ(FPanel.Pumps, 3);  // events run before every row
}

TEST_F(Sync, DownloadUpdatesOrInsertsAndKeepsTheLookupTables) {
    // Code 10 already exists locally, marked 'S', so the cloud's 10 is an update; 11 and 12 are
    // new and get inserted.
    FShop->LocalExec(u"insert into estoque (EST_CODIGO, EST_PRODUTO, SINC) values (10, 'velho', 'S')");
    // Category 9 exists locally as 'Local', so the cloud's 'Nuvem' for the same code must not
    // replace it.
    FShop->LocalExec(u"insert into categoria (CODIGO, NOME) values (9, 'Local')");
    FShop->AddCloudProduct(10, u"novo", MinutesAgo(1));
    FShop->AddCloudProduct(11, u"Açúcar", MinutesAgo(1));
    FShop->AddCloudProduct(12, u"Sal", MinutesAgo(1));
    // All three cloud products share category 9 and group 4, and group 4 does not exist locally
    // yet.
    FShop->CloudExec(u"update produtos set prod_idcat=9, prod_nomecat='Nuvem', prod_idgrupo=4, prod_nomegrupo='Grãos'");
    FShop->CloudExec(u"update produtos set prod_idfab=0, prod_nomefab='nenhum'");
    ASSERT_EQ(Run(2), TRunOutcome::Completed);
    // The update is logged as "Sinc Upd" and the inserts as "Sinc. Add", in code order.
    EXPECT_EQ(Log(), (std::vector<std::string>{"", "Sinc Clod P.Local Iniciada <stamp>", "", "Sincronia Iniciada <stamp>",
                                               "Sinc Upd Prod.: 10 | novo", "Sinc. Add Prod.: 11 | Açúcar",
                                               "Sinc. Add Prod.: 12 | Sal", "Sincronia Finalizada <stamp>", ""}));
    EXPECT_EQ(FPanel.ProgressMax, 3);
    // The updated row's SINC flag goes from 'S' to 'N'.
    EXPECT_EQ(FShop->LocalValue(u"select SINC from estoque where EST_CODIGO=10").AsAnsiString(), AnsiString("N"));
    EXPECT_EQ(UnicodeToUtf8(FShop->LocalValue(u"select EST_PRODUTO from estoque where EST_CODIGO=11").AsString()), "Açúcar");
    // A known code keeps its local name; a new one comes with the cloud's; code 0 is never looked up.
    EXPECT_EQ(UnicodeToUtf8(FShop->LocalValue(u"select NOME from categoria where CODIGO=9").AsString()), "Local");
    EXPECT_EQ(UnicodeToUtf8(FShop->LocalValue(u"select NOME from grupo where CODIGO=4").AsString()), "Grãos");
    EXPECT_EQ(FShop->LocalValue(u"select count(*) from fabricante").AsInteger(), 0);
    // New products only get their opening stock movement.
    EXPECT_EQ(FShop->LocalValue(u"select count(*) from Mov_Produtos").AsInteger(), 2);
    // Product 11's opening movement: branch 1, initial stock 1, current stock 0, user 'User-Sic',
    // dated today.
    EXPECT_EQ(FShop->LocalValue(u"select count(*) from Mov_Produtos where PROD_CODIGO=11 and cod_filial=1 and "
                                u"ESTOQUE_INICIAL=1 and ESTOQUE_ATUAL=0 and USER_NOME='User-Sic' and SINC='N' and "
                                u"POR_USUARIO=1 and ENTRADA_DATA=current_date").AsInteger(),
              1);
}

TEST_F(Sync, EveryFailureOfTheCloudLandsInTheMinutesLogFile) {
    // Reads a log file whole and in binary, so its CRLF line endings reach the checks unchanged.
    auto file = [&](const char* name) {
        std::ifstream in(FShop->WorkDir() + "/logSic/" + name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    FShop->PointConfigAtCloud(1, 1);  // nothing listens on port 1
    auto dm = Module();
    // At 23:59:10 on 9 March, the failed connection and the message after it fall in the same
    // minute's file.
    SetClockForTests([] { return EncodeDateTime(2024, 3, 9, 23, 59, 10, 0); });
    EXPECT_FALSE(dm->GetServidor_Cloud());
    dm->GetSalvar_Log_Sicrinizado(u"segunda mensagem");
    // Five seconds past midnight puts the second failure in a new file, named by the new day and
    // minute.
    SetClockForTests([] { return EncodeDateTime(2024, 3, 10, 0, 0, 5, 0); });
    EXPECT_FALSE(dm->GetServidor_Cloud());
    std::string first = file("Log_09_03_2024_23_59.txt"), second = file("Log_10_03_2024_00_00.txt");
    EXPECT_EQ(first, "segunda mensagem\r\n");  // the minute keeps its last message
    // The new file's entry starts with "DataErro: " and ends in CRLF.
    EXPECT_EQ(second.rfind("DataErro: Cannot connect to server on host '127.0.0.1'", 0), 0u) << second;
    EXPECT_EQ(second.substr(second.size() - 2), "\r\n");
    ASSERT_GE(FPanel.Lines.size(), 2u);
    // The panel shows the same message under "DataBaseErro: ": substr(10, size - 12) drops the
    // file's 10-character "DataErro: " prefix and its 2-character CRLF, so a 40-character entry
    // keeps characters 10 to 37.
    EXPECT_EQ(UnicodeToUtf8(FPanel.Lines.back()), "DataBaseErro: " + second.substr(10, second.size() - 12));

    // A run with the cloud unreachable records nothing.
    TDateTime before = StoredTime();
    TFreeControls controls;
    // With the cloud unreachable the outcome is CloudUnavailable, the stored time is untouched and
    // the controls are released.
    EXPECT_EQ(RunSynchronisation(*dm, controls), TRunOutcome::CloudUnavailable);
    EXPECT_EQ(StoredTime(), before);
    EXPECT_FALSE(controls.Running);
}

TEST_F(Sync, ACloudThatGoesAwayMidUploadGetsEveryProductNextTime) {
    for (int code = 1; code <= 5; ++code) FShop->AddLocalProduct(code, u"p", MinutesAgo(1));
    // Starts counting writes on the cloud, so that the second run's writes can be told apart from
    // the first's.
    FShop->CountWrites();
    // The proxy sits between the module and MySQL; both runs connect through its port.
    TFaultProxy proxy(FShop->MySql().Host, FShop->MySql().Port);
    // While the products are read: their statements reach the server, the answer never comes back.
    FPanel.OnProcessMessages = [&](int pump) {
        // Armed from the message pump, so the cut lands partway through the upload rather than at
        // login.
        if (pump == 3) proxy.Arm(TFaultProxy::fCut);
    };
    TDateTime before = StoredTime();
    ASSERT_EQ(Run(1, proxy.Port()), TRunOutcome::TransferFailed);
    // A failed transfer leaves the stored time where it was, so the next run selects the same
    // products.
    EXPECT_EQ(StoredTime(), before);
    // Unanswered, nothing counts as sent: the next run sends every product again.
    int written = FShop->CloudWrites();
    proxy.Arm(TFaultProxy::fNone);
    FPanel.OnProcessMessages = nullptr;
    ASSERT_EQ(Run(1, proxy.Port()), TRunOutcome::Completed);
    EXPECT_EQ(CloudCodes(), (std::vector<int>{1, 2, 3, 4, 5}));
    // Exactly five more writes: every product goes again, and none is skipped for having reached
    // the server before the cut.
    EXPECT_EQ(FShop->CloudWrites(), written + 5);
}

TEST_F(Sync, AProductChangedDuringARunGoesWithTheNextOne) {
    // Product 2 goes with the first run, which sets the stored time; the changes made after it are
    // what the second run selects.
    FShop->AddLocalProduct(2, u"q", MinutesAgo(2));
    ASSERT_EQ(Run(1), TRunOutcome::Completed);
    FShop->AddLocalProduct(1, u"p", MinutesAgo(1));
    FShop->LocalExec(u"update estoque set EST_PRODUTO='lido', DATA_ALTERACAO=current_timestamp where EST_CODIGO=2");
    // Changed again after the run read its selection: the run sends the version it read.
    bool changed = false;
    // std::exchange makes the handler act on the first pump only, after the run has read its
    // selection; DATA_ALTERACAO + 1 moves the stamp one day on, past the second run's recorded
    // time.
    FPanel.OnProcessMessages = [&](int) {
        if (!std::exchange(changed, true))
            FShop->LocalExec(u"update estoque set EST_PRODUTO='mudou', DATA_ALTERACAO=DATA_ALTERACAO + 1 where EST_CODIGO=2");
    };
    ASSERT_EQ(Run(1), TRunOutcome::Completed);
    EXPECT_EQ(CloudCodes(), (std::vector<int>{1, 2}));
    // The cloud gets 'lido', the version the run read, not the later 'mudou'.
    EXPECT_EQ(FShop->CloudValue(u"select prod_nome from produtos where prod_codigo=2").AsString(), u"lido");
    FPanel.OnProcessMessages = nullptr;
    ASSERT_EQ(Run(1), TRunOutcome::Completed);
    // With its stamp a day ahead, the later change is selected and sent by the next run.
    EXPECT_EQ(FShop->CloudValue(u"select prod_nome from produtos where prod_codigo=2").AsString(), u"mudou");
}

TEST_F(Sync, AProductStampedBeforeTheLastRunIsStillSent) {
    ASSERT_EQ(Run(1), TRunOutcome::Completed);  // nothing to send; the window moves on
    // Stamped before the stored time, committed after the run.
    FShop->AddLocalProduct(4, u"tarde", TDateTime(StoredTime().Value - 2.0 / 1440));
    ASSERT_EQ(Run(1), TRunOutcome::Completed);
    EXPECT_EQ(CloudCodes(), (std::vector<int>{4}));
}

// Whatever ends a run, "Sincronizar" and the supervision come back. A log no folder takes is
// told on the panel, and does not take over the run's end.
TEST_F(Sync, TheControlsComeBackWhateverEndsTheRun) {
    FShop->AddLocalProduct(1, u"p", MinutesAgo(1));
    // Its destructor clears the log fallbacks when the test ends, even when an assertion returns
    // early.
    struct TRestoreFallbacks {
        ~TRestoreFallbacks() { SetLogFallbacksForTests({}); }
    } restoreFallbacks;
    struct {
        const char* What;
        std::function<void()> Setup;
        bool Raises;
    } cases[] = {
        {"an error that is not the program's own",
         [&] {
             FShop->PointConfigAtCloud(1);
             // std::bad_alloc is not the program's Exception type, so it leaves
             // RunSynchronisation, which is why this case expects a throw.
             FPanel.OnProcessMessages = [](int) { throw std::bad_alloc(); };
         },
         true},
        {"a log file that cannot be written after a failure",
         [&] {
             // The cases share FPanel, so the first case's throwing handler is removed here.
             FPanel.OnProcessMessages = nullptr;
             FShop->PointConfigAtCloud(1, 1);
             // A regular file named logSic takes the folder's place, so the log folder cannot be
             // made.
             std::filesystem::remove_all(FShop->WorkDir() + "/logSic");
             std::ofstream(FShop->WorkDir() + "/logSic") << "a file where the folder should be";
             // The only fallback is under /proc, where no folder can be created, so every place
             // for the log fails.
             SetLogFallbacksForTests({u"/proc/vantrelo-no-such/logSic"});
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        c.Setup();
        auto dm = Module();
        TDateTime before = StoredTime();
        TFreeControls controls;
        if (c.Raises) {
            EXPECT_ANY_THROW(RunSynchronisation(*dm, controls));
        } else {
            EXPECT_EQ(RunSynchronisation(*dm, controls), TRunOutcome::CloudUnavailable);
            auto log = Log();
            // The failed log write appears on the panel exactly once, and the run still ends as
            // CloudUnavailable.
            EXPECT_EQ(std::count_if(log.begin(), log.end(),
                                    [](const std::string& l) { return l.rfind("Houve Erro ao gravar o Log: ", 0) == 0; }),
                      1)
                << ::testing::PrintToString(log);
        }
        // Both cases release the controls and leave the stored time as it was.
        EXPECT_FALSE(controls.Running);
        EXPECT_EQ(StoredTime(), before);
    }
}

TEST_F(Sync, DirectionsThatTransferNothingMoveNothing) {
    FShop->AddLocalProduct(1, u"p", MinutesAgo(1));
    TDateTime before = StoredTime();
    // Direction 0 ends at once, with a single panel line asking for the transaction type.
    EXPECT_EQ(Run(0), TRunOutcome::NoDirection);
    EXPECT_EQ(Utf8Lines(FPanel.Lines), (std::vector<std::string>{"Informe o Tipo de Transação na Configuração do Sinc"}));
    // Direction 3 is neither upload nor download: NothingToTransfer, with the stored time
    // unchanged and the cloud untouched.
    EXPECT_EQ(Run(3), TRunOutcome::NothingToTransfer);
    EXPECT_EQ(StoredTime(), before);
    EXPECT_TRUE(CloudCodes().empty());

    // Sinc-All covers everything since 1905.
    FShop->LocalExec(u"update estoque set DATA_ALTERACAO='1950-01-01' where EST_CODIGO=1");
    FShop->PointConfigAtCloud(1);
    auto dm = Module();
    TFreeControls controls;
    EXPECT_EQ(RunFullResynchronisation(*dm, controls), TRunOutcome::Completed);
    EXPECT_EQ(CloudCodes(), (std::vector<int>{1}));
}

// The console runner, as a scheduled task runs it.
class Runner : public Sync {
protected:
    // Runs the console tool with these arguments, given the folder to start it in.
    TToolResult RunTool(const std::string& folder, const std::string& arguments) {
        return RunSyncTool(folder, arguments);
    }
    // Writes test.ini through the fixture, with the extra text added, and returns its path.
    std::string SettingsFile(const std::string& extra = "") { return FShop->WriteSettingsFile("test.ini", extra); }
};

// The three exit statuses in turn: 0 for a completed run, 1 when the cloud cannot be reached, 2
// when the local database in the settings cannot be opened.
TEST_F(Runner, ExitsWithTheRunsOutcome) {
    std::string settings = SettingsFile();
    FShop->AddLocalProduct(1, u"Pão", MinutesAgo(1));
    FShop->PointConfigAtCloud(1);
    TToolResult r = RunTool(FShop->WorkDir(), "--settings " + settings);
    EXPECT_EQ(r.Exit, 0) << r.Out << r.Err;
    EXPECT_NE(r.Out.find("Sinc. Add Prod.: 1 | Pão\n"), std::string::npos) << r.Out;

    FShop->PointConfigAtCloud(1, 1);
    r = RunTool(FShop->WorkDir(), "--settings " + settings);
    EXPECT_EQ(r.Exit, 1) << r.Out << r.Err;
    EXPECT_NE(r.Out.find("DataBaseErro: "), std::string::npos) << r.Out;

    // The settings file is overwritten with a local database path that does not exist, which the
    // tool treats as unusable settings.
    std::ofstream(settings) << "[local]\nserver=127.0.0.1\ndatabase=/nowhere/missing.fdb\n";
    r = RunTool(FShop->WorkDir(), "--settings " + settings);
    EXPECT_EQ(r.Exit, 2) << r.Out << r.Err;
    // The tool's Fail puts "vantrelo-sync: " in front of every reason it writes to standard error.
    EXPECT_EQ(r.Err.rfind("vantrelo-sync: ", 0), 0u) << r.Err;
}

TEST_F(Runner, RefusesSettingsItCannotUse) {
    struct {
        const char* What;
        std::string Arguments, Reason;
    } cases[] = {
        {"a settings file that is not there", "--settings " + FShop->WorkDir() + "/missing.ini",
         "vantrelo-sync: Settings file \"" + FShop->WorkDir() + "/missing.ini\" does not exist\n"},
        {"a settings file that cannot be read", "--settings " + FShop->WorkDir(),
         "vantrelo-sync: Settings file \"" + FShop->WorkDir() + "\" cannot be read\n"},
        {"a negative overlap", "--settings " + SettingsFile("[sync]\noverlap_minutes=-5\n"),
         "vantrelo-sync: Settings file \"" + FShop->WorkDir() +
             "/test.ini\", line 8: [sync] overlap_minutes must be a whole number, 0 or more, not \"-5\"\n"},
    };
    // A product to send and a reachable cloud, so any run that went ahead despite the settings
    // would show in CloudCodes at the end.
    FShop->AddLocalProduct(1, u"Pão", MinutesAgo(1));
    FShop->PointConfigAtCloud(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TToolResult r = RunTool(FShop->WorkDir(), c.Arguments);
        // Each case exits 2 with exactly its reason on standard error and nothing on standard
        // output.
        EXPECT_EQ(r.Exit, 2);
        EXPECT_EQ(r.Err, c.Reason);
        EXPECT_EQ(r.Out, "");
    }
    EXPECT_TRUE(CloudCodes().empty());
}

// A scheduled task starts the runner in a folder of its own, with no "logSic" yet.
TEST_F(Runner, AFailedRunInAFreshFolderWritesItsLogFile) {
    std::string settings = SettingsFile();
    std::string fresh = FShop->WorkDir() + "/task";
    std::filesystem::create_directories(fresh);
    FShop->PointConfigAtCloud(1, 1);  // nothing listens on port 1
    // For a run, the tool calls ForceLogFolder before anything else, so the failed connection can
    // be logged in a folder that had no logSic.
    TToolResult r = RunTool(fresh, "--settings " + settings);
    EXPECT_EQ(r.Exit, 1) << r.Out << r.Err;
    // A cloud failure is the run's outcome, exit 1, with nothing on standard error; only unusable
    // settings go there.
    EXPECT_EQ(r.Err, "");
    EXPECT_NE(r.Out.find("DataBaseErro: "), std::string::npos) << r.Out;
    ASSERT_TRUE(std::filesystem::is_directory(fresh + "/logSic"));
    std::vector<std::string> contents;
    for (const auto& entry : std::filesystem::directory_iterator(fresh + "/logSic")) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        contents.push_back(text.str());
    }
    // A single file, starting with "DataErro: ", holds the failed connection.
    ASSERT_EQ(contents.size(), 1u);
    EXPECT_EQ(contents[0].rfind("DataErro: ", 0), 0u) << contents[0];
}

// The installation's TLS settings reach the cloud link: each mode as it says, and a CA that
// did not sign the server's certificate keeps the link from being made.
TEST_F(Sync, TheCloudLinkFollowsTheTlsSettings) {
    const TMySqlServer& my = FShop->MySql();
    // Without a CA the server offers no TLS: the test fails in CI and is skipped elsewhere.
    if (my.SslCa.empty()) {
        if (RunningInCI()) FAIL() << "the MariaDB test server offers no TLS";
        GTEST_SKIP() << "the MariaDB test server offers no TLS: restart it with scripts/test-servers.sh";
    }
    FShop->PointConfigAtCloud(1);
    // Off connects unencrypted; Prefer and Require encrypt without a CA; Verify connects with the
    // CA that signed the server's certificate, and with the other CA no link is made.
    struct TCase {
        TCloudTls tls;
        std::string ca;
        bool connects, encrypted;
    } cases[] = {
        {TCloudTls::Off, "", true, false},         {TCloudTls::Prefer, "", true, true},
        {TCloudTls::Require, "", true, true},      {TCloudTls::Verify, my.SslCa, true, true},
        {TCloudTls::Verify, my.SslOtherCa, false, false},
    };
    for (const auto& c : cases) {
        // Each case starts from the fixture's settings and builds its own module from them, so no
        // case's link carries over to the next.
        TInstallSettings settings = FShop->Settings();
        settings.CloudTls = c.tls;
        settings.CloudCaFile = Utf8ToUnicode(c.ca);
        TDmdados dm(FPanel, settings);
        dm.GetDadosEmpresa_ConfgLocal();
        EXPECT_EQ(dm.GetServidor_Cloud(), c.connects) << int(c.tls) << " " << c.ca;
        // The link counts as encrypted only when the session's transport is a TVioTls; no
        // connection or no session counts as unencrypted, which the refused Verify case expects.
        auto* connection = dynamic_cast<TMySQLConnection*>(dm.BaseCloud.ProviderConnection());
        bool encrypted = connection && connection->Session() &&
                         dynamic_cast<TVioTls*>(connection->Session()->net.vio()) != nullptr;
        EXPECT_EQ(encrypted, c.encrypted) << int(c.tls) << " " << c.ca;
    }
}

} // namespace
} // namespace vantrelo::test
