/*
 * Checks the conversion between UTF-8 and CP932 in both directions, including what becomes of
 * bytes or characters that have no counterpart, and which bytes start a two-byte character.
 */
#include <gtest/gtest.h>

#include "plat/encoding.h"

TEST(Encoding, Cp932AndUtf8RoundTrip)
{
    const char* utf8 = "楽譜記述ファイル";
    const std::string cp932 = "\x8a\x79\x95\x88\x8b\x4c\x8f\x71\x83\x74\x83\x40\x83\x43\x83\x8b";
    bool ok = false;
    EXPECT_EQ(plat::Utf8ToCp932(utf8, &ok), cp932);
    EXPECT_TRUE(ok);
    EXPECT_EQ(plat::Cp932ToUtf8(cp932), utf8);
    EXPECT_STREQ(plat::AnsiText(utf8), cp932.c_str());
    // Comparing two char pointers compares addresses, so the same text must give the same stored
    // string both times.
    EXPECT_EQ(plat::AnsiText(utf8), plat::AnsiText(utf8)); // kept once
}

TEST(Encoding, BadBytesBecomeReplacementCharacters)
{
    // A lone lead byte at the end and an undefined single byte (0xA0 is not CP932).
    EXPECT_EQ(plat::Cp932ToUtf8("a\x82"), "a\xEF\xBF\xBD");
    EXPECT_EQ(plat::Cp932ToUtf8("\xA0z"), "\xEF\xBF\xBDz");
    EXPECT_EQ(plat::Cp932ToUtf8(std::string_view("x\0y", 3)), std::string("x\0y", 3));
    bool ok = true;
    // The literal is split because a hex escape would otherwise take the following b as one more
    // digit.
    EXPECT_EQ(plat::Utf8ToCp932("a\xF0\x9F\x8E\xB5" "b", &ok), "a?b"); // no CP932 form
    EXPECT_FALSE(ok);
    EXPECT_EQ(plat::Utf8ToCp932("\xFF", &ok), "?");
}

TEST(Encoding, HalfWidthKanaAndLeadBytes)
{
    EXPECT_EQ(plat::Cp932ToUtf8("\xB1"), "ｱ");
    EXPECT_TRUE(plat::IsDBCSLeadByte(0x81));
    EXPECT_TRUE(plat::IsDBCSLeadByte(0xFC));
    EXPECT_FALSE(plat::IsDBCSLeadByte(0xB1));
    EXPECT_FALSE(plat::IsDBCSLeadByte('a'));
}
