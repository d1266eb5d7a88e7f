// The configuration window on a real shop: what it shows, when "Salvar" is on, what it
// writes, its two refusals and the connection test.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include <QApplication>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include "platform/CodePage.h"
#include "platform/FormatSettings.h"
#include "sync/LogFiles.h"
#include "tests/app/AppTestSupport.h"
#include "tests/providers/mysql/LoopbackPeers.h"

namespace vantrelo::test {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh shop named after the test, its configuration pointed at the cloud, and
// the program restarted so that it reads that configuration.
class ConfigWindow : public ::testing::Test {
protected:
    void SetUp() override {
        VANTRELO_REQUIRE_FIREBIRD(fb);
        VANTRELO_REQUIRE_MYSQL(my);
        FShop = std::make_unique<TStartedShop>(fb, my, ::testing::UnitTest::GetInstance()->current_test_info()->name());
        FShop->Shop().PointConfigAtCloud(1);
        FShop->Restart();
        StopTimers(FShop->Window());  // as while the program's own window is open
    }
    TDmdados& Dm() { return FShop->Dm(); }
    TShop& Shop() { return FShop->Shop(); }
    TRecordingDialogs& Dialogs() { return FShop->Dialogs(); }
    // Built over the program's own data module and engine, so the window's edits act on the same
    // dataset that runs use.
    std::unique_ptr<TfrmConfig> Open() {
        auto w = std::make_unique<TfrmConfig>(Dm(), Dialogs(), FShop->Window().Engine());
        w->show();
        return w;
    }
    // "Testar", and its answer (the test waits on the engine's thread).
    void Testar(TfrmConfig& w) {
        QTest::mouseClick(&w.btTestar, Qt::LeftButton);
        EXPECT_TRUE(WaitForEngine(FShop->Window()));
    }
    // Re-reads the configuration row after the test changed it.
    void Reload() {
        Dm().sqlConfigLocal.Close();
        Dm().GetDadosEmpresa_ConfgLocal();
    }
    // Read straight from the database, not through the dataset, so it shows what was saved rather
    // than what is being edited.
    std::string Stored(const char16_t* column) {
        return UnicodeToUtf8(Shop().LocalValue(std::u16string(u"select ") + column + u" from config_geral").AsString());
    }
    // Emptied and typed with key events, as the operator would, because the first key is what puts
    // the record into edit state.
    static void Retype(QLineEdit& box, const QString& text) {
        box.setFocus();
        QTest::keyClick(&box, Qt::Key_End);
        while (!box.text().isEmpty()) QTest::keyClick(&box, Qt::Key_Backspace);
        QTest::keyClicks(&box, text);
    }

    std::unique_ptr<TStartedShop> FShop;
};

// Each case gives the stored period, the list index expected and the value after saving: 4 shows
// index 3 and saves 4; 0 and 11 match none of the ten entries, show index -1 and save 0; 10 shows
// index 9. Retyping the user name turns "Salvar" on.
TEST_F(ConfigWindow, ThePeriodListShowsTempoSincroAndSavingWritesItBack) {
    const struct { int Stored, Index, Saved; } cases[] = {{4, 3, 4}, {0, -1, 0}, {11, -1, 0}, {10, 9, 10}};
    for (auto c : cases) {
        SCOPED_TRACE(c.Stored);
        Shop().LocalExec(u"update config_geral set TEMPO_SINCRO=" + IntToStr(c.Stored));
        Reload();
        auto w = Open();
        EXPECT_EQ(w->ComboBox1.currentIndex(), c.Index);
        if (c.Index >= 0) {
            EXPECT_EQ(w->ComboBox1.currentText(), QString("%1 Minuto").arg(c.Stored));
        }
        EXPECT_EQ(w->ComboBox1.count(), 10);
        EXPECT_EQ(w->ComboBox1.itemText(0), "1 Minuto");
        Retype(*w->EditFor(u"USUARIO_CLOUD"), "outro");
        QTest::mouseClick(&w->btSalvar, Qt::LeftButton);
        EXPECT_EQ(Stored(u"TEMPO_SINCRO"), std::to_string(c.Saved));
    }
}

// activated is emitted for the operator's choice and not by setCurrentIndex, so it is emitted by
// hand; index 6 saves 7, and no box is shown.
TEST_F(ConfigWindow, ChoosingAPeriodAloneEnablesSalvarWhichSavesIt) {
    auto w = Open();
    EXPECT_FALSE(w->btSalvar.isEnabled());
    EXPECT_EQ(Dm().sqlConfigLocal.State(), dsBrowse);
    w->ComboBox1.setCurrentIndex(6);
    emit w->ComboBox1.activated(6);  // as the operator's choice
    EXPECT_EQ(Dm().sqlConfigLocal.State(), dsEdit);
    EXPECT_TRUE(w->btSalvar.isEnabled());
    QTest::mouseClick(&w->btSalvar, Qt::LeftButton);
    EXPECT_FALSE(w->btSalvar.isEnabled());
    EXPECT_EQ(Dm().sqlConfigLocal.State(), dsBrowse);
    EXPECT_EQ(Stored(u"TEMPO_SINCRO"), "7");
    EXPECT_TRUE(Dialogs().Messages.empty());
}

// While browsing, the password box shows the stored scrambled form; the first key switches to
// edit, and the box then holds the plain form.
TEST_F(ConfigWindow, TheControlsShowTheRecordAndTypingEditsIt) {
    Shop().LocalExec(u"update config_geral set EMP_NOME='Loja Velha'");
    Reload();
    auto w = Open();
    const std::string plain = Shop().MySql().Password;
    EXPECT_EQ(w->EditFor(u"SERVIDOR_CLOUD")->text().toStdString(), Shop().MySql().Host);
    EXPECT_EQ(w->EditFor(u"DATABASE_CLOUD")->text().toStdString(), Shop().CloudDatabase());
    EXPECT_EQ(w->EditFor(u"PORTA_CLOUD")->text().toStdString(), std::to_string(Shop().MySql().Port));
    EXPECT_EQ(w->EditFor(u"DATAULTIMA_SIC")->text().toStdString(), "01/01/2000");
    EXPECT_EQ(w->DBEditEmpresa->text(), "1");
    EXPECT_EQ(w->DBEditCaixa->text(), "1");
    EXPECT_EQ(w->rgTipoTransacao->ItemIndex(), 0);
    EXPECT_EQ(w->rgSituacao->ItemIndex(), 1);
    EXPECT_EQ(w->rgSituacao->Item(1).text(), "Ativador");
    TDBEdit& senha = *w->EditFor(u"SENHA_CLOUD");
    EXPECT_EQ(senha.echoMode(), QLineEdit::Password);
    EXPECT_EQ(senha.text().toStdU16String(), TDmdados::GetCriptarSenha(Utf8ToUnicode(plain))) << "stored form while browsing";
    EXPECT_FALSE(w->EditFor(u"EMP_NOME")->isEnabled());
    // Shown greyed, as is "Salvar" while it is off.
    EXPECT_EQ(PixelsNear(*w->EditFor(u"EMP_NOME"), shell::Blue), 0);
    EXPECT_GT(PixelsNear(*w->EditFor(u"EMP_NOME"), shell::GreyText), 10);
    EXPECT_GT(PixelsNear(*w->EditFor(u"SERVIDOR_CLOUD"), shell::Blue), 10);
    EXPECT_EQ(PixelsNear(w->btSalvar, shell::Navy), 0);
    for (const char16_t* column : {u"VERSAO_ATUAL", u"EMP_CNPJ", u"DATAULTIMA_SIC", u"DATA_CADASTRO"})
        EXPECT_TRUE(w->EditFor(column)->isReadOnly());
    EXPECT_EQ(w->pos(), shell::BottomRightPlacement(*w));
    EXPECT_EQ(w->size(), QSize(589, 383));
    EXPECT_EQ(w->Panel1.text(), QString::fromUtf8("    Configuração  Sinc."));

    // The first key puts the record into edit state: the password box then holds the plain form.
    TDBEdit& servidor = *w->EditFor(u"SERVIDOR_CLOUD");
    servidor.setFocus();
    QTest::keyClick(&servidor, Qt::Key_End);
    QTest::keyClicks(&servidor, "x");
    EXPECT_EQ(Dm().sqlConfigLocal.State(), dsEdit);
    EXPECT_TRUE(w->btSalvar.isEnabled());
    EXPECT_GT(PixelsNear(w->btSalvar, shell::Navy), 10);
    EXPECT_EQ(senha.text().toStdString(), plain);
    EXPECT_EQ(UnicodeToUtf8(Dm().sqlConfigLocal.FieldByName(u"SERVIDOR_CLOUD").AsString()), Shop().MySql().Host + "x");

    // Letters never reach a code box.
    w->DBEditCaixa->setFocus();
    QTest::keyClick(w->DBEditCaixa, Qt::Key_End);
    // The box held "1"; typing "7a" keeps only the digit, giving "17".
    QTest::keyClicks(w->DBEditCaixa, "7a");
    EXPECT_EQ(w->DBEditCaixa->text(), "17");
    // Choosing the second transaction type is stored as ENVIA_OU_RECEBE 2.
    QTest::mouseClick(&w->rgTipoTransacao->Item(1), Qt::LeftButton);
    EXPECT_EQ(w->rgTipoTransacao->ItemIndex(), 1);
    // The server is set back, so the saved row still points at the test cloud.
    Retype(servidor, QString::fromStdString(Shop().MySql().Host));

    QTest::mouseClick(&w->btSalvar, Qt::LeftButton);
    EXPECT_FALSE(w->btSalvar.isEnabled());
    EXPECT_EQ(Stored(u"PDV_NCAIXA"), "17");
    EXPECT_EQ(Stored(u"ENVIA_OU_RECEBE"), "2");
    EXPECT_EQ(Stored(u"EMP_NOME"), "Loja Central São Jorge");
    EXPECT_EQ(w->EditFor(u"EMP_NOME")->text(), QString::fromUtf8("Loja Central São Jorge"));
    EXPECT_EQ(Shop().LocalValue(u"select SENHA_CLOUD from config_geral").AsString(),
              TDmdados::GetCriptarSenha(Utf8ToUnicode(plain)))
        << "stored scrambled again";
}

// The terminal code is checked first and takes the focus; once it is filled, the empty branch code
// is refused the same way, and the record stays in edit with nothing written.
TEST_F(ConfigWindow, EmptyTerminalOrBranchCodesAreRefused) {
    auto w = Open();
    Retype(*w->DBEditCaixa, "");
    QTest::mouseClick(&w->btSalvar, Qt::LeftButton);
    EXPECT_EQ(Dialogs().Messages, std::vector<std::string>{"Por favor informe o caixa"});
    EXPECT_EQ(w->focusWidget(), w->DBEditCaixa);

    Retype(*w->DBEditCaixa, "3");
    Retype(*w->DBEditEmpresa, "");
    QTest::mouseClick(&w->btSalvar, Qt::LeftButton);
    EXPECT_EQ(Dialogs().Messages, (std::vector<std::string>{"Por favor informe o caixa", "Por favor informe a empresa"}));
    EXPECT_EQ(w->focusWidget(), w->DBEditEmpresa);
    EXPECT_EQ(Dm().sqlConfigLocal.State(), dsEdit);
    EXPECT_TRUE(w->btSalvar.isEnabled());
    EXPECT_EQ(Stored(u"PDV_NCAIXA"), "1") << "nothing saved";
}

// SpeedButton1 hides the window without saving or cancelling, so the dataset stays in edit and a
// reopened window shows the pending values with "Salvar" on.
TEST_F(ConfigWindow, ClosingKeepsTheEditForTheNextRecording) {
    const std::string plain = Shop().MySql().Password;
    {
        auto w = Open();
        Retype(*w->EditFor(u"DATABASE_CLOUD"), "nuvem");
        QTest::mouseClick(&w->SpeedButton1, Qt::LeftButton);
        EXPECT_TRUE(w->isHidden());
    }
    EXPECT_EQ(Dm().sqlConfigLocal.State(), dsEdit);
    EXPECT_EQ(Dm().sqlConfigLocal.FieldByName(u"DATABASE_CLOUD").AsString(), u"nuvem");
    {
        auto again = Open();
        EXPECT_EQ(again->EditFor(u"DATABASE_CLOUD")->text(), "nuvem");
        EXPECT_TRUE(again->btSalvar.isEnabled()) << "the pending edit can be saved";
        // Back to the real cloud database, and a new terminal code, closed unsaved again.
        Retype(*again->EditFor(u"DATABASE_CLOUD"), QString::fromStdString(Shop().CloudDatabase()));
        Retype(*again->DBEditCaixa, "7");
        QTest::mouseClick(&again->SpeedButton1, Qt::LeftButton);
    }
    // The rest of the test depends on the edit still being pending.
    ASSERT_EQ(Dm().sqlConfigLocal.State(), dsEdit);

    // The open edit does not cut the cloud off: the run sends, and its recording stores the edit.
    Shop().AddLocalProduct(7, u"Café", Now());
    std::vector<TRunOutcome> outcomes;
    QObject::connect(&FShop->Window(), &TfrmPrincipal::RunEnded, &FShop->Window(),
                     [&](int o) { outcomes.push_back(TRunOutcome(o)); });
    // The run completes, stores the pending edit and leaves the dataset browsing; the password is
    // saved scrambled from the plain form, not scrambled a second time.
    QTest::mouseClick(&FShop->Window().btSincronizar, Qt::LeftButton);
    EXPECT_TRUE(WaitFor([&] { return !outcomes.empty(); }));
    EXPECT_EQ(outcomes, std::vector<TRunOutcome>{TRunOutcome::Completed});
    EXPECT_FALSE(Shop().CloudValue(u"select prod_codigo from produtos where prod_codigo=7").IsNull());
    EXPECT_EQ(Dm().sqlConfigLocal.State(), dsBrowse);
    EXPECT_EQ(Stored(u"PDV_NCAIXA"), "7");
    EXPECT_EQ(Stored(u"DATABASE_CLOUD"), Shop().CloudDatabase());
    EXPECT_EQ(Shop().LocalValue(u"select SENHA_CLOUD from config_geral").AsString(),
              TDmdados::GetCriptarSenha(Utf8ToUnicode(plain)))
        << "stored scrambled, once";
}

// "Testar" uses the values in the boxes before they are saved: a wrong password fails and the
// right one connects, with the record still in edit; after saving, the stored form connects too.
TEST_F(ConfigWindow, TestarTriesTheValuesAsTyped) {
    const std::string plain = Shop().MySql().Password;
    auto w = Open();
    TDBEdit& senha = *w->EditFor(u"SENHA_CLOUD");
    Retype(senha, "errada");
    Testar(*w);
    EXPECT_EQ(Dialogs().Messages.back(), "Houve Erro veja o Log");

    Retype(senha, QString::fromStdString(plain));
    Testar(*w);
    EXPECT_EQ(Dialogs().Messages.back(), "Conectado Com Sucesso..");
    EXPECT_TRUE(Dm().BaseCloud.Connected());
    EXPECT_EQ(Dm().sqlConfigLocal.State(), dsEdit) << "testing saves nothing";
    EXPECT_EQ(senha.text().toStdString(), plain);

    QTest::mouseClick(&w->btSalvar, Qt::LeftButton);
    EXPECT_EQ(Shop().LocalValue(u"select SENHA_CLOUD from config_geral").AsString(),
              TDmdados::GetCriptarSenha(Utf8ToUnicode(plain)));
    Testar(*w);
    EXPECT_EQ(Dialogs().Messages.back(), "Conectado Com Sucesso..");
}

// Return and Enter are pressed while browsing and then in three boxes while editing; neither
// saves, shows a box or closes the window.
TEST_F(ConfigWindow, EnterInABoxClicksNoButton) {
    auto w = Open();
    TDBEdit& servidor = *w->EditFor(u"SERVIDOR_CLOUD");
    auto enterIn = [](QLineEdit& box) {
        box.setFocus();
        QTest::keyClick(&box, Qt::Key_Return);
        QTest::keyClick(&box, Qt::Key_Enter);
    };
    enterIn(servidor);  // browsing: only "Testar" is on
    // The text after << is built only when the check fails, that is when a message exists, so
    // front() is never called on an empty list.
    EXPECT_TRUE(Dialogs().Messages.empty()) << Dialogs().Messages.front();

    QTest::keyClick(&servidor, Qt::Key_End);
    QTest::keyClicks(&servidor, "x");  // editing: "Salvar" is on too
    for (QLineEdit* box : {static_cast<QLineEdit*>(&servidor), static_cast<QLineEdit*>(w->EditFor(u"SENHA_CLOUD")),
                           static_cast<QLineEdit*>(w->DBEditCaixa)})
        enterIn(*box);
    EXPECT_TRUE(Dialogs().Messages.empty()) << Dialogs().Messages.front();
    EXPECT_EQ(Dm().sqlConfigLocal.State(), dsEdit);
    EXPECT_TRUE(w->btSalvar.isEnabled());
    EXPECT_EQ(Stored(u"SERVIDOR_CLOUD"), Shop().MySql().Host) << "nothing saved";
    EXPECT_TRUE(w->isVisible()) << "nor the window closed";
}

TEST_F(ConfigWindow, TestarReportsItsOutcomesAndRestoresButtonAndCursor) {
    auto w = Open();
    std::vector<std::pair<bool, bool>> duringBox;  // hourglass shown, button off
    // Records, for each box, whether the wait cursor was shown and "Testar" was off at that
    // moment.
    Dialogs().OnMessage = [&](const std::string&) {
        const QCursor* c = QApplication::overrideCursor();
        duringBox.emplace_back(c && c->shape() == Qt::WaitCursor, !w->btTestar.isEnabled());
    };
    auto expectRestored = [&] {
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_TRUE(w->btTestar.isEnabled());
    };

    Testar(*w);
    EXPECT_EQ(Dialogs().Messages.back(), "Conectado Com Sucesso..");
    EXPECT_TRUE(Dm().BaseCloud.Connected());
    expectRestored();

    // The reason is on the panel (a message may go on over more lines).
    auto reasons = [&] { return FShop->Window().LogLines().filter(QRegularExpression("^DataBaseErro: ")).size(); };
    // Port 1, where the test expects no server, so the connection fails.
    Retype(*w->EditFor(u"PORTA_CLOUD"), "1");
    Testar(*w);
    EXPECT_EQ(Dialogs().Messages.back(), "Houve Erro veja o Log");
    EXPECT_FALSE(Dm().BaseCloud.Connected());
    EXPECT_EQ(reasons(), 1);
    expectRestored();

    // A log that no folder takes: the test answers as before, and the panel says so once.
    fs::remove_all("logSic");
    std::ofstream("logSic") << "a file where the folder should be";
    SetLogFallbacksForTests({u"/proc/vantrelo-no-such/logSic"});
    // The destructor restores the fallbacks even when an assertion ends the test early.
    struct TRestoreFallbacks {
        ~TRestoreFallbacks() { SetLogFallbacksForTests({}); }
    } restoreFallbacks;
    for (int i = 0; i < 2; ++i) {
        Testar(*w);
        EXPECT_EQ(Dialogs().Messages.back(), "Houve Erro veja o Log");
        expectRestored();
    }
    std::vector<std::string> lines = Lines(FShop->Window().LogLines());
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("Houve Erro ao gravar o Log: Cannot create file ", 0) == 0; }),
              1)
        << ::testing::PrintToString(lines);
    EXPECT_EQ(reasons(), 3);

    // Four boxes: the success, the refused port and the two tests without a log, each shown with
    // the wait cursor and the button off.
    EXPECT_EQ(duringBox, (std::vector<std::pair<bool, bool>>(4, {true, true})));
}

// Testing against a cloud that takes the connection and never answers: the windows go on
// answering, and the configuration window takes no input until the answer comes.
TEST_F(ConfigWindow, TestarWaitsOnTheEngineWhileTheWindowsAnswer) {
    // The proxy accepts the connection and never answers; the 2-second connection timeout bounds
    // the wait.
    TFaultProxy proxy(Shop().MySql().Host, Shop().MySql().Port);
    proxy.Arm(TFaultProxy::fStall);
    Dm().BaseCloud.ProviderOptions().Add(u"MySQL.ConnectionTimeout=2");
    auto w = Open();
    Retype(*w->EditFor(u"PORTA_CLOUD"), QString::number(proxy.Port()));
    TResponsiveness answers;
    QTest::mouseClick(&w->btTestar, Qt::LeftButton);
    // Read right after the click, before any event is handled, so it shows what the click itself
    // set.
    bool lockedWhileTesting = !w->isEnabled() && !w->btSalvar.isEnabled();
    ASSERT_TRUE(WaitForEngine(FShop->Window()));
    EXPECT_TRUE(lockedWhileTesting);
    // At one tick per 50 ms, five ticks mean the loop kept running for at least 250 ms of the
    // wait.
    EXPECT_GE(answers.Ticks(), 5) << "the test took its time-out";
    EXPECT_LT(answers.LongestGapMs(), 500);
    EXPECT_EQ(Dialogs().Messages.back(), "Houve Erro veja o Log");
    EXPECT_TRUE(w->isEnabled());
    EXPECT_TRUE(w->btSalvar.isEnabled()) << "the edit is still there to be saved";
}

} // namespace
} // namespace vantrelo::test
