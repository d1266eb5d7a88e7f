// The login against loopback servers that run the real exchanges: caching_sha2_password's
// fast and full paths (the RSA step checked by decrypting with the private key, the answers
// by values Python's hashlib computed), the method switch, and the negotiation of TLS.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "dataaccess/DatabaseError.h"
#include "providers/mysql/MySqlException.h"
#include "providers/mysql/MySqlPassword.h"
#include "providers/mysql/MySqlSession.h"
#include "providers/mysql/VioTls.h"
#include "tests/providers/mysql/LoopbackPeers.h"
#include "tests/providers/mysql/MySqlTestConnection.h"
#include "tests/providers/mysql/ScriptedVio.h"
#include "tests/providers/mysql/TestCrypto.h"

using namespace std::string_literals;
using namespace std::string_view_literals;

namespace vantrelo::test {
namespace {

struct TScrambleVector {
    std::string_view Password, Nonce, Expected;
};

const TScrambleVector Vectors[] = {
#include "tests/fixtures/mysql/caching_sha2_vectors.inc"
};

const TScrambleVector& Vector(std::string_view password) {
    for (const auto& v : Vectors)
        if (v.Password == password) return v;
    throw std::logic_error("no vector for the password");
}

constexpr std::uint32_t ClassicLogin = 0x3A28F;  // what a server without compression has always got
constexpr std::uint32_t PluginAuth = 0x80000;
constexpr std::uint32_t Ssl = 0x800;

// A MySQL 8 greeting: it names caching_sha2_password and offers the plugin form of the login.
std::string Mysql8Greeting(std::string_view nonce, std::uint16_t capabilities = ModernServer & ~0x20) {
    return Greeting(capabilities, "8.0.36", 10, OffersPluginAuth, "caching_sha2_password", nonce);
}

std::unique_ptr<TDbConnection> LoopbackConnection(int port, const std::string& password,
                                                  const char16_t* sslMode = nullptr) {
    auto c = MakeConnection("127.0.0.1", port, "vuser", password, "vtest", false);
    if (sslMode) c->ProviderOptions().Add(std::u16string(u"MySQL.SSLMode=") + sslMode);
    return c;
}

// What a connect that must fail raised.
TConnectFailure ConnectError(TDbConnection& c) {
    TConnectFailure failure = ConnectFailure(c);
    EXPECT_NE(failure.Code, 0) << "no error";
    return failure;
}

// The rest of a session after the login's OK: SET NAMES answered, then whatever comes.
template <class TPeer> void ServeSession(TPeer& peer, std::string* setNames = nullptr) {
    std::string sql = peer.ReceivePacket();
    if (setNames) *setNames = sql;
    peer.Send(Packet(1, OkPayload()));
    peer.ReceivePacket();  // quit
}

TEST(TMySqlLogin, CachingSha2FastPath) {
    const auto& v = Vector("vpass");
    std::string login, setNames;
    TFakeServer fake([&](TPeerSocket& peer) {
        peer.Send(Packet(0, Mysql8Greeting(v.Nonce)));
        login = peer.ReceivePacket();
        peer.Send(Packet(2, "\x01\x03"s) + Packet(3, OkPayload()));
        ServeSession(peer, &setNames);
    });
    auto c = LoopbackConnection(fake.Port(), "vpass");
    c->Connect();
    EXPECT_EQ(MySQL(*c).Session()->authMethod, amCachingSha2Password);
    c->Disconnect();
    fake.Join();
    ASSERT_GE(login.size(), 32u);
    EXPECT_EQ(login.substr(0, 4), Le(ClassicLogin | PluginAuth, 4));
    EXPECT_EQ(login.substr(32), "vuser"s + '\0' + char(32) + std::string(v.Expected) + "vtest"s + '\0' +
                                    "caching_sha2_password"s + '\0');
    EXPECT_EQ(setNames, "\x03SET NAMES 'latin1'");
}

// Without TLS the server's key is asked for (0x02), the password goes RSA-encrypted, and the
// private key gives back the password and its zero, XOR-ed with the nonce.
TEST(TMySqlLogin, CachingSha2FullPathWithTheServersKey) {
    const TRsaTestKey& key = TRsaTestKey::Get();
    ASSERT_FALSE(key.PublicPem().empty()) << key.Why();
    const auto& v = Vector("vpass");
    std::string keyRequest, cipher;
    int keyRequestSeq = -1, cipherSeq = -1;
    TFakeServer fake([&](TPeerSocket& peer) {
        peer.Send(Packet(0, Mysql8Greeting(v.Nonce)));
        peer.ReceivePacket();
        peer.Send(Packet(2, "\x01\x04"s));
        keyRequest = peer.ReceivePacket(&keyRequestSeq);
        peer.Send(Packet(4, "\x01" + key.PublicPem()));
        cipher = peer.ReceivePacket(&cipherSeq);
        peer.Send(Packet(6, OkPayload()));
        ServeSession(peer);
    });
    auto c = LoopbackConnection(fake.Port(), "vpass");
    c->Connect();
    EXPECT_TRUE(c->Connected());
    c->Disconnect();
    fake.Join();
    EXPECT_EQ(keyRequest, "\x02");
    EXPECT_EQ(keyRequestSeq, 3);
    EXPECT_EQ(cipherSeq, 5);
    EXPECT_EQ(cipher.size(), 256u);
    auto plain = key.Decrypt(cipher);
    ASSERT_TRUE(plain);
    std::string expected = "vpass"s + '\0';
    for (std::size_t i = 0; i < expected.size(); ++i) expected[i] ^= v.Nonce[i % v.Nonce.size()];
    EXPECT_EQ(*plain, expected);
}

// The server names the method it wants; the login answers it or says which one it cannot.
TEST(TMySqlLogin, MethodSwitch) {
    const auto& v = Vector("vantrelo-test");
    std::string nativeNonce = "ABCDEFGHIJKLMNOPQRST";
    auto nativeToken = NativePasswordToken(
        "vantrelo-test", std::span(reinterpret_cast<const std::uint8_t*>(nativeNonce.data()), nativeNonce.size()));
    struct TCase {
        const char* what;
        std::string greeting;
        std::string request;  // the switch
        std::string answer;   // what the client must send back
        std::string rest;     // the server's replies after it
        int error;
    } cases[] = {
        {"to caching_sha2_password", Greeting(ModernServer & ~0x20),
         "\xFE" "caching_sha2_password"s + '\0' + std::string(v.Nonce) + '\0', std::string(v.Expected),
         Packet(4, "\x01\x03"s) + Packet(5, OkPayload()), 0},
        {"to mysql_native_password", Mysql8Greeting(Vector("vpass").Nonce),
         "\xFE" "mysql_native_password"s + '\0' + nativeNonce + '\0',
         std::string(reinterpret_cast<const char*>(nativeToken.data()), nativeToken.size()), Packet(4, OkPayload()), 0},
        {"to a method not built", Greeting(ModernServer & ~0x20), "\xFE" "auth_gssapi_client"s + '\0' + "realm" + '\0',
         "", "", 2059},
    };
    for (const auto& c : cases) {
        std::string answer;
        int answerSeq = -1;
        TFakeServer fake([&](TPeerSocket& peer) {
            peer.Send(Packet(0, c.greeting));
            peer.ReceivePacket();
            peer.Send(Packet(2, c.request));
            answer = peer.ReceivePacket(&answerSeq);
            if (c.error) return;
            peer.Send(c.rest);
            ServeSession(peer);
        });
        auto conn = LoopbackConnection(fake.Port(), "vantrelo-test");
        if (!c.error) {
            conn->Connect();
            EXPECT_TRUE(conn->Connected()) << c.what;
            conn->Disconnect();
            fake.Join();
            EXPECT_EQ(answer, c.answer) << c.what;
            EXPECT_EQ(answerSeq, 3) << c.what;
        } else {
            TConnectFailure e = ConnectError(*conn);
            EXPECT_EQ(e.Code, c.error) << c.what;
            EXPECT_EQ(e.Message, u"The server asks for the authentication method 'auth_gssapi_client', which this "
                                   u"program does not support");
            fake.Join();
            EXPECT_EQ(answer, "") << "nothing is answered to a method not built";
        }
    }
}

// The greeting's method decides the login's form: the plugin form only for a server that
// offers it and names another method than the native password. Everything else gets the
// login it always got.
TEST(TMySqlLogin, GreetingsMethodDecidesTheLoginsForm) {
    struct TCase {
        const char* what;
        std::uint16_t upper;
        std::string method;
        std::uint32_t flags;
        TMyAuthMethod answeredWith;
        std::string tail;  // after the database name
    } cases[] = {
        {"MariaDB", 0, "mysql_native_password", ClassicLogin, amNativePassword, ""},
        {"offering the plugin form, native", OffersPluginAuth, "mysql_native_password", ClassicLogin, amNativePassword,
         ""},
        {"MySQL 8", OffersPluginAuth, "caching_sha2_password", ClassicLogin | PluginAuth, amCachingSha2Password,
         "caching_sha2_password"s + '\0'},
        {"another default method", OffersPluginAuth, "client_ed25519", ClassicLogin | PluginAuth, amNativePassword,
         "mysql_native_password"s + '\0'},
    };
    for (const auto& c : cases) {
        TMySqlSession session;
        auto vio = std::make_unique<TScriptedVio>(
            Packet(0, Greeting(ModernServer & ~0x20, "8.0.36", 10, c.upper, c.method)) + Packet(2, OkPayload()));
        TScriptedVio& peer = *vio;
        session.net.SetVio(std::move(vio));
        session.user = AnsiString("vuser");
        session.password = AnsiString("vpass");
        session.database = AnsiString("vtest");
        session.Login(CLIENT_FOUND_ROWS | CLIENT_MULTI_STATEMENTS);
        EXPECT_EQ(session.authMethod, c.answeredWith) << c.what;
        std::string login = peer.Output.substr(4);
        EXPECT_EQ(login.substr(0, 4), Le(c.flags, 4)) << c.what;
        std::string end = "vtest"s + '\0' + c.tail;
        EXPECT_EQ(login.substr(login.size() - end.size()), end) << c.what;
    }
}

TEST(TMySqlLogin, CachingSha2StepsThatMakeNoSense) {
    struct TCase {
        const char* what;
        std::string replies;
        int error;
    } cases[] = {
        {"unknown step", Packet(2, "\x01\x05"s), 2027},
        {"no OK after fast authentication", Packet(2, "\x01\x03"s) + Packet(3, "\x01\x03"s), 2027},
        {"a key that is no key", Packet(2, "\x01\x04"s) + Packet(4, "\x01not a key"s), 2061},
    };
    for (const auto& c : cases) {
        TMySqlSession session;
        session.net.SetVio(std::make_unique<TScriptedVio>(Packet(0, Mysql8Greeting(Vector("vpass").Nonce)) + c.replies));
        session.user = AnsiString("vuser");
        session.password = AnsiString("vpass");
        try {
            session.Login(0);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const EMySqlException& e) {
            EXPECT_EQ(e.ErrorCode(), c.error) << c.what;
            if (c.error == 2061) {
                EXPECT_EQ(e.Message(), u"The password cannot be encrypted for the server: The server's public key is "
                                       u"not a PEM key");
            }
        }
    }
}

TEST(TMySqlLogin, EmptyPasswordAnswersCachingSha2WithNothing) {
    TMySqlSession session;
    auto vio = std::make_unique<TScriptedVio>(Packet(0, Mysql8Greeting(Vector("vpass").Nonce)) + Packet(2, OkPayload()));
    TScriptedVio& peer = *vio;
    session.net.SetVio(std::move(vio));
    session.user = AnsiString("vuser");
    session.Login(0);
    // user, an empty answer, no database, the method
    EXPECT_EQ(peer.Output.substr(4 + 32), "vuser"s + '\0' + '\0' + '\0' + "caching_sha2_password"s + '\0');
}

// ---- TLS ----

// A server without TLS is refused before anything but the greeting was exchanged when the
// connection requires encryption.
TEST(TMySqlLogin, RequiredTlsAgainstAServerWithoutIt) {
    for (const char16_t* mode : {u"smRequire", u"smVerify"}) {
        std::string afterGreeting = "unset";
        TFakeServer fake([&](TPeerSocket& peer) {
            peer.Send(Packet(0, Greeting(ModernServer)));
            afterGreeting = peer.ReceiveAll();
        });
        auto c = LoopbackConnection(fake.Port(), "vpass", mode);
        TConnectFailure e = ConnectError(*c);
        EXPECT_EQ(e.Code, 2026);
        EXPECT_EQ(e.Message, u"SSL connection error\r\nThe server does not offer encrypted connections (TLS), which "
                               u"this connection requires");
        EXPECT_FALSE(c->Connected());
        fake.Join();
        EXPECT_EQ(afterGreeting, "") << "the password's answer never left";
    }
}

// Off, a server offering TLS gets the very login a server without it gets; otherwise the SSL
// request (the login's first 32 bytes with the SSL flag) comes first, numbered 1.
TEST(TMySqlLogin, SslRequestOrTheOldLogin) {
    auto firstPacket = [](std::uint16_t capabilities, const char16_t* mode, int* sequence) {
        std::string first;
        TFakeServer fake([&](TPeerSocket& peer) {
            peer.Send(Packet(0, Greeting(capabilities)));
            first = peer.ReceivePacket(sequence);
            if (first.size() == 32) peer.Receive(5);  // the start of the TLS handshake
        });
        auto c = LoopbackConnection(fake.Port(), "vpass", mode);
        try {
            c->Connect();
        } catch (const EDbError&) {
            // the fake server answers nothing further
        }
        fake.Join();
        return first;
    };
    int sequence = -1;
    std::string withoutTls = firstPacket(ModernServer & ~0x20, nullptr, &sequence);
    EXPECT_EQ(firstPacket(std::uint16_t((ModernServer & ~0x20) | OffersTls), u"smOff", &sequence), withoutTls);
    EXPECT_EQ(withoutTls.substr(0, 4), Le(ClassicLogin, 4));
    std::string request = firstPacket(std::uint16_t((ModernServer & ~0x20) | OffersTls), u"smPrefer", &sequence);
    EXPECT_EQ(request, Le(ClassicLogin | Ssl, 4) + Le(1073741824, 4) + char(8) + std::string(23, '\0'));
    EXPECT_EQ(sequence, 1);
}

// Bytes that come in the clear right behind the greeting are not taken for the server's side
// of the handshake (someone on the way could have put them there).
TEST(TMySqlLogin, DataBeforeTheTlsHandshakeIsRefused) {
    TMySqlSession session;
    session.net.SetVio(std::make_unique<TScriptedVio>(Packet(0, Greeting(ModernServer | OffersTls)) + "\x16\x03\x03"));
    session.user = AnsiString("vuser");
    session.password = AnsiString("vpass");
    try {
        session.Login(0);
        FAIL() << "no error";
    } catch (const EMySqlException& e) {
        EXPECT_EQ(e.ErrorCode(), 2026);
        EXPECT_EQ(e.Message(), u"SSL connection error\r\nThe server sent data before the TLS handshake");
    }
}

// A server that stops answering in the middle of the TLS handshake is given up after the
// connect time-out, with the transport's reason.
TEST(TMySqlLogin, StalledTlsHandshakeEndsAtTheConnectTimeOut) {
    TFakeServer fake([](TPeerSocket& peer) {
        peer.Send(Packet(0, Greeting(ModernServer | OffersTls)));
        peer.ReceivePacket();
        peer.ReceiveAll();  // the client hello, then silence until the client gives up
    });
    auto c = LoopbackConnection(fake.Port(), "vpass");
    c->ProviderOptions().Add(u"MySQL.ConnectionTimeout=1");
    auto start = std::chrono::steady_clock::now();
    TConnectFailure e = ConnectError(*c);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(e.Code, 2026);
    EXPECT_EQ(e.Message.rfind(u"SSL connection error\r\nError on data reading from the connection:\r\n", 0), 0u)
        << AnsiToUtf8(UnicodeToAnsi(e.Message));
    EXPECT_GE(seconds, 0.9);
    EXPECT_LT(seconds, 8.0);
}

#ifndef _WIN32
// Over TLS the full path sends the password itself, inside the encrypted stream; the socket
// under it keeps its keep-alive.
TEST(TMySqlLogin, CachingSha2FullPathOverTls) {
    const auto& v = Vector("vpass");
    std::string sslRequest, login, password, setNames;
    int passwordSeq = -1;
    bool tlsUp = false;
    TFakeServer fake([&](TPeerSocket& peer) {
        peer.Send(Packet(0, Mysql8Greeting(v.Nonce, std::uint16_t((ModernServer & ~0x20) | OffersTls))));
        sslRequest = peer.ReceivePacket();
        TTlsServerPeer tls(peer);
        if (!(tlsUp = tls.Ready())) return;
        login = tls.ReceivePacket();
        tls.Send(Packet(3, "\x01\x04"s));
        password = tls.ReceivePacket(&passwordSeq);
        tls.Send(Packet(5, OkPayload()));
        ServeSession(tls, &setNames);
    });
    auto c = LoopbackConnection(fake.Port(), "vpass");
    c->Connect();
    auto* vio = dynamic_cast<TVioTls*>(MySQL(*c).Session()->net.vio());
    ASSERT_NE(vio, nullptr);
    EXPECT_NE(vio->Cipher().find(u"TLS"), std::u16string::npos);
    TSocketOptionState options = QuerySocketOptions(dynamic_cast<TVioTcp&>(vio->Plain()).Handle());
    EXPECT_EQ(options.KeepAlive, 1);
    EXPECT_EQ(options.KeepAliveIdleMs, 15000);
    c->Disconnect();
    fake.Join();
    ASSERT_TRUE(tlsUp);
    EXPECT_EQ(sslRequest.substr(0, 4), Le(ClassicLogin | PluginAuth | Ssl, 4));
    EXPECT_EQ(login.substr(0, 4), Le(ClassicLogin | PluginAuth | Ssl, 4));
    EXPECT_EQ(login.substr(32 + 6, 33), char(32) + std::string(v.Expected));
    EXPECT_EQ(password, "vpass"s + '\0');
    EXPECT_EQ(passwordSeq, 4);
    EXPECT_EQ(setNames, "\x03SET NAMES 'latin1'");
}
#endif

} // namespace
} // namespace vantrelo::test
