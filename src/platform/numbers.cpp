/*
 * Writes whole numbers as text with a sign column in front and a blank behind.
 */
#include "platform/numbers.h"

namespace brevanox {

std::string FormatPlainNumber(int value) {
    std::string text(1, value < 0 ? '-' : ' ');
    text += std::to_string(value < 0 ? -static_cast<long>(value) : value);
    text += ' ';
    return text;
}

}  // namespace brevanox
