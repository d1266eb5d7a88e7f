/*
 * Builds the synchronisation's data module and keeps its configuration record. The constructor
 * sets up the MySQL cloud connection and connects the InterBase local one. It defines the fields
 * of the product queries from the product mapping, and those of config_geral from the table below.
 * Handlers on the configuration query flip SENHA_CLOUD between plain and XOR-scrambled text, so it
 * is stored scrambled. Each Edit unscrambles it and each Post or refused post flips it again. The
 * remaining methods fill a blank record with defaults, look up company data and record the last
 * synchronisation.
 */
#include "sync/Dmdados.h"

#include "dataaccess/TextUtils.h"
#include "platform/CodePage.h"
#include "platform/Exception.h"
#include "platform/FormatSettings.h"
#include "providers/interbase/InterBaseDbProvider.h"
#include "providers/mysql/MySQLDbProvider.h"
#include "providers/mysql/MySQLOptions.h"
#include "sync/ProductMapping.h"

#ifndef VANTRELO_PASSWORD_KEY
// A build may define its own key. XOR with the same key is its own inverse, so one function both
// scrambles and unscrambles.
#define VANTRELO_PASSWORD_KEY 0x8B
#endif

namespace vantrelo {
namespace {

static_assert((VANTRELO_PASSWORD_KEY & 0xFF) != 0, "the scrambling key must not be zero");

// One field definition of sqlConfigLocal, passed to AddField as it stands. Size is 0 for the
// non-string types.
struct TConfigColumn {
    const char16_t* Name;
    TFieldType Type;
    int Size;
    bool Required;
};

// The columns of config_geral the program reads or writes.
const TConfigColumn ConfigColumns[] = {
    {u"CODIGO", ftInteger, 0, true},          {u"IDFILIAL", ftInteger, 0, false},
    {u"EMP_NOME", ftString, 120, false},      {u"EMP_CNPJ", ftString, 18, false},
    {u"DATA_PRODUCAO", ftString, 10, false},  {u"VERSAO_ATUAL", ftString, 30, false},
    {u"DATA_CADASTRO", ftDate, 0, false},     {u"PDV_NCAIXA", ftInteger, 0, false},
    {u"TEMPO_SIMNAO", ftInteger, 0, false},   {u"TEMPO_SINCRO", ftInteger, 0, false},
    {u"SERVIDOR_CLOUD", ftString, 120, false}, {u"DATABASE_CLOUD", ftString, 120, false},
    {u"USUARIO_CLOUD", ftString, 120, false}, {u"SENHA_CLOUD", ftString, 60, false},
    {u"PORTA_CLOUD", ftInteger, 0, false},    {u"DATAULTIMA_SIC", ftDateTime, 0, false},
    {u"ENVIA_OU_RECEBE", ftInteger, 0, false},
};

} // namespace

std::u16string LogStamp() { return FormatDateTime(u"dd/mm/yyy hh:mm:ss", Now()); }

TDmdados::TDmdados(TSyncPanel& panel, const TInstallSettings& settings, TModuleUse use)
    : TComponent(u"Dmdados"), FPanel(panel), FSettings(settings) {
    // DriverMySQL and DriverFB: bring the two providers into the program.
    RegisterMySQLProvider();
    RegisterInterBaseProvider();

    BaseCloud.SetProviderName(u"MySQL");
    BaseCloud.SetPort(3306);
    BaseCloud.ProviderOptions().Add(u"MySQL.Charset=latin1");
    BaseCloud.ProviderOptions().Add(u"MySQL.Compress=True");
    // The link's encryption from the settings: TCloudTls follows the order of the SSLMode names.
    for (const TOption& o : MySQLOptionsList())
        if (o.PropCode == prSSLMode)
            BaseCloud.ProviderOptions().Add(u"MySQL.SSLMode=" + o.EnumValues.at(std::size_t(FSettings.CloudTls)));
    if (!FSettings.CloudCaFile.empty()) BaseCloud.ProviderOptions().Add(u"MySQL.SSLCACert=" + FSettings.CloudCaFile);
    BaseCloud.SetLoginPrompt(false);

    BaseLocal.BeginLoading();
    BaseLocal.SetProviderName(u"InterBase");
    BaseLocal.SetServer(FSettings.LocalServer);
    BaseLocal.SetPort(FSettings.LocalPort);
    BaseLocal.SetDatabase(FSettings.LocalDatabase);
    BaseLocal.SetUsername(FSettings.LocalUser);
    BaseLocal.SetPassword(FSettings.LocalPassword);
    BaseLocal.ProviderOptions().Add(u"InterBase.Charset=utf-8");
    BaseLocal.SetLoginPrompt(false);
    BaseLocal.Connect();  // stored connected: done when loading ends

    sqlProdCloud.SetConnection(&BaseCloud);
    sqlProdCloud.SQL().SetText(u"select * from produtos");
    sqlProdLocal.SetConnection(&BaseLocal);
    sqlProdLocal.SQL().SetText(u"select * from estoque order by est_codigo;");
    // A mapped column may exist on one side only; a null name skips that side. Only the cloud's
    // prod_codigo is marked required.
    for (std::size_t i = 0; i < ProductColumnCount; ++i) {
        const TProductColumn& c = ProductColumns[i];
        if (c.Cloud)
            sqlProdCloud.AddField(c.Cloud, c.CloudType, c.CloudSize, std::u16string_view(c.Cloud) == u"prod_codigo");
        if (c.Local) sqlProdLocal.AddField(c.Local, c.LocalType, c.LocalSize);
    }

    sqlConfigLocal.SetConnection(&BaseLocal);
    sqlConfigLocal.SQL().SetText(u"select * from config_geral");
    for (const auto& c : ConfigColumns) sqlConfigLocal.AddField(c.Name, c.Type, c.Size, c.Required);
    // AfterEdit unscrambles the password into the edit buffer, and BeforePost scrambles it back
    // before the write.
    sqlConfigLocal.AfterEdit = [this](TMemoryDataSet&) { sqlConfigLocalAfterEdit(); };
    sqlConfigLocal.BeforePost = [this](TMemoryDataSet&) { sqlConfigLocalBeforePost(); };
    sqlConfigLocal.OnPostError = [this](TMemoryDataSet&) { sqlConfigLocalPostError(); };

    sqlLocal.SetConnection(&BaseLocal);
    // Nothing reads the row counts of the download's local statements; asking the server for
    // them costs an exchange per statement.
    sqlLocal.SpecificOptions().Add(u"InterBase.QueryRowsAffected=False");
    sqlCloud.SetConnection(&BaseCloud);
    // A cloud that accepts the link and then stops answering ends the statement, and the run,
    // after this long; the socket's keep-alive finds a dead link meanwhile.
    for (TDbQuery* cloud : {&sqlCloud, &sqlProdCloud})
        cloud->SpecificOptions().Add(u"MySQL.CommandTimeout=" + IntToStr(FSettings.CloudReadTimeout));

    BaseLocal.EndLoading();  // an unreachable local database ends the creation here
    // Only Exception is caught here. Its message is kept for CreationError() instead of leaving
    // the constructor, which by now has a connected local database.
    try {
        if (use == TModuleUse::Run) DataModuleCreate();
        else sqlConfigLocal.Open();
    } catch (const Exception& e) {
        FCreationError = e.Message();
    }
}

TDmdados::~TDmdados() = default;

void TDmdados::DataModuleCreate() { GetDadosEmpresa_ConfgLocal(); }

// Truncation to 255 bytes happens before the XOR. Applying the function twice gives back the
// original ANSI text, so a byte b becomes b ^ k and then b again.
std::u16string TDmdados::GetCriptarSenha(const std::u16string& Senha) {
    std::string bytes = UnicodeToAnsi(Senha).Bytes();
    if (bytes.size() > 255) bytes.resize(255);
    for (char& b : bytes) b = char(std::uint8_t(b) ^ std::uint8_t(VANTRELO_PASSWORD_KEY));
    return AnsiToUnicode(bytes);
}

// The buffer holds the plain password while the record is edited, the scrambled one otherwise.
void TDmdados::ScrambleSenhaCloud() {
    // Each call flips the field. Calls must therefore pair up: edit with post, or edit with post
    // error. A third call would leave it in the wrong form.
    TField& senha = sqlConfigLocal.FieldByName(u"SENHA_CLOUD");
    senha.SetAsAnsiString(UnicodeToAnsi(GetCriptarSenha(senha.AsString())));
}

void TDmdados::sqlConfigLocalAfterEdit() { ScrambleSenhaCloud(); }

// Scrambling comes first, then EMP_NOME and EMP_CNPJ are refreshed from the filial row named by
// IDFILIAL; a missing row gives empty text. If a lookup throws, the post-error handler flips the
// password back to plain before the error goes on.
void TDmdados::sqlConfigLocalBeforePost() {
    ScrambleSenhaCloud();
    try {
        int filial = sqlConfigLocal.FieldByName(u"IDFILIAL").AsInteger();
        sqlConfigLocal.FieldByName(u"EMP_NOME").SetAsString(Get_TrazerDados(u"filial", u"nome_fantasia", filial));
        sqlConfigLocal.FieldByName(u"EMP_CNPJ").SetAsString(Get_TrazerDados(u"filial", u"CNPJ", filial));
    } catch (...) {
        sqlConfigLocalPostError();
        throw;
    }
}

// A refused post leaves the record in edit state: its buffer gets the plain password back,
// or the next post would scramble it a second time and store it plain.
void TDmdados::sqlConfigLocalPostError() { ScrambleSenhaCloud(); }

// Any exception from the write runs OnPostError while the record is still in edit state. The
// exception is then rethrown unchanged, so callers still see it.
void TConfigQuery::ApplyUpdate(TDataSetState state) {
    try {
        TDbQuery::ApplyUpdate(state);
    } catch (...) {
        if (OnPostError) OnPostError(*this);
        throw;
    }
}

// The statement text is built by concatenation from the caller's table and column names. The
// result is the first column of the first row, or empty text when no row matches.
std::u16string TDmdados::Get_TrazerDados(const std::u16string& table, const std::u16string& Campo, int Codigo) {
    TDbQuery query(u"", this);
    query.SetConnection(&BaseLocal);
    query.SQL().SetText(u"select " + Campo + u" from " + table + u" where codigo=" + IntToStr(Codigo));
    query.Open();
    if (query.RecordCount() == 0) return {};
    return query.Fields().front()->AsString();
}

void TDmdados::GetDadosEmpresa_ConfgLocal() {
    // An already open record is left as it is. Only a fresh open may fill defaults.
    if (sqlConfigLocal.Active()) return;
    sqlConfigLocal.SQL().SetText(u"select * from config_geral");
    sqlConfigLocal.Open();
    TField& filial = sqlConfigLocal.FieldByName(u"IDFILIAL");
    // Defaults are filled only for a record with no usable branch (null or below 1) that has never
    // been synchronised. For example, IDFILIAL 0 with a null DATAULTIMA_SIC gets 1, 1 and 1 and a
    // stamp.
    if ((filial.IsNull() || filial.AsInteger() < 1) && sqlConfigLocal.FieldByName(u"DATAULTIMA_SIC").IsNull()) {
        sqlConfigLocal.Edit();
        sqlConfigLocal.FieldByName(u"IDFILIAL").SetAsInteger(1);
        sqlConfigLocal.FieldByName(u"PDV_NCAIXA").SetAsInteger(1);
        sqlConfigLocal.FieldByName(u"TEMPO_SIMNAO").SetAsInteger(1);
        sqlConfigLocal.FieldByName(u"DATAULTIMA_SIC").SetAsString(u"01/01/1988 " + FormatDateTime(u"hh:mm:ss", Now()));
        // The Post runs the before-post handler, which rescrambles the password that the Edit's
        // handler made plain. It also fetches the company data for branch 1.
        sqlConfigLocal.Post();
    }
}

// Opening the record here, if needed, does not fill defaults.
void TDmdados::GetAtualizarDataUlima_Sicronizacao(TDateTime DataSic) {
    if (!sqlConfigLocal.Active()) sqlConfigLocal.Open();
    sqlConfigLocal.Edit();
    TField& producao = sqlConfigLocal.FieldByName(u"DATA_PRODUCAO");
    // DATA_PRODUCAO gets today's date only while it is still empty, so the first synchronisation's
    // day is kept. DATAULTIMA_SIC is overwritten on every call.
    if (producao.AsAnsiString().IsEmpty()) producao.SetAsAnsiString(UnicodeToAnsi(FormatDateTime(u"dd/mm/yyyy", Date())));
    sqlConfigLocal.FieldByName(u"DATAULTIMA_SIC").SetAsDateTime(DataSic);
    sqlConfigLocal.Post();
}

} // namespace vantrelo
