// Device contexts, fonts and text of the GDI layer.
#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "plat/dc.h"
#include "plat/encoding.h"
#include "plat/gdi.h"
#include "plat/gdiplus.h"
#include "plat/palette.h"
#include "plat/root.h"
#include "plat/surface.h"
#include "plat/window.h"

namespace {

// The face name is passed as CP932 bytes, so Japanese names go through AnsiText first. The
// structure starts zeroed and at most LF_FACESIZE - 1 bytes are copied, so the name stays
// terminated even if it is cut.
LOGFONT Font(const char* faceCp932, LONG height, LONG weight = FW_NORMAL, BYTE charset = DEFAULT_CHARSET)
{
    LOGFONT lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfCharSet = charset;
    std::strncpy(lf.lfFaceName, faceCp932, LF_FACESIZE - 1);
    return lf;
}

// Asks the DC which face it really uses, which need not be the one the font was created with.
std::string FaceOf(HDC dc)
{
    char face[64] = {};
    GetTextFace(dc, sizeof face, face);
    return face;
}

// A DC with a font selected, released with the object.
struct FontDC {
    HDC dc;
    HFONT font;
    HGDIOBJ old;
    // Without a DC the object makes a memory DC of its own. With one it borrows it, so that text
    // can be drawn on an image or a recording.
    explicit FontDC(const LOGFONT& lf, HDC on = nullptr) : dc(on ? on : CreateCompatibleDC(nullptr))
    {
        font = CreateFontIndirect(&lf);
        old = SelectObject(dc, font);
        owns = on == nullptr;
    }
    // The former font goes back before this one is deleted, so the font is not in use when it
    // goes. A borrowed DC is left to its caller.
    ~FontDC()
    {
        SelectObject(dc, old);
        DeleteObject(font);
        if (owns)
            DeleteDC(dc);
    }
    bool owns;
};

// The ink (pixels that are not the background) of an image DC.
RECT InkBox(HDC dc, COLORREF background = 0xFFFFFF)
{
    cairo_surface_t* s = plat::GetDCSurface(dc);
    // Cairo may hold back drawing, so it is flushed before the pixels are read straight from
    // memory.
    cairo_surface_flush(s);
    int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    // A COLORREF has red in its low byte, while a cairo pixel has blue there, so the background is
    // rearranged before the comparison.
    uint32_t bg = (uint32_t(GetRValue(background)) << 16) | (uint32_t(GetGValue(background)) << 8) | GetBValue(background);
    // The box starts inside out, and the first ink pixel sets all four sides. An image without ink
    // returns {w, h, -1, -1}. Right and bottom lie one past the last ink pixel, as in other RECTs.
    RECT box{w, h, -1, -1};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if ((reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride))[x] & 0xFFFFFF) != bg) {
                box.left = std::min<LONG>(box.left, x);
                box.top = std::min<LONG>(box.top, y);
                box.right = std::max<LONG>(box.right, x + 1);
                box.bottom = std::max<LONG>(box.bottom, y + 1);
            }
    return box;
}

// Copies whole rows including the alpha byte and any padding, so two results are equal only if the
// image memory is the same byte for byte.
std::vector<unsigned char> Pixels(HDC dc)
{
    cairo_surface_t* s = plat::GetDCSurface(dc);
    cairo_surface_flush(s);
    const unsigned char* d = cairo_image_surface_get_data(s);
    return std::vector<unsigned char>(d, d + size_t(cairo_image_surface_get_stride(s)) * size_t(cairo_image_surface_get_height(s)));
}

// A colour as the window surfaces keep it (0x00RRGGBB under the alpha byte).
uint32_t Bgr(COLORREF c) { return (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c); }

// Returns the first emmentaler-20.otf found below the LilyPond folders, or an empty string. The
// caller skips its test in that case.
std::string Emmentaler()
{
    // With an error code, a folder that does not exist gives an empty loop instead of an
    // exception.
    std::error_code ec;
    for (auto& v : std::filesystem::directory_iterator("/usr/share/lilypond", ec)) {
        auto p = v.path() / "fonts/otf/emmentaler-20.otf";
        if (std::filesystem::exists(p))
            return p.string();
    }
    return "";
}

// ---- Fonts ---------------------------------------------------------------------

TEST(Fonts, AliasedFacesReportTheNameAskedFor)
{
    // These names are served by whatever fonts the machine has, but a program must read back the
    // name it asked for. AnsiText leaves the Latin names as they are and turns the Japanese ones
    // into CP932.
    const char* faces[] = {"Times New Roman", "Arial", "Courier New", "ＭＳ ゴシック", "ＭＳ 明朝", "ＭＳ Ｐゴシック", "System"};
    for (const char* utf8 : faces) {
        LPCSTR face = AnsiText(utf8);
        FontDC f(Font(face, -20));
        EXPECT_EQ(FaceOf(f.dc), face) << utf8;
    }
    // The platform's names ignore case; the reply uses the proper one.
    FontDC lower(Font("arial", -20));
    EXPECT_EQ(FaceOf(lower.dc), "Arial");
}

// When no alias or installed font matches, the reply must name the substitute, so a program can
// find out that its font is absent.
TEST(Fonts, AFaceNothingServesReportsTheFaceUsed)
{
    FontDC f(Font("No Such Face Anywhere", -20));
    std::string face = FaceOf(f.dc);
    EXPECT_FALSE(face.empty());
    EXPECT_NE(face, "No Such Face Anywhere");
    FontDC nimb(Font("Nimb", 100));
    EXPECT_NE(FaceOf(nimb.dc), "Nimb"); // not installed on a fresh platform root
}

// Each case is measured twice with a newly made font and DC, and the two results must agree byte
// for byte. A layout computed from the metrics therefore comes out the same each time.
TEST(Fonts, MetricsFollowTheRequestAndRepeat)
{
    struct Case {
        const char* face;
        LONG height;
    } cases[] = {{"Times New Roman", 40}, {"Arial", 25}, {"Courier New", 13}, {"Times New Roman", -11}, {"System", 16}};
    for (const Case& c : cases) {
        TEXTMETRIC a{}, b{};
        {
            FontDC f(Font(c.face, c.height));
            ASSERT_TRUE(GetTextMetrics(f.dc, &a));
        }
        {
            FontDC f(Font(c.face, c.height));
            ASSERT_TRUE(GetTextMetrics(f.dc, &b));
        }
        EXPECT_EQ(0, std::memcmp(&a, &b, sizeof a)) << c.face;
        EXPECT_EQ(a.tmHeight, a.tmAscent + a.tmDescent);
        if (c.height > 0)
            EXPECT_EQ(a.tmHeight, c.height) << c.face; // a positive height is the cell
        else
            EXPECT_GE(a.tmHeight, -c.height) << c.face; // a negative one the em
        EXPECT_GT(a.tmAveCharWidth, 0);
        EXPECT_GE(a.tmMaxCharWidth, a.tmAveCharWidth);
        EXPECT_GT(a.tmAscent, a.tmDescent);
    }
}

// The extent of a string must be the plain sum of its characters' advances, without kerning. The
// text begins with "Wa", a pair that many fonts would draw closer together.
TEST(Fonts, WidthsAreSumsOfAdvances)
{
    FontDC f(Font("Times New Roman", -30));
    const char* text = "Wave, fly!";
    int sum = 0;
    for (const char* p = text; *p; ++p) {
        ABC abc{};
        ASSERT_TRUE(GetCharABCWidths(f.dc, BYTE(*p), BYTE(*p), &abc));
        // A and C are the gaps left and right of the ink and may be negative. B is the width of
        // the ink, and the three together are the advance.
        sum += abc.abcA + int(abc.abcB) + abc.abcC;
    }
    SIZE sz{};
    ASSERT_TRUE(GetTextExtentPoint32(f.dc, text, int(std::strlen(text)), &sz));
    EXPECT_EQ(sz.cx, sum);
    TEXTMETRIC tm{};
    GetTextMetrics(f.dc, &tm);
    EXPECT_EQ(sz.cy, tm.tmHeight);
    SetTextCharacterExtra(f.dc, 2);
    SIZE wider{};
    GetTextExtentPoint32(f.dc, text, int(std::strlen(text)), &wider);
    // The extra space is added after each of the 10 characters, the last one included, so the text
    // grows by 20.
    EXPECT_EQ(wider.cx, sum + 2 * int(std::strlen(text)));
}

TEST(Fonts, WidthAndWeightOfTheRequest)
{
    LOGFONT lf = Font("Arial", 40);
    // A width in the request sets the average character width. The height must stay at 40, so the
    // glyphs are squeezed rather than scaled down.
    lf.lfWidth = 7;
    FontDC narrow(lf);
    TEXTMETRIC tm{};
    GetTextMetrics(narrow.dc, &tm);
    EXPECT_EQ(tm.tmAveCharWidth, 7);
    EXPECT_EQ(tm.tmHeight, 40);

    FontDC bold(Font("Times New Roman", -20, 600));
    GetTextMetrics(bold.dc, &tm);
    EXPECT_GE(tm.tmWeight, 600);
    FontDC gothic(Font(AnsiText("ＭＳ ゴシック"), -20, 700)); // no bold face: drawn emboldened
    GetTextMetrics(gothic.dc, &tm);
    EXPECT_EQ(tm.tmWeight, 700);
    // The request left the character set open, and the answer comes from the face that was chosen.
    EXPECT_EQ(tm.tmCharSet, SHIFTJIS_CHARSET);
}

TEST(Fonts, SizesFromFilesStayWithinReason)
{
    // As a 32-bit LONG, 0x80000000 is the most negative value and has no positive counterpart, so
    // it cannot simply be negated to get the em. Each request must still end in a height from 1 to
    // 65536, and zero means a default size.
    for (LONG h : {LONG(0x80000000), LONG(0x7FFFFFFF), LONG(0)}) {
        LOGFONT lf = Font("Arial", h);
        lf.lfWidth = h;
        FontDC f(lf);
        TEXTMETRIC tm{};
        ASSERT_TRUE(GetTextMetrics(f.dc, &tm));
        EXPECT_GT(tm.tmHeight, 0);
        EXPECT_LE(tm.tmHeight, 65536);
        SIZE sz{};
        EXPECT_TRUE(GetTextExtentPoint32(f.dc, "x", 1, &sz));
    }
    // A face name of 32 bytes without its terminator is cut, not read past.
    LOGFONT lf = Font("", -12);
    // Fills the whole field, so no terminator is left within the 32 bytes.
    std::memset(lf.lfFaceName, 'A', LF_FACESIZE);
    FontDC f(lf);
    EXPECT_LT(FaceOf(f.dc).size(), size_t(LF_FACESIZE));
}

TEST(Fonts, TextCodePages)
{
    // CP932 for DEFAULT_CHARSET; a text that is no CP932 at all reads as the western page.
    FontDC times(Font("Times New Roman", -20));
    SIZE accented{}, plain{};
    // In CP932 the byte F9 starts a two-byte character, but a space cannot be the second byte. The
    // text is therefore read in the western page, where F9 is a u with an accent and as wide as
    // the plain u.
    GetTextExtentPoint32(times.dc, "pi\xF9 mosso", 9, &accented);
    GetTextExtentPoint32(times.dc, "piu mosso", 9, &plain);
    EXPECT_EQ(accented.cx, plain.cx);
    // Japanese needs a Japanese face; a western face borrows the glyphs.
    LPCSTR doremi = AnsiText("ドレミ");
    FontDC gothic(Font(AnsiText("ＭＳ ゴシック"), -20));
    SIZE jp{};
    GetTextExtentPoint32(gothic.dc, doremi, int(std::strlen(doremi)), &jp);
    EXPECT_EQ(jp.cx, 60); // three full-width characters of one em
    SIZE borrowed{};
    GetTextExtentPoint32(times.dc, doremi, int(std::strlen(doremi)), &borrowed);
    // The borrowed glyphs come from another font, so their width is checked only loosely against
    // the 60 above.
    EXPECT_GE(borrowed.cx, 50);
}

// The family names the enumeration lists, in its order.
static std::vector<std::string> ListedFamilies(HDC dc)
{
    std::vector<std::string> names;
    // The callback cannot capture anything, so the list travels through the LPARAM. Returning 1
    // keeps the enumeration going.
    EnumFontFamilies(
        dc, nullptr,
        [](const LOGFONT* lf, const TEXTMETRIC*, DWORD, LPARAM p) {
            reinterpret_cast<std::vector<std::string>*>(p)->push_back(lf->lfFaceName);
            return 1;
        },
        LPARAM(&names));
    return names;
}

// Without a family name the enumeration lists families, and with one it lists the styles of that
// family. Names must appear as the platform spells them, since programs compare them with names
// they have stored.
TEST(Fonts, EnumerationListsThePlatformNames)
{
    HDC dc = CreateCompatibleDC(nullptr);
    std::vector<std::string> names = ListedFamilies(dc);
    for (const char* utf8 : {"Times New Roman", "Arial", "Courier New", "ＭＳ ゴシック", "ＭＳ 明朝", "System"})
        EXPECT_NE(std::find(names.begin(), names.end(), std::string(AnsiText(utf8))), names.end()) << utf8;
    EXPECT_EQ(names.front(), "Times New Roman");

    std::vector<LOGFONT> styles;
    int r = EnumFontFamilies(
        dc, "Times New Roman",
        [](const LOGFONT* lf, const TEXTMETRIC*, DWORD type, LPARAM p) {
            EXPECT_EQ(type, TRUETYPE_FONTTYPE);
            reinterpret_cast<std::vector<LOGFONT>*>(p)->push_back(*lf);
            return 1;
        },
        LPARAM(&styles));
    // The enumeration returns the last answer of the callback, which was 1.
    EXPECT_EQ(r, 1);
    ASSERT_GE(styles.size(), 2u);
    for (const LOGFONT& lf : styles)
        EXPECT_STREQ(lf.lfFaceName, "Times New Roman");
    int calls = 0; // a zero answer stops the enumeration
    EXPECT_EQ(0, EnumFontFamilies(
                     dc, nullptr,
                     [](const LOGFONT*, const TEXTMETRIC*, DWORD, LPARAM p) {
                         ++*reinterpret_cast<int*>(p);
                         return 0;
                     },
                     LPARAM(&calls)));
    // The first family was reported and the zero answer kept the others from being reported.
    EXPECT_EQ(calls, 1);
    DeleteDC(dc);
}

// Hides some faces to imitate a machine that does not have them. Creating fonts and enumerating
// families must agree on what is hidden, and both must recover afterwards.
TEST(Fonts, HiddenFacesAreMissingFromTheMachine)
{
    // A new DC for each question, so the answer reflects the list of hidden faces at that moment.
    auto listed = [](const char* utf8) {
        HDC dc = CreateCompatibleDC(nullptr);
        std::vector<std::string> names = ListedFamilies(dc);
        DeleteDC(dc);
        return std::find(names.begin(), names.end(), std::string(AnsiText(utf8))) != names.end();
    };
    plat::test::SetHiddenFontFaces({"Times New Roman", "ＭＳ ゴシック", "DejaVu Serif"});
    {
        FontDC times(Font("Times New Roman", 30));
        EXPECT_NE(FaceOf(times.dc), "Times New Roman");
        FontDC gothic(Font(AnsiText("ＭＳ ゴシック"), 30));
        EXPECT_NE(FaceOf(gothic.dc), AnsiText("ＭＳ ゴシック"));
        FontDC arial(Font("Arial", 30));
        EXPECT_EQ(FaceOf(arial.dc), "Arial");
    }
    EXPECT_FALSE(listed("Times New Roman"));
    EXPECT_FALSE(listed("ＭＳ ゴシック"));
    EXPECT_FALSE(listed("DejaVu Serif"));
    EXPECT_TRUE(listed("Arial"));
    // The hidden faces are a global setting, so they are cleared before the test ends. Other tests
    // would otherwise fail to find Times New Roman.
    plat::test::SetHiddenFontFaces({});
    FontDC times(Font("Times New Roman", 30));
    EXPECT_EQ(FaceOf(times.dc), "Times New Roman");
    EXPECT_TRUE(listed("Times New Roman"));
    EXPECT_TRUE(listed("DejaVu Serif"));
}

// Follows one font through three states: present in the fonts folder of a root, unknown under a
// second root, and added there by path. The change of root must take effect at once for newly made
// fonts.
TEST(Fonts, FontsFolderAndAddedFontsBelongToTheRoot)
{
    std::string src = Emmentaler();
    if (src.empty())
        GTEST_SKIP() << "lilypond-fonts is not installed";
    // Copying the file is enough, with no call of AddFontResource. The upper-case extension has to
    // be recognised as well.
    std::filesystem::copy_file(src, plat::GetPlatformDir("fonts") + "/EMMENT.OTF");
    {
        FontDC f(Font("Emmentaler-20", 40));
        EXPECT_EQ(FaceOf(f.dc), "Emmentaler-20");
    }
    auto other = std::filesystem::temp_directory_path() / "qtest-gdi-otherroot";
    std::filesystem::create_directories(other);
    std::string before = plat::GetPlatformRoot();
    plat::SetPlatformRoot(other.string());
    {
        FontDC f(Font("Emmentaler-20", 40));
        EXPECT_NE(FaceOf(f.dc), "Emmentaler-20");
        // Added by a path that differs in case and uses the platform's separators.
        std::string upper = src;
        auto slash = upper.rfind('/');
        // Only the file name is put into upper case, so the folders are still spelled as they are
        // on disk.
        for (size_t i = slash + 1; i < upper.size(); ++i)
            upper[i] = char(toupper(upper[i]));
        std::replace(upper.begin(), upper.end(), '/', '\\');
        EXPECT_EQ(AddFontResource(upper.c_str()), 1);
        FontDC g(Font("Emmentaler-20", 40));
        EXPECT_EQ(FaceOf(g.dc), "Emmentaler-20");
        // Removal uses the original spelling. It succeeds only if both spellings are understood as
        // the same file.
        EXPECT_TRUE(RemoveFontResource(src.c_str()));
    }
    FontDC h(Font("Emmentaler-20", 40));
    EXPECT_NE(FaceOf(h.dc), "Emmentaler-20");
    // The former root is put back before the temporary one is deleted, so the platform never
    // points at a folder that is gone.
    plat::SetPlatformRoot(before);
    std::filesystem::remove_all(other);
}

// ---- Mapping and state ------------------------------------------------------------

TEST(Mapping, IsotropicZoomOfTheViews)
{
    // 100 pixels per cm: window extent 100 x px/cm, viewport px/cm x 72 x zoom / dpi.
    struct Case {
        int zoom, dpi;
        POINT in, out;
    } cases[] = {{100, 144, {1000, 2000}, {500, 1000}}, {25, 144, {1000, 2000}, {125, 250}},
                 {250, 144, {100, 40}, {125, 50}},       {100, 72, {30, -7}, {30, -7}}};
    for (const Case& c : cases) {
        HDC dc = GetDC(nullptr);
        // A screen 1600 pixels wide and 160 mm across gives 1600 * 10 / 160 = 100 pixels per
        // centimetre.
        int pxPerCm = GetDeviceCaps(dc, HORZRES) * 10 / GetDeviceCaps(dc, HORZSIZE);
        EXPECT_EQ(pxPerCm, 100);
        SetMapMode(dc, MM_ISOTROPIC);
        SetWindowExtEx(dc, 100 * pxPerCm, 100 * pxPerCm, nullptr);
        // With zoom 25 at 144 dpi the viewport is 100 * 72 * 25 / 144 = 1250 against a window of
        // 10000, so 1000 maps to 125. The window extent is set first because the isotropic mode
        // adjusts the viewport to it.
        SetViewportExtEx(dc, pxPerCm * 72 * c.zoom / c.dpi, pxPerCm * 72 * c.zoom / c.dpi, nullptr);
        POINT p = c.in;
        LPtoDP(dc, &p, 1);
        EXPECT_EQ(p.x, c.out.x) << c.zoom;
        EXPECT_EQ(p.y, c.out.y) << c.zoom;
        DPtoLP(dc, &p, 1);
        // The way back starts from whole device pixels, so a small rounding error is allowed.
        EXPECT_NEAR(p.x, c.in.x, 2);
        ReleaseDC(nullptr, dc);
    }
}

// The x scale would be 800/1000 and the y scale 400/1000. The isotropic mode takes 0.4 for both
// and keeps each sign, so the viewport becomes 400 by -400.
TEST(Mapping, IsotropicTakesTheSmallerScale)
{
    HDC dc = plat::CreateImageDC(100, 100);
    SetMapMode(dc, MM_ISOTROPIC);
    SetWindowExtEx(dc, 1000, 1000, nullptr);
    SetViewportExtEx(dc, 800, -400, nullptr);
    SIZE vp{};
    GetViewportExtEx(dc, &vp);
    EXPECT_EQ(vp.cx, 400);
    EXPECT_EQ(vp.cy, -400);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetViewportExtEx(dc, 800, 400, nullptr);
    SetViewportOrgEx(dc, 10, 20, nullptr);
    SetWindowOrgEx(dc, 100, 100, nullptr);
    // Each axis now has its own scale: x is (200 - 100) * 0.8 + 10 = 90, and y is (300 - 100) *
    // 0.4 + 20 = 100.
    POINT p{200, 300};
    LPtoDP(dc, &p, 1);
    EXPECT_EQ(p.x, 10 + 80);
    EXPECT_EQ(p.y, 20 + 80);
    DeleteDC(dc);
}

// The states form a stack. The first save keeps the untouched DC, the second keeps the changed
// one, and the two restores must bring them back in reverse order.
TEST(Mapping, SaveAndRestoreTheWholeState)
{
    HDC dc = plat::CreateImageDC(50, 50);
    HPEN pen = CreatePen(PS_SOLID, 3, RGB(255, 0, 0));
    int level = SaveDC(dc);
    EXPECT_EQ(level, 1);
    SelectObject(dc, pen);
    SetTextColor(dc, RGB(1, 2, 3));
    SetMapMode(dc, MM_ANISOTROPIC);
    SetViewportOrgEx(dc, 5, 5, nullptr);
    IntersectClipRect(dc, 0, 0, 10, 10);
    MoveToEx(dc, 7, 8, nullptr);
    EXPECT_EQ(SaveDC(dc), 2);
    SetTextColor(dc, RGB(9, 9, 9));
    // A negative number counts back from the top, so -1 undoes the latest save and leaves the
    // first one in place.
    EXPECT_TRUE(RestoreDC(dc, -1));
    EXPECT_EQ(GetTextColor(dc), RGB(1, 2, 3));
    // A positive number names a saved level. This one returns the pen, the colour, the mapping,
    // the clip and the current position to their first values together.
    EXPECT_TRUE(RestoreDC(dc, level));
    EXPECT_EQ(GetTextColor(dc), 0u);
    EXPECT_EQ(GetMapMode(dc), MM_TEXT);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), GetStockObject(BLACK_PEN));
    RECT clip{};
    GetClipBox(dc, &clip);
    EXPECT_EQ(clip.right, 50);
    POINT cp{};
    GetCurrentPositionEx(dc, &cp);
    EXPECT_EQ(cp.x, 0);
    EXPECT_FALSE(RestoreDC(dc, 1)); // nothing saved any more
    DeleteObject(pen);
    DeleteDC(dc);
}

TEST(Mapping, DeviceCapabilities)
{
    HDC screen = GetDC(nullptr);
    EXPECT_GT(GetDeviceCaps(screen, HORZSIZE), 0);
    EXPECT_GT(GetDeviceCaps(screen, VERTSIZE), 0);
    EXPECT_EQ(GetDeviceCaps(screen, VERTRES) * 10 / GetDeviceCaps(screen, VERTSIZE), 100);
    EXPECT_EQ(GetDeviceCaps(screen, TECHNOLOGY), DT_RASDISPLAY);
    ReleaseDC(nullptr, screen);
    HDC printer = plat::CreatePrinterDC("unused.pdf", 2480, 3508, 300);
    EXPECT_EQ(GetDeviceCaps(printer, HORZRES), 2480);
    EXPECT_EQ(GetDeviceCaps(printer, LOGPIXELSY), 300);
    // 2480 pixels at 300 dpi are 2480 / 300 * 25.4 = 209.97 mm, rounded to 210, the width of an A4
    // sheet.
    EXPECT_EQ(GetDeviceCaps(printer, HORZSIZE), 210);
    EXPECT_EQ(GetDeviceCaps(printer, TECHNOLOGY), DT_RASPRINTER);
    CDC cdc;
    // The CDC takes over the handle and deletes it in its destructor, so no DeleteDC follows here.
    cdc.Attach(printer);
    EXPECT_TRUE(cdc.IsPrinting());
}

// ---- Drawing ------------------------------------------------------------------------

TEST(Drawing, ShapesCoverThePixelsOfThePlatform)
{
    HDC dc = plat::CreateImageDC(40, 40);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    // Right and bottom are exclusive: the fill covers columns 5 to 14 and rows 5 to 9, which makes
    // (14, 9) its last pixel.
    RECT r{5, 5, 15, 10};
    FillRect(dc, &r, red);
    EXPECT_EQ(InkBox(dc).left, 5);
    EXPECT_EQ(InkBox(dc).right, 15);
    EXPECT_EQ(InkBox(dc).bottom, 10);
    EXPECT_EQ(GetPixel(dc, 14, 9), RGB(255, 0, 0));

    HDC dc2 = plat::CreateImageDC(40, 40);
    MoveToEx(dc2, 2, 3, nullptr);
    LineTo(dc2, 12, 3); // the last pixel is left out
    RECT line = InkBox(dc2);
    EXPECT_EQ(line.left, 2);
    EXPECT_EQ(line.right, 12);
    EXPECT_EQ(line.top, 3);
    EXPECT_EQ(line.bottom, 4);

    HDC dc3 = plat::CreateImageDC(40, 40);
    SelectObject(dc3, red);
    // The outline lies inside the given bounds, so the box covers columns 10 to 19 and rows 10 to
    // 15 and is no larger than a fill with the same numbers.
    Rectangle(dc3, 10, 10, 20, 16);
    RECT box = InkBox(dc3);
    EXPECT_EQ(box.left, 10);
    EXPECT_EQ(box.right, 20);
    EXPECT_EQ(box.bottom, 16);
    EXPECT_EQ(GetPixel(dc3, 10, 10), RGB(0, 0, 0)); // outline
    EXPECT_EQ(GetPixel(dc3, 12, 12), RGB(255, 0, 0)); // interior
    EXPECT_EQ(GetPixel(dc3, 19, 15), RGB(0, 0, 0));

    HDC dc4 = plat::CreateImageDC(40, 40);
    // Without a pen only the filled area shows, and the test can judge it alone.
    SelectObject(dc4, GetStockObject(NULL_PEN));
    SelectObject(dc4, red);
    POINT tri[] = {{0, 0}, {20, 0}, {0, 20}};
    Polygon(dc4, tri, 3);
    EXPECT_EQ(GetPixel(dc4, 2, 2), RGB(255, 0, 0));
    // The slanted side runs along x + y = 20. This point has a sum of 30 and lies well outside.
    EXPECT_EQ(GetPixel(dc4, 15, 15), RGB(255, 255, 255));
    for (HDC d : {dc, dc2, dc3, dc4})
        DeleteDC(d);
    // The brush is shared by several of the DCs, so it is deleted after them.
    DeleteObject(red);
}

// Programs erase a rubber band by drawing it a second time in XOR mode. That works only if each
// shape touches the same pixels on both passes and the operation is exact in each channel, with no
// anti-aliasing.
TEST(Drawing, XorTwiceRestoresEveryPixel)
{
    HDC dc = plat::CreateImageDC(120, 80);
    HBRUSH blue = CreateSolidBrush(RGB(30, 60, 200));
    RECT bg{10, 10, 90, 60};
    FillRect(dc, &bg, blue);
    FontDC f(Font("Times New Roman", -24), dc);
    SetBkMode(dc, TRANSPARENT);
    TextOut(dc, 15, 40, "Xor", 3); // anti-aliased text gives many pixel values
    std::vector<unsigned char> before = Pixels(dc);

    HPEN grey = CreatePen(PS_SOLID, 0, RGB(0xBF, 0xBF, 0xBF));
    HPEN wide = CreatePen(PS_SOLID, 5, RGB(0x12, 0x34, 0x56));
    SetROP2(dc, R2_XORPEN);
    // Sets its pens and brushes itself, so both passes draw exactly the same. The thin outline,
    // the wide ellipse, the self-crossing star and the slanted line cover one another in places,
    // which must also cancel out.
    auto draw = [&] {
        SelectObject(dc, grey);
        SelectObject(dc, GetStockObject(NULL_BRUSH));
        Rectangle(dc, 5, 5, 100, 70);
        SelectObject(dc, wide);
        SelectObject(dc, blue);
        Ellipse(dc, 20, 15, 110, 75);
        POINT star[] = {{60, 0}, {75, 79}, {10, 30}, {110, 30}, {45, 79}};
        Polygon(dc, star, 5);
        MoveToEx(dc, 0, 79, nullptr);
        LineTo(dc, 119, 0);
    };
    draw();
    std::vector<unsigned char> once = Pixels(dc);
    // Without this check a DC that drew nothing would pass the comparison that follows.
    EXPECT_NE(once, before);
    // This corner is touched only by the rectangle's pen. White XOR BF gives 40 in each channel.
    EXPECT_EQ(GetPixel(dc, 5, 5), RGB(0xFF ^ 0xBF, 0xFF ^ 0xBF, 0xFF ^ 0xBF)); // a true per-pixel XOR
    draw();
    EXPECT_EQ(Pixels(dc), before);
    // Stock objects take the place of the pen and the brush, so nothing is in use when it is
    // deleted.
    SelectObject(dc, GetStockObject(BLACK_PEN));
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(grey);
    DeleteObject(wide);
    DeleteObject(blue);
    DeleteDC(dc);
}

TEST(Drawing, CurvesAndDashesFollowThePen)
{
    HDC dc = plat::CreateImageDC(60, 60);
    POINT arc[] = {{5, 50}, {5, 5}, {55, 5}, {55, 50}};
    EXPECT_TRUE(PolyBezier(dc, arc, 4));
    // A Bezier run needs a start point and three more for each curve, so 4, 7 or 10 points are
    // accepted and 3 are not.
    EXPECT_FALSE(PolyBezier(dc, arc, 3));
    RECT ink = InkBox(dc);
    EXPECT_EQ(ink.left, 5);
    EXPECT_NEAR(ink.top, 16, 2); // the curve's top at t = 0.5: 50 - 0.75 * 45
    HDC dc2 = plat::CreateImageDC(100, 5);
    HPEN dash = CreatePen(PS_DASH, 0, 0);
    SelectObject(dc2, dash);
    MoveToEx(dc2, 0, 2, nullptr);
    LineTo(dc2, 100, 2);
    int on = 0;
    for (int x = 0; x < 100; ++x)
        on += GetPixel(dc2, x, 2) == 0;
    // A period has 24 pixels. In 100 pixels there are four full periods with 72 set pixels and
    // then 4 more, about 76 in all. Pixel 20 lies in the first gap, which covers 18 to 23.
    EXPECT_GT(on, 60); // dashes of 18 with gaps of 6
    EXPECT_LT(on, 90);
    EXPECT_EQ(GetPixel(dc2, 20, 2), RGB(255, 255, 255));
    SelectObject(dc2, GetStockObject(BLACK_PEN));
    DeleteObject(dash);
    DeleteDC(dc2);
    DeleteDC(dc);
}

// Drawing on the screen DC must report success, since programs may treat a failure as an error,
// even though there is nothing to see.
TEST(Drawing, TheScreenTakesDrawingWithoutPixels)
{
    // The screen DC reports the whole screen but has no pixels to change.
    HDC dc = GetDC(nullptr);
    SetROP2(dc, R2_XORPEN);
    EXPECT_TRUE(Rectangle(dc, 0, 0, 1600, 1200));
    EXPECT_TRUE(PatBlt(dc, 0, 0, 1600, 1200, DSTINVERT));
    RECT box{};
    GetClipBox(dc, &box);
    EXPECT_EQ(box.right, 1600);
    ReleaseDC(nullptr, dc);
}

// Goes through the ways to change the clip: intersecting, cutting a piece away, replacing it by a
// region and removing it.
TEST(Drawing, ClippingLimitsDrawing)
{
    HDC dc = plat::CreateImageDC(50, 50);
    IntersectClipRect(dc, 10, 10, 20, 20);
    RECT all{0, 0, 50, 50};
    HBRUSH b = CreateSolidBrush(0);
    FillRect(dc, &all, b);
    RECT ink = InkBox(dc);
    EXPECT_EQ(ink.left, 10);
    EXPECT_EQ(ink.right, 20);
    RECT box{};
    EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
    EXPECT_EQ(box.left, 10);
    EXPECT_EQ(box.bottom, 20);
    RECT in{15, 15, 30, 30}, out{25, 25, 30, 30};
    // A rectangle counts as visible if any part of it is inside the clip. This one overlaps from
    // 15 to 20, while the other begins at 25.
    EXPECT_TRUE(RectVisible(dc, &in));
    EXPECT_FALSE(RectVisible(dc, &out));
    ExcludeClipRect(dc, 10, 10, 15, 20);
    // The cut takes away the left half, so what remains is still a single rectangle.
    EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
    EXPECT_EQ(box.left, 15);
    HRGN rgn = CreateRectRgn(0, 0, 5, 5);
    // The region replaces the former clip instead of being cut with it, so (4, 4) becomes visible
    // and (15, 15) no longer is.
    SelectClipRgn(dc, rgn);
    EXPECT_TRUE(PtVisible(dc, 4, 4));
    EXPECT_FALSE(PtVisible(dc, 15, 15));
    // A null region removes the clip, and the whole surface can be drawn on again.
    SelectClipRgn(dc, nullptr);
    EXPECT_TRUE(PtVisible(dc, 49, 49));
    DeleteObject(rgn);
    DeleteObject(b);
    DeleteDC(dc);
}

TEST(Drawing, MemoryBitmapsAndBlits)
{
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, 20, 10);
    // A new memory DC already holds a bitmap. It is kept, because putting it back is the way to
    // free this one for another DC.
    HGDIOBJ old = SelectObject(mem, bmp);
    ASSERT_NE(old, nullptr);
    PatBlt(mem, 0, 0, 20, 10, WHITENESS);
    SetPixel(mem, 3, 4, RGB(10, 20, 30));
    HDC dst = plat::CreateImageDC(40, 40, RGB(0, 0, 0));
    BitBlt(dst, 10, 10, 20, 10, mem, 0, 0, SRCCOPY);
    EXPECT_EQ(GetPixel(dst, 13, 14), RGB(10, 20, 30));
    EXPECT_EQ(GetPixel(dst, 10, 10), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dst, 9, 9), RGB(0, 0, 0));
    BitBlt(dst, 10, 10, 20, 10, mem, 0, 0, SRCINVERT);
    // The destination still equals the source here, and a value XORed with itself is zero, which
    // is black.
    EXPECT_EQ(GetPixel(dst, 13, 14), RGB(0, 0, 0));
    PatBlt(dst, 0, 0, 2, 2, DSTINVERT);
    EXPECT_EQ(GetPixel(dst, 1, 1), RGB(255, 255, 255));
    BITMAP bm{};
    GetObject(bmp, sizeof bm, &bm);
    EXPECT_EQ(bm.bmWidth, 20);
    // A bitmap in one DC cannot go into another.
    HDC mem2 = CreateCompatibleDC(screen);
    EXPECT_EQ(SelectObject(mem2, bmp), nullptr);
    // Once the first DC has let go of the bitmap, the second one may take it.
    SelectObject(mem, old);
    EXPECT_NE(SelectObject(mem2, bmp), nullptr);
    DeleteDC(mem2);
    DeleteDC(mem);
    DeleteObject(bmp);
    DeleteDC(dst);
    ReleaseDC(nullptr, screen);
}

// Deleting an object that is selected ends its handle at once, but the object itself must live on
// as long as a DC draws with it.
TEST(Drawing, ObjectsStayUsableWhileSelected)
{
    HDC dc = plat::CreateImageDC(10, 10);
    HBRUSH b = CreateSolidBrush(RGB(0, 255, 0));
    SelectObject(dc, b);
    EXPECT_TRUE(DeleteObject(b));
    EXPECT_EQ(GetObjectType(b), 0u); // the handle is gone
    Rectangle(dc, 0, 0, 10, 10);     // the DC still draws with the brush
    EXPECT_EQ(GetPixel(dc, 5, 5), RGB(0, 255, 0));
    // Deleting a stock object reports success and changes nothing, so code that deletes whatever
    // it holds does no harm.
    EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_PEN)));
    EXPECT_EQ(GetObjectType(GetStockObject(BLACK_PEN)), OBJ_PEN);
    DeleteDC(dc);
}

TEST(Drawing, StretchDIBitsScalesPackedDibs)
{
    // 2 x 2, 8 bits with a colour table; the first stored row is the bottom one.
    struct {
        // The colour table follows the header directly in memory, as in a packed DIB. Each entry
        // stores blue first, so {0, 0, 255, 0} is red.
        BITMAPINFOHEADER h;
        RGBQUAD colours[3];
    } info{{40, 2, 2, 1, 8, BI_RGB, 0, 0, 0, 3, 0}, {{0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}}};
    // A row of a DIB is padded to a multiple of 4 bytes: two pixels and two filler bytes here.
    const BYTE bits[8] = {0, 1, 0, 0, 2, 0, 0, 0}; // bottom: red green; top: blue red
    HDC dc = plat::CreateImageDC(20, 20);
    SetStretchBltMode(dc, COLORONCOLOR);
    // The result is the number of source rows used, not the height of the drawn area. Each source
    // pixel becomes a square of 4 by 4.
    EXPECT_EQ(StretchDIBits(dc, 0, 0, 8, 8, 0, 0, 2, 2, bits, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, SRCCOPY), 2);
    EXPECT_EQ(GetPixel(dc, 1, 1), RGB(0, 0, 255)); // top left
    EXPECT_EQ(GetPixel(dc, 6, 1), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 1, 6), RGB(255, 0, 0)); // bottom left
    EXPECT_EQ(GetPixel(dc, 6, 6), RGB(0, 255, 0));
    EXPECT_EQ(GetPixel(dc, 8, 8), RGB(255, 255, 255));

    // 24 bits, top-down, one pixel of a 3 x 1 picture into 2 x 2.
    BITMAPINFO bgr{{40, 3, -1, 1, 24, BI_RGB, 0, 0, 0, 0, 0}, {}};
    // Three pixels take 9 bytes, padded to 12. The middle pixel is 40 50 60 in the order blue,
    // green, red, which gives RGB(60, 50, 40).
    const BYTE px[12] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 0, 0, 0};
    StretchDIBits(dc, 10, 10, 2, 2, 1, 0, 1, 1, px, &bgr, DIB_RGB_COLORS, SRCCOPY);
    EXPECT_EQ(GetPixel(dc, 11, 11), RGB(60, 50, 40));
    BITMAPINFO rle{{40, 2, 2, 1, 8, BI_RLE8, 0, 0, 0, 0, 0}, {}};
    // Run-length coded pictures are not supported, and the answer of 0 rows says so.
    EXPECT_EQ(StretchDIBits(dc, 0, 0, 2, 2, 0, 0, 2, 2, bits, &rle, DIB_RGB_COLORS, SRCCOPY), 0);
    DeleteDC(dc);
}

// ---- Text -----------------------------------------------------------------------------

TEST(Text, AGlyphLandsWhereItsMetricsSay)
{
    HDC dc = plat::CreateImageDC(200, 150);
    FontDC f(Font("Arial", -60), dc);
    SetTextAlign(dc, TA_BASELINE | TA_LEFT);
    ABC abc{};
    // A is the gap before the ink and B the ink's width, so the glyph drawn at x = 50 should show
    // ink from 50 + A to 50 + A + B. One pixel of tolerance allows for soft edges.
    GetCharABCWidths(dc, 'H', 'H', &abc);
    TextOut(dc, 50, 100, "H", 1);
    RECT ink = InkBox(dc);
    EXPECT_NEAR(ink.left, 50 + abc.abcA, 1);
    EXPECT_NEAR(ink.right, 50 + abc.abcA + int(abc.abcB), 1);
    EXPECT_NEAR(ink.bottom, 100, 1); // H stands on the baseline
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    EXPECT_GT(ink.top, 100 - tm.tmAscent);

    // Centred and right alignment move the glyph by its advance.
    int adv = abc.abcA + int(abc.abcB) + abc.abcC;
    HDC dc2 = plat::CreateImageDC(200, 150);
    FontDC f2(Font("Arial", -60), dc2);
    // With right alignment the point marks the end of the advance, so the ink starts at 150 -
    // advance + A. With top alignment the baseline lies one ascent below the point.
    SetTextAlign(dc2, TA_TOP | TA_RIGHT);
    TextOut(dc2, 150, 10, "H", 1);
    RECT ink2 = InkBox(dc2);
    EXPECT_NEAR(ink2.left, 150 - adv + abc.abcA, 1);
    EXPECT_NEAR(ink2.bottom, 10 + tm.tmAscent, 1);
    DeleteDC(dc2);
    DeleteDC(dc);
}

TEST(Text, MusicFontCodesPassUnconverted)
{
    // The build writes the music font beside the test programs.
    char exe[4096] = {};
    // readlink adds no terminator and returns -1 on failure. The path is therefore built from the
    // returned length, with a failure counted as length 0.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string font = std::string(exe, size_t(std::max<ssize_t>(n, 0)));
    font = font.substr(0, font.rfind('/')) + "/Nimb.ttf";
    if (!std::filesystem::exists(font))
        GTEST_SKIP() << "no Nimb.ttf beside the tests";
    ASSERT_GT(AddFontResource(font.c_str()), 0);
    HDC dc = plat::CreateImageDC(200, 200);
    LOGFONT lf{};
    lf.lfHeight = 128; // a staff of 32 pixels
    lf.lfPitchAndFamily = VARIABLE_PITCH;
    std::strcpy(lf.lfFaceName, "Nimb");
    FontDC f(lf, dc);
    EXPECT_EQ(FaceOf(dc), "Nimb");
    SetBkMode(dc, TRANSPARENT);
    SetTextAlign(dc, TA_BASELINE | TA_LEFT);
    ABC head{};
    GetCharABCWidths(dc, 207, 207, &head);
    const char code = char(207); // a half-width katakana in CP932: must stay a glyph code
    TextOut(dc, 50, 100, &code, 1);
    RECT ink = InkBox(dc);
    EXPECT_NEAR(ink.left, 50 + head.abcA, 1);
    EXPECT_NEAR(ink.right, 50 + head.abcA + int(head.abcB), 1);
    EXPECT_NEAR((ink.top + ink.bottom) / 2.0, 100, 1.5); // heads are centred on the baseline
    SIZE sz{};
    // The length is given explicitly, because the text is itself a zero byte and would otherwise
    // look empty.
    GetTextExtentPoint32(dc, "\x00", 1, &sz);
    EXPECT_EQ(sz.cx, 0); // code 0 is blank
    EXPECT_TRUE(RemoveFontResource(font.c_str()));
    DeleteDC(dc);
}

// The recording DC keeps the drawing calls instead of pixels, so the position of the text can be
// checked exactly. The second half repeats the call on an image to check the ink.
TEST(Text, DrawTextBottomCentresALine)
{
    HDC rec = plat::CreateRecordingDC();
    FontDC f(Font("Times New Roman", -20), rec);
    RECT r{0, 0, 400, 100};
    const UINT fmt = DT_NOPREFIX | DT_NOCLIP | DT_SINGLELINE | DT_BOTTOM | DT_CENTER;
    // The flags add up as 0x800 + 0x100 + 0x20 + 0x8 + 0x1. The check pins their values, as
    // programs may hold the sum as a plain number.
    ASSERT_EQ(fmt, 0x929u);
    SIZE sz{};
    GetTextExtentPoint32(rec, "Allegro", 7, &sz);
    TEXTMETRIC tm{};
    GetTextMetrics(rec, &tm);
    // With bottom alignment the result is the distance from the top of the rectangle to the bottom
    // of the text, here the full 100, and not the height of the line.
    EXPECT_EQ(DrawText(rec, "Allegro", -1, &r, fmt), 100);
    const auto& log = plat::GetRecords(rec);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].op, plat::DcOp::Text);
    EXPECT_EQ(log[0].pts[0].x, (400 - sz.cx) / 2);
    EXPECT_EQ(log[0].pts[0].y, 100 - tm.tmDescent); // the cell's bottom on the rectangle's
    EXPECT_EQ(log[0].text, "Allegro");
    EXPECT_EQ(log[0].face, "Times New Roman");

    // The same on pixels: the ink of "Ag" is centred and its descender ends above the bottom.
    HDC dc = plat::CreateImageDC(400, 100);
    FontDC g(Font("Times New Roman", -40), dc);
    DrawText(dc, "Ag", 2, &r, fmt);
    RECT ink = InkBox(dc);
    EXPECT_NEAR((ink.left + ink.right) / 2, 200, 3);
    EXPECT_LE(ink.bottom, 100);
    EXPECT_GE(ink.bottom, 100 - 3);
    DeleteDC(dc);
    DeleteDC(rec);
}

// Covers texts of several lines: breaks in the text itself, wrapping at words, and measuring
// without drawing.
TEST(Text, DrawTextLinesWrapsAndMeasures)
{
    HDC dc = plat::CreateRecordingDC();
    FontDC f(Font("Arial", 20), dc);
    RECT r{10, 10, 110, 200};
    // A carriage return and a line feed make one break, not two, so there are two lines of 20
    // pixels each.
    EXPECT_EQ(DrawText(dc, "a\r\nb", -1, &r, DT_LEFT), 40);
    const auto& log = plat::GetRecords(dc);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].pts[0].y - log[0].pts[0].y, 20);
    plat::ClearRecords(dc);
    RECT calc{0, 0, 60, 0};
    // The width of 60 is the limit for wrapping. With DT_CALCRECT nothing is drawn, and the
    // rectangle's bottom is set to the height that was needed.
    int h = DrawText(dc, "one two three four", -1, &calc, DT_WORDBREAK | DT_CALCRECT);
    EXPECT_TRUE(plat::GetRecords(dc).empty());
    EXPECT_GE(h, 40);
    EXPECT_EQ(calc.bottom, h);
    EXPECT_LE(calc.right, 60);
    DeleteDC(dc);
}

TEST(Text, ExtTextOutClipsAndAdvances)
{
    HDC dc = plat::CreateImageDC(200, 100);
    FontDC f(Font("Arial", -40), dc);
    SetBkMode(dc, TRANSPARENT);
    RECT clip{0, 0, 30, 100};
    ExtTextOut(dc, 10, 10, ETO_CLIPPED, &clip, "MMMM", 4, nullptr);
    // Four capital letters of this size reach far beyond x = 30, so the clip must have cut them.
    EXPECT_LE(InkBox(dc).right, 30);

    HDC rec = plat::CreateRecordingDC();
    FontDC g(Font("Arial", -40), rec);
    INT dx[] = {5, 6, 7};
    SetTextAlign(rec, TA_BASELINE | TA_UPDATECP);
    MoveToEx(rec, 100, 50, nullptr);
    // With TA_UPDATECP the point in the call is ignored. The text starts at the current position,
    // 100, and leaves it at 100 + 5 + 6 + 7 = 118.
    ExtTextOut(rec, 0, 0, 0, nullptr, "abc", 3, dx);
    POINT cp{};
    GetCurrentPositionEx(rec, &cp);
    EXPECT_EQ(cp.x, 118);
    ASSERT_EQ(plat::GetRecords(rec).size(), 1u);
    EXPECT_EQ(plat::GetRecords(rec)[0].advances, (std::vector<int>{5, 6, 7}));
    EXPECT_EQ(plat::GetRecords(rec)[0].pts[0].x, 100);
    DeleteDC(rec);
    DeleteDC(dc);
}

// A new DC has an opaque background, so even a narrow letter fills its whole cell. The cell is 30
// high and starts at 10, so row 39 is filled and row 40 is not.
TEST(Text, OpaqueBackgroundFillsTheCell)
{
    HDC dc = plat::CreateImageDC(100, 60);
    FontDC f(Font("Arial", 30), dc);
    SetBkColor(dc, RGB(0, 0, 255));
    TextOut(dc, 10, 10, "i", 1);
    EXPECT_EQ(GetPixel(dc, 10, 10), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(dc, 10, 39), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(dc, 10, 40), RGB(255, 255, 255));
    DeleteDC(dc);
}

// ---- Classes -----------------------------------------------------------------------------

TEST(Classes, SelectObjectAnswersThePreviousObject)
{
    CClientDC dc(nullptr);
    CFont font;
    LOGFONT lf = Font("Arial", 20);
    ASSERT_TRUE(font.CreateFontIndirect(&lf));
    // The object returned is the DC's default font. It must be a usable CFont, since programs
    // query it and select it again later.
    CFont* old = dc.SelectObject(&font);
    ASSERT_NE(old, nullptr);
    LOGFONT sys{};
    old->GetLogFont(&sys);
    EXPECT_STREQ(sys.lfFaceName, "System");
    EXPECT_EQ(sys.lfHeight, 16);
    // Selecting the old font must give back the very same CFont object, not just one that wraps
    // the same handle.
    EXPECT_EQ(dc.SelectObject(old), &font);
    CString face;
    dc.SelectObject(&font);
    dc.GetTextFace(face);
    EXPECT_EQ(face, "Arial");
    CSize s = dc.GetTextExtent("x", 1);
    EXPECT_GT(s.cx, 0);
    dc.SelectObject(old);

    CPalette pal;
    // LOGPALETTE ends in an array of one entry, so the second entry is supplied by the member
    // placed right behind it.
    struct {
        LOGPALETTE head;
        PALETTEENTRY more[1];
    } lp{{0x300, 2, {{1, 2, 3, 0}}}, {{4, 5, 6, 0}}};
    ASSERT_TRUE(pal.CreatePalette(&lp.head));
    // The object already holds a palette, so a second creation is refused and the first palette
    // stays.
    EXPECT_FALSE(pal.CreatePalette(&lp.head));
    EXPECT_EQ(pal.GetEntryCount(), 2);
    CPalette* prev = dc.SelectPalette(&pal, FALSE);
    EXPECT_NE(prev, nullptr);
    // A screen with full colour maps no palette entries, so the count of changed entries is 0.
    EXPECT_EQ(dc.RealizePalette(), 0u);
    EXPECT_EQ(dc.SelectPalette(prev, FALSE), &pal);
}

// ---- Printing and GDI+ ----------------------------------------------------------------------

TEST(Printing, TwoPagesMakeATwoPagePdf)
{
    std::string path = plat::GetPlatformDir("temp") + "/two.pdf";
    // 850 by 1100 pixels at 100 dpi make a page of 8.5 by 11 inches.
    HDC dc = plat::CreatePrinterDC(path.c_str(), 850, 1100, 100);
    DOCINFO di{int(sizeof(DOCINFO)), "score", nullptr, nullptr, 0};
    ASSERT_GT(StartDoc(dc, &di), 0);
    for (int page = 0; page < 2; ++page) {
        StartPage(dc);
        // The font is selected anew on each page and goes back at the end of the loop body, so no
        // page depends on the state left by the one before.
        FontDC f(Font("Times New Roman", -40), dc);
        TextOut(dc, 100, 100, page ? "two" : "one", 3);
        Rectangle(dc, 50, 50, 800, 1050);
        EndPage(dc);
    }
    ASSERT_GT(EndDoc(dc), 0);
    DeleteDC(dc);
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string pdf = ss.str();
    ASSERT_EQ(pdf.rfind("%PDF", 0), 0u);
    // The last part of the pattern excludes "/Pages", the node that groups the pages in a PDF,
    // which would otherwise be counted as one more page.
    std::regex page("/Type\\s*/Page[^s]");
    auto n = std::distance(std::sregex_iterator(pdf.begin(), pdf.end(), page), std::sregex_iterator());
    EXPECT_EQ(n, 2);
}

TEST(GdiPlus, AntiAliasedShapesLandWhereTheDcMapsThem)
{
    HDC dc = plat::CreateImageDC(100, 100);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 2, 2, nullptr);
    // Two logical units make one pixel, so the GDI+ calls must take over the DC's mapping: 20 to
    // 60 becomes 10 to 30.
    SetViewportExtEx(dc, 1, 1, nullptr);
    GpGraphics* g = nullptr;
    ASSERT_EQ(GdipCreateFromHDC(dc, &g), Ok);
    GdipSetSmoothingMode(g, SmoothingModeHighQuality);
    GdipSetPageUnit(g, UnitPixel);
    GpSolidFill* brush = nullptr;
    GdipCreateSolidFill(0xFF000000, &brush);
    GdipFillRectangleI(g, brush, 20, 20, 40, 40); // device 10..30
    GpPen* pen = nullptr;
    GdipCreatePen1(0xFFFF0000, 2.0f, UnitPixel, &pen);
    GdipDrawLineI(g, pen, 80, 120, 180, 150); // a slanted line: anti-aliased edges
    GdipDeletePen(pen);
    GdipDeleteBrush(brush);
    GdipDeleteGraphics(g);
    // With the plain mapping back in place, GetPixel takes device pixels.
    SetMapMode(dc, MM_TEXT);
    EXPECT_EQ(GetPixel(dc, 10, 10), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc, 29, 29), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc, 30, 30), RGB(255, 255, 255));
    int partial = 0;
    // The line runs from (40, 60) to (90, 75) on the device. A pixel in this area that is neither
    // white nor pure red is a blended edge, and without anti-aliasing there would be none.
    for (int x = 40; x < 90; ++x)
        for (int y = 55; y < 80; ++y) {
            COLORREF c = GetPixel(dc, x, y);
            if (c != RGB(255, 255, 255) && c != RGB(255, 0, 0))
                ++partial;
        }
    EXPECT_GT(partial, 10);
    DeleteDC(dc);
}

TEST(Surfaces, WindowsDrawIntoTheirSurfaces)
{
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t(COLOR_WINDOW + 1));
    wc.lpszClassName = "GdiTestWindow";
    // The class stays registered for the life of the process, so it is registered only if it is
    // not known yet.
    if (!GetClassInfo(nullptr, wc.lpszClassName, &wc)) {
        ASSERT_NE(RegisterClass(&wc), 0);
    }
    HWND w = CreateWindowEx(0, "GdiTestWindow", "", WS_VISIBLE, 0, 0, 120, 80, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    plat::test::PumpMessages(); // the first paint erases with the class colour
    auto surface = plat::GetWindowSurface(w);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->Pixel(60, 40) & 0xFFFFFF, Bgr(GetSysColor(COLOR_WINDOW)));

    struct FakeWnd {
        HWND h;
        HWND GetSafeHwnd() const { return h; }
    } wnd{w};
    {
        // The DC ends with its block, before the surface is read.
        CClientDC dc(&wnd);
        RECT r{0, 0, 10, 10};
        dc.FillSolidRect(&r, RGB(255, 0, 0));
    }
    EXPECT_EQ(surface->Pixel(5, 5), 0xFFFF0000u); // BGRA: red with full alpha

    // A paint DC draws only into the update region.
    RECT part{20, 20, 30, 30};
    // The last argument leaves the background alone, so a change of pixels can only come from the
    // fill below.
    InvalidateRect(w, &part, FALSE);
    PAINTSTRUCT ps{};
    HDC hdc = BeginPaint(w, &ps);
    ASSERT_NE(hdc, nullptr);
    RECT all{0, 0, 120, 80};
    FillRect(hdc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EndPaint(w, &ps);
    EXPECT_EQ(surface->Pixel(25, 25), 0xFF000000u);
    // The fill covered the whole window, but this pixel is outside the rectangle from 20 to 30 and
    // must keep its colour.
    EXPECT_EQ(surface->Pixel(35, 35) & 0xFFFFFF, Bgr(GetSysColor(COLOR_WINDOW)));
    DestroyWindow(w);
}

// Draws on a surface that belongs to the caller. The DC holds its own reference and gives it up
// when deleted, so the caller's is the only one left at the end.
TEST(Surfaces, ExternalSurfaceAndSnapshot)
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 30, 20);
    HDC dc = plat::CreateSurfaceDC(s);
    RECT r{0, 0, 30, 20};
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    RECT visible{0, 0, 10, 20};
    // Limits drawing and reading to the left 10 columns, so the black fill stops at column 9.
    plat::SetDCVisibleRects(dc, &visible, 1);
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(GetPixel(dc, 9, 5), 0u);
    EXPECT_EQ(GetPixel(dc, 10, 5), CLR_INVALID); // outside the visible part
    plat::SetDCVisibleRects(dc, nullptr, 0);
    // With the limit removed the pixel is still white, which shows that the black fill was held
    // back and not merely hidden.
    EXPECT_EQ(GetPixel(dc, 10, 5), RGB(255, 255, 255));
    std::string png = plat::GetPlatformDir("temp") + "/snap.png";
    EXPECT_TRUE(plat::SaveDCToPng(dc, png.c_str()));
    EXPECT_GT(std::filesystem::file_size(png), 50u);
    DeleteDC(dc);
    EXPECT_EQ(cairo_surface_get_reference_count(s), 1u); // the DC let go of it
    cairo_surface_destroy(s);
}

} // namespace
