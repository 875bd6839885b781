/*
 * Exercises the functions that measure, create, validate, expand and convert packed bitmaps held
 * in global memory blocks. A case usually starts as a byte vector built from a header helper plus
 * table, masks and pixels, is copied into a block, goes through the function under test, and is
 * copied back out for byte-by-byte comparison. Failure paths share one pattern: the global block
 * count is taken first, an allocation may be made to fail, and the count must match again at the
 * end. That comparison only holds if the handles made in between have been freed, so owning
 * handles and explicit resets matter for order. The last test feeds pseudo-random headers through
 * the same functions.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

#include "bitmap_fixtures.h"
#include "display/dib.h"

using plat::ReadLE;
using plat::WriteLE;
using Bytes = std::vector<BYTE>;
using plat::test::Append;
using plat::test::AppendDword;
using plat::test::CoreHeader;
using plat::test::InfoHeader;

namespace {

// Deleter that lets unique_ptr own a global handle. The leak checks depend on it, because handles
// made inside a loop or expression are gone again before the block count is compared.
struct FreeGlobal {
    void operator()(void* h) const { GlobalFree(static_cast<HGLOBAL>(h)); }
};
using Global = std::unique_ptr<std::remove_pointer_t<HGLOBAL>, FreeGlobal>;

// Copies the bytes into a new block of exactly their length and hands ownership to the caller. The
// functions under test see the end of the vector as the end of the block, so a vector cut short
// gives a block cut short. It allocates too, so a source has to be built before
// FailAllocationAfter is armed.
Global ToGlobal(const Bytes& v)
{
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, v.size());
    std::memcpy(GlobalLock(h), v.data(), v.size());
    GlobalUnlock(h);
    return Global(h);
}

// Copies the whole block out and leaves ownership with the caller. The length comes from
// GlobalSize, so the exact size checks in the tests need it to report the requested size without
// rounding up.
Bytes FromGlobal(HGLOBAL h)
{
    const BYTE* p = static_cast<const BYTE*>(GlobalLock(h));
    Bytes v(p, p + GlobalSize(h));
    GlobalUnlock(h);
    return v;
}

} // namespace

TEST(Dib, HeaderAccessors)
{
    // Five colours of 4 bytes make a 20-byte table, so the pixels start at 40 + 20 = 60. A row of
    // 7 one-byte pixels is padded to 8, giving 24 bytes for 3 rows.
    Bytes win = InfoHeader(7, 3, 8, BI_RGB, 0, 5);
    EXPECT_EQ(GetDIBWidth(win.data()), 7);
    EXPECT_EQ(GetDIBHeight(win.data()), 3);
    EXPECT_EQ(GetDIBColorCount(win.data()), 5);
    EXPECT_EQ(GetDIBPaletteSize(win.data()), 20u);
    EXPECT_EQ(GetDIBBits(win.data()) - win.data(), 60);
    EXPECT_EQ(GetDIBSize(win.data()), 60u + 8 * 3);

    // biSizeImage wins over the computed size; biClrUsed only when non-zero.
    Bytes sized = InfoHeader(7, 3, 4, BI_RLE4, 10);
    // With biClrUsed 0 the count follows from the depth: 2^4 = 16 entries, 64 bytes. The pixel
    // part is the stated 10 bytes, not the 4 * 3 = 12 that uncompressed rows would take.
    EXPECT_EQ(GetDIBColorCount(sized.data()), 16);
    EXPECT_EQ(GetDIBSize(sized.data()), 40u + 64 + 10);

    // A core header is 12 bytes long and its table entries take 3 bytes, so 16 colours need 48.
    // GetDIBSize answers 0 for this header type instead of computing a size.
    Bytes core = CoreHeader(9, 4, 4);
    EXPECT_EQ(GetDIBWidth(core.data()), 9);
    EXPECT_EQ(GetDIBHeight(core.data()), 4);
    EXPECT_EQ(GetDIBColorCount(core.data()), 16);
    EXPECT_EQ(GetDIBPaletteSize(core.data()), 48u);
    EXPECT_EQ(GetDIBBits(core.data()) - core.data(), 12 + 48);
    EXPECT_EQ(GetDIBSize(core.data()), 0u);

    // The masks of a 40-byte BI_BITFIELDS header lie before the pixels.
    Bytes fields = InfoHeader(2, 2, 16, BI_BITFIELDS);
    EXPECT_EQ(GetDIBColorCount(fields.data()), 0);
    EXPECT_EQ(GetDIBBits(fields.data()) - fields.data(), 52);
    EXPECT_EQ(GetDIBSize(fields.data()), 52u + 8);
    // A 108-byte header already contains the masks, so nothing is added to its size: the pixels
    // start at 108, not at 108 + 12.
    Bytes v4 = InfoHeader(2, 2, 16, BI_BITFIELDS, 0, 0, 108);
    EXPECT_EQ(GetDIBBits(v4.data()) - v4.data(), 108);

    // Above 8 bits there is no implied colour table; a count appears only when the header states
    // one.
    for (WORD bits : {16, 24, 32})
        EXPECT_EQ(GetDIBColorCount(InfoHeader(1, 1, bits, BI_RGB).data()), 0) << bits;
    EXPECT_EQ(GetDIBColorCount(InfoHeader(1, 1, 1, BI_RGB).data()), 2);
}

TEST(Dib, CalcDIBBitsSize)
{
    // Height comes before width, in the argument order of CalcDIBBitsSize. Rows are rounded up to
    // 4 bytes: 33 pixels of 1 bit need 5 bytes, become 8, and two rows make 16. A zero or negative
    // dimension gives 0, and a product too large even for 64 bits gives the highest value instead
    // of wrapping.
    struct Case {
        WORD bits;
        LONG h, w;
        ULONGLONG size;
    } cases[] = {
        {1, 1, 1, 4},      {1, 2, 33, 16},     {4, 1, 9, 8},    {8, 3, 5, 24},
        {24, 1, 3, 12},    {24, 2, 5, 32},     {32, 2, 3, 24},  {16, 1, 3, 8},
        {24, 0, 5, 0},     {24, -5, 5, 0},     {24, 5, -5, 0},
        // Products that overflow 32 bits are exact in 64.
        {24, 0x10000, 0x10000, 0x30000ull * 0x10000},
        {0xFFFF, 0x7FFFFFFF, 0x7FFFFFFF, ~0ull},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CalcDIBBitsSize(c.bits, c.h, c.w), c.size) << c.bits << " " << c.h << " " << c.w;
}

TEST(Dib, IsWindowsDIB)
{
    EXPECT_FALSE(IsWindowsDIB(nullptr));
    // A value that no allocation returned must be turned down, not dereferenced.
    EXPECT_FALSE(IsWindowsDIB(plat::MakeHandle<HGLOBAL>(12345)));
    EXPECT_TRUE(IsWindowsDIB(ToGlobal(InfoHeader(1, 1, 24, BI_RGB)).get()));
    EXPECT_TRUE(IsWindowsDIB(ToGlobal(InfoHeader(1, 1, 24, BI_RGB, 0, 0, 124)).get()));
    EXPECT_FALSE(IsWindowsDIB(ToGlobal(CoreHeader(1, 1, 24)).get()));
    // A header size that the block cannot hold.
    Bytes cut = InfoHeader(1, 1, 24, BI_RGB, 0, 0, 124);
    // The header still claims 124 bytes while the block now holds 100.
    cut.resize(100);
    EXPECT_FALSE(IsWindowsDIB(ToGlobal(cut).get()));
    // Two bytes cannot even hold the 4-byte size field, so the length has to be tested before that
    // field is read.
    EXPECT_FALSE(IsWindowsDIB(ToGlobal(Bytes{40, 0}).get()));
}

TEST(Dib, CreateDIB)
{
    // The arguments are bits, height, width. Five 8-bit pixels are padded to 8 bytes, times 3 rows
    // is 24, after a 40-byte header and 256 * 4 = 1024 bytes of table.
    Global h8(CreateDIB(8, 3, 5));
    ASSERT_TRUE(h8);
    Bytes d = FromGlobal(h8.get());
    ASSERT_EQ(d.size(), 40u + 1024 + 24);
    EXPECT_EQ(ReadLE<DWORD>(d.data(), 0), 40u);
    EXPECT_EQ(ReadLE<LONG>(d.data(), 4), 5);
    EXPECT_EQ(ReadLE<LONG>(d.data(), 8), 3);
    EXPECT_EQ(ReadLE<WORD>(d.data(), 12), 1);
    EXPECT_EQ(ReadLE<WORD>(d.data(), 14), 8);
    EXPECT_EQ(ReadLE<DWORD>(d.data(), 16), BI_RGB);
    EXPECT_EQ(ReadLE<DWORD>(d.data(), 20), 24u);
    // The remaining header fields, biClrUsed among them, are zero, so readers must derive the
    // table length from the bit count.
    for (size_t off = 24; off < 40; ++off)
        EXPECT_EQ(d[off], 0) << off;
    // The new table is a grey ramp: entry i has blue, green and red equal to i and a zero reserved
    // byte.
    for (int i = 0; i < 256; ++i) {
        const BYTE* q = d.data() + 40 + 4 * i;
        EXPECT_TRUE(q[0] == i && q[1] == i && q[2] == i && q[3] == 0) << i;
    }
    for (size_t off = 40 + 1024; off < d.size(); ++off)
        EXPECT_EQ(d[off], 0);
    EXPECT_TRUE(IsWindowsDIB(h8.get()));
    EXPECT_TRUE(disp::CheckDIB(d.data(), d.size()));

    Global h24(CreateDIB(24, 2, 5));
    ASSERT_TRUE(h24);
    // No table at 24 bits; a row of 5 * 3 = 15 bytes is padded to 16, and two rows make 32.
    EXPECT_EQ(GlobalSize(h24.get()), 40u + 32);
    // The temporary owner lives until the end of the full expression, so the block still exists
    // while GlobalSize looks at it.
    EXPECT_EQ(GlobalSize(Global(CreateDIB(4, 1, 1)).get()), 40u + 64 + 4);
    EXPECT_EQ(GlobalSize(Global(CreateDIB(1, 1, 1)).get()), 40u + 8 + 4);

    // Everything below has to answer NULL and leave no block behind.
    const size_t before = plat::GlobalBlockCount();
    EXPECT_EQ(CreateDIB(24, 0, 5), nullptr);
    EXPECT_EQ(CreateDIB(24, 5, -1), nullptr);
    EXPECT_EQ(CreateDIB(0, 5, 5), nullptr);
    EXPECT_EQ(CreateDIB(7, 5, 5), nullptr);
    EXPECT_EQ(CreateDIB(24, 0x10000, 0x10000), nullptr); // 12 GB
    // The pixel size here is just under 2^64, so it does not wrap in 64-bit arithmetic but is
    // still far too large to allocate.
    EXPECT_EQ(CreateDIB(32, 0x7FFFFFFF, 0x7FFFFFFF), nullptr);
    // Makes the next allocation fail; an argument of 2 lets one succeed first.
    plat::FailAllocationAfter(1);
    EXPECT_EQ(CreateDIB(8, 1, 1), nullptr);
    EXPECT_EQ(plat::GlobalBlockCount(), before);
}

TEST(Dib, CreateDIBPalette)
{
    Bytes win = InfoHeader(1, 1, 8, BI_RGB, 0, 3);
    // Table entries are stored blue, green, red, reserved, while PALETTEENTRY starts with red. The
    // 99 in the reserved byte must not turn up in peFlags.
    Append(win, {1, 2, 3, 99, 4, 5, 6, 99, 7, 8, 9, 99});
    CPalette pal;
    ASSERT_TRUE(CreateDIBPalette(win.data(), &pal));
    ASSERT_EQ(pal.GetEntryCount(), 3);
    PALETTEENTRY pe[3];
    ASSERT_EQ(pal.GetPaletteEntries(0, 3, pe), 3u);
    EXPECT_TRUE(pe[0].peRed == 3 && pe[0].peGreen == 2 && pe[0].peBlue == 1 && pe[0].peFlags == 0);
    EXPECT_TRUE(pe[2].peRed == 9 && pe[2].peGreen == 8 && pe[2].peBlue == 7);

    Bytes core = CoreHeader(1, 1, 1);
    // Core entries have no reserved byte, so the second colour starts at the fourth byte: {4, 5,
    // 6} becomes red 6, green 5, blue 4. Stepping by 4 would read the wrong bytes.
    Append(core, {1, 2, 3, 4, 5, 6});
    CPalette cpal;
    ASSERT_TRUE(CreateDIBPalette(core.data(), &cpal));
    ASSERT_EQ(cpal.GetPaletteEntries(0, 2, pe), 2u);
    EXPECT_TRUE(pe[1].peRed == 6 && pe[1].peGreen == 5 && pe[1].peBlue == 4);

    const size_t before = plat::GlobalBlockCount();
    CPalette none;
    // A 24-bit header without a table has no colours to build a palette from, which counts as
    // failure.
    EXPECT_FALSE(CreateDIBPalette(InfoHeader(1, 1, 24, BI_RGB).data(), &none));
    plat::FailAllocationAfter(1); // the temporary record
    EXPECT_FALSE(CreateDIBPalette(win.data(), &none));
    plat::FailAllocationAfter(2); // the palette itself
    EXPECT_FALSE(CreateDIBPalette(win.data(), &none));
    // After the failures the palette object must still own nothing, and the temporary record must
    // have been released even when the step after it failed.
    EXPECT_FALSE(none.IsAttached());
    EXPECT_EQ(plat::GlobalBlockCount(), before);
}

namespace {

// An 8-bit (or 4-bit) run-length DIB of width w and height h with a
// two-entry colour table, the encoded data, and biSizeImage (default: the
// data's length).
Bytes RleDib(WORD bits, LONG w, LONG h, const Bytes& data, long sizeImage = -1, DWORD clrUsed = 2)
{
    // A negative sizeImage stands for the data length, which keeps 0 free to be written to the
    // header as a real value.
    Bytes v = InfoHeader(w, h, bits, bits == 8 ? BI_RLE8 : BI_RLE4,
                         sizeImage < 0 ? DWORD(data.size()) : DWORD(sizeImage), clrUsed);
    // Each entry differs from the grey ramp of a new DIB, so a test can tell copied entries from
    // untouched ones.
    for (DWORD i = 0; i < clrUsed; ++i)
        Append(v, {BYTE(0x10 + i), BYTE(0x20 + i), BYTE(0x30 + i), 0});
    Append(v, data);
    return v;
}

// The pixel array of an expanded DIB, checked to have a plain header.
Bytes Pixels(HGLOBAL h, WORD bits, LONG w, LONG hgt)
{
    // The checks here are EXPECT and not ASSERT because a fatal assertion can only be used in a
    // function that returns void.
    Bytes d = FromGlobal(h);
    EXPECT_EQ(ReadLE<DWORD>(d.data(), 0), 40u);
    EXPECT_EQ(ReadLE<LONG>(d.data(), 4), w);
    EXPECT_EQ(ReadLE<LONG>(d.data(), 8), hgt);
    EXPECT_EQ(ReadLE<WORD>(d.data(), 14), bits);
    EXPECT_EQ(ReadLE<DWORD>(d.data(), 16), BI_RGB);
    // The result carries a full table of 2^bits entries however few the source had: 40 + 1024
    // bytes before the pixels at 8 bits, 40 + 64 at 4 bits.
    const size_t head = 40 + (size_t(1) << bits) * 4;
    EXPECT_EQ(d.size(), head + CalcDIBBitsSize(bits, hgt, w));
    return Bytes(d.begin() + std::ptrdiff_t(head), d.end());
}

// One run-length stream and the pixel rows it must expand to. The width and depth are shared by a
// whole list of cases and passed separately.
struct RleCase {
    const char* name;
    LONG h;
    Bytes data;
    // Written to biSizeImage; -1 means the length of data. With 0, or a value beyond the block,
    // decoding runs to the end of the block.
    long sizeImage;
    Bytes pixels; // empty: the expansion answers NULL
};

// Runs each case through the expander for the given depth, and checks that the source block is
// unchanged and that a refused stream leaves no block behind.
void CheckRleCases(WORD bits, LONG w, const std::vector<RleCase>& cases)
{
    for (const RleCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes src = RleDib(bits, w, c.h, c.data, c.sizeImage);
        Global hSrc = ToGlobal(src);
        // Taken after the source block exists, so a refused expansion must bring the count back to
        // exactly this value.
        const size_t before = plat::GlobalBlockCount();
        Global hNew(bits == 8 ? ExpandDIBRLE8(hSrc.get()) : ExpandDIBRLE4(hSrc.get()));
        EXPECT_EQ(FromGlobal(hSrc.get()), src) << "the argument is left as it was";
        if (c.pixels.empty()) {
            EXPECT_FALSE(hNew);
            EXPECT_EQ(plat::GlobalBlockCount(), before);
            continue;
        }
        // A fatal failure returns from this helper, so the remaining cases of the list are
        // skipped.
        ASSERT_TRUE(hNew);
        EXPECT_EQ(Pixels(hNew.get(), bits, w, c.h), c.pixels);
    }
}

} // namespace

// The stream is read in pairs of count and value; a count of 0 introduces an escape. In the first
// case {3, 5} writes three 5s, {0, 0} moves to the next row leaving the fourth pixel 0, {2, 7}
// writes two 7s and {0, 1} stops. Absolute runs of odd length have a pad byte, the 0xEE, which
// must be skipped and not drawn. Truncated or overlong streams keep what was decoded, whereas a
// delta escape makes the whole expansion answer NULL.
TEST(Dib, ExpandDIBRLE8)
{
    // Width 4: rows of 4 bytes, bottom row first.
    CheckRleCases(8, 4, {
        {"runs and end of line", 2, {3, 5, 0, 0, 2, 7, 0, 1}, -1, {5, 5, 5, 0, 7, 7, 0, 0}},
        {"odd absolute run, padded", 2, {0, 3, 1, 2, 3, 0xEE, 1, 9, 0, 1}, -1, {1, 2, 3, 9, 0, 0, 0, 0}},
        {"even absolute run", 1, {0, 4, 1, 2, 3, 4, 0, 1}, -1, {1, 2, 3, 4}},
        {"a run goes on into the next row", 2, {6, 4, 0, 1}, -1, {4, 4, 4, 4, 4, 4, 0, 0}},
        {"a run past the last row is cut", 2, {0, 0, 200, 6}, -1, {0, 0, 0, 0, 6, 6, 6, 6}},
        {"an absolute run past the last row is cut", 1, {0, 6, 1, 2, 3, 4, 5, 6}, -1, {1, 2, 3, 4}},
        {"end of bitmap ends decoding", 1, {1, 1, 0, 1, 1, 2}, -1, {1, 0, 0, 0}},
        {"lines past the last row are ignored", 1, {1, 1, 0, 0, 0, 0, 4, 9}, -1, {1, 0, 0, 0}},
        {"running out of data keeps the rows", 2, {2, 3}, -1, {3, 3, 0, 0, 0, 0, 0, 0}},
        {"a lone trailing byte is ignored", 1, {2, 3, 9}, -1, {3, 3, 0, 0}},
        {"an absolute run cut by the data end", 1, {0, 5, 1, 2}, -1, {1, 2, 0, 0}},
        {"biSizeImage shorter than the data", 1, {1, 1, 1, 2}, 2, {1, 0, 0, 0}},
        {"biSizeImage beyond the block", 1, {2, 8, 0, 1}, 1000, {8, 8, 0, 0}},
        {"biSizeImage 0 takes the block", 1, {2, 8, 0, 1}, 0, {8, 8, 0, 0}},
        {"a delta escape is refused", 2, {1, 1, 0, 2, 1, 1, 0, 1}, -1, {}},
        {"negative height", -2, {1, 1, 0, 1}, -1, {}},
        {"zero height", 0, {1, 1, 0, 1}, -1, {}},
    });
}

// Counts are in pixels, not bytes. {5, 0x12} writes the nibbles 1, 2, 1, 2, 1, stored as 0x12,
// 0x12, 0x10 plus a pad byte. An absolute run can begin in the low half of a byte: after a single
// 9, the nibbles 1, 2, 3 give 0x91, 0x23. Five absolute nibbles occupy 3 bytes, so one pad byte
// follows them in the stream.
TEST(Dib, ExpandDIBRLE4)
{
    // Width 5: 3 bytes of nibbles in rows of 4 bytes.
    CheckRleCases(4, 5, {
        {"runs alternate the nibbles", 2, {5, 0x12, 0, 0, 3, 0xAB, 0, 1}, -1,
         {0x12, 0x12, 0x10, 0, 0xAB, 0xA0, 0, 0}},
        {"odd absolute run, padded", 2, {0, 5, 0x12, 0x34, 0x56, 0xEE, 0, 0, 1, 0x70, 0, 1}, -1,
         {0x12, 0x34, 0x50, 0, 0x70, 0, 0, 0}},
        {"absolute run after a run keeps the nibble position", 1, {1, 0x90, 0, 3, 0x12, 0x30, 0, 1}, -1,
         {0x91, 0x23, 0, 0}},
        {"stops after the last row", 1, {1, 0x10, 0, 0, 2, 0x22, 0, 1}, -1, {0x10, 0, 0, 0}},
        {"a run past the last row is cut", 1, {0, 0, 100, 0x11}, -1, {0, 0, 0, 0}},
        {"a delta escape is refused", 1, {0, 2, 1, 0, 0, 1}, -1, {}},
    });
}

TEST(Dib, ExpandRefusesWhatItDoesNotExpand)
{
    const Bytes data{2, 1, 0, 1};
    Bytes core = CoreHeader(2, 1, 8);
    // The core DIB gets its full 256 entries of 3 bytes, so that it is refused for its header type
    // and not for being short.
    Append(core, Bytes(3 * 256, 0));
    Append(core, data);
    Bytes rgb = InfoHeader(2, 1, 8, BI_RGB);
    Append(rgb, Bytes(1024 + 4, 0));
    Bytes rle4as8 = RleDib(4, 2, 1, data);
    // Offset 16 is biCompression. The block now claims 8-bit run-length coding with a bit count of
    // 4, and the mismatch must be refused.
    WriteLE<DWORD>(rle4as8.data(), 16, BI_RLE8);
    for (const Bytes& b : {core, rgb, rle4as8, RleDib(4, 2, 1, data)})
        EXPECT_EQ(ExpandDIBRLE8(ToGlobal(b).get()), nullptr);
    for (const Bytes& b : {core, rgb, RleDib(8, 2, 1, data)})
        EXPECT_EQ(ExpandDIBRLE4(ToGlobal(b).get()), nullptr);
    EXPECT_EQ(ExpandDIBRLE8(nullptr), nullptr);

    // A table that does not fit the block.
    Bytes shortTable = RleDib(8, 2, 1, data, -1, 2);
    // Offset 32 is biClrUsed. The claimed 65520 entries would take 262080 bytes, so the data would
    // start far outside this small block.
    WriteLE<DWORD>(shortTable.data(), 32, 0xFFF0);
    EXPECT_EQ(ExpandDIBRLE8(ToGlobal(shortTable).get()), nullptr);

    const size_t before = plat::GlobalBlockCount();
    Global src = ToGlobal(RleDib(8, 2, 1, data));
    plat::FailAllocationAfter(1);
    EXPECT_EQ(ExpandDIBRLE8(src.get()), nullptr);
    // The count was taken before the source was made, so the source must be freed before
    // comparing.
    src.reset();
    EXPECT_EQ(plat::GlobalBlockCount(), before);
}

TEST(Dib, ExpandKeepsAtMostAFullTable)
{
    // biClrUsed 1000 on an 8-bit DIB: the data follows 1000 entries, the
    // result keeps the first 256 and nothing is written past its table.
    Bytes src = RleDib(8, 2, 1, {2, 7, 0, 1}, -1, 1000);
    Global h(ExpandDIBRLE8(ToGlobal(src).get()));
    ASSERT_TRUE(h);
    Bytes d = FromGlobal(h.get());
    // The size is that of a plain 8-bit DIB with 256 entries; the other 744 source entries are
    // dropped.
    ASSERT_EQ(d.size(), 40u + 1024 + 4);
    EXPECT_EQ(std::memcmp(d.data() + 40, src.data() + 40, 1024), 0);
    // Finding 7 shows that decoding started after all 1000 source entries. Starting after 256
    // would have read table bytes as run-length data.
    EXPECT_EQ(d[40 + 1024], 7);

    // Fewer entries than 2^bits: the rest of the grey ramp stays.
    Global h4(ExpandDIBRLE4(ToGlobal(RleDib(4, 2, 1, {2, 0x11, 0, 1})).get()));
    ASSERT_TRUE(h4);
    Bytes d4 = FromGlobal(h4.get());
    // The first two entries are the ones from the source; the third is still the ramp value 2, 2,
    // 2, 0.
    EXPECT_EQ(std::memcmp(d4.data() + 40, Bytes{0x10, 0x20, 0x30, 0, 0x11, 0x21, 0x31, 0, 2, 2, 2, 0}.data(), 12), 0);
}

namespace {

// Builds a DIB with explicit colour masks. The masks start at byte 40 in both branches: after a
// 40-byte header they are appended, while a longer header already has room for them, so there they
// are written in place and the pixels follow the header directly.
Bytes BitfieldsDib(WORD bits, LONG w, LONG h, DWORD r, DWORD g, DWORD b, const Bytes& pixels,
                   DWORD headerSize = 40)
{
    Bytes v = InfoHeader(w, h, bits, BI_BITFIELDS, 0, 0, headerSize);
    if (headerSize == 40) {
        AppendDword(v, r);
        AppendDword(v, g);
        AppendDword(v, b);
    } else {
        WriteLE<DWORD>(v.data(), 40, r);
        WriteLE<DWORD>(v.data(), 44, g);
        WriteLE<DWORD>(v.data(), 48, b);
    }
    Append(v, pixels);
    return v;
}

// Converts a copy of src and returns only the pixel rows, or an empty vector when the conversion
// was refused. A successful result has at least one padded row, so the two cannot be confused.
Bytes Converted(const Bytes& src)
{
    Global hSrc = ToGlobal(src);
    Global h(ConvertDIBTo24Bit(hSrc.get()));
    EXPECT_EQ(FromGlobal(hSrc.get()), src) << "the argument is left as it was";
    if (!h)
        return {};
    Bytes d = FromGlobal(h.get());
    EXPECT_EQ(ReadLE<WORD>(d.data(), 14), 24);
    EXPECT_EQ(ReadLE<DWORD>(d.data(), 16), BI_RGB);
    EXPECT_EQ(d.size(), 40 + CalcDIBBitsSize(24, ReadLE<LONG>(d.data(), 8), ReadLE<LONG>(d.data(), 4)));
    // A 24-bit result has neither masks nor a colour table, so its pixels begin right after the
    // 40-byte header.
    return Bytes(d.begin() + 40, d.end());
}

} // namespace

// Output pixels are blue, green, red. In the 5-6-5 case the second pixel is 0x07FF: green 63 << 2
// = 252 and blue 31 << 3 = 248. Channels are shifted and not stretched, so a full 5-bit channel
// gives 248 and not 255. In the 10-bit case 0x3FF is shifted down by 2 to 255. Unusable masks fall
// back to byte order only at 32 bits; at 16 bits a zero mask is refused, as the next test shows.
TEST(Dib, ConvertDIBTo24Bit)
{
    // 5-6-5: red >> 11 << 3, green >> 5 << 2, blue << 3. Two pixels in a
    // 4-byte row; the 24-bit row of 6 bytes is padded to 8.
    EXPECT_EQ(Converted(BitfieldsDib(16, 2, 1, 0xF800, 0x07E0, 0x001F, {0x00, 0xF8, 0xFF, 0x07})),
              (Bytes{0, 0, 248, 248, 252, 0, 0, 0}));
    // 5-5-5, two rows with padding in the source.
    EXPECT_EQ(Converted(BitfieldsDib(16, 1, 2, 0x7C00, 0x03E0, 0x001F, {0xFF, 0x7F, 0xEE, 0xEE, 0x21, 0x04, 0, 0})),
              (Bytes{248, 248, 248, 0, 8, 8, 8, 0}));
    // 32 bits with the usual masks: blue, green, red bytes.
    EXPECT_EQ(Converted(BitfieldsDib(32, 1, 1, 0xFF0000, 0xFF00, 0xFF, {10, 20, 30, 40})), (Bytes{10, 20, 30, 0}));
    // Masks in another order are applied.
    EXPECT_EQ(Converted(BitfieldsDib(32, 1, 1, 0xFF, 0xFF00, 0xFF0000, {10, 20, 30, 40})), (Bytes{30, 20, 10, 0}));
    // 10-bit channels are narrowed to 8.
    EXPECT_EQ(Converted(BitfieldsDib(32, 1, 1, 0x3FF00000, 0xFFC00, 0x3FF, {0xFF, 0x03, 0xF0, 0x3F})),
              (Bytes{255, 0, 255, 0}));
    // 32 bits with unusable masks: taken as blue, green, red.
    EXPECT_EQ(Converted(BitfieldsDib(32, 1, 1, 0, 0, 0, {10, 20, 30, 40})), (Bytes{10, 20, 30, 0}));
    // A V4 header keeps the masks inside; the pixels follow it.
    EXPECT_EQ(Converted(BitfieldsDib(16, 1, 1, 0xF800, 0x07E0, 0x001F, {0x1F, 0x00, 0, 0}, 108)),
              (Bytes{248, 0, 0, 0}));
}

TEST(Dib, ConvertRefusesWhatItDoesNotConvert)
{
    // Sixteen bytes cover the pixels of the small images below, so these are refused for what
    // their headers say and not for missing data.
    const Bytes px(16, 0x55);
    Bytes rgb16 = InfoHeader(2, 2, 16, BI_RGB);
    Append(rgb16, px);
    Bytes rgb32 = InfoHeader(2, 1, 32, BI_RGB);
    Append(rgb32, px);
    Bytes core = CoreHeader(2, 2, 24);
    Append(core, px);
    // Two rows of 4 bytes are needed and only 7 bytes are present.
    Bytes cut = BitfieldsDib(16, 2, 2, 0xF800, 0x07E0, 0x001F, Bytes(7, 0));
    Bytes noMasks = InfoHeader(2, 2, 16, BI_BITFIELDS);
    // Only 4 of the 12 mask bytes exist.
    Append(noMasks, {0, 0, 0, 0});
    const Bytes refused[] = {
        rgb16, rgb32, core, cut, noMasks,
        BitfieldsDib(24, 1, 1, 0xFF0000, 0xFF00, 0xFF, px),
        BitfieldsDib(16, 1, 1, 0, 0x07E0, 0x001F, px),       // zero mask
        BitfieldsDib(16, 1, 1, 0x1F0000, 0x07E0, 0x001F, px), // beyond 16 bits
        BitfieldsDib(16, 1, 1, 0xF00F, 0x07E0, 0x0FF0, px),   // not one run
        BitfieldsDib(16, 1, -1, 0xF800, 0x07E0, 0x001F, px),  // top-down
        BitfieldsDib(16, 0, 1, 0xF800, 0x07E0, 0x001F, px),
        BitfieldsDib(32, 0x10000, 0x10000, 0xFF0000, 0xFF00, 0xFF, px),
    };
    const size_t before = plat::GlobalBlockCount();
    for (const Bytes& b : refused)
        EXPECT_TRUE(Converted(b).empty());
    EXPECT_EQ(ConvertDIBTo24Bit(nullptr), nullptr);
    Global src = ToGlobal(BitfieldsDib(16, 1, 1, 0xF800, 0x07E0, 0x001F, px));
    plat::FailAllocationAfter(1);
    EXPECT_EQ(ConvertDIBTo24Bit(src.get()), nullptr);
    // Freed here because the count was taken before this block was made.
    src.reset();
    EXPECT_EQ(plat::GlobalBlockCount(), before);
}

TEST(Dib, CheckDIB)
{
    // The header helpers give only a header; this adds zero bytes to stand for the masks, table
    // and pixels. The sums in the table keep those parts apart: 1024 + 8 is a full table plus two
    // 4-byte rows.
    auto with = [](Bytes v, size_t extra) {
        v.resize(v.size() + extra);
        return v;
    };
    auto cut = [](Bytes v, size_t n) {
        v.resize(n);
        return v;
    };
    // One table entry of 4 bytes and 6 bytes of data, matching biClrUsed 1 and biSizeImage 6
    // exactly.
    Bytes rle = InfoHeader(4, 4, 8, BI_RLE8, 6, 1);
    Append(rle, Bytes(4 + 6, 0));
    Bytes v5rle = InfoHeader(4, 4, 8, BI_RLE8, 6, 1, 124);
    Append(v5rle, Bytes(4 + 6, 0));
    Bytes badCore = CoreHeader(1, 1, 24);
    WriteLE<DWORD>(badCore.data(), 0, 64);
    // The block is enlarged to fit the claimed 64-byte header, so that the header size itself is
    // what gets refused.
    badCore.resize(64 + 4);
    // Accepted cases mostly fit their block exactly, and a neighbour shows the limit, such as the
    // 8-bit DIB one byte short. Where a field is the reason for refusal, room is often left on
    // purpose: the 257-colour case has space for all 257 entries and its pixels.
    struct Case {
        const char* name;
        Bytes dib;
        bool ok;
    } cases[] = {
        {"8-bit", with(InfoHeader(3, 2, 8, BI_RGB), 1024 + 8), true},
        {"8-bit, one byte short", with(InfoHeader(3, 2, 8, BI_RGB), 1024 + 7), false},
        {"24-bit", with(InfoHeader(3, 2, 24, BI_RGB), 24), true},
        {"24-bit, table of 3", with(InfoHeader(3, 2, 24, BI_RGB, 0, 3), 12 + 24), true},
        {"core 4-bit", with(CoreHeader(3, 2, 4), 48 + 8), true},
        {"core header of another size", badCore, false},
        {"bitfields", with(InfoHeader(2, 2, 16, BI_BITFIELDS), 12 + 8), true},
        {"bitfields without room for the masks", with(InfoHeader(2, 2, 16, BI_BITFIELDS), 8), false},
        {"run-length", rle, true},
        {"run-length in a V5 header", v5rle, true},
        {"run-length data beyond the block", with(InfoHeader(4, 4, 8, BI_RLE8, 100, 1), 4 + 6), false},
        {"run-length without a size", with(InfoHeader(4, 4, 8, BI_RLE8, 0, 1), 4 + 6), false},
        {"RLE8 on 4 bits", with(InfoHeader(4, 4, 4, BI_RLE8, 6), 64 + 6), false},
        {"bitfields on 24 bits", with(InfoHeader(1, 1, 24, BI_BITFIELDS), 12 + 4), false},
        {"JPEG inside", with(InfoHeader(1, 1, 24, BI_JPEG, 4), 4), false},
        {"zero width", with(InfoHeader(0, 2, 24, BI_RGB), 24), false},
        {"top-down", with(InfoHeader(3, -2, 24, BI_RGB), 24), false},
        {"bit count 2", with(InfoHeader(3, 2, 2, BI_RGB), 64), false},
        {"more colours than 8 bits hold", with(InfoHeader(1, 1, 8, BI_RGB, 0, 257), 257 * 4 + 4), false},
        {"colour count beyond 16 bits", with(InfoHeader(1, 1, 24, BI_RGB, 0, 0x10000), 4), false},
        {"table beyond the block", with(InfoHeader(1, 1, 24, BI_RGB, 0, 200), 100), false},
        {"pixel array above the limit", with(InfoHeader(0x8000, 0x8000, 24, BI_RGB), 4), false},
        {"header size beyond the block", cut(InfoHeader(1, 1, 24, BI_RGB, 0, 0, 108), 60), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(disp::CheckDIB(c.dib.data(), c.dib.size()), c.ok) << c.name;
    EXPECT_FALSE(disp::CheckDIB(nullptr, 100));
    EXPECT_FALSE(disp::CheckDIB(Bytes(8, 0).data(), 8));
}

TEST(Dib, HostileHeadersNeverReachOutOfBounds)
{
    // Random headers and tails through every function that takes a block;
    // the sanitizer build shows any read or write outside the blocks.
    ULONGLONG state = 0x9E3779B97F4A7C15ull;
    // A xorshift generator with a fixed start value, so a failing round comes up again on the next
    // run. The state must not be zero, since it would then stay zero.
    auto next = [&state]() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return DWORD(state);
    };
    const DWORD headerSizes[] = {12, 40, 108, 124, 0, 64};
    const WORD bitCounts[] = {1, 4, 8, 16, 24, 32, 0, 2};
    const size_t before = plat::GlobalBlockCount();
    for (int i = 0; i < 3000; ++i) {
        const DWORD hs = headerSizes[next() % 6];
        // Gives -4 to 35, so negative and zero dimensions turn up along with small usable ones.
        const LONG w = LONG(next() % 40) - 4;
        const LONG h = LONG(next() % 40) - 4;
        const WORD bits = bitCounts[next() % 8];
        const DWORD comp = next() % 5;
        // About a third of the values span the full 32 bits to provoke overflow; the others are
        // small enough to agree with the tail at times.
        const DWORD sizeImage = next() % 3 == 0 ? next() : next() % 200;
        const DWORD clrUsed = next() % 3 == 0 ? next() : next() % 20;
        // Size 0 gets just the 4-byte size field, and the 12-byte vector is only a placeholder
        // that the core header replaces. Size 64 is built like an info header.
        Bytes v = hs >= 40 ? InfoHeader(w, h, bits, comp, sizeImage, clrUsed, hs) : Bytes(hs == 12 ? 12 : 4);
        if (hs == 12)
            v = CoreHeader(WORD(w), WORD(h), bits);
        else if (hs < 40)
            WriteLE<DWORD>(v.data(), 0, hs);
        const size_t tail = next() % 400;
        // A quarter of the tail bytes are 0, 1 or 2, which makes escape pairs common when the tail
        // is decoded as run-length data.
        for (size_t k = 0; k < tail; ++k)
            v.push_back(BYTE(next() % 4 == 0 ? next() % 3 : next()));
        // The block ends exactly where the vector does, so reading one byte too far already leaves
        // it.
        Global g = ToGlobal(v);
        IsWindowsDIB(g.get());
        const Global r8(ExpandDIBRLE8(g.get()));
        const Global r4(ExpandDIBRLE4(g.get()));
        const Global r24(ConvertDIBTo24Bit(g.get()));
        // GetDIBBits and CreateDIBPalette receive a pointer without a length and cannot check
        // bounds themselves, so they are called only on blocks that CheckDIB has accepted.
        if (disp::CheckDIB(v.data(), v.size())) {
            EXPECT_LE(GetDIBBits(v.data()), v.data() + v.size());
            CPalette pal;
            CreateDIBPalette(v.data(), &pal);
        }
    }
    // The source and the results are released at the end of each round, so a difference here means
    // that a function kept a block.
    EXPECT_EQ(plat::GlobalBlockCount(), before);
}
