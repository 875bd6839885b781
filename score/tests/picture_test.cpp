// Pictures: run-length sources, other image formats and bit-field DIBs.
#include <gtest/gtest.h>

#include <cstring>

#include "display/dib.h"
#include "plat/bitmap.h"
#include "score/quelmo.h"
#include "score/testing/rich_score.h"
#include "test_util.h"

using qt::Bytes;
using qt::Layout;

namespace {

// A Windows-header DIB: header fields, then the colour table and the data.
Bytes Dib(LONG w, LONG h, WORD bits, DWORD compression, const Bytes& table, const Bytes& data,
          DWORD clrUsed = 0, DWORD headerSize = 40, long long sizeImage = -1)
{
    Layout l;
    l.i32(headerSize).i32(w).i32(h).i16(1).i16(bits).i32(compression);
    // A negative sizeImage means "use the real data size"; a test passes its own number to declare
    // a size that the data does not have.
    l.i32(sizeImage < 0 ? (long long)data.size() : sizeImage).i32(0).i32(0).i32(clrUsed).i32(0);
    // Headers longer than 40 bytes are padded with zeros. headerSize is unsigned and must be at
    // least 40, or the subtraction wraps.
    l.zeros(headerSize - 40).raw(table).raw(data);
    return l.b;
}

void SetSource(CQuelmoBitmap& b, SHORT format, const Bytes& src)
{
    b.m_nFormat = format;
    // The size has to be set first, because it provides the buffer m_pSource that the copy below
    // fills. An empty source skips the copy, since neither pointer need be valid then.
    b.SetSourceSize(int(src.size()));
    if (!src.empty())
        std::memcpy(b.m_pSource, src.data(), src.size());
}

// Four bytes per colour in the order blue, green, red, reserved: entry 0 is black and entry 1
// white.
const Bytes kTwoColours = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0};

// The bytes of a bitmap record at 4.04 with the format and source given.
Bytes BitmapRecord(SHORT format, const Bytes& src)
{
    // Only the source carries picture data here, so any m_pDib found after loading was made by the
    // reader.
    return Layout().i16(1).rect(0, 0, 10, 10).i16(0).i16(format).i32((long long)src.size()).raw(src).i32(0).i16(0).b;
}

} // namespace

TEST(Picture, Rle8SourceBecomesAnUncompressedDib)
{
    CQuelmoBitmap b;
    SetSource(b, 1, quelmo::testing::MakeRle8Dib());
    ASSERT_TRUE(b.DecodeRle());
    // 40-byte header, 256 colours, two rows of four bytes.
    EXPECT_EQ(b.m_nDibSize, 40 + 256 * 4 + 8);
    EXPECT_EQ(GetDIBWidth(b.m_pDib), 4);
    EXPECT_EQ(plat::ReadLE<DWORD>(b.m_pDib, 16), BI_RGB);
    const BYTE* bits = GetDIBBits(b.m_pDib);
    // Eight bits per pixel and four pixels per row need no padding, so the eight bytes are the two
    // rows, bottom row first.
    EXPECT_EQ(Bytes(bits, bits + 8), (Bytes{1, 1, 1, 1, 0, 0, 1, 1}));
    // Byte 4 of the table is the first byte of its second colour.
    EXPECT_EQ(b.m_pDib[40 + 4], 0xFF) << "the source's colour table is kept";
    // Decoding adds a DIB beside the source and leaves the source as it was, so it can still be
    // stored.
    EXPECT_EQ(b.m_nSourceSize, int(quelmo::testing::MakeRle8Dib().size()));
}

TEST(Picture, Rle4SourceBecomesAnUncompressedDib)
{
    Bytes table(16 * 4, 0);
    CQuelmoBitmap b;
    // Four pixels 1 2 1 2 from one run, end of bitmap.
    SetSource(b, 1, Dib(4, 1, 4, BI_RLE4, table, {0x04, 0x12, 0x00, 0x01}, 16));
    ASSERT_TRUE(b.DecodeRle());
    // Four pixels of 4 bits fill two bytes, padded to a 4-byte row. The run repeats its two
    // colours in turn, which gives 0x12 twice.
    EXPECT_EQ(b.m_nDibSize, 40 + 16 * 4 + 4);
    const BYTE* bits = GetDIBBits(b.m_pDib);
    EXPECT_EQ(bits[0], 0x12);
    EXPECT_EQ(bits[1], 0x12);
}

TEST(Picture, RleSourcesThatAreRefused)
{
    // A valid stream: a run of four pixels of colour 1, then end of bitmap. Cases that use it must
    // therefore fail because of their header or colour table, not their pixels.
    const Bytes ok = {0x04, 0x01, 0x00, 0x01};
    // The sizes are picked against what the block holds. For example, 200 declared colours need
    // 800 bytes where only 12 follow the header, and 16384 by 16384 pixels would ask for 2^28
    // bytes from a four-byte stream.
    const struct {
        const char* name;
        SHORT format;
        Bytes src;
        // TRUE does not promise a DIB: a compression other than run-length is accepted without
        // decoding, and m_pDib stays null just as in the refused cases.
        BOOL result;
    } cases[] = {
        {"no source", 1, {}, FALSE},
        {"format 0", 0, quelmo::testing::MakeRle8Dib(), FALSE},
        {"format 2", 2, quelmo::testing::MakeRle8Dib(), FALSE},
        {"uncompressed header", 1, Dib(4, 1, 8, BI_RGB, kTwoColours, {1, 1, 1, 1}, 2), FALSE},
        {"other compression", 1, Dib(4, 1, 16, BI_BITFIELDS, {}, Bytes(20, 0)), TRUE},
        {"delta escape", 1, Dib(4, 2, 8, BI_RLE8, kTwoColours, {0x00, 0x02, 0x01, 0x01, 0x00, 0x01}, 2), FALSE},
        {"shorter than a header", 1, Bytes(30, 0), FALSE},
        {"header size past the block", 1, Dib(4, 1, 8, BI_RLE8, {}, ok, 0, 124), FALSE},
        {"core header", 1, Layout().i32(12).i16(4).i16(1).i16(1).i16(8).zeros(40).b, FALSE},
        {"width 0", 1, Dib(0, 1, 8, BI_RLE8, kTwoColours, ok, 2), FALSE},
        {"negative height", 1, Dib(4, -1, 8, BI_RLE8, kTwoColours, ok, 2), FALSE},
        {"huge width", 1, Dib(0x7FFFFFFF, 1, 8, BI_RLE8, kTwoColours, ok, 2), FALSE},
        {"huge product", 1, Dib(16384, 16384, 8, BI_RLE8, kTwoColours, ok, 2), FALSE},
        {"too many colours", 1, Dib(4, 1, 8, BI_RLE8, Bytes(257 * 4, 0), ok, 257), FALSE},
        {"colour table past the block", 1, Dib(4, 1, 8, BI_RLE8, kTwoColours, ok, 200), FALSE},
        {"data size past the block", 1, Dib(4, 1, 8, BI_RLE8, kTwoColours, ok, 2, 40, 1000), FALSE},
        {"bit count not matching", 1, Dib(4, 1, 4, BI_RLE8, kTwoColours, ok, 2), FALSE},
    };
    for (const auto& c : cases) {
        CQuelmoBitmap b;
        SetSource(b, c.format, c.src);
        EXPECT_EQ(b.DecodeRle(), c.result) << c.name;
        EXPECT_EQ(b.m_pDib, nullptr) << c.name;
    }
}

TEST(Picture, ConvertImageMakesA24BitDib)
{
    CQuelmoBitmap b;
    // Set to values unrelated to the image, to show that conversion leaves the rectangle on the
    // page alone and does not replace it with the picture's own size.
    b.m_rcBitmap = RECT{1, 2, 3, 4};
    SetSource(b, 2, quelmo::testing::SamplePng());
    plat::ImageDecode r;
    ASSERT_TRUE(b.ConvertImage(&r));
    EXPECT_EQ(r, plat::ImageDecode::Ok);
    // The format still describes the source, not the DIB just made from it.
    EXPECT_EQ(b.m_nFormat, 2);
    EXPECT_EQ(b.m_rcBitmap, (RECT{1, 2, 3, 4}));
    EXPECT_EQ(plat::ReadLE<DWORD>(b.m_pDib, 0), 40u);
    EXPECT_EQ(plat::ReadLE<WORD>(b.m_pDib, 14), 24);
    EXPECT_EQ(GetDIBWidth(b.m_pDib), 2);
    EXPECT_EQ(GetDIBHeight(b.m_pDib), 2);
    // Two rows of 6 bytes padded to 8.
    EXPECT_EQ(b.m_nDibSize, 40 + 8 * 2);
    // The recorded size and the size of the memory block behind m_hDib must agree exactly, with no
    // slack.
    EXPECT_EQ(size_t(b.m_nDibSize), GlobalSize(b.m_hDib));
    // Bottom-up: the last row in memory is the picture's top (red, green).
    const BYTE* top = b.m_pDib + 40 + 8;
    // Pixels are stored blue, green, red, so 0, 0, 0xFF is red and 0, 0xFF, 0 is green.
    EXPECT_EQ(Bytes(top, top + 6), (Bytes{0, 0, 0xFF, 0, 0xFF, 0}));
}

TEST(Picture, ConvertImageFailures)
{
    Bytes png = quelmo::testing::SamplePng();
    // A PNG's signature and header chunk take 33 bytes, so 40 keeps them and cuts inside the chunk
    // that follows.
    Bytes truncated(png.begin(), png.begin() + 40);
    Bytes badData = png;
    // Offset 45 lies beyond the header chunk. Flipping all its bits is certain to change the byte,
    // whatever it was.
    badData[45] ^= 0xFF;
    const struct {
        const char* name;
        Bytes src;
        // Unsupported and Corrupt have to stay apart because the reader treats them differently:
        // it keeps the source of the first and fails the load for the second.
        plat::ImageDecode result;
    } cases[] = {
        {"metafile", Layout().i32(0x9AC6CDD7).zeros(30).b, plat::ImageDecode::Unsupported},
        {"truncated PNG", truncated, plat::ImageDecode::Corrupt},
        {"bad PNG data", badData, plat::ImageDecode::Corrupt},
    };
    for (const auto& c : cases) {
        CQuelmoBitmap b;
        SetSource(b, 2, c.src);
        // Starts as Ok, which no case expects, so a call that fails without reporting a result is
        // noticed.
        plat::ImageDecode r = plat::ImageDecode::Ok;
        EXPECT_FALSE(b.ConvertImage(&r)) << c.name;
        EXPECT_EQ(r, c.result) << c.name;
        EXPECT_EQ(b.m_pDib, nullptr) << c.name;
    }
    CQuelmoBitmap none;
    EXPECT_FALSE(none.ConvertImage());
}

TEST(Picture, TheReaderDecodesOrKeepsOrFails)
{
    // Formats this platform decodes, cannot decode, or decodes and finds bad.
    Bytes png = quelmo::testing::SamplePng();
    Bytes badPng = png;
    badPng[45] ^= 0xFF;
    Bytes wmf = Layout().i32(0x9AC6CDD7).zeros(30).b;
    // The delta escape 00 02 is one the decoder refuses, so this source is recognised as
    // run-length but cannot be drawn.
    Bytes delta = Dib(4, 2, 8, BI_RLE8, kTwoColours, {0x00, 0x02, 0x01, 0x01}, 2);

    CQuelmoBitmap rle;
    EXPECT_EQ(qt::LoadRecord(rle, BitmapRecord(1, quelmo::testing::MakeRle8Dib())), 0u);
    EXPECT_NE(rle.m_pDib, nullptr);
    CQuelmoBitmap pic;
    EXPECT_EQ(qt::LoadRecord(pic, BitmapRecord(2, png)), 0u);
    // 40 header bytes plus two rows of 8.
    EXPECT_EQ(pic.m_nDibSize, 56);

    CQuelmoBitmap meta;
    EXPECT_EQ(qt::LoadRecord(meta, BitmapRecord(2, wmf)), 0u);
    // A picture that cannot be decoded here is no error: it loads without a DIB and keeps its
    // source for the next store.
    EXPECT_EQ(meta.m_pDib, nullptr);
    EXPECT_EQ(meta.m_nSourceSize, int(wmf.size()));
    EXPECT_EQ(qt::StoreRecord(meta), BitmapRecord(2, wmf)) << "the source is written back";

    CQuelmoBitmap bad;
    // A source that is recognised but damaged ends the load with the same exception type as a
    // failed allocation, so callers cannot tell the two apart by type.
    EXPECT_THROW(qt::LoadRecord(bad, BitmapRecord(2, badPng)), CMemoryException);
    CQuelmoBitmap badRle;
    EXPECT_THROW(qt::LoadRecord(badRle, BitmapRecord(1, delta)), CMemoryException);
}

TEST(Picture, SetDibWidensBitFieldDibsTo24Bits)
{
    // Two 5-6-5 pixels: pure red and a mixed one, with their three masks.
    Layout masks;
    masks.i32(0xF800).i32(0x07E0).i32(0x001F);
    // Red 16, green 32 and blue 8 in their own bit ranges, which gives 0x8408. Three different
    // shifts are needed to bring them back.
    const WORD mixed = (0x10 << 11) | (0x20 << 5) | 0x08;
    Bytes src = Dib(2, 1, 16, BI_BITFIELDS, masks.b, Layout().i16(0xF800).i16(mixed).b);
    CQuelmoBitmap b;
    // SetDib receives only a pointer, so the size set here is what tells it how many bytes the
    // block has. It must come first.
    b.SetDibSize(int(src.size()));
    ASSERT_TRUE(b.SetDib(src.data()));
    EXPECT_EQ(plat::ReadLE<WORD>(b.m_pDib, 14), 24);
    // m_nDibSize now describes the result: the source took 40 + 12 + 4 = 56 bytes, the new DIB 48,
    // since two pixels of 3 bytes are padded to 8.
    EXPECT_EQ(b.m_nDibSize, 40 + 8);
    const BYTE* px = b.m_pDib + 40;
    // Red right by 11, left by 3; green right by 5, left by 2; blue left by 3.
    EXPECT_EQ(Bytes(px, px + 6), (Bytes{0, 0, 0xF8, 0x08 << 3, 0x20 << 2, 0x10 << 3}));

    Bytes src32 = Dib(1, 1, 32, BI_BITFIELDS, Layout().i32(0xFF0000).i32(0xFF00).i32(0xFF).b, {1, 2, 3, 0});
    CQuelmoBitmap b32;
    b32.SetDibSize(int(src32.size()));
    b32.SetDib(src32.data());
    // One pixel of 3 bytes is padded to a 4-byte row; the unused fourth byte of the source pixel
    // is dropped.
    EXPECT_EQ(b32.m_nDibSize, 44);
    EXPECT_EQ(Bytes(b32.m_pDib + 40, b32.m_pDib + 43), (Bytes{1, 2, 3}));
}

TEST(Picture, SetDibKeepsWhatItCannotConvert)
{
    // Each block is stored unchanged and still counts as success. The 64 by 64 case declares 8192
    // bytes of pixels but holds 2, and the 20-byte one is too short for its header fields to be
    // read.
    const struct {
        const char* name;
        Bytes dib;
    } cases[] = {
        {"16-bit BI_RGB", Dib(2, 1, 16, BI_RGB, {}, {1, 2, 3, 4})},
        {"24-bit", Dib(1, 1, 24, BI_RGB, {}, {1, 2, 3, 0})},
        {"pixels past the block", Dib(64, 64, 16, BI_BITFIELDS, Layout().i32(0xF800).i32(0x7E0).i32(0x1F).b, {1, 2})},
        {"no whole header", Bytes(20, 7)},
        {"bad masks", Dib(2, 1, 16, BI_BITFIELDS, Layout().i32(0).i32(0).i32(0).b, {1, 2, 3, 4})},
    };
    for (const auto& c : cases) {
        CQuelmoBitmap b;
        b.SetDibSize(int(c.dib.size()));
        EXPECT_TRUE(b.SetDib(c.dib.data())) << c.name;
        EXPECT_EQ(b.m_nDibSize, int(c.dib.size())) << c.name;
        EXPECT_EQ(Bytes(b.m_pDib, b.m_pDib + b.m_nDibSize), c.dib) << c.name;
    }
    CQuelmoBitmap empty;
    // No size was set, so there is no block to copy into and the call returns FALSE.
    EXPECT_FALSE(empty.SetDib("x"));
}
