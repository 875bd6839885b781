/*
 * Builds small PNG, JPEG, GIF and BMP files in memory and checks what DecodeImageToDib24 makes of
 * them. PNG, JPEG and GIF bytes come from the encoders of libpng, libjpeg and giflib, fed by plain
 * picture structs; BMP files are put together field by field. Tests pass the bytes through Decode,
 * which also checks that a failure leaves the output empty, and read the 24-bit result with
 * ExpectHeader and At. Later tests reuse the same fixtures cut short, damaged at fixed offsets,
 * given huge dimensions or changed at random. Those offsets rely on the layout the fixtures have
 * now, so a change to a fixture can move what they hit.
 */
#include <gtest/gtest.h>

#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

// The layer's headers first: jpeglib.h defines TRUE and FALSE unless they
// are macros already.
#include "bitmap_fixtures.h"
#include "plat/bitmap.h"
#include "plat/image.h"

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

using plat::DecodeImageToDib24;
using plat::ImageDecode;
using plat::ReadLE;
using plat::WriteLE;
using Bytes = std::vector<BYTE>;
using plat::test::Append;
using plat::test::InfoHeader;
using Rgb = std::array<int, 3>;

namespace {

// ---- fixtures made with the libraries' own encoders ----

struct PngPicture {
    int width = 0;
    int height = 0;
    int colorType = PNG_COLOR_TYPE_RGB;
    int bitDepth = 8;
    bool interlace = false;
    Bytes rows; // packed rows as libpng takes them
    std::vector<png_color> palette;
    // Alpha values for the palette entries in order. The list may be shorter than the palette; PNG
    // treats the entries past its end as opaque.
    Bytes trns;
};

// libpng hands over the file in pieces. They are appended to the Bytes object that WritePng
// registered as the I/O pointer.
void PngWrite(png_structp png, png_bytep data, size_t n)
{
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}

// Does nothing, but has to exist: given a null flush function, libpng falls back to one that
// treats the I/O pointer as a FILE*.
void PngFlush(png_structp) {}

// Returns false when libpng reports an error. The png and info structs belong to the caller, which
// destroys them on both outcomes.
bool WritePng(png_structp png, png_infop info, const PngPicture& pic, Bytes& out)
{
    // libpng reports errors by longjmp, so the jump target has to be set before the first call
    // that can fail, and in a function that is still running when it does.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, &out, PngWrite, PngFlush);
    png_set_IHDR(png, info, png_uint_32(pic.width), png_uint_32(pic.height), pic.bitDepth, pic.colorType,
                 pic.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!pic.palette.empty())
        png_set_PLTE(png, info, pic.palette.data(), int(pic.palette.size()));
    if (!pic.trns.empty())
        png_set_tRNS(png, info, pic.trns.data(), int(pic.trns.size()), nullptr);
    png_write_info(png, info);
    // Write transformations go after png_write_info and before the first row. This one touches
    // only 16-bit samples: the bytes 34 12 in memory reach the file as 12 34.
    png_set_swap(png); // 16-bit samples are given little-endian
    // The row length follows from the data, so rows must hold exactly height rows of equal length:
    // 18 bytes for 2 rows give 9 each. A height of 0 would divide by zero.
    const size_t rowBytes = pic.rows.size() / size_t(pic.height);
    std::vector<png_bytep> rows;
    for (int y = 0; y < pic.height; ++y)
        rows.push_back(const_cast<BYTE*>(pic.rows.data()) + size_t(y) * rowBytes);
    // Takes the whole picture in normal top-down order; for an interlaced one libpng goes over the
    // rows once per Adam7 pass by itself.
    png_write_image(png, rows.data());
    png_write_end(png, info);
    return true;
}

Bytes EncodePng(const PngPicture& pic)
{
    // Without error callbacks libpng uses its default handler, which jumps to the setjmp in
    // WritePng.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    Bytes out;
    const bool ok = WritePng(png, info, pic, out);
    png_destroy_write_struct(&png, &info);
    EXPECT_TRUE(ok);
    return out;
}

struct JpegPicture {
    int width = 0;
    int height = 0;
    int components = 3;
    J_COLOR_SPACE space = JCS_RGB;
    bool progressive = false;
    Bytes pixels;
};

// Encodes at quality 100 to keep the loss small, since the tests compare colours within a few
// steps. jpeg_std_error ends the process on a fatal error, so a bad fixture stops the test program
// instead of returning.
Bytes EncodeJpeg(const JpegPicture& pic)
{
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    // Must be set before jpeg_create_compress, which already reports its own errors through it.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    // With buf null, libjpeg allocates the buffer itself and enlarges it as needed. buf and size
    // hold their final values only after jpeg_finish_compress, and the caller has to release the
    // memory with free.
    jpeg_mem_dest(&c, &buf, &size);
    c.image_width = JDIMENSION(pic.width);
    c.image_height = JDIMENSION(pic.height);
    c.input_components = pic.components;
    c.in_color_space = pic.space;
    // Picks its defaults from in_color_space, so that field comes first; quality and progression
    // come after, or the defaults would overwrite them.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 100, TRUE);
    if (pic.progressive)
        jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<BYTE*>(pic.pixels.data()) + size_t(c.next_scanline) * size_t(pic.width * pic.components);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    Bytes out(buf, buf + size);
    std::free(buf);
    return out;
}

// giflib takes a count other than n as a failed write, so the full length is returned.
int GifWrite(GifFileType* gif, const GifByteType* data, int n)
{
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + n);
    return n;
}

struct GifPicture {
    int screenW = 0, screenH = 0;
    int left = 0, top = 0, width = 0, height = 0;
    bool interlace = false;
    int transparent = NO_TRANSPARENT_COLOR;
    std::vector<GifColorType> colors; // a power of two
    Bytes pixels;                     // in file order (pass order when interlaced)
};

// Writes one frame that uses the global colour table. The calls follow the order of the blocks in
// the file: version and screen, optional transparency, image descriptor, rows, trailer.
Bytes EncodeGif(const GifPicture& pic)
{
    Bytes out;
    int err = 0;
    GifFileType* gif = EGifOpen(&out, GifWrite, &err);
    EXPECT_NE(gif, nullptr);
    // Makes a copy of the colours, and giflib returns null when their number is not a power of
    // two. EGifPutScreenDesc copies the map again, so this one is freed separately at the end.
    ColorMapObject* map = GifMakeMapObject(int(pic.colors.size()), pic.colors.data());
    // Selects GIF89a, the version that has extension blocks. It must come before the screen
    // descriptor, because that call writes the signature.
    EGifSetGifVersion(gif, true);
    EXPECT_EQ(EGifPutScreenDesc(gif, pic.screenW, pic.screenH, 8, 0, map), GIF_OK);
    // The graphics control block applies to the image that follows it, so it is written ahead of
    // the image descriptor.
    if (pic.transparent != NO_TRANSPARENT_COLOR) {
        GraphicsControlBlock gcb{};
        gcb.TransparentColor = pic.transparent;
        GifByteType ext[4];
        const size_t n = EGifGCBToExtension(&gcb, ext);
        EXPECT_EQ(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(n), ext), GIF_OK);
    }
    EXPECT_EQ(EGifPutImageDesc(gif, pic.left, pic.top, pic.width, pic.height, pic.interlace, nullptr), GIF_OK);
    // Rows go out in the order given. The interlace flag only changes how a reader places them, so
    // an interlaced fixture has to list its rows in pass order.
    for (int y = 0; y < pic.height; ++y)
        EXPECT_EQ(EGifPutLine(gif, const_cast<GifPixelType*>(pic.pixels.data()) + y * pic.width, pic.width), GIF_OK);
    // Writes the trailer byte through GifWrite, so out is complete only after this call.
    EGifCloseFile(gif, &err);
    GifFreeMapObject(map);
    return out;
}

// ---- BMP files laid out by hand ----

// File header, then the header, table (and masks) and pixels.
Bytes BmpFile(const Bytes& header, const Bytes& table, const Bytes& pixels)
{
    Bytes v{'B', 'M'};
    // Fills the rest of the 14-byte file header with zeros; the two fields that matter are set
    // next.
    v.resize(14);
    // Total file size at offset 2 and start of the pixels at offset 10. For Bmp24 that is 14 + 40
    // + 0 + 16 = 70 and 54.
    WriteLE<DWORD>(v.data(), 2, DWORD(14 + header.size() + table.size() + pixels.size()));
    WriteLE<DWORD>(v.data(), 10, DWORD(14 + header.size() + table.size()));
    Append(v, header);
    Append(v, table);
    Append(v, pixels);
    return v;
}

// ---- reading the result ----

struct Decoded {
    ImageDecode code;
    Bytes dib;
    std::string error;
};

// Runs the decoder once and checks what holds for any failure: the output is empty. Tests that
// expect an error therefore need not check it again.
Decoded Decode(const Bytes& b)
{
    Decoded d;
    d.dib.assign(3, 0xAA); // whatever was there goes
    d.code = DecodeImageToDib24(b.data(), b.size(), d.dib, &d.error);
    if (d.code != ImageDecode::Ok) {
        EXPECT_TRUE(d.dib.empty());
    }
    return d;
}

// Checks the header of a 24-bit result of w x h.
void ExpectHeader(const Bytes& dib, LONG w, LONG h)
{
    // Rows are rounded up to whole 32-bit units: w = 3 gives (72 + 31) / 32 = 3 units, 12 bytes,
    // and w = 5 gives 16.
    const size_t stride = size_t((w * 24 + 31) / 32 * 4);
    // Stops here when the size is off, because the reads below index into the buffer without
    // further checks.
    ASSERT_EQ(dib.size(), 40 + stride * size_t(h));
    EXPECT_EQ(ReadLE<DWORD>(dib.data(), 0), 40u);
    EXPECT_EQ(ReadLE<LONG>(dib.data(), 4), w);
    // The height is expected to be positive, so the result is stored bottom-up whatever order the
    // source file had.
    EXPECT_EQ(ReadLE<LONG>(dib.data(), 8), h);
    EXPECT_EQ(ReadLE<WORD>(dib.data(), 12), 1);
    EXPECT_EQ(ReadLE<WORD>(dib.data(), 14), 24);
    EXPECT_EQ(ReadLE<DWORD>(dib.data(), 16), BI_RGB);
    EXPECT_EQ(ReadLE<DWORD>(dib.data(), 20), stride * size_t(h));
    EXPECT_EQ(ReadLE<DWORD>(dib.data(), 32), 0u);
    // The 0 to 3 bytes after the pixels of a row must be zero, so that equal pictures give equal
    // bytes.
    for (LONG y = 0; y < h; ++y)
        for (size_t k = size_t(w) * 3; k < stride; ++k)
            EXPECT_EQ(dib[40 + size_t(y) * stride + k], 0) << "row padding";
}

// The pixel at (x, y), y counted from the top of the picture.
Rgb At(const Bytes& dib, int x, int y)
{
    // Width and height come from the DIB itself. The buffer must hold a complete header and (x, y)
    // must lie inside the picture, since nothing is checked here.
    const LONG w = ReadLE<LONG>(dib.data(), 4);
    const LONG h = ReadLE<LONG>(dib.data(), 8);
    const size_t stride = size_t((w * 24 + 31) / 32 * 4);
    // The bottom row is stored first. In a 3 x 2 picture the pixel (0, 0) is in stored row 2 - 1 -
    // 0 = 1, at byte 40 + 12.
    const BYTE* p = dib.data() + 40 + size_t(h - 1 - y) * stride + size_t(x) * 3;
    // A DIB stores blue, green, red; the result is turned round to red, green, blue.
    return {p[2], p[1], p[0]};
}

// JPEG is lossy, so its colours are compared channel by channel within a tolerance.
void ExpectNear(const Rgb& got, const Rgb& want, int tolerance, const char* what)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(got[size_t(i)], want[size_t(i)], tolerance) << what << " channel " << i;
}

const Rgb kWhite{255, 255, 255};

// Several tests patch this picture by offset. After the 8-byte signature comes the IHDR chunk:
// length at 8, type at 12, width at 16, height at 20, bit depth at 24.
PngPicture RgbPng()
{
    // 3 x 2: the 24-bit rows of 9 bytes are padded to 12.
    PngPicture p;
    p.width = 3;
    p.height = 2;
    p.rows = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30, 40, 50, 60, 70, 80, 90};
    return p;
}

JpegPicture TwoColourJpeg()
{
    // 16 x 8: a red block and a blue block.
    JpegPicture j;
    j.width = 16;
    j.height = 8;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            Append(j.pixels, x < 8 ? std::initializer_list<BYTE>{255, 0, 0} : std::initializer_list<BYTE>{0, 0, 255});
    return j;
}

// Its file has no extension block, so the image descriptor follows the four-entry colour table
// directly. The offsets in the damage test depend on that.
GifPicture SmallGif()
{
    GifPicture g;
    g.screenW = g.width = 3;
    g.screenH = g.height = 2;
    g.colors = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {9, 9, 9}};
    g.pixels = {0, 1, 2, 3, 2, 1};
    return g;
}

Bytes Bmp24()
{
    // 2 x 2 bottom-up: the bottom row first, rows padded to 8 bytes.
    return BmpFile(InfoHeader(2, 2, 24), {}, {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0});
}

} // namespace

TEST(Image, PngColourTypes)
{
    {
        SCOPED_TRACE("RGB");
        Decoded d = Decode(EncodePng(RgbPng()));
        ASSERT_EQ(d.code, ImageDecode::Ok) << d.error;
        ExpectHeader(d.dib, 3, 2);
        EXPECT_EQ(At(d.dib, 0, 0), (Rgb{255, 0, 0}));
        EXPECT_EQ(At(d.dib, 2, 0), (Rgb{0, 0, 255}));
        EXPECT_EQ(At(d.dib, 0, 1), (Rgb{10, 20, 30}));
        // Byte 40 + 12 starts the second stored row, and + 2 is the red byte of its first pixel,
        // which is (255, 0, 0).
        EXPECT_EQ(At(d.dib, 2, 1), (Rgb{70, 80, 90}));
        // The top row of the picture is the last row of the DIB.
        EXPECT_EQ(d.dib[40 + 12 + 2], 255);
    }
    {
        SCOPED_TRACE("palette with transparency");
        PngPicture p;
        p.width = 4;
        p.height = 1;
        p.colorType = PNG_COLOR_TYPE_PALETTE;
        p.bitDepth = 4;
        p.palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {1, 2, 3}};
        // Entry 1 is fully transparent, entry 2 has alpha 128, and entry 3 has no value and stays
        // opaque. Blue at 128 over white gives 255 - 128 = 127 for red and green and 255 for blue.
        p.trns = {255, 0, 128};
        // Two pixels to a byte, high half first: indexes 0, 1, 2, 3.
        p.rows = {0x01, 0x23};
        Decoded d = Decode(EncodePng(p));
        ASSERT_EQ(d.code, ImageDecode::Ok) << d.error;
        ExpectHeader(d.dib, 4, 1);
        EXPECT_EQ(At(d.dib, 0, 0), (Rgb{255, 0, 0}));
        EXPECT_EQ(At(d.dib, 1, 0), kWhite);
        EXPECT_EQ(At(d.dib, 2, 0), (Rgb{127, 127, 255}));
        EXPECT_EQ(At(d.dib, 3, 0), (Rgb{1, 2, 3}));
    }
    {
        SCOPED_TRACE("grey, 2 and 16 bits");
        PngPicture p;
        p.width = 4;
        p.height = 1;
        p.colorType = PNG_COLOR_TYPE_GRAY;
        p.bitDepth = 2;
        p.rows = {0x1B}; // 0, 1, 2, 3
        Decoded d = Decode(EncodePng(p));
        ASSERT_EQ(d.code, ImageDecode::Ok) << d.error;
        EXPECT_EQ(At(d.dib, 0, 0), (Rgb{0, 0, 0}));
        // Two-bit levels are spread over the full range in steps of 255 / 3 = 85, so level 1 is 85
        // and level 3 is 255.
        EXPECT_EQ(At(d.dib, 1, 0), (Rgb{85, 85, 85}));
        EXPECT_EQ(At(d.dib, 3, 0), kWhite);
        p.width = 2;
        p.bitDepth = 16;
        p.rows = {0x34, 0x12, 0xFF, 0xC8}; // 0x1234, 0xC8FF
        d = Decode(EncodePng(p));
        ASSERT_EQ(d.code, ImageDecode::Ok) << d.error;
        EXPECT_EQ(At(d.dib, 0, 0), (Rgb{0x12, 0x12, 0x12}));
        // Eight bits are left of sixteen, here the high byte. Adding half a step before the cut
        // would turn 0xC8FF into 0xC9 and fail.
        EXPECT_EQ(At(d.dib, 1, 0), (Rgb{0xC8, 0xC8, 0xC8}));
    }
    {
        SCOPED_TRACE("alpha on white");
        PngPicture p;
        p.width = 3;
        p.height = 1;
        p.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
        // The second pixel has alpha 0 and must come out white although its colour bytes are not
        // zero.
        p.rows = {10, 20, 30, 255, 10, 20, 30, 0, 0, 100, 200, 51};
        Decoded d = Decode(EncodePng(p));
        ASSERT_EQ(d.code, ImageDecode::Ok) << d.error;
        EXPECT_EQ(At(d.dib, 0, 0), (Rgb{10, 20, 30}));
        EXPECT_EQ(At(d.dib, 1, 0), kWhite);
        // c * a / 255 + 255 * (1 - a / 255), a = 51 (one fifth)
        EXPECT_EQ(At(d.dib, 2, 0), (Rgb{204, 224, 244}));
        p.colorType = PNG_COLOR_TYPE_GRAY_ALPHA;
        p.width = 2;
        p.rows = {0, 0, 50, 255};
        d = Decode(EncodePng(p));
        ASSERT_EQ(d.code, ImageDecode::Ok) << d.error;
        EXPECT_EQ(At(d.dib, 0, 0), kWhite);
        EXPECT_EQ(At(d.dib, 1, 0), (Rgb{50, 50, 50}));
    }
    {
        SCOPED_TRACE("interlaced");
        PngPicture p;
        // At 5 x 5 each of the seven Adam7 passes has at least one pixel: the second pass starts
        // at column 4 and the third at row 4.
        p.width = 5;
        p.height = 5;
        p.interlace = true;
        // Colours encode the position, so a misplaced pixel shows: i = 7 is column 2, row 1, with
        // the colour (7, 14, 21).
        for (int i = 0; i < 25; ++i)
            Append(p.rows, {BYTE(i), BYTE(i * 2), BYTE(i * 3)});
        Decoded d = Decode(EncodePng(p));
        ASSERT_EQ(d.code, ImageDecode::Ok) << d.error;
        ExpectHeader(d.dib, 5, 5);
        for (int i = 0; i < 25; ++i)
            EXPECT_EQ(At(d.dib, i % 5, i / 5), (Rgb{i, i * 2, i * 3})) << i;
    }
}

TEST(Image, Jpeg)
{
    Decoded d = Decode(EncodeJpeg(TwoColourJpeg()));
    ASSERT_EQ(d.code, ImageDecode::Ok) << d.error;
    ExpectHeader(d.dib, 16, 8);
    // Both probes lie well away from the edge at x = 8, where the reduced colour resolution of
    // JPEG may blend red and blue.
    ExpectNear(At(d.dib, 3, 4), {255, 0, 0}, 12, "red");
    ExpectNear(At(d.dib, 12, 4), {0, 0, 255}, 12, "blue");

    JpegPicture progressive = TwoColourJpeg();
    progressive.progressive = true;
    d = Decode(EncodeJpeg(progressive));
    ASSERT_EQ(d.code, ImageDecode::Ok) << d.error;
    ExpectNear(At(d.dib, 12, 4), {0, 0, 255}, 12, "progressive blue");

    JpegPicture grey;
    grey.width = 3; // rows of 9 bytes, padded
    grey.height = 2;
    grey.components = 1;
    grey.space = JCS_GRAYSCALE;
    grey.pixels.assign(6, 200);
    d = Decode(EncodeJpeg(grey));
    ASSERT_EQ(d.code, ImageDecode::Ok) << d.error;
    ExpectHeader(d.dib, 3, 2);
    ExpectNear(At(d.dib, 2, 1), {200, 200, 200}, 2, "grey");

    // CMYK as Adobe writes it (inks inverted): full cyan ink reads as cyan.
    JpegPicture cmyk;
    cmyk.width = 8;
    cmyk.height = 8;
    cmyk.components = 4;
    cmyk.space = JCS_CMYK;
    // In inverted form 0 is full ink and 255 is none, so this is cyan alone. Red becomes 0, green
    // and blue 255.
    for (int i = 0; i < 64; ++i)
        Append(cmyk.pixels, {0, 255, 255, 255});
    Bytes cmykFile = EncodeJpeg(cmyk);
    // libjpeg marks CMYK with an Adobe segment; say the inks are inverted.
    d = Decode(cmykFile);
    ASSERT_EQ(d.code, ImageDecode::Ok) << d.error;
    ExpectNear(At(d.dib, 4, 4), {0, 255, 255}, 4, "cyan");
}

TEST(Image, Gif)
{
    Decoded d = Decode(EncodeGif(SmallGif()));
    ASSERT_EQ(d.code, ImageDecode::Ok) << d.error;
    ExpectHeader(d.dib, 3, 2);
    EXPECT_EQ(At(d.dib, 0, 0), (Rgb{255, 0, 0}));
    EXPECT_EQ(At(d.dib, 2, 0), (Rgb{0, 0, 255}));
    EXPECT_EQ(At(d.dib, 0, 1), (Rgb{9, 9, 9}));
    EXPECT_EQ(At(d.dib, 2, 1), (Rgb{0, 255, 0}));

    // A frame inside a larger screen, with a transparent index: what it does
    // not paint is white.
    GifPicture g = SmallGif();
    // The result has the size of the screen, not of the frame. The frame covers columns 1 to 3 and
    // rows 2 to 3, so its first pixel appears at (1, 2).
    g.screenW = 5;
    g.screenH = 4;
    g.left = 1;
    g.top = 2;
    g.transparent = 1;
    d = Decode(EncodeGif(g));
    ASSERT_EQ(d.code, ImageDecode::Ok) << d.error;
    ExpectHeader(d.dib, 5, 4);
    EXPECT_EQ(At(d.dib, 0, 0), kWhite);
    EXPECT_EQ(At(d.dib, 1, 2), (Rgb{255, 0, 0}));
    // This is the second pixel of the frame, index 1, which is the transparent one.
    EXPECT_EQ(At(d.dib, 2, 2), kWhite);
    EXPECT_EQ(At(d.dib, 1, 3), (Rgb{9, 9, 9}));
    EXPECT_EQ(At(d.dib, 4, 3), kWhite);

    // Interlaced rows arrive in four passes: 0, 8 / 4 / 2, 6 / 1, 3, 5, 7, 9.
    GifPicture il;
    il.screenW = il.width = 1;
    il.screenH = il.height = 10;
    il.interlace = true;
    il.colors = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}, {5, 5, 5}, {6, 6, 6}, {7, 7, 7},
                 {8, 8, 8}, {9, 9, 9}, {10, 10, 10}, {11, 11, 11}, {12, 12, 12}, {13, 13, 13}, {14, 14, 14},
                 {15, 15, 15}};
    // Each row holds its own final row number as colour index, so after decoding row y must have
    // the colour (y, y, y). Colours 10 to 15 only fill the table up to a power of two.
    il.pixels = {0, 8, 4, 2, 6, 1, 3, 5, 7, 9};
    d = Decode(EncodeGif(il));
    ASSERT_EQ(d.code, ImageDecode::Ok) << d.error;
    for (int y = 0; y < 10; ++y)
        EXPECT_EQ(At(d.dib, 0, y), (Rgb{y, y, y})) << y;
}

TEST(Image, BmpForms)
{
    const Bytes pal2{10, 20, 30, 0, 40, 50, 60, 0}; // blue, green, red, 0
    // The negative height means that the first stored row is the top one. The pixel bytes are
    // those of Bmp24, so the same bytes must give a picture with its rows exchanged.
    Bytes topDown = BmpFile(InfoHeader(2, -2, 24), {}, {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0});
    // A 124-byte header carries its masks inside, at offsets 40 to 52 for red, green, blue and
    // alpha, and needs no table after it.
    Bytes v5 = InfoHeader(2, 1, 32, BI_BITFIELDS, 0, 0, 124);
    WriteLE<DWORD>(v5.data(), 40, 0x00FF0000);
    WriteLE<DWORD>(v5.data(), 44, 0x0000FF00);
    WriteLE<DWORD>(v5.data(), 48, 0x000000FF);
    WriteLE<DWORD>(v5.data(), 52, 0xFF000000);
    // With the 40-byte header the three masks follow the header instead, so they are passed to
    // BmpFile as the table.
    Bytes fields40 = InfoHeader(1, 1, 16, BI_BITFIELDS);
    Bytes masks565(12);
    WriteLE<DWORD>(masks565.data(), 0, 0xF800);
    WriteLE<DWORD>(masks565.data(), 4, 0x07E0);
    WriteLE<DWORD>(masks565.data(), 8, 0x001F);
    // The 12-byte header has 16-bit fields: width 2, height 1, 1 plane, 8 bits. Its palette
    // entries have three bytes, without the fourth padding byte.
    Bytes core{12, 0, 0, 0, 2, 0, 1, 0, 1, 0, 8, 0};
    // RLE8 with a delta: row 0 = 1 1 . ., then two right and one up: row 1 = . . 2 2
    Bytes rle8 = BmpFile(InfoHeader(4, 2, 8, BI_RLE8, 12, 3), {0, 0, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0},
                         {2, 1, 0, 2, 0, 1, 2, 2, 0, 1, 0, 0});
    // A run of 3 alternates between the two halves of its byte 0x01, which gives the indexes 0, 1,
    // 0.
    Bytes rle4 = BmpFile(InfoHeader(3, 1, 4, BI_RLE4, 4, 2), pal2, {3, 0x01, 0, 1});

    // In the table, bits are read from the top: 0xA0, 0x40 sets pixels 0, 2 and 9. The 4-bit row
    // uses index 15 with a palette of two, which must read as black. The fourth byte of a plain
    // 32-bit pixel, 99, is ignored, while with an alpha mask the value 0 turns the pixel white.
    struct Case {
        const char* name;
        Bytes file;
        LONG w, h;
        std::vector<std::pair<std::pair<int, int>, Rgb>> pixels; // (x, y from top) -> colour
    } cases[] = {
        {"24-bit bottom-up", Bmp24(), 2, 2, {{{0, 1}, {3, 2, 1}}, {{1, 1}, {6, 5, 4}}, {{0, 0}, {9, 8, 7}}}},
        {"24-bit top-down", topDown, 2, 2, {{{0, 0}, {3, 2, 1}}, {{1, 1}, {12, 11, 10}}}},
        {"1-bit", BmpFile(InfoHeader(10, 1, 1), pal2, {0xA0, 0x40, 0, 0}), 10, 1,
         {{{0, 0}, {60, 50, 40}}, {{1, 0}, {30, 20, 10}}, {{2, 0}, {60, 50, 40}}, {{9, 0}, {60, 50, 40}}}},
        {"4-bit", BmpFile(InfoHeader(3, 1, 4, BI_RGB, 0, 2), pal2, {0x10, 0xF0, 0, 0}), 3, 1,
         {{{0, 0}, {60, 50, 40}}, {{1, 0}, {30, 20, 10}}, {{2, 0}, {0, 0, 0}}}},
        {"8-bit", BmpFile(InfoHeader(2, 1, 8, BI_RGB, 0, 2), pal2, {1, 0, 0, 0}), 2, 1,
         {{{0, 0}, {60, 50, 40}}, {{1, 0}, {30, 20, 10}}}},
        {"16-bit 5-5-5", BmpFile(InfoHeader(2, 1, 16), {}, {0x00, 0x7C, 0x1F, 0x00}), 2, 1,
         {{{0, 0}, {255, 0, 0}}, {{1, 0}, {0, 0, 255}}}},
        {"16-bit 5-6-5 masks", BmpFile(fields40, masks565, {0xE0, 0x07, 0, 0}), 1, 1, {{{0, 0}, {0, 255, 0}}}},
        {"32-bit", BmpFile(InfoHeader(1, 1, 32), {}, {1, 2, 3, 99}), 1, 1, {{{0, 0}, {3, 2, 1}}}},
        {"32-bit with alpha", BmpFile(v5, {}, {0, 0, 255, 255, 0, 0, 255, 0}), 2, 1,
         {{{0, 0}, {255, 0, 0}}, {{1, 0}, {255, 255, 255}}}},
        {"core header", BmpFile(core, {1, 2, 3, 4, 5, 6}, {1, 0, 0, 0}), 2, 1,
         {{{0, 0}, {6, 5, 4}}, {{1, 0}, {3, 2, 1}}}},
        {"RLE8 with a delta", rle8, 4, 2,
         {{{0, 1}, {255, 0, 0}}, {{1, 1}, {255, 0, 0}}, {{2, 1}, {0, 0, 0}}, {{2, 0}, {0, 0, 255}}, {{0, 0}, {0, 0, 0}}}},
        {"RLE4", rle4, 3, 1, {{{0, 0}, {30, 20, 10}}, {{1, 0}, {60, 50, 40}}, {{2, 0}, {30, 20, 10}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Decoded d = Decode(c.file);
        ASSERT_EQ(d.code, ImageDecode::Ok) << d.error;
        ExpectHeader(d.dib, c.w, c.h);
        for (const auto& [at, rgb] : c.pixels)
            EXPECT_EQ(At(d.dib, at.first, at.second), rgb) << at.first << "," << at.second;
    }
}

TEST(Image, UnknownBytesAreUnsupported)
{
    // Only the marks of a metafile are present: record type 1 at the start and the signature at
    // offset 40.
    Bytes emf(88, 0);
    WriteLE<DWORD>(emf.data(), 0, 1);
    std::memcpy(emf.data() + 40, " EMF", 4);
    // A valid BMP frame around data or a header form that the decoder does not take: embedded JPEG
    // here, a 64-byte header next. Both must be Unsupported, not Corrupt.
    Bytes bmpJpeg = BmpFile(InfoHeader(1, 1, 24, BI_JPEG, 4), {}, {0xFF, 0xD8, 0xFF, 0xD9});
    Bytes os2v2 = BmpFile(InfoHeader(1, 1, 24, BI_RGB, 0, 0, 64), {}, {1, 2, 3, 0});
    const Bytes cases[] = {
        {},
        {0x00},
        {'G', 'I', 'F', '8'},
        {0xD7, 0xCD, 0xC6, 0x9A, 0, 0, 0, 0}, // placeable metafile
        {'I', 'I', 42, 0, 8, 0, 0, 0},        // TIFF
        {0x89, 'P', 'N', 'G'},
        emf,
        bmpJpeg,
        os2v2,
    };
    for (const Bytes& b : cases) {
        Decoded d = Decode(b);
        EXPECT_EQ(d.code, ImageDecode::Unsupported) << b.size() << " " << d.error;
        EXPECT_FALSE(d.error.empty());
    }
    std::vector<BYTE> dib{1, 2};
    // A null pointer is refused even with a length given, the error argument may be left out, and
    // old contents of the output are still cleared.
    EXPECT_EQ(DecodeImageToDib24(nullptr, 10, dib), ImageDecode::Unsupported);
    EXPECT_TRUE(dib.empty());
}

TEST(Image, TruncatedFilesAreCorrupt)
{
    // Cuts each file at every length from the recognised signature up to the last byte that
    // matters. Below from the format cannot be told, which is the Unsupported case tested above.
    struct Fixture {
        const char* name;
        Bytes file;
        size_t from;  // shorter prefixes are not recognised
        size_t spare; // bytes at the end that may be missing
    } fixtures[] = {
        {"PNG", EncodePng(RgbPng()), 8, 0},
        {"JPEG", EncodeJpeg(TwoColourJpeg()), 3, 0},
        {"GIF", EncodeGif(SmallGif()), 6, 1}, // no trailer is needed after the picture
        {"BMP", Bmp24(), 2, 0},
    };
    for (const Fixture& f : fixtures) {
        SCOPED_TRACE(f.name);
        // The whole file has to decode first; otherwise the failures of its prefixes would prove
        // nothing.
        ASSERT_EQ(Decode(f.file).code, ImageDecode::Ok);
        for (size_t n = f.from; n + f.spare < f.file.size(); ++n) {
            Decoded d = Decode(Bytes(f.file.begin(), f.file.begin() + std::ptrdiff_t(n)));
            // libjpeg by itself only warns when the data ends early and fills in the rest, so the
            // JPEG cuts pass only if the decoder treats that as a failure.
            EXPECT_EQ(d.code, ImageDecode::Corrupt) << "cut at " << n;
        }
    }
}

namespace {

// Rewrites a PNG chunk's CRC after its data was changed.
void FixPngCrc(Bytes& png, size_t chunkStart)
{
    // The chunk length is big-endian and counts the data alone, without type and CRC.
    const size_t len = size_t(png[chunkStart]) << 24 | size_t(png[chunkStart + 1]) << 16 |
                       size_t(png[chunkStart + 2]) << 8 | png[chunkStart + 3];
    // The CRC covers the four type bytes and the data but not the length. For IHDR at offset 8
    // with 13 bytes of data it runs over bytes 12 to 28 and is stored at 29.
    const uLong crc = crc32(0, png.data() + chunkStart + 4, uInt(len + 4));
    for (int i = 0; i < 4; ++i)
        png[chunkStart + 8 + len + size_t(i)] = BYTE(crc >> (24 - 8 * i));
}

// Most significant byte first, as PNG stores its numbers: 100000 becomes 00 01 86 A0.
void PutBE32(Bytes& v, size_t at, DWORD d)
{
    for (int i = 0; i < 4; ++i)
        v[at + size_t(i)] = BYTE(d >> (24 - 8 * i));
}

// The offset of the first JPEG marker m (0xFFm).
size_t JpegMarker(const Bytes& j, BYTE m)
{
    // A plain scan over the bytes that does not step from segment to segment; the offset returned
    // is that of the 0xFF byte.
    for (size_t i = 0; i + 1 < j.size(); ++i)
        if (j[i] == 0xFF && j[i + 1] == m)
            return i;
    ADD_FAILURE() << "no marker";
    return 0;
}

} // namespace

TEST(Image, DamagedFilesAreCorrupt)
{
    const Bytes png = EncodePng(RgbPng());
    Bytes pngCrc = png;
    // Flips a bit in the top byte of the width, so only the checksum can tell that the header was
    // changed.
    pngCrc[16] ^= 1; // IHDR width, CRC left as it was
    Bytes pngZeroWidth = png;
    PutBE32(pngZeroWidth, 16, 0);
    // The checksum is made valid again so that the decoder gets as far as the bad value itself;
    // the same goes for the bit depth.
    FixPngCrc(pngZeroWidth, 8);
    Bytes pngBadDepth = png;
    pngBadDepth[24] = 7;
    FixPngCrc(pngBadDepth, 8);

    const Bytes jpeg = EncodeJpeg(TwoColourJpeg());
    Bytes jpegNoHeight = jpeg;
    const size_t sof = JpegMarker(jpegNoHeight, 0xC0);
    // After the marker come two length bytes and one for the precision, so the height is at 5 and
    // 6 and the width at 7 and 8.
    jpegNoHeight[sof + 5] = 0;
    jpegNoHeight[sof + 6] = 0;
    Bytes jpegNoise = jpeg;
    const size_t sos = JpegMarker(jpegNoise, 0xDA);
    // The scan header of three components takes 2 + 12 = 14 bytes from the marker. The last two
    // bytes of the file, the end marker, are left alone so that the file is not merely cut short.
    for (size_t i = sos + 14; i + 2 < jpegNoise.size(); ++i)
        jpegNoise[i] = 0xFF; // entropy data that is no Huffman code
    Bytes jpegBadTable = jpeg;
    jpegBadTable[JpegMarker(jpegBadTable, 0xC4) + 4] = 0x37; // Huffman table class 3

    Bytes gifBadCode = EncodeGif(SmallGif());
    // 13 bytes of signature and screen descriptor, 12 of colour table and 10 of image descriptor
    // come before the code size.
    gifBadCode[13 + 12 + 10] = 11; // LZW minimum code size
    Bytes gifNoMap = EncodeGif(SmallGif());
    gifNoMap[10] &= 0x7F; // no global colour table: its bytes become garbage records

    Bytes bmpBits = Bmp24();
    // Offsets within the info header are added to the 14 bytes of the file header: bit count at
    // 14, height at 8.
    WriteLE<WORD>(bmpBits.data(), 14 + 14, 3);
    Bytes bmpOffset = Bmp24();
    // Points far behind the end of the 70-byte file.
    WriteLE<DWORD>(bmpOffset.data(), 10, 5000);
    Bytes bmpZero = Bmp24();
    WriteLE<LONG>(bmpZero.data(), 14 + 8, 0);
    Bytes bmpMasks = BmpFile(InfoHeader(1, 1, 16, BI_BITFIELDS), Bytes(12, 0), {0, 0, 0, 0});
    // Run-length data is defined for bottom-up pictures only, so a negative height together with
    // BI_RLE8 must fail. The table is a full palette of 256 entries of 4 bytes.
    Bytes bmpRleTopDown = BmpFile(InfoHeader(2, -1, 8, BI_RLE8, 4), Bytes(1024, 0), {2, 1, 0, 1});

    const std::pair<const char*, Bytes> cases[] = {
        {"PNG CRC", pngCrc},
        {"PNG width 0", pngZeroWidth},
        {"PNG bit depth 7", pngBadDepth},
        {"JPEG height 0", jpegNoHeight},
        {"JPEG noise", jpegNoise},
        {"JPEG Huffman class", jpegBadTable},
        {"GIF code size", gifBadCode},
        {"GIF without colours", gifNoMap},
        {"BMP bit count 3", bmpBits},
        {"BMP pixel offset", bmpOffset},
        {"BMP height 0", bmpZero},
        {"BMP zero masks", bmpMasks},
        {"BMP top-down RLE", bmpRleTopDown},
    };
    for (const auto& [name, bytes] : cases) {
        Decoded d = Decode(bytes);
        EXPECT_EQ(d.code, ImageDecode::Corrupt) << name << ": " << d.error;
        EXPECT_FALSE(d.error.empty()) << name;
    }
}

TEST(Image, HugePicturesAreRefusedBeforeAllocating)
{
    // Headers that ask for far more than the limit, with hardly any data:
    // refused from the header alone (the sanitizer build would fail on the
    // allocation otherwise).
    Bytes png = EncodePng(RgbPng());
    // 100000 is within the default limits of libpng, so the refusal has to come from the decoder's
    // own limit.
    PutBE32(png, 16, 100000);
    PutBE32(png, 20, 100000);
    FixPngCrc(png, 8);

    Bytes jpeg = EncodeJpeg(TwoColourJpeg());
    const size_t sof = JpegMarker(jpeg, 0xC0);
    for (size_t k : {sof + 5, sof + 7})
        jpeg[k] = 0xFD; // 65000 x 65000, within what libjpeg takes
    for (size_t k : {sof + 6, sof + 8})
        jpeg[k] = 0xE8;

    Bytes gif = EncodeGif(SmallGif());
    // Bytes 6 to 9 hold the width and height of the screen. The frame stays 3 x 2, so its size
    // must not be what is checked.
    for (size_t k : {6, 7, 8, 9})
        gif[k] = 0xFF; // a 65535 x 65535 screen

    // Three bytes for each of 0x7FFF0000 pixels already exceed 32 bits, so the size check has to
    // work with wider numbers or it would wrap round to a small size.
    const Bytes bmp = BmpFile(InfoHeader(0x7FFF0000, 0x7FFF0000, 24), {}, {0, 0, 0, 0});
    // A few run-length bytes can stand for a picture of any size, so the length of the file cannot
    // be used to refuse this one.
    const Bytes bmpRle = BmpFile(InfoHeader(60000, 60000, 8, BI_RLE8, 4), Bytes(1024, 0), {0, 0, 0, 1});

    for (const Bytes& b : {png, jpeg, gif, bmp, bmpRle}) {
        Decoded d = Decode(b);
        EXPECT_EQ(d.code, ImageDecode::Unsupported) << d.error;
        // The exact text shows that the size limit stopped the file and not some other check that
        // also gives Unsupported.
        EXPECT_EQ(d.error, "picture too large");
    }
}

TEST(Image, MutatedFilesDecodeOrFailCleanly)
{
    // Random damage to every fixture; the sanitizer build shows any read or
    // write outside the buffers and any leak on the failure paths.
    GifPicture il = SmallGif();
    il.interlace = true;
    JpegPicture progressive = TwoColourJpeg();
    progressive.progressive = true;
    PngPicture pal;
    pal.width = 4;
    pal.height = 1;
    pal.colorType = PNG_COLOR_TYPE_PALETTE;
    pal.bitDepth = 4;
    pal.palette = {{255, 0, 0}, {0, 255, 0}};
    pal.rows = {0x01, 0x10};
    const Bytes rle8 = BmpFile(InfoHeader(4, 2, 8, BI_RLE8, 12, 2), Bytes(8, 7), {2, 1, 0, 2, 0, 1, 2, 1, 0, 3, 1, 0});
    // Run-length data may rightly expand to a picture of any size up to the
    // limit; its damage is kept behind the dimensions so the test stays quick.
    const std::pair<Bytes, size_t> fixtures[] = {
        {EncodePng(RgbPng()), 0}, {EncodePng(pal), 0}, {EncodeJpeg(TwoColourJpeg()), 0}, {EncodeJpeg(progressive), 0},
        {EncodeGif(SmallGif()), 0}, {EncodeGif(il), 0}, {Bmp24(), 0}, {rle8, 14 + 12}};
    // The fixed start value gives the same damage on each run, so a failure can be repeated. It
    // must not be 0, or the generator would return only zeros. The fixtures share one sequence:
    // adding or reordering them changes the damage done to those after them.
    ULONGLONG state = 0x2545F4914F6CDD1Dull;
    auto next = [&state]() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return DWORD(state);
    };
    int decoded = 0;
    for (const auto& [f, from] : fixtures) {
        for (int i = 0; i < 300; ++i) {
            Bytes b = f;
            const int flips = 1 + int(next() % 4);
            // Overwrites 1 to 4 bytes at or after from. A place may be hit twice or get its old
            // value back, so some files stay intact.
            for (int k = 0; k < flips; ++k)
                b[from + next() % (b.size() - from)] = BYTE(next());
            Decoded d = Decode(b);
            // A failure of either kind is accepted, and Decode has already checked that its output
            // is empty. A success must be a well-formed DIB for the dimensions it states, since
            // damage may have changed those too.
            if (d.code == ImageDecode::Ok) {
                ++decoded;
                ASSERT_GE(d.dib.size(), 40u);
                ExpectHeader(d.dib, ReadLE<LONG>(d.dib.data(), 4), ReadLE<LONG>(d.dib.data(), 8));
            }
        }
    }
    EXPECT_GT(decoded, 0); // some damage is harmless: the good paths ran too
}
