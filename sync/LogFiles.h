#pragma once
// The one-line log files, "Log_dd_mm_yyyy_hh_mm.txt" (one a minute, holding that minute's
// last error), and their folder: "logSic" under the working folder; where that cannot be made
// or written, "logSic" beside the executable, then under the user's application data. An
// autostarted copy often starts in a folder it may not write (the system folder on Windows).
// Old files are removed after the installation's retention period.
#include <string>
#include <vector>

#include "platform/DateTime.h"
#include "sync/SyncPanel.h"

namespace vantrelo {

// The folders the log files may go to, in order of preference, without repeats.
std::vector<std::u16string> LogFolders();
// Tests put the fallbacks (beside the executable, application data) elsewhere; none restores them.
void SetLogFallbacksForTests(std::vector<std::u16string> folders);

// Makes the log folder at start: the first of LogFolders() that can be made. The panel hears
// where the logs go when that is not the working folder's. Returns it (empty: none could).
std::u16string ForceLogFolder(TSyncPanel& panel);

// Writes the text, followed by CR LF in the ANSI code page, as the current minute's file (made
// afresh) in the first folder that takes it, making the folder when it is missing. Raises
// nothing for the file system: a write that no folder takes is told on the panel, once until
// a write goes through again, and when the logs go to a fallback folder the panel hears
// where, once until the folder changes. So a failing log never stops the caller's work.
void WriteLogFile(const std::u16string& text, TSyncPanel& panel);

// Removes, from the folder, the log files whose minute is more than `days` days before `now`.
// Only regular files named exactly like the log files, with a real date, are touched; a
// period below one day keeps everything. Returns how many went.
int RemoveOldLogFiles(const std::u16string& folder, int days, TDateTime now);
// The same in every folder logs may be in, now.
int RemoveOldLogFiles(int days);

} // namespace vantrelo
