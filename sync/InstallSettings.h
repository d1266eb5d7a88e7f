#pragma once
// The installation's settings: how to reach the local database, the access-code prefix, the
// overlap of the synchronisation windows, the cloud link's encryption and read time-out, and
// how long log files are kept. Kept in a small INI file ("vantrelo.ini" beside the executable
// unless another is named). Every key the file may hold is in one table, with its default and
// its check (InstallSettings.cpp); InstallSettingKeys() describes them for the documentation.
#include <string>
#include <string_view>
#include <vector>

namespace vantrelo {

// Encryption of the cloud link: never; whenever the server offers it; always; always, with
// the server's certificate chain and host name checked.
enum class TCloudTls { Off, Prefer, Require, Verify };

// A default-made value holds every key's default.
struct TInstallSettings {
    TInstallSettings();

    std::u16string LocalServer;
    int LocalPort;
    std::u16string LocalDatabase;
    std::u16string LocalUser;
    std::u16string LocalPassword;
    std::u16string AccessPrefix;  // the three digits in front of HHMM
    int OverlapMinutes;           // the download's window starts this long before the last one ended
    TCloudTls CloudTls;
    std::u16string CloudCaFile;   // certificates that verify the cloud server (tls=verify)
    int CloudReadTimeout;         // seconds a cloud reply may take before the run gives up
    int LogRetentionDays;         // log files older than this are removed

    static std::u16string DefaultLocalDatabase();
    static std::u16string DefaultPath();  // vantrelo.ini in the executable's folder
};

// One key of the file, for the documentation.
struct TSettingKeyInfo {
    std::u16string Section, Name;
    std::u16string Default;           // as the file would say it; empty when there is none
    std::u16string DefaultElsewhere;  // the default outside Windows, where it differs
    std::u16string Allowed;           // the values the check takes
    std::u16string Meaning;
};
std::vector<TSettingKeyInfo> InstallSettingKeys();

enum class TSettingsFile {
    MayBeAbsent,  // the file beside the executable: without it the defaults serve
    Named,        // named by the operator: it must be there
};

// Reads the file. An absent file gives the defaults where it may be absent; otherwise, and
// for a file that is there but cannot be read, raises Exception naming the file.
// The text is UTF-8, with or without a byte-order mark, or, when it is not UTF-8, in the ANSI
// code page. Lines are "[section]", "key=value" (everything after "=" is the value, ';'
// included), blank, or comments starting with ';' or '#'. Raises EConvertError
// ("Settings file "PATH", line N: what is wrong") for the first thing it cannot use: an
// unknown section or key, a line of another form, a key set twice, a value its check refuses.
TInstallSettings LoadInstallSettings(std::u16string_view path, TSettingsFile file = TSettingsFile::MayBeAbsent);
// The same for the file's bytes; path only names the file in messages.
TInstallSettings ParseInstallSettings(std::string_view bytes, std::u16string_view path);

} // namespace vantrelo
