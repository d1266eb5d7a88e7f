#pragma once
// The data module: both database connections, the queries on them and the operations
// of the synchronisation.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dataaccess/DbConnection.h"
#include "dataaccess/DbQuery.h"
#include "platform/Exception.h"
#include "sync/InstallSettings.h"
#include "sync/SyncPanel.h"
#include "sync/TransferState.h"

namespace vantrelo {

// How a transfer ended.
enum class TTransferEnd {
    Completed,  // every selected product went through
    Refused,    // it went through the selection, but the other side refused products (each
                // logged with its reason, recorded, and tried again by every later run)
    Stopped,    // the program is ending: stopped between two products, what went is recorded
    Failed,     // an error ended it early (logged); what went before it is recorded
};

// A product a run would transfer, as a dry run lists it.
struct TPlannedProduct {
    int Code;
    std::u16string Name;
    bool Update;  // the other side has the code already
};

// The configuration record's query. A write that the database refuses runs OnPostError
// before the error goes on, with the record still in edit state.
class TConfigQuery : public TDbQuery {
public:
    using TDbQuery::TDbQuery;
    std::function<void(TMemoryDataSet&)> OnPostError;

protected:
    void ApplyUpdate(TDataSetState state) override;
};

// What making the module may write. A run fills defaults into a blank configuration record;
// an inspection (a check, a dry run) only reads the record.
enum class TModuleUse { Run, Inspect };

class TDmdados : public TComponent {
public:
    // Creates the components, connects BaseLocal (its failure leaves the constructor) and
    // runs the creation handler (for an inspection: opens the configuration record), whose
    // error is kept in CreationError().
    TDmdados(TSyncPanel& panel, const TInstallSettings& settings, TModuleUse use = TModuleUse::Run);
    ~TDmdados() override;

    TDbConnection BaseCloud{u"BaseCloud", this};
    TDbConnection BaseLocal{u"BaseLocal", this};
    TDbQuery sqlProdCloud{u"sqlProdCloud", this};
    TDbQuery sqlProdLocal{u"sqlProdLocal", this};
    TConfigQuery sqlConfigLocal{u"sqlConfigLocal", this};
    TDbQuery sqlLocal{u"sqlLocal", this};
    TDbQuery sqlCloud{u"sqlCloud", this};

    const std::optional<std::u16string>& CreationError() const noexcept { return FCreationError; }
    TSyncPanel& Panel() noexcept { return FPanel; }
    const TInstallSettings& Settings() const noexcept { return FSettings; }

    // The configuration record.
    void DataModuleCreate();
    void GetDadosEmpresa_ConfgLocal();
    void GetAtualizarDataUlima_Sicronizacao(TDateTime DataSic);
    static std::u16string GetCriptarSenha(const std::u16string& Senha);
    std::u16string Get_TrazerDados(const std::u16string& table, const std::u16string& Campo, int Codigo);
    void sqlConfigLocalAfterEdit();
    void sqlConfigLocalBeforePost();
    void sqlConfigLocalPostError();

    // The cloud connection and the log files. ConnectCloud connects BaseCloud from the
    // configuration record and raises the provider's error; GetServidor_Cloud logs it.
    void ConnectCloud();
    bool GetServidor_Cloud();
    // The minute's log file (sync/LogFiles.h); raises nothing for the file system.
    void GetSalvar_Log_Sicrinizado(const std::u16string& Log);

    // The product transfers; they catch and log their own errors.
    static std::u16string GetsqlUpdate_Prodcloud();
    TTransferEnd GetSincProd_De_Local_PBaseClod();
    TTransferEnd GetSincProd_De_Cloud_PBaseLocal();
    // What a run in the direction (1 up, 2 down) would transfer now, in its order; reads only.
    std::vector<TPlannedProduct> PlanTransfer(int direction);
    // What the transfers have recorded ("Sinc-All" forgets a direction).
    TTransferState& TransferState() noexcept { return FState; }
    // The cloud's clock minus this machine's, in days, read now: the upload stamps the cloud's
    // rows in the cloud's time so that the downloading shops' windows, which are read wholly on
    // the cloud's clock, see them whatever the shops' clocks say.
    double CloudClockOffset();

    // Local helpers of the download.
    bool GetVerificarSeExisteProduto(int Codprod);
    bool Get_ConFiltroProdLocal(const std::u16string& base, const std::u16string& Table, int Codigo);
    void Get_CadFiltroProdLocal(const std::u16string& base, const std::u16string& Table, int Codigo,
                                const std::u16string& Nome);
    void Get_Iniciar_Estoque_zerado(int cod);

private:
    void ScrambleSenhaCloud();
    TDbConnection& ConnectionFor(const std::u16string& base);
    TDateTime CloudNow();
    // The transfers' selections, fetched whole and on their first row. Without kept state
    // every product counts as changed. The download's returns where its window ends.
    void OpenUploadSelection(bool stateKept);
    TDateTime OpenDownloadSelection(bool stateKept);
    void SetDownloadParams(bool update);
    bool ApplyCloudProduct(int code);
    void WriteRefusals(const std::vector<std::u16string>& lines);

    TSyncPanel& FPanel;
    TInstallSettings FSettings;
    std::optional<std::u16string> FCreationError;
    TTransferState FState{BaseLocal};
};

// "dd/mm/yyy hh:mm:ss" of the current local time: the stamp of the transfers' log lines.
std::u16string LogStamp();

} // namespace vantrelo
