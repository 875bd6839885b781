/*
 * Checks how play and record objects store MIDI packets: byte layout, links between blocks,
 * closing, append modes, play table sections and refused operations. An appended packet is written
 * where hpStockBottom points, over the old terminator, and a new terminator follows it. When a
 * block is full, the terminator left in it carries the number of the next block, and the walking
 * methods follow that number. The tests read the store back as raw bytes or through WalkDeltas.
 * Several also count message boxes exactly, so adding a failing call to such a test shifts the
 * indices it checks.
 */
#include "midimgr_fixture.h"
#include "plat/encoding.h"
#include "plat/memory.h"
#include "plat/msgbox.h"

using namespace pexatest;

namespace {

std::vector<BYTE> Bytes(const BYTE* p, size_t n) { return std::vector<BYTE>(p, p + n); }

TEST(PacketLayout, HeadAndEventBytes)
{
    // The head dword holds the delta in its low 28 bits and the status in the top four. Status 0xA
    // over delta 0x0ABCDEF gives 0xA0ABCDEF, stored low byte first as EF CD AB A0.
    tagMIDI_DATAPACK p{};
    p.Data_Deltatime = 0x0ABCDEF;
    p.Data_Status = 0x8 | 0x2; // long, sync
    p.Data_Event = 0x01643C90;
    BYTE raw[8];
    std::memcpy(raw, &p, 8);
    EXPECT_EQ(Bytes(raw, 8), (std::vector<BYTE>{0xEF, 0xCD, 0xAB, 0xA0, 0x90, 0x3C, 0x64, 0x01}));
    EXPECT_EQ(LoadDword(raw), MDP_LONG | MDP_SYNC | 0x0ABCDEF);
    EXPECT_EQ(sizeof(tagPRIVATE_VARIETY1), 8u);
    EXPECT_EQ(offsetof(tagPRIVATE_VARIETY1, bRecVelocity), 4u);
}

// Pins exact offsets, since a packet's size depends on the object's grow size and flags: 8 bytes
// of head and event, the grow bytes, 8 more with variety 1, then 4 for variety 2.
TEST_F(MidiManager, StoredPacketsAreLaidOutAsTheFormatSays)
{
    // Grow 24 with variety 1: 8 + 24 + 8 + 4 = 44 bytes.
    CGolvinData* o = Make('P', 24, 1);
    BYTE grow[24];
    for (int i = 0; i < 24; i++)
        grow[i] = BYTE(0xA0 + i);
    tagMIDI_DATAPACK p = Short(5, 0x90, 0x3C, 0x64, 1, MDP_STEPSTOP);
    ASSERT_EQ(o->AppendPacket(&p, nullptr, nullptr, grow, 1, 1), 0);
    // The private part is what follows the grow bytes: 8 for variety 1 plus 4 for variety 2.
    // Without variety 1 it is 4, as the 'W' object below shows.
    EXPECT_EQ(o->wPrivateSize, 12);
    const BYTE* b = o->FirstPacket();
    std::vector<BYTE> want = {0x05, 0x00, 0x00, 0x40, 0x90, 0x3C, 0x64, 0x01};
    want.insert(want.end(), grow, grow + 24);
    // Variety 1 starts with a copy of the packet's head, and bRecVelocity at offset 4 starts as
    // 0xFF.
    want.insert(want.end(), {0x05, 0x00, 0x00, 0x40, 0xFF, 0x00, 0x00, 0x00}); // variety 1
    want.insert(want.end(), {0x00, 0x00, 0x00, 0x00});                         // variety 2
    // The second dword of a terminator is its link; it stays 0xFFFFFFFF while no block follows.
    want.insert(want.end(), {0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF}); // terminator
    EXPECT_EQ(Bytes(b, want.size()), want);
    // The bottom points at the terminator, not past it, so the second packet starts at offset 44
    // and replaces those bytes.
    EXPECT_EQ(o->hpStockBottom, b + 44);
    ASSERT_EQ(Append(o, Short(0, 0x80, 0x3C)), 0);
    EXPECT_EQ(LoadDword(b + 44 + 4), 0x3C80u);
    EXPECT_EQ(std::vector<BYTE>(b + 44 + 8, b + 44 + 32), std::vector<BYTE>(24, 0)); // no grow given

    // Grow 0 without variety 1: 12 bytes; a long packet of two dwords: 20.
    CGolvinData* w = Make('W');
    EXPECT_EQ(w->wPrivateSize, 4);
    ASSERT_EQ(Append(w, Short(0, 0x90, 0x40, 0x50)), 0);
    EXPECT_EQ(w->hpStockBottom - w->FirstPacket(), 12);
    struct {
        tagMIDI_DATAPACK head;
        DWORD events[2];
    } longPacket{Short(3, 0, 0, 0, 0, MDP_LONG), {0x000051FF, 600000}};
    // In a long packet the second dword is the count of event dwords that follow, not an event.
    // Two events make 8 + 2 * 4 + 4 = 20 bytes.
    longPacket.head.Data_Event = 2;
    ASSERT_EQ(w->AppendPacket(&longPacket.head, nullptr, nullptr, nullptr, 1, 1), 0);
    EXPECT_EQ(w->hpStockBottom - w->FirstPacket(), 12 + 20);
    // The first 12 skips the short packet; the second skips the head, the count and the first
    // event, which leads to the second event.
    EXPECT_EQ(LoadDword(w->FirstPacket() + 12 + 12), 600000u);
    EXPECT_EQ(std::string(w->m_szName, 4), "Wlay");
    // A record object has only a placeholder name until SetRecFormat names it "Rec.".
    EXPECT_EQ(std::string(Make('R')->m_szName, 4), "----");
}

// AppendPacket writes to the packet it is given, so a caller that reuses one finds its head
// changed.
TEST_F(MidiManager, TheReservedBitIsClearedInTheStoreAndInTheCallersPacket)
{
    CGolvinData* o = Make();
    tagMIDI_DATAPACK p = Short(7, 0x90, 60, 100, 0, MDP_RESERVED | MDP_SYNC);
    ASSERT_EQ(o->AppendPacket(&p, nullptr, nullptr, nullptr, 1, 1), 0);
    DWORD head;
    std::memcpy(&head, &p, 4);
    EXPECT_EQ(head, MDP_SYNC | 7);
    EXPECT_EQ(LoadDword(o->FirstPacket()), MDP_SYNC | 7);
}

TEST_F(MidiManager, PacketsCrossBlocksThroughTheTerminatorsLink)
{
    // A fourth packet would need 48 bytes plus 8 for the terminator, so seven packets spread over
    // the blocks as 3, 3 and 1.
    clock->SetPlayBlockSize(64); // 48 usable: three 12-byte packets and a terminator
    CGolvinData* o = Make();
    for (DWORD i = 0; i < 7; i++)
        ASSERT_EQ(Append(o, Short(i, 0x90, BYTE(60 + i), 100)), 0);
    ASSERT_EQ(o->GetBlockCount(), 3);
    const CGolvinMemBlock* b0 = o->GetBlock(0);
    EXPECT_EQ(LoadDword(b0->m_hpTop + 36), kTerminator);
    EXPECT_EQ(LoadDword(b0->m_hpTop + 40), 1u); // links to block 1
    // The check size ends at the link dword: 36 bytes of packets plus the terminator's first
    // dword.
    EXPECT_EQ(b0->dwCheckSize, 40u);
    EXPECT_EQ(o->LinkTarget(1), o->GetBlock(1)->m_hpTop);
    EXPECT_EQ(o->hpStockBottom, o->GetBlock(2)->m_hpTop + 12);
    EXPECT_EQ(WalkDeltas(o), (std::vector<DWORD>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(o->BlockOf(o->GetBlock(1)->m_hpTop + 20), 1);
    // Offset 48 is one past the usable bytes and belongs to no block, even though the block was
    // set to 64.
    EXPECT_EQ(o->BlockOf(o->GetBlock(1)->m_hpTop + 48), -1);

    // The play table's one section spans every block.
    tagPTTBL_ENTRY* s = o->GetSection(0);
    // A section keeps packet numbers, block numbers and addresses for both its ends. Index 1 is
    // the start of the last packet itself, here packet 6 at the top of block 2, not the position
    // after it.
    EXPECT_EQ(s->dwNo[0], 0u);
    EXPECT_EQ(s->dwNo[1], 6u);
    EXPECT_EQ(s->nBlockNo[1], 2);
    EXPECT_EQ(s->hpPoint[1], o->GetBlock(2)->m_hpTop);
}

// A reader can catch up with the writer. NextPacket then returns null but leaves the terminator's
// address in boundary, and Resume tries again from there.
TEST_F(MidiManager, AWalkThatReachedTheEndGoesOnWithLaterPackets)
{
    clock->SetPlayBlockSize(64);
    CGolvinData* o = Make();
    ASSERT_EQ(Append(o, Short(1, 0x90, 60, 100)), 0);
    BYTE* boundary = nullptr;
    BYTE* first = o->FirstPacket();
    // Null here means nothing more yet, not the end of the piece; boundary is what lets the walk
    // go on.
    EXPECT_EQ(o->NextPacket(first, boundary), nullptr);
    EXPECT_EQ(boundary, first + 12);
    EXPECT_EQ(o->Resume(boundary), nullptr);
    // The next packet is written over that very terminator.
    ASSERT_EQ(Append(o, Short(2, 0x90, 62, 100)), 0);
    BYTE* p = o->Resume(boundary);
    EXPECT_EQ(p, first + 12);
    // A successful Resume clears boundary, so a non-null boundary marks a walk that is waiting.
    EXPECT_EQ(boundary, nullptr);
    ASSERT_EQ(Append(o, Short(3, 0x90, 64, 100)), 0);
    p = o->NextPacket(p, boundary);
    ASSERT_EQ(p, first + 24);
    EXPECT_EQ(o->NextPacket(p, boundary), nullptr);
    // The block now holds 36 bytes of packets, so this terminator stays in place and gets a link
    // instead of being overwritten.
    EXPECT_EQ(boundary, first + 36);
    // The one after goes into a new block: the walk follows the link.
    ASSERT_EQ(Append(o, Short(4, 0x90, 65, 100)), 0);
    p = o->Resume(boundary);
    ASSERT_EQ(p, o->GetBlock(1)->m_hpTop);
    EXPECT_EQ(LoadDword(p) & MDP_DELTA, 4u);
}

// Status follows the contents: building while open, stopped as well once a packet is stored, and
// stopped alone after the end packet.
TEST_F(MidiManager, ClosingWithTheEndPacket)
{
    CGolvinData* o = Make();
    EXPECT_EQ(o->GetStatus(), GOS_BUILDING);
    ASSERT_EQ(Append(o, Short(0, 0x90, 60, 100)), 0);
    EXPECT_EQ(o->GetStatus(), GOS_BUILDING | GOS_STOPPED);
    // Appending the end packet returns its kind rather than 0, so callers must not take every
    // nonzero result for a failure.
    EXPECT_EQ(Append(o, End()), MDK_END);
    EXPECT_TRUE(o->m_bClosed);
    // With no bottom left, a walk over a closed store has to stop at the end packet, as WalkDeltas
    // does.
    EXPECT_EQ(o->hpStockBottom, nullptr);
    EXPECT_EQ(o->GetStatus(), GOS_STOPPED);
    EXPECT_EQ(o->GetPacketNum(), 2u);
    EXPECT_EQ(Append(o, Short(0, 0x90, 60, 100)), -1);
    // A second end packet has a result of its own, distinct from the -1 for other packets, and is
    // not counted.
    EXPECT_EQ(Append(o, End()), MDK_ENDCLOSED);
    EXPECT_EQ(o->GetPacketNum(), 2u);
    // No block is added and no copy succeeds after closing.
    EXPECT_EQ(o->AddBlock(o->FirstPacket() + 4), nullptr);
    BYTE x = 0;
    EXPECT_EQ(o->CopyBounded(o->FirstPacket(), &x, 1), 0);
    auto boxes = plat::test::MessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    // The text says that access to memory failed, with an error number.
    EXPECT_EQ(plat::Cp932ToUtf8(boxes[0].text), "メモリへのアクセスに失敗しました。（ ｴﾗｰ No 0004 ）");
    EXPECT_EQ(boxes[0].caption, "Golvin32 ver 5.00 14");
    EXPECT_EQ(boxes[0].flags, MB_SYSTEMMODAL);

    // A store of only the end packet loses its stopped bit.
    CGolvinData* e = Make();
    EXPECT_EQ(Append(e, End()), MDK_END);
    EXPECT_EQ(e->GetStatus(), 0u);
}

// Mode 1 extends the last section, mode 2 gives each copy a new section, and mode 0 stores the
// packet without touching the table.
TEST_F(MidiManager, ModesAndCopies)
{
    CGolvinData* o = Make();
    DWORD first = 99, last = 99;
    tagMIDI_DATAPACK p = Short(0, 0x90, 60, 100);
    ASSERT_EQ(o->AppendPacket(&p, &first, &last, nullptr, 2, 1), 0); // first packet: mode 2 acts as 1
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(last, 0u);
    EXPECT_EQ(o->PtTblGetSize(), 1u);
    p = Short(1, 0x90, 61, 100);
    ASSERT_EQ(o->AppendPacket(&p, &first, &last, nullptr, 0, 1), 0); // mode 0: table unchanged
    DWORD a, b;
    o->PtTblGetAt(0, &a, &b);
    // Packet 1 is stored but lies in no section, so section 0 still ends at packet 0.
    EXPECT_EQ(b, 0u);
    p = Short(2, 0x90, 62, 100);
    // The copies become packets 2, 3 and 4 in sections 1, 2 and 3; first and last return the range
    // of numbers.
    ASSERT_EQ(o->AppendPacket(&p, &first, &last, nullptr, 2, 3), 0); // three copies, a section each
    EXPECT_EQ(first, 2u);
    EXPECT_EQ(last, 4u);
    EXPECT_EQ(o->PtTblGetSize(), 4u);
    EXPECT_EQ(o->PtTblGetAt(3, &a, &b), 1);
    EXPECT_EQ(a, 4u);
    EXPECT_EQ(b, 4u);
    EXPECT_EQ(o->GetPacketNum(), 5u);
    // Count 0 writes the packet but does not keep it: the next one overwrites it.
    p = Short(9, 0x90, 69, 100);
    ASSERT_EQ(o->AppendPacket(&p, &first, &last, nullptr, 1, 0), 0);
    EXPECT_EQ(o->GetPacketNum(), 5u);
    // The number reported is the one the packet would have had; the next append takes it, so delta
    // 9 is missing from the walk below.
    EXPECT_EQ(last, 5u);
    EXPECT_EQ(Append(o, Short(3, 0x90, 63, 100)), 0);
    EXPECT_EQ(WalkDeltas(o), (std::vector<DWORD>{0, 1, 2, 2, 2, 3}));
}

// PtTblAdd returns the index of the new section, or -1 with the table unchanged. Packets 0 to 4
// and the end packet, number 5, already form section 0, so the first success returns 1.
TEST_F(MidiManager, PlayTableSections)
{
    CGolvinData* o = Make();
    EXPECT_EQ(o->PtTblAdd(0, 0), -1); // no blocks yet
    for (DWORD i = 0; i < 5; i++)
        Append(o, Short(i, 0x90, 60, 100));
    Append(o, End());
    struct Case {
        DWORD first, last;
        int result;
        DWORD wantFirst, wantLast;
    } cases[] = {
        {1, 3, 1, 1, 3},
        {2, 100, 2, 2, 5}, // clamped to the last stored packet
        {6, 100, -1, 0, 0},
        {4, 2, -1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(o->PtTblAdd(c.first, c.last), c.result);
        if (c.result >= 0) {
            DWORD a = 0, b = 0;
            EXPECT_EQ(o->PtTblGetAt(UINT(c.result), &a, &b), 1);
            EXPECT_EQ(a, c.wantFirst);
            EXPECT_EQ(b, c.wantLast);
            tagPTTBL_ENTRY* e = o->GetSection(c.result);
            EXPECT_EQ(LoadDword(e->hpPoint[0]) & MDP_DELTA, c.wantFirst);
            EXPECT_EQ(PacketKind(e->hpPoint[1]), c.wantLast == 5 ? MDK_END : MDK_SHORT);
        }
    }
    // The two failed cases added nothing, so index 3 does not exist; the outputs are zeroed rather
    // than left at 7.
    DWORD a = 7, b = 7;
    EXPECT_EQ(o->PtTblGetAt(3, &a, &b), 0);
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(b, 0u);

    // Without sections nothing can be appended or started.
    CGolvinData* n = Make();
    Append(n, Short(0, 0x90, 60, 100));
    n->PtTblRemoveAll();
    // Mode 1 has no section left to extend, so the append fails although the store is still open.
    EXPECT_EQ(Append(n, Short(0, 0x90, 60, 100)), -1);
    n->Start();
    auto boxes = plat::test::MessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    // The text says that there is no play table.
    EXPECT_EQ(plat::Cp932ToUtf8(boxes[1].text), "演奏テーブルがありません");
    EXPECT_EQ(n->GetStatus() & GOS_STARTED, 0u);
}

// SetRecFormat prepares a whole recording in advance: a start mark, the requested number of empty
// slots and the end packet, so 1 + 3 + 1 = 5.
TEST_F(MidiManager, RecordFormat)
{
    CGolvinData* r = Make('R', 4, 0);
    const BYTE grow[4] = {1, 2, 3, 4};
    EXPECT_EQ(r->SetRecFormat(3, TRUE, grow), 1);
    EXPECT_EQ(r->GetPacketNum(), 5u);
    EXPECT_EQ(std::string(r->m_szName, 4), "Rec.");
    const BYTE* p = r->FirstPacket();
    EXPECT_EQ(LoadDword(p + 4), 0xFF0170FFu); // start mark
    for (int i = 0; i < 3; i++) {
        // Each packet takes 8 + 4 grow + 4 = 16 bytes, which puts the slots at 16, 32 and 48 and
        // the end packet at 64.
        const BYTE* slot = p + 16 * (i + 1);
        EXPECT_EQ(LoadDword(slot), 0u);
        EXPECT_EQ(LoadDword(slot + 4), 0u);
        EXPECT_EQ(Bytes(slot + 8, 4), (std::vector<BYTE>{1, 2, 3, 4}));
    }
    EXPECT_EQ(PacketKind(p + 64), MDK_END);
    EXPECT_EQ(r->PtTblGetSize(), 2u); // the end packet has a section of its own
    EXPECT_EQ(r->SetRecFormat(1, FALSE, nullptr), 0); // closed
}

TEST_F(MidiManager, APacketNoBlockCanHoldIsRefusedWithoutAllocating)
{
    clock->SetPlayBlockSize(64); // 48 usable bytes
    CGolvinData* o = Make();
    ASSERT_EQ(Append(o, Short(0, 0x90, 60, 100)), 0);
    // Counted before the refused appends, to show that they leave no block behind.
    const size_t blocks = plat::GlobalBlockCount();
    // Eight event dwords: 8 + 32 + 4 bytes and the terminator do not fit.
    std::vector<DWORD> big(2 + 8, 0);
    DWORD head = MDP_LONG;
    std::memcpy(big.data(), &head, 4);
    big[1] = 8;
    EXPECT_EQ(o->AppendPacket(reinterpret_cast<tagMIDI_DATAPACK*>(big.data()), nullptr, nullptr, nullptr, 1, 1), -1);
    // The buffer holds only eight event dwords, so the refusal has to come from the count alone,
    // before the events are read.
    big[1] = 0xFFFF;
    EXPECT_EQ(o->AppendPacket(reinterpret_cast<tagMIDI_DATAPACK*>(big.data()), nullptr, nullptr, nullptr, 1, 100), -1);
    EXPECT_EQ(plat::GlobalBlockCount(), blocks);
    EXPECT_EQ(o->GetPacketNum(), 1u);
    EXPECT_EQ(Append(o, Short(1, 0x90, 60, 100)), 0); // the store still works

    // A block size of 32 leaves 16 bytes: nothing fits at all.
    clock->SetPlayBlockSize(32);
    CGolvinData* tiny = Make();
    // The smallest packet needs 12 bytes plus 8 for a terminator, more than the 16 there are.
    EXPECT_EQ(Append(tiny, Short(0, 0x90, 60, 100)), -1);
    EXPECT_LE(tiny->GetBlockCount(), 1);
}

TEST_F(MidiManager, ABlockThatCannotBeAllocatedFailsTheAppend)
{
    clock->SetPlayBlockSize(64);
    CGolvinData* o = Make();
    for (DWORD i = 0; i < 3; i++)
        ASSERT_EQ(Append(o, Short(i, 0x90, 60, 100)), 0);
    // Three packets fill the first block, so the next append has to allocate; this makes that
    // allocation fail, and 0 below ends the fault.
    plat::FailAllocationAfter(1);
    EXPECT_EQ(Append(o, Short(3, 0x90, 60, 100)), -1);
    plat::FailAllocationAfter(0);
    auto boxes = plat::test::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(plat::Cp932ToUtf8(boxes[0].text), "メモリへのアクセスに失敗しました。（ ｴﾗｰ No 0000 ）");
    EXPECT_EQ(o->GetPacketNum(), 3u);
    // The failed append left the store as it was, so the same packet now goes in as number 3 with
    // no gap or duplicate.
    EXPECT_EQ(Append(o, Short(3, 0x90, 60, 100)), 0);
    EXPECT_EQ(WalkDeltas(o), (std::vector<DWORD>{0, 1, 2, 3}));
}

TEST_F(MidiManager, AddBlockAndBoundedOperationsCheckTheirAddresses)
{
    clock->SetPlayBlockSize(64);
    CGolvinData* o = Make();
    Append(o, Short(0, 0x90, 60, 100));
    BYTE* top = o->FirstPacket();
    EXPECT_EQ(o->AddBlock(nullptr), nullptr); // blocks exist: the link slot must be in the last one
    EXPECT_EQ(o->Advance(top, 40, FALSE), top + 40);
    // An advance of 48 would land one past the usable bytes, while 40 stays inside the block.
    EXPECT_EQ(o->Advance(top, 48, TRUE), nullptr);
    BYTE data[8] = {};
    // The copy may end exactly at the limit: 44 + 4 = 48 fits, 45 + 4 = 49 does not.
    EXPECT_EQ(o->CopyBounded(top + 44, data, 4), 1);
    EXPECT_EQ(o->CopyBounded(top + 45, data, 4), 0);
    auto boxes = plat::test::MessageBoxes();
    ASSERT_EQ(boxes.size(), 3u);
    // Each refused operation has its own error number: 0001 for AddBlock, 0002 for Advance and
    // 0003 for CopyBounded, in the order they were called.
    EXPECT_NE(plat::Cp932ToUtf8(boxes[0].text).find("0001"), std::string::npos);
    EXPECT_NE(plat::Cp932ToUtf8(boxes[1].text).find("0002"), std::string::npos);
    EXPECT_NE(plat::Cp932ToUtf8(boxes[2].text).find("0003"), std::string::npos);
}

} // namespace
