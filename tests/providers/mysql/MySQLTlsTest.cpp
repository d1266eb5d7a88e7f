// TLS against the real MariaDB server: the modes, the checks of its certificate, a server that
// refuses the clear, and what someone listening on the link gets to see.
#include <gtest/gtest.h>

#include <string>

#include "dataaccess/DatabaseError.h"
#include "providers/mysql/MySqlPassword.h"
#include "providers/mysql/VioTls.h"
#include "tests/providers/mysql/LoopbackPeers.h"
#include "tests/providers/mysql/MySqlTestConnection.h"

namespace vantrelo::test {
namespace {

// Binds `server` to a MariaDB offering TLS, or skips (fails in CI).
#define REQUIRE_TLS_SERVER(server)                                                                                \
    VANTRELO_REQUIRE_MYSQL(server);                                                                               \
    do {                                                                                                          \
        if (server.SslCa.empty()) {                                                                               \
            const char* why = "the MariaDB test server offers no TLS: restart it with scripts/test-servers.sh";  \
            if (RunningInCI()) FAIL() << why;                                                                     \
            else GTEST_SKIP() << why;                                                                             \
        }                                                                                                         \
    } while (0)

std::u16string Value(TDbConnection& c, const std::u16string& sql) {
    TDbQuery q;
    q.SetConnection(&c);
    q.SQL().SetText(sql);
    q.Open();
    return q.Fields()[0]->AsString();
}

std::u16string SessionCipher(TDbConnection& c) {
    return Value(c, u"SELECT VARIABLE_VALUE FROM information_schema.SESSION_STATUS WHERE VARIABLE_NAME = 'Ssl_cipher'");
}

TEST(TMySqlTls, ModesAgainstAServerOfferingTls) {
    REQUIRE_TLS_SERVER(server);
    struct TCase {
        const char16_t* mode;  // none: the default
        bool encrypted;
    } cases[] = {{nullptr, true}, {u"smPrefer", true}, {u"smRequire", true}, {u"smVerify", true}, {u"smOff", false}};
    for (const auto& k : cases) {
        std::string what = k.mode ? AnsiToUtf8(UnicodeToAnsi(k.mode)) : "default";
        auto c = MakeConnection(server, false);
        if (k.mode) c->ProviderOptions().Add(std::u16string(u"MySQL.SSLMode=") + k.mode);
        c->ProviderOptions().Add(u"MySQL.SSLCACert=" + U(server.SslCa));
        c->Connect();
        std::u16string cipher = SessionCipher(*c);
        EXPECT_EQ(!cipher.empty(), k.encrypted) << what;
        auto* tls = dynamic_cast<TVioTls*>(MySQL(*c).Session()->net.vio());
        ASSERT_EQ(tls != nullptr, k.encrypted) << what;
        if (tls) {
            EXPECT_FALSE(tls->Cipher().empty()) << what;
            if (!k.mode) RecordProperty("cipher", AnsiToUtf8(UnicodeToAnsi(tls->Cipher())));  // in the XML report
#ifndef _WIN32
            EXPECT_NE(tls->Cipher().find(cipher), std::u16string::npos) << what;  // the same suite both sides
#endif
        }
    }
}

TEST(TMySqlTls, VerifyChecksTheChainAndTheHostName) {
    REQUIRE_TLS_SERVER(server);
    const std::string missing = server.SslCa + ".missing";
    struct TCase {
        std::string host, ca;
        std::u16string error;  // the start of the message; empty: connects
    } cases[] = {
        {"127.0.0.1", server.SslCa, u""},
        {"localhost", server.SslCa, u""},
        {"127.0.0.1", server.SslOtherCa, u"SSL connection error\r\nThe server's certificate is not trusted: "},
        {"127.0.0.1", "", u"SSL connection error\r\nThe server's certificate is not trusted: "},  // the system's CAs
        // The same server under a name its certificate does not carry.
        {"127.1", server.SslCa, u"SSL connection error\r\nThe server's certificate is not valid for the host '127.1'"},
        {"127.0.0.1", missing,
         u"SSL connection error\r\nThe CA file '" + U(missing) + u"' cannot be read or holds no certificate"},
    };
    for (const auto& k : cases) {
        std::string what = k.host + " with '" + k.ca + "'";
        auto c = MakeConnection(k.host, server.Port, server.User, server.Password, server.Database, false);
        c->ProviderOptions().Add(u"MySQL.SSLMode=smVerify");
        if (!k.ca.empty()) c->ProviderOptions().Add(u"MySQL.SSLCACert=" + U(k.ca));
        TConnectFailure failure = ConnectFailure(*c);
        if (k.error.empty()) {
            EXPECT_EQ(failure.Code, 0) << what << ": " << AnsiToUtf8(UnicodeToAnsi(failure.Message));
            EXPECT_TRUE(c->Connected()) << what;
        } else {
            EXPECT_EQ(failure.Code, 2026) << what;
            EXPECT_EQ(failure.Message.rfind(k.error, 0), 0u) << what << ": " << AnsiToUtf8(UnicodeToAnsi(failure.Message));
            EXPECT_FALSE(c->Connected()) << what;
        }
    }
}

// A server set to refuse the clear (as hosted services are) is reached by default; a
// connection told not to encrypt gets the server's refusal (MariaDB words it as a refused
// login) until the server takes the clear again.
TEST(TMySqlTls, ServerRequiringSecureTransportIsReached) {
    REQUIRE_TLS_SERVER(server);
    auto admin = MakeConnection(server, false);
    SetTls(*admin, true);
    admin->Connect();
    struct TSecureTransport {
        TDbConnection& Admin;
        bool On = false;
        void Set(bool on) {
            Exec(Admin, on ? u"SET GLOBAL require_secure_transport = ON" : u"SET GLOBAL require_secure_transport = OFF");
            On = on;
        }
        ~TSecureTransport() {
            try {
                if (On) Set(false);
            } catch (...) {
                ADD_FAILURE() << "require_secure_transport could not be set back";
            }
        }
    } secure{*admin};
    secure.Set(true);

    auto c = MakeConnection(server, true);
    c->Connect();
    EXPECT_FALSE(SessionCipher(*c).empty());

    auto clear = MakeConnection(server, true);
    SetTls(*clear, false);
    TConnectFailure failure = ConnectFailure(*clear);
    EXPECT_EQ(failure.Code, 1045) << AnsiToUtf8(UnicodeToAnsi(failure.Message));
    EXPECT_FALSE(clear->Connected());

    secure.Set(false);
    EXPECT_EQ(ConnectFailure(*clear).Code, 0);
    EXPECT_TRUE(SessionCipher(*clear).empty());
}

// What passes the wire: in the clear the product's name and the password's answer can be
// read off it; encrypted, neither can, nor the password itself.
TEST(TMySqlTls, AListenerOnTheLinkSeesNoProductAndNoPassword) {
    REQUIRE_TLS_SERVER(server);
    const std::string product = "Queijo Minas Frescal Vantrelo 500g";
    auto admin = MakeConnection(server, false);
    admin->Connect();
    Exec(*admin, u"DROP TABLE IF EXISTS escuta_t");
    Exec(*admin, u"CREATE TABLE escuta_t (prod_codigo INT PRIMARY KEY, prod_nome VARCHAR(60)) CHARACTER SET latin1");
    for (bool tls : {false, true}) {
        TFaultProxy proxy(server.Host, server.Port);
        proxy.Record();
        auto c = MakeConnection("127.0.0.1", proxy.Port(), server.User, server.Password, server.Database, false);
        SetTls(*c, tls);
        c->Connect();
        TDbQuery q;
        q.SetConnection(c.get());
        q.SQL().SetText(u"INSERT INTO escuta_t VALUES (:codigo, :nome) ON DUPLICATE KEY UPDATE prod_nome = :nome");
        q.ParamByName(u"codigo").SetAsInteger(1);
        q.ParamByName(u"nome").SetAsString(U(product));
        q.ExecSQL();
        EXPECT_EQ(Value(*c, u"SELECT prod_nome FROM escuta_t WHERE prod_codigo = 1"), U(product));
        c->Disconnect();

        std::string fromClient = proxy.Recorded(false), fromServer = proxy.Recorded(true);
        // The greeting is always in the clear: its scramble gives the password's answer.
        ASSERT_GT(fromServer.size(), 60u);
        std::size_t at = fromServer.find('\0', 5) + 1 + 4;  // after the version text and the thread id
        std::string scramble = fromServer.substr(at, 8) + fromServer.substr(at + 8 + 1 + 2 + 1 + 2 + 2 + 1 + 10, 12);
        auto token = NativePasswordToken(server.Password,
                                         std::span(reinterpret_cast<const std::uint8_t*>(scramble.data()), 20));
        std::string answer(reinterpret_cast<const char*>(token.data()), token.size());
        bool readable = !tls;
        EXPECT_EQ(fromClient.find(product) != std::string::npos, readable) << "tls " << tls;
        EXPECT_EQ(fromServer.find(product) != std::string::npos, readable) << "tls " << tls;
        EXPECT_EQ(fromClient.find(answer) != std::string::npos, readable) << "tls " << tls;
        EXPECT_EQ(fromClient.find(server.Password), std::string::npos) << "tls " << tls;
    }
    Exec(*admin, u"DROP TABLE escuta_t");
}

} // namespace
} // namespace vantrelo::test
