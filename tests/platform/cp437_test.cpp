// Typed text reaches the game in its own character set.
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <string_view>

namespace brevanox {
namespace {

TEST(Cp437, PrintableAsciiAndTheUpperHalfMapAndNothingElse) {
    EXPECT_EQ(Cp437FromUnicode(U' '), ' ');
    EXPECT_EQ(Cp437FromUnicode(U'~'), '~');
    EXPECT_EQ(Cp437FromUnicode(0x00C7), 128);  // C cedilla, the first of the upper half
    EXPECT_EQ(Cp437FromUnicode(0x03A3), 228);  // the capital sigma the game prints
    EXPECT_EQ(Cp437FromUnicode(0x00A0), 255);
    EXPECT_FALSE(Cp437FromUnicode(0x007F));
    EXPECT_FALSE(Cp437FromUnicode(0x0009));
    EXPECT_FALSE(Cp437FromUnicode(0x20AC));  // the euro sign came after the code page
}

TEST(Cp437, Utf8IsDecodedOneCodePointAtATimeAndBrokenSequencesGiveTheReplacement) {
    const std::string_view text = "a\xc3\xa4\xe2\x82\xac\xf0\x9f\x99\x82";
    std::size_t at = 0;
    EXPECT_EQ(NextCodePoint(text, at), U'a');
    EXPECT_EQ(NextCodePoint(text, at), 0x00E4);
    EXPECT_EQ(NextCodePoint(text, at), 0x20AC);
    EXPECT_EQ(NextCodePoint(text, at), 0x1F642);
    EXPECT_EQ(at, text.size());
    at = 0;
    EXPECT_EQ(NextCodePoint("\xc3", at), 0xFFFD);  // cut short
    at = 0;
    EXPECT_EQ(NextCodePoint("\xff", at), 0xFFFD);
}

}  // namespace
}  // namespace brevanox
