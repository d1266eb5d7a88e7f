#include "sync/TransferState.h"

#include <algorithm>

#include "dataaccess/DbQuery.h"

namespace vantrelo {
namespace {

std::u16string Letter(TTransferDirection d) { return std::u16string(1, char16_t(d)); }

// One statement on the local database, its parameters set by bind; it commits with the
// connection's automatic commit, or with the explicit transaction it runs in.
template <class Bind>
void Execute(TDbConnection& local, const char16_t* sql, Bind bind) {
    TDbQuery query;
    query.SetConnection(&local);
    query.SQL().SetText(sql);
    bind(query);
    query.ExecSQL();
}

} // namespace

namespace {

struct TStateTable {
    const char16_t* Name;
    const char16_t* Definition;
};
const TStateTable StateTables[] = {
    {u"VANTRELO_TRANSFERS",
     u"create table VANTRELO_TRANSFERS (DIRECTION char(1) not null, PRODUCT integer not null, "
     u"STAMP timestamp, DIGEST bigint, REFUSED smallint default 0 not null, "
     u"constraint PK_VANTRELO_TRANSFERS primary key (DIRECTION, PRODUCT))"},
    {u"VANTRELO_TRANSFER_WINDOWS",
     u"create table VANTRELO_TRANSFER_WINDOWS (DIRECTION char(1) not null, WINDOW_END timestamp not null, "
     u"constraint PK_VANTRELO_TRANSFER_WINDOWS primary key (DIRECTION))"},
};

bool TablePresent(TDbConnection& connection, const char16_t* name) {
    TDbQuery query;
    query.SetConnection(&connection);
    query.SQL().SetText(u"select count(*) from rdb$relations where rdb$relation_name = :n");
    query.ParamByName(u"n").SetAsString(name);
    query.Open();
    return query.Fields().front()->AsInteger() > 0;
}

} // namespace

bool TTransferState::Present() {
    for (const TStateTable& table : StateTables)
        if (!TablePresent(FLocal, table.Name)) return false;
    return true;
}

void TTransferState::Ensure() {
    for (const TStateTable& table : StateTables) {
        if (!TablePresent(FLocal, table.Name)) Execute(FLocal, table.Definition, [](TDbQuery&) {});
    }
}

std::u16string TTransferState::ChangedLocalProducts(bool stateKept) {
    if (!stateKept)
        return u"select e.* from estoque e where e.EST_CODIGO > 0 and e.DATA_ALTERACAO is not null order by e.EST_CODIGO";
    return u"select e.* from estoque e left join VANTRELO_TRANSFERS t on t.DIRECTION = 'U' and t.PRODUCT = e.EST_CODIGO "
           u"where e.EST_CODIGO > 0 and e.DATA_ALTERACAO is not null and (t.STAMP is null or t.STAMP <> e.DATA_ALTERACAO) "
           u"order by e.EST_CODIGO";
}

void TTransferState::LoadApplied() {
    FApplied.clear();
    TDbQuery query;
    query.SetConnection(&FLocal);
    query.SQL().SetText(u"select PRODUCT, DIGEST, REFUSED from VANTRELO_TRANSFERS where DIRECTION = 'D'");
    query.Open();
    TField& product = *query.Fields()[0];
    TField& digest = *query.Fields()[1];
    TField& refused = *query.Fields()[2];
    for (; !query.Eof(); query.Next()) {
        // A product refused before it ever went through has no digest: it matches nothing.
        FApplied[product.AsInteger()] = {digest.IsNull() ? 0 : std::uint64_t(digest.AsLargeInt()),
                                         digest.IsNull() || refused.AsInteger() != 0};
    }
}

bool TTransferState::AlreadyApplied(int code, std::uint64_t digest) const {
    auto it = FApplied.find(code);
    return it != FApplied.end() && !it->second.Refused && it->second.Digest == digest;
}

std::vector<int> TTransferState::RefusedDownloads() const {
    std::vector<int> codes;
    for (const auto& [code, record] : FApplied)
        if (record.Refused) codes.push_back(code);
    std::sort(codes.begin(), codes.end());
    return codes;
}

void TTransferState::NoteSent(int code, TDateTime stamp) { FPending.emplace_back(code, stamp); }

void TTransferState::Flush() {
    if (FPending.empty()) return;
    RunInTransaction(FLocal, [&] {
        TDbQuery query;
        query.SetConnection(&FLocal);
        query.SQL().SetText(u"update or insert into VANTRELO_TRANSFERS (DIRECTION, PRODUCT, STAMP, REFUSED) "
                            u"values ('U', :p, :s, 0) matching (DIRECTION, PRODUCT)");
        for (const auto& [code, stamp] : FPending) {
            query.ParamByName(u"p").SetAsInteger(code);
            query.ParamByName(u"s").SetAsDateTime(stamp);
            query.ExecSQL();
        }
    });
    FPending.clear();
}

void TTransferState::RecordApplied(int code, TDateTime stamp, std::uint64_t digest) {
    Execute(FLocal,
            u"update or insert into VANTRELO_TRANSFERS (DIRECTION, PRODUCT, STAMP, DIGEST, REFUSED) "
            u"values ('D', :p, :s, :g, 0) matching (DIRECTION, PRODUCT)",
            [&](TDbQuery& q) {
                q.ParamByName(u"p").SetAsInteger(code);
                q.ParamByName(u"s").SetAsDateTime(stamp);
                q.ParamByName(u"g").SetAsLargeInt(std::int64_t(digest));
            });
    FApplied[code] = {digest, false};
}

void TTransferState::RecordRefused(TTransferDirection direction, int code) {
    Execute(FLocal,
            u"update or insert into VANTRELO_TRANSFERS (DIRECTION, PRODUCT, REFUSED) values (:d, :p, 1) "
            u"matching (DIRECTION, PRODUCT)",
            [&](TDbQuery& q) {
                q.ParamByName(u"d").SetAsString(Letter(direction));
                q.ParamByName(u"p").SetAsInteger(code);
            });
    if (direction == TTransferDirection::Download) FApplied[code].Refused = true;
}

std::optional<TDateTime> TTransferState::WindowEnd(TTransferDirection direction) {
    TDbQuery query;
    query.SetConnection(&FLocal);
    query.SQL().SetText(u"select WINDOW_END from VANTRELO_TRANSFER_WINDOWS where DIRECTION = :d");
    query.ParamByName(u"d").SetAsString(Letter(direction));
    query.Open();
    if (query.Eof()) return std::nullopt;
    return query.Fields().front()->AsDateTime();
}

void TTransferState::SetWindowEnd(TTransferDirection direction, TDateTime end) {
    Execute(FLocal,
            u"update or insert into VANTRELO_TRANSFER_WINDOWS (DIRECTION, WINDOW_END) values (:d, :e) matching (DIRECTION)",
            [&](TDbQuery& q) {
                q.ParamByName(u"d").SetAsString(Letter(direction));
                q.ParamByName(u"e").SetAsDateTime(end);
            });
}

void TTransferState::Forget(TTransferDirection direction) {
    if (direction == TTransferDirection::Upload) FPending.clear();
    else FApplied.clear();
    RunInTransaction(FLocal, [&] {
        for (const char16_t* sql : {u"delete from VANTRELO_TRANSFERS where DIRECTION = :d",
                                    u"delete from VANTRELO_TRANSFER_WINDOWS where DIRECTION = :d"})
            Execute(FLocal, sql, [&](TDbQuery& q) { q.ParamByName(u"d").SetAsString(Letter(direction)); });
    });
}

} // namespace vantrelo
