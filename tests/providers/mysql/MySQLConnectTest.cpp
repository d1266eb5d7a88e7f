// Connecting through TDbConnection to loopback peers: a scripted server that checks the
// login and the session set-up, a closed port, an unknown host and a connect that times out.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "dataaccess/DatabaseError.h"
#include "providers/mysql/MyError.h"
#include "providers/mysql/MySqlException.h"
#include "providers/mysql/MySqlSession.h"
#include "tests/providers/mysql/LoopbackPeers.h"
#include "tests/providers/mysql/MySqlTestConnection.h"
#include "tests/providers/mysql/ScriptedVio.h"

using namespace std::string_literals;

namespace vantrelo::test {
namespace {

// The next packet the client sends, from inside a compressed frame when asked.
std::string NextPacket(TPeerSocket& peer, bool compressed, int* sequence = nullptr) {
    // A compressed frame header holds three little-endian bytes of stored length, a sequence byte
    // and three bytes of uncompressed length, where 0 means stored as is. The inner packet's
    // 4-byte header is stripped, and the sequence given back is the frame's.
    if (!compressed) return peer.ReceivePacket(sequence);
    std::string h = peer.Receive(7);
    if (h.size() < 7) return {};
    std::size_t packed = std::uint8_t(h[0]) | std::uint8_t(h[1]) << 8 | std::uint8_t(h[2]) << 16;
    std::size_t unpacked = std::uint8_t(h[4]) | std::uint8_t(h[5]) << 8 | std::uint8_t(h[6]) << 16;
    std::string data = peer.Receive(packed);
    if (unpacked) data = Inflate(data, unpacked);
    if (sequence) *sequence = std::uint8_t(h[3]);
    return data.size() >= 4 ? data.substr(4) : std::string();
}

// The frame and the packet inside it carry the same sequence number.
std::string Reply(bool compressed, std::uint8_t seq, std::string_view payload) {
    return compressed ? Frame(seq, Packet(seq, payload), false) : Packet(seq, payload);
}

std::unique_ptr<TDbConnection> LoopbackConnection(int port, const char* password = "vpass") {
    return MakeConnection("127.0.0.1", port, "vuser", password, "vtest", false);
}

// Each case numbers the greeting 0, the login 1 and the OK 2; the first command restarts at 0 and
// its reply is 1. The first two flag words differ only by 0x20, the bit the second case clears
// from the greeting. The third expects that bit absent with the option off although the server
// offers it.
TEST(TMySqlConnect, LoginAndSessionSetUpFollowTheServer) {
    struct TCase {
        const char* what;
        std::uint16_t server;
        bool compressOption;
        bool charsetOption;
        std::uint32_t flags;
        bool compressed;
    } cases[] = {
        {"compressing server", ModernServer, true, true, 0x3A2AF, true},
        {"server without compression", std::uint16_t(ModernServer & ~0x20), true, true, 0x3A28F, false},
        {"no options, ANSI code page 1252", ModernServer, false, false, 0x3A28F, false},
    };
    for (const auto& c : cases) {
        std::string login, setNames, quit;
        int loginSeq = -1, setNamesSeq = -1;
        // The script fills login, setNames and quit on its own thread; they are read only after
        // Join.
        TFakeServer fake([&](TPeerSocket& peer) {
            peer.Send(Packet(0, Greeting(c.server)));
            login = peer.ReceivePacket(&loginSeq);
            peer.Send(Packet(2, OkPayload()));
            setNames = NextPacket(peer, c.compressed, &setNamesSeq);
            peer.Send(Reply(c.compressed, 1, OkPayload()));
            quit = NextPacket(peer, c.compressed);
        });
        auto conn = MakeConnection("127.0.0.1", fake.Port(), "vuser", "vpass", "vtest", c.compressOption);
        if (!c.charsetOption) conn->ProviderOptions().Remove(u"MySQL.Charset");
        conn->Connect();
        ASSERT_TRUE(conn->Connected()) << c.what;
        // The checks read the options set on the session's actual socket; keep-alive timing is
        // checked outside Windows only.
        auto* vio = dynamic_cast<TVioTcp*>(MySQL(*conn).Session()->net.vio());
        ASSERT_NE(vio, nullptr);
        TSocketOptionState options = QuerySocketOptions(vio->Handle());
        EXPECT_EQ(options.KeepAlive, 1);
        EXPECT_EQ(options.NoDelay, 1);
#ifndef _WIN32
        EXPECT_EQ(options.KeepAliveIdleMs, 15000);
        EXPECT_EQ(options.KeepAliveIntervalMs, 1000);
#endif
        // Disconnect sends the last packet the script waits for. Calling Join first would stall
        // for the script's full 10 s wait.
        conn->Disconnect();
        fake.Join();
        EXPECT_EQ(loginSeq, 1) << c.what;
        ASSERT_GE(login.size(), 32u) << c.what;
        // The login starts with the 4-byte little-endian flag word, a 4-byte value and one byte;
        // the null-terminated user name starts at offset 32.
        EXPECT_EQ(login.substr(0, 9), Le(c.flags, 4) + Le(1073741824, 4) + char(8)) << c.what;
        EXPECT_EQ(login.substr(32, 6), "vuser"s + '\0') << c.what;
        EXPECT_EQ(setNamesSeq, 0) << c.what;
        EXPECT_EQ(setNames, "\x03SET NAMES 'latin1'") << c.what;
        EXPECT_EQ(quit, "\x01") << c.what;
    }
}

// With the check on, a server whose SQL mode has no backslash escapes gets doubled quotes.
TEST(TMySqlConnect, SqlModeDecidesTheEscaping) {
    std::string modeQuery;
    TFakeServer fake([&](TPeerSocket& peer) {
        peer.Send(Packet(0, Greeting(ModernServer & ~0x20)));
        peer.ReceivePacket();
        peer.Send(Packet(2, OkPayload()));
        peer.ReceivePacket();  // SET NAMES
        peer.Send(Packet(1, OkPayload()));
        modeQuery = peer.ReceivePacket();
        // A one-column result set numbered 1 to 5. The mode holds no_backslash_escapes in lower
        // case after another mode, so it must be found inside the list.
        peer.Send(Packet(1, "\x01") + Packet(2, ColumnDef("@@session.sql_mode", 253, 1000, 0, 0, 8, "")) +
                  Packet(3, EofPayload()) + Packet(4, LenStr("STRICT_TRANS_TABLES,no_backslash_escapes")) +
                  Packet(5, EofPayload()));
        // Holds the server end open until the client disconnects.
        peer.ReceiveAll();
    });
    TMySQLConnection connection;
    connection.SetServer(u"127.0.0.1");
    connection.SetPort(fake.Port());
    connection.SetUsername(u"vuser");
    connection.SetPassword(u"vpass");
    connection.SetProp(prCharset, TVariant(u"LATIN1"));
    // Backslash escaping is assumed until the mode read at Connect says otherwise.
    EXPECT_TRUE(connection.NeedBackslashes());
    connection.SetCheckBackslashes(true);
    connection.Connect();
    EXPECT_EQ(modeQuery, "\x03SELECT @@session.sql_mode");
    EXPECT_FALSE(connection.NeedBackslashes());
    EXPECT_EQ(connection.UsedCharset(), u"latin1");
    connection.Disconnect();
}

TEST(TMySqlConnect, ProviderOptionsAndTheirDefaults) {
    TMySQLDbProvider provider;
    struct TCase {
        const char16_t* name;
        TVariant value;
        unsigned targets;
    } cases[] = {
        {u"ConnectionTimeout", TVariant(std::int32_t(15)), otConnection}, {u"Charset", TVariant(u""), otConnection},
        {u"UseUnicode", TVariant(false), otConnection},     {u"Compress", TVariant(false), otConnection},
        {u"Protocol", TVariant(std::int32_t(0)), otConnection}, {u"IPVersion", TVariant(std::int32_t(0)), otConnection},
        {u"Interactive", TVariant(false), otConnection},    {u"OptimizedBigint", TVariant(false), otConnection},
        {u"Embedded", TVariant(false), otConnection},       {u"SSLMode", TVariant(std::int32_t(smPrefer)), otConnection},
        {u"SSLCACert", TVariant(u""), otConnection},         {u"FetchAll", TVariant(true), otDataSet},
        {u"CommandTimeout", TVariant(std::int32_t(0)), otDataSet}, {u"EnableBoolean", TVariant(true), otDataSet},
        {u"BinaryAsString", TVariant(true), otDataSet},     {u"FieldsAsString", TVariant(false), otDataSet},
        {u"NullForZeroDate", TVariant(true), otDataSet},
    };
    // Each expected option is looked up by name to check its default and its targets; the name is
    // converted only for the failure message.
    for (const auto& c : cases) {
        const TOption* found = nullptr;
        for (const auto& o : provider.GetOptions())
            if (o.Name == c.name) found = &o;
        ASSERT_NE(found, nullptr) << AnsiToUtf8(UnicodeToAnsi(c.name));
        EXPECT_EQ(found->Default, c.value) << AnsiToUtf8(UnicodeToAnsi(c.name));
        EXPECT_EQ(found->Targets, c.targets) << AnsiToUtf8(UnicodeToAnsi(c.name));
    }
    RegisterMySQLProvider();
    TDbConnection c;
    c.SetProviderName(u"mysql");
    // A bare name is stored with the provider's prefix added.
    c.ProviderOptions().Add(u"Compress=true");
    EXPECT_EQ(c.ProviderOptions().Lines().back(), u"MySQL.Compress=true");
    try {
        c.ProviderOptions().Add(u"MySQL.Compres=True");
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), u"\"Compres\" is not a valid option name for MySQL provider");
    }
    // An enumerated option must name a known value, or Add throws.
    EXPECT_THROW(c.ProviderOptions().Add(u"MySQL.Protocol=mpCarrierPigeon"), Exception);
    EXPECT_THROW(c.ProviderOptions().Add(u"MySQL.SSLMode=smSometimes"), Exception);
    c.ProviderOptions().Add(u"MySQL.Protocol=mpSSL");  // accepted, but no such transport is built
    c.SetServer(u"127.0.0.1");
    try {
        c.Connect();
        FAIL() << "no error";
    } catch (const EDbError& e) {
        EXPECT_EQ(e.ErrorCode(), 2046);
        EXPECT_EQ(e.Message(), u"Wrong or unknown protocol");
    }
}

TEST(TMySqlConnect, GreetingOfProtocol9IsAMismatch) {
    TFakeServer fake([](TPeerSocket& peer) {
        peer.Send(Packet(0, Greeting(ModernServer, "4.0", 9)));
        peer.ReceiveAll();
    });
    auto c = LoopbackConnection(fake.Port());
    try {
        c->Connect();
        FAIL() << "no error";
    } catch (const EDbError& e) {
        EXPECT_EQ(e.ErrorCode(), 2007);
        EXPECT_EQ(e.Message(), u"Protocol mismatch. Server Version = 9 Client Version = 10");
    }
    EXPECT_FALSE(c->Connected());
}

// The server closes after the login without replying, so the client meets end of stream during the
// handshake.
TEST(TMySqlConnect, ServerClosingDuringTheHandshakeIsALostConnection) {
    TFakeServer fake([](TPeerSocket& peer) {
        peer.Send(Packet(0, Greeting(ModernServer)));
        peer.ReceivePacket();
        peer.Close();
    });
    auto c = LoopbackConnection(fake.Port());
    try {
        c->Connect();
        FAIL() << "no error";
    } catch (const EDbError& e) {
        EXPECT_EQ(e.ErrorCode(), 2013);
        EXPECT_EQ(e.Message(), u"Lost connection to MySQL server during query");
        EXPECT_TRUE(e.IsFatalError());
    }
}

// The login succeeds, yet a conversion error escapes Connect instead of a database error, and the
// connection is not left open.
TEST(TMySqlConnect, VersionTextThatIsNoNumberFailsAndCloses) {
    TFakeServer fake([](TPeerSocket& peer) {
        peer.Send(Packet(0, Greeting(ModernServer, "MariaDB-10")));
        peer.ReceivePacket();
        peer.Send(Packet(2, OkPayload()));
        peer.ReceiveAll();
    });
    auto c = LoopbackConnection(fake.Port());
    EXPECT_THROW(c->Connect(), EConvertError);
    EXPECT_FALSE(c->Connected());
}

TEST(TMySqlConnect, RefusedPort) {
    auto c = LoopbackConnection(ClosedLoopbackPort());
    try {
        c->Connect();
        FAIL() << "no error";
    } catch (const EDbError& e) {
        EXPECT_EQ(e.ErrorCode(), 2003);
        EXPECT_TRUE(e.IsFatalError());
        // rfind from position 0 returns 0 only when the message starts with the text. The socket
        // error text after it depends on the system, so only a prefix and an infix are checked.
        EXPECT_EQ(e.Message().rfind(u"Cannot connect to server on host '127.0.0.1':\r\n", 0), 0u) << e.what();
        EXPECT_NE(e.Message().find(u".\r\nSocket Error Code: "), std::u16string::npos) << e.what();
    }
}

TEST(TMySqlConnect, UnknownHost) {
    // A label longer than 63 characters cannot be asked of any name server.
    std::string host = std::string(70, 'x') + ".invalid";
    // Resolving the name fails before any dial, so port 3306 is never reached.
    auto c = MakeConnection(host, 3306, "vuser", "vpass", "vtest", false);
    try {
        c->Connect();
        FAIL() << "no error";
    } catch (const EDbError& e) {
        EXPECT_EQ(e.ErrorCode(), 2003);
        EXPECT_EQ(e.Message().rfind(u"Unknown host '" + U(host) + u"'.\r\nSocket Error Code: ", 0), 0u) << e.what();
    }
}

TEST(TMySqlConnect, ConnectToAFullBacklogTimesOut) {
    TFullBacklogListener listener;
    // Skipped on machines whose backlog will not fill, but failed in CI so it is not skipped
    // silently there.
    if (!listener.Full()) {
        if (RunningInCI()) FAIL() << "the loopback listener's backlog could not be filled";
        GTEST_SKIP() << "the loopback listener's backlog could not be filled";
    }
    auto c = LoopbackConnection(listener.Port());
    // The elapsed-time checks below measure this one-second setting from just before Connect.
    c->ProviderOptions().Add(u"MySQL.ConnectionTimeout=1");
    auto start = std::chrono::steady_clock::now();
    try {
        c->Connect();
        FAIL() << "no error";
    } catch (const EDbError& e) {
        EXPECT_EQ(e.ErrorCode(), 2003);
        EXPECT_EQ(e.Message(), u"Cannot connect to server on host '127.0.0.1': Connection timed out");
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(seconds, 0.9);  // the configured time was waited for ...
    EXPECT_LT(seconds, 10.0);  // ... and no more
}

// The transport Connect would dial is looked at and replaced by an in-memory server, so
// nothing on this machine's port 3306 is ever reached.
TEST(TMySqlConnect, PortZeroMeans3306) {
    struct TDialRecorder : TMySqlSession {
        std::u16string Host;
        int Port = -1;
        // Builds the TCP transport the base would use only to read its host and port; it is
        // destroyed on return. A scripted transport replays a greeting and an OK instead, so the
        // handshake completes in memory.
        std::unique_ptr<TVio> CreateTransport() override {
            auto tcp = TMySqlSession::CreateTransport();
            auto& dialed = dynamic_cast<TVioTcp&>(*tcp);
            Host = dialed.HostName();
            Port = dialed.Port();
            return std::make_unique<TScriptedVio>(Packet(0, Greeting(ModernServer)) + Packet(2, OkPayload()));
        }
    } session;
    // An empty host and port 0 go in; the checks show they become localhost and 3306.
    session.Connect(u"", AnsiString("u"), 0, u"", 0, AnsiString(), AnsiString());
    EXPECT_EQ(session.Port, 3306);
    EXPECT_EQ(session.Host, u"localhost");
    EXPECT_EQ(session.hostInfo, u"localhost via TCP/IP");
}

// After an error that broke the stream the connection says it is not connected, a ping
// reports the lost connection, and connecting again dials a new session.
TEST(TMySqlConnect, BrokenStreamLeavesTheConnectionDisconnected) {
    // Completes login and SET NAMES normally, answers the first command with reply, then holds the
    // connection open.
    auto serve = [](std::string reply) {
        return [reply](TPeerSocket& peer) {
            peer.Send(Packet(0, Greeting(ModernServer & ~0x20)));
            peer.ReceivePacket();
            peer.Send(Packet(2, OkPayload()));
            peer.ReceivePacket();  // SET NAMES
            peer.Send(Packet(1, OkPayload()));
            peer.ReceivePacket();
            peer.Send(reply);
            peer.ReceiveAll();
        };
    };
    TFakeServer first(serve(Packet(2, OkPayload())));  // numbered 2 where 1 is due
    TMySQLConnection connection;
    connection.SetServer(u"127.0.0.1");
    connection.SetPort(first.Port());
    connection.SetUsername(u"vuser");
    connection.SetPassword(u"vpass");
    connection.SetProp(prCharset, TVariant(u"latin1"));
    connection.Connect();
    ASSERT_TRUE(connection.GetConnected());
    // The misnumbered reply yields error 1156 and leaves the connection reported as disconnected.
    try {
        connection.ExecuteDirect(u"DELETE FROM t");
        FAIL() << "no error";
    } catch (const EMyError& e) {
        EXPECT_EQ(e.ErrorCode(), 1156);
    }
    EXPECT_FALSE(connection.GetConnected());
    try {
        // A ping on the broken session fails with a fatal lost connection rather than
        // reconnecting.
        connection.Ping();
        FAIL() << "no error";
    } catch (const EMyError& e) {
        EXPECT_EQ(e.ErrorCode(), 2013);
        EXPECT_EQ(e.Message(), u"Lost connection to MySQL server during query");
        EXPECT_TRUE(e.IsFatalError());
    }

    // This server numbers its reply 1 as due; connecting again dials it on the new port, and the
    // same statement succeeds.
    TFakeServer second(serve(Packet(1, OkPayload(1))));
    connection.SetPort(second.Port());
    connection.Connect();
    ASSERT_TRUE(connection.GetConnected());
    EXPECT_NO_THROW(connection.ExecuteDirect(u"DELETE FROM t"));
    connection.Disconnect();
    EXPECT_FALSE(connection.GetConnected());
}

} // namespace
} // namespace vantrelo::test
