#pragma once
// The system asking the process to end: SIGTERM, SIGINT and SIGHUP on POSIX; Ctrl+C,
// Ctrl+Break, the console closed, log-off and shut-down for a console program on Windows.
// The program then ends its work at a point of its choosing instead of dying where it stands.
//
// On POSIX the signals are blocked in every thread and taken by one thread of ours with
// sigwait: the Firebird client installs its own handlers for SIGINT and SIGTERM when it
// attaches (they shut its attachments down and leave the process running), and a blocked
// signal never reaches a handler, whoever installed it.
#include <functional>

namespace vantrelo {

// How long the system waits, after a console's close, log-off or shut-down event, before it
// ends the process anyway; the program's own grace for ending cleanly is no longer.
constexpr int EndGraceMs = 5000;

// Call first thing in main, before any thread is started (the client libraries and the
// window toolkit start threads of their own, which take the blocked signals with them).
// Children the process starts later inherit the blocked signals too.
void WatchEndRequests();

// What to do on a request: runs on the watching thread (or at once, on the caller's, when a
// request came before), so it should only post to the program. May run more than once.
void OnEndRequest(std::function<void()> handler);

// Whether the end has been asked for.
bool EndRequested() noexcept;

} // namespace vantrelo
