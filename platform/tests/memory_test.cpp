/*
 * Checks the handle-based global memory calls: contents and lock count, the number of live blocks,
 * resizing, and an allocation made to fail on purpose. Each test frees the blocks it gets.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "plat/memory.h"

TEST(GlobalMemory, ZeroedStableAndCounted)
{
    // Taken as a baseline, so blocks that are alive already do not matter.
    size_t before = plat::GlobalBlockCount();
    HGLOBAL h = GlobalAlloc(GHND | GMEM_SHARE, 100);
    ASSERT_NE(h, nullptr);
    EXPECT_LT(plat::HandleId(h), 0x80000000u);
    EXPECT_EQ(GlobalSize(h), 100u);
    BYTE* p = static_cast<BYTE*>(GlobalLock(h));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(p[i], 0) << i;
    std::memset(p, 0x11, 100);
    // FALSE means that the last lock is gone, not that the call failed.
    EXPECT_TRUE(GlobalUnlock(h) == FALSE);
    EXPECT_EQ(GlobalLock(h), p); // the block never moves while it lives
    EXPECT_EQ(GlobalHandle(p), h);
    // The low byte is the lock count, 1 after the second GlobalLock.
    EXPECT_EQ(GlobalFlags(h) & 0xFF, 1u);
    GlobalUnlock(h);
    EXPECT_EQ(plat::GlobalBlockCount(), before + 1);
    EXPECT_EQ(GlobalFree(h), nullptr);
    EXPECT_EQ(plat::GlobalBlockCount(), before);
    EXPECT_EQ(GlobalFree(h), h); // unknown now
    EXPECT_EQ(GlobalLock(h), nullptr);
    EXPECT_EQ(GlobalSize(h), 0u);
}

TEST(GlobalMemory, ReAllocKeepsHandleAndData)
{
    HGLOBAL h = GlobalAlloc(GHND, 4);
    std::memcpy(GlobalLock(h), "abcd", 4);
    // A locked block may only move when the caller allows it.
    EXPECT_EQ(GlobalReAlloc(h, 1000, 0), nullptr);
    // The new bytes are zeroed and the handle stays the same, but the address may change, so it is
    // fetched again below.
    EXPECT_EQ(GlobalReAlloc(h, 1000, GMEM_MOVEABLE | GMEM_ZEROINIT), h);
    GlobalUnlock(h);
    BYTE* p = static_cast<BYTE*>(GlobalLock(h));
    EXPECT_EQ(std::memcmp(p, "abcd", 4), 0);
    EXPECT_EQ(p[999], 0);
    EXPECT_EQ(GlobalSize(h), 1000u);
    GlobalUnlock(h);
    GlobalFree(h);
}

TEST(GlobalMemory, FailureInjectionHitsTheNthAllocation)
{
    // Counts from this call and fails once: the third allocation returns null and the fourth works
    // again.
    plat::FailAllocationAfter(3);
    HGLOBAL a = GlobalAlloc(GHND, 1), b = GlobalAlloc(GHND, 1), c = GlobalAlloc(GHND, 1), d = GlobalAlloc(GHND, 1);
    EXPECT_NE(a, nullptr);
    EXPECT_NE(b, nullptr);
    EXPECT_EQ(c, nullptr);
    EXPECT_NE(d, nullptr);
    for (HGLOBAL h : {a, b, d})
        GlobalFree(h);
}
