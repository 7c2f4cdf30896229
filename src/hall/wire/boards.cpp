/*
 * Turns a set of rules into the two names of its board: words for people and a compact id.
 * BoardTitle gathers a phrase for each slot, or group of slots, that differs from kDefaultRules,
 * and BoardOfRules first asks it whether there was any difference before spelling out the digits.
 * A slot that is to make a board of its own therefore has to be known to both functions. Nothing
 * is stored, so the same rules give the same names.
 */
#include "hall/wire/boards.h"

#include <cctype>
#include <vector>

namespace brevanox::hall {

namespace {

// Slot numbers (1-based) as the preference screen labels them.
constexpr int kFirstBlockSlot = 1;  // Mono, Di, Tri, Tetra, Penta: 1..5
// The bomb, the weight and the water balloon stand in slots 6, 7 and 8, read as kBombSlot + i.
constexpr int kBombSlot = 6, kALotSlot = 9, kFlipSlot = 10;
constexpr int kSizeSlot = 13, kSpeedSlot = 14, kInitialSlot = 15, kNextSlot = 16;

// Slots count from 1 and the array from 0, so slot 16 reads rules[15]; a slot outside 1 to 16
// would read beyond the array.
int At(const Rules& rules, int slot) {
    return rules[static_cast<std::size_t>(slot - 1)];
}

// A value other than 0, 1 or 2 comes out as "?" instead of indexing past the three words.
const char* Word(const char* const (&words)[3], int value) {
    return value >= 0 && value <= 2 ? words[value] : "?";
}

std::string Join(const std::vector<std::string>& parts, const char* between) {
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // The last part is joined by "and" whatever `between` is: three parts give "Mono, Di and
        // Tri", two give "Mono and Di".
        if (i) text += i + 1 == parts.size() ? " and " : between;
        text += parts[i];
    }
    return text;
}

std::string BlocksText(const Rules& rules) {
    static const char* const kNames[] = {"Mono", "Di", "Tri", "Tetra", "Penta"};
    std::vector<std::string> on;
    for (int i = 0; i < 5; ++i)
        if (At(rules, kFirstBlockSlot + i) == 1) on.push_back(kNames[i]);
    // All five sizes on is the default, and the empty text tells BoardTitle to leave blocks out.
    if (on.size() == 5) return "";
    if (on.empty()) return "no blocks";
    return Join(on, ", ") + " blocks";
}

std::string SpecialsText(const Rules& rules) {
    static const char* const kNames[] = {"bombs", "weights", "water"};
    std::vector<std::string> on;
    for (int i = 0; i < 3; ++i)
        if (At(rules, kBombSlot + i) == 1) on.push_back(kNames[i]);
    const bool aLot = At(rules, kALotSlot) == 1;
    if (on.empty()) return "no specials";
    // Bombs and water alone give "only bombs and water"; all three with slot 9 on give "A lot of
    // specials".
    std::string text = on.size() == 3 ? "" : "only " + Join(on, ", ");
    if (aLot) text += text.empty() ? "A lot of specials" : ", a lot of them";
    return text;
}

}  // namespace

std::string BoardOfRules(const Rules& rules) {
    // The title leaves slots 11 and 12 out, so a game that differs only there still lands on the
    // main board. No other title begins with "Main".
    if (BoardTitle(rules).rfind("Main", 0) == 0) return "main";
    std::string id = "rules-";
    for (int slot = 1; slot <= 16; ++slot) {
        if (slot == 11 || slot == 12) continue;
        const int value = At(rules, slot);
        // One character a slot keeps the id at the 14 digits IsBoardId asks for, so a value
        // outside 0 to 9 is written as 9. The default rules with speed 2 give
        // "rules-11111111011212".
        id += static_cast<char>('0' + (value >= 0 && value <= 9 ? value : 9));
    }
    return id;
}

std::string BoardTitle(const Rules& rules) {
    static const char* const kSize[] = {"Small well", "Medium well", "Large well"};
    static const char* const kSpeed[] = {"Slow", "Normal", "Fast"};
    static const char* const kInitial[] = {"no initial blocks", "some initial blocks",
                                           "many initial blocks"};
    static const char* const kNext[] = {"no next block shown", "one next block shown",
                                        "two next blocks shown"};
    std::vector<std::string> parts;
    const auto differs = [&](int slot) { return At(rules, slot) != At(kDefaultRules, slot); };
    if (differs(kSizeSlot)) parts.push_back(Word(kSize, At(rules, kSizeSlot)));
    if (differs(kSpeedSlot)) parts.push_back(Word(kSpeed, At(rules, kSpeedSlot)));
    if (const auto blocks = BlocksText(rules); !blocks.empty()) parts.push_back(blocks);
    bool specialsDiffer = false;
    // Slots 6 to 9 share one phrase, so a difference in any of them describes all four together.
    for (int slot = kBombSlot; slot <= kALotSlot; ++slot) specialsDiffer |= differs(slot);
    if (specialsDiffer) parts.push_back(SpecialsText(rules));
    if (differs(kFlipSlot)) parts.push_back(At(rules, kFlipSlot) == 1 ? "flips" : "no flips");
    if (differs(kInitialSlot)) parts.push_back(Word(kInitial, At(rules, kInitialSlot)));
    if (differs(kNextSlot)) parts.push_back(Word(kNext, At(rules, kNextSlot)));
    if (parts.empty()) return "Main (the default rules)";
    std::string title;
    for (const std::string& part : parts) {
        if (!title.empty()) title += ", ";
        title += part;
    }
    title[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(title[0])));
    return title;
}

}  // namespace brevanox::hall
