/*
 * Turns the installation's INI file into a TInstallSettings, with every key listed once in a table
 * that holds its section, name, member, check and default. The constructor runs each default
 * through the same check as a file value, so a default that fails that check raises an exception
 * when the settings are built. LoadInstallSettings reads the bytes and passes them to
 * ParseInstallSettings, which decodes them into text. It then reads the text line by line, finds
 * each key in the table, refuses a key that is set twice and stores the value with Apply. Any
 * problem raises one EConvertError that names the file and the line.
 */
#include "sync/InstallSettings.h"

#include <filesystem>
#include <iterator>
#include <limits>
#include <optional>
#include <system_error>
#include <variant>

#include "dataaccess/TextUtils.h"
#include "platform/CodePage.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/FormatSettings.h"

namespace vantrelo {
namespace {

using S = TInstallSettings;
using TSettingField = std::variant<std::u16string S::*, int S::*, TCloudTls S::*>;

// Selects both the check that Apply runs and the wording that Allowed gives; a Tls rule needs a
// TCloudTls member, WholeNumber an int member, and the rest a u16string member.
enum class TRule { AnyText, NotEmpty, ThreeDigits, WholeNumber, Tls };

// One table row; Field is a pointer to a member, so Apply can store into whatever TInstallSettings
// it is given.
struct TKey {
    const char16_t* Section;
    const char16_t* Name;
    TSettingField Field;
    TRule Rule;
    const char16_t* Default;  // as the file would say it
    const char16_t* Meaning;
    // Only WholeNumber reads these; other rows keep the defaults of 0 and no maximum.
    int Min = 0, Max = std::numeric_limits<int>::max();  // WholeNumber
    // Null where the default is the same on every platform; DefaultOf picks it outside Windows.
    const char16_t* DefaultElsewhere = nullptr;         // outside Windows, where it differs
};

// A Max equal to this makes Allowed say "or more" rather than give a range.
constexpr int NoMaximum = std::numeric_limits<int>::max();

// Every key the file may hold. The defaults pass their own checks (TInstallSettings() applies them).
const TKey Keys[] = {
    {u"local", u"server", &S::LocalServer, TRule::NotEmpty, u"localhost",
     u"host name or IP address of the local database server"},
    {u"local", u"port", &S::LocalPort, TRule::WholeNumber, u"3050", u"its TCP port", 1, 65535},
    {u"local", u"database", &S::LocalDatabase, TRule::NotEmpty, u"C:\\Quarvel\\BD_Dados\\BD_QUARVEL.FDB",
     u"the shop's database file, as that server names it", 0, NoMaximum, u"/var/lib/quarvel/BD_Dados/BD_QUARVEL.FDB"},
    {u"local", u"user", &S::LocalUser, TRule::NotEmpty, u"sysdba", u"the database user"},
    {u"local", u"password", &S::LocalPassword, TRule::AnyText, u"masterkey", u"that user's password"},
    {u"sync", u"access_prefix", &S::AccessPrefix, TRule::ThreeDigits, u"357",
     u"the digits in front of the time (HHMM) in the access code of \"Sinc-All\" and \"Configuração\""},
    {u"sync", u"overlap_minutes", &S::OverlapMinutes, TRule::WholeNumber, u"1",
     u"how many minutes before the end of the last download window the next one starts, on the cloud's clock",
     0, NoMaximum},
    {u"cloud", u"tls", &S::CloudTls, TRule::Tls, u"prefer",
     u"encryption of the cloud link: off never, prefer when the server offers it, require always, verify always "
     u"and with the server's certificate and name checked"},
    {u"cloud", u"ca_file", &S::CloudCaFile, TRule::AnyText, u"",
     u"path of the file of certificates that vouch for the cloud server (tls=verify); none: the system's trusted ones"},
    {u"cloud", u"read_timeout", &S::CloudReadTimeout, TRule::WholeNumber, u"60",
     u"seconds a cloud reply may take before the run gives up", 1, NoMaximum},
    {u"log", u"retention_days", &S::LogRetentionDays, TRule::WholeNumber, u"30",
     u"log files older than this many days are removed", 1, NoMaximum},
};

struct TTlsName {
    TCloudTls Value;
    const char16_t* Name;
};
// The order is the order of the list in messages, and Allowed puts " or " before Verify because it
// comes last here.
const TTlsName TlsNames[] = {
    {TCloudTls::Off, u"off"},
    {TCloudTls::Prefer, u"prefer"},
    {TCloudTls::Require, u"require"},
    {TCloudTls::Verify, u"verify"},
};

std::u16string DefaultOf(const TKey& key) {
#ifndef _WIN32
    if (key.DefaultElsewhere) return key.DefaultElsewhere;
#endif
    return key.Default;
}

// For section "cloud" and key "tls" this gives "[cloud] tls", the form every message uses for a
// key.
std::u16string KeyName(const TKey& key) { return u"[" + std::u16string(key.Section) + u"] " + key.Name; }

std::u16string Allowed(const TKey& key) {
    switch (key.Rule) {
    case TRule::AnyText: return u"any text";
    case TRule::NotEmpty: return u"any text, not empty";
    case TRule::ThreeDigits: return u"three digits";
    case TRule::WholeNumber:
        return key.Max == NoMaximum ? u"a whole number, " + IntToStr(key.Min) + u" or more"
                                    : u"a whole number from " + IntToStr(key.Min) + u" to " + IntToStr(key.Max);
    case TRule::Tls: {
        std::u16string names;
        for (const auto& t : TlsNames)
            names += (names.empty() ? u"" : t.Value == TCloudTls::Verify ? u" or " : u", ") + std::u16string(t.Name);
        return names;
    }
    }
    // Not reached for any TRule that exists; it keeps a value returned on every path.
    return {};
}

// A text as a message shows it: quoted, characters that would not show named by their code,
// cut short when long (a binary file's "line" can be anything).
std::u16string Shown(std::u16string_view text) {
    // A 50-character line shows its first 40 characters followed by "...; the quotes are always
    // added.
    constexpr std::size_t Longest = 40;
    std::u16string r = u"\"";
    for (std::size_t i = 0; i < text.size() && i < Longest; ++i) {
        char16_t c = text[i];
        bool invisible = c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xAD || (c >= 0x200B && c <= 0x200F) ||
                         (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x2064) || c == 0xFEFF;
        if (!invisible) {
            r += c;
            continue;
        }
        // The character's code is written as four hex digits, most significant first; a tab
        // becomes <U+0009>.
        static const char16_t hex[] = u"0123456789ABCDEF";
        r += u"<U+";
        for (int shift = 12; shift >= 0; shift -= 4) r += hex[(c >> shift) & 0xF];
        r += u">";
    }
    return r + (text.size() > Longest ? u"\"..." : u"\"");
}

// Used for text values only; tab counts as a control character too, since it is below 0x20.
bool HasControlCharacter(std::u16string_view text) {
    for (char16_t c : text)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

// Parses an optional sign and then digits only, with no spaces; empty text, a bare "+" or "-", any
// other character, or a magnitude above int's maximum gives nullopt. "-12" skips the sign, builds
// 12 and returns -12.
std::optional<int> WholeNumber(std::u16string_view text) {
    std::size_t i = !text.empty() && (text[0] == u'-' || text[0] == u'+') ? 1 : 0;
    if (i == text.size()) return std::nullopt;
    long long value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9') return std::nullopt;
        value = value * 10 + (text[i] - u'0');
        // The running value is checked after every digit, so a long run of digits cannot overflow
        // the long long.
        if (value > std::numeric_limits<int>::max()) return std::nullopt;
    }
    return text[0] == u'-' ? -int(value) : int(value);
}

// Checks the value and stores it; otherwise returns what is wrong with it.
std::optional<std::u16string> Apply(const TKey& key, const std::u16string& value, S& settings) {
    // Used for every rule except the empty and control-character cases, so the message says what
    // the key takes, e.g. "[local] port must be a whole number from 1 to 65535, not "70000"".
    auto wrong = [&] { return KeyName(key) + u" must be " + Allowed(key) + u", not " + Shown(value); };
    switch (key.Rule) {
    case TRule::AnyText:
    case TRule::NotEmpty:
        if (key.Rule == TRule::NotEmpty && value.empty()) return KeyName(key) + u" must not be empty";
        if (HasControlCharacter(value)) return KeyName(key) + u" must not hold control characters: " + Shown(value);
        // std::get throws std::bad_variant_access if the row's Field is not a u16string member;
        // the table pairs these rules with string members only.
        settings.*std::get<std::u16string S::*>(key.Field) = value;
        return std::nullopt;
    case TRule::ThreeDigits:
        // Followed by HHMM it must make the seven digits the operator types.
        if (value.size() != 3 || value.find_first_not_of(u"0123456789") != std::u16string::npos) return wrong();
        settings.*std::get<std::u16string S::*>(key.Field) = value;
        return std::nullopt;
    case TRule::WholeNumber: {
        std::optional<int> n = WholeNumber(value);
        // The range is checked after parsing, so for [cloud] read_timeout "0" is a number but
        // below Min 1, and it is refused.
        if (!n || *n < key.Min || *n > key.Max) return wrong();
        settings.*std::get<int S::*>(key.Field) = *n;
        return std::nullopt;
    }
    case TRule::Tls:
        for (const auto& t : TlsNames) {
            // Each name in TlsNames is compared with SameText; the first match stores its
            // TCloudTls value.
            if (!SameText(value, t.Name)) continue;
            settings.*std::get<TCloudTls S::*>(key.Field) = t.Value;
            return std::nullopt;
        }
        return wrong();
    }
    // Reached only for a TRule value that none of the cases above handles.
    return wrong();
}

// Matches both section and name with SameText; null tells the parser that the key is unknown in
// that section.
const TKey* FindKey(std::u16string_view section, std::u16string_view name) {
    for (const TKey& key : Keys)
        if (SameText(section, key.Section) && SameText(name, key.Name)) return &key;
    return nullptr;
}

bool KnownSection(std::u16string_view section) {
    for (const TKey& key : Keys)
        if (SameText(section, key.Section)) return true;
    return false;
}

// Each section is listed once, in the order it first appears in Keys, for example "[local],
// [sync], [cloud], [log]".
std::u16string SectionsList() {
    std::u16string list;
    for (const TKey& key : Keys) {
        std::u16string name = u"[" + std::u16string(key.Section) + u"]";
        if (list.find(name) == std::u16string::npos) list += (list.empty() ? u"" : u", ") + name;
    }
    return list;
}

std::u16string KeysList(std::u16string_view section) {
    std::u16string list;
    for (const TKey& key : Keys)
        if (SameText(section, key.Section)) list += (list.empty() ? u"" : u", ") + std::u16string(key.Name);
    return list;
}

// Counts the lines before a position, as the parser numbers them ("\r\n", "\n" or "\r" ends one).
int LineAt(std::u16string_view text, std::size_t position) {
    int line = 1;
    for (std::size_t i = 0; i < position && i < text.size(); ++i)
        if (text[i] == u'\n' || (text[i] == u'\r' && (i + 1 >= text.size() || text[i + 1] != u'\n'))) ++line;
    return line;
}

class TSettingsError {
public:
    explicit TSettingsError(std::u16string_view path) : FPath(path) {}
    // Returns the exception rather than throwing it, so callers write "throw error(line, ...)".
    EConvertError operator()(int line, const std::u16string& what) const {
        return EConvertError(u"Settings file \"" + FPath + u"\", line " + IntToStr(line) + u": " + what);
    }

private:
    std::u16string FPath;
};

// The file's text: UTF-8 after an optional byte-order mark, or, when it is not UTF-8, the ANSI
// code page (what Windows editors save as "ANSI").
std::u16string DecodeSettings(std::string_view bytes, const TSettingsError& error) {
    constexpr std::string_view Utf8Mark = "\xEF\xBB\xBF";
    // A UTF-16 byte-order mark is refused before any decoding, because either byte order would
    // pass neither the UTF-8 check nor make sense as ANSI text.
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF"))
        throw error(1, u"the file is saved as UTF-16 (\"Unicode\"); save it as UTF-8 or ANSI");
    if (bytes.starts_with(Utf8Mark)) {
        bytes.remove_prefix(Utf8Mark.size());
        std::size_t valid = Utf8ValidPrefix(bytes);
        if (valid != bytes.size())
            throw error(LineAt(AsciiToUnicode(bytes.substr(0, valid)), valid),
                        u"not UTF-8, although the file starts with UTF-8's byte-order mark");
        return Utf8ToUnicode(bytes);
    }
    // Without a mark, text that is valid UTF-8 is read as UTF-8, so pure ASCII gives the same
    // result either way; anything else falls back to ANSI.
    return IsValidUtf8(bytes) ? Utf8ToUnicode(bytes) : AnsiToUnicode(bytes);
}

} // namespace

TInstallSettings::TInstallSettings() {
    for (const TKey& key : Keys)
        if (auto wrong = Apply(key, DefaultOf(key), *this)) throw Exception(u"Default of " + *wrong);
}

// Dereferences FindKey's result directly; the table has a [local] database row, so it is found.
std::u16string TInstallSettings::DefaultLocalDatabase() { return DefaultOf(*FindKey(u"local", u"database")); }

std::u16string TInstallSettings::DefaultPath() {
    std::u16string folder = ExtractFileDir(ExecutablePath());
    // When the executable's folder is unknown, this returns just "vantrelo.ini".
    return (folder.empty() ? folder : folder + PathDelim) + u"vantrelo.ini";
}

std::vector<TSettingKeyInfo> InstallSettingKeys() {
    std::vector<TSettingKeyInfo> keys;
    for (const TKey& key : Keys)
        keys.push_back({key.Section, key.Name, key.Default, key.DefaultElsewhere ? key.DefaultElsewhere : u"",
                        Allowed(key), key.Meaning});
    return keys;
}

TInstallSettings ParseInstallSettings(std::string_view bytes, std::u16string_view path) {
    TSettingsError error(path);
    std::u16string text = DecodeSettings(bytes, error);
    TInstallSettings s;
    std::u16string section;
    bool inSection = false;
    // Zero means not set yet; real line numbers start at 1, so a stored zero never stands for a
    // line.
    int setOn[std::size(Keys)] = {};  // the line that set each key
    int line = 0;
    for (std::size_t start = 0; start < text.size();) {
        ++line;
        std::size_t end = text.find_first_of(u"\r\n", start);
        if (end == std::u16string::npos) end = text.size();
        std::u16string content = Trim(std::u16string_view(text).substr(start, end - start));
        // "\r\n" advances by two, while a lone "\r" or "\n" advances by one. At the end of the
        // text, end equals the size, the compare finds nothing, and start goes past the size,
        // which ends the loop.
        start = end + (text.compare(end, 2, u"\r\n") == 0 ? 2 : 1);
        // Only a ';' or '#' at the start of the trimmed line makes a comment; after "=" these
        // characters belong to the value.
        if (content.empty() || content[0] == u';' || content[0] == u'#') continue;
        if (content.front() == u'[' && content.back() == u']') {
            // "[ cloud ]" becomes "cloud", and a header with nothing between the brackets is
            // refused as an unknown section.
            section = Trim(std::u16string_view(content).substr(1, content.size() - 2));
            if (!KnownSection(section))
                throw error(line, u"unknown section " + Shown(u"[" + section + u"]") + u" (the sections are " +
                                      SectionsList() + u")");
            inSection = true;
            continue;
        }
        std::size_t eq = content.find(u'=');
        if (eq == std::u16string::npos)
            throw error(line, Shown(content) + u" is neither a [section] nor key=value");
        std::u16string name = Trim(std::u16string_view(content).substr(0, eq));
        // Split at the first '=', so "a=b=c" gives the value "b=c"; an empty value is left for
        // Apply to accept or refuse.
        std::u16string value = Trim(std::u16string_view(content).substr(eq + 1));
        if (!inSection) throw error(line, u"key " + Shown(name) + u" comes before any [section]");
        const TKey* key = FindKey(section, name);
        if (!key)
            throw error(line, u"unknown key " + Shown(name) + u" in [" + section + u"] (its keys are " +
                                  KeysList(section) + u")");
        // The key's index in Keys comes from the pointer difference; FindKey returns pointers into
        // that array.
        int& first = setOn[key - Keys];
        if (first) throw error(line, KeyName(*key) + u" is set twice (first on line " + IntToStr(first) + u")");
        first = line;
        if (auto wrong = Apply(*key, value, s)) throw error(line, *wrong);
    }
    return s;
}

TInstallSettings LoadInstallSettings(std::u16string_view path, TSettingsFile file) {
    std::string bytes;
    if (!ReadFileBytes(path, bytes)) {
        // A file named on purpose, or one that is there, is never silently replaced by the
        // defaults: they could point at another shop's database.
        std::error_code error;
        // When existence cannot be determined, the error code makes the file count as present, so
        // the read failure is reported rather than replaced by the defaults.
        bool present = std::filesystem::exists(std::filesystem::path(std::u16string(path)), error) || error;
        if (!present && file == TSettingsFile::MayBeAbsent) return {};
        throw Exception(u"Settings file \"" + std::u16string(path) + (present ? u"\" cannot be read" : u"\" does not exist"));
    }
    return ParseInstallSettings(bytes, path);
}

} // namespace vantrelo
