// File-type icons of the shell.
#include <gtest/gtest.h>

#include "plat/shellapi.h"
#include "plat/surface.h"

TEST(ShellIcons, AnIconForATypeOfFileDrawnAtTheIconSize)
{
    // The icons alive beforehand are the baseline, so the test counts only its own.
    const int live = plat::test::LiveIconCount();
    SHFILEINFO sfi{};
    // Only the name counts with the attributes flag; without it the file must exist.
    EXPECT_EQ(SHGetFileInfo("*.wav", FILE_ATTRIBUTE_ARCHIVE, &sfi, sizeof sfi, SHGFI_ICON), 0u);
    EXPECT_EQ(sfi.hIcon, nullptr);
    ASSERT_NE(SHGetFileInfo("*.wav", FILE_ATTRIBUTE_ARCHIVE, &sfi, sizeof sfi,
                            SHGFI_ICON | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES),
              0u);
    ASSERT_NE(sfi.hIcon, nullptr);
    EXPECT_EQ(plat::test::LiveIconCount(), live + 1);
    // A structure size of 4 is too small for SHFILEINFO, so the call is refused.
    EXPECT_EQ(SHGetFileInfo("*.wav", 0, &sfi, 4, SHGFI_ICON | SHGFI_USEFILEATTRIBUTES), 0u);

    // Logged with its place and its own size; drawn 32 x 32 whatever that is.
    HDC rec = plat::CreateRecordingDC();
    // Two logical units make one pixel, so the position (20, 40) becomes (10, 20). The icon is not
    // scaled along: 10 + 32 = 42 and 20 + 32 = 52.
    SetMapMode(rec, MM_ANISOTROPIC);
    SetWindowExtEx(rec, 2, 2, nullptr);
    SetViewportExtEx(rec, 1, 1, nullptr);
    ASSERT_TRUE(DrawIcon(rec, 20, 40, sfi.hIcon));
    const auto& log = plat::GetRecords(rec);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].op, plat::DcOp::Image);
    EXPECT_EQ(log[0].rc.left, 10);
    EXPECT_EQ(log[0].rc.top, 20);
    EXPECT_EQ(log[0].rc.right, 42);
    EXPECT_EQ(log[0].rc.bottom, 52);
    // The icon's own size, 16 for a small one, although it is drawn 32 wide.
    EXPECT_EQ(log[0].pts[0].x, 16);
    DeleteDC(rec);

    HDC dc = plat::CreateImageDC(64, 64);
    ASSERT_TRUE(DrawIcon(dc, 10, 10, sfi.hIcon));
    int ink = 0, outside = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // Anything not white counts as drawn, since the picture starts out white.
            bool drawn = GetPixel(dc, x, y) != RGB(255, 255, 255);
            bool inside = x >= 10 && x < 42 && y >= 10 && y < 42;
            (inside ? ink : outside) += drawn;
        }
    EXPECT_GT(ink, 50);
    EXPECT_EQ(outside, 0);
    DeleteDC(dc);

    EXPECT_TRUE(DestroyIcon(sfi.hIcon));
    // The handle is dead after the first call, so a second one fails, and drawing with it below
    // leaves no record.
    EXPECT_FALSE(DestroyIcon(sfi.hIcon));
    HDC other = plat::CreateRecordingDC();
    EXPECT_FALSE(DrawIcon(other, 0, 0, sfi.hIcon));
    EXPECT_TRUE(plat::GetRecords(other).empty());
    DeleteDC(other);
    // Back at the baseline: the refused calls above left no icon behind.
    EXPECT_EQ(plat::test::LiveIconCount(), live);
}
