// The installation's settings file: what it accepts in which encoding, what it refuses and
// with which message, and the README's example and reference against the table of keys.
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/CodePage.h"
#include "platform/Exception.h"
#include "sync/InstallSettings.h"

namespace vantrelo::test {
namespace {

// Spells each TLS mode as the settings file does, for Describe.
const char* TlsName(TCloudTls t) {
    switch (t) {
    case TCloudTls::Off: return "off";
    case TCloudTls::Prefer: return "prefer";
    case TCloudTls::Require: return "require";
    case TCloudTls::Verify: return "verify";
    }
    return "?";
}

// Settings are compared through this one line of text, so a failing EXPECT_EQ prints every field
// of both sides.
std::string Describe(const TInstallSettings& s) {
    return "server=" + UnicodeToUtf8(s.LocalServer) + " port=" + std::to_string(s.LocalPort) +
           " database=" + UnicodeToUtf8(s.LocalDatabase) + " user=" + UnicodeToUtf8(s.LocalUser) +
           " password=" + UnicodeToUtf8(s.LocalPassword) + " access_prefix=" + UnicodeToUtf8(s.AccessPrefix) +
           " overlap_minutes=" + std::to_string(s.OverlapMinutes) + " tls=" + TlsName(s.CloudTls) +
           " ca_file=" + UnicodeToUtf8(s.CloudCaFile) + " read_timeout=" + std::to_string(s.CloudReadTimeout) +
           " retention_days=" + std::to_string(s.LogRetentionDays);
}

// Reads the whole file as bytes. A missing file gives an empty string, and the README tests then
// fail to find their text in it.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(InstallSettings, DefaultsAreTheTablesAndTheDocumentedOnes) {
    // The default database path depends on the platform, so it is built into the expected text
    // rather than written out once.
    std::string database = UnicodeToUtf8(TInstallSettings::DefaultLocalDatabase());
#ifdef _WIN32
    EXPECT_EQ(database, "C:\\Quarvel\\BD_Dados\\BD_QUARVEL.FDB");
#else
    EXPECT_EQ(database, "/var/lib/quarvel/BD_Dados/BD_QUARVEL.FDB");
#endif
    EXPECT_EQ(Describe(TInstallSettings{}),
              "server=localhost port=3050 database=" + database + " user=sysdba password=masterkey access_prefix=357 "
              "overlap_minutes=1 tls=prefer ca_file= read_timeout=60 retention_days=30");
    // Empty input must leave every default as it is, compared with a default-constructed settings
    // value.
    EXPECT_EQ(Describe(ParseInstallSettings("", u"empty.ini")), Describe({}));
}

TEST(InstallSettings, AcceptsWhatItCanUseInEveryEncodingAWindowsEditorSaves) {
    // Starts from the defaults and applies only what a case changes, so each expected value lists
    // just the fields that differ.
    auto with = [](auto change) {
        TInstallSettings s;
        change(s);
        return s;
    };
    auto database = [&](const char16_t* path) { return with([&](TInstallSettings& s) { s.LocalDatabase = path; }); };
    struct {
        const char* What;
        std::string Bytes;
        TInstallSettings Expected;
    } cases[] = {
        {"comments and blank lines", "; a comment\n# another\n\n[local]\n\n; more\n", {}},
        // After "=" everything is the value: a password may hold ';' and '#'.
        {"blanks around, CRLF, the value's ';'",
         "[local]\r\nserver = db.loja \r\nport=3051\r\npassword=a;b # c\r\nuser=SYSDBA\r\n",
         with([](TInstallSettings& s) {
             s.LocalServer = u"db.loja";
             s.LocalPort = 3051;
             // The password keeps ';', '#' and the blank before them. Only blanks at the ends of a
             // value are trimmed, as " db.loja " shows.
             s.LocalPassword = u"a;b # c";
             s.LocalUser = u"SYSDBA";
         })},
        {"names in any letter case", "[SYNC]\nAccess_Prefix=042\noverlap_minutes=0\n[Cloud]\nTLS=Require\n",
         with([](TInstallSettings& s) {
             s.AccessPrefix = u"042";
             // 0 is a valid overlap; the refusal cases below show that -5 is not.
             s.OverlapMinutes = 0;
             s.CloudTls = TCloudTls::Require;
         })},
        {"every key", "[local]\nserver=10.0.0.5\nport=65535\ndatabase=D:\\BD\\LOJA.FDB\nuser=caixa\npassword=\n"
                      "[sync]\naccess_prefix=000\noverlap_minutes=15\n[cloud]\ntls=verify\nca_file=C:\\certs\\ca.pem\n"
                      "read_timeout=1\n[log]\nretention_days=1\n",
         with([](TInstallSettings& s) {
             s.LocalServer = u"10.0.0.5";
             // 65535 is the highest port accepted; 65536 is refused below.
             s.LocalPort = 65535;
             s.LocalDatabase = u"D:\\BD\\LOJA.FDB";
             s.LocalUser = u"caixa";
             // An empty password is accepted, whereas an empty server is refused below.
             s.LocalPassword = u"";
             s.AccessPrefix = u"000";
             s.OverlapMinutes = 15;
             s.CloudTls = TCloudTls::Verify;
             s.CloudCaFile = u"C:\\certs\\ca.pem";
             s.CloudReadTimeout = 1;
             s.LogRetentionDays = 1;
         })},
        {"verify against the system's trusted certificates", "[cloud]\ntls=verify\n",
         with([](TInstallSettings& s) { s.CloudTls = TCloudTls::Verify; })},
        {"the file's order does not matter", "[cloud]\nca_file=ca.pem\n[local]\nport=1\n[cloud]\ntls=off\n",
         with([](TInstallSettings& s) {
             s.CloudCaFile = u"ca.pem";
             s.LocalPort = 1;
             // Sections may repeat: the second [cloud] adds tls to the first one's ca_file. Only a
             // key set twice is refused.
             s.CloudTls = TCloudTls::Off;
         })},
        {"UTF-8", "[local]\ndatabase=C:\\Preços\\LOJA.FDB\n", database(u"C:\\Preços\\LOJA.FDB")},
        {"UTF-8 with its byte-order mark", "\xEF\xBB\xBF[local]\r\ndatabase=C:\\Preços\\LOJA.FDB\r\n",
         database(u"C:\\Preços\\LOJA.FDB")},
        {"ANSI (Windows-1252)", "[local]\r\ndatabase=C:\\Pre\xE7os\\A\xE7\xFA" "car \x80\\LOJA.FDB\r\n",
         database(u"C:\\Preços\\Açúcar €\\LOJA.FDB")},
        {"ANSI after a first line of ASCII", "; caixa 1\r\n[local]\r\nserver=loja\r\ndatabase=C:\\S\xE3o Jo\xE3o.fdb",
         with([](TInstallSettings& s) {
             s.LocalServer = u"loja";
             // The first line is pure ASCII, so it does not settle the encoding. The later bytes
             // are not valid UTF-8, so the file is read as Windows-1252.
             s.LocalDatabase = u"C:\\São João.fdb";
         })},
        {"old Mac line ends", "[local]\rport=3051\r\r[sync]\roverlap_minutes=2",
         with([](TInstallSettings& s) {
             // A lone CR ends a line, and CR CR is a blank line.
             s.LocalPort = 3051;
             s.OverlapMinutes = 2;
         })},
    };
    // c.What names the failing case in the output.
    for (const auto& c : cases)
        EXPECT_EQ(Describe(ParseInstallSettings(c.Bytes, u"test.ini")), Describe(c.Expected)) << c.What;
}

// Parses under a fixed path that every message must name, and returns the EConvertError text or
// "accepted". Other exception types are not caught here and end the test.
std::string Refusal(std::string_view bytes) {
    try {
        ParseInstallSettings(bytes, u"C:\\Loja\\vantrelo.ini");
    } catch (const EConvertError& e) {
        return UnicodeToUtf8(e.Message());
    }
    return "accepted";
}

TEST(InstallSettings, RefusesWhatItCannotUseNamingTheFileTheLineAndWhatIsWrong) {
    // Every refusal is this prefix, then the line number counted from 1 (comment and blank lines
    // included), then what is wrong.
    const std::string file = "Settings file \"C:\\Loja\\vantrelo.ini\", line ";
    struct {
        std::string Bytes, Message;
    } cases[] = {
        // Names it does not know: a typo must not leave the default database in use.
        {"[local]\nserver=loja\ndatabse=D:\\LOJA.FDB\n",
         "3: unknown key \"databse\" in [local] (its keys are server, port, database, user, password)"},
        {"[local]\nport=3050\n[servidor]\nport=3050\n",
         "3: unknown section \"[servidor]\" (the sections are [local], [sync], [cloud], [log])"},
        {"[sync]\ntls=off\n", "2: unknown key \"tls\" in [sync] (its keys are access_prefix, overlap_minutes)"},
        {"; no section yet\nserver=loja\n", "2: key \"server\" comes before any [section]"},
        {"[local]\njust words\n", "2: \"just words\" is neither a [section] nor key=value"},
        {"[local\nport=1\n", "1: \"[local\" is neither a [section] nor key=value"},
        // The mark of a second file pasted in shows in the message.
        {"\xEF\xBB\xBF[local]\nport=1\n\xEF\xBB\xBF[sync]\n",
         "3: \"<U+FEFF>[sync]\" is neither a [section] nor key=value"},
        {"[local]\nport=3051\n\n[LOCAL]\nPort=3052\n", "5: [local] port is set twice (first on line 2)"},
        // Values out of range.
        {"[local]\nport=3050x\n", "2: [local] port must be a whole number from 1 to 65535, not \"3050x\""},
        {"[local]\nport=65536\n", "2: [local] port must be a whole number from 1 to 65535, not \"65536\""},
        {"[local]\nport=0\n", "2: [local] port must be a whole number from 1 to 65535, not \"0\""},
        {"[local]\nport=99999999999999999999\n",
         "2: [local] port must be a whole number from 1 to 65535, not \"99999999999999999999\""},
        {"[local]\nport=\n", "2: [local] port must be a whole number from 1 to 65535, not \"\""},
        {"[local]\nserver=\n", "2: [local] server must not be empty"},
        {"[local]\ndatabase=C:\\a\x01" "b.fdb\n",
         "2: [local] database must not hold control characters: \"C:\\a<U+0001>b.fdb\""},
        // An inline comment stays part of the value.
        {"[sync]\noverlap_minutes=5     ; each run\n",
         "2: [sync] overlap_minutes must be a whole number, 0 or more, not \"5     ; each run\""},
        {"[sync]\noverlap_minutes=-5\n", "2: [sync] overlap_minutes must be a whole number, 0 or more, not \"-5\""},
        {"[sync]\naccess_prefix=35\n", "2: [sync] access_prefix must be three digits, not \"35\""},
        {"[sync]\naccess_prefix=3571\n", "2: [sync] access_prefix must be three digits, not \"3571\""},
        {"[cloud]\ntls=yes\n", "2: [cloud] tls must be off, prefer, require or verify, not \"yes\""},
        {"[cloud]\nread_timeout=0\n", "2: [cloud] read_timeout must be a whole number, 1 or more, not \"0\""},
        {"[log]\nretention_days=0\n", "2: [log] retention_days must be a whole number, 1 or more, not \"0\""},
        // Encodings it cannot read as text.
        {std::string("\xFF\xFE[\0l\0o\0c\0a\0l\0]\0", 16),
         "1: the file is saved as UTF-16 (\"Unicode\"); save it as UTF-8 or ANSI"},
        {"\xEF\xBB\xBF[local]\nport=1\nuser=Jo\xE3o\n",
         "3: not UTF-8, although the file starts with UTF-8's byte-order mark"},
        // The start of a program file: read as ANSI, shown without its control characters.
        {std::string("MZ\x90\0\x03\0\0\0\x04\0\0\0\xFF\xFF\0\0\xB8\0\0\0\0\0\0\0@\0", 26) + "\n",
         "1: \"MZ<U+0090><U+0000><U+0003><U+0000><U+0000><U+0000><U+0004><U+0000><U+0000><U+0000>\xC3\xBF\xC3\xBF"
         "<U+0000><U+0000>\xC2\xB8<U+0000><U+0000><U+0000><U+0000><U+0000><U+0000><U+0000>@\" is neither a [section] "
         "nor key=value"},
    };
    // The input bytes label a failing case.
    for (const auto& c : cases) EXPECT_EQ(Refusal(c.Bytes), file + c.Message) << c.Bytes;
}

// Whatever bytes it is given, it refuses them with one readable line, or reads settings.
TEST(InstallSettings, RandomBytesAreRefusedWithOneReadableMessage) {
    // The fixed seed makes the 500 inputs the same on every run, so a failure can be replayed.
    std::mt19937 random(16);
    for (int round = 0; round < 500; ++round) {
        std::string bytes(300, '\0');
        for (char& b : bytes) b = char(random() & 0xFF);
        std::string message = Refusal(bytes);
        // "accepted" does not start with this prefix, so each of these inputs must be refused.
        ASSERT_EQ(message.rfind("Settings file \"C:\\Loja\\vantrelo.ini\", line ", 0), 0u) << message;
        EXPECT_LT(message.size(), 600u) << message;
        // No byte below 0x20 means no line break or other control character in the message; bytes
        // from 0x80 up, such as UTF-8 text, pass through the unsigned cast.
        for (char c : message) ASSERT_FALSE(static_cast<unsigned char>(c) < 0x20) << message;
    }
}

// The example a newcomer copies into vantrelo.ini, exactly as the README shows it.
TEST(InstallSettings, TheReadmesExampleParses) {
    // VANTRELO_SOURCE_DIR comes from the build, so the README is read from the source tree.
    std::string text = ReadText(std::string(VANTRELO_SOURCE_DIR) + "/README.md");
    std::size_t section = text.find("### Pointing the program at a real shop");
    ASSERT_NE(section, std::string::npos);
    std::size_t start = text.find("```ini\n", section);
    ASSERT_NE(start, std::string::npos);
    // Skips the seven characters of the opening fence "```ini" and its newline.
    start += 7;
    std::size_t end = text.find("```", start);
    ASSERT_NE(end, std::string::npos);
    TInstallSettings s = ParseInstallSettings(text.substr(start, end - start), u"README.md");
    // retention_days=90 differs from the default 30, so this checks the example's own values and
    // not only that it parses.
    EXPECT_EQ(Describe(s), "server=localhost port=3050 database=C:\\Quarvel\\BD_Dados\\BD_QUARVEL.FDB user=sysdba "
                           "password=masterkey access_prefix=357 overlap_minutes=1 tls=prefer ca_file= "
                           "read_timeout=60 retention_days=90");
}

// The README's list of keys is the table's: a key added or changed there shows here.
TEST(InstallSettings, TheReadmeListsEveryKeyAsTheTableHasIt) {
    // Builds the exact Markdown table the README must contain: the header first, then one row per
    // key in the table's order.
    std::string expected = "| section | key | default | allowed values | what it sets |\n|---|---|---|---|---|\n";
    for (const TSettingKeyInfo& k : InstallSettingKeys()) {
        std::string fallback =
            k.DefaultElsewhere.empty() ? "" : " (other systems: `" + UnicodeToUtf8(k.DefaultElsewhere) + "`)";
        expected += "| `[" + UnicodeToUtf8(k.Section) + "]` | `" + UnicodeToUtf8(k.Name) + "` | " +
                    (k.Default.empty() ? std::string("none") : "`" + UnicodeToUtf8(k.Default) + "`") + fallback +
                    " | " + UnicodeToUtf8(k.Allowed) + " | " + UnicodeToUtf8(k.Meaning) + " |\n";
    }
    std::string readme = ReadText(std::string(VANTRELO_SOURCE_DIR) + "/README.md");
    // find needs the table verbatim and in one piece; on failure the expected table is printed in
    // full.
    EXPECT_NE(readme.find(expected), std::string::npos) << "the README's table of settings should read:\n" << expected;
}

TEST(InstallSettings, AFileNamedOrPresentMustBeReadable) {
    namespace fs = std::filesystem;
    // A random folder name keeps separate runs apart; the folder is removed at the end.
    fs::path folder = fs::temp_directory_path() / ("vantrelo-settings-" + std::to_string(std::random_device{}()));
    fs::create_directories(folder);
    std::u16string missing = Utf8ToUnicode((folder / "missing.ini").string());
    std::u16string present = Utf8ToUnicode((folder / "vantrelo.ini").string());
    std::u16string unreadable = Utf8ToUnicode(folder.string());  // a folder: there, and not a file to read
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before it is loaded.
    std::ofstream(folder / "vantrelo.ini") << "[local]\nport=3051\n";

    // Catches the common Exception base, through which both the file errors and the parse errors
    // are checked, and returns "no error" when loading succeeds.
    auto message = [](std::u16string_view path, TSettingsFile file) {
        try {
            LoadInstallSettings(path, file);
        } catch (const Exception& e) {
            return UnicodeToUtf8(e.Message());
        }
        return std::string("no error");
    };
    EXPECT_EQ(Describe(LoadInstallSettings(missing)), Describe({}));  // beside the executable: may be absent
    // Named makes a missing file an error.
    EXPECT_EQ(message(missing, TSettingsFile::Named), "Settings file \"" + UnicodeToUtf8(missing) + "\" does not exist");
    // Whether absence is allowed changes nothing for a file that is there or for a path that
    // cannot be read.
    for (TSettingsFile file : {TSettingsFile::MayBeAbsent, TSettingsFile::Named}) {
        EXPECT_EQ(LoadInstallSettings(present, file).LocalPort, 3051);
        EXPECT_EQ(message(unreadable, file), "Settings file \"" + UnicodeToUtf8(unreadable) + "\" cannot be read");
    }
    // A file that is there is read to the end: its mistakes are not skipped.
    std::ofstream(folder / "vantrelo.ini") << "[local]\nport=3051\nprot=3052\n";
    // MayBeAbsent excuses only a missing file, so this line-3 error still comes through with the
    // path and line number.
    EXPECT_EQ(message(present, TSettingsFile::MayBeAbsent),
              "Settings file \"" + UnicodeToUtf8(present) +
                  "\", line 3: unknown key \"prot\" in [local] (its keys are server, port, database, user, password)");
    // Removes the folder together with the settings file written into it.
    fs::remove_all(folder);
}

} // namespace
} // namespace vantrelo::test
