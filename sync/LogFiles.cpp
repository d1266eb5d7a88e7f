/*
 * Writes the program's log files and chooses their folder. The working folder is tried first, then
 * the fallback folders, and the shared state records which fallback the panel was last told about
 * and whether a write failure was already shown. A process-wide mutex guards that state, and
 * ForceLogFolder and WriteLogFile call the panel only after the lock is released. Each file's name
 * encodes its minute; MinuteOf reads the minute back so that RemoveOldLogFiles removes only files
 * with such names that are older than the cutoff.
 */
#include "sync/LogFiles.h"

#include <algorithm>
#include <mutex>
#include <optional>

#include "platform/CodePage.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/FormatSettings.h"

namespace vantrelo {
namespace {

constexpr char16_t FolderName[] = u"logSic";

// "Log_" + "dd_mm_yyyy_hh_mm" + ".txt"
constexpr std::u16string_view NamePrefix = u"Log_", NameSuffix = u".txt";
// The prefix, the 16-character stamp and the suffix; MinuteOf refuses every name of another
// length.
constexpr std::size_t NameLength = 4 + 16 + 4;

std::u16string FileName(TDateTime at) {
    return std::u16string(NamePrefix) + FormatDateTime(u"dd_mm_yyyy_hh_mm", at) + std::u16string(NameSuffix);
}

// The minute a log file's name stands for; none for any other name.
std::optional<TDateTime> MinuteOf(std::u16string_view name) {
    // Names are compared exactly, so a different case in "Log_" or ".txt" leaves the file alone.
    if (name.size() != NameLength || name.substr(0, 4) != NamePrefix || name.substr(20) != NameSuffix) return {};
    int parts[5];
    // After "Log_", fields of 2, 2, 4, 2 and 2 digits separated by '_', read as day, month, year,
    // hour and minute, as the date and time calls below use them.
    const std::size_t widths[5] = {2, 2, 4, 2, 2};
    std::size_t at = 4;
    for (int i = 0; i < 5; ++i) {
        if (i > 0 && name[at++] != u'_') return {};
        parts[i] = 0;
        for (std::size_t k = 0; k < widths[i]; ++k, ++at) {
            if (name[at] < u'0' || name[at] > u'9') return {};
            parts[i] = parts[i] * 10 + (name[at] - u'0');
        }
    }
    TDateTime date, time;
    // The encoder takes 24:00 for the end of a day; no clock writes it.
    if (parts[3] > 23 || !TryEncodeDate(parts[2], parts[1], parts[0], date) || !TryEncodeTime(parts[3], parts[4], 0, 0, time))
        return {};
    return ComposeDateTime(date, time);
}

std::u16string Join(const std::u16string& folder, std::u16string_view name) {
    return folder + PathDelim + std::u16string(name);
}

// What the writers share, whatever thread they write from.
struct TLogState {
    // Guards every other field; all public functions here take it before reading the state.
    std::mutex Lock;
    std::optional<std::vector<std::u16string>> Fallbacks;  // set by tests
    std::u16string Announced;  // the fallback folder the panel was told of
    bool FailureShown = false;
};

TLogState& State() {
    // A function-local static, built on first use, so every thread shares one state.
    static TLogState state;
    return state;
}

std::vector<std::u16string> Folders(TLogState& state) {
    // The working folder always comes first; index 0 is the one NoteFolder treats as "working".
    std::vector<std::u16string> folders{GetCurrentDir() + PathDelim + FolderName};
    if (state.Fallbacks) {
        folders.insert(folders.end(), state.Fallbacks->begin(), state.Fallbacks->end());
    } else {
        std::u16string exeDir = ExtractFileDir(ExecutablePath());
        if (!exeDir.empty()) folders.push_back(exeDir + PathDelim + FolderName);
        std::u16string data = UserDataFolder();
        if (!data.empty()) folders.push_back(data + PathDelim + u"Vantrelo" + PathDelim + FolderName);
    }
    std::vector<std::u16string> unique;
    for (auto& f : folders)
        if (std::find(unique.begin(), unique.end(), f) == unique.end()) unique.push_back(std::move(f));
    return unique;
}

// Notes that the logs went to a folder; the line the panel should get about it, if any.
std::u16string NoteFolder(TLogState& state, const std::u16string& folder, bool working) {
    // Any successful folder ends the failure silence, so the next failed write is reported again.
    state.FailureShown = false;
    if (working) {
        // Returning to the working folder forgets the announcement, so a later fall back to the
        // same folder is announced again.
        state.Announced.clear();
        return {};
    }
    if (state.Announced == folder) return {};
    state.Announced = folder;
    return u"Logs gravados em " + folder;
}

} // namespace

std::vector<std::u16string> LogFolders() {
    TLogState& state = State();
    std::lock_guard guard(state.Lock);
    return Folders(state);
}

void SetLogFallbacksForTests(std::vector<std::u16string> folders) {
    TLogState& state = State();
    std::lock_guard guard(state.Lock);
    if (folders.empty()) state.Fallbacks.reset();
    else state.Fallbacks = std::move(folders);
    state.Announced.clear();
    state.FailureShown = false;
}

std::u16string ForceLogFolder(TSyncPanel& panel) {
    TLogState& state = State();
    std::u16string made, line;
    {
        std::lock_guard guard(state.Lock);
        std::vector<std::u16string> folders = Folders(state);
        for (std::size_t i = 0; i < folders.size() && made.empty(); ++i)
            if (DirectoryExists(folders[i]) || ForceDirectories(folders[i])) {
                made = folders[i];
                line = NoteFolder(state, made, i == 0);
            }
    }
    // The panel is called after the lock is released, so its work never runs while other writers
    // wait.
    if (!line.empty()) panel.AppendLog(line);
    return made;
}

void WriteLogFile(const std::u16string& text, TSyncPanel& panel) {
    // Encoding and the name are computed before the lock is taken; the name is the same for all
    // writes within a minute, so a later write replaces the earlier file.
    const std::string bytes = UnicodeToAnsi(text + u"\r\n").Bytes();
    const std::u16string name = FileName(Now());
    TLogState& state = State();
    std::u16string line;
    {
        std::lock_guard guard(state.Lock);
        std::vector<std::u16string> folders = Folders(state);
        std::optional<std::u16string> firstError;
        bool written = false;
        for (std::size_t i = 0; i < folders.size() && !written; ++i) {
            try {
                if (!DirectoryExists(folders[i])) ForceDirectories(folders[i]);  // removed since start: made again
                WriteFileBytes(Join(folders[i], name), bytes);
                written = true;
                line = NoteFolder(state, folders[i], i == 0);
            } catch (const Exception& e) {
                // Only the first folder's error message is kept for the panel, because that folder
                // is the preferred one.
                if (!firstError) firstError = e.Message();
            }
        }
        // Reported once; FailureShown stays set until NoteFolder clears it after a successful
        // write.
        if (!written && !state.FailureShown) {
            state.FailureShown = true;
            line = u"Houve Erro ao gravar o Log: " + firstError.value_or(u"");
        }
    }
    if (!line.empty()) panel.AppendLog(line);
}

int RemoveOldLogFiles(const std::u16string& folder, int days, TDateTime now) {
    if (days < 1) return 0;
    // With days 30, a file is removed when its name's minute is earlier than now minus 30 days.
    const TDateTime limit(now.Value - days);
    int removed = 0;
    for (const std::u16string& name : ListFiles(folder)) {
        std::optional<TDateTime> minute = MinuteOf(name);
        // Counts only removals that succeed; names MinuteOf refuses are skipped.
        if (minute && *minute < limit && RemoveFile(Join(folder, name))) ++removed;
    }
    return removed;
}

int RemoveOldLogFiles(int days) {
    // One "now" for every folder, so all folders use the same cutoff.
    TDateTime now = Now();
    int removed = 0;
    for (const std::u16string& folder : LogFolders()) removed += RemoveOldLogFiles(folder, days, now);
    return removed;
}

} // namespace vantrelo
