#pragma once
// One synchronisation run, as "Sincronizar", the synchronisation timer and "Sinc-All"
// start it, shared by the shell and the console runner.
#include "sync/Dmdados.h"

namespace vantrelo {

// The window's guards around a run.
class TSyncControls {
public:
    virtual ~TSyncControls() = default;
    virtual bool RunAllowed() const = 0;  // false while a run is in progress
    virtual void RunStarting() = 0;       // the button and the supervision timer go off
    virtual void RunFinished() = 0;       // the button on, the sync timer off, supervision on; raises nothing
};

enum class TRunOutcome {
    Busy,              // a run was in progress: nothing done
    NoDirection,       // ENVIA_OU_RECEBE not set: the operator was asked to set it
    CloudUnavailable,  // the cloud connection failed (already logged)
    NothingToTransfer, // a direction that transfers nothing
    Completed,         // the transfer ran to its end; the time of last synchronisation is recorded
    Refused,           // it ran to its end, but products were refused (logged; tried again next run)
    Stopped,           // the program is ending: the transfer stopped between two products
    TransferFailed,    // the transfer ended early with an error (already logged)
    Failed,            // an error left the run; its text is in a log file
};

// The run: direction check, cloud connection, transfer, recording. What went across is
// recorded per product by the transfer itself, so whatever a failed, stopped or skipped run
// did not send is sent by the next one; the time of last synchronisation shows the end of the
// last run that transferred everything. The controls are restored on every path; an error
// that is not an Exception goes on to the caller.
TRunOutcome RunSynchronisation(TDmdados& dm, TSyncControls& controls);

// "Sinc-All" after its access code: the time of last synchronisation goes back to 10 June 1905
// and the configured direction's records are forgotten, so that the run transfers everything.
TRunOutcome RunFullResynchronisation(TDmdados& dm, TSyncControls& controls);

} // namespace vantrelo
