/*
 * Keeps the synchronisation's per-product transfer records and per-direction window ends in the
 * local database, using the statement texts of TransferStateSql. Present and Ensure look the two
 * tables up in rdb$relations, and Ensure creates whichever is missing. The download side loads its
 * records into FApplied once with LoadApplied and asks AlreadyApplied per product, while
 * RecordApplied and RecordRefused keep the map and the table in step. The upload side queues
 * products in FPending with NoteSent and writes the queue in one transaction with Flush. Forget
 * clears one direction in memory and in both tables.
 */
#include "sync/TransferState.h"

#include <algorithm>

#include "dataaccess/DbQuery.h"

namespace vantrelo {
namespace {

// The enum's value as a one-character string, the form stored in the DIRECTION columns: Upload
// gives u"U" and Download gives u"D".
std::u16string Letter(TTransferDirection d) { return std::u16string(1, char16_t(d)); }

struct TStateTable {
    const char16_t* Name;
    std::u16string_view Definition;
};
// Present and Ensure walk the tables in this order, and Present stops at the first one missing.
const TStateTable StateTables[] = {
    {u"VANTRELO_TRANSFERS", TransferStateSql::TransfersTable},
    {u"VANTRELO_TRANSFER_WINDOWS", TransferStateSql::WindowsTable},
};

// A record's write: nothing reads its row count, which would cost an exchange with the server
// for every product.
void WithoutRowCount(TDbQuery& query) { query.SpecificOptions().Add(u"InterBase.QueryRowsAffected=False"); }

// One write on the local database, its parameters set by bind; it commits with the
// connection's automatic commit, or with the explicit transaction it runs in.
template <class Bind>
void Execute(TDbConnection& local, std::u16string_view sql, Bind bind) {
    // A fresh query on each call; bind runs after the text is set, so the names it binds are those
    // of sql.
    TDbQuery query;
    query.SetConnection(&local);
    WithoutRowCount(query);
    query.SQL().SetText(sql);
    bind(query);
    query.ExecSQL();
}

// The names in StateTables are written in upper case, the form in which the unquoted names of the
// create table statements are stored.
bool TablePresent(TDbConnection& connection, const char16_t* name) {
    TDbQuery query;
    query.SetConnection(&connection);
    query.SQL().SetText(TransferStateSql::TablePresent);
    query.ParamByName(u"n").SetAsString(name);
    query.Open();
    // count(*) always returns one row, so the first field is always there.
    return query.Fields().front()->AsInteger() > 0;
}

} // namespace

// True only when both tables exist; a database holding one of them counts as lacking the state.
bool TTransferState::Present() {
    for (const TStateTable& table : StateTables)
        if (!TablePresent(FLocal, table.Name)) return false;
    return true;
}

// Only a missing table is created, with an empty bind, so a second call changes nothing.
void TTransferState::Ensure() {
    for (const TStateTable& table : StateTables) {
        if (!TablePresent(FLocal, table.Name)) Execute(FLocal, table.Definition, [](TDbQuery&) {});
    }
}

// The caller passes false when the tables are absent, because the changed-products query joins
// VANTRELO_TRANSFERS; every product with a code above 0 and a stamp is then selected.
std::u16string TTransferState::ChangedLocalProducts(bool stateKept) {
    return std::u16string(stateKept ? TransferStateSql::ChangedLocalProducts : TransferStateSql::AllLocalProducts);
}

void TTransferState::LoadApplied() {
    FApplied.clear();
    TDbQuery query;
    query.SetConnection(&FLocal);
    query.SQL().SetText(TransferStateSql::LoadApplied);
    query.Open();
    TField& product = *query.Fields()[0];
    TField& digest = *query.Fields()[1];
    TField& refused = *query.Fields()[2];
    // A null digest also marks the product as refused even when REFUSED is 0, so it is listed by
    // RefusedDownloads and never counts as applied.
    for (; !query.Eof(); query.Next()) {
        // A product refused before it ever went through has no digest: it matches nothing.
        FApplied[product.AsInteger()] = {digest.IsNull() ? 0 : std::uint64_t(digest.AsLargeInt()),
                                         digest.IsNull() || refused.AsInteger() != 0};
    }
}

// Skipped only when a record exists, is not refused and holds the same digest: a product recorded
// with digest 42 is skipped for 42 but applied again for 43.
bool TTransferState::AlreadyApplied(int code, std::uint64_t digest) const {
    auto it = FApplied.find(code);
    return it != FApplied.end() && !it->second.Refused && it->second.Digest == digest;
}

// unordered_map iteration has no set order, so the codes are sorted to give code order.
std::vector<int> TTransferState::RefusedDownloads() const {
    std::vector<int> codes;
    for (const auto& [code, record] : FApplied)
        if (record.Refused) codes.push_back(code);
    std::sort(codes.begin(), codes.end());
    return codes;
}

// Nothing is written here; the pair waits in memory for Flush.
void TTransferState::NoteSent(int code, TDateTime stamp) { FPending.emplace_back(code, stamp); }

// An empty queue opens no transaction; the queue is cleared only after RunInTransaction returns.
void TTransferState::Flush() {
    if (FPending.empty()) return;
    RunInTransaction(FLocal, [&] {
        TDbQuery query;
        query.SetConnection(&FLocal);
        WithoutRowCount(query);
        query.SQL().SetText(TransferStateSql::RecordSent);
        for (const auto& [code, stamp] : FPending) {
            query.ParamByName(u"p").SetAsInteger(code);
            query.ParamByName(u"s").SetAsDateTime(stamp);
            query.ExecSQL();
        }
    });
    FPending.clear();
}

// The map is updated after the write, so later calls in the same run see the product; applying a
// previously refused product clears its refusal.
void TTransferState::RecordApplied(int code, TDateTime stamp, std::uint64_t digest) {
    Execute(FLocal, TransferStateSql::RecordApplied, [&](TDbQuery& q) {
        q.ParamByName(u"p").SetAsInteger(code);
        q.ParamByName(u"s").SetAsDateTime(stamp);
        q.ParamByName(u"g").SetAsLargeInt(std::int64_t(digest));
    });
    FApplied[code] = {digest, false};
}

// The statement names only REFUSED, so the row keeps the STAMP and DIGEST of what last went
// through; only a download refusal is mirrored in the map.
void TTransferState::RecordRefused(TTransferDirection direction, int code) {
    Execute(FLocal, TransferStateSql::RecordRefused, [&](TDbQuery& q) {
        q.ParamByName(u"d").SetAsString(Letter(direction));
        q.ParamByName(u"p").SetAsInteger(code);
    });
    if (direction == TTransferDirection::Download) FApplied[code].Refused = true;
}

// nullopt when the direction has no row, meaning no complete window has been recorded.
std::optional<TDateTime> TTransferState::WindowEnd(TTransferDirection direction) {
    TDbQuery query;
    query.SetConnection(&FLocal);
    query.SQL().SetText(TransferStateSql::WindowEnd);
    query.ParamByName(u"d").SetAsString(Letter(direction));
    query.Open();
    if (query.Eof()) return std::nullopt;
    return query.Fields().front()->AsDateTime();
}

void TTransferState::SetWindowEnd(TTransferDirection direction, TDateTime end) {
    Execute(FLocal, TransferStateSql::SetWindowEnd, [&](TDbQuery& q) {
        q.ParamByName(u"d").SetAsString(Letter(direction));
        q.ParamByName(u"e").SetAsDateTime(end);
    });
}

// The memory of that direction goes first (pending uploads or loaded download records); then its
// rows in both tables are deleted in one transaction.
void TTransferState::Forget(TTransferDirection direction) {
    if (direction == TTransferDirection::Upload) FPending.clear();
    else FApplied.clear();
    RunInTransaction(FLocal, [&] {
        for (std::u16string_view sql : {TransferStateSql::ForgetTransfers, TransferStateSql::ForgetWindows})
            Execute(FLocal, sql, [&](TDbQuery& q) { q.ParamByName(u"d").SetAsString(Letter(direction)); });
    });
}

} // namespace vantrelo
