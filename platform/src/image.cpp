// Picture decoding for embedded score pictures: PNG (libpng), JPEG (libjpeg),
// GIF (giflib) and BMP (our own reader), all from memory, into a packed
// 24-bit DIB. Alpha and transparency are composited on white, the colour of
// the score paper the pictures are drawn on.
//
// The bytes come from downloaded score files: every size is checked before
// it allocates, and libpng's and libjpeg's errors leave through their jump
// hooks from frames that own nothing (the decoders' state lives in the
// caller's frame, so a jump can neither leak nor skip a destructor).
#include "plat/image.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include <gif_lib.h>
#include <jerror.h>
#include <jpeglib.h>
#include <png.h>

#include "plat/bitmap.h"

namespace plat {
namespace {

// The pixel rows start right after the header, because a 24-bit DIB has no colour table. This is
// therefore also the offset of the lowest row.
constexpr size_t kInfoSize = sizeof(BITMAPINFOHEADER);

// A decoding's outcome with its reason.
struct Outcome {
    ImageDecode code;
    // Each reason here is a string literal, so an outcome can be copied freely and stays valid
    // after the decoder that set it is destroyed.
    const char* reason;
};
constexpr Outcome kOk{ImageDecode::Ok, ""};
Outcome Corrupt(const char* reason) { return {ImageDecode::Corrupt, reason}; }
Outcome Unsupported(const char* reason) { return {ImageDecode::Unsupported, reason}; }
// A size refusal counts as Unsupported, not Corrupt, since the file itself may be well formed.
constexpr Outcome kTooLarge{ImageDecode::Unsupported, "picture too large"};

// The 24-bit DIB being written: rows are addressed from the top, as the
// decoders deliver them, and stored bottom-up.
class Dib24 {
public:
    // Only a reference is kept, so the caller's vector has to outlive this object. Nothing is
    // written to it before Begin.
    explicit Dib24(std::vector<BYTE>& dib) : m_dib(dib) {}

    // Sizes the DIB (white) and writes its header; FALSE when it would pass
    // kMaxDibBytes.
    bool Begin(ULONGLONG width, ULONGLONG height)
    {
        // The header's width and height are signed 32-bit fields, which sets the upper bound.
        // Refusing zero here also protects the division by height below.
        if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF)
            return false;
        m_stride = DibStride(24, LONGLONG(width));
        // Dividing the limit by the height, instead of multiplying stride by height, means a huge
        // height cannot overflow the test. Once it passes, the size computed below stays within
        // kMaxDibBytes.
        if (m_stride > (kMaxDibBytes - kInfoSize) / height)
            return false;
        m_width = width;
        m_height = height;
        // Whatever the vector held is replaced. Every pixel starts white, which DecodeGif relies
        // on for pixels it skips.
        m_dib.assign(size_t(kInfoSize + m_stride * height), 0xFF);
        BITMAPINFOHEADER bih{};
        bih.biSize = kInfoSize;
        bih.biWidth = LONG(width);
        // A positive height marks the rows as bottom-up, which is the order Row maps to.
        bih.biHeight = LONG(height);
        bih.biPlanes = 1;
        bih.biBitCount = 24;
        bih.biCompression = BI_RGB;
        bih.biSizeImage = DWORD(m_stride * height);
        std::memcpy(m_dib.data(), &bih, sizeof bih);
        // Row padding is zero, as every DIB writer leaves it.
        for (ULONGLONG y = 0; y < height; ++y)
            std::fill_n(Row(y) + width * 3, m_stride - width * 3, BYTE(0));
        return true;
    }
    ULONGLONG Width() const { return m_width; }
    ULONGLONG Height() const { return m_height; }
    // Valid only after Begin has succeeded and for rows below the height. With three rows, row 0
    // from the top starts two strides after the header and row 2 directly after it.
    BYTE* Row(ULONGLONG yFromTop) { return m_dib.data() + kInfoSize + (m_height - 1 - yFromTop) * m_stride; }
    // A 24-bit DIB stores each pixel as blue, green, red, so callers pass RGB and the swap happens
    // only here.
    static void Put(BYTE* row, ULONGLONG x, BYTE r, BYTE g, BYTE b)
    {
        row[x * 3] = b;
        row[x * 3 + 1] = g;
        row[x * 3 + 2] = r;
    }
    // Blends c over 255 with rounding: alpha 255 returns c unchanged and alpha 0 gives 255. For c
    // = 0 and a = 128 it is (0 + 32385 + 127) / 255 = 127.
    static BYTE OnWhite(BYTE c, BYTE a) { return BYTE((c * a + 255 * (255 - a) + 127) / 255); }
    static void PutAlpha(BYTE* row, ULONGLONG x, BYTE r, BYTE g, BYTE b, BYTE a)
    {
        Put(row, x, OnWhite(r, a), OnWhite(g, a), OnWhite(b, a));
    }

private:
    std::vector<BYTE>& m_dib;
    ULONGLONG m_width = 0;
    ULONGLONG m_height = 0;
    ULONGLONG m_stride = 0;
};

// ---- PNG ----------------------------------------------------------------

struct PngJob {
    const BYTE* data = nullptr;
    size_t size = 0;
    // Never exceeds size, so size - pos is the number of bytes left and cannot wrap.
    size_t pos = 0;
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<BYTE> pixels; // RGBA rows, top first
    // These point into pixels, so pixels must not be resized once they are filled in.
    std::vector<png_bytep> rows;
    Outcome outcome = kOk;
};

void PngRead(png_structp png, png_bytep out, size_t n)
{
    auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
    // Comparing with the bytes left avoids the sum pos + n, which could overflow for a large n.
    if (n > job->size - job->pos) {
        // The precise reason has to be set before png_error, because PngError fills in its general
        // one only while the outcome is still Ok. libpng has no way to accept a short read, so the
        // error jump is the only way out.
        job->outcome = Corrupt("truncated PNG data");
        png_error(png, "truncated");
    }
    std::memcpy(out, job->data + job->pos, n);
    job->pos += n;
}

void PngError(png_structp png, png_const_charp)
{
    auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
    if (job->outcome.code == ImageDecode::Ok)
        job->outcome = Corrupt("bad PNG data");
    // An error handler must not return to libpng. This lands at the setjmp in PngReadImage, which
    // then returns false.
    png_longjmp(png, 1);
}

// Replaces libpng's default handler, which prints warnings to stderr. Decoding goes on after a
// warning.
void PngWarning(png_structp, png_const_charp) {}

// Reads the picture into job.pixels; FALSE with job.outcome set on failure.
// Everything it allocates belongs to the job.
bool PngReadImage(PngJob& job)
{
    // Has to come before the other libpng calls in this function, since any of them may jump back
    // here. The reason is already in job.outcome by then.
    if (setjmp(png_jmpbuf(job.png)))
        return false;
    png_set_read_fn(job.png, &job, PngRead);
    // Our own limit applies below; libpng's default million rows is lower.
    png_set_user_limits(job.png, 0x7FFFFFFF, 0x7FFFFFFF);
    png_read_info(job.png, job.info);
    const png_uint_32 w = png_get_image_width(job.png, job.info);
    const png_uint_32 h = png_get_image_height(job.png, job.info);
    // Tested on the header alone, before pixel memory is allocated. The limit is measured on the
    // 24-bit result; the RGBA buffer takes four bytes a pixel instead of three, so it can be up to
    // a third larger than the limit.
    if (DibStride(24, w) * h > kMaxDibBytes) {
        job.outcome = kTooLarge;
        return false;
    }
    png_set_expand(job.png); // palette and low-depth grey to 8 bits, tRNS to alpha
    png_set_strip_16(job.png);
    png_set_gray_to_rgb(job.png);
    // Gives pictures without alpha an opaque fourth byte and leaves an existing alpha channel
    // alone, so every picture ends up as four bytes per pixel.
    png_set_add_alpha(job.png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(job.png);
    // Applies the transformations above to the info structure. The row size queried next would
    // otherwise still describe the file's own format.
    png_read_update_info(job.png, job.info);
    // The buffer and row pointers below assume exactly four bytes per pixel, 40 for a row of 10.
    // Any other layout would make libpng write past a row.
    if (png_get_rowbytes(job.png, job.info) != size_t(w) * 4)
        png_error(job.png, "unexpected row layout");
    job.pixels.resize(size_t(w) * 4 * h);
    job.rows.resize(h);
    for (png_uint_32 y = 0; y < h; ++y)
        job.rows[y] = job.pixels.data() + size_t(y) * w * 4;
    png_read_image(job.png, job.rows.data());
    // Reads the remaining chunks up to the end marker, so a file cut after its last pixel row
    // still fails as truncated.
    png_read_end(job.png, nullptr);
    return true;
}

Outcome DecodePng(const BYTE* p, size_t n, Dib24& out)
{
    PngJob job;
    job.data = p;
    job.size = n;
    // The job is passed as the error pointer here and as the read pointer in PngReadImage; the
    // callbacks reach it through those two.
    job.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job, PngError, PngWarning);
    // Nothing has been created yet, so throwing leaves nothing to release. DecodeImageToDib24
    // turns it into the out-of-memory outcome.
    if (!job.png)
        throw std::bad_alloc();
    job.info = png_create_info_struct(job.png);
    bool ok = false;
    if (job.info) {
        // The vectors in PngReadImage can throw. Catching that here lets control reach
        // png_destroy_read_struct, which an exception passing through would skip.
        try {
            ok = PngReadImage(job);
        } catch (const std::bad_alloc&) {
            job.outcome = Corrupt("out of memory");
        }
    } else {
        job.outcome = Corrupt("out of memory");
    }
    // The dimensions live in the info structure, so they are copied out before it is destroyed.
    const png_uint_32 w = ok ? png_get_image_width(job.png, job.info) : 0;
    const png_uint_32 h = ok ? png_get_image_height(job.png, job.info) : 0;
    png_destroy_read_struct(&job.png, &job.info, nullptr);
    if (!ok)
        return job.outcome;
    // Begin also counts the header, so a picture whose pixels just fit the limit in PngReadImage
    // can still be refused here.
    if (!out.Begin(w, h))
        return kTooLarge;
    for (png_uint_32 y = 0; y < h; ++y) {
        const BYTE* s = job.pixels.data() + size_t(y) * w * 4;
        BYTE* d = out.Row(y);
        for (png_uint_32 x = 0; x < w; ++x, s += 4)
            Dib24::PutAlpha(d, x, s[0], s[1], s[2], s[3]);
    }
    return kOk;
}

// ---- JPEG ---------------------------------------------------------------

// The error manager first, so the library's pointer to it leads back here.
struct JpegErrors {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    Outcome outcome;
};

struct JpegJob {
    // DecodeJpeg value-initialises the whole job, so jpeg_destroy_decompress finds a null memory
    // manager if creation failed before making one.
    jpeg_decompress_struct cinfo;
    JpegErrors err;
    jpeg_progress_mgr progress;
    // One decoded scanline in libjpeg's component order, three or four bytes a pixel, before it is
    // converted into the DIB.
    std::vector<BYTE> row;
};

// Progressive files can repeat scans without end; real ones have a few dozen.
constexpr int kMaxJpegScans = 500;

[[noreturn]] void JpegFail(j_common_ptr c, const char* reason)
{
    // c->err points at the mgr member. As mgr is the first member of JpegErrors, the same address
    // is that of the whole structure with its jump buffer and outcome.
    auto* err = reinterpret_cast<JpegErrors*>(c->err);
    err->outcome = Corrupt(reason);
    std::longjmp(err->jump, 1);
}

// libjpeg's default error_exit ends the process, and a replacement must not return to the library.
// JpegFail jumps instead.
void JpegErrorExit(j_common_ptr c) { JpegFail(c, "bad JPEG data"); }

// Warnings that mean the data was cut or damaged are failures; the rest
// (extraneous bytes between markers and the like) are let through.
void JpegEmitMessage(j_common_ptr c, int level)
{
    // libjpeg passes -1 for a warning and zero or more for trace messages, which are ignored.
    if (level >= 0)
        return;
    const int code = c->err->msg_code;
    if (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER || code == JWRN_HUFF_BAD_CODE)
        JpegFail(c, code == JWRN_JPEG_EOF ? "truncated JPEG data" : "bad JPEG data");
}

// libjpeg takes in all scans of a multi-scan file inside jpeg_start_decompress and calls this as
// it goes, so a check in the scanline loop would come too late. Scan 500 is still accepted and
// scan 501 fails.
void JpegProgress(j_common_ptr c)
{
    if (c->is_decompressor && reinterpret_cast<j_decompress_ptr>(c)->input_scan_number > kMaxJpegScans)
        JpegFail(c, "too many JPEG scans");
}

// Decodes into out; FALSE with job.err.outcome set on failure. The frame owns
// nothing: the row buffer and the decoder belong to the job.
bool JpegReadImage(JpegJob& job, const BYTE* p, size_t n, Dib24& out)
{
    // Set before jpeg_create_decompress, which can itself raise an error. Every later JpegFail
    // returns here with the outcome filled in.
    if (setjmp(job.err.jump))
        return false;
    jpeg_create_decompress(&job.cinfo);
    // jpeg_create_decompress clears the structure apart from the error manager and client data,
    // and creates mem. Setting progress or the memory limit earlier would therefore be lost or
    // have nothing to write to.
    job.cinfo.progress = &job.progress;
    job.cinfo.mem->max_memory_to_use = long(kMaxDibBytes) * 4;
    jpeg_mem_src(&job.cinfo, p, static_cast<unsigned long>(n));
    jpeg_read_header(&job.cinfo, TRUE);
    // Only the header has been read at this point. jpeg_start_decompress allocates the working
    // buffers, so the size is refused before it.
    if (DibStride(24, job.cinfo.image_width) * job.cinfo.image_height > kMaxDibBytes) {
        job.err.outcome = kTooLarge;
        return false;
    }
    // libjpeg turns YCCK into CMYK but does not turn CMYK into RGB, so both four-ink spaces are
    // fetched as CMYK and converted in the loop below.
    const bool cmyk = job.cinfo.jpeg_color_space == JCS_CMYK || job.cinfo.jpeg_color_space == JCS_YCCK;
    job.cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&job.cinfo);
    const JDIMENSION w = job.cinfo.output_width;
    const int comps = job.cinfo.output_components;
    // The row buffer's size and the step through it follow from comps, and the loop reads s[3] for
    // CMYK, so any other count has to stop here.
    if (comps != (cmyk ? 4 : 3))
        JpegFail(reinterpret_cast<j_common_ptr>(&job.cinfo), "unexpected JPEG colour layout");
    if (!out.Begin(w, job.cinfo.output_height)) {
        job.err.outcome = kTooLarge;
        return false;
    }
    job.row.resize(size_t(w) * size_t(comps));
    // Adobe's CMYK files store the inks inverted.
    const bool inverted = job.cinfo.saw_Adobe_marker;
    while (job.cinfo.output_scanline < job.cinfo.output_height) {
        // jpeg_read_scanlines advances output_scanline, so the target row has to be taken before
        // the call.
        BYTE* d = out.Row(job.cinfo.output_scanline);
        JSAMPROW r = job.row.data();
        // A call that delivers no row leaves output_scanline where it was and the loop would not
        // end, so it counts as truncation.
        if (jpeg_read_scanlines(&job.cinfo, &r, 1) != 1)
            JpegFail(reinterpret_cast<j_common_ptr>(&job.cinfo), "truncated JPEG data");
        const BYTE* s = job.row.data();
        for (JDIMENSION x = 0; x < w; ++x, s += comps) {
            if (!cmyk) {
                Dib24::Put(d, x, s[0], s[1], s[2]);
                continue;
            }
            // Despite its name it returns the light an ink lets through: 255 for no ink, 0 for
            // full ink. Inverted files already store it that way.
            auto ink = [inverted](BYTE v) { return inverted ? v : BYTE(255 - v); };
            const int k = ink(s[3]);
            // Each colour is dimmed by the light the black ink leaves. A value of 200 with k = 128
            // gives 200 * 128 / 255 = 100, and k = 0 gives black whatever the other inks are.
            Dib24::Put(d, x, BYTE(ink(s[0]) * k / 255), BYTE(ink(s[1]) * k / 255), BYTE(ink(s[2]) * k / 255));
        }
    }
    jpeg_finish_decompress(&job.cinfo);
    return true;
}

Outcome DecodeJpeg(const BYTE* p, size_t n, Dib24& out)
{
    JpegJob job{};
    // The error manager must be in place before jpeg_create_decompress runs. jpeg_std_error fills
    // in all the default handlers, so the replacements below have to come after it.
    job.cinfo.err = jpeg_std_error(&job.err.mgr);
    job.err.mgr.error_exit = JpegErrorExit;
    job.err.mgr.emit_message = JpegEmitMessage;
    job.err.outcome = kOk;
    job.progress.progress_monitor = JpegProgress;
    bool ok = false;
    try {
        ok = JpegReadImage(job, p, n, out);
    } catch (const std::bad_alloc&) {
        job.err.outcome = Corrupt("out of memory");
    }
    // Reached on success, after a jump and after an exception alike, so the decoder's memory is
    // released in one place.
    jpeg_destroy_decompress(&job.cinfo);
    return ok ? kOk : job.err.outcome;
}

// ---- GIF ----------------------------------------------------------------

struct GifSource {
    const BYTE* data;
    size_t size;
    size_t pos;
};

// Reports the end of the data by returning fewer bytes than asked, which giflib turns into an
// error of its own. A negative n is taken as zero before the conversion to size_t.
int GifRead(GifFileType* gif, GifByteType* out, int n)
{
    auto* src = static_cast<GifSource*>(gif->UserData);
    const size_t k = std::min(size_t(n > 0 ? n : 0), src->size - src->pos);
    std::memcpy(out, src->data + src->pos, k);
    src->pos += k;
    return int(k);
}

struct GifCloser {
    void operator()(GifFileType* gif) const
    {
        int err = 0;
        DGifCloseFile(gif, &err);
    }
};

// The first picture of the file on its logical screen; what the picture
// leaves open or marks transparent stays white. No trailer is needed after it.
Outcome DecodeGif(const BYTE* p, size_t n, Dib24& out)
{
    // giflib keeps this address as UserData. Declared before gif, it is destroyed after it and
    // outlives every read.
    GifSource src{p, n, 0};
    int err = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&src, GifRead, &err));
    if (!gif)
        return err == D_GIF_ERR_NOT_ENOUGH_MEM ? Corrupt("out of memory") : Corrupt("bad GIF header");
    // Stays at this value unless a graphics control extension comes before the picture. If there
    // are several, the last one that parses decides.
    int transparent = NO_TRANSPARENT_COLOR;
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR)
            return Corrupt("bad GIF data");
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif.get(), &code, &ext) == GIF_ERROR)
                return Corrupt("bad GIF extension");
            // ext[0] is the block's length and the data follows it. The length is tested so that
            // the four bytes of a control block are there before they are parsed.
            if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) {
                GraphicsControlBlock gcb;
                if (DGifExtensionToGCB(ext[0], ext + 1, &gcb) == GIF_OK)
                    transparent = gcb.TransparentColor;
            }
            // The remaining sub-blocks have to be drained, since the next record can be read only
            // after the terminator, for which giflib sets ext to null.
            while (ext)
                if (DGifGetExtensionNext(gif.get(), &ext) == GIF_ERROR)
                    return Corrupt("bad GIF extension");
            continue;
        }
        // The trailer record arrives here too, so a file that ends before any picture is refused.
        if (type != IMAGE_DESC_RECORD_TYPE)
            return Corrupt("GIF without a picture");
        if (DGifGetImageDesc(gif.get()) == GIF_ERROR)
            return Corrupt("bad GIF picture");
        break;
    }

    const GifImageDesc& desc = gif->Image;
    // A picture's own colour table takes precedence over the one shared by the file.
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (!map || desc.Width <= 0 || desc.Height <= 0)
        return Corrupt("bad GIF picture");
    const ULONGLONG fw = ULONGLONG(desc.Width);
    const ULONGLONG fh = ULONGLONG(desc.Height);
    // The frame is decoded whole even where it leaves the screen, so it obeys
    // the same limit as the screen.
    if (DibStride(24, LONGLONG(fw)) * fh > kMaxDibBytes)
        return kTooLarge;
    // A screen size of zero falls back to the frame's own size.
    const ULONGLONG sw = gif->SWidth > 0 ? ULONGLONG(gif->SWidth) : fw;
    const ULONGLONG sh = gif->SHeight > 0 ? ULONGLONG(gif->SHeight) : fh;
    if (!out.Begin(sw, sh))
        return kTooLarge;

    std::vector<GifPixelType> line(static_cast<size_t>(fw));
    // Interlaced rows come in four passes. For a height of 10 the order is 0, 8, then 4, then 2,
    // 6, then 1, 3, 5, 7, 9.
    static constexpr int kPassStart[] = {0, 4, 2, 1};
    static constexpr int kPassStep[] = {8, 8, 4, 2};
    const int passes = desc.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const ULONGLONG start = desc.Interlace ? ULONGLONG(kPassStart[pass]) : 0;
        const ULONGLONG step = desc.Interlace ? ULONGLONG(kPassStep[pass]) : 1;
        for (ULONGLONG fy = start; fy < fh; fy += step) {
            // Each line is read even if it falls below the screen, because the compressed lines
            // can only be consumed in sequence. Clipping happens after the read.
            if (DGifGetLine(gif.get(), line.data(), int(fw)) == GIF_ERROR)
                return Corrupt("truncated GIF data");
            const ULONGLONG y = ULONGLONG(desc.Top) + fy;
            if (y >= sh)
                continue;
            BYTE* d = out.Row(y);
            for (ULONGLONG fx = 0; fx < fw; ++fx) {
                const ULONGLONG x = ULONGLONG(desc.Left) + fx;
                const int c = line[fx];
                if (x >= sw || c == transparent)
                    continue;
                // An index beyond the colour table is drawn black, so Colors is never read past
                // its count.
                if (c < map->ColorCount)
                    Dib24::Put(d, x, map->Colors[c].Red, map->Colors[c].Green, map->Colors[c].Blue);
                else
                    Dib24::Put(d, x, 0, 0, 0);
            }
        }
    }
    return kOk;
}

// ---- BMP ----------------------------------------------------------------

// A BI_BITFIELDS channel scaled to the full 8 bits.
struct Channel {
    DWORD mask = 0;
    int shift = 0;
    DWORD max = 0;
    bool Set(DWORD m, UINT bits)
    {
        int n = 0;
        if (!ColorMaskShape(m, bits, shift, n))
            return false;
        mask = m;
        // Shifting a 32-bit value by 32 is undefined, so a mask covering all bits is handled
        // apart. Five bits give 31 and six give 63.
        max = n >= 32 ? 0xFFFFFFFFu : (DWORD(1) << n) - 1;
        return true;
    }
    // Rounds to the nearest step: 16 of 31 gives (16 * 255 + 15) / 31 = 132, and the maximum gives
    // 255. The 64-bit product leaves room for wide channels. Set must have succeeded first, as max
    // is the divisor and starts at zero.
    BYTE Get(DWORD px) const { return BYTE((ULONGLONG((px & mask) >> shift) * 255 + max / 2) / max); }
};

Outcome DecodeBmp(const BYTE* p, size_t n, Dib24& out)
{
    constexpr size_t kFile = sizeof(BITMAPFILEHEADER);
    // Both the pixel offset at byte 10 and the header size at byte 14 are read below, so 18 bytes
    // are the least needed.
    if (n < kFile + 4)
        return Corrupt("truncated BMP header");
    const DWORD offBits = ReadLE<DWORD>(p, 10);
    const DWORD hs = ReadLE<DWORD>(p, kFile);
    const bool core = hs == sizeof(BITMAPCOREHEADER);
    if (!core && hs != 40 && hs != 52 && hs != 56 && hs != 108 && hs != 124)
        return Unsupported("BMP header of an unknown kind");
    // The check above guarantees n exceeds kFile, so the subtraction cannot wrap. Past this point
    // every field of the stated header lies inside the data.
    if (hs > n - kFile)
        return Corrupt("truncated BMP header");
    const BYTE* h = p + kFile;
    LONGLONG width, height;
    WORD bits;
    DWORD comp = BI_RGB, sizeImage = 0, clrUsed = 0;
    // The core header has 16-bit unsigned dimensions and no compression field, so it stays BI_RGB
    // and cannot be top-down.
    if (core) {
        width = ReadLE<WORD>(h, 4);
        height = ReadLE<WORD>(h, 6);
        bits = ReadLE<WORD>(h, 10);
    } else {
        width = ReadLE<LONG>(h, 4);
        height = ReadLE<LONG>(h, 8);
        bits = ReadLE<WORD>(h, 14);
        comp = ReadLE<DWORD>(h, 16);
        sizeImage = ReadLE<DWORD>(h, 20);
        clrUsed = ReadLE<DWORD>(h, 32);
    }
    const bool topDown = height < 0;
    // The value is 64 bits wide, so even the most negative 32-bit height can be negated.
    height = topDown ? -height : height;
    if (width <= 0 || height == 0)
        return Corrupt("bad BMP dimensions");

    const bool rle = comp == BI_RLE8 || comp == BI_RLE4;
    if (comp == BI_RGB) {
        if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
            return Corrupt("bad BMP bit count");
    } else if (rle) {
        // Run-length data has to match its bit depth and be stored bottom-up, so the row loop
        // never meets a top-down RLE picture.
        if (bits != (comp == BI_RLE8 ? 8 : 4) || topDown)
            return Corrupt("bad BMP compression");
    } else if (comp == BI_BITFIELDS) {
        if (bits != 16 && bits != 32)
            return Corrupt("bad BMP compression");
    } else {
        return Unsupported("BMP compression this layer does not decode");
    }

    // Masks: inside headers of 52 bytes and more, else after the header.
    Channel ch[3];
    Channel alpha;
    bool hasAlpha = false;
    size_t tableOff = kFile + hs;
    if (comp == BI_BITFIELDS || (comp == BI_RGB && bits == 16)) {
        // The defaults are five bits per channel, the layout of a 16-bit picture without masks of
        // its own.
        DWORD m[3] = {0x7C00, 0x03E0, 0x001F};
        if (comp == BI_BITFIELDS) {
            // Both cases come to byte 54: larger headers hold the masks at their offset 40, and a
            // 40-byte header is followed by them. Only the second case moves the colour table on,
            // from 54 to 66.
            const size_t at = hs >= 52 ? kFile + 40 : kFile + hs;
            if (at + 12 > n)
                return Corrupt("truncated BMP masks");
            for (int i = 0; i < 3; ++i)
                m[i] = ReadLE<DWORD>(p, at + 4 * size_t(i));
            if (hs == 40)
                tableOff += 12;
            // A zero alpha mask means the picture has no alpha, and it is then drawn opaque.
            if (hs >= 56 && ReadLE<DWORD>(h, 52) != 0) {
                if (!alpha.Set(ReadLE<DWORD>(h, 52), bits))
                    return Corrupt("bad BMP masks");
                hasAlpha = true;
            }
        }
        for (int i = 0; i < 3; ++i)
            if (!ch[i].Set(m[i], bits))
                return Corrupt("bad BMP masks");
    }

    // The colour table lies between the header and the pixels; entries it
    // does not hold are black.
    RGBQUAD table[256] = {};
    if (bits <= 8) {
        const size_t entry = core ? 3 : 4;
        // An unusable pixel offset only widens the bound to the end of the data here; it is
        // refused just below, before any pixel is read.
        const size_t end = offBits >= tableOff && offBits <= n ? offBits : n;
        // A count of zero in the header means the full table, 2 to the power of bits. The next
        // line cuts it to what fits: 16 bytes before the pixels hold four 4-byte entries.
        size_t count = clrUsed != 0 ? std::min<DWORD>(clrUsed, 256) : size_t(1) << bits;
        count = std::min(count, end > tableOff ? (end - tableOff) / entry : 0);
        for (size_t i = 0; i < count; ++i)
            std::memcpy(&table[i], p + tableOff + i * entry, 3);
    }

    // Also keeps n - offBits from wrapping in the checks below.
    if (offBits < tableOff || offBits > n)
        return Corrupt("bad BMP pixel offset");
    const ULONGLONG w = ULONGLONG(width);
    const ULONGLONG rows = ULONGLONG(height);
    const ULONGLONG stride = DibStride(bits, width);
    // Source and result are limited separately, since the result can be far larger: a 1-bit row
    // 8000 pixels wide takes 1000 bytes in the file and 24000 in the DIB.
    if (stride > kMaxDibBytes / rows || DibStride(24, width) > kMaxDibBytes / rows)
        return kTooLarge;
    // RLE data is exempt because its length does not follow from the dimensions.
    if (!rle && stride * rows > n - offBits)
        return Corrupt("truncated BMP pixels");
    if (!out.Begin(w, rows))
        return kTooLarge;

    std::vector<BYTE> expanded;
    const BYTE* pixels = p + offBits;
    if (rle) {
        size_t nData = n - offBits;
        // A stated image size keeps bytes after the picture from being read as run codes; zero
        // means it was not given.
        if (sizeImage != 0)
            nData = std::min<size_t>(nData, sizeImage);
        expanded.assign(size_t(stride * rows), 0);
        ExpandRle(pixels, nData, bits, LONG(width), LONG(height), expanded.data(), expanded.size(), true);
        pixels = expanded.data();
    }

    for (ULONGLONG r = 0; r < rows; ++r) {
        const BYTE* s = pixels + r * stride;
        // r counts rows in file order. For a bottom-up file row 0 is the lowest, so it goes to the
        // last row counted from the top.
        BYTE* d = out.Row(topDown ? r : rows - 1 - r);
        for (ULONGLONG x = 0; x < w; ++x) {
            if (bits <= 8) {
                // The leftmost pixel sits in the highest bits. At 4 bits, x = 2 shifts by 4 and x
                // = 3 by 0, both within byte 1.
                const UINT shift = 8 - bits - UINT((x * bits) % 8);
                const BYTE idx = BYTE((s[x * bits / 8] >> shift) & ((1u << bits) - 1));
                Dib24::Put(d, x, table[idx].rgbRed, table[idx].rgbGreen, table[idx].rgbBlue);
            } else if (bits == 24) {
                Dib24::Put(d, x, s[x * 3 + 2], s[x * 3 + 1], s[x * 3]);
            } else if (bits == 32 && comp == BI_RGB) {
                // The fourth byte is ignored, as plain 32-bit pictures define no alpha.
                Dib24::Put(d, x, s[x * 4 + 2], s[x * 4 + 1], s[x * 4]);
            } else {
                const DWORD px = bits == 16 ? ReadLE<WORD>(s, x * 2) : ReadLE<DWORD>(s, x * 4);
                if (hasAlpha)
                    Dib24::PutAlpha(d, x, ch[0].Get(px), ch[1].Get(px), ch[2].Get(px), alpha.Get(px));
                else
                    Dib24::Put(d, x, ch[0].Get(px), ch[1].Get(px), ch[2].Get(px));
            }
        }
    }
    return kOk;
}

bool StartsWith(const BYTE* p, size_t n, const char* sig, size_t len)
{
    // The length is tested first, so data shorter than the signature is never read.
    return n >= len && std::memcmp(p, sig, len) == 0;
}

} // namespace

// The format is chosen by the leading bytes alone. On any failure dib comes back empty with its
// memory released, even if a decoder had written part of the picture.
ImageDecode DecodeImageToDib24(const BYTE* pData, size_t nSize, std::vector<BYTE>& dib, std::string* pError)
{
    Outcome r = Unsupported("unknown picture format");
    // A null pointer is treated as empty data, so no signature matches and the result is the
    // unknown format.
    if (!pData)
        nSize = 0;
    try {
        Dib24 out(dib);
        if (StartsWith(pData, nSize, "\x89PNG\r\n\x1a\n", 8))
            r = DecodePng(pData, nSize, out);
        else if (StartsWith(pData, nSize, "\xFF\xD8\xFF", 3))
            r = DecodeJpeg(pData, nSize, out);
        else if (StartsWith(pData, nSize, "GIF87a", 6) || StartsWith(pData, nSize, "GIF89a", 6))
            r = DecodeGif(pData, nSize, out);
        else if (StartsWith(pData, nSize, "BM", 2))
            r = DecodeBmp(pData, nSize, out);
    } catch (const std::bad_alloc&) {
        r = Corrupt("out of memory");
    }
    if (r.code != ImageDecode::Ok)
        std::vector<BYTE>().swap(dib);
    // On success the reason is the empty string, which clears any text left in pError by an
    // earlier call.
    if (pError)
        *pError = r.reason;
    return r.code;
}

} // namespace plat
