#include "settings/settings_reader.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace brevanox {

namespace {

constexpr char kEndMark = 26;  // the end mark of a text file: nothing after it is read

// A read position in the file's bytes. Reaching the end of the bytes, or an end mark, is the
// end of the file; reaching the end of bytes that were cut short is a failure.
class ItemReader {
public:
    ItemReader(std::string_view bytes, bool cutShort) : bytes_(bytes), cutShort_(cutShort) {}

    // The byte at the read position, or nothing at the end of the file.
    std::optional<char> peek() {
        if (ended_) return std::nullopt;
        if (position_ == bytes_.size()) {
            if (cutShort_) failed_ = true;
            ended_ = true;
            return std::nullopt;
        }
        const char byte = bytes_[position_];
        if (byte == kEndMark) {
            ended_ = true;
            return std::nullopt;
        }
        return byte;
    }
    void advance() { ++position_; }

    // Passes over one line end if the read position is at one: CR LF, or a CR or an LF alone (a
    // file edited on another system).
    void skipLineEnd() {
        const auto byte = peek();
        if (byte == '\r') {
            advance();
            if (peek() == '\n') advance();
        } else if (byte == '\n') {
            advance();
        }
    }

    void skipSpaces() {
        while (peek() == ' ') advance();
    }

    std::optional<std::int16_t> readNumber() {
        skipSpaces();
        auto byte = peek();
        if (!byte) return fail();  // the file ended before the item began
        bool negative = false;
        if (*byte == '-' || *byte == '+') {
            negative = *byte == '-';
            advance();
            byte = peek();
        }
        int magnitude = 0;
        bool anyDigit = false;
        while (byte && *byte != ' ' && *byte != ',' && *byte != '\r' && *byte != '\n') {
            if (*byte < '0' || *byte > '9') return fail();
            anyDigit = true;
            magnitude = magnitude * 10 + (*byte - '0');
            if (magnitude > 32768) return fail();  // no need to read further digits
            advance();
            byte = peek();
        }
        if (failed_ || !anyDigit) return fail();
        const int value = negative ? -magnitude : magnitude;
        if (value > 32767) return fail();
        // Then spaces, and one comma or one line end; anything else is the next item's.
        skipSpaces();
        if (peek() == ',') {
            advance();
        } else {
            skipLineEnd();
        }
        if (failed_) return std::nullopt;
        return static_cast<std::int16_t>(value);
    }

    // The rest of the line without the spaces at its start and end, cut to the longest name the
    // game holds; what the cut leaves at its end is trimmed too, so that the name reads back the
    // same after a save. The rest of a long line is passed over unkept.
    std::optional<std::string> readName() {
        if (!peek()) return fail();  // the file ended before the item began
        skipSpaces();
        std::string name;
        for (auto byte = peek(); byte && *byte != '\r' && *byte != '\n'; byte = peek()) {
            if (name.size() < static_cast<std::size_t>(kMaxNameLength)) name += *byte;
            advance();
        }
        skipLineEnd();
        if (failed_) return std::nullopt;
        name.erase(name.find_last_not_of(' ') + 1);
        return name;
    }

private:
    std::nullopt_t fail() {
        failed_ = true;
        return std::nullopt;
    }

    std::string_view bytes_;
    bool cutShort_;
    std::size_t position_ = 0;
    bool ended_ = false;
    bool failed_ = false;
};

}  // namespace

void LimitSettingsToRanges(SettingSlots& slots) {
    for (int slot = kMono; slot <= kShowNext; ++slot) {
        if (slot == kReservedSlot12) continue;
        const std::int16_t highest = slot >= kSize ? 2 : 1;
        slots[slot] = std::clamp<std::int16_t>(slots[slot], 0, highest);
    }
}

std::optional<SettingsFileContents> ParseSettingsFile(std::string_view bytes, bool cutShort) {
    ItemReader reader(bytes, cutShort);
    SettingsFileContents contents;
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        const auto value = reader.readNumber();
        if (!value) return std::nullopt;
        contents.slots[slot] = *value;
    }
    for (int place = 1; place <= kPlaces; ++place) {
        auto name = reader.readName();
        if (!name) return std::nullopt;
        contents.hallOfFame[place].name = std::move(*name);
    }
    for (int place = 1; place <= kPlaces; ++place) {
        const auto score = reader.readNumber();
        if (!score) return std::nullopt;
        contents.hallOfFame[place].score = *score;
    }
    LimitSettingsToRanges(contents.slots);
    return contents;
}

}  // namespace brevanox
