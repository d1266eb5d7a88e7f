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
#include <unordered_map>
#include <vector>

#include "dataaccess/DbConnection.h"
#include "platform/DateTime.h"

namespace vantrelo {

enum class TTransferDirection : char16_t {
    Upload = u'U',    // local to cloud; stamps are the local DATA_ALTERACAO
    Download = u'D',  // cloud to local; stamps are the cloud's data_alteracao
};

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
