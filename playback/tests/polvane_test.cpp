// The playback sequence: tracks, blocks and timed steps.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "plat/encoding.h"
#include "plat/exceptions.h"
#include "plat/memory.h"
#include "plat/msgbox.h"
#include "playback/polvane.h"

namespace {

// Collects the ticks of one block in index order, so that a test can compare the whole order of
// its steps at once.
std::vector<DWORD> TicksOf(const CPolvane& seq, int t, int b)
{
    std::vector<DWORD> v;
    for (int i = 0; i < seq.GetStepCount(t, b); ++i)
        v.push_back(seq.GetStepTick(t, b, i));
    return v;
}

// One track of n filled blocks.
void OneTrack(CPolvane& seq, int nBlocks)
{
    // The count before the append is the index the new track gets, so the helper can be called
    // repeatedly to build several tracks.
    const int t = seq.GetTrackCount();
    ASSERT_EQ(seq.AddTrack(), t);
    // SetBlockCount only makes empty slots; NewBlockAt has to fill each one before steps can go
    // in. A failed ASSERT here leaves only the helper, and the calling test runs on.
    ASSERT_TRUE(seq.SetBlockCount(t, nBlocks));
    for (int b = 0; b < nBlocks; ++b)
        ASSERT_EQ(seq.NewBlockAt(t, b), b);
}

TEST(Polvane, NewSequenceAndStep)
{
    CPolvane seq;
    EXPECT_EQ(seq.GetResolution(), 96);
    EXPECT_EQ(seq.GetTrackCount(), 0);
    seq.SetResolution(480);
    EXPECT_EQ(seq.GetResolution(), 480);

    CPolvaneStep step;
    EXPECT_EQ(step.GetTick(), 0u);
    EXPECT_EQ(step.GetValue(), 0u);
    EXPECT_EQ(step.GetStatus(), 0);
    // The OR of the two bytes is 0 only if both are 0.
    EXPECT_EQ(step.GetData1() | step.GetData2(), 0);
    EXPECT_EQ(step.GetVarLength(), 0);
    EXPECT_EQ(step.GetVarData(), nullptr);
}

TEST(Polvane, InsertStepKeepsTimeOrderAndInsertionOrder)
{
    CPolvane seq;
    OneTrack(seq, 1);
    // Out of order on purpose, with 10 twice. 0x80000000 shows that ticks compare as unsigned:
    // taken as signed it would be negative and sort before 0.
    const DWORD ticks[] = {10, 5, 10, 0, 0x80000000u, 7};
    for (size_t k = 0; k < std::size(ticks); ++k) {
        // InsertStep returns the index it chose for the tick. The tick is stored at once because
        // later insertions are placed by the ticks already in the block.
        const int i = seq.InsertStep(0, 0, ticks[k]);
        ASSERT_GE(i, 0);
        seq.SetStepTick(0, 0, i, ticks[k]);
        seq.SetStepData1(0, 0, i, BYTE(k)); // the order of insertion
    }
    EXPECT_EQ(TicksOf(seq, 0, 0), (std::vector<DWORD>{0, 5, 7, 10, 10, 0x80000000u}));
    // Equal ticks keep their order of insertion: the 10 inserted at k = 0 stays before the one
    // from k = 2.
    EXPECT_EQ(seq.GetStepData1(0, 0, 3), 0); // the first 10
    EXPECT_EQ(seq.GetStepData1(0, 0, 4), 2);
    // AddStep appends whatever the tick.
    EXPECT_EQ(seq.AddStep(0, 0), 6);
    // The appended step has tick 0 yet stands after 0x80000000, so a caller of AddStep must keep
    // the time order itself.
    EXPECT_EQ(seq.GetStepTick(0, 0, 6), 0u);
}

TEST(Polvane, FlagsAndEndTickShareTheValue)
{
    // The flags are the top byte of the value and the end tick its low 24 bits, so each setter
    // must leave the other's bits alone.
    CPolvaneStep step;
    step.SetValue(0x20000123);
    // The flags are replaced, not merged: 0x20 or'ed with 0x40 would read back as 0x60.
    step.SetFlags(0x40);
    EXPECT_EQ(step.GetFlags(), 0x40);
    EXPECT_EQ(step.GetEndTick(), 0x123u);
    step.SetEndTick(0x200);
    EXPECT_EQ(step.GetFlags(), 0x40);
    EXPECT_EQ(step.GetEndTick(), 0x200u);
    EXPECT_EQ(step.GetValue(), 0x40000200u);
    // An end beyond 24 bits cannot reach the flags.
    step.SetEndTick(0x7F123456);
    // 0x7F123456 is cut to 0x123456, and the flag byte 0x40 stays on top.
    EXPECT_EQ(step.GetValue(), 0x40123456u);
}

TEST(Polvane, VariableData)
{
    CPolvaneStep step;
    // Length 0 with a null source succeeds and means no data; a null source with a real length is
    // refused further down.
    EXPECT_TRUE(step.SetVarData(0, nullptr));
    EXPECT_EQ(step.GetVarLength(), 0);
    EXPECT_EQ(step.GetVarData(), nullptr);

    const int32_t location[5] = {1, 2, 3, -40, 0x12345678};
    ASSERT_TRUE(step.SetVarData(20, location));
    EXPECT_EQ(step.GetVarLength(), 20);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(int32_t(step.GetVarDword(i)), location[i]) << i;
    // Indexes count elements of the size read, little-endian: word 9 is bytes 18 and 19, the upper
    // half of 0x12345678, and byte 19 is its top byte.
    EXPECT_EQ(step.GetVarWord(9), 0x1234);
    EXPECT_EQ(step.GetVarByte(19), 0x12);
    // Elements not all inside the data read 0 and are not written.
    EXPECT_EQ(step.GetVarDword(5), 0u);
    EXPECT_EQ(step.GetVarWord(10), 0u);
    EXPECT_EQ(step.GetVarByte(20), 0u);
    EXPECT_EQ(step.GetVarByte(-1), 0u);
    EXPECT_FALSE(step.SetVarDword(5, 1));
    EXPECT_FALSE(step.SetVarByte(-1, 1));
    // Word 1 is bytes 2 and 3, the upper half of dword 0, which held 1; hence 0xBEEF0001.
    EXPECT_TRUE(step.SetVarWord(1, 0xBEEF));
    EXPECT_EQ(step.GetVarDword(0), 0xBEEF0001u);

    // The length is one byte: longer data is refused and changes nothing.
    std::vector<BYTE> big(256, 7);
    // A byte cannot hold 256, so 255 is the longest data. The refusal must come before the old 20
    // bytes are given up.
    EXPECT_FALSE(step.SetVarData(256, big.data()));
    EXPECT_FALSE(step.AllocVarData(-1));
    EXPECT_EQ(step.GetVarLength(), 20);
    EXPECT_TRUE(step.SetVarData(255, big.data()));
    EXPECT_EQ(step.GetVarByte(254), 7);
    EXPECT_FALSE(step.SetVarData(4, nullptr));
    EXPECT_TRUE(step.AllocVarData(3));
    // A dword needs four bytes and only three exist, so this reads 0 for being out of range. The
    // word below does fit, so its 0 shows that the new buffer is cleared; the former contents
    // would give 0x0707.
    EXPECT_EQ(step.GetVarDword(0), 0u);
    EXPECT_EQ(step.GetVarWord(0), 0u);
    step.FreeVarData();
    EXPECT_EQ(step.GetVarLength(), 0);
}

TEST(Polvane, CopyIsDeep)
{
    CPolvaneStep a;
    a.SetTick(48);
    a.SetValue(0x80000060);
    a.SetStatus(0x91);
    a.SetData1(60);
    a.SetData2(100);
    const BYTE bytes[3] = {1, 2, 3};
    a.SetVarData(3, bytes);
    CPolvaneStep b;
    // Assigns to an existing step, so this goes through operator=, not the copy constructor.
    b = a;
    EXPECT_EQ(b.GetTick(), 48u);
    EXPECT_EQ(b.GetValue(), 0x80000060u);
    EXPECT_EQ(b.GetStatus(), 0x91);
    EXPECT_EQ(b.GetData1(), 60);
    EXPECT_EQ(b.GetData2(), 100);
    ASSERT_EQ(b.GetVarLength(), 3);
    EXPECT_NE(b.GetVarData(), a.GetVarData());
    b.SetVarByte(0, 9);
    EXPECT_EQ(a.GetVarByte(0), 1);
    // Assigning a step without data must also drop the data the target held.
    b = CPolvaneStep();
    EXPECT_EQ(b.GetVarLength(), 0);
}

TEST(Polvane, BlockSlots)
{
    CPolvane seq;
    ASSERT_EQ(seq.AddTrack(), 0);
    ASSERT_TRUE(seq.SetBlockCount(0, 3));
    EXPECT_EQ(seq.GetBlockCount(0), 3);
    // An empty slot: no steps, no length, nothing to add to.
    EXPECT_EQ(seq.GetBlock(0, 1), nullptr);
    EXPECT_EQ(seq.GetStepCount(0, 1), 0);
    EXPECT_EQ(seq.GetBlockLength(0, 1), 0);
    // Setting the length of an empty slot is ignored without an error: the block made there below
    // still starts with length 0.
    seq.SetBlockLength(0, 1, 5);
    EXPECT_EQ(seq.AddStep(0, 1), -1);
    EXPECT_EQ(seq.InsertStep(0, 1, 0), -1);
    EXPECT_THROW(seq.GetStep(0, 1, 0), CInvalidArgException);
    seq.RemoveAllSteps(0, 1);

    EXPECT_EQ(seq.NewBlockAt(0, 1), 1);
    EXPECT_EQ(seq.GetBlockLength(0, 1), 0);
    seq.SetBlockLength(0, 1, 384);
    EXPECT_EQ(seq.GetBlockLength(0, 1), 384);
    EXPECT_EQ(seq.AddStep(0, 1), 0);
    // A new block in a filled slot replaces it.
    EXPECT_EQ(seq.NewBlockAt(0, 1), 1);
    EXPECT_EQ(seq.GetStepCount(0, 1), 0);
    EXPECT_EQ(seq.GetBlockLength(0, 1), 0);

    EXPECT_EQ(seq.AddBlock(0), 3);
    EXPECT_NE(seq.GetBlock(0, 3), nullptr);
    // Shrinking cuts slots off the end, so the empty slot 0 and the filled slot 1 remain.
    EXPECT_TRUE(seq.SetBlockCount(0, 2));
    EXPECT_EQ(seq.GetBlockCount(0), 2);
    EXPECT_FALSE(seq.SetBlockCount(0, -1));
    EXPECT_EQ(seq.GetBlockCount(0), 2);
    // Slot 0 was empty, so a block found at index 0 afterwards proves that the later slots moved
    // down.
    seq.RemoveBlock(0, 0);
    EXPECT_EQ(seq.GetBlockCount(0), 1);
    EXPECT_NE(seq.GetBlock(0, 0), nullptr); // the former block 1
    seq.RemoveAllBlocks(0);
    EXPECT_EQ(seq.GetBlockCount(0), 0);
}

TEST(Polvane, IndexesOutsideTheArraysThrow)
{
    CPolvane seq;
    OneTrack(seq, 1);
    seq.AddStep(0, 0);
    EXPECT_THROW(seq.GetTrack(1), CInvalidArgException);
    EXPECT_THROW(seq.GetTrack(-1), CInvalidArgException);
    EXPECT_THROW(seq.GetBlock(0, 1), CInvalidArgException);
    EXPECT_THROW(seq.GetStep(0, 0, 1), CInvalidArgException);
    EXPECT_THROW(seq.GetStepStatus(0, 0, -1), CInvalidArgException);
    // NewBlockAt fills existing slots only; it does not grow the track, even for the index just
    // past the end.
    EXPECT_THROW(seq.NewBlockAt(0, 1), CInvalidArgException);
    EXPECT_THROW(seq.RemoveStep(0, 0, 1), CInvalidArgException);
    EXPECT_THROW(seq.RemoveTrack(2), CInvalidArgException);
    EXPECT_EQ(seq.GetStepCount(0, 0), 1);
}

TEST(Polvane, ForwardersReachTheStep)
{
    CPolvane seq;
    OneTrack(seq, 2);
    // Block 0 stays without steps, so a forwarder that mixed up its block index would fail.
    ASSERT_EQ(seq.AddStep(0, 1), 0);
    seq.SetStepStatus(0, 1, 0, 0x90);
    seq.SetStepData1(0, 1, 0, 64);
    seq.SetStepData2(0, 1, 0, 88);
    seq.SetStepTick(0, 1, 0, 96);
    // The whole value goes first, since it would overwrite the other two. Flags 0x80 and end tick
    // 144 (0x90) then turn 0x200000C0 into 0x80000090.
    seq.SetStepValue(0, 1, 0, 0x200000C0);
    seq.SetStepFlags(0, 1, 0, 0x80);
    seq.SetStepEndTick(0, 1, 0, 144);
    EXPECT_TRUE(seq.SetStepVarData(0, 1, 0, 20, nullptr) == FALSE);
    EXPECT_TRUE(seq.SetStepVarData(0, 1, 0, 0, nullptr));
    const int32_t loc[5] = {0, 1, 2, 3, 4};
    EXPECT_TRUE(seq.SetStepVarData(0, 1, 0, 20, loc));
    // The three writes touch separate bytes (16 to 19, 0 and 1, and 4), so each can be read back
    // unchanged.
    EXPECT_TRUE(seq.SetStepVarDword(0, 1, 0, 4, 44));
    EXPECT_TRUE(seq.SetStepVarWord(0, 1, 0, 0, 0x0A0B));
    EXPECT_TRUE(seq.SetStepVarByte(0, 1, 0, 4, 9));
    const CPolvaneStep& step = *seq.GetStep(0, 1, 0);
    EXPECT_EQ(seq.GetStepStatus(0, 1, 0), 0x90);
    EXPECT_EQ(seq.GetStepData1(0, 1, 0), 64);
    EXPECT_EQ(seq.GetStepData2(0, 1, 0), 88);
    EXPECT_EQ(seq.GetStepTick(0, 1, 0), 96u);
    EXPECT_EQ(seq.GetStepValue(0, 1, 0), 0x80000090u);
    EXPECT_EQ(seq.GetStepFlags(0, 1, 0), 0x80);
    EXPECT_EQ(seq.GetStepEndTick(0, 1, 0), 144u);
    EXPECT_EQ(seq.GetStepVarLength(0, 1, 0), 20);
    EXPECT_EQ(seq.GetStepVarData(0, 1, 0), step.GetVarData());
    EXPECT_EQ(seq.GetStepVarDword(0, 1, 0, 4), 44u);
    EXPECT_EQ(seq.GetStepVarWord(0, 1, 0, 0), 0x0A0B);
    EXPECT_EQ(seq.GetStepVarByte(0, 1, 0, 4), 9);
    seq.RemoveStep(0, 1, 0);
    EXPECT_EQ(seq.GetStepCount(0, 1), 0);
}

TEST(Polvane, OutOfMemoryLeavesTheSequenceAsItWas)
{
    const char* pszNoMemory = AnsiText("メモリが足りません。");
    CPolvane seq;
    OneTrack(seq, 1);
    seq.AddStep(0, 0);
    struct Case {
        const char* what;
        std::function<int()> op;
        UINT nType;
    };
    // Filled before any failure is armed, so that in the copy case only the assignment itself can
    // run out of memory.
    CPolvaneStep copy;
    const BYTE two[2] = {1, 2};
    copy.SetVarData(2, two);
    // Each operation returns -1 on failure, with BOOL results mapped to fit. The new block case
    // aims at a filled slot: the old block and its step must survive when the replacement cannot
    // be allocated.
    const Case cases[] = {
        {"track", [&] { return seq.AddTrack(); }, MB_OK},
        {"block", [&] { return seq.AddBlock(0); }, MB_OK},
        {"new block", [&] { return seq.NewBlockAt(0, 0); }, MB_OK},
        {"block count", [&] { return seq.SetBlockCount(0, 40) ? 0 : -1; }, MB_OK},
        {"step", [&] { return seq.AddStep(0, 0); }, MB_OK},
        {"inserted step", [&] { return seq.InsertStep(0, 0, 5); }, MB_OK},
        {"variable data", [&] { return seq.SetStepVarData(0, 0, 0, 2, two) ? 0 : -1; }, MB_SYSTEMMODAL},
        {"step copy", [&] {
             *seq.GetStep(0, 0, 0) = copy;
             // An assignment reports no failure, so the length that arrived tells whether the data
             // was copied.
             return seq.GetStepVarLength(0, 0, 0) == 2 ? 0 : -1;
         },
         MB_SYSTEMMODAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plat::test::ClearMessageBoxes();
        // Armed right before the operation and lifted right after it, so that the checks below can
        // allocate.
        plat::FailAllocationAfter(1);
        EXPECT_EQ(c.op(), -1);
        plat::FailAllocationAfter(0);
        const auto boxes = plat::test::MessageBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, pszNoMemory);
        EXPECT_EQ(boxes[0].flags, c.nType);
        // All cases share one sequence, so these checks also guarantee the next case its starting
        // state of one track, one block and one step without data.
        EXPECT_EQ(seq.GetTrackCount(), 1);
        EXPECT_EQ(seq.GetBlockCount(0), 1);
        EXPECT_EQ(seq.GetStepCount(0, 0), 1);
        EXPECT_NE(seq.GetBlock(0, 0), nullptr);
        EXPECT_EQ(seq.GetStepVarLength(0, 0, 0), 0);
    }
}

TEST(Polvane, RemovalEmptiesEverything)
{
    CPolvane seq;
    for (int t = 0; t < 3; ++t) {
        OneTrack(seq, 4);
        // AddStep's result serves as the step index, giving every block three steps with 20 bytes
        // of data each.
        for (int b = 0; b < 4; ++b)
            for (int k = 0; k < 3; ++k)
                seq.SetStepVarData(t, b, seq.AddStep(t, b), 20, std::vector<BYTE>(20, 1).data());
    }
    seq.RemoveTrack(1);
    EXPECT_EQ(seq.GetTrackCount(), 2);
    seq.RemoveAllSteps(0, 2);
    EXPECT_EQ(seq.GetStepCount(0, 2), 0);
    // The two tracks left still hold steps with variable data, so this removes filled blocks along
    // with one already emptied.
    seq.RemoveAllTracks();
    EXPECT_EQ(seq.GetTrackCount(), 0);
}

} // namespace
