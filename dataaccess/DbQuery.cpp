/*
 * Implements the query: the statement text kept as lines, a parameter list rebuilt from the parsed
 * text, and the run path from the connection through the provider's record set into in-memory
 * rows. A change of text closes the query, unprepares it, and then rebuilds the parameters or
 * marks them stale. PrepareStatement connects if that is allowed, picks the transaction, rebuilds
 * the parameters for the provider's dialect, and sends the parsed text once per record set. Parsed
 * layouts of recent texts and the entries of earlier texts are cached, so a repeated text skips
 * parsing. Each error path ends in Failed, which disconnects on a fatal error and rethrows.
 */
#include "dataaccess/DbQuery.h"

#include <algorithm>
#include <cstring>

#include "dataaccess/DatabaseError.h"
#include "dataaccess/DbConnection.h"
#include "dataaccess/DbProviders.h"
#include "dataaccess/TextUtils.h"
#include "dataaccess/UpdateExecutor.h"

namespace vantrelo {
namespace {

// Without a connection or a provider, the default dialect is used. Layouts remember this address,
// so PrepareStatement reparses once the provider's own dialect differs.
const TSqlDialect& DialectFor(const TDbConnection* connection) {
    static const TSqlDialect standard;
    if (connection && connection->Provider()) return connection->Provider()->GetSqlDialect();
    return standard;
}

} // namespace

void TSqlLines::Clear() {
    FLines.clear();
    FOnChange();
}

void TSqlLines::Add(std::u16string_view line) {
    FLines.emplace_back(line);
    FOnChange();
}

// Splits on LF and drops one trailing CR per line, so "a\r\nb\r\n" gives the lines "a" and "b".
// The empty piece after the final break is kept only when it would be the sole line, and a single
// empty line is then cleared, so an empty text yields no lines.
void TSqlLines::SetText(std::u16string_view text) {
    FLines.clear();
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find(u'\n', start);
        std::u16string_view line = text.substr(start, end == std::u16string_view::npos ? end : end - start);
        if (!line.empty() && line.back() == u'\r') line.remove_suffix(1);
        if (end == std::u16string_view::npos) {
            if (!line.empty() || FLines.empty()) FLines.emplace_back(line);
            break;
        }
        FLines.emplace_back(line);
        start = end + 1;
    }
    if (FLines.size() == 1 && FLines[0].empty()) FLines.clear();
    FOnChange();
}

// Joins the lines with CRLF between them and nothing after the last. The reserve counts two extra
// characters per line, which covers every separator.
std::u16string TSqlLines::Text() const {
    std::u16string text;
    std::size_t size = 0;
    for (const auto& line : FLines) size += line.size() + 2;
    text.reserve(size);
    for (std::size_t i = 0; i < FLines.size(); ++i) {
        if (i) text += u"\r\n";
        text += FLines[i];
    }
    return text;
}

// The SQL lines call SQLChanged on every edit. The option list finds its provider through a lambda
// that reads FConnection, so it follows any later SetConnection without rewiring.
TCustomDbDataSet::TCustomDbDataSet(std::u16string name, const TComponent* owner)
    : TMemoryDataSet(std::move(name), owner), FSQL([this] { SQLChanged(); }),
      FSpecificOptions([this] { return FConnection ? FConnection->Provider() : nullptr; }) {
    RebuildParams();  // the layout of the empty text
}

// The updater and record set are released before unregistering, while the connection pointer is
// still usable. ConnectionDestroyed nulls that pointer if the connection goes first.
TCustomDbDataSet::~TCustomDbDataSet() {
    try {
        Close();
    } catch (...) {
        // Closing a query that is going away has nobody to report to.
    }
    FUpdater.reset();
    FRecordSet.reset();
    if (FConnection) FConnection->UnregisterClient(this);
}

// Everything prepared belongs to the old connection's provider. So the cursor, updater and record
// set are dropped, the text must be sent again, and the parameters are rebuilt because the new
// provider may parse with another dialect.
void TCustomDbDataSet::SetConnection(TDbConnection* connection) {
    if (connection == FConnection) return;
    Close();
    FUpdater.reset();
    FRecordSet.reset();
    FTextSent = false;
    if (FConnection) FConnection->UnregisterClient(this);
    FConnection = connection;
    if (FConnection) FConnection->RegisterClient(this);
    RebuildParams();
}

// With no entries there are no values to carry over, so the rebuild is deferred: a statement added
// line by line is parsed once, when parameters are next needed. Otherwise it rebuilds now, so the
// current values move to the new entries.
void TCustomDbDataSet::SQLChanged() {
    Close();
    if (FRecordSet) FRecordSet->Unprepare();
    FTextSent = false;
    ForgetFields();
    if (FParams.empty())
        FParamsStale = true;
    else
        RebuildParams();
}

// Searches a most-recent-first list of up to eight layouts, matched by dialect address and exact
// text. A hit is rotated to the front. A miss is parsed, indexed and inserted at the front, and
// the oldest layout is evicted. FirstOf maps each occurrence to its name's first index; for :A,
// :B, :A it is 0, 1, 0, because emplace keeps the index already stored for a name.
std::shared_ptr<const TCustomDbDataSet::TParamLayout> TCustomDbDataSet::LayoutFor(const std::u16string& text,
                                                                                   const TSqlDialect& dialect) {
    constexpr std::size_t RecentLayouts = 8;
    auto same = [&](const std::u16string& source) {  // texts of a few kilobytes: compared as bytes
        return source.size() == text.size() && std::memcmp(source.data(), text.data(), text.size() * sizeof(char16_t)) == 0;
    };
    for (auto it = FRecentLayouts.begin(); it != FRecentLayouts.end(); ++it) {
        if ((*it)->Dialect != &dialect || !same((*it)->Source)) continue;
        std::rotate(FRecentLayouts.begin(), it, it + 1);
        return FRecentLayouts.front();
    }
    auto layout = std::make_shared<TParamLayout>();
    layout->Source = text;
    layout->Dialect = &dialect;
    layout->Parsed = ParseSql(text, dialect);
    const auto& occurrences = layout->Parsed.Params;
    layout->FirstOf.reserve(occurrences.size());
    for (std::size_t i = 0; i < occurrences.size(); ++i)
        layout->FirstOf.push_back(layout->Index.emplace(occurrences[i].Name, i).first->second);
    if (FRecentLayouts.size() == RecentLayouts) FRecentLayouts.pop_back();
    FRecentLayouts.insert(FRecentLayouts.begin(), layout);
    return layout;
}

// One entry per occurrence; entries of one name share the value, and values of names that
// survive a change of the text are kept.
void TCustomDbDataSet::RebuildParams() {
    std::shared_ptr<const TParamLayout> layout = LayoutFor(FSQL.Text(), DialectFor(FConnection));
    FParamsStale = false;
    FTextSent = false;
    // Layouts come shared from the cache, so equal pointers mean the same text and dialect.
    if (layout == FLayout) return;  // the same text: every name keeps its value
    const auto& occurrences = layout->Parsed.Params;
    std::vector<TDbParam> params;
    // A text seen before gets its old entries back, but only when there are no current values to
    // carry over. The spare is erased in either case, since its layout becomes the current one.
    auto spare = std::find_if(FSpareParams.begin(), FSpareParams.end(),
                              [&](const TSpareParams& s) { return s.Layout == layout; });
    if (spare != FSpareParams.end()) {
        if (FParams.empty()) params = std::move(spare->Params);
        FSpareParams.erase(spare);
    }
    if (!params.empty()) {
        // Nothing to carry over: the entries this text had, each name with a fresh value.
        for (std::size_t i = 0; i < params.size(); ++i) {
            // FirstOf[i] never exceeds i, so the first occurrence was already renewed earlier in
            // this loop before any later one shares its new block.
            if (std::size_t first = layout->FirstOf[i]; first != i) params[i].ShareWith(params[first]);
            else params[i].Renew();
        }
    } else {
        params.reserve(occurrences.size());  // entries refer to earlier ones while it fills
        auto carried = [this](const std::u16string& name) -> const TDbParam* {  // the value a name had
            if (!FLayout || FParams.empty()) return nullptr;
            auto it = FLayout->Index.find(name);
            return it == FLayout->Index.end() ? nullptr : &FParams[it->second];
        };
        for (std::size_t i = 0; i < occurrences.size(); ++i) {
            const std::u16string& name = occurrences[i].Name;
            // A repeated name shares the block of its first entry, which was built earlier in this
            // loop.
            if (std::size_t first = layout->FirstOf[i]; first != i) {
                params.emplace_back(name, params[first]);
                continue;
            }
            // A name the previous text also had shares its old block, so a value set before the
            // edit survives the change of text.
            if (const TDbParam* old = carried(name))
                params.emplace_back(name, *old);
            else
                params.emplace_back(name);
        }
    }
    // The outgoing entries and layout are kept, at most four of them, newest first, so that text
    // can reuse them if it comes back.
    if (!FParams.empty()) {
        constexpr std::size_t SpareTexts = 4;
        if (FSpareParams.size() == SpareTexts) FSpareParams.pop_back();
        FSpareParams.insert(FSpareParams.begin(), {std::move(FLayout), std::move(FParams)});
    }
    FParams = std::move(params);
    FLayout = std::move(layout);
}

// Returns the name's first entry. Since all entries of a name share one block, setting this entry
// sets every occurrence.
TDbParam* TCustomDbDataSet::FindParam(std::u16string_view name) {
    EnsureParams();
    auto it = FLayout->Index.find(name);
    return it == FLayout->Index.end() ? nullptr : &FParams[it->second];
}

TDbParam& TCustomDbDataSet::ParamByName(std::u16string_view name) {
    if (TDbParam* p = FindParam(name)) return *p;
    DatabaseError(u"Parameter '" + std::u16string(name) + u"' not found", this);
}

// The order matters. The connection must be up before a provider exists, and the transaction is
// obtained before the record set is bound to it. The parameters are rebuilt when stale or when
// parsed with another dialect, as after an implicit connect, and this must happen before the
// parsed text is sent.
TProviderRecordSet& TCustomDbDataSet::PrepareStatement() {
    if (!FConnection) DatabaseError(u"Connection is not defined", this);
    if (!FConnection->Connected()) {
        if (!FConnection->Options().AllowImplicitConnect) DatabaseError(u"Connection is not connected", this);
        FConnection->Connect();
    }
    TDbProvider& provider = *FConnection->Provider();
    TProviderTransaction* transaction = provider.NeedTransaction() ? &FConnection->StatementTransaction() : nullptr;
    if (FParamsStale || &provider.GetSqlDialect() != FLayout->Dialect) RebuildParams();
    if (!FRecordSet) {
        FRecordSet = FConnection->ProviderConnection()->CreateRecordSet();
        FRecordSet->SetComponent(this);
        FTextSent = false;
    }
    FRecordSet->SetTransaction(transaction);
    FSpecificOptions.ApplyTo(provider, otDataSet, *FRecordSet);
    // FTextSent is reset by every change of text, connection, parameters or record set, so the
    // text is sent again only after one of those changes.
    if (!FTextSent) {
        FRecordSet->SetSQL(FLayout->Parsed);
        FTextSent = true;
    }
    return *FRecordSet;
}

// Must be called from inside a catch block, because the bare throw rethrows the active exception.
// Only an EDataAccessError marked fatal closes the connection; any other exception propagates
// unchanged.
void TCustomDbDataSet::Failed() {
    try {
        throw;
    } catch (const EDataAccessError& e) {
        if (e.IsFatalError() && FConnection) {
            try {
                FConnection->Disconnect();
            } catch (...) {
                // The connection is gone already; the original error is the one to report.
            }
        }
        throw;
    }
}

// Returns whether the statement produced rows. RowsAffected is recorded in both cases.
bool TCustomDbDataSet::Run(bool wantRows) {
    try {
        TProviderRecordSet& rs = PrepareStatement();
        bool rows = rs.Execute(FParams, wantRows);
        FRowsAffected = rs.RowsAffected();
        return rows;
    } catch (...) {
        Failed();
    }
}

// Passes 0 as the row count under FetchAll and FFetchRows (25 by default) otherwise. FFetchedAll
// becomes true when Fetch reports nothing more. On failure, the store and the provider cursor are
// closed before Failed rethrows, so the query is not left half open.
void TCustomDbDataSet::OpenCursor() {
    TProviderRecordSet& rs = *FRecordSet;
    try {
        OpenStore(rs.DescribeFields());
        FFetchAll = rs.FetchAll();
        FFetchedAll = !rs.Fetch(Store(), FFetchAll ? 0 : FFetchRows);
        // Recorded for HoldsTransaction, which reports it only while the query is active; the
        // connection uses this to see whether the transaction is shared.
        FHoldsTransaction = FConnection->Provider()->NeedTransaction();
        AfterFetch();
    } catch (...) {
        CloseStore();
        try {
            rs.CloseCursor();
        } catch (...) {
            // The first error says what went wrong.
        }
        Failed();
    }
}

// An active query is left as it is. A statement that returns no rows still runs but opens nothing.
void TCustomDbDataSet::Open() {
    if (Active()) return;
    if (Run(true)) OpenCursor();
}

// A statement that returns rows opens as Open would. Otherwise, with AutoCommit, the connection
// chooses how to commit; this query is passed so it is not counted as another sharer of the
// transaction.
void TCustomDbDataSet::ExecSQL() {
    Close();
    if (Run(false)) {
        OpenCursor();
        return;
    }
    if (AutoCommit) {
        try {
            FConnection->CommitAfterModification(this);
        } catch (...) {
            Failed();
        }
    }
}

void TCustomDbDataSet::AddBatch() {
    Close();
    try {
        TProviderRecordSet& rs = PrepareStatement();
        if (!rs.SupportsBatch()) DatabaseError(u"Batches are not supported", this);
        rs.AddToBatch(FParams);
    } catch (...) {
        Failed();
    }
}

// Without a record set there is nothing to send, and it returns without error.
void TCustomDbDataSet::ExecBatch() {
    if (!FRecordSet) return;
    try {
        FRecordSet->ExecuteBatch();
        FRowsAffected = FRecordSet->RowsAffected();
        if (AutoCommit) FConnection->CommitAfterModification(this);
    } catch (...) {
        Failed();
    }
}

// Without a record set, all three counters report 0.
std::size_t TCustomDbDataSet::BatchCount() const { return FRecordSet ? FRecordSet->BatchCount() : 0; }
std::size_t TCustomDbDataSet::BatchBytes() const { return FRecordSet ? FRecordSet->BatchBytes() : 0; }
std::size_t TCustomDbDataSet::BatchRan() const { return FRecordSet ? FRecordSet->BatchRan() : 0; }

// Cancel drops any pending edit before the rows go. The provider cursor is closed last, so an
// error there surfaces after the local state is already closed.
void TCustomDbDataSet::Close() {
    if (!Active()) return;
    Cancel();
    CloseStore();
    FHoldsTransaction = false;
    if (FRecordSet) FRecordSet->CloseCursor();
}

// Returns whether this call added rows. A failed fetch marks everything as fetched, so later calls
// do not retry, and then the error is rethrown.
bool TCustomDbDataSet::FetchMore() {
    if (FFetchedAll || !FRecordSet) return false;
    std::size_t before = Store().RowCount();
    try {
        FFetchedAll = !FRecordSet->Fetch(Store(), FFetchRows);
    } catch (...) {
        FFetchedAll = true;
        Failed();
    }
    return Store().RowCount() > before;
}

// Errors from closing are swallowed because the record set and updater are dropped anyway and are
// rebuilt for the next connection.
void TCustomDbDataSet::ConnectionDisconnecting() {
    try {
        Close();
    } catch (...) {
        // The cursor goes with the connection either way.
    }
    FUpdater.reset();
    FRecordSet.reset();
    FTextSent = false;
    ForgetFields();
}

// The update executor is made on the first applied change. It lives until SetConnection, a
// disconnect or destruction drops it.
void TCustomDbDataSet::ApplyUpdate(TDataSetState state) {
    if (!FUpdater) FUpdater = std::make_unique<TUpdateExecutor>(*this);
    try {
        FUpdater->Apply(state);
    } catch (...) {
        Failed();
    }
}

// Only notifies an executor that already exists; no executor is created here.
void TCustomDbDataSet::FieldsChanged() {
    if (FUpdater) FUpdater->FieldsChanged();
}

} // namespace vantrelo
