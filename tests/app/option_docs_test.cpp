// --help, the manual page's OPTIONS and the README's table of options say the same: every
// option of the program's table, in its order, with the same words, and nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/command_line.h"

namespace brevanox {
namespace {

// An option as a text shows it: "--scale N" and what it does.
using Entry = std::pair<std::string, std::string>;

std::vector<Entry> FromTheTable() {
    std::vector<Entry> entries;
    for (const Option& option : CommandLineOptions()) {
        std::string head(option.name);
        if (!option.valueName.empty()) head += " " + std::string(option.valueName);
        entries.push_back({head, std::string(option.help)});
    }
    return entries;
}

std::string ReadSourceFile(const std::string& name) {
    std::ifstream in(std::string(BREVANOX_SOURCE_DIR) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// One line of roff as the reader sees it: a font macro's words (.B joins them with blanks,
// .BI and its kin run them together), the escapes the manual page uses undone.
std::string RoffText(const std::string& line) {
    std::string text = line;
    if (line.starts_with(".")) {
        const std::size_t blank = line.find(' ');
        const std::string macro = line.substr(1, blank == std::string::npos ? blank : blank - 1);
        std::vector<std::string> words;
        std::string word;
        bool quoted = false, inWord = false;
        for (std::size_t i = blank == std::string::npos ? line.size() : blank; i < line.size();
             ++i) {
            const char c = line[i];
            if (c == '"') {
                quoted = !quoted;
                inWord = true;
            } else if (c == ' ' && !quoted) {
                if (inWord) words.push_back(word);
                word.clear();
                inWord = false;
            } else {
                word += c;
                inWord = true;
            }
        }
        if (inWord) words.push_back(word);
        const std::string joint = macro == "B" || macro == "I" ? " " : "";
        const bool font = macro == "B" || macro == "I" || macro == "BI" || macro == "IB" ||
                          macro == "BR" || macro == "RB" || macro == "IR" || macro == "RI";
        if (font) {
            text.clear();
            for (const auto& w : words) text += (text.empty() ? "" : joint) + w;
        }
    }
    for (const char* font : {"\\fB", "\\fI", "\\fR", "\\fP", "\\&"}) ReplaceAll(text, font, "");
    ReplaceAll(text, "\\-", "-");
    ReplaceAll(text, "\\(aq", "'");
    ReplaceAll(text, "\\e", "\\");
    return text;
}

// The items of the manual page's OPTIONS: each .TP's tag line and the text under it.
std::vector<Entry> FromTheManualPage(const std::string& page) {
    std::vector<Entry> entries;
    bool inOptions = false, inItem = false, atTag = false;
    for (const std::string& line : Lines(page)) {
        if (line.starts_with(".SH")) {
            inOptions = line == ".SH OPTIONS";
            inItem = false;
        } else if (!inOptions) {
            continue;
        } else if (line == ".TP") {
            entries.push_back({});
            inItem = atTag = true;
        } else if (line == ".PP" || line == ".P" || line == ".LP") {
            inItem = false;
        } else if (inItem && atTag) {
            entries.back().first = RoffText(line);
            atTag = false;
        } else if (inItem) {
            std::string& text = entries.back().second;
            text += (text.empty() ? "" : " ") + RoffText(line);
        }
    }
    return entries;
}

// The rows of the README's table under "## Command line", code quotes and escaped bars undone.
std::vector<Entry> FromTheReadme(const std::string& readme) {
    const auto plain = [](std::string cell) {
        ReplaceAll(cell, "`", "");
        ReplaceAll(cell, "\\|", "|");
        while (!cell.empty() && cell.front() == ' ') cell.erase(0, 1);
        while (!cell.empty() && cell.back() == ' ') cell.pop_back();
        return cell;
    };
    std::vector<Entry> entries;
    bool inSection = false, inTable = false;
    for (const std::string& line : Lines(readme)) {
        if (line.starts_with("## ")) {
            if (inSection) break;
            inSection = line == "## Command line";
        } else if (!inSection) {
            continue;
        } else if (line.starts_with("|---")) {
            inTable = true;
        } else if (inTable && line.starts_with("| ")) {
            // The option's cell ends at the first bar that is no escaped one.
            std::size_t bar = 1;
            while ((bar = line.find('|', bar + 1)) != std::string::npos && line[bar - 1] == '\\') {
            }
            if (bar == std::string::npos) continue;
            std::string rest = line.substr(bar + 1);
            if (rest.ends_with("|")) rest.pop_back();
            entries.push_back({plain(line.substr(1, bar - 1)), plain(rest)});
        } else if (inTable) {
            break;
        }
    }
    return entries;
}

// The entries of --help: an option's line and the lines indented under it, joined.
std::vector<Entry> FromTheHelp(const std::string& usage) {
    std::vector<Entry> entries;
    for (const std::string& line : Lines(usage)) {
        if (line.starts_with("  --")) {
            const std::size_t gap = line.find("  ", 2);
            entries.push_back({line.substr(2, gap - 2), ""});
            if (gap != std::string::npos)
                entries.back().second = line.substr(line.find_first_not_of(' ', gap));
        } else if (!entries.empty() && line.starts_with("   ") && line.size() > 3) {
            std::string& text = entries.back().second;
            text += (text.empty() ? "" : " ") + line.substr(line.find_first_not_of(' '));
        } else if (!entries.empty()) {
            break;
        }
    }
    return entries;
}

// Where the text parts from the table, by option, as a reader would mend it.
std::string Differences(const std::vector<Entry>& table, const std::vector<Entry>& docs) {
    const auto find = [](const std::vector<Entry>& list, const std::string& head) {
        return std::find_if(list.begin(), list.end(),
                            [&head](const Entry& e) { return e.first == head; });
    };
    std::string report;
    for (const Entry& want : table) {
        const auto have = find(docs, want.first);
        if (have == docs.end())
            report += "  missing: " + want.first + "\n    " + want.second + "\n";
        else if (have->second != want.second)
            report += "  " + want.first + ": the table says\n    " + want.second +
                      "\n  the text says\n    " + have->second + "\n";
    }
    for (const Entry& have : docs)
        if (find(table, have.first) == table.end())
            report += "  not an option: " + have.first + "\n";
    if (report.empty() && table != docs) report = "  the options in another order\n";
    return report;
}

TEST(OptionDocs, TheManualPageListsEveryOptionWithItsHelpText) {
    const auto docs = FromTheManualPage(ReadSourceFile("data/brevanox.6.in"));
    EXPECT_EQ(Differences(FromTheTable(), docs), "")
        << "data/brevanox.6.in's OPTIONS differ from the options in src/app/command_line.cpp";
}

TEST(OptionDocs, TheReadmeTableListsEveryOptionWithItsHelpText) {
    const auto docs = FromTheReadme(ReadSourceFile("README.md"));
    EXPECT_EQ(Differences(FromTheTable(), docs), "")
        << "README.md's table under \"Command line\" differs from the options in "
           "src/app/command_line.cpp";
}

TEST(OptionDocs, TheHelpShowsEveryOptionWhole) {
    const std::string usage = UsageText();
    EXPECT_EQ(Differences(FromTheTable(), FromTheHelp(usage)), "");
    for (const std::string& line : Lines(usage))
        EXPECT_LE(line.size(), 80u) << line;  // an 80-column terminal
}

}  // namespace
}  // namespace brevanox
