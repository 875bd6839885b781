/*
 * Exercises the array classes and the string class at their edges: bad indexes, growth, failed
 * allocation and ownership. Failures are provoked by an allocation hook that is armed just before
 * the call under test. After each one the test checks that the container still holds what it held
 * before. Ownership is followed through objects that count themselves while they live.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "plat/collections.h"
#include "plat/memory.h"

TEST(Collections, OutOfRangeAccessThrowsInvalidArg)
{
    CByteArray b;
    b.SetSize(2);
    CObArray o;
    o.Add(nullptr);
    CStringArray s;
    COwningArray<CString> owned;
    owned.Add(std::make_unique<CString>("x"));
    // Wrapping the calls lets one loop check each of them separately. RemoveAt(1, 2) starts inside
    // the two elements but would end at 3. The owning array refuses an insert beyond its end,
    // unlike the value arrays, which grow.
    const std::function<void()> bad[] = {
        [&] { b.GetAt(2); },        [&] { b.GetAt(-1); },        [&] { b.SetAt(5, 1); },
        [&] { b.RemoveAt(1, 2); },  [&] { b.SetSize(-1); },      [&] { o.GetAt(1); },
        [&] { s.GetAt(0); },        [&] { owned.GetAt(1); },     [&] { owned.RemoveAt(-1); },
        [&] { owned.InsertAt(2, std::make_unique<CString>()); }, [&] { CString("ab").GetAt(2); },
    };
    for (size_t i = 0; i < std::size(bad); ++i)
        EXPECT_THROW(bad[i](), CInvalidArgException) << "case " << i;
}

TEST(Collections, InsertPastTheEndGrowsAndNewElementsAreZero)
{
    CDWordArray a;
    // On an empty array this fills 0 to 2 with zeros and puts 9 at 3 and 4. After 7 goes in at 1,
    // removing two from the front leaves 0, 0, 9, 9.
    a.InsertAt(3, 9, 2);
    ASSERT_EQ(a.GetSize(), 5);
    EXPECT_EQ(a[0], 0u);
    EXPECT_EQ(a[3], 9u);
    EXPECT_EQ(a[4], 9u);
    a.InsertAt(1, 7);
    EXPECT_EQ(a[1], 7u);
    EXPECT_EQ(a.GetSize(), 6);
    a.RemoveAt(0, 2);
    EXPECT_EQ(a[0], 0u);
    EXPECT_EQ(a.GetSize(), 4);
    a.SetAtGrow(9, 1);
    EXPECT_EQ(a.GetSize(), 10);
}

TEST(Collections, GrowthUnderInjectedFailureThrowsMemoryAndKeepsContents)
{
    CWordArray a;
    a.Add(1);
    // Gives up spare capacity so that the next Add has to allocate. With room to spare the armed
    // failure would not be met.
    a.FreeExtra();
    plat::FailAllocationAfter(1);
    EXPECT_THROW(a.Add(2), CMemoryException);
    EXPECT_EQ(a.GetSize(), 1);
    EXPECT_EQ(a[0], 1);
    a.Add(2); // injection fired once
    EXPECT_EQ(a.GetSize(), 2);
}

namespace {
// Adds one to the caller's counter while alive, so the counter must outlive the object.
struct Tracked {
    explicit Tracked(int* c) : count(c) { ++*count; }
    ~Tracked() { --*count; }
    int* count;
};
} // namespace

TEST(Collections, OwningArrayDeletesWhatItRemoves)
{
    int live = 0;
    {
        COwningArray<Tracked> a;
        for (int i = 0; i < 4; ++i)
            a.Add(std::make_unique<Tracked>(&live));
        EXPECT_EQ(live, 4);
        a.RemoveAt(1);
        EXPECT_EQ(live, 3);
        // Detaching hands the object to the caller: the array shrinks to 2 while 3 objects stay
        // alive. That is why one is left after RemoveAll.
        std::unique_ptr<Tracked> kept = a.DetachAt(0);
        EXPECT_EQ(live, 3);
        EXPECT_EQ(a.GetSize(), 2);
        EXPECT_EQ(a.Find(2), nullptr);
        a.RemoveAll();
        EXPECT_EQ(live, 1);
    }
    EXPECT_EQ(live, 0);
}

TEST(Collections, OwningArrayReserveRefusedLeavesTheList)
{
    int live = 0;
    COwningArray<Tracked> a;
    a.Add(std::make_unique<Tracked>(&live));
    // A negative or zero request must pass without throwing and leave the list as it is.
    a.Reserve(-1);
    a.Reserve(0);
    plat::FailAllocationAfter(1);
    EXPECT_THROW(a.Reserve(1000), CMemoryException);
    plat::FailAllocationAfter(0);
    EXPECT_EQ(a.GetSize(), 1);
    a.Reserve(3);
    for (int i = 0; i < 2; ++i)
        a.Add(std::make_unique<Tracked>(&live));
    EXPECT_EQ(a.GetSize(), 3);
    EXPECT_EQ(live, 3);
}

TEST(CStringTest, FormatAndEditing)
{
    CString s;
    s.Format("Program %d", 12);
    EXPECT_EQ(s, "Program 12");
    s.AppendFormat("/%s", "x");
    EXPECT_STREQ(s, "Program 12/x");
    EXPECT_EQ(s.Left(3), "Pro");
    EXPECT_EQ(s.Right(2), "/x");
    EXPECT_EQ(s.Mid(8, 2), "12");
    EXPECT_EQ(s.Find("12"), 8);
    EXPECT_EQ(CString("abc").CompareNoCase("ABC"), 0);
    CString t("  pad  ");
    EXPECT_EQ(t.Trim(), "pad");
    char* p = t.GetBuffer(10);
    std::strcpy(p, "new");
    // Needed after writing straight into the buffer, so that the length is taken from the new
    // terminator.
    t.ReleaseBuffer();
    EXPECT_EQ(t.GetLength(), 3);
}

TEST(CStringTest, CaseFoldingSkipsDoubleByteTrailBytes)
{
    // 0x83 0x61 is one CP932 character whose trail byte is 'a'.
    CString s("\x83" "a" "b");
    s.MakeUpper();
    // Only the single-byte 'b' changes. The literal is split because a hex escape would take the
    // following letter as one more digit.
    EXPECT_EQ(s, "\x83" "aB");
}
