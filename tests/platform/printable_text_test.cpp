/*
 * Runs PrintableText over a table of inputs and compares the exact output: control bytes and bytes
 * outside well-formed UTF-8 become \xHH in capitals, a backslash is doubled, readable UTF-8 stays.
 */
#include "platform/printable_text.h"

#include <gtest/gtest.h>

namespace brevanox {
namespace {

TEST(PrintableText, EscapesWhatATerminalWouldActOn) {
    struct Case {
        std::string in;
        std::string out;
    };
    // The null case passes its length, 7, since a bare literal would end at the null byte.
    const Case cases[] = {
        {"1.4.0", "1.4.0"},
        {"\x1b]0;owned\x07", "\\x1B]0;owned\\x07"},
        {"a\nb\rc\td", "a\\x0Ab\\x0Dc\\x09d"},
        {std::string("nul\0end", 7), "nul\\x00end"},
        {"del\x7f", "del\\x7F"},
        {"back\\slash", "back\\\\slash"},
        {"caf\xc3\xa9 \xe2\x9c\x93", "caf\xc3\xa9 \xe2\x9c\x93"},  // UTF-8 stays readable
        {"\xc2\x9b"
         "31m",
         "\\xC2\\x9B31m"},           // the C1 escape, U+009B
        {"\xff\xfe", "\\xFF\\xFE"},  // not UTF-8
        {"\xe2\x9c", "\\xE2\\x9C"},  // cut short
        {"\xc0\xaf", "\\xC0\\xAF"},  // overlong
    };
    for (const Case& c : cases) EXPECT_EQ(PrintableText(c.in), c.out) << c.out;
}

}  // namespace
}  // namespace brevanox
