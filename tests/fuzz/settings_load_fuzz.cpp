// Any bytes as the settings file: the loader must neither crash nor hang, and whatever it
// accepts must come back the same from a save and a second load.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "settings/settings_reader.h"
#include "settings/settings_writer.h"

namespace {

[[noreturn]] void Finding(const char* what) {
    std::fprintf(stderr, "settings_load_fuzz: %s\n", what);
    std::abort();
}

// What a good load may hand to the game.
void CheckLoaded(const brevanox::SettingsFileContents& contents) {
    using namespace brevanox;
    for (int slot = kMono; slot <= kShowNext; ++slot) {
        if (slot == kReservedSlot12) continue;
        const int highest = slot >= kSize ? 2 : 1;
        if (contents.slots[slot] < 0 || contents.slots[slot] > highest)
            Finding("a setting outside its range");
    }
    for (int place = 1; place <= kPlaces; ++place) {
        const std::string& name = contents.hallOfFame[place].name;
        if (name.size() > static_cast<std::size_t>(kMaxNameLength))
            Finding("a name longer than 21 characters");
        if (!name.empty() && (name.front() == ' ' || name.back() == ' '))
            Finding("a name with a space at an end");
        if (name.find_first_of("\r\n\x1a") != std::string::npos)
            Finding("a name holding a line end or an end mark");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace brevanox;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto first = ParseSettingsFile(bytes);

    // Read as the first part of a longer file, the same bytes give the same result or a failure.
    const auto cut = ParseSettingsFile(bytes, /*cutShort=*/true);
    if (cut && (!first || *cut != *first)) Finding("a cut-short read differs from the whole");

    if (!first) return 0;
    CheckLoaded(*first);
    const std::string saved = FormatSettingsFile(first->slots, first->hallOfFame);
    if (saved.size() > 500) Finding("a saved file longer than the longest the game writes");
    const auto second = ParseSettingsFile(saved);
    if (!second) Finding("a saved file does not load");
    if (*second != *first) Finding("a saved file loads back different");
    return 0;
}
