// 16:16 addresses, the frame services of a thunk, 16-bit window handles and
// the refusals of the connection (the connection itself is exercised with the
// bridge and its partner).
#include <gtest/gtest.h>

#include <vector>

#include "plat/module.h"
#include "plat/thunk.h"

// Works with differences from the starting count, because other selectors may already be live in
// this process. The order of releases matters: one buffer is let go while the other stays mapped,
// which shows that a release touches just its own selector.
TEST(Thunk, SixteenSixteenAddressesNameTheMemoryUntilReleased)
{
    const int before = plat::test::MappedSelectorCount();
    char a[300] = {};
    char b[4] = {};
    const DWORD sa = SMapLS(a);
    const DWORD sb = SMapLS(b);
    ASSERT_NE(sa, 0u);
    ASSERT_NE(sb, 0u);
    EXPECT_NE(sa, sb);
    EXPECT_EQ(sa & 0xFFFF, 0u);              // offset 0
    EXPECT_EQ((sa >> 16) & 7, 7u);           // a local selector of the user's privilege
    EXPECT_EQ(MapSL(sa), a);
    // Offset 299 is the last byte of the 300-byte buffer. Adding it changes only the low 16 bits,
    // so the selector in the high half stays the same.
    EXPECT_EQ(MapSL(sa + 299), a + 299);     // selector base plus offset
    EXPECT_EQ(MapSL(sb), b);
    EXPECT_EQ(plat::test::MappedSelectorCount(), before + 2);

    SUnMapLS(sa);
    EXPECT_EQ(MapSL(sa), nullptr);
    EXPECT_EQ(MapSL(sb), b);
    // This maps the buffer a second time, and the new selector stays live to the end of the test.
    EXPECT_NE(SMapLS(a), sa) << "a released selector is not handed out again at once";
    SUnMapLS(sb);

    // NULL, 0 and values that are no live selector.
    EXPECT_EQ(SMapLS(nullptr), 0u);
    EXPECT_EQ(MapSL(0), nullptr);
    // The high half is 0x0008, whose low three bits are 0. The table bit that marks a local
    // selector, set in the check for 7 above, is clear here.
    EXPECT_EQ(MapSL(0x00080000), nullptr); // a selector of another table
    // Releasing 0, an unknown selector or one already released must do nothing.
    SUnMapLS(0);
    SUnMapLS(0x12340000);
    SUnMapLS(sb); // twice
    // Both first selectors are gone; the one left over is the second mapping of a.
    EXPECT_EQ(plat::test::MappedSelectorCount(), before + 1);
}

// Fills the selector table by mapping one byte over and over, since each call takes a new selector
// even for the same address. SMapLS reports a full table by returning 0, which ends the loop.
TEST(Thunk, SelectorsRunOutAndComeBack)
{
    static const char kByte = 0;
    std::vector<DWORD> taken;
    for (DWORD seg; (seg = SMapLS(&kByte)) != 0;)
        taken.push_back(seg);
    // A selector has 13 bits of index, so 8192 values, and one fewer can be live. The check uses
    // the total count, not the size of taken, since selectors from elsewhere may hold some places.
    EXPECT_EQ(plat::test::MappedSelectorCount(), 8191);
    EXPECT_EQ(SMapLS(&kByte), 0u);
    SUnMapLS(taken.back());
    // With a full table the place just freed is the sole one left, so the same value must come
    // back. It is still listed in taken, so the loop below releases it too.
    EXPECT_EQ(SMapLS(&kByte), taken.back());
    for (DWORD seg : taken)
        SUnMapLS(seg);
}

// Runs each map and unmap pair over a frame whose nine arguments point at different buffers, so
// that a service working on the wrong slot shows up.
TEST(Thunk, FrameServicesMapTheArgumentAtTheirOffset)
{
    char data[9][2];
    struct Service {
        int offset;
        void (*map)(THUNK_EBP_FRAME*);
        void (*unmap)(THUNK_EBP_FRAME*);
    };
// Builds one table row from an offset; for 20 it gives {20, SMapLS_IP_EBP_20, SUnMapLS_IP_EBP_20}.
#define SERVICE(n) {n, SMapLS_IP_EBP_##n, SUnMapLS_IP_EBP_##n},
    const Service services[] = {PLAT_THUNK_EBP_OFFSETS(SERVICE)};
#undef SERVICE
    const int before = plat::test::MappedSelectorCount();
    for (const Service& s : services) {
        SCOPED_TRACE(s.offset);
        THUNK_EBP_FRAME frame{};
        for (int i = 0; i < 9; i++)
            frame.args[i] = reinterpret_cast<uintptr_t>(data[i]);
        const THUNK_EBP_FRAME original = frame;
        // In a 32-bit frame the saved EBP and the return address fill the first 8 bytes and each
        // argument takes 4. Offset 8 is therefore index 0, and 20 is index 3.
        const int at = (s.offset - 8) / 4;
        s.map(&frame);
        for (int i = 0; i < 9; i++) {
            if (i != at) {
                EXPECT_EQ(frame.args[i], original.args[i]);
            }
        }
        // The slot may be wider than 32 bits, but the mapped address must fit a DWORD.
        EXPECT_LE(frame.args[at], 0xFFFFFFFFu);
        EXPECT_EQ(MapSL(DWORD(frame.args[at])), data[at]);
        s.unmap(&frame);
        EXPECT_EQ(MapSL(DWORD(frame.args[at])), nullptr);
        EXPECT_EQ(plat::test::MappedSelectorCount(), before);
    }
    // A null argument stays 0 instead of taking a selector; offset 20 is args[3].
    THUNK_EBP_FRAME empty{};
    SMapLS_IP_EBP_20(&empty);
    EXPECT_EQ(empty.args[3], 0u);
}

TEST(Thunk, WindowsCrossAsSixteenBitHandlesOfTheirOwn)
{
    // Cutting both handles to their low 16 bits would give 0x0001 twice, so the 16-bit values have
    // to come from a table of their own.
    const HWND wide = plat::MakeHandle<HWND>(0x00230001);
    const HWND other = plat::MakeHandle<HWND>(0x00000001); // the same low half
    const WORD w = WOWHandle16(wide, WOW_TYPE_HWND);
    const WORD o = WOWHandle16(other, WOW_TYPE_HWND);
    EXPECT_NE(w, 0);
    EXPECT_NE(o, 0);
    EXPECT_NE(w, o);
    EXPECT_EQ(WOWHandle16(wide, WOW_TYPE_HWND), w); // the same for the life of the process
    EXPECT_EQ(WOWHandle32(w, WOW_TYPE_HWND), wide);
    EXPECT_EQ(WOWHandle32(o, WOW_TYPE_HWND), other);
    EXPECT_EQ(WOWHandle16(nullptr, WOW_TYPE_HWND), 0);
    EXPECT_EQ(WOWHandle32(0, WOW_TYPE_HWND), nullptr);
    EXPECT_EQ(WOWHandle32(0xFFFF, WOW_TYPE_HWND), nullptr);
}

// The same data block goes through the calls one after another, so a refused attach must leave it
// unconnected for the next one.
TEST(Thunk, ConnectionRefusedWithoutItsDataOrItsPartner)
{
    HMODULE module = LoadLibrary(PLAT_TEST_MODULE);
    ASSERT_NE(module, nullptr);
    THUNKDATA32 data = {{'L', 'S', '0', '1'}, 1, 1, 0, nullptr, nullptr, nullptr};
    EXPECT_FALSE(ThunkConnect32(nullptr, "thk_ThunkData16", "nopartner16.DLL", "self32.DLL", module,
                                DLL_PROCESS_ATTACH));
    // No partner beside the module.
    EXPECT_FALSE(
        ThunkConnect32(&data, "thk_ThunkData16", "nopartner16.DLL", "self32.DLL", module, DLL_PROCESS_ATTACH));
    EXPECT_EQ(data.pfnEntry, nullptr);
    // A partner name that would leave the module's folder.
    EXPECT_FALSE(
        ThunkConnect32(&data, "thk_ThunkData16", "../partner16.DLL", "self32.DLL", module, DLL_PROCESS_ATTACH));
    EXPECT_FALSE(ThunkConnect32(&data, "thk_ThunkData16", "nopartner16.DLL", "self32.DLL", module, DLL_THREAD_ATTACH));
    // Detaching succeeds even though no attach went through before it.
    EXPECT_TRUE(ThunkConnect32(&data, "thk_ThunkData16", "nopartner16.DLL", "self32.DLL", module, DLL_PROCESS_DETACH));
    // Its own signature spoiled.
    data.szSignature[0] = 'X';
    EXPECT_FALSE(
        ThunkConnect32(&data, "thk_ThunkData16", "nopartner16.DLL", "self32.DLL", module, DLL_PROCESS_ATTACH));
    FreeLibrary(module);
}
