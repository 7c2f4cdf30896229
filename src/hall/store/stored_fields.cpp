/*
 * Turns a game's rules, its seeds and a run's status into text and back, each reader undoing its
 * writer. The readers never report bad text but fall back to zeros or to queued. Apart from them,
 * WithoutCopies filters a verdict through a lookup its caller supplies, so it needs no database
 * itself.
 */
#include "hall/store/stored_fields.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace brevanox::hall {

const char* RunStatusName(RunStatus status) {
    switch (status) {
        case RunStatus::Queued:
            return "queued";
        case RunStatus::Entered:
            return "entered";
        case RunStatus::Refused:
            return "refused";
    }
    return "queued";
}

std::string RulesText(const std::array<int, 16>& rules) {
    std::string text;
    for (int value : rules) {
        if (!text.empty()) text += ',';
        text += std::to_string(value);
    }
    return text;
}

std::array<int, 16> RulesFromText(const std::string& text) {
    std::array<int, 16> rules{};
    std::istringstream in(text);
    std::string part;
    // Short text leaves the remaining slots 0 and values past the sixteenth are ignored: "1,0,2"
    // gives 1, 0, 2 and thirteen zeros.
    for (std::size_t i = 0; i < rules.size() && std::getline(in, part, ','); ++i)
        rules[i] = std::atoi(part.c_str());
    return rules;
}

std::string SeedsText(const std::vector<std::uint32_t>& seeds) {
    std::string text;
    char word[16];
    for (std::uint32_t seed : seeds) {
        // Eight digits with leading zeros, so seed 255 is written "000000ff"; with a comma and the
        // terminator that takes 10 of the 16 bytes.
        std::snprintf(word, sizeof word, "%s%08x", text.empty() ? "" : ",", seed);
        text += word;
    }
    return text;
}

std::vector<std::uint32_t> SeedsFromText(const std::string& text) {
    std::vector<std::uint32_t> seeds;
    std::istringstream in(text);
    std::string part;
    while (std::getline(in, part, ','))
        seeds.push_back(static_cast<std::uint32_t>(std::strtoul(part.c_str(), nullptr, 16)));
    return seeds;
}

RunStatus StatusFromText(const std::string& text) {
    if (text == "entered") return RunStatus::Entered;
    if (text == "refused") return RunStatus::Refused;
    return RunStatus::Queued;
}

Verdict WithoutCopies(const Verdict& verdict,
                      const std::function<std::optional<RunId>(const std::string&)>& enteredBy) {
    if (verdict.status != RunStatus::Entered) return verdict;
    Verdict kept = verdict;
    kept.games.clear();
    // Ends as the run of the last copy found, the one the refusal names: copies from runs 3 and 5,
    // in that order, give "in run 5".
    RunId earlier = 0;
    for (const GameResult& game : verdict.games) {
        if (const auto run = enteredBy(game.fingerprint))
            earlier = *run;
        else
            kept.games.push_back(game);
    }
    if (kept.games.empty()) {
        kept.status = RunStatus::Refused;
        kept.reason = "its games were entered before, in run " + std::to_string(earlier);
    }
    return kept;
}

}  // namespace brevanox::hall
