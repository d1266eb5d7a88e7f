// A product carried column by column in both directions, as the mapping says.
#include <cmath>

#include "platform/CodePage.h"
#include "platform/FormatSettings.h"
#include "sync/ProductMapping.h"
#include "tests/sync/ShopFixture.h"

namespace vantrelo::test {
namespace {

// Fixture for a shop whose local database is Firebird and whose cloud is MySQL; the two require
// macros supply the fb and my handles, and each test gets its own shop named "mapping" from SetUp.
class Mapping : public ::testing::Test {
protected:
    void SetUp() override {
        VANTRELO_REQUIRE_FIREBIRD(fb);
        VANTRELO_REQUIRE_MYSQL(my);
        // The shop is rebuilt for every test, so rows written by one test never reach the next.
        FShop = std::make_unique<TShop>(fb, my, "mapping");
    }

    // Runs one synchronisation in a direction and returns its outcome.
    TRunOutcome Run(int direction) {
        // The direction is set before the data module is built, because TDmdados takes the shop's
        // settings at construction; the tests use 1 for upload (local to cloud) and 2 for
        // download.
        FShop->PointConfigAtCloud(direction);
        TDmdados dm(FPanel, FShop->Settings());
        // EXPECT rather than ASSERT: a creation error is recorded, and the run still goes ahead so
        // its outcome shows the failure too.
        EXPECT_FALSE(dm.CreationError());
        TFreeControls controls;
        // The data module and controls live only for this call, so the only state one Run leaves
        // for the next is what sits in the two databases and the shop's settings.
        return RunSynchronisation(dm, controls);
    }

    std::unique_ptr<TShop> FShop;
    // Collects the run's log lines, which the failing asserts print through Utf8Lines.
    TRecordingPanel FPanel;
};

TEST_F(Mapping, UploadCarriesEveryColumnAndNullsArriveAsEmptyValues) {
    TDateTime changed(Now().Value - 1.0 / 1440);
    WriteFullProduct(FShop->Local(), true, 77, 1, changed, false);
    // The last argument differs from product 77's, and product 78 is the one whose nulls the
    // expectations below check as empty values.
    WriteFullProduct(FShop->Local(), true, 78, 2, changed, true);
    TDateTime start = Now();
    ASSERT_EQ(Run(1), TRunOutcome::Completed) << ::testing::PrintToString(Utf8Lines(FPanel.Lines));
    ExpectUploaded(FShop->Local(), FShop->Cloud(), 77, start, false);
    ExpectUploaded(FShop->Local(), FShop->Cloud(), 78, start, true);
    // The empty photo is an empty value, not a null one.
    EXPECT_EQ(FShop->CloudValue(u"select length(prod_foto) from produtos where prod_codigo=78").AsInteger(), 0);
    // A null purchase date arrives as TDateTime(0), the zero date, rather than as null.
    EXPECT_EQ(FShop->CloudValue(u"select prod_dataultcompra from produtos where prod_codigo=78").AsDateTime(),
              TDateTime(0));

    // Sent again, the product is updated in place.
    FShop->LocalExec(u"update estoque set EST_PRODUTO='Pão de queijo', DATA_ALTERACAO=current_timestamp where EST_CODIGO=77");
    // After the second upload there are still two rows, so product 77 was updated rather than
    // inserted a second time.
    ASSERT_EQ(Run(1), TRunOutcome::Completed);
    EXPECT_EQ(FShop->CloudValue(u"select count(*) from produtos").AsInteger(), 2);
    EXPECT_EQ(UnicodeToUtf8(FShop->CloudValue(u"select prod_nome from produtos where prod_codigo=77").AsString()),
              "Pão de queijo");
}

TEST_F(Mapping, DownloadInsertsThenUpdatesEveryColumn) {
    TDateTime changed(Now().Value - 1.0 / 1440);
    WriteFullProduct(FShop->Cloud(), false, 91, 1, changed, false);
    WriteFullProduct(FShop->Cloud(), false, 92, 2, changed, true);
    TDateTime start = Now();
    ASSERT_EQ(Run(2), TRunOutcome::Completed) << ::testing::PrintToString(Utf8Lines(FPanel.Lines));
    ExpectDownloaded(FShop->Cloud(), FShop->Local(), 91, false, start, false);
    ExpectDownloaded(FShop->Cloud(), FShop->Local(), 92, false, start, true);

    // Changed in the cloud: the local row is updated, and what the update leaves alone stays.
    FShop->LocalExec(u"update estoque set BAL_ENVIADO='S', PROD_CADPOR=555 where EST_CODIGO=91");
    // Deleting product 91 from the cloud and writing it again with other values and a stamp half a
    // minute ago makes it newer than the first download's copy.
    FShop->CloudExec(u"delete from produtos where prod_codigo=91");
    WriteFullProduct(FShop->Cloud(), false, 91, 3, TDateTime(Now().Value - 0.5 / 1440), false);
    start = Now();
    ASSERT_EQ(Run(2), TRunOutcome::Completed) << ::testing::PrintToString(Utf8Lines(FPanel.Lines));
    // The fourth argument true marks product 91 as an update of an existing local row rather than
    // an insert.
    ExpectDownloaded(FShop->Cloud(), FShop->Local(), 91, true, start, false);
    EXPECT_EQ(FShop->LocalValue(u"select BAL_ENVIADO from estoque where EST_CODIGO=91").AsAnsiString(), AnsiString("S"));
    // Product 91's BAL_ENVIADO and PROD_CADPOR were set locally before the run; they keep those
    // values because the update does not write these columns.
    EXPECT_EQ(FShop->LocalValue(u"select PROD_CADPOR from estoque where EST_CODIGO=91").AsInteger(), 555);
    EXPECT_EQ(FShop->LocalValue(u"select PROD_USUARIO from estoque where EST_CODIGO=91").AsInteger(), 1);
}

// The cells that are not a plain copy, as literal values: the tests above take their
// expectations from the mapping table itself, so a wrong cell there would be confirmed.
TEST_F(Mapping, TheCellsThatAreNoPlainCopyArriveAsWritten) {
    // Down: product 2 is new locally (insert), product 3 is known (update).
    FShop->CloudExec(u"insert into produtos (prod_codigo, prod_nome, prod_usuario, prod_cadpor, bal_enviado, sinc, "
                     u"prod_dataultvenda, prod_estoque_iniciado, prod_qtde_saida, data_alteracao) values "
                     u"(2, 'novo', 42, 5, 'S', 'S', '2024-03-10 15:30:00', 2.5, 9, now() - interval 1 minute), "
                     u"(3, 'conhecido', 42, 5, 'S', 'S', '2024-03-10 15:30:00', 2.5, 9, now() - interval 1 minute)");
    // Product 3 exists locally with marker values: 'X' and 555 should survive the update, while
    // TOTAL_VIRTUAL 3, TIPO_SERVICO 4 and EST_PRECOTOTAL 5 should be overwritten with 0, 1 and 0.
    FShop->LocalExec(u"insert into estoque (EST_CODIGO, EST_PRODUTO, BAL_ENVIADO, PROD_CADPOR, PROD_USUARIO, SINC, "
                     u"TOTAL_VIRTUAL, TIPO_SERVICO, EST_PRECOTOTAL, DATA_ALTERACAO) values "
                     u"(3, 'velho', 'X', 555, 7, 'S', 3, 4, 5, '1999-01-01')");
    ASSERT_EQ(Run(2), TRunOutcome::Completed) << ::testing::PrintToString(Utf8Lines(FPanel.Lines));
    // Up: product 1, into a cloud that does not know it.
    FShop->LocalExec(u"insert into estoque (EST_CODIGO, EST_PRODUTO, PROD_USUARIO, PROD_CADPOR, BAL_ENVIADO, "
                     u"ESTOQUE_INICIADO, QTDE_SAIDA, SINC, EST_DATAULTVENDA, DATA_ALTERACAO) values "
                     u"(1, 'subindo', 42, 5, 'S', 7, 9, 'S', '2024-03-10 15:30:00', '2020-01-01')");
    // Moving the stored time back to 2000 puts product 1, stamped 2020-01-01, after it, so the
    // upload selects the product.
    FShop->LocalExec(u"update config_geral set DATAULTIMA_SIC='2000-01-01'");
    ASSERT_EQ(Run(1), TRunOutcome::Completed) << ::testing::PrintToString(Utf8Lines(FPanel.Lines));

    // The 15:30 sale time is expected as midnight of 10 March, since date parameters carry only
    // the day.
    const TDateTime day = EncodeDate(2024, 3, 10);
    struct {
        const char* Statement;
        bool Cloud;
        int Code;
        const char16_t* Column;
        // The type held by Expected decides the comparison in the loop below; an empty TVariant
        // means the column must be null.
        TVariant Expected;
    } cases[] = {
        {"upload", true, 1, u"bal_enviado", AnsiString("n")},
        {"upload", true, 1, u"prod_cadpor", std::int32_t(42)},  // from PROD_USUARIO
        {"upload", true, 1, u"prod_estoque_iniciado", 1.0},
        {"upload", true, 1, u"prod_qtde_saida", TVariant()},    // never sent
        {"upload", true, 1, u"sinc", AnsiString("S")},
        {"upload", true, 1, u"prod_dataultvenda", day},         // a date parameter: the day only
        {"local insert", false, 2, u"BAL_ENVIADO", AnsiString("N")},
        {"local insert", false, 2, u"PROD_CADPOR", std::int32_t(42)},  // from prod_usuario
        {"local insert", false, 2, u"PROD_USUARIO", std::int32_t(42)},
        {"local insert", false, 2, u"SINC", AnsiString("S")},
        {"local insert", false, 2, u"QTDE_SAIDA", std::int32_t(9)},
        {"local insert", false, 2, u"ESTOQUE_INICIADO", std::int32_t(3)},  // 2.5 as the local database rounds it
        {"local insert", false, 2, u"TOTAL_VIRTUAL", 0.0},
        {"local insert", false, 2, u"TIPO_SERVICO", std::int32_t(1)},
        {"local insert", false, 2, u"EST_PRECOTOTAL", 0.0},
        {"local insert", false, 2, u"EST_DATAULTVENDA", day},
        {"local update", false, 3, u"BAL_ENVIADO", AnsiString("X")},   // left alone
        {"local update", false, 3, u"PROD_CADPOR", std::int32_t(555)}, // left alone
        {"local update", false, 3, u"PROD_USUARIO", std::int32_t(1)},
        {"local update", false, 3, u"SINC", AnsiString("N")},
        {"local update", false, 3, u"QTDE_SAIDA", std::int32_t(9)},
        {"local update", false, 3, u"TOTAL_VIRTUAL", 0.0},
        {"local update", false, 3, u"TIPO_SERVICO", std::int32_t(1)},
        {"local update", false, 3, u"EST_PRECOTOTAL", 0.0},
        {"local update", false, 3, u"EST_DATAULTVENDA", day},
    };
    for (const auto& c : cases) {
        // The cloud and local tables use different names and keys: produtos keyed by prod_codigo,
        // estoque keyed by EST_CODIGO.
        std::u16string sql = c.Cloud ? u"select " + std::u16string(c.Column) + u" from produtos where prod_codigo=" + IntToStr(c.Code)
                                     : u"select " + std::u16string(c.Column) + u" from estoque where EST_CODIGO=" + IntToStr(c.Code);
        TVariant actual = c.Cloud ? FShop->CloudValue(sql) : FShop->LocalValue(sql);
        std::string what = std::string(c.Statement) + ": " + UnicodeToUtf8(c.Column);
        const TVariant& e = c.Expected;
        if (e.IsNull()) {
            EXPECT_TRUE(actual.IsNull()) << what;
        } else if (e.TryGet<AnsiString>()) {
            // Both sides are right-trimmed, so a value padded with blanks by a fixed-width column
            // still equals the expected text.
            EXPECT_EQ(RightTrimmed(actual.AsAnsiString()), RightTrimmed(e.AsAnsiString())) << what;
        } else if (e.TryGet<std::int32_t>()) {
            // Compared as 64-bit integers, so integer columns of any width match the 32-bit
            // expectation.
            EXPECT_EQ(actual.AsLargeInt(), e.AsLargeInt()) << what;
        } else if (e.TryGet<double>()) {
            // An exact comparison works here because every expected float (0.0, 1.0) is a whole
            // number.
            EXPECT_EQ(actual.AsFloat(), e.AsFloat()) << what;
        } else {
            // Any other case is a TDateTime, such as day.
            EXPECT_EQ(actual.AsDateTime(), e.AsDateTime()) << what;
        }
    }
}

} // namespace
} // namespace vantrelo::test
