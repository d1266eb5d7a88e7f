/*
 * Reads the settings file, then builds the main window, the data module bound to it and an unshown
 * configuration window, in that order. Teardown finishes the engine's job and unbinds the data
 * module from the window before any member is destroyed.
 */
#include "app/Program.h"

namespace vantrelo {

std::optional<TInstallSettings> LoadProgramSettings(TDialogs& dialogs, std::u16string_view path, TSettingsFile file) {
    try {
        return LoadInstallSettings(path, file);
    } catch (...) {
        ShowCurrentException(dialogs);
        return std::nullopt;
    }
}

TProgram::TProgram(TDialogs& dialogs, TInstallSettings settings, std::unique_ptr<TAutostartEntry> autostart,
                   TTimerPeriods periods)
    : FDialogs(dialogs), FSettings(std::move(settings)), FAutostart(std::move(autostart)), FPeriods(periods) {}

TProgram::~TProgram() {
    // Start never ran: there is no engine to finish and nothing bound.
    if (!FPrincipal) return;
    // The data module goes before the window: the engine's job ends first.
    FPrincipal->FinishEngine(-1);
    FPrincipal->SetDataModule(nullptr);
}

bool TProgram::Start() {
    FPrincipal = std::make_unique<TfrmPrincipal>(FSettings, FDialogs, *FAutostart, FPeriods);
    try {
        // Only this step is guarded; on a throw the window stays built but unbound.
        FDmdados = std::make_unique<TDmdados>(*FPrincipal, FSettings);
    } catch (...) {
        ShowCurrentException(FDialogs);
        return false;
    }
    if (FDmdados->CreationError()) FDialogs.ShowError(*FDmdados->CreationError());
    FPrincipal->SetDataModule(FDmdados.get());
    FConfig = std::make_unique<TfrmConfig>(*FDmdados, FDialogs, FPrincipal->Engine());  // never shown
    return true;
}

} // namespace vantrelo
