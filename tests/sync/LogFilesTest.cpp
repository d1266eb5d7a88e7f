// The log files without a server: where they go when the working folder cannot hold them,
// what the panel hears about it, and which files the retention removes.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/CodePage.h"
#include "sync/LogFiles.h"

namespace vantrelo::test {
namespace {

namespace fs = std::filesystem;

class TLinesPanel : public TSyncPanel {
public:
    void AppendLog(const std::u16string& line) override { Lines.push_back(UnicodeToUtf8(line)); }
    void SetProgressMax(int) override {}
    void StepProgress() override {}
    void ProcessMessages() override {}
    std::vector<std::string> Lines;
};

// A working folder of the test's own, with the real clock and fallbacks back afterwards.
class LogFiles : public ::testing::Test {
protected:
    void SetUp() override {
        FDir = fs::temp_directory_path() /
               ("vantrelo-logs-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        fs::remove_all(FDir);
        fs::create_directories(FDir);
        FPrevious = fs::current_path();
        fs::current_path(FDir);
        SetClockForTests([] { return EncodeDateTime(2024, 3, 9, 14, 5, 30, 0); });
    }
    void TearDown() override {
        SetClockForTests({});
        SetLogFallbacksForTests({});
        fs::current_path(FPrevious);
        fs::remove_all(FDir);
    }
    static std::string Read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // A file where a folder should be: neither made nor written.
    static void Block(const fs::path& folder) {
        fs::remove_all(folder);
        fs::create_directories(folder.parent_path());
        std::ofstream(folder) << "not a folder";
    }
    std::string Path(const char* relative) const { return (FDir / relative).make_preferred().string(); }

    fs::path FDir, FPrevious;
    TLinesPanel FPanel;
};

const char* const MinuteFile = "Log_09_03_2024_14_05.txt";

TEST_F(LogFiles, AWriteGoesToTheFirstFolderThatTakesItAndThePanelHearsWhereOnce) {
    const std::string beside = Path("beside/logSic"), data = Path("data/Vantrelo/logSic");
    SetLogFallbacksForTests({Utf8ToUnicode(beside), Utf8ToUnicode(data)});
    EXPECT_EQ(LogFolders(), (std::vector<std::u16string>{Utf8ToUnicode(Path("logSic")), Utf8ToUnicode(beside),
                                                         Utf8ToUnicode(data)}));

    WriteLogFile(u"um ç", FPanel);
    EXPECT_EQ(Read(FDir / "logSic" / MinuteFile), "um \xE7\r\n") << "one line in the ANSI code page";
    EXPECT_TRUE(FPanel.Lines.empty());

    Block(FDir / "logSic");
    WriteLogFile(u"dois", FPanel);
    WriteLogFile(u"três", FPanel);
    EXPECT_EQ(Read(fs::path(beside) / MinuteFile), "tr\xEAs\r\n") << "the minute keeps its last message";
    EXPECT_EQ(FPanel.Lines, std::vector<std::string>{"Logs gravados em " + beside});

    Block(beside);
    WriteLogFile(u"quatro", FPanel);
    EXPECT_EQ(Read(fs::path(data) / MinuteFile), "quatro\r\n");
    EXPECT_EQ(FPanel.Lines.back(), "Logs gravados em " + data);

    // Nowhere: said once, until a write goes through again.
    Block(data);
    FPanel.Lines.clear();
    WriteLogFile(u"cinco", FPanel);
    WriteLogFile(u"seis", FPanel);
    ASSERT_EQ(FPanel.Lines.size(), 1u) << ::testing::PrintToString(FPanel.Lines);
    EXPECT_EQ(FPanel.Lines[0].rfind("Houve Erro ao gravar o Log: Cannot create file \"" +
                                        (fs::path(Path("logSic")) / MinuteFile).string() + "\". ",
                                    0),
              0u)
        << FPanel.Lines[0] << ": the first folder's reason";

    // The working folder's comes back (a removed folder is made again): nothing to say.
    fs::remove(FDir / "logSic");
    WriteLogFile(u"sete", FPanel);
    EXPECT_EQ(Read(FDir / "logSic" / MinuteFile), "sete\r\n");
    EXPECT_EQ(FPanel.Lines.size(), 1u);
    Block(FDir / "logSic");
    fs::remove(data);
    WriteLogFile(u"oito", FPanel);
    WriteLogFile(u"nove", FPanel);
    EXPECT_EQ(FPanel.Lines, (std::vector<std::string>{FPanel.Lines[0], "Logs gravados em " + data}));
}

TEST_F(LogFiles, AtStartTheFirstFolderThatCanBeMadeIsMade) {
    const std::string beside = Path("beside/logSic");
    SetLogFallbacksForTests({Utf8ToUnicode(beside)});
    EXPECT_EQ(UnicodeToUtf8(ForceLogFolder(FPanel)), Path("logSic"));
    EXPECT_TRUE(fs::is_directory(FDir / "logSic"));
    EXPECT_TRUE(FPanel.Lines.empty());

    Block(FDir / "logSic");
    EXPECT_EQ(UnicodeToUtf8(ForceLogFolder(FPanel)), beside);
    EXPECT_TRUE(fs::is_directory(beside));
    EXPECT_EQ(FPanel.Lines, std::vector<std::string>{"Logs gravados em " + beside});

    Block(beside);
    EXPECT_EQ(ForceLogFolder(FPanel), u"");
}

// Only files named exactly like the log files, with a real minute older than the period, go.
TEST_F(LogFiles, RetentionRemovesOnlyOldLogFiles) {
    const TDateTime now = EncodeDateTime(2024, 3, 31, 12, 0, 30, 0);
    const struct {
        const char* Name;
        bool Removed;
    } cases[] = {
        {"Log_01_02_2024_12_00.txt", true},      // 59 days old
        {"Log_01_03_2024_11_59.txt", true},      // 30 days and a minute
        {"Log_01_03_2024_12_01.txt", false},     // a minute short of 30 days
        {"Log_30_03_2024_23_59.txt", false},     // yesterday
        {"Log_31_12_2099_00_00.txt", false},     // written with a clock far ahead
        {"Log_31_02_2020_10_00.txt", false},     // no such day
        {"Log_01_01_2020_24_00.txt", false},     // no such hour
        {"Log_05_01_2020_10_00.txt.bak", false},
        {"log_03_01_2020_10_00.txt", false},   // (names differ in more than case: Windows
        {"Log_04_01_2020_10_00.TXT", false},   // would take them for one file)
        {"Log_1_01_2020_10_00.txt", false},
        {"Log_01_01_2020_1000.txt", false},
        {"Log_01-01_2020_10_00.txt", false},
        {"Log_+1_01_2020_10_00.txt", false},
        {"notas.txt", false},
    };
    fs::create_directories(FDir / "logSic" / "Log_02_01_2020_10_00.txt");  // a folder by that name
    for (const auto& c : cases) std::ofstream(FDir / "logSic" / c.Name) << "x";
    const std::u16string folder = Utf8ToUnicode(Path("logSic"));

    EXPECT_EQ(RemoveOldLogFiles(folder, 0, now), 0) << "a period under a day keeps everything";
    EXPECT_EQ(RemoveOldLogFiles(folder, 30, now), 2);
    for (const auto& c : cases) EXPECT_EQ(fs::exists(FDir / "logSic" / c.Name), !c.Removed) << c.Name;
    EXPECT_TRUE(fs::is_directory(FDir / "logSic" / "Log_02_01_2020_10_00.txt"));
    EXPECT_EQ(RemoveOldLogFiles(folder, 30, now), 0);
    EXPECT_EQ(RemoveOldLogFiles(Utf8ToUnicode(Path("missing")), 30, now), 0);

    // In every folder logs may be in, by the clock.
    const std::string beside = Path("beside/logSic");
    SetLogFallbacksForTests({Utf8ToUnicode(beside)});
    fs::create_directories(beside);
    std::ofstream(fs::path(beside) / "Log_01_01_2024_00_00.txt") << "x";
    std::ofstream(FDir / "logSic" / "Log_01_01_2024_00_00.txt") << "x";
    SetClockForTests([now] { return now; });
    EXPECT_EQ(RemoveOldLogFiles(30), 2);
}

} // namespace
} // namespace vantrelo::test
