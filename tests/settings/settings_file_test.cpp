// The settings file: its exact bytes, what a load accepts and refuses, and saves that never lose
// the file the player had.
#include "settings/settings_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/numbers.h"
#include "settings/settings_reader.h"
#include "settings/settings_writer.h"
#include "state/game.h"
#include "support/script_run.h"
#include "support/test_platform.h"

namespace brevanox {
namespace {

using testing::TempDirectory;

// The file a fresh game saves: the default settings, ten blank names, ten scores of 1000.
const std::string kDefaultFile =
    " 1 \r\n 1 \r\n 1 \r\n 1 \r\n 1 \r\n 1 \r\n 1 \r\n 1 \r\n 0 \r\n 1 \r\n"
    " 0 \r\n 1 \r\n 1 \r\n 1 \r\n 1 \r\n 2 \r\n 1 \r\n 1 \r\n 1 \r\n 1 \r\n"
    " \r\n \r\n \r\n \r\n \r\n \r\n \r\n \r\n \r\n \r\n"
    " 1000 \r\n 1000 \r\n 1000 \r\n 1000 \r\n 1000 \r\n"
    " 1000 \r\n 1000 \r\n 1000 \r\n 1000 \r\n 1000 \r\n";

// A file the game could have written, with settings away from the defaults (so that a load
// that falls back to the defaults shows) and scores that differ by place.
std::string GoodFile(const std::string& lineEnd = "\r\n") {
    std::string text;
    const int slots[20] = {0, 1, 0, 1, 0, 1, 0, 1, 1, 0, 1, 1, 2, 0, 2, 1, 1, 1, 1, 1};
    for (int value : slots) text += " " + std::to_string(value) + " " + lineEnd;
    for (int place = 1; place <= 10; ++place) text += "Player " + std::to_string(place) + lineEnd;
    for (int place = 1; place <= 10; ++place)
        text += " " + std::to_string(5000 - 100 * place) + " " + lineEnd;
    return text;
}

// The first `count` lines of `text`, each with its line end.
std::string FirstLines(const std::string& text, int count) {
    std::size_t end = 0;
    for (int line = 0; line < count; ++line) end = text.find('\n', end) + 1;
    return text.substr(0, end);
}

SettingsFileContents GoodContents() {
    SettingsFileContents contents;
    const int slots[20] = {0, 1, 0, 1, 0, 1, 0, 1, 1, 0, 1, 1, 2, 0, 2, 1, 1, 1, 1, 1};
    for (int slot = 1; slot <= 20; ++slot) contents.slots[slot] = Wrap16(slots[slot - 1]);
    for (int place = 1; place <= 10; ++place) {
        contents.hallOfFame[place].name = "Player " + std::to_string(place);
        contents.hallOfFame[place].score = Wrap16(5000 - 100 * place);
    }
    return contents;
}

// A game on the test platform in a fresh current directory, its tables and defaults built as at
// start-up; loading the file is left to each test.
class SettingsFileTest : public ::testing::Test {
protected:
    SettingsFileTest() : game_(platform_) { BuildTables(game_); }

    // The names in the directory, apart from the settings file itself.
    std::set<std::string> otherEntries() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
            if (entry.path().filename() != kSettingsFileName)
                names.insert(entry.path().filename().string());
        return names;
    }

    TempDirectory dir_;
    testing::TestPlatform platform_;
    Game game_;
};

// --- The bytes a save writes --------------------------------------------------------------

TEST(PlainNumberForm, SignDigitsAndOneSpace) {
    const std::vector<std::pair<int, std::string>> cases = {
        {0, " 0 "},  {2, " 2 "},         {1000, " 1000 "},
        {-5, "-5 "}, {32767, " 32767 "}, {-32768, "-32768 "},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(FormatPlainNumber(Wrap16(value)), text);
}

TEST_F(SettingsFileTest, AFreshGameSavesTheDefaultFileOf210Bytes) {
    LoadSettingsFile(game_);  // no file: the defaults
    SaveSettingsFile(game_);
    EXPECT_EQ(platform_.beeps(), 0);
    const std::string bytes = dir_.read(kSettingsFileName);
    EXPECT_EQ(bytes.size(), 210u);
    EXPECT_EQ(bytes, kDefaultFile);
    EXPECT_EQ(otherEntries(), std::set<std::string>{});  // the temporary file is gone
}

TEST_F(SettingsFileTest, ASaveWritesTheStoredSettingsNotTheAppliedOnes) {
    dir_.write(kSettingsFileName, GoodFile());
    LoadSettingsFile(game_);
    // Settings applied for play (Enter on the preference screen, "S" in the menu) change only
    // the current copy.
    game_.settings.current[kSize] = 0;
    game_.settings.current[kShowStatistics] = 0;
    game_.settings.current[kMono] = 1;
    game_.settings.hallOfFame[1] = {"New Best", 9999};
    SaveSettingsFile(game_);
    auto saved = ParseSettingsFile(dir_.read(kSettingsFileName));
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->slots, GoodContents().slots);
    EXPECT_EQ(saved->hallOfFame[1].name, "New Best");
    EXPECT_EQ(saved->hallOfFame[1].score, 9999);
}

// --- What a load accepts -------------------------------------------------------------------

TEST_F(SettingsFileTest, AGoodFileSetsTheCurrentAndStoredSettingsAndTheHallOfFame) {
    game_.settings.current[kSpeed] = 2;  // whatever was there before is replaced
    dir_.write(kSettingsFileName, GoodFile());
    LoadSettingsFile(game_);
    const SettingsFileContents expected = GoodContents();
    EXPECT_EQ(game_.settings.current, expected.slots);
    EXPECT_EQ(game_.settings.stored, expected.slots);
    EXPECT_EQ(game_.settings.hallOfFame, expected.hallOfFame);
    EXPECT_FALSE(game_.settings.keepUnreadableFile);
}

TEST(ReadingTheFile, LayoutsThatReadLikeTheGamesOwnFile) {
    const std::string good = GoodFile();
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"as written", good},
        {"lines after the 40th ignored", good + "garbage, 99999\r\n\x1a more\r\n"},
        {"LF line ends", GoodFile("\n")},
        {"CR line ends", GoodFile("\r")},
        {"no line end after the last score", good.substr(0, good.size() - 2)},
        {"end mark after the last item", good + "\x1a"},
        {"end mark in place of the last line end", good.substr(0, good.size() - 2) + "\x1a!!"},
        {"numbers spread over lines by commas",
         " 0, 1 ,0,1\r\n0 ,1,0,1, 1,0\r\n+1,1,2,0,2,1,1,1,1,1\r\n" +
             good.substr(FirstLines(good, 20).size())},
        {"several numbers on one line",
         "0 1 0 1 0 1 0 1 1 0 1 1 2 0 2 1 1 1 1 1\r\n" + good.substr(FirstLines(good, 20).size())},
        {"leading zeros and spaces", "   000 \r\n" + good.substr(FirstLines(good, 1).size())},
    };
    for (const auto& [what, bytes] : cases) {
        const auto contents = ParseSettingsFile(bytes);
        ASSERT_TRUE(contents.has_value()) << what;
        EXPECT_EQ(*contents, GoodContents()) << what;
    }
}

TEST(ReadingTheFile, NamesAreTheirLineWithoutSpacesAtItsEnds) {
    const std::string numbers = FirstLines(GoodFile(), 20);
    const std::string scores = GoodFile().substr(FirstLines(GoodFile(), 30).size());
    const std::string names =
        "  Ann Lee   \r\n"                         // spaces before and after
        " \r\n"                                    // the default name
        "\r\n"                                     // an empty line
        "\"quoted, with commas\"\r\n"              // quotes and commas are ordinary characters
        "ABCDEFGHIJKLMNOPQRSTUVWXYZ\r\n"           // longer than 21
        "ABCDEFGHIJKLMNOPQRST   XYZ\r\n"           // cut at 21 just after a letter and a space
        "                                 Bo\r\n"  // many spaces before it
        "\t12345\r\n"                              // only spaces are taken off
        "\xe9\xe8 \xff\r\n"                        // characters of the upper half
        "-5 \r\n";                                 // looks like a number, is a name
    const auto contents = ParseSettingsFile(numbers + names + scores);
    ASSERT_TRUE(contents.has_value());
    const std::vector<std::string> expected = {
        "Ann Lee",
        "",
        "",
        "\"quoted, with commas\"",
        "ABCDEFGHIJKLMNOPQRSTU",
        "ABCDEFGHIJKLMNOPQRST",
        "Bo",
        "\t12345",
        "\xe9\xe8 \xff",
        "-5",
    };
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(contents->hallOfFame[i + 1].name, expected[i]) << "place " << i + 1;
}

TEST(ReadingTheFile, SettingsOutsideTheirRangesAreLimitedAndReservedSlotsKept) {
    std::string text;
    const int slots[20] = {-3, 2,  1,  0, 7, -1, 32767, -32768, 1, 0,
                           5,  -9, -1, 3, 2, 99, 500,   -7,     0, 32767};
    for (int value : slots) text += std::to_string(value) + "\r\n";
    text += GoodFile().substr(FirstLines(GoodFile(), 20).size());
    // A negative score is a 16-bit number like any other and is kept.
    text.replace(text.rfind(" 4000 "), 6, "-32768");
    const auto contents = ParseSettingsFile(text);
    ASSERT_TRUE(contents.has_value());
    const int expected[20] = {0, 1, 1, 0, 1, 0, 1, 0, 1, 0, 1, -9, 0, 2, 2, 2, 500, -7, 0, 32767};
    for (int slot = 1; slot <= 20; ++slot)
        EXPECT_EQ(contents->slots[slot], expected[slot - 1]) << "slot " << slot;
    EXPECT_EQ(contents->hallOfFame[10].score, -32768);
}

// --- What a load refuses: all defaults ----------------------------------------------------

TEST(ReadingTheFile, FilesThatFailTheLoad) {
    const std::string good = GoodFile();
    auto replaceLine = [&](int line, const std::string& with) {
        const std::string before = FirstLines(good, line - 1);
        return before + with + good.substr(FirstLines(good, line).size());
    };
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty", ""},
        {"cut after line 25", FirstLines(good, 25)},
        {"cut after line 39", FirstLines(good, 39)},
        {"cut after line 20, before the first name", FirstLines(good, 20)},
        {"the last line only spaces", FirstLines(good, 39) + "   "},
        {"end mark in the settings", replaceLine(5, "\x1a")},
        {"end mark in a name", replaceLine(24, "Ann\x1a Lee\r\n")},
        {"end mark at the start of the scores", replaceLine(31, "\x1a 1000 \r\n")},
        {"a setting of 32768", replaceLine(3, " 32768 \r\n")},
        {"a score of -32769", replaceLine(35, "-32769 \r\n")},
        {"a number of many digits", replaceLine(1, " 123456789012345678901234567890 \r\n")},
        {"a blank line for a number", replaceLine(7, "\r\n")},
        {"a sign without digits", replaceLine(2, " - \r\n")},
        {"a comma without a number", replaceLine(2, " , 1 \r\n")},
        {"letters for a number", replaceLine(40, " many \r\n")},
        {"a number followed by letters", replaceLine(1, " 1x \r\n")},
        {"a real number", replaceLine(14, " 1.5 \r\n")},
        {"a tab before a number", replaceLine(4, "\t1 \r\n")},
    };
    for (const auto& [what, bytes] : cases) EXPECT_FALSE(ParseSettingsFile(bytes)) << what;
}

TEST_F(SettingsFileTest, AFileCutAfterLine25GivesAllDefaultsEvenForTheSettingsReadInFull) {
    dir_.write(kSettingsFileName, FirstLines(GoodFile(), 25));
    game_.settings.hallOfFame[3] = {"Old", 7};
    LoadSettingsFile(game_);
    EXPECT_EQ(game_.settings.current, game_.settings.defaults);
    EXPECT_EQ(game_.settings.stored, game_.settings.defaults);
    EXPECT_EQ(game_.settings.hallOfFame, HallOfFame{});
    EXPECT_EQ(game_.settings.hallOfFame[1].name, " ");
    EXPECT_EQ(game_.settings.hallOfFame[10].score, 1000);
}

TEST_F(SettingsFileTest, AMissingFileGivesTheDefaultsAndIsNotCreated) {
    game_.settings.current[kSize] = 2;
    LoadSettingsFile(game_);
    EXPECT_EQ(game_.settings.current, game_.settings.defaults);
    EXPECT_EQ(game_.settings.stored, game_.settings.defaults);
    EXPECT_FALSE(game_.settings.keepUnreadableFile);
    EXPECT_FALSE(dir_.exists(kSettingsFileName));
}

TEST_F(SettingsFileTest, SomethingThatIsNoPlainFileGivesTheDefaults) {
    // A directory of the file's name; a pipe there would never end a read.
    std::filesystem::create_directory(dir_.path() / kSettingsFileName);
    LoadSettingsFile(game_);
    EXPECT_EQ(game_.settings.current, game_.settings.defaults);
    std::filesystem::remove(dir_.path() / kSettingsFileName);
    ASSERT_EQ(::mkfifo(kSettingsFileName, 0600), 0);
    LoadSettingsFile(game_);  // returns at once instead of waiting for a writer
    EXPECT_EQ(game_.settings.current, game_.settings.defaults);
}

// The loader reads a bounded start of the file: items inside it read as always, an item that runs
// past it fails the load.
TEST_F(SettingsFileTest, OnlyTheStartOfAnOversizedFileIsRead) {
    dir_.write(kSettingsFileName, GoodFile() + std::string(kMaxSettingsFileBytes * 2, 'x'));
    LoadSettingsFile(game_);
    EXPECT_EQ(game_.settings.current, GoodContents().slots);

    dir_.write(kSettingsFileName, std::string(kMaxSettingsFileBytes * 2, ' ') + GoodFile());
    LoadSettingsFile(game_);
    EXPECT_EQ(game_.settings.current, game_.settings.defaults);

    // A last score whose spaces run right to the cut is not taken as ended there, as it would be
    // at the true end of a file.
    std::string last = FirstLines(GoodFile(), 39) + " 1";
    last += std::string(kMaxSettingsFileBytes - last.size(), ' ');
    EXPECT_FALSE(ParseSettingsFile(last, /*cutShort=*/true));
    EXPECT_TRUE(ParseSettingsFile(last, /*cutShort=*/false));
    EXPECT_TRUE(ParseSettingsFile(last.substr(0, last.size() - 2) + "\r\n", /*cutShort=*/true));
}

// --- Saving and loading back -----------------------------------------------------------------

TEST_F(SettingsFileTest, NamesAndScoresComeBackFromASave) {
    LoadSettingsFile(game_);
    const std::vector<std::string> names = {
        "Ann, Lee",
        "\"Quoted\"",
        "\"Starts with a quote",
        "say \"hi\", bye",
        "  Bo  ",
        "",
        "x",
        "ABCDEFGHIJKLMNOPQRSTU",
        ",",
        "\"",
    };
    const std::vector<std::string> readBack = {
        "Ann, Lee",
        "\"Quoted\"",
        "\"Starts with a quote",
        "say \"hi\", bye",
        "Bo",
        "",
        "x",
        "ABCDEFGHIJKLMNOPQRSTU",
        ",",
        "\"",
    };
    for (int place = 1; place <= 10; ++place) {
        game_.settings.hallOfFame[place] = {names[place - 1], Wrap16(3000 - 7 * place * place)};
    }
    game_.settings.hallOfFame[10].score = -32768;
    game_.settings.stored[kSize] = 2;
    game_.settings.stored[19] = -12;
    SaveSettingsFile(game_);
    ASSERT_EQ(platform_.beeps(), 0);
    // The name typed with spaces around it is written with them.
    EXPECT_NE(dir_.read(kSettingsFileName).find("\r\n  Bo  \r\n"), std::string::npos);

    const SettingSlots stored = game_.settings.stored;
    const HallOfFame saved = game_.settings.hallOfFame;
    game_.settings = SettingsState{};
    BuildDefaultSettings(game_.settings.defaults);
    LoadSettingsFile(game_);
    EXPECT_EQ(game_.settings.stored, stored);
    EXPECT_EQ(game_.settings.current, stored);
    for (int place = 1; place <= 10; ++place) {
        EXPECT_EQ(game_.settings.hallOfFame[place].name, readBack[place - 1]) << place;
        EXPECT_EQ(game_.settings.hallOfFame[place].score, saved[place].score) << place;
    }
}

// --- Saves that fail ---------------------------------------------------------------------------

// Runs `body` where file permissions hold: as this user, or, for root (whom they do not stop),
// in a child process that has become an ordinary user owning `dir`. Gives what the body gives,
// 0 when all went as expected.
int RunWherePermissionsHold(const std::filesystem::path& dir, const std::function<int()>& body) {
    if (::geteuid() != 0) return body();
    const pid_t child = ::fork();
    if (child == 0) {
        constexpr uid_t kNobody = 65534;
        if (::chown(dir.c_str(), kNobody, kNobody) != 0 || ::setgid(kNobody) != 0 ||
            ::setuid(kNobody) != 0)
            ::_exit(100);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 101;
}

// A save that cannot create its new file: one beep, the old file as it was, nothing left behind.
TEST_F(SettingsFileTest, ASaveIntoAReadOnlyDirectoryBeepsOnceAndKeepsTheOldFile) {
    const int outcome = RunWherePermissionsHold(dir_.path(), [this] {
        dir_.write(kSettingsFileName, GoodFile());
        LoadSettingsFile(game_);
        game_.settings.hallOfFame[1] = {"Lost", 30000};
        std::filesystem::permissions(
            dir_.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        SaveSettingsFile(game_);
        std::filesystem::permissions(dir_.path(), std::filesystem::perms::owner_all);
        return (platform_.beeps() == 1 ? 0 : 1) |
               (dir_.read(kSettingsFileName) == GoodFile() ? 0 : 2) |
               (otherEntries().empty() ? 0 : 4) |
               // The game goes on with what it holds.
               (game_.settings.hallOfFame[1].name == "Lost" ? 0 : 8);
    });
    // 1: no single beep, 2: the file was changed, 4: something was left beside it, 8: the hall
    // of fame in memory lost the entry.
    EXPECT_EQ(outcome, 0);
}

// A disk that fills up while the new file is written (a file size limit of 0 bytes makes every
// write fail, for root too): the new file was made and is removed again.
TEST_F(SettingsFileTest, ASaveOntoAFullDiskBeepsOnceAndRemovesItsTemporaryFile) {
    dir_.write(kSettingsFileName, GoodFile());
    LoadSettingsFile(game_);
    game_.settings.stored[kSpeed] = 0;
    rlimit previous{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit full = previous;
    full.rlim_cur = 0;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &full), 0);
    SaveSettingsFile(game_);
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(platform_.beeps(), 1);
    EXPECT_EQ(dir_.read(kSettingsFileName), GoodFile());
    EXPECT_EQ(otherEntries(), std::set<std::string>{});
    // Once the disk has room again the same save goes through.
    SaveSettingsFile(game_);
    EXPECT_EQ(platform_.beeps(), 1);
    EXPECT_EQ(ParseSettingsFile(dir_.read(kSettingsFileName))->slots[kSpeed], 0);
}

// A settings file the player has write-protected cannot be opened for writing: the save beeps
// and the file keeps what it held, although the directory would let a new file take its place.
TEST_F(SettingsFileTest, AWriteProtectedFileIsNotReplacedByASave) {
    const int outcome = RunWherePermissionsHold(dir_.path(), [this] {
        dir_.write(kSettingsFileName, GoodFile());
        std::filesystem::permissions(dir_.path() / kSettingsFileName,
                                     std::filesystem::perms::owner_read |
                                         std::filesystem::perms::group_read |
                                         std::filesystem::perms::others_read);
        LoadSettingsFile(game_);
        game_.settings.hallOfFame[1] = {"Lost", 30000};
        SaveSettingsFile(game_);
        return (platform_.beeps() == 1 ? 0 : 1) |
               (dir_.read(kSettingsFileName) == GoodFile() ? 0 : 2) |
               (otherEntries().empty() ? 0 : 4);
    });
    // 1: no single beep, 2: the file was changed, 4: something was left beside it.
    EXPECT_EQ(outcome, 0);
}

// A save writes the file's contents anew but leaves its permissions as the player set them.
TEST_F(SettingsFileTest, ASaveKeepsThePermissionsOfTheFileItReplaces) {
    namespace fs = std::filesystem;
    dir_.write(kSettingsFileName, GoodFile());
    const fs::perms ownerOnly = fs::perms::owner_read | fs::perms::owner_write;
    fs::permissions(dir_.path() / kSettingsFileName, ownerOnly);
    LoadSettingsFile(game_);
    game_.settings.hallOfFame[1] = {"Kept", 30000};
    SaveSettingsFile(game_);
    EXPECT_EQ(platform_.beeps(), 0);
    EXPECT_EQ(ParseSettingsFile(dir_.read(kSettingsFileName))->hallOfFame[1].name, "Kept");
    EXPECT_EQ(fs::status(dir_.path() / kSettingsFileName).permissions(), ownerOnly);
}

// A settings file that is a link to a file elsewhere stays a link: the save writes the file it
// names, and leaves nothing beside either.
TEST_F(SettingsFileTest, ASaveThroughALinkWritesTheLinkedFileAndKeepsTheLink) {
    namespace fs = std::filesystem;
    fs::create_directory(dir_.path() / "kept");
    dir_.write("kept/settings.txt", GoodFile());
    fs::create_symlink("kept/settings.txt", dir_.path() / kSettingsFileName);
    LoadSettingsFile(game_);
    EXPECT_EQ(game_.settings.current, GoodContents().slots);
    game_.settings.hallOfFame[1] = {"Linked", 30000};
    SaveSettingsFile(game_);
    EXPECT_EQ(platform_.beeps(), 0);
    EXPECT_TRUE(fs::is_symlink(dir_.path() / kSettingsFileName));
    EXPECT_EQ(ParseSettingsFile(dir_.read("kept/settings.txt"))->hallOfFame[1].name, "Linked");
    EXPECT_EQ(otherEntries(), std::set<std::string>{"kept"});
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path() / "kept"), {}), 1);
}

// The save's new file goes beside the linked file under a name of its own: a file of the player's
// that happens to be named like the linked file with ".tmp" after it is never touched, nor is
// anything else beside it.
TEST_F(SettingsFileTest, ASaveThroughALinkNeverTouchesTheLinkedFilesNeighbours) {
    namespace fs = std::filesystem;
    fs::create_directory(dir_.path() / "notes");
    dir_.write("notes/notes.txt", GoodFile());
    dir_.write("notes/notes.txt.tmp", "the player's own notes");
    dir_.write("notes/.notes.txt.tmp", "and more");
    fs::create_symlink("notes/notes.txt", dir_.path() / kSettingsFileName);
    LoadSettingsFile(game_);
    game_.settings.hallOfFame[1] = {"Linked", 30000};
    SaveSettingsFile(game_);
    EXPECT_EQ(platform_.beeps(), 0);
    EXPECT_EQ(ParseSettingsFile(dir_.read("notes/notes.txt"))->hallOfFame[1].name, "Linked");
    EXPECT_EQ(dir_.read("notes/notes.txt.tmp"), "the player's own notes");
    EXPECT_EQ(dir_.read("notes/.notes.txt.tmp"), "and more");
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_.path() / "notes"))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"notes.txt", "notes.txt.tmp", ".notes.txt.tmp"}));
}

// A settings file that is a link to something that is not a plain file (a pipe here) is never
// written through nor replaced: the save beeps and the link and the pipe stay.
TEST_F(SettingsFileTest, ASaveThroughALinkToAPipeBeepsAndLeavesBoth) {
    namespace fs = std::filesystem;
    ASSERT_EQ(::mkfifo((dir_.path() / "pipe").c_str(), 0666), 0);
    fs::create_symlink("pipe", dir_.path() / kSettingsFileName);
    LoadSettingsFile(game_);
    SaveSettingsFile(game_);
    EXPECT_EQ(platform_.beeps(), 1);
    EXPECT_TRUE(fs::is_symlink(dir_.path() / kSettingsFileName));
    EXPECT_TRUE(fs::is_fifo(dir_.path() / "pipe"));
    EXPECT_EQ(otherEntries(), std::set<std::string>{"pipe"});
}

// The new file is complete but cannot take the file's place: it is removed again.
TEST_F(SettingsFileTest, ASaveThatCannotReplaceTheFileBeepsOnceAndLeavesNoTemporaryFile) {
    LoadSettingsFile(game_);  // no file
    // Something else has taken the name meanwhile.
    std::filesystem::create_directories(dir_.path() / kSettingsFileName / "inside");
    SaveSettingsFile(game_);
    EXPECT_EQ(platform_.beeps(), 1);
    EXPECT_TRUE(std::filesystem::is_directory(dir_.path() / kSettingsFileName / "inside"));
    EXPECT_EQ(otherEntries(), std::set<std::string>{});
}

// The window says why a save failed: it is told the error of the step that failed, not that
// of the clean-up after it, and nothing when the save went through.
TEST_F(SettingsFileTest, ASaveThatFailsTellsTheErrorOfTheStepThatFailed) {
    SettingsFileOnDisk disk;
    std::vector<std::string> told;
    disk.whenNotSaved = [&told](const std::string& reason) { told.push_back(reason); };
    EXPECT_TRUE(disk.replace(kDefaultFile, false));
    EXPECT_EQ(told, std::vector<std::string>{});

    // The new file cannot take the old one's place: a directory has its name.
    std::filesystem::remove(dir_.path() / kSettingsFileName);
    std::filesystem::create_directories(dir_.path() / kSettingsFileName / "inside");
    EXPECT_FALSE(disk.replace(kDefaultFile, false));
    std::filesystem::remove_all(dir_.path() / kSettingsFileName);

    // Every write fails (a file size limit of 0 bytes, for root too).
    rlimit previous{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit full = previous;
    full.rlim_cur = 0;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &full), 0);
    EXPECT_FALSE(disk.replace(kDefaultFile, false));
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(told,
              (std::vector<std::string>{"not a regular file but a directory", "file too large"}));
    EXPECT_EQ(otherEntries(), std::set<std::string>{});
}

// --- A file that could not be read is kept -----------------------------------------------------

TEST_F(SettingsFileTest, AnUnreadableFileIsKeptAsBadBeforeTheFirstSaveWritesOverIt) {
    const std::string broken = FirstLines(GoodFile(), 25);
    dir_.write(kSettingsFileName, broken);
    dir_.write(kUnreadableSettingsFileName, "an older one");
    LoadSettingsFile(game_);
    EXPECT_EQ(game_.settings.current, game_.settings.defaults);
    SaveSettingsFile(game_);
    EXPECT_EQ(platform_.beeps(), 0);
    EXPECT_EQ(dir_.read(kUnreadableSettingsFileName), broken);
    EXPECT_EQ(dir_.read(kSettingsFileName), kDefaultFile);
    // Later saves write over the good file only; the kept one stays as it was.
    game_.settings.hallOfFame[1] = {"Ann", 2000};
    SaveSettingsFile(game_);
    EXPECT_EQ(dir_.read(kUnreadableSettingsFileName), broken);
    EXPECT_EQ(ParseSettingsFile(dir_.read(kSettingsFileName))->hallOfFame[1].name, "Ann");
    EXPECT_EQ(otherEntries(), std::set<std::string>{kUnreadableSettingsFileName});
}

// Where the unreadable file cannot be kept, the save does not write over it either.
TEST_F(SettingsFileTest, AnUnreadableFileThatCannotBeKeptIsNotWrittenOver) {
    dir_.write(kSettingsFileName, "broken");
    std::filesystem::create_directories(dir_.path() / kUnreadableSettingsFileName / "inside");
    LoadSettingsFile(game_);
    SaveSettingsFile(game_);
    EXPECT_EQ(platform_.beeps(), 1);
    EXPECT_EQ(dir_.read(kSettingsFileName), "broken");
    EXPECT_EQ(otherEntries(), std::set<std::string>{kUnreadableSettingsFileName});
    // Once the name is free again the next save keeps it and writes the new file.
    std::filesystem::remove_all(dir_.path() / kUnreadableSettingsFileName);
    SaveSettingsFile(game_);
    EXPECT_EQ(platform_.beeps(), 1);
    EXPECT_EQ(dir_.read(kUnreadableSettingsFileName), "broken");
    EXPECT_EQ(dir_.read(kSettingsFileName), kDefaultFile);
}

TEST_F(SettingsFileTest, AGoodOrMissingFileIsNotKeptAside) {
    for (bool present : {false, true}) {
        std::filesystem::remove(dir_.path() / kSettingsFileName);
        if (present) dir_.write(kSettingsFileName, GoodFile());
        LoadSettingsFile(game_);
        SaveSettingsFile(game_);
        EXPECT_FALSE(dir_.exists(kUnreadableSettingsFileName)) << present;
        EXPECT_EQ(dir_.read(kSettingsFileName), present ? GoodFile() : kDefaultFile);
    }
}

}  // namespace
}  // namespace brevanox
