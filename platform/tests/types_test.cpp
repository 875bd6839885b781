/*
 * Checks the sizes of the basic Windows types, the packing of colours and words, and the round
 * trip of ids through handles.
 */
#include <gtest/gtest.h>

#include "plat/types.h"

TEST(Types, WidthsStayThirtyTwoBitOnThisBuild)
{
    static_assert(sizeof(LONG) == 4 && sizeof(DWORD) == 4 && sizeof(BOOL) == 4 && sizeof(UINT) == 4);
    static_assert(sizeof(WORD) == 2 && sizeof(BYTE) == 1 && sizeof(COLORREF) == 4);
    EXPECT_EQ(sizeof(RECT), 16u);
    EXPECT_EQ(sizeof(POINT), 8u);
    EXPECT_EQ(sizeof(SIZE), 8u);
    // Five LONGs, eight single bytes and a face name of 32 characters: 20 + 8 + 32 = 60.
    EXPECT_EQ(sizeof(LOGFONT), 60u);
}

TEST(Types, ColourAndWordPacking)
{
    // Red goes in the lowest byte: 0x12 | 0x34 << 8 | 0x56 << 16.
    EXPECT_EQ(RGB(0x12, 0x34, 0x56), 0x00563412u);
    EXPECT_EQ(GetRValue(0x00563412u), 0x12);
    EXPECT_EQ(GetGValue(0x00563412u), 0x34);
    EXPECT_EQ(GetBValue(0x00563412u), 0x56);
    EXPECT_EQ(MAKELONG(0x1234, 0xFFFF), LONG(0xFFFF1234u));
    EXPECT_EQ(LOWORD(0xFFFF1234u), 0x1234);
    EXPECT_EQ(HIWORD(0xFFFF1234u), 0xFFFF);
}

TEST(Types, HandlesCarrySmallIds)
{
    HGLOBAL h = plat::MakeHandle<HGLOBAL>(0x12345);
    EXPECT_EQ(plat::HandleId(h), 0x12345u);
    EXPECT_EQ(plat::HandleId(HGLOBAL(nullptr)), 0u);
}
