/*
 * Builds and runs the one INSERT or UPDATE statement that posts a dataset's inserted or edited row
 * to a single table. ComputeFields picks the target table from the query's column descriptions,
 * the writable fields of that table and the key fields; Apply calls it while FFieldsKnown is false
 * and reuses its result afterwards. Apply describes each data and key field (old and new null
 * state, whether it changed), has TSQLGenerator produce the statement and its parameter list,
 * fills the parameters from the old or new record and executes the statement through a record set
 * it creates once and keeps. Committing and the strict row-count check follow the query's options.
 */
#include "dataaccess/UpdateExecutor.h"

#include "dataaccess/DatabaseError.h"
#include "dataaccess/DbConnection.h"
#include "dataaccess/DbQuery.h"
#include "dataaccess/SQLGenerator.h"
#include "dataaccess/TextUtils.h"
#include "platform/FormatSettings.h"

namespace vantrelo {
namespace {

// Separators are ';' and ','; each piece is trimmed and empty pieces are dropped. Appending ";"
// flushes the last name inside the loop, so u" a, b;;c" gives {"a", "b", "c"}.
std::vector<std::u16string> SplitNames(const std::u16string& list) {
    std::vector<std::u16string> names;
    std::u16string current;
    for (char16_t c : list + u";") {
        if (c == u';' || c == u',') {
            std::u16string t = Trim(current);
            if (!t.empty()) names.push_back(std::move(t));
            current.clear();
        } else {
            current += c;
        }
    }
    return names;
}

// An invalid view, such as an absent old record, gives a null variant instead of being read.
TVariant ValueOf(TRecordView record, const TField& field) {
    if (!record.IsValid()) return {};
    return record.Value(std::size_t(field.FieldNo()), field.Storage());
}

} // namespace

TUpdateExecutor::TUpdateExecutor(TCustomDbDataSet& query) : FQuery(query) {}
TUpdateExecutor::~TUpdateExecutor() = default;

void TUpdateExecutor::ComputeFields() {
    const auto& columns = FQuery.Columns();
    std::vector<std::u16string> tables;
    // Distinct table names, compared case-insensitively, in the order columns first name them.
    for (const auto& c : columns) {
        if (c.TableName.empty()) continue;
        bool known = false;
        for (const auto& t : tables) known = known || SameText(t, c.TableName);
        if (!known) tables.push_back(c.TableName);
    }
    // An explicit UpdatingTable must match one of these tables after trimming, case-insensitively;
    // FTable then takes the column's own spelling. Without UpdatingTable the first table seen is
    // used.
    if (!FQuery.UpdatingTable.empty()) {
        FTable.clear();
        for (const auto& t : tables)
            if (SameText(t, Trim(FQuery.UpdatingTable))) FTable = t;
        if (FTable.empty())
            DatabaseError(u"Wrong UpdatingTable value - table " + FQuery.UpdatingTable + u" is unknown", &FQuery);
    } else {
        if (tables.empty()) DatabaseError(u"TableInfo name must be provided", &FQuery);
        FTable = tables.front();
    }

    FDataFields.clear();
    TField* rowId = nullptr;
    for (const auto& f : FQuery.Fields()) {
        // A negative FieldNo means the field has no result column, so it can be neither written
        // nor a key.
        if (f->FieldNo() < 0) continue;
        const TFieldDesc& c = columns[std::size_t(f->FieldNo())];
        if (!SameText(c.TableName, FTable)) continue;
        // The target table's row-id column is only a key candidate and is never written; read-only
        // columns are neither.
        if (c.IsRowId) rowId = f.get();
        else if (!c.ReadOnly) FDataFields.push_back(f.get());
    }

    FKeyFields.clear();
    // Key priority: the names listed in KeyFields, then the row-id column, then the key list the
    // server reports for the table.
    if (!FQuery.KeyFields.empty()) {
        for (const auto& name : SplitNames(FQuery.KeyFields)) {
            TField* f = FQuery.FindField(name);
            if (!f) DatabaseError(u"Field " + name + u" not found", &FQuery);
            FKeyFields.push_back(f);
        }
    } else if (rowId) {
        FKeyFields.push_back(rowId);
    } else {
        TDbConnection& connection = *FQuery.Connection();
        TProviderTransaction* transaction =
            connection.Provider()->NeedTransaction() ? &connection.DefaultTransaction() : nullptr;
        // Server key names are matched against the data fields by actual column name; a name with
        // no matching data field is skipped, so the key list may end up shorter or empty.
        for (const auto& name : SplitNames(connection.ProviderConnection()->GetKeyList(FTable, transaction)))
            for (TField* f : FDataFields)
                if (SameText(columns[std::size_t(f->FieldNo())].ActualName, name)) {
                    FKeyFields.push_back(f);
                    break;
                }
    }
    FFieldsKnown = true;
}

void TUpdateExecutor::Apply(TDataSetState state) {
    TDbConnection* connection = FQuery.Connection();
    if (!connection) DatabaseError(u"Connection is not defined", &FQuery);
    if (!FFieldsKnown) ComputeFields();
    const auto& columns = FQuery.Columns();
    TRecordView oldRow = FQuery.OldRecord(), newRow = FQuery.CurrentRecord();

    // For inserts and blobs, Modified is whether the field was written; on an edit other fields
    // count as modified only when old and new values differ, so a value set back to what it was is
    // not sent.
    auto describe = [&](TField* f) {
        TGeneratorField g;
        g.FieldName = f->FieldName();
        g.ColumnName = columns[std::size_t(f->FieldNo())].ActualName;
        // A column with no actual name falls back to the field name.
        if (g.ColumnName.empty()) g.ColumnName = g.FieldName;
        g.IsBlob = IsBlobType(f->DataType());
        g.Index = f->Index();
        std::size_t i = std::size_t(f->FieldNo());
        g.NewIsNull = newRow.IsNull(i);
        // With no old record every old value counts as null.
        g.OldIsNull = !oldRow.IsValid() || oldRow.IsNull(i);
        if (state == dsInsert || g.IsBlob) g.Modified = FQuery.FieldWritten(f->FieldNo());
        else g.Modified = ValueOf(oldRow, *f) != ValueOf(newRow, *f);
        return g;
    };
    std::vector<TGeneratorField> data, keys;
    for (TField* f : FDataFields) data.push_back(describe(f));
    for (TField* f : FKeyFields) keys.push_back(describe(f));

    TDbProvider& provider = *connection->Provider();
    bool quoteAll = FQuery.Options().QuoteNames;
    // Names are quoted by the provider; QuoteNames asks it to quote every name.
    TSQLGenerator generator([&](const std::u16string& name) { return provider.QuoteName(name, quoteAll); });
    std::optional<TGeneratedStatement> statement;
    try {
        if (state == dsInsert) statement = generator.GenerateInsert(FTable, data, FQuery.Options().UpdateAllFields);
        else statement = generator.GenerateUpdate(FTable, data, keys, FQuery.Options().UpdateAllFields);
    } catch (const EDatabaseError& e) {
        DatabaseError(e.Message(), &FQuery);  // the generator knows no component to name
    }
    if (!statement) return;  // nothing changed: nothing is sent

    std::vector<TDbParam> params;
    params.reserve(statement->Params.size());
    // p.FieldIndex indexes Fields(), the same numbering describe stored in g.Index; p.Old picks
    // the value from the old record, otherwise from the new one.
    for (const auto& p : statement->Params) {
        const TField& f = *FQuery.Fields()[std::size_t(p.FieldIndex)];
        if (f.DataType() == ftUnknown) DatabaseError(u"Unknown data type of parameter " + p.Name, &FQuery);
        TDbParam param(p.Name);
        param.SetDataType(f.DataType());
        param.SetValue(ValueOf(p.Old ? oldRow : newRow, f));
        params.push_back(std::move(param));
    }

    TProviderTransaction* transaction = provider.NeedTransaction() ? &connection->StatementTransaction() : nullptr;
    // The record set is created on the first Apply and kept; its transaction and SQL are set again
    // on every call.
    if (!FStatement) {
        FStatement = connection->ProviderConnection()->CreateRecordSet();
        FStatement->SetComponent(&FQuery);
    }
    FStatement->SetTransaction(transaction);
    FStatement->SetSQL(statement->Sql);
    // When Execute returns true the cursor is closed at once; only the affected row count is used.
    if (FStatement->Execute(params, false)) FStatement->CloseCursor();
    std::int64_t rows = FStatement->RowsAffected();
    FQuery.SetRowsAffected(rows);
    if (FQuery.AutoCommit) connection->CommitAfterModification(nullptr);
    // The check runs only for edits and after the AutoCommit commit; e.g. an update whose key
    // matched 0 rows, or 2, raises "Found 0 records".
    if (FQuery.Options().StrictUpdate && state == dsEdit && rows != 1)
        DatabaseError(u"Update failed. Found " + IntToStr(rows) + u" records", &FQuery);
}

} // namespace vantrelo
