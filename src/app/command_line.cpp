/*
 * Turns the program's arguments into a CommandLine and writes the --help text, both from one
 * option list. CommandLineOptions joins the tables here with the replay and world ones;
 * ParseArguments looks each option up in that list and calls the entry's `take`, which changes the
 * CommandLine or refuses the value. Once the arguments are read, the mixes are checked and the
 * action is settled. ParseCommandLine may run this parse twice, which works because each pass
 * starts from a fresh CommandLine. A failure returns nothing and leaves its message in `error`.
 */
#include "app/command_line.h"

#include <filesystem>

namespace brevanox {

namespace {

using Value = Option::Value;

// Reads the digits by hand, so a sign, a blank or a fraction turns the result into -1 and fails
// the range test below, as 0 does. "16" goes 0, 1, 16.
bool TakeScale(CommandLine& line, const std::string& value, std::string& error) {
    int scale = 0;
    for (char c : value) {
        // The bound is tested before the multiplication, so `scale` never passes 1009 and a long
        // row of digits cannot overflow the int: "99999" goes 9, 99, 999 and then stops at -1.
        if (c < '0' || c > '9' || scale > 100) {
            scale = -1;
            break;
        }
        scale = scale * 10 + (c - '0');
    }
    if (value.empty() || scale < 1 || scale > 16) {
        error = "--scale takes a whole number from 1 to 16";
        return false;
    }
    line.scale = scale;
    return true;
}

bool TakeScaling(CommandLine& line, const std::string& value, std::string& error) {
    if (value != "integer" && value != "fit") {
        error = "--scaling takes integer or fit";
        return false;
    }
    line.fitScaling = value == "fit";
    return true;
}

// The options of the game itself. A new option is one entry here (or in ReplayOptions), one
// in the manual page's OPTIONS and one row of the README's table: the test
// OptionDocs.EveryOptionIsDocumentedWithItsHelpText holds the three together.
constexpr Option kGameOptions[] = {
    {"--fullscreen", Value::None, "", "start in fullscreen (Alt+Enter or F11 toggles it)",
     SetFlag<&CommandLine::fullscreen>},
    {"--scale", Value::Text, "N",
     "open the window at N times 640 x 480 (1 to 16); without it, the largest whole multiple "
     "that fits the desktop",
     TakeScale},
    {"--scaling", Value::Text, "MODE",
     "integer (whole multiples of 640 x 480 with black bars, the default) or fit (the largest "
     "sharp 4:3 picture the window holds); F10 switches between them",
     TakeScaling},
    {"--stats", Value::None, "",
     "at exit, print the frames presented, the delay from a key to the frame that shows it and "
     "the CPU time used",
     SetFlag<&CommandLine::stats>},
    {"--arrows", Value::None, "",
     "in play, the arrow keys move, let down and turn the block (as j, l, comma and i) and the "
     "number pad gives its digits with Num Lock off as well",
     SetFlag<&CommandLine::arrows>},
    {"--script", Value::File, "FILE",
     "play the keys and controller buttons of FILE with no window, against a virtual clock",
     [](CommandLine& line, const std::string& value, std::string&) {
         line.action = CommandLine::Action::Script;
         line.scriptPath = value;
         return true;
     }},
};

// Kept apart from kGameOptions because the replay and world options are listed between the two
// tables.
constexpr Option kLastOptions[] = {
    {"--data-home", Value::None, "",
     "run in $XDG_DATA_HOME/brevanox (~/.local/share/brevanox by default), made on the first "
     "start: the settings file, shots and replays go there; the desktop menu starts the game so",
     SetFlag<&CommandLine::dataHome>},
    {"--help", Value::None, "", "show this help and exit", SetFlag<&CommandLine::help>},
    {"--version", Value::None, "", "show the version and exit", SetFlag<&CommandLine::version>},
};

// How a usage error reads (GNU's form): the option as it was written, in quotes.
std::string Quoted(const std::string& text) {
    return "'" + text + "'";
}

// The first argument that fails ends the parse, so a wrong option beside --help gives the error
// and not the help. An option given twice runs its `take` twice; for --scale the later value wins.
std::optional<CommandLine> ParseArguments(const std::vector<std::string>& arguments,
                                          bool absoluteFiles, std::string& error) {
    const std::vector<Option> options = CommandLineOptions();
    CommandLine line;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string arg = arguments[i] == "-h" ? "--help" : arguments[i];
        // A lone "-" gets past this test and is refused below as an unknown option.
        if (!arg.starts_with("-")) {
            error = "extra operand " + Quoted(arg);
            return std::nullopt;
        }
        const std::size_t equals = arg.find('=');
        // Without an equals sign `equals` is npos and the whole argument is the name. Only the
        // first sign splits, so `--script=a=b` has the value `a=b`.
        const std::string name = arg.substr(0, equals);
        const Option* option = nullptr;
        for (const Option& candidate : options)
            if (arg.starts_with("--") && candidate.name == name) option = &candidate;
        if (!option) {
            error = "unknown option " + Quoted(arg);
            return std::nullopt;
        }
        std::string value;
        if (option->value == Value::None) {
            if (equals != std::string::npos) {
                error = "option " + Quoted(name) + " takes no value";
                return std::nullopt;
            }
        } else if (equals != std::string::npos) {
            value = arg.substr(equals + 1);
        } else if (i + 1 < arguments.size()) {
            // The next argument is used up as the value whatever it begins with, and ++i keeps the
            // loop from reading it again as an option. When nothing follows, `value` stays empty
            // for the steps below to judge.
            value = arguments[++i];
        }
        if (option->value == Value::File) {
            if (value.empty()) {
                error = name + " needs a file name";
                return std::nullopt;
            }
            std::error_code unknownHere;  // the folder started in is gone: the name as given
            // An address is left alone, as making it absolute would turn it into a path below the
            // current folder.
            if (absoluteFiles && !IsWorldUrl(value)) {
                const auto absolute = std::filesystem::absolute(value, unknownHere);
                if (!unknownHere) value = absolute.string();
            }
        }
        if (!option->take(line, value, error)) return std::nullopt;
    }
    // The mixes are judged only after the loop, so the order in which the options were written
    // does not matter.
    if (!CheckReplayOptions(line, error) || !CheckWorldOptions(line, error)) return std::nullopt;
    // Help wins over version, and both win over whatever the options asked to run. A replay path
    // selects Replay only while the action is still Window, so an action set by an option's
    // `take`, such as Script, is kept.
    if (line.help)
        line.action = CommandLine::Action::Help;
    else if (line.version)
        line.action = CommandLine::Action::Version;
    else if (!line.replayPath.empty() && line.action == CommandLine::Action::Window)
        line.action = CommandLine::Action::Replay;
    return line;
}

// `text` in lines of at most `width` characters, every line after the first indented by
// `indent` blanks.
std::string Wrapped(std::string_view text, std::size_t indent, std::size_t width) {
    std::string out, row;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view word = text.substr(start, end - start);
        // `row` never holds the indent, so it is added to the sum. With indent 19 and width 79 a
        // row has 60 characters: 55 plus a blank plus a word of 4 fits, a word of 5 starts a new
        // row. A word too long for any row is not cut but stands alone.
        if (!row.empty() && indent + row.size() + 1 + word.size() > width) {
            out += row + "\n" + std::string(indent, ' ');
            row.clear();
        }
        row += (row.empty() ? "" : " ") + std::string(word);
        start = end + 1;
    }
    return out + row + "\n";
}

}  // namespace

// The order here is the order of --help. Both the parser and UsageText call this, so an entry
// added to a table is accepted and listed at once.
std::vector<Option> CommandLineOptions() {
    std::vector<Option> options(std::begin(kGameOptions), std::end(kGameOptions));
    const auto replay = ReplayOptions();
    options.insert(options.end(), replay.begin(), replay.end());
    const auto world = WorldOptions();
    options.insert(options.end(), world.begin(), world.end());
    options.insert(options.end(), std::begin(kLastOptions), std::end(kLastOptions));
    return options;
}

std::string UsageText() {
    constexpr std::size_t kColumn = 19, kWidth = 79;
    std::string text =
        "Usage: brevanox [OPTION]...\n"
        "A falling-blocks game of one to five squares, bombs, weights and water balloons.\n"
        "It keeps its settings and hall of fame in BREVANOX.PRF in the current directory.\n"
        "\n";
    for (const Option& option : CommandLineOptions()) {
        std::string head = "  " + std::string(option.name);
        if (!option.valueName.empty()) head += " " + std::string(option.valueName);
        // At least two blanks stay between an option and its text. "  --scaling MODE" has 16
        // characters and gets 3 blanks to reach column 19; a head of 18 or more puts the text on
        // the next line, indented by 19.
        head += head.size() + 1 < kColumn ? std::string(kColumn - head.size(), ' ')
                                          : "\n" + std::string(kColumn, ' ');
        text += head + Wrapped(option.help, kColumn, kWidth);
    }
    return text +
           "\n"
           "An option's value may also follow an equals sign: --scale=2.\n"
           "Exit status: 0 after quitting, 1 after a fatal error, 2 for a bad command line,\n"
           "script or replay file, 3 when a replay went another way than its recorded run.\n";
}

std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& arguments,
                                            std::string& error) {
    // The first pass keeps file names as given, because --data-home may stand after them and is
    // known only at the end. The second pass resolves them against the current directory, so this
    // must run before the program changes into the data folder.
    auto line = ParseArguments(arguments, false, error);
    // Names on the command line are of the folder the program was started in.
    if (line && line->dataHome) line = ParseArguments(arguments, true, error);
    return line;
}

}  // namespace brevanox
