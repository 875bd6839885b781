/*
 * Checks message boxes that are recorded instead of shown, and the clocks behind the time calls.
 * Boxes are answered at once and collected in a list that the test reads and clears. The clock
 * tests switch between real and controlled time and switch back when done, as the setting is
 * shared by the process.
 */
#include <gtest/gtest.h>

#include "plat/encoding.h"
#include "plat/msgbox.h"
#include "plat/time.h"

TEST(MessageBoxTest, RecordedNotBlockingAndAnsweredWithTheFirstButton)
{
    plat::SetAppName("Virlan");
    EXPECT_EQ(AfxMessageBox(plat::AnsiText("メモリが不足しています"), MB_OK | MB_SYSTEMMODAL), IDOK);
    EXPECT_EQ(MessageBox(nullptr, "q", "cap", MB_YESNO), IDYES);
    EXPECT_EQ(MessageBox(nullptr, "r", "cap", MB_RETRYCANCEL), IDRETRY);
    // Replaces the default answer, which would have been IDYES for these buttons.
    plat::test::SetMessageBoxReply(IDNO);
    EXPECT_EQ(MessageBox(nullptr, "s", nullptr, MB_YESNO), IDNO);

    auto boxes = plat::test::MessageBoxes();
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(plat::Cp932ToUtf8(boxes[0].text), "メモリが不足しています");
    EXPECT_EQ(boxes[0].caption, "Virlan");
    EXPECT_EQ(boxes[0].flags, MB_OK | MB_SYSTEMMODAL);
    // A null caption is recorded as an empty string.
    EXPECT_EQ(boxes[3].caption, "");
    plat::test::ClearMessageBoxes();
    EXPECT_TRUE(plat::test::MessageBoxes().empty());
}

TEST(Clock, TestClockMovesOnlyWhenAdvanced)
{
    plat::test::UseTestClock(true, 1000);
    EXPECT_EQ(timeGetTime(), 1000u);
    EXPECT_EQ(GetTickCount(), 1000u);
    plat::test::AdvanceTestClock(25);
    EXPECT_EQ(timeGetTime(), 1025u);
    // Sleep moves the test clock instead: 1025 + 2500 = 3525.
    Sleep(2500); // costs no real time
    EXPECT_EQ(timeGetTime(), 3525u);
    // Each reading now advances the clock; without this step the loop below would never end.
    plat::test::SetTestClockStep(1);
    DWORD start = timeGetTime();
    while (timeGetTime() - start < 100) {
        // a busy wait on the clock ends
    }
    plat::test::UseTestClock(false);
}

TEST(Clock, RealClockIsMonotonic)
{
    ULONGLONG a = plat::ClockMicros();
    Sleep(2);
    ULONGLONG b = plat::ClockMicros();
    EXPECT_GE(b - a, 1500u);
}

TEST(Clock, LocalTimeIsTheWallClockOrTheFixedOne)
{
    std::tm now{};
    ASSERT_TRUE(plat::LocalTimeNow(now));
    EXPECT_GE(now.tm_year + 1900, 2024);

    std::tm fixed{};
    // Years count from 1900 and months from 0, so this is 1 May 2024.
    fixed.tm_year = 124;
    fixed.tm_mon = 4;
    fixed.tm_mday = 1;
    fixed.tm_hour = 10;
    plat::test::SetLocalTime(&fixed);
    std::tm got{};
    ASSERT_TRUE(plat::LocalTimeNow(got));
    EXPECT_EQ(got.tm_year, 124);
    EXPECT_EQ(got.tm_mday, 1);
    EXPECT_EQ(got.tm_hour, 10);
    plat::test::SetLocalTime(nullptr);
    ASSERT_TRUE(plat::LocalTimeNow(got));
    EXPECT_GE(got.tm_year + 1900, 2024);
}
