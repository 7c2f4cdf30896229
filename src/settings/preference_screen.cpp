/*
 * Lets the player edit the settings in a working copy, driven by one key loop. Entry copies the
 * current slots into the working ones, and the marks on screen are drawn from the working ones
 * alone. The selection is a group and a column, which small helpers translate into a settings slot
 * and, for choices, a value. Enter copies the working slots back for play, S stores and saves them
 * without leaving, D loads the defaults into them, and Esc returns with the current settings
 * untouched.
 */
#include "settings/preference_screen.h"

#include <array>
#include <cstdint>
#include <string>

#include "platform/key_waits.h"
#include "platform/keys.h"
#include "play/selection.h"
#include "settings/settings_file.h"
#include "state/game.h"

namespace brevanox {

namespace {

constexpr int kGroups = 7;
// The box around an item's mark: 31 x 20 pixels, one column step and one group step apart.
constexpr int kBoxWidthLessOne = 30;
constexpr int kBoxHeightLessOne = 19;
// These steps match the mark positions in Redraw, 14 text columns and 4 text rows apart, at 8 x 16
// pixels a character; change both together.
constexpr int kColumnStep = 112;
constexpr int kGroupStep = 64;

// The texts of rows 1 to 29, row 1 printed from column 24, the others from column 1.
constexpr std::array<const char*, 29> kFixedRows{
    "Brevanox Preference",
    "",
    "Blocks",
    "",
    "     Mono  :       Di    :       Tri   :       Tetra :        Penta:",
    "",
    "Special Blocks",
    "",
    "     Bomb  :       Weight:       Water :       A lot :",
    "",
    "Size",
    "",
    "     Small :       Medium:       Large :",
    "",
    "Speed",
    "",
    "     Slow  :       Normal:       Fast  :",
    "",
    "Initial Blocks",
    "",
    "     None  :       Some  :       Many  :",
    "",
    "Show Next",
    "",
    "     None  :       One   :       Two   :",
    "",
    "Misc",
    "",
    "Enable Flip:            Show Statistics:",
};

struct KeyHelp {
    int row;
    const char* text;
};
constexpr std::array<KeyHelp, 6> kKeyHelp{{
    {21, "Arrow key : Select"},
    {22, "Space bar : Set"},
    {24, "S         : Save"},
    {25, "D         : Default"},
    {27, "Enter     : Start"},
    {28, "Esc       : Cancel"},
}};

// Groups 1, 2 and 7 switch one slot each per item; groups 3 to 6 choose a value of one slot.
bool IsToggleGroup(int group) {
    return group == 1 || group == 2 || group == 7;
}

// Meant for toggle groups only. The arithmetic needs the slots of a group to be numbered
// consecutively in screen order: Weight, column 2 of group 2, is kBomb + 1.
int ToggleSlot(int group, int column) {
    if (group == 1) return kMono + column - 1;           // Mono .. Penta
    if (group == 2) return kBomb + column - 1;           // Bomb .. A lot
    return column == 1 ? kEnableFlip : kShowStatistics;  // Misc
}

int ChoiceSlot(int group) {
    // The zeros stand at the toggle groups, so callers ask IsToggleGroup first.
    static constexpr std::array<int, 7> kSlots{0, 0, kSize, kSpeed, kInitialBlocks, kShowNext, 0};
    return kSlots[group - 1];
}

// Misc counts as 3 although its column 2 is empty; loops over the columns must skip that one.
int ColumnsOf(int group) {
    if (group == 1) return 5;
    if (group == 2) return 4;
    return 3;
}

void PrintFixedTexts(Screen& screen) {
    screen.moveTextCursor(1, 24);
    for (std::size_t i = 0; i < kFixedRows.size(); ++i)
        screen.printText(kFixedRows[i], i + 1 < kFixedRows.size());
    for (const KeyHelp& help : kKeyHelp) {
        screen.moveTextCursor(help.row, 60);
        screen.printText(help.text, true);
    }
}

void DrawSelectionBox(Screen& screen, const PreferenceState& selection, int colour) {
    const int x = kColumnStep * selection.column - 12;
    const int y = kGroupStep * selection.group - 2;
    screen.drawBox(x, y, x + kBoxWidthLessOne, y + kBoxHeightLessOne, colour);
}

// A choice slot holds the column less one: Speed set to 2 marks column 3, Fast.
bool IsChosen(const SettingSlots& working, int group, int column) {
    if (IsToggleGroup(group)) return working[ToggleSlot(group, column)] == 1;
    return working[ChoiceSlot(group)] == column - 1;
}

void Redraw(Game& game) {
    Screen& screen = game.screen();
    DrawSelectionBox(screen, game.preference, 15);
    for (int group = 1; group <= kGroups; ++group) {
        for (int column = 1; column <= ColumnsOf(group); ++column) {
            if (group == kGroups && column == 2) continue;  // Misc has no middle item
            // For example, Normal speed is group 4, column 2, so its mark goes to row 17, column
            // 29. Unchosen items get a space, which wipes the star left by an earlier choice.
            screen.moveTextCursor(4 * group + 1, 14 * column + 1);
            screen.printText(IsChosen(game.settings.working, group, column) ? "*" : " ",
                             group != kGroups);
        }
    }
}

void Set(Game& game) {
    SettingSlots& working = game.settings.working;
    // The binding follows declaration order, so PreferenceState must declare its group before its
    // column.
    const auto [group, column] = game.preference;
    if (IsToggleGroup(group)) {
        std::int16_t& slot = working[ToggleSlot(group, column)];
        // Flips between 0 and 1, and relies on the slot holding one of the two.
        slot = static_cast<std::int16_t>(1 - slot);
    } else {
        // Overwriting the one slot drops the group's former choice, so setting the same item twice
        // changes nothing.
        working[ChoiceSlot(group)] = static_cast<std::int16_t>(column - 1);
    }
}

enum class Move { Left, Right, Up, Down };

// Keeps the selection inside the grid. Right stops at column 3, except that group 2 goes on to 4
// and group 1 to 5.
bool CanMove(const PreferenceState& at, Move move) {
    switch (move) {
        case Move::Left:
            return at.column > 1;
        case Move::Right:
            return at.column < 3 || (at.column == 3 && at.group == 2) ||
                   (at.column < 5 && at.group == 1);
        case Move::Up:
            return at.group > 1;
        case Move::Down:
            return at.group < kGroups;
    }
    return false;
}

// Does no range check of its own; CanMove must have allowed the move.
PreferenceState Moved(PreferenceState at, Move move) {
    const int step = at.group == kGroups ? 2 : 1;  // Misc has columns 1 and 3 only
    switch (move) {
        case Move::Left:
            at.column -= step;
            break;
        case Move::Right:
            at.column += step;
            break;
        case Move::Up:
            // Every column of a lower group exists in the group above.
            --at.group;
            break;
        case Move::Down:
            ++at.group;
            // A narrower group below pulls the column in: from Penta in column 5, Down lands on
            // column 4 of group 2, and a second Down on column 3 of Size.
            if (at.group == 7 && at.column == 2) at.column = 1;
            if (at.group == 3 && at.column == 4) at.column = 3;
            if (at.group == 2 && at.column == 5) at.column = 4;
            break;
    }
    return at;
}

void MoveSelection(Game& game, Move move) {
    if (!CanMove(game.preference, move)) return;
    Screen& screen = game.screen();
    // The old box has to be painted over in colour 0 before the selection changes, since its place
    // is computed from the selection.
    DrawSelectionBox(screen, game.preference, 0);
    game.preference = Moved(game.preference, move);
    DrawSelectionBox(screen, game.preference, 15);
}

}  // namespace

void PreferenceScreen(Game& game) {
    Screen& screen = game.screen();
    SettingsState& settings = game.settings;
    game.platform.setGraphicsScreen();
    screen.clearScreen();
    EmptyKeyBuffer(game.platform);
    // Slots from 1 to kLastChoiceSlot are copied here, and Enter copies the same range back.
    for (int slot = 1; slot <= kLastChoiceSlot; ++slot)
        settings.working[slot] = settings.current[slot];
    PrintFixedTexts(screen);
    // Drops keys pressed while the texts were being drawn, so they don't act on the new screen.
    EmptyKeyBuffer(game.platform);
    game.preference = PreferenceState{};
    Redraw(game);
    game.platform.waitingFor(KeyWait::Preference);

    for (;;) {
        game.menu.lastKey = WaitForKey(game.platform);
        const int code = KeyCode(game.menu.lastKey);
        game.menu.lastKeyCode = static_cast<std::int16_t>(code);
        switch (code) {
            case key::kEsc:  // nothing is applied
                return;
            case 'S':
            case 's':
                // Stored settings change at once, so Esc after S still leaves the edits saved,
                // though not in play.
                settings.stored = settings.working;
                SaveSettingsFile(game);
                break;
            case 'D':
            case 'd':
                // The selection stays where it is, and play sees the defaults only after Enter.
                settings.working = settings.defaults;
                Redraw(game);
                break;
            case key::kEnter:  // the edits go into play
                for (int slot = 1; slot <= kLastChoiceSlot; ++slot)
                    settings.current[slot] = settings.working[slot];
                // Must follow the copy, because the thresholds are worked out from the current
                // settings; without it new blocks would be drawn by the old chances.
                ComputeSizeThresholds(game);
                return;
            case ExtendedKeyCode(scan::kLeft):
            // The digits 4, 6, 8 and 2 sit on the arrow keys of the numeric keypad.
            case '4':
                MoveSelection(game, Move::Left);
                break;
            case ExtendedKeyCode(scan::kRight):
            case '6':
                MoveSelection(game, Move::Right);
                break;
            case ExtendedKeyCode(scan::kUp):
            case '8':
                MoveSelection(game, Move::Up);
                break;
            case ExtendedKeyCode(scan::kDown):
            case '2':
                MoveSelection(game, Move::Down);
                break;
            default:  // Space, and every key without a meaning of its own
                Set(game);
                Redraw(game);
                break;
        }
    }
}

}  // namespace brevanox
