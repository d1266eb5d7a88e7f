// The upload across a slow link: its statements travel in batches, one exchange each, and
// leave the cloud exactly as one statement per product would, product lines, progress and
// records included, also when the cloud refuses a product in the middle of a batch.
#include <chrono>

#include "platform/CodePage.h"
#include "platform/FormatSettings.h"
#include "tests/providers/mysql/LoopbackPeers.h"
#include "tests/sync/ShopFixture.h"

namespace vantrelo::test {
namespace {

using namespace std::chrono_literals;

class UploadBatches : public ShopTest {};

TEST_F(UploadBatches, ARefusalInTheMiddleOfABatchLeavesTheOthersAsOneByOne) {
    const int products = 30, refused = 15;
    for (int code = 1; code <= products; ++code) WriteFullProduct(FShop->Local(), true, code, code, MinutesAgo(1));
    FShop->LocalExec(u"update estoque set EST_UNIDADE='UNIDADE-LONG' where EST_CODIGO=" + IntToStr(refused));
    FShop->CountWrites();
    TDelayProxy link(FShop->MySql().Host, FShop->MySql().Port, 20ms);
    TDateTime start = Now();
    ASSERT_EQ(Run(1, link.Port()), TRunOutcome::Refused);

    std::vector<int> expected;
    for (int code = 1; code <= products; ++code)
        if (code != refused) expected.push_back(code);
    EXPECT_EQ(CloudCodes(), expected);
    for (int code : expected) {
        SCOPED_TRACE(code);
        ExpectUploaded(FShop->Local(), FShop->Cloud(), code, start);
    }
    // A line and a step per product, in the selection's order.
    auto log = Log();
    ASSERT_EQ(log.size(), std::size_t(products + 4)) << ::testing::PrintToString(log);
    for (int code = 1; code <= products; ++code) {
        const std::string& line = log[std::size_t(code) + 1];
        std::string prefix = (code == refused ? "Sinc. Recusado Prod.: " : "Sinc. Add Prod.: ") + std::to_string(code) + " | ";
        EXPECT_EQ(line.rfind(prefix, 0), 0u) << line;
    }
    EXPECT_EQ(FPanel.ProgressSteps, products);
    // Far fewer exchanges than products: the login's, the clock's and one per batch (the
    // refusal ends the first batch; the products after it go in the next).
    EXPECT_LE(link.RoundTrips(), 8) << "round trips";

    // Recorded: only the refused product is tried again, and it goes once it fits.
    int written = FShop->CloudWrites();
    ASSERT_EQ(Run(1, link.Port()), TRunOutcome::Refused);
    EXPECT_EQ(FShop->CloudWrites(), written);
    FShop->LocalExec(u"update estoque set EST_UNIDADE='UN' where EST_CODIGO=" + IntToStr(refused));
    ASSERT_EQ(Run(1, link.Port()), TRunOutcome::Completed);
    EXPECT_EQ(FShop->CloudWrites(), written + 1);
    ExpectUploaded(FShop->Local(), FShop->Cloud(), refused, std::nullopt);
}

// Photos make large statements: a batch goes in commands the server takes, and a product
// whose statement alone is larger than that is refused, unsent, without ending the session.
TEST_F(UploadBatches, CommandsStayWithinWhatTheServerTakes) {
    struct TGlobalPacket {
        TShop& Shop;
        std::int64_t Before;
        explicit TGlobalPacket(TShop& shop, std::int64_t bytes)
            : Shop(shop), Before(shop.CloudValue(u"select @@global.max_allowed_packet").AsLargeInt()) {
            Shop.CloudExec(u"set global max_allowed_packet=" + IntToStr(bytes));
        }
        ~TGlobalPacket() { Shop.CloudExec(u"set global max_allowed_packet=" + IntToStr(Before)); }
    } packet(*FShop, 1 << 20);
    auto addWithPhoto = [&](int code, std::size_t size) {
        TBytes photo(size);
        for (std::size_t i = 0; i < photo.size(); ++i) photo[i] = std::uint8_t(i * 7 + i / 251 + code);
        FShop->AddLocalProduct(code, u"foto " + IntToStr(code), MinutesAgo(1));
        TDbQuery q;
        q.SetConnection(&FShop->Local());
        q.SQL().SetText(u"update estoque set EST_FOTO=:f where EST_CODIGO=" + IntToStr(code));
        q.ParamByName(u"f").SetValue(TVariant(photo));
        q.ExecSQL();
    };
    const int products = 12;
    for (int code = 1; code <= products; ++code) addWithPhoto(code, 300 * 1024);
    TDelayProxy link(FShop->MySql().Host, FShop->MySql().Port, 5ms);
    ASSERT_EQ(Run(1, link.Port()), TRunOutcome::Completed) << ::testing::PrintToString(Log());
    EXPECT_EQ(FShop->CloudValue(u"select count(*) from produtos where length(prod_foto)=" + IntToStr(300 * 1024)).AsInteger(),
              products);
    for (int code : {1, products}) ExpectUploaded(FShop->Local(), FShop->Cloud(), code, std::nullopt);
    // A photo's statement (written in hex) is over half of what the server takes in one
    // command: a command each.
    EXPECT_GE(link.RoundTrips(), products);

    addWithPhoto(20, 1536 * 1024);
    addWithPhoto(21, 1024);
    FPanel = TRecordingPanel();
    ASSERT_EQ(Run(1, link.Port()), TRunOutcome::Refused);
    auto log = Log();
    ASSERT_EQ(log.size(), 6u) << ::testing::PrintToString(log);
    EXPECT_EQ(log[2].rfind("Sinc. Recusado Prod.: 20 | foto 20 | sqlCloud: Statement of ", 0), 0u) << log[2];
    EXPECT_EQ(log[3], "Sinc. Add Prod.: 21 | foto 21");
    EXPECT_EQ(FShop->CloudValue(u"select count(*) from produtos where prod_codigo >= 20").AsInteger(), 1);
}

} // namespace
} // namespace vantrelo::test
