#pragma once
// What the synchronisation has transferred, kept in the shop's own database so that it goes
// with the data it describes (a restored backup brings its state along) and so that a
// downloaded product and its record commit together.
//
//   VANTRELO_TRANSFERS         one row per product and direction: what was last transferred
//                              (uploads: the local stamp of the version sent; downloads: the
//                              cloud's stamp and a digest of the values applied), and whether
//                              the other side refused the product
//   VANTRELO_TRANSFER_WINDOWS  one row per direction that reads a time window: where the last
//                              complete window ended, in the clock of the side it read
//
// An upload sends a product again only when its stamp differs from the one recorded; a
// download applies a product again only when its values differ from the ones applied (cloud
// stamps are whole seconds: two versions can share one). So rows read twice are not applied
// twice. State that is missing makes everything count as changed: it is sent again, never
// skipped.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dataaccess/DbConnection.h"
#include "platform/DateTime.h"

namespace vantrelo {

enum class TTransferDirection : char16_t {
    Upload = u'U',    // local to cloud; stamps are the local DATA_ALTERACAO
    Download = u'D',  // cloud to local; stamps are the cloud's data_alteracao
};

// The statements on the state tables, written once: the engine runs them, and the benchmark's
// peer runs the same texts.
namespace TransferStateSql {
inline constexpr std::u16string_view TransfersTable =
    u"create table VANTRELO_TRANSFERS (DIRECTION char(1) not null, PRODUCT integer not null, "
    u"STAMP timestamp, DIGEST bigint, REFUSED smallint default 0 not null, "
    u"constraint PK_VANTRELO_TRANSFERS primary key (DIRECTION, PRODUCT))";
inline constexpr std::u16string_view WindowsTable =
    u"create table VANTRELO_TRANSFER_WINDOWS (DIRECTION char(1) not null, WINDOW_END timestamp not null, "
    u"constraint PK_VANTRELO_TRANSFER_WINDOWS primary key (DIRECTION))";
inline constexpr std::u16string_view TablePresent = u"select count(*) from rdb$relations where rdb$relation_name = :n";
inline constexpr std::u16string_view AllLocalProducts =
    u"select e.* from estoque e where e.EST_CODIGO > 0 and e.DATA_ALTERACAO is not null order by e.EST_CODIGO";
inline constexpr std::u16string_view ChangedLocalProducts =
    u"select e.* from estoque e left join VANTRELO_TRANSFERS t on t.DIRECTION = 'U' and t.PRODUCT = e.EST_CODIGO "
    u"where e.EST_CODIGO > 0 and e.DATA_ALTERACAO is not null and (t.STAMP is null or t.STAMP <> e.DATA_ALTERACAO) "
    u"order by e.EST_CODIGO";
inline constexpr std::u16string_view LoadApplied =
    u"select PRODUCT, DIGEST, REFUSED from VANTRELO_TRANSFERS where DIRECTION = 'D'";
inline constexpr std::u16string_view RecordSent =
    u"update or insert into VANTRELO_TRANSFERS (DIRECTION, PRODUCT, STAMP, REFUSED) "
    u"values ('U', :p, :s, 0) matching (DIRECTION, PRODUCT)";
inline constexpr std::u16string_view RecordApplied =
    u"update or insert into VANTRELO_TRANSFERS (DIRECTION, PRODUCT, STAMP, DIGEST, REFUSED) "
    u"values ('D', :p, :s, :g, 0) matching (DIRECTION, PRODUCT)";
inline constexpr std::u16string_view RecordRefused =
    u"update or insert into VANTRELO_TRANSFERS (DIRECTION, PRODUCT, REFUSED) "
    u"values (:d, :p, 1) matching (DIRECTION, PRODUCT)";
inline constexpr std::u16string_view WindowEnd = u"select WINDOW_END from VANTRELO_TRANSFER_WINDOWS where DIRECTION = :d";
inline constexpr std::u16string_view SetWindowEnd =
    u"update or insert into VANTRELO_TRANSFER_WINDOWS (DIRECTION, WINDOW_END) values (:d, :e) "
    u"matching (DIRECTION)";
inline constexpr std::u16string_view ForgetTransfers = u"delete from VANTRELO_TRANSFERS where DIRECTION = :d";
inline constexpr std::u16string_view ForgetWindows = u"delete from VANTRELO_TRANSFER_WINDOWS where DIRECTION = :d";
} // namespace TransferStateSql

class TTransferState {
public:
    explicit TTransferState(TDbConnection& local) : FLocal(local) {}

    // Whether the database holds the tables; Ensure makes them when it lacks them.
    bool Present();
    void Ensure();

    // The upload's selection: every local product (code above 0, stamp set) whose stamp is not
    // the one recorded as sent, in code order. Exact whatever the clocks: stamps of the local
    // database are compared only with each other. Without the tables: every such product.
    static std::u16string ChangedLocalProducts(bool stateKept = true);

    // The download's records, read at its start; it asks them per product.
    void LoadApplied();
    bool AlreadyApplied(int code, std::uint64_t digest) const;
    std::vector<int> RefusedDownloads() const;  // in code order

    // Uploads are noted as the cloud answers and recorded together (Flush), after each batch
    // of statements; a record lost before its flush only makes the product go again.
    void NoteSent(int code, TDateTime stamp);
    void Flush();
    // A download is recorded inside the transaction that wrote the product.
    void RecordApplied(int code, TDateTime stamp, std::uint64_t digest);
    // In a transaction of its own, after the product's was rolled back. The record keeps what
    // last went through.
    void RecordRefused(TTransferDirection direction, int code);

    std::optional<TDateTime> WindowEnd(TTransferDirection direction);
    void SetWindowEnd(TTransferDirection direction, TDateTime end);

    // "Sinc-All": forgets the direction, so that everything goes again.
    void Forget(TTransferDirection direction);

private:
    struct TApplied {
        std::uint64_t Digest;
        bool Refused;
    };

    TDbConnection& FLocal;
    std::unordered_map<int, TApplied> FApplied;
    std::vector<std::pair<int, TDateTime>> FPending;
};

} // namespace vantrelo
