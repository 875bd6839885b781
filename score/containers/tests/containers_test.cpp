/*
 * Tests the packed record list and the findings list, including refused input and exhausted
 * memory. Records are generated from a size and a seed, so ExpectRecords can rebuild the expected
 * bytes and compare them along with offsets, lengths, addresses and pool size. Memory failures are
 * armed with plat::FailAllocationAfter and switched off with 0 before the results are checked, so
 * a failure never carries over into later steps.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "plat/memory.h"
#include "score/containers/containers.h"

namespace {

// Bytes count up from the seed modulo 256: size 8 with seed 200 gives 200 to 207, so a misplaced
// record shows up in the comparison.
std::vector<BYTE> Record(int size, BYTE seed)
{
    std::vector<BYTE> r(static_cast<size_t>(size));
    for (int i = 0; i < size; i++)
        r[size_t(i)] = BYTE(seed + i);
    return r;
}

// Checks the invariants and that record i holds bytes made from seeds[i].
void ExpectRecords(const CArrayTulv& list, const std::vector<std::pair<int, BYTE>>& expect)
{
    // These size checks are ASSERTs because the loop below indexes all the lists; a mismatch ends
    // the helper here.
    ASSERT_EQ(list.GetSize(), int(expect.size()));
    ASSERT_EQ(list.m_offsets.GetSize(), list.GetSize());
    ASSERT_EQ(list.m_lengths.GetSize(), list.GetSize());
    // The running sum demands records without gaps: sizes 16, 52 and 8 must start at 0, 16 and 68
    // and fill 76 bytes.
    int offset = 0;
    for (int i = 0; i < list.GetSize(); i++) {
        EXPECT_EQ(list.m_offsets.GetAt(i), offset) << i;
        EXPECT_EQ(list.GetLength(i), expect[size_t(i)].first) << i;
        // Compares addresses as well as bytes, so a pointer left over from before a pool move
        // fails.
        EXPECT_EQ(list.GetAt(i), list.m_pool.GetData() + offset) << i;
        auto want = Record(expect[size_t(i)].first, expect[size_t(i)].second);
        EXPECT_EQ(std::memcmp(list.GetAt(i), want.data(), want.size()), 0) << i;
        offset += expect[size_t(i)].first;
    }
    EXPECT_EQ(list.m_pool.GetSize(), offset);
}

TEST(ArrayTulv, AddsRecordsBackToBackAndKeepsThemAcrossGrowth)
{
    CArrayTulv list;
    std::vector<std::pair<int, BYTE>> expect = {{16, 1}, {52, 40}, {8, 200}};
    for (size_t i = 0; i < expect.size(); i++) {
        auto r = Record(expect[i].first, expect[i].second);
        EXPECT_EQ(list.Add(r.data(), int(r.size())), int(i));
    }
    EXPECT_EQ(list.m_offsets.GetAt(1), 16);
    // 16 + 52: the third record starts where the second ends.
    EXPECT_EQ(list.m_offsets.GetAt(2), 68);
    ExpectRecords(list, expect);

    // Force the pool to move many times; every record must still be right.
    for (int i = 0; i < 1000; i++) {
        // The pool ends at 76 + 1000 * 24 = 24076 bytes, well below the limit, so each add must
        // succeed.
        auto r = Record(24, BYTE(i));
        ASSERT_EQ(list.Add(r.data(), 24), 3 + i);
        expect.push_back({24, BYTE(i)});
    }
    ExpectRecords(list, expect);
}

TEST(ArrayTulv, AddOfItsOwnRecordCopiesItBeforeThePoolMoves)
{
    CArrayTulv list;
    auto r = Record(40, 9);
    list.Add(r.data(), 40);
    // The source lies in the pool that the call is growing. Reading it after a move would give
    // stale bytes, which the final comparison of all 201 records looks for.
    for (int i = 0; i < 200; i++)
        ASSERT_EQ(list.Add(list.GetAt(0), 40), i + 1);
    ExpectRecords(list, std::vector<std::pair<int, BYTE>>(201, {40, 9}));
}

TEST(ArrayTulv, RefusedAddsChangeNothing)
{
    CArrayTulv list;
    auto r = Record(16, 3);
    list.Add(r.data(), 16);
    // A size below one record byte or a missing record is invalid, and is
    // caught before any list is touched: the list stays usable.
    EXPECT_THROW(list.Add(r.data(), 0), CInvalidArgException);
    EXPECT_THROW(list.Add(r.data(), -5), CInvalidArgException);
    EXPECT_THROW(list.Add(nullptr, 4), CInvalidArgException);
    ExpectRecords(list, {{16, 3}});
    // Index 1 shows that the three rejected calls left no partial entry behind.
    EXPECT_EQ(list.Add(r.data(), 16), 1);
}

TEST(ArrayTulv, AddRefusesToPassTheSixteenBitPool)
{
    CArrayTulv list;
    std::vector<BYTE> big(60000, 7);
    ASSERT_EQ(list.Add(big.data(), 60000), 0);
    auto r = Record(24, 1);
    int n = 1;
    // 60000 + 231 * 24 = 65544 would pass 65535.
    while (list.Add(r.data(), 24) != -1)
        n++;
    // After the big record 5535 bytes remain, enough for 230 records of 24, so n ends at 231 and
    // the pool at 65520 bytes.
    EXPECT_EQ(n, 1 + (0xFFFF - 60000) / 24);
    EXPECT_LE(list.m_pool.GetSize(), 0xFFFF);
    EXPECT_EQ(list.GetSize(), n);
    // The records before the refusal are intact.
    EXPECT_EQ(std::memcmp(list.GetAt(n - 1), r.data(), 24), 0);
    // Record 1 starts at 60000, so record 230 starts at 60000 + 229 * 24 = 65496, close to the top
    // of the 16-bit range.
    EXPECT_EQ(list.m_offsets.GetAt(n - 1), 60000 + (n - 2) * 24);
    // One that still fits exactly is taken.
    int room = 0xFFFF - list.m_pool.GetSize();
    // The room is 15 bytes here; filling it reaches the limit exactly, and then even one more byte
    // is refused.
    ASSERT_GT(room, 0);
    std::vector<BYTE> tail(size_t(room), 5);
    EXPECT_EQ(list.Add(tail.data(), room), n);
    EXPECT_EQ(list.m_pool.GetSize(), 0xFFFF);
    EXPECT_EQ(list.Add(r.data(), 1), -1);
    // A single record of more than the limit is refused outright.
    CArrayTulv other;
    std::vector<BYTE> huge(70000, 1);
    EXPECT_EQ(other.Add(huge.data(), 70000), -1);
    EXPECT_EQ(other.GetSize(), 0);
    EXPECT_EQ(other.m_pool.GetSize(), 0);
}

TEST(ArrayTulv, AddOutOfMemoryLeavesTheListAsItWas)
{
    CArrayTulv list;
    auto r = Record(16, 1);
    list.Add(r.data(), 16);
    // Each round arms the failure with a different count. An Add may throw or get through, so the
    // checks only require the lists to agree with each other.
    for (int n = 1; n <= 4; n++) {
        plat::FailAllocationAfter(n);
        try {
            list.Add(r.data(), 16);
        } catch (const CMemoryException&) {
        }
        plat::FailAllocationAfter(0);
        ASSERT_EQ(list.m_offsets.GetSize(), list.GetSize()) << n;
        ASSERT_EQ(list.m_lengths.GetSize(), list.GetSize()) << n;
        // All records have 16 bytes, so bytes left in the pool by a failed add would break this
        // product.
        ASSERT_EQ(list.m_pool.GetSize(), 16 * list.GetSize()) << n;
    }
    // An ordinary add must still work after the failures and take the next free index.
    const int count = list.GetSize();
    EXPECT_EQ(list.Add(r.data(), 16), count);
}

// An index to remove and the size and seed pairs that must remain, in order.
struct RemoveCase {
    int index;
    std::vector<std::pair<int, BYTE>> left;
};

TEST(ArrayTulv, RemoveAtKeepsTheOrderOfTheRest)
{
    const std::vector<std::pair<int, BYTE>> start = {{16, 1}, {52, 40}, {8, 200}};
    // Covers the middle, first and last record, then the index just past the end and a negative
    // one, which must leave all three.
    const RemoveCase cases[] = {
        {1, {{16, 1}, {8, 200}}},
        {0, {{52, 40}, {8, 200}}},
        {2, {{16, 1}, {52, 40}}},
        {3, start},
        {-1, start},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        // A fresh list for each case, so removals do not add up.
        CArrayTulv list;
        for (auto [size, seed] : start) {
            auto r = Record(size, seed);
            list.Add(r.data(), size);
        }
        list.RemoveAt(c.index);
        // Also checks the closed gap: with index 1 removed, the 8-byte record moves from offset 68
        // to 16.
        ExpectRecords(list, c.left);
    }
}

TEST(ArrayTulv, RemoveAtOutOfMemoryKeepsEveryRecord)
{
    const std::vector<std::pair<int, BYTE>> start = {{16, 1}, {52, 40}, {8, 200}, {24, 9}};
    // Removal copies the remaining records one by one, so differing counts can interrupt it at
    // different points of the rebuild.
    for (int n = 1; n <= 6; n++) {
        SCOPED_TRACE(n);
        CArrayTulv list;
        for (auto [size, seed] : start) {
            auto r = Record(size, seed);
            list.Add(r.data(), size);
        }
        plat::FailAllocationAfter(n);
        // Records which of the two permitted results to expect: all four records after a throw, or
        // the three remaining ones after success. A partly removed list fails either way.
        bool threw = false;
        try {
            list.RemoveAt(1);
        } catch (const CMemoryException&) {
            threw = true;
        }
        plat::FailAllocationAfter(0);
        if (threw)
            ExpectRecords(list, start);
        else
            ExpectRecords(list, {{16, 1}, {8, 200}, {24, 9}});
    }
}

TEST(ArrayTulv, RemoveAllEmptiesEverything)
{
    CArrayTulv list;
    auto r = Record(8, 1);
    list.Add(r.data(), 8);
    list.RemoveAll();
    ExpectRecords(list, {});
    // The emptied list must be usable again, with indexes starting over at 0.
    EXPECT_EQ(list.Add(r.data(), 8), 0);
}

TEST(QuelmoError, DuplicatesAreListedOnce)
{
    static const char kText[] = "message";
    std::string same = "message"; // an equal text at another address
    CQuelmoError errors;
    // The first 0 is the new entry's index and the second means a skipped duplicate, so the count
    // has to tell them apart.
    EXPECT_EQ(errors.Add(kText, 1, 2, 3, 4, 1), 0);
    EXPECT_EQ(errors.Add(same.c_str(), 1, 2, 3, 4, 1), 0);
    EXPECT_EQ(errors.GetCount(), 1);
    // Another measure makes it another place, so the same text is listed again.
    EXPECT_EQ(errors.Add(kText, 1, 2, 3, 5, 1), 1);
    EXPECT_EQ(errors.Add("other", 1, 2, 3, 4, 1), 2);
    EXPECT_EQ(errors.GetCount(), 3);
    // Without skipping, duplicates are kept.
    EXPECT_EQ(errors.Add(kText, 1, 2, 3, 4, 0), 3);
    EXPECT_EQ(errors.GetCount(), 4);

    int page = -1, system = -1, part = -1, measure = -1;
    const char* text = nullptr;
    EXPECT_TRUE(errors.GetAt(1, page, system, part, measure, text));
    EXPECT_EQ(text, kText); // the pointer itself, not a copy
    EXPECT_EQ(page, 1);
    EXPECT_EQ(system, 2);
    EXPECT_EQ(part, 3);
    EXPECT_EQ(measure, 5);
    // With four entries, 4 is the first index past the end.
    EXPECT_THROW(errors.GetAt(4, page, system, part, measure, text), CInvalidArgException);
    EXPECT_THROW(errors.GetAt(-1, page, system, part, measure, text), CInvalidArgException);

    errors.Clear();
    EXPECT_EQ(errors.GetCount(), 0);
    // Clearing an already empty list must also work.
    errors.Clear();
    EXPECT_EQ(errors.GetCount(), 0);
}

TEST(QuelmoError, NullEntryAndOutOfMemory)
{
    CQuelmoError errors;
    // Stored straight into the public array, since Add never lists a null entry.
    errors.m_entries.Add(nullptr);
    // Marker values: if GetAt wrote to its outputs before failing, they would change.
    int page = 7, system = 7, part = 7, measure = 7;
    const char* text = "x";
    EXPECT_FALSE(errors.GetAt(0, page, system, part, measure, text));
    EXPECT_EQ(page, 7);
    EXPECT_STREQ(text, "x");
    // Drops the null entry so that the count below starts from zero.
    errors.m_entries.RemoveAll();

    // Makes the first allocation fail. The answer 0 would also be a valid index, so the count
    // confirms that nothing was listed.
    plat::FailAllocationAfter(1);
    EXPECT_EQ(errors.Add("lost", 0, 0, 0, 0, 1), 0);
    plat::FailAllocationAfter(0);
    EXPECT_EQ(errors.GetCount(), 0);
}

} // namespace
