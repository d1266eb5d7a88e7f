/*
 * Wraps a connection object made by a named provider, building it lazily on connect from stored
 * settings and keeping a list of registered dataset clients that are told of connect, disconnect
 * and destruction. Setters for settings the link needs disconnect first, so new values take effect
 * on the next connect. A single default transaction, made on demand at read-committed isolation,
 * serves both implicit statement work and an explicit unit bracketed by StartTransaction and
 * Commit or Rollback. Commits and rollbacks use the retaining form while another client still
 * holds the transaction.
 */
#include "dataaccess/DbConnection.h"

#include <algorithm>

#include "dataaccess/DatabaseError.h"
#include "dataaccess/DbProviders.h"
#include "dataaccess/DbQuery.h"
#include "dataaccess/TextUtils.h"
#include "platform/Exception.h"

namespace vantrelo {

TDbConnection::TDbConnection(std::u16string name, const TComponent* owner)
    : TComponent(std::move(name), owner), FProviderOptions([this] { return FProvider; }) {}

TDbConnection::~TDbConnection() {
    try {
        // Passing true makes DoDisconnect swallow errors from the final commit or rollback, and
        // fatal errors from the provider disconnect.
        DoDisconnect(true);
    } catch (...) {
        // A connection that is going away has nobody left to report to.
    }
    std::lock_guard lock(FClientLock);
    // Clients are told after the link is down, and the list is emptied so no pointer to them
    // outlives this object.
    for (TCustomDbDataSet* client : FClients) client->ConnectionDestroyed();
    FClients.clear();
}

void TDbConnection::SetProviderName(std::u16string_view name) {
    std::u16string trimmed = Trim(name);
    // Names are trimmed and compared ignoring case, so " Foo " after "foo" changes nothing.
    if (SameText(trimmed, FProviderName)) return;
    if (Connected()) throw Exception(u"This operation is not allowed on active connection");
    // A link lost on the wire may still have open queries on the old provider's objects.
    DoDisconnect(false);
    // The lookup may find nothing; RequireProvider retries it and throws at connect time.
    FProvider = TDbProviders::FindProvider(trimmed);
    FDefaultTransaction.reset();
    // Both objects came from the old provider, so they are dropped and DoConnect builds new ones
    // from the new provider.
    FProviderConnection.reset();
    FProviderName = std::move(trimmed);
}

void TDbConnection::SetServer(const std::u16string& value) {
    // An unchanged value returns early, so an assignment of the same server does not drop the
    // link. Server, username and password reach the provider only in DoConnect.
    if (value == FServer) return;
    Disconnect();
    FServer = value;
}

void TDbConnection::SetUsername(const std::u16string& value) {
    if (value == FUsername) return;
    Disconnect();
    FUsername = value;
}

void TDbConnection::SetPassword(const std::u16string& value) {
    if (value == FPassword) return;
    Disconnect();
    FPassword = value;
}

void TDbConnection::SetPort(int value) {
    if (value == FPort) return;
    Disconnect();
    FPort = value;
    // Port and database are also pushed to an existing provider connection, when the provider
    // supports them.
    if (FProviderConnection && FProvider && FProvider->IsPortSupported()) FProviderConnection->SetPort(value);
}

void TDbConnection::SetDatabase(std::u16string_view value) {
    std::u16string trimmed = Trim(value);
    if (trimmed == FDatabase) return;
    // Neither provider can switch databases on an open connection.
    Disconnect();
    FDatabase = std::move(trimmed);
    if (FProviderConnection && FProvider && FProvider->IsDatabaseSupported())
        FProviderConnection->SetDatabase(FDatabase);
}

void TDbConnection::SetAutoCommit(bool value) {
    FAutoCommit = value;
    // Unlike the other setters this keeps the link open and applies the mode at once.
    if (FProviderConnection) FProviderConnection->SetAutoCommit(value);
}

bool TDbConnection::Connected() const { return FProviderConnection && FProviderConnection->GetConnected(); }

TDbProvider& TDbConnection::RequireProvider() {
    if (FProviderName.empty()) throw Exception(u"Provider is not defined");
    if (!FProvider) FProvider = TDbProviders::FindProvider(FProviderName);
    if (!FProvider) throw Exception(FProviderName + u" is not a valid provider name");
    return *FProvider;
}

void TDbConnection::EndLoading() {
    FLoading = false;
    // Without KeepDesignConnected the deferred request is left pending and nothing connects.
    if (FConnectAfterLoading && FOptions.KeepDesignConnected) {
        FConnectAfterLoading = false;
        Connect();
    }
}

void TDbConnection::Connect() {
    if (Connected()) return;
    // While loading, a connect request is only recorded; EndLoading acts on it.
    if (FLoading) {
        FConnectAfterLoading = true;
        return;
    }
    DoConnect();
}

void TDbConnection::DoConnect() {
    if (FLoginPrompt && OnLogin) OnLogin(FUsername, FPassword);
    TDbProvider& provider = RequireProvider();
    if (BeforeConnect) BeforeConnect();

    if (!FProviderConnection) {
        FProviderConnection = provider.CreateConnection();
        FProviderConnection->SetComponent(this);
        if (provider.IsDatabaseSupported()) FProviderConnection->SetDatabase(FDatabase);
        if (provider.IsPortSupported()) FProviderConnection->SetPort(FPort);
        FProviderConnection->SetEnableBCD(FOptions.EnableBCD);
        FProviderConnection->SetEnableFMTBCD(FOptions.EnableFMTBCD);
        FProviderConnection->SetAutoCommit(FAutoCommit);
    }
    // The whole option list every time, so that a removed line falls back to its default.
    FProviderOptions.ApplyTo(provider, otConnection, *FProviderConnection);

    FProviderConnection->SetUsername(FUsername);
    FProviderConnection->SetPassword(FPassword);
    FProviderConnection->SetServer(FServer);
    try {
        FProviderConnection->Connect();
    } catch (const EDbError&) {
        throw;
    } catch (const EDataAccessError& e) {
        // Other data-access errors are wrapped as EDbError, while an EDbError is rethrown
        // unchanged.
        throw EDbError(e);
    }

    // Counts connects since the last disconnect; DoDisconnect uses it to tell a dropped link from
    // one never opened.
    ++FConnectionCount;
    {
        std::lock_guard lock(FClientLock);
        for (TCustomDbDataSet* client : FClients) client->ConnectionConnected();
    }
    if (AfterConnect) AfterConnect();
    // An empty database name is filled from the server after connecting, so a later SetDatabase
    // compares against the real one.
    if (provider.IsDatabaseSupported() && FDatabase.empty()) FDatabase = FProviderConnection->GetCurrentDatabase();
}

void TDbConnection::Disconnect() { DoDisconnect(false); }

void TDbConnection::DoDisconnect(bool destroying) {
    if (!FProviderConnection) return;
    // A connection lost on the wire still has queries and a transaction to let go of.
    if (!FProviderConnection->GetConnected() && FConnectionCount == 0) return;
    FConnectionCount = 0;
    if (BeforeDisconnect) BeforeDisconnect();
    {
        std::vector<TCustomDbDataSet*> clients;
        {
            std::lock_guard lock(FClientLock);
            // Clients are notified from a copy, outside the lock, so a client callback can
            // register or unregister without the lock held.
            clients = FClients;
        }
        for (TCustomDbDataSet* client : clients) client->ConnectionDisconnecting();
    }
    try {
        // What an open transaction holds is kept: a modification is never thrown away here.
        // An explicit unit that did not reach its commit is the exception: half of it is not kept.
        bool unfinished = FExplicitTransaction;
        // The flag is cleared before the commit or rollback, so the explicit unit ends even when
        // that call throws.
        FExplicitTransaction = false;
        if (FDefaultTransaction && FDefaultTransaction->InTransaction() && FProviderConnection->GetConnected()) {
            if (unfinished) FDefaultTransaction->Rollback();
            else FDefaultTransaction->Commit();
        }
    } catch (const EDataAccessError& e) {
        // When not destroying and the error is not fatal, the link is torn down and the error
        // rethrown; AfterDisconnect is then not called.
        if (!(destroying || e.IsFatalError())) {
            FDefaultTransaction.reset();
            FProviderConnection->Disconnect();
            throw;
        }
    }
    FDefaultTransaction.reset();
    try {
        FProviderConnection->Disconnect();
    } catch (const EDataAccessError& e) {
        // A disconnect error is swallowed only when destroying and fatal.
        if (!(destroying && e.IsFatalError())) throw;
    }
    if (AfterDisconnect) AfterDisconnect();
}

TProviderTransaction& TDbConnection::DefaultTransaction() {
    if (!FProviderConnection) throw Exception(u"Connection is not defined");
    if (!FDefaultTransaction) {
        FDefaultTransaction = FProviderConnection->CreateTransaction();
        // The transaction object lives until disconnect or a provider change, and is reused by
        // every unit.
        FDefaultTransaction->SetIsolationLevel(ilReadCommitted);
    }
    return *FDefaultTransaction;
}

TProviderTransaction& TDbConnection::StatementTransaction() {
    TProviderTransaction& transaction = DefaultTransaction();
    if (!transaction.InTransaction()) transaction.StartTransaction();
    // Marks that the open transaction holds work, which StartTransaction must keep before
    // beginning a unit.
    FUncommittedWork = true;
    return transaction;
}

bool TDbConnection::TransactionShared(const TCustomDbDataSet* executing) {
    std::lock_guard lock(FClientLock);
    for (TCustomDbDataSet* client : FClients)
        if (client != executing && client->HoldsTransaction()) return true;
    return false;
}

void TDbConnection::CommitAfterModification(const TCustomDbDataSet* executing) {
    // Auto-commit happens only outside an explicit unit, with auto-commit on, for a provider that
    // needs transactions, and only while one is open.
    if (FExplicitTransaction || !FAutoCommit || !FProvider || !FProvider->NeedTransaction()) return;
    if (!FDefaultTransaction || !FDefaultTransaction->InTransaction()) return;
    if (TransactionShared(executing)) FDefaultTransaction->CommitRetaining();
    else FDefaultTransaction->Commit();
    FUncommittedWork = false;
}

void TDbConnection::StartTransaction() {
    if (FExplicitTransaction) throw EDatabaseError(u"Transaction is already active");
    if (!Connected()) Connect();
    TProviderTransaction& transaction = DefaultTransaction();
    if (transaction.InTransaction() && FUncommittedWork) {
        // What ran before belongs to no unit of ours: it is kept, not rolled back with it.
        // When nothing ran since the last commit there is nothing to keep (a unit right
        // after another costs no exchange with the server).
        if (TransactionShared(nullptr)) transaction.CommitRetaining();
        else transaction.Commit();
    }
    // After a retaining commit the transaction is still active, so it is only started when none is
    // open.
    if (!transaction.InTransaction()) transaction.StartTransaction();
    FUncommittedWork = false;
    FExplicitTransaction = true;
}

void TDbConnection::Commit() {
    if (!FExplicitTransaction) throw EDatabaseError(u"Transaction is not active");
    // Cleared before committing, so a failing commit still leaves no explicit unit open.
    FExplicitTransaction = false;
    TProviderTransaction& transaction = DefaultTransaction();
    if (TransactionShared(nullptr)) transaction.CommitRetaining();
    else transaction.Commit();
    FUncommittedWork = false;
}

void TDbConnection::Rollback() {
    if (!FExplicitTransaction) throw EDatabaseError(u"Transaction is not active");
    FExplicitTransaction = false;
    if (!FDefaultTransaction || !FDefaultTransaction->InTransaction()) return;  // ended with the link
    // Retaining undoes the work since the last commit, which StartTransaction made (or the
    // commit before it, when nothing ran in between).
    if (TransactionShared(nullptr)) FDefaultTransaction->RollbackRetaining();
    else FDefaultTransaction->Rollback();
    FUncommittedWork = false;
}

void TDbConnection::RegisterClient(TCustomDbDataSet* client) {
    std::lock_guard lock(FClientLock);
    // Registering the same client twice keeps a single entry.
    if (std::find(FClients.begin(), FClients.end(), client) == FClients.end()) FClients.push_back(client);
}

void TDbConnection::UnregisterClient(TCustomDbDataSet* client) {
    std::lock_guard lock(FClientLock);
    // Every matching entry is removed; an unknown client leaves the list unchanged.
    FClients.erase(std::remove(FClients.begin(), FClients.end(), client), FClients.end());
}

} // namespace vantrelo
