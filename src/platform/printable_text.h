#pragma once
// Text that came from outside (a file's version string, a name, a path read from a script) is
// shown with its control characters escaped, so that no byte of a file can move the cursor,
// change colours or retitle the terminal it is printed to.
#include <string>
#include <string_view>

namespace brevanox {

// The text with every byte below 32, 127 (DEL) and every byte of 128 and above that is not
// part of well-formed UTF-8 written as \xHH, and a backslash as \\; printable ASCII and
// well-formed UTF-8 (outside the C1 controls) pass unchanged.
std::string PrintableText(std::string_view text);

}  // namespace brevanox
