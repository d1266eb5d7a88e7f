/*
 * Declares the MySQL record set and its transaction. The record set hands SQL, cursor closing, row
 * counts and batching straight to its TMySQLCommand. It keeps the data-set flags with the same
 * defaults as the matching options and holds a TMySqlRowConverter for rows. Both classes keep a
 * reference to their connection, so the connection must outlive them.
 */
#pragma once
// The record set behind a query on a "MySQL" connection: runs the statement and turns its
// result into field descriptions and records.
#include <memory>

#include "dataaccess/ProviderConnection.h"
#include "providers/mysql/MySQLCommand.h"
#include "providers/mysql/MySQLFieldConverter.h"
#include "providers/mysql/MySQLOptions.h"

namespace vantrelo {

class TMySQLConnection;

class TMySQLRecordSet : public TProviderRecordSet {
public:
    explicit TMySQLRecordSet(TMySQLConnection& connection);

    void SetProp(int prop, const TVariant& value) override;
    void SetSQL(const TParsedSql& sql) override { FCommand.SetSQL(sql); }
    bool Execute(std::span<const TDbParam> params, bool wantRows) override;
    std::int64_t RowsAffected() const override { return FCommand.RowsAffected(); }
    std::vector<TFieldDesc> DescribeFields() override;
    bool Fetch(TRowStore& store, int maxRows) override;
    void CloseCursor() override { FCommand.Close(); }
    // Starts as DefaultFetchAll, which is true.
    bool FetchAll() const override { return FFetchAll; }

    bool SupportsBatch() const override { return true; }
    void AddToBatch(std::span<const TDbParam> params) override { FCommand.AddToBatch(params); }
    std::size_t BatchCount() const override { return FCommand.BatchCount(); }
    std::size_t BatchBytes() const override { return FCommand.BatchBytes(); }
    void ExecuteBatch() override { FCommand.ExecuteBatch(); }
    std::size_t BatchRan() const override { return FCommand.BatchRan(); }

    // Gives direct access to the command that the forwarding methods use.
    TMySQLCommand& Command() noexcept { return FCommand; }

private:
    // Returns a TMySqlTypeOptions, the input that DescribeMySqlField and
    // TMySqlRowConverter::Prepare read.
    TMySqlTypeOptions TypeOptions() const;

    TMySQLConnection& FConnection;
    TMySQLCommand FCommand;
    TMySqlRowConverter FConverter;
    bool FFetchAll = DefaultFetchAll;
    bool FEnableBoolean = DefaultEnableBoolean;
    bool FBinaryAsString = DefaultBinaryAsString;
    bool FFieldsAsString = DefaultFieldsAsString;
    bool FNullForZeroDate = DefaultNullForZeroDate;
};

// Transactions on a MySQL session are statements.
class TMySQLTransaction : public TProviderTransaction {
public:
    explicit TMySQLTransaction(TMySQLConnection& connection) : FConnection(connection) {}

    void StartTransaction() override;
    void Commit() override;
    void CommitRetaining() override;
    void Rollback() override;
    void RollbackRetaining() override;
    bool InTransaction() const override { return FActive; }

private:
    void Begin();

    TMySQLConnection& FConnection;
    // The value InTransaction reports; it starts false.
    bool FActive = false;
};

} // namespace vantrelo
