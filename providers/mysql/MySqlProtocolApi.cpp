/*
 * Offers client-library-shaped entry points over TMySqlSession. Each call that talks to the server
 * runs inside Guarded, which clears the session's error fields, runs the operation, and turns
 * EMySqlException or EArgumentError into a recorded code and text. Unless the error leaves the
 * stream in step, Guarded then closes the transport. A result set is linked to its session by
 * pointer: mysql_use_result sets session.FResultSet, mysql_free_result clears it before draining
 * the rest, and mysql_close detaches any result still attached. A query holds a process-wide mutex
 * only while it is written, then reads the reply header in a second Guarded call.
 */
#include "providers/mysql/MySqlProtocolApi.h"

#include "platform/Exception.h"
#include "platform/Format.h"
#include "providers/mysql/MySqlException.h"

namespace vantrelo {

// A function-local static, built on the first call; C++ makes that initialization thread-safe.
TMySqlProtocolApi& TMySqlProtocolApi::Direct() {
    static TMySqlProtocolApi api;
    return api;
}

template <class F> int TMySqlProtocolApi::Guarded(TMySqlSession& session, F&& operation) {
    // Clearing first means the recorded error reflects only this call. Exceptions of any other
    // type pass through with the fields left cleared.
    session.Ferrno = 0;
    session.Ferror.clear();
    session.FServerErrorText.clear();
    session.FIsServerError = false;
    try {
        operation();
        return 0;
    } catch (const EMySqlException& e) {
        // A code of zero becomes CR_UNKNOWN_ERROR, so a failure never returns 0.
        session.Ferrno = e.ErrorCode() != 0 ? e.ErrorCode() : CR_UNKNOWN_ERROR;
        session.Ferror = e.Message();
        session.FIsServerError = e.IsServerError();
        session.FServerErrorText = e.ServerText();
    } catch (const EArgumentError& e) {
        // A length the packet cannot hold: the server's bytes are not to be trusted any more.
        session.Ferrno = CR_MALFORMED_PACKET;
        session.Ferror = EMySqlException(CR_MALFORMED_PACKET, e.Message()).Message();
    }
    // After a broken stream nothing more can be read in step: the session is unusable, and
    // the next command reports the lost connection.
    bool inStep = session.FIsServerError || session.Ferrno == CR_COMMANDS_OUT_OF_SYNC ||
                  session.Ferrno == CR_LOCAL_INFILE_REJECTED || session.Ferrno == CR_WRONG_PROTOCOL;
    // Only a server error packet, an out-of-sync command, a refused local file or a wrong protocol
    // keep the connection; any other failure frees the transport.
    if (!inStep && session.net.vio()) session.net.Close();
    return session.Ferrno;
}

std::unique_ptr<TMySqlSession> TMySqlProtocolApi::mysql_init() { return std::make_unique<TMySqlSession>(); }

int TMySqlProtocolApi::mysql_options(TMySqlSession& session, TMySqlOption option, int value) {
    switch (option) {
    case MYSQL_OPT_CONNECT_TIMEOUT: session.connectTimeout = value; break;
    case MYSQL_OPT_NAMED_PIPE: session.protocolType = MYSQL_PROTOCOL_PIPE; break;
    case MYSQL_OPT_PROTOCOL: session.protocolType = MYSQL_PROTOCOL_TYPE(value); break;
    case MYSQL_OPT_READ_TIMEOUT:
    case MYSQL_OPT_WRITE_TIMEOUT: session.commandTimeout = value; break;
    default: break;
    }
    return 0;
}

int TMySqlProtocolApi::mysql_options(TMySqlSession& session, TMySqlOption option, const AnsiString& value) {
    if (option == MYSQL_SET_CHARSET_NAME) session.charset = value;
    return 0;
}

int TMySqlProtocolApi::mysql_ssl_set(TMySqlSession& session, TMySslMode mode, const std::u16string& caFile) {
    session.sslMode = mode;
    session.sslCaFile = caFile;
    return 0;
}

bool TMySqlProtocolApi::mysql_real_connect(TMySqlSession& session, const std::u16string& host, const AnsiString& user,
                                           const AnsiString& password, const AnsiString& database, int port,
                                           const std::u16string& socketName, std::uint32_t clientFlags) {
    int rc = Guarded(session, [&] { session.Connect(host, user, clientFlags, socketName, port, database, password); });
    if (rc == 0) return true;
    // A half-open login leaves nothing behind.
    session.FIsClosed = true;
    session.net.Close();
    return false;
}

void TMySqlProtocolApi::mysql_close(std::unique_ptr<TMySqlSession>& session) {
    if (!session) return;
    // Close can throw on a broken socket; the error is dropped.
    try {
        session->Close();
    } catch (...) {
        // A session whose socket is broken closes all the same.
    }
    // The result set stays owned by the caller, so it must drop its pointer to the session before
    // the session is freed.
    if (session->FResultSet) session->FResultSet->Detach();
    session.reset();
}

int TMySqlProtocolApi::mysql_select_db(TMySqlSession& session, const AnsiString& database) {
    return Guarded(session, [&] { session.SelectDb(database); });
}

int TMySqlProtocolApi::mysql_ping(TMySqlSession& session) {
    return Guarded(session, [&] { session.Ping(); });
}

int TMySqlProtocolApi::mysql_kill(TMySqlSession& session, std::uint32_t threadId) {
    // The thread id goes little-endian: 0x01020304 is sent as 04 03 02 01.
    std::uint8_t id[4] = {std::uint8_t(threadId), std::uint8_t(threadId >> 8), std::uint8_t(threadId >> 16),
                          std::uint8_t(threadId >> 24)};
    return Guarded(session, [&] { session.SimpleCommand(scProcessKill, id, sizeof id, false); });
}

int TMySqlProtocolApi::mysql_real_query(TMySqlSession& session, const char* text, std::size_t length) {
    int rc = Guarded(session, [&] {
        // The lock covers only writing the statement; reading the reply happens outside it.
        std::lock_guard lock(FQueryBufferCS);
        session.SimpleCommand(scQuery, reinterpret_cast<const std::uint8_t*>(text), length, true);
    });
    // When sending fails, no reply is read.
    if (rc != 0) return rc;
    return Guarded(session, [&] { session.ReadQueryResult(); });
}

std::unique_ptr<TMySqlResultSet> TMySqlProtocolApi::mysql_use_result(TMySqlSession& session) {
    // Null when the statement returned no columns or when its rows are not pending, for example
    // after an earlier call already took them.
    if (session.fieldCount == 0 || session.status != msGetResult) return nullptr;
    auto result = std::make_unique<TMySqlResultSet>(session);
    session.status = msUseResult;
    session.FResultSet = result.get();
    return result;
}

bool TMySqlProtocolApi::mysql_fetch_row(TMySqlResultSet& result) {
    TMySqlSession* session = result.Session();
    if (!session) return false;
    bool row = false;
    // Guarded's code is dropped here: false together with mysql_errno tells an error from the end
    // of the rows.
    Guarded(*session, [&] { row = result.Fetch(); });
    return row;
}

int TMySqlProtocolApi::mysql_free_result(std::unique_ptr<TMySqlResultSet>& result) {
    if (!result) return 0;
    TMySqlSession* session = result->Session();
    // The session pointer is taken before the result is freed; a detached result has none, and
    // nothing is left to drain.
    result.reset();
    if (!session) return 0;
    // The link is cleared first so that the session no longer refers to the freed result while
    // draining or when it is destroyed.
    session->FResultSet = nullptr;
    return Guarded(*session, [&] { session->FreeQuery(); });
}

int TMySqlProtocolApi::mysql_next_result(TMySqlSession& session) {
    bool more = false;
    int rc = Guarded(session, [&] {
        // Rows of the current result are still pending, so no next result can be read.
        if (session.status != msReady)
            throw EMySqlException(CR_COMMANDS_OUT_OF_SYNC,
                                  u"mysql.status = " + Format(u"%d", {int(session.status)}));
        session.affectedRows = -1;
        more = session.serverStatus & SERVER_MORE_RESULTS_EXISTS;
        if (more) session.ReadQueryResult();
    });
    if (rc != 0) return rc;
    // An error code takes precedence; otherwise 0 when a result was read, -1 when the server
    // announced no more.
    return more ? 0 : -1;
}

} // namespace vantrelo
