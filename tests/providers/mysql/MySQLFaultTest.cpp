// Faults between the provider and the real server, through a loopback proxy: the server
// vanishing mid-reply, stalling past the receive time-out, and sending garbage. Each ends
// in the documented error, never in a hang or a crash.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "dataaccess/DatabaseError.h"
#include "tests/providers/mysql/LoopbackPeers.h"
#include "tests/providers/mysql/MySqlTestConnection.h"

namespace vantrelo::test {
namespace {

// Some megabytes that compression cannot shrink to nothing.
constexpr const char16_t* BigReply = u"SELECT seq, SHA2(seq, 512) AS h FROM seq_1_to_20000";

class TMySqlFaultTest : public ::testing::TestWithParam<TLinkKind> {
protected:
    std::unique_ptr<TDbConnection> ThroughProxy(const TMySqlServer& s, TFaultProxy& proxy) {
        auto c = MakeConnection("127.0.0.1", proxy.Port(), s.User, s.Password, s.Database, GetParam().Compressed);
        SetTls(*c, GetParam().Tls);
        c->Connect();
        return c;
    }
    // Runs the statement with a receive time-out of two seconds; the error it raised.
    static std::unique_ptr<EDataAccessError> Failure(TDbConnection& c, const std::u16string& sql, double& seconds) {
        TDbQuery q(u"sqlCloud");
        q.SetConnection(&c);
        q.SpecificOptions().Add(u"MySQL.CommandTimeout=2");
        q.SQL().SetText(sql);
        auto start = std::chrono::steady_clock::now();
        std::unique_ptr<EDataAccessError> error;
        try {
            q.Open();
        } catch (const EDataAccessError& e) {
            error = std::make_unique<EDataAccessError>(e.ErrorCode(), e.Message());
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return error;
    }
};

INSTANTIATE_TEST_SUITE_P(Link, TMySqlFaultTest, EveryLinkKind, LinkKindName);

TEST_P(TMySqlFaultTest, ServerVanishingMidReplyIsALostConnection) {
    VANTRELO_REQUIRE_MYSQL(server);
    TFaultProxy proxy(server.Host, server.Port);
    auto c = ThroughProxy(server, proxy);
    proxy.Arm(TFaultProxy::fCut, 5000);
    double seconds = 0;
    auto error = Failure(*c, BigReply, seconds);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->ErrorCode(), 2013);
    EXPECT_EQ(error->Message(), u"Lost connection to MySQL server during query");
    EXPECT_LT(seconds, 10.0);
    EXPECT_FALSE(c->Connected());  // a lost connection closes the connection
}

TEST_P(TMySqlFaultTest, ServerStallingPastTheReceiveTimeOut) {
    VANTRELO_REQUIRE_MYSQL(server);
    TFaultProxy proxy(server.Host, server.Port);
    auto c = ThroughProxy(server, proxy);
    proxy.Arm(TFaultProxy::fStall, 100);
    double seconds = 0;
    auto error = Failure(*c, BigReply, seconds);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->ErrorCode(), 2013);
    EXPECT_EQ(error->Message().rfind(u"Lost connection to MySQL server during query\r\n"
                                     u"Error on data reading from the connection:\r\n",
                                     0),
              0u)
        << AnsiToUtf8(UnicodeToAnsi(error->Message()));
    EXPECT_GE(seconds, 1.9);
    EXPECT_LT(seconds, 10.0);
    EXPECT_FALSE(c->Connected());
}

// What garbage from the server ends in: packets out of order, a failed inflate, a malformed
// packet, a wrong column count, a stream that never completes, or (in a greeting) a
// protocol mismatch.
bool DocumentedGarbageError(int code) {
    for (int documented : {1156, 1157, 2027, 2000, 2013, 2007})
        if (code == documented) return true;
    return false;
}

TEST_P(TMySqlFaultTest, GarbageFromTheServerIsAnErrorNotACrash) {
    VANTRELO_REQUIRE_MYSQL(server);
    for (std::size_t after : {0u, 3u, 60u, 5000u}) {
        TFaultProxy proxy(server.Host, server.Port);
        auto c = ThroughProxy(server, proxy);
        proxy.Arm(TFaultProxy::fCorrupt, after);
        double seconds = 0;
        auto error = Failure(*c, BigReply, seconds);
        ASSERT_TRUE(error) << "corrupted after " << after;
        EXPECT_TRUE(DocumentedGarbageError(error->ErrorCode())) << after << ": " << error->ErrorCode();
        EXPECT_LT(seconds, 10.0);
        EXPECT_FALSE(c->Connected()) << after;  // the stream is of no further use
        // The next statement connects anew, and through the same proxy that fails too.
        double again = 0;
        auto next = Failure(*c, u"SELECT 1", again);
        ASSERT_TRUE(next) << after;
        EXPECT_TRUE(DocumentedGarbageError(next->ErrorCode())) << after << ": " << next->ErrorCode();
        EXPECT_LT(again, 10.0);
        EXPECT_FALSE(c->Connected()) << after;
        // Once the garbage stops, a new session serves.
        proxy.Arm(TFaultProxy::fNone);
        auto last = Failure(*c, u"SELECT 1", again);
        EXPECT_FALSE(last) << after << ": " << (last ? last->ErrorCode() : 0);
        EXPECT_TRUE(c->Connected()) << after;
    }
}

} // namespace
} // namespace vantrelo::test
