// The cloud connection, rebuilt from the configuration record, and the one-line log files.
#include "platform/CodePage.h"
#include "sync/Dmdados.h"
#include "sync/LogFiles.h"

namespace vantrelo {

void TDmdados::ConnectCloud() {
    BaseCloud.Close();
    auto text = [this](const char16_t* column) {
        return AnsiToUnicode(sqlConfigLocal.FieldByName(column).AsAnsiString());
    };
    BaseCloud.SetServer(text(u"SERVIDOR_CLOUD"));
    BaseCloud.SetDatabase(text(u"DATABASE_CLOUD"));
    BaseCloud.SetUsername(text(u"USUARIO_CLOUD"));
    // While the record is edited its buffer holds the plain password (the after-edit
    // handler unscrambled it); otherwise the stored, scrambled one.
    TDataSetState state = sqlConfigLocal.State();
    std::u16string senha = text(u"SENHA_CLOUD");
    BaseCloud.SetPassword(state == dsEdit || state == dsInsert ? senha : GetCriptarSenha(senha));
    BaseCloud.SetPort(sqlConfigLocal.FieldByName(u"PORTA_CLOUD").AsInteger());
    BaseCloud.Connect();
}

bool TDmdados::GetServidor_Cloud() {
    try {
        ConnectCloud();
        return BaseCloud.Connected();
    } catch (const Exception& e) {
        GetSalvar_Log_Sicrinizado(u"DataErro: " + e.Message());
        FPanel.AppendLog(u"DataBaseErro: " + e.Message());
        BaseCloud.Disconnect();
        return false;
    }
}

// A log that cannot be written is told on the panel; it must not take the caller's error path
// over (the supervision would stop arming the runs).
void TDmdados::GetSalvar_Log_Sicrinizado(const std::u16string& Log) { WriteLogFile(Log, FPanel); }

} // namespace vantrelo
