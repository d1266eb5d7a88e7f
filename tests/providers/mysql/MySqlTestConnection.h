#pragma once
// Connections to the test servers the way the program makes BaseCloud.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "dataaccess/DatabaseError.h"
#include "dataaccess/DbConnection.h"
#include "dataaccess/DbQuery.h"
#include "platform/CodePage.h"
#include "providers/mysql/MySQLConnection.h"
#include "providers/mysql/MySQLDbProvider.h"
#include "tests/support/TestServers.h"

namespace vantrelo::test {

inline std::u16string U(const std::string& ascii) { return AsciiToUnicode(ascii); }

inline std::unique_ptr<TDbConnection> MakeConnection(const std::string& host, int port, const std::string& user,
                                                     const std::string& password, const std::string& database,
                                                     bool compress) {
    RegisterMySQLProvider();
    auto c = std::make_unique<TDbConnection>(u"BaseCloud");
    c->SetProviderName(u"MySQL");
    c->SetServer(U(host));
    c->SetPort(port);
    c->SetDatabase(U(database));
    c->SetUsername(U(user));
    c->SetPassword(U(password));
    c->ProviderOptions().Add(u"MySQL.Charset=latin1");
    if (compress) c->ProviderOptions().Add(u"MySQL.Compress=True");
    c->SetLoginPrompt(false);
    return c;
}

inline std::unique_ptr<TDbConnection> MakeConnection(const TMySqlServer& s, bool compress) {
    return MakeConnection(s.Host, s.Port, s.User, s.Password, s.Database, compress);
}

// The link encrypted (TLS required) or in the clear, whatever the server offers.
inline void SetTls(TDbConnection& c, bool tls) {
    c.ProviderOptions().Add(tls ? u"MySQL.SSLMode=smRequire" : u"MySQL.SSLMode=smOff");
}

// The kinds of link the server tests run over, and their names in the test list.
struct TLinkKind {
    bool Compressed, Tls;
};
inline const auto EveryLinkKind = ::testing::Values(TLinkKind{false, false}, TLinkKind{true, false},
                                                    TLinkKind{false, true}, TLinkKind{true, true});
inline std::string LinkKindName(const ::testing::TestParamInfo<TLinkKind>& info) {
    return std::string(info.param.Compressed ? "Compressed" : "Plain") + (info.param.Tls ? "Tls" : "");
}

inline TMySQLConnection& MySQL(TDbConnection& c) { return dynamic_cast<TMySQLConnection&>(*c.ProviderConnection()); }

struct TConnectFailure {
    int Code = 0;  // 0: connected
    std::u16string Message;
};

// What a connect raised, if anything.
inline TConnectFailure ConnectFailure(TDbConnection& c) {
    try {
        c.Connect();
    } catch (const EDbError& e) {
        return {e.ErrorCode(), e.Message()};
    }
    return {};
}

inline void Exec(TDbConnection& c, const std::u16string& sql) {
    TDbQuery q;
    q.SetConnection(&c);
    q.SQL().SetText(sql);
    q.ExecSQL();
}

// A query on the connection, opened.
inline std::unique_ptr<TDbQuery> Open(TDbConnection& c, const std::u16string& sql) {
    auto q = std::make_unique<TDbQuery>(u"sqlCloud");
    q->SetConnection(&c);
    q->SQL().SetText(sql);
    q->Open();
    return q;
}

} // namespace vantrelo::test
