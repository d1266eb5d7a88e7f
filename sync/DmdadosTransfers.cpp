// The product transfers: local changes up to the cloud, cloud changes down to the local
// tables. Every parameter is set from the product mapping.
#include <algorithm>
#include <exception>
#include <optional>
#include <vector>

#include "platform/CodePage.h"
#include "platform/FormatSettings.h"
#include "sync/Dmdados.h"
#include "providers/mysql/MyError.h"
#include "sync/ProductMapping.h"

namespace vantrelo {
namespace {

// The code-and-name tables the download keeps up, each with the cloud columns feeding it.
struct TLookupTable {
    const char16_t* Table;
    const char16_t* CodeColumn;
    const char16_t* NameColumn;
};
const TLookupTable LookupTables[] = {
    {u"categoria", u"prod_idcat", u"prod_nomecat"},
    {u"grupo", u"prod_idgrupo", u"prod_nomegrupo"},
    {u"subgrupo", u"prod_idsubg", u"prod_nomesubg"},
    {u"fabricante", u"prod_idfab", u"prod_nomefab"},
};

// Sets a statement's parameter from a source row as one column of the mapping says.
// "now" is this machine's clock moved by nowOffset days (the cloud's time for the upload).
void Carry(const TCarry& carry, TDbParam& param, TDbQuery& source, const char16_t* sourceColumn, double nowOffset = 0) {
    auto field = [&]() -> TField& { return source.FieldByName(carry.From ? carry.From : sourceColumn); };
    switch (carry.Kind) {
    case ckText: param.SetAsString(field().AsString()); break;
    case ckAnsi: param.SetAsAnsiString(field().AsAnsiString()); break;
    case ckInteger: param.SetAsInteger(field().AsInteger()); break;
    case ckLargeInt: param.SetAsLargeInt(field().AsLargeInt()); break;
    case ckFloat: param.SetAsFloat(field().AsFloat()); break;
    case ckDate: param.SetAsDate(field().AsDateTime()); break;
    case ckDateTime: param.SetAsDateTime(field().AsDateTime()); break;
    case ckBytes: param.SetValue(TVariant(field().AsBytes())); break;
    case ckConstOne: param.SetAsInteger(1); break;
    case ckConstZeroFloat: param.SetAsFloat(0.0); break;
    case ckNow: param.SetAsDateTime(TDateTime(Now().Value + nowOffset)); break;
    case ckConstText: param.SetAsString(carry.Text); break;
    case ckNone: case ckInStatement: break;
    }
}

bool Carried(const TCarry& carry) { return carry.Kind != ckNone && carry.Kind != ckInStatement; }

// Whether a statement's parameter takes the source row's value (not a constant or the clock).
bool ReadsSource(const TCarry& carry) { return carry.Kind >= ckText && carry.Kind <= ckBytes; }

// A digest of the values the download takes from a cloud row (64-bit FNV-1a over each value
// with its length): a row read again with the same values is not applied again, whatever
// its stamp says, and a new version is applied even when it shares its stamp's second.
class TCloudValuesDigest {
public:
    explicit TCloudValuesDigest(TDbQuery& row) {
        for (std::size_t i = 0; i < ProductColumnCount; ++i) {
            const TProductColumn& c = ProductColumns[i];
            for (const TCarry* carry : {&c.LocalUpdate, &c.LocalInsert}) {
                if (!ReadsSource(*carry)) continue;
                TField* field = &row.FieldByName(carry->From ? carry->From : c.Cloud);
                if (std::find(FFields.begin(), FFields.end(), field) == FFields.end()) FFields.push_back(field);
            }
        }
    }
    std::uint64_t operator()() const {
        std::uint64_t h = 14695981039346656037ull;
        auto add = [&h](const void* data, std::size_t size) {
            for (std::size_t i = 0; i < size; ++i) h = (h ^ static_cast<const std::uint8_t*>(data)[i]) * 1099511628211ull;
        };
        auto addSized = [&](std::string_view bytes) {
            std::uint64_t size = bytes.size();
            add(&size, sizeof size);
            add(bytes.data(), bytes.size());
        };
        for (const TField* field : FFields) {
            std::uint8_t null = field->IsNull();
            add(&null, 1);
            if (null) continue;
            switch (field->Storage()) {
            case TStorageKind::Int32: case TStorageKind::Int64: case TStorageKind::Boolean: {
                std::int64_t v = field->AsLargeInt();
                add(&v, sizeof v);
                break;
            }
            case TStorageKind::Double: case TStorageKind::DateTime: {
                double v = field->Storage() == TStorageKind::Double ? field->AsFloat() : field->AsDateTime().Value;
                add(&v, sizeof v);
                break;
            }
            case TStorageKind::Ansi: addSized(field->AsAnsiString().View()); break;
            case TStorageKind::UInt64:  // its text: the only form that holds every value
            case TStorageKind::Wide: {
                std::u16string text = field->AsString();
                addSized({reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t)});
                break;
            }
            case TStorageKind::Bytes: {
                TBytes bytes = field->AsBytes();
                addSized({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
                break;
            }
            }
        }
        return h;
    }

private:
    std::vector<const TField*> FFields;
};

// The code-and-name table a mapped column names the product's entry of, if any.
const TLookupTable* LookupFedBy(std::size_t column) {
    static const std::vector<const TLookupTable*> fed = [] {
        std::vector<const TLookupTable*> r(ProductColumnCount);
        for (std::size_t i = 0; i < ProductColumnCount; ++i)
            for (const auto& lookup : LookupTables)
                if (std::u16string_view(ProductColumns[i].Cloud ? ProductColumns[i].Cloud : u"") == lookup.NameColumn)
                    r[i] = &lookup;
        return r;
    }();
    return fed[column];
}

// Whether an error is the other side refusing one product (the run goes on with the others
// and tries it again next time) rather than a link or a database that cannot go on.
bool IsRefusal(const Exception& e) {
    if (const auto* d = dynamic_cast<const EDataAccessError*>(&e)) {
        if (d->IsFatalError()) return false;
        // The MySQL client's own errors say the link misbehaves, not that a value was refused.
        if (dynamic_cast<const EMyError*>(d) && d->ErrorCode() >= 2000) return false;
    }
    return true;
}

// An upload sends its statements in batches, one exchange each (the provider splits one the
// server would not take whole): at most this many products, and about this many bytes.
constexpr std::size_t UploadBatchProducts = 250;
constexpr std::size_t UploadBatchBytes = 1 << 20;

std::u16string JoinLines(const std::vector<std::u16string>& lines) {
    std::u16string text;
    for (const auto& line : lines) text += (text.empty() ? u"" : u"\r\n") + line;
    return text;
}

std::u16string RefusalLine(const std::u16string& product, const Exception& e) {
    return u"Sinc. Recusado Prod.: " + product + u" | " + e.Message();
}

} // namespace

std::u16string TDmdados::GetsqlUpdate_Prodcloud() { return std::u16string(CloudUpdatePart); }

double TDmdados::CloudClockOffset() {
    TDateTime before = Now();
    TDateTime cloud = CloudNow();
    TDateTime after = Now();
    // The server's clock is read to the second: the middle of that second, against the middle
    // of the exchange.
    return cloud.Value + 0.5 / 86400 - (before.Value + after.Value) / 2;
}

TDateTime TDmdados::CloudNow() {
    sqlCloud.Close();
    sqlCloud.SQL().SetText(u"select current_timestamp");
    sqlCloud.Open();
    TDateTime now = sqlCloud.Fields().front()->AsDateTime();
    sqlCloud.Close();
    return now;
}

// The refused products of a run, one line each, into the log file.
void TDmdados::WriteRefusals(const std::vector<std::u16string>& lines) {
    try {
        GetSalvar_Log_Sicrinizado(JoinLines(lines));
    } catch (const Exception& e) {
        FPanel.AppendLog(u"Houve Erro :" + e.Message());
    }
}

void TDmdados::OpenUploadSelection(bool stateKept) {
    sqlProdLocal.Close();
    sqlProdLocal.SQL().Clear();
    sqlProdLocal.SQL().Add(TTransferState::ChangedLocalProducts(stateKept));
    sqlProdLocal.Open();
    sqlProdLocal.Last();
    sqlProdLocal.First();
}

TTransferEnd TDmdados::GetSincProd_De_Local_PBaseClod() {
    std::vector<std::u16string> refusals;
    // A product's refusal: its line, its log-file line and its record; the run goes on.
    auto refused = [&](const std::u16string& product, int code, const Exception& e) {
        refusals.push_back(RefusalLine(product, e));
        FPanel.AppendLog(refusals.back());
        FState.RecordRefused(TTransferDirection::Upload, code);
        FPanel.StepProgress();
    };
    try {
        FState.Ensure();
        double offset = CloudClockOffset();
        OpenUploadSelection(true);
        FPanel.SetProgressMax(sqlProdLocal.RecordCount());
        FPanel.AppendLog(u"");
        FPanel.AppendLog(u"Sinc P.Cloud Iniciada " + LogStamp());
        TField& code = sqlProdLocal.FieldByName(u"EST_CODIGO");
        TField& stamp = sqlProdLocal.FieldByName(u"DATA_ALTERACAO");

        // The products whose statements wait in the batch, in the selection's order.
        struct TQueued {
            int Row, Code;
            TDateTime Stamp;  // the version sent is the one read: a later change goes next time
            std::u16string Product;
        };
        std::vector<TQueued> queued;
        // Sends the batch; each product gets its line, its step and its record, in order. When
        // the cloud refuses one, the ones after it have not run: returns where to go on from.
        auto send = [&]() -> std::optional<int> {
            if (queued.empty()) return std::nullopt;
            std::vector<TQueued> batch = std::move(queued);
            queued.clear();
            std::size_t ran = batch.size();
            std::exception_ptr failure;
            try {
                sqlCloud.ExecBatch();
            } catch (const Exception&) {
                ran = sqlCloud.BatchRan();
                failure = std::current_exception();
            }
            for (std::size_t i = 0; i < ran; ++i) {
                FPanel.AppendLog(u"Sinc. Add Prod.: " + batch[i].Product);
                FState.NoteSent(batch[i].Code, batch[i].Stamp);
                FPanel.StepProgress();
            }
            FState.Flush();
            if (!failure) return std::nullopt;
            try {
                std::rethrow_exception(failure);
            } catch (const Exception& e) {
                if (!IsRefusal(e)) throw;
                refused(batch[ran].Product, batch[ran].Code, e);
            }
            if (ran + 1 < batch.size()) return batch[ran + 1].Row;
            return std::nullopt;
        };

        for (;;) {
            bool atEnd = sqlProdLocal.Eof();
            bool stopping = false;
            if (!atEnd) {
                FPanel.ProcessMessages();
                stopping = FPanel.StopRequested();
                if (!stopping && sqlProdLocal.RecordCount() < 1) {
                    sqlProdLocal.Next();
                    send();
                    return TTransferEnd::Failed;
                }
            }
            if (!atEnd && !stopping) {
                std::u16string product = code.AsString() + u" | " + sqlProdLocal.FieldByName(u"EST_PRODUTO").AsString();
                try {
                    sqlCloud.Close();
                    sqlCloud.SQL().Clear();
                    sqlCloud.SQL().Add(std::u16string(CloudInsertPart) + GetsqlUpdate_Prodcloud());
                    for (std::size_t i = 0; i < ProductColumnCount; ++i) {
                        const TProductColumn& c = ProductColumns[i];
                        if (!Carried(c.Upload)) continue;
                        Carry(c.Upload, sqlCloud.ParamByName(c.Upload.Param ? c.Upload.Param : c.Cloud), sqlProdLocal,
                              c.Local, offset);
                    }
                    sqlCloud.AddBatch();
                    queued.push_back({sqlProdLocal.RecNo(), code.AsInteger(), stamp.AsDateTime(), product});
                } catch (const Exception& e) {
                    // A value that cannot be written is this product's refusal, found before
                    // sending: the products queued before it are answered first, in order.
                    if (!IsRefusal(e)) throw;
                    if (std::optional<int> resume = send()) {
                        sqlProdLocal.MoveTo(*resume);
                        continue;
                    }
                    refused(product, code.AsInteger(), e);
                }
            }
            if (atEnd || stopping || queued.size() >= UploadBatchProducts || sqlCloud.BatchBytes() >= UploadBatchBytes) {
                if (std::optional<int> resume = send(); resume && !stopping) {
                    sqlProdLocal.MoveTo(*resume);
                    continue;
                }
                if (stopping) return TTransferEnd::Stopped;
                if (atEnd) break;
            }
            sqlProdLocal.Next();
        }
        FPanel.AppendLog(u"Sinc P.Cloud Finalizada " + LogStamp());
        FPanel.AppendLog(u"");
    } catch (const Exception& e) {
        FPanel.AppendLog(u"Houve Erro :" + e.Message());
        try {
            FState.Flush();
        } catch (const Exception&) {
            // Unrecorded products are sent again next time.
        }
        return TTransferEnd::Failed;
    }
    if (refusals.empty()) return TTransferEnd::Completed;
    WriteRefusals(refusals);
    return TTransferEnd::Refused;
}

void TDmdados::SetDownloadParams(bool update) {
    for (std::size_t i = 0; i < ProductColumnCount; ++i) {
        const TProductColumn& c = ProductColumns[i];
        const TCarry& carry = update ? c.LocalUpdate : c.LocalInsert;
        if (!Carried(carry)) continue;
        // A product's category, group, subgroup and manufacturer exist locally before it does.
        if (const TLookupTable* lookup = LookupFedBy(i)) {
            int code = sqlProdCloud.FieldByName(lookup->CodeColumn).AsInteger();
            std::u16string name = AnsiToUnicode(sqlProdCloud.FieldByName(lookup->NameColumn).AsAnsiString());
            if (code > 0 && !Get_ConFiltroProdLocal(u"L", lookup->Table, code))
                Get_CadFiltroProdLocal(u"L", lookup->Table, code, name);
        }
        Carry(carry, sqlLocal.ParamByName(carry.Param ? carry.Param : c.Local), sqlProdCloud, c.Cloud);
    }
}

// The product of the current cloud row into estoque: updated when its code is there, otherwise
// inserted with its opening stock movement. Returns whether it was an update.
bool TDmdados::ApplyCloudProduct(int code) {
    bool update = GetVerificarSeExisteProduto(code);
    sqlLocal.Close();
    sqlLocal.SQL().Clear();
    sqlLocal.SQL().Add(update ? LocalUpdateStatement : LocalInsertStatement);
    SetDownloadParams(update);
    sqlLocal.ExecSQL();
    if (!update) Get_Iniciar_Estoque_zerado(code);
    return update;
}

TDateTime TDmdados::OpenDownloadSelection(bool stateKept) {
    // The window is read on the cloud's clock alone, the one that stamped its rows. It starts
    // a little before the last one ended, for rows committed some time after their stamp;
    // rows read twice are recognised by their stamps. Without a recorded end: everything.
    TDateTime upper = CloudNow();
    std::optional<TDateTime> last;
    std::u16string retried;
    if (stateKept) {
        FState.LoadApplied();
        last = FState.WindowEnd(TTransferDirection::Download);
        // Products refused before are read again whatever their stamps.
        for (int code : FState.RefusedDownloads()) retried += (retried.empty() ? u"" : u",") + IntToStr(code);
    }
    TDateTime lower = last ? TDateTime(last->Value - FSettings.OverlapMinutes / 1440.0) : TDateTime();
    sqlProdCloud.Close();
    sqlProdCloud.SQL().Clear();
    sqlProdCloud.SQL().Add(u"select *  from produtos  where  data_alteracao  between :DI  and current_timestamp" +
                           (retried.empty() ? std::u16string() : u"  or prod_codigo in (" + retried + u")") +
                           u"   order by prod_codigo");
    sqlProdCloud.ParamByName(u"DI").SetAsDateTime(lower);
    sqlProdCloud.Open();
    sqlProdCloud.Last();
    sqlProdCloud.First();
    return upper;
}

TTransferEnd TDmdados::GetSincProd_De_Cloud_PBaseLocal() {
    std::vector<std::u16string> refusals;
    try {
        BaseCloud.Close();
        BaseCloud.Open();
        FState.Ensure();
        TDateTime upper = OpenDownloadSelection(true);
        FPanel.SetProgressMax(sqlProdCloud.RecordCount());
        FPanel.AppendLog(u"");
        FPanel.AppendLog(u"Sinc Clod P.Local Iniciada " + LogStamp());
        FPanel.AppendLog(u"");
        FPanel.AppendLog(u"Sincronia Iniciada " + LogStamp());
        TField& codeField = sqlProdCloud.FieldByName(u"prod_codigo");
        TField& stampField = sqlProdCloud.FieldByName(u"data_alteracao");
        TCloudValuesDigest digestOf(sqlProdCloud);
        while (!sqlProdCloud.Eof()) {
            FPanel.ProcessMessages();
            if (FPanel.StopRequested()) return TTransferEnd::Stopped;
            if (sqlProdCloud.RecordCount() < 1) {
                sqlProdCloud.Next();
                return TTransferEnd::Failed;
            }
            int code = codeField.AsInteger();
            std::uint64_t digest = digestOf();
            if (!FState.AlreadyApplied(code, digest)) {
                std::u16string product = codeField.AsString() + u" | " + sqlProdCloud.FieldByName(u"prod_nome").AsString();
                try {
                    bool updated = false;
                    // The product, its code-and-name rows, its opening movement and its record: all or nothing.
                    RunInTransaction(BaseLocal, [&] {
                        updated = ApplyCloudProduct(code);
                        FState.RecordApplied(code, stampField.AsDateTime(), digest);
                    });
                    FPanel.AppendLog((updated ? u"Sinc Upd Prod.: " : u"Sinc. Add Prod.: ") + product);
                } catch (const Exception& e) {
                    if (!IsRefusal(e)) throw;
                    refusals.push_back(RefusalLine(product, e));
                    FPanel.AppendLog(refusals.back());
                    FState.RecordRefused(TTransferDirection::Download, code);
                }
            }
            FPanel.StepProgress();
            sqlProdCloud.Next();
        }
        FState.SetWindowEnd(TTransferDirection::Download, upper);
        FPanel.AppendLog(u"Sincronia Finalizada " + LogStamp());
        FPanel.AppendLog(u"");
    } catch (const Exception& e) {
        FPanel.AppendLog(u"Houve Erro :        " + e.Message());
        return TTransferEnd::Failed;
    }
    if (refusals.empty()) return TTransferEnd::Completed;
    WriteRefusals(refusals);
    return TTransferEnd::Refused;
}

std::vector<TPlannedProduct> TDmdados::PlanTransfer(int direction) {
    std::vector<TPlannedProduct> plan;
    if (direction != 1 && direction != 2) return plan;
    // Reads only: the records' tables are not made when they are missing, and then
    // everything counts as changed, as it would for the run.
    bool stateKept = FState.Present();
    if (direction == 1) {
        OpenUploadSelection(stateKept);
        TField& code = sqlProdLocal.FieldByName(u"EST_CODIGO");
        for (; !sqlProdLocal.Eof(); sqlProdLocal.Next()) {
            sqlCloud.Close();
            sqlCloud.SQL().SetText(u"select count(*) from produtos where prod_codigo = :c");
            sqlCloud.ParamByName(u"c").SetAsInteger(code.AsInteger());
            sqlCloud.Open();
            plan.push_back({code.AsInteger(), sqlProdLocal.FieldByName(u"EST_PRODUTO").AsString(),
                            sqlCloud.Fields().front()->AsInteger() > 0});
        }
        sqlCloud.Close();
        sqlProdLocal.Close();
    } else {
        OpenDownloadSelection(stateKept);
        TField& code = sqlProdCloud.FieldByName(u"prod_codigo");
        TCloudValuesDigest digestOf(sqlProdCloud);
        for (; !sqlProdCloud.Eof(); sqlProdCloud.Next()) {
            if (stateKept && FState.AlreadyApplied(code.AsInteger(), digestOf())) continue;
            plan.push_back({code.AsInteger(), sqlProdCloud.FieldByName(u"prod_nome").AsString(),
                            GetVerificarSeExisteProduto(code.AsInteger())});
        }
        sqlProdCloud.Close();
    }
    return plan;
}

} // namespace vantrelo
