// nimb-sheet --engine: the drawing engine on this machine. Installs the music
// font into the platform root as the control's installation does, runs the
// engine's start-up, prints the engine's drawing metrics at two staff heights,
// and draws a row of music glyphs through the engine's common frame beside
// staff lines drawn with the DC, at two staff heights, into a PNG.
#include <cstdio>
#include <cstring>
#include <string>

#include "display/drawnimb.h"
#include "display/font/install.h"
#include "plat/msgbox.h"
#include "plat/surface.h"

namespace {

void PrintMetrics(int staffHeight)
{
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CDrawNimb e;
    e.Create(staffHeight, nullptr);
    int selected = e.Select(&dc, nullptr);
    std::printf("staff height %d: %s; u = %d, w = %d, text height %d, head width %d (black box %d), pen %d\n",
                staffHeight, selected == NIMB_SELECTED ? "Nimb selected" : "Nimb NOT selected",
                e.GetDeviceStaffHeight(), e.GetDeviceStaffWidth(), e.GetHeight(), e.GlyphWidth(207),
                e.GetHeadWidthB(), e.GetPenWidth());
    std::printf("  drawing metrics 0-22:");
    for (int item = 0; item <= 22; ++item)
        std::printf(" %d", e.GetDrawInfo(item, FALSE));
    std::printf("\n");
    e.UnSelect();
    e.Delete();
}

// The page space of the views: two dots per pixel (a 144-dpi page shown at
// 72 dpi and 100 percent).
void ViewMapping(CDC& dc)
{
    dc.SetMapMode(MM_ISOTROPIC);
    dc.SetWindowExt(2, 2);
    dc.SetViewportExt(1, 1);
}

// Five lines from top, in dots, sharing the remainder as the staff does.
void StaffLines(CDC& dc, int x1, int x2, int top, int H)
{
    CPen pen(PS_SOLID, 0, 0);
    CPen* old = dc.SelectObject(&pen);
    for (int k = 0; k < 5; ++k) {
        int y = top + k * (H / 4) + std::min(k, H % 4);
        dc.MoveTo(x1, y);
        dc.LineTo(x2, y);
    }
    dc.SelectObject(old);
}

void Label(CDC& dc, int x, int y, const char* text)
{
    LOGFONT lf{};
    lf.lfHeight = -36;
    std::strcpy(lf.lfFaceName, "Arial");
    CFont font;
    font.CreateFontIndirect(&lf);
    CFont* old = dc.SelectObject(&font);
    dc.SetTextAlign(TA_LEFT | TA_BASELINE);
    dc.TextOut(x, y, text, int(std::strlen(text)));
    dc.SelectObject(old);
}

// One row: where the drawing operations put these glyphs, by the engine's
// offsets from the staff (H the staff height, one step H/8).
int Row(CDrawNimb& e, int x, int top, int H)
{
    const int step = H / 8, mid = top + H / 2, bottom = top + H;
    const struct {
        int code;
        int y;
        int advance; // in quarters of H
    } glyphs[] = {
        {38, bottom, 4},                // G clef, drawn at its G line + one space
        {35, top, 1},                   // key signature: sharps on F and C
        {35, top + 3 * step, 3},
        {52, mid - H / 4, 0},           // 4/4
        {52, mid + H / 4, 3},
        {113, bottom, 2},               // quarter notes, stems up, from E up to B
        {113, bottom - 2 * step, 2},
        {113, mid, 2},
        {81, top + step, 2},            // stems down: E and A above
        {81, top - 2 * step, 3},
        {206, mid + H / 2, 3},          // quarter and eighth rests
        {228, mid + H / 2, 3},
        {98, mid, 1},                   // a flat, a half note on B with a fermata
        {104, mid, 0},
        {85, top - 2 * step, 3},
        {110, top + 3 * step, 1},       // natural, eighth on C with an accent below
        {69, top + 3 * step, 0},
        {62, bottom + 2 * step, 3},
        {119, bottom - step, 3},        // whole note in the first space
        {99, mid + H / 2, 3},           // common and cut time
        {67, mid + H / 2, 3},
        {63, top + H / 4 + 3 * H / 4, 4}, // F clef on its F line
        {46, top + 3 * step, 2},
        {197, mid + H / 2, 3},          // 16th rest, 32nd note up
        {114, bottom - step, 3},
    };
    int cx = x;
    for (const auto& g : glyphs) {
        e.DrawCentredGlyph(g.code, cx, g.y);
        cx += g.advance * H / 4;
    }
    return cx;
}

} // namespace

int RunEngineSheet(const char* pszOut)
{
    plat::SetMessageBoxEcho(true); // the start-up's messages, if any, on stderr
    if (!disp::InstallNimbFont())
        return 1;
    BOOL ok = InitDrawNimb(nullptr);
    std::printf("InitDrawNimb: %s\n", ok ? "TRUE" : "FALSE");
    for (int H : {24, 48})
        PrintMetrics(H);

    const int width = 1500, height = 820;
    CDC dc;
    dc.Attach(plat::CreateImageDC(width, height));
    ViewMapping(dc);
    int rc = ok ? 0 : 1;
    int y = 60; // dots
    for (int H : {48, 160}) {
        char text[96];
        std::snprintf(text, sizeof text, "staff height %d dots, 2 dots per pixel", H);
        Label(dc, 40, y + 40, text);
        int top = y + 60 + 2 * H;
        CDrawNimb e;
        e.Create(H, nullptr);
        if (e.Select(&dc, nullptr) != NIMB_SELECTED)
            rc = 1;
        int end = Row(e, 90, top, H);
        e.UnSelect();
        e.Delete();
        StaffLines(dc, 40, end, top, H);
        y = top + 3 * H;
    }
    if (!plat::SaveDCToPng(dc, pszOut)) {
        std::fprintf(stderr, "nimb-sheet: cannot write %s\n", pszOut);
        return 1;
    }
    std::printf("nimb-sheet: engine sheet %s written\n", pszOut);
    return rc;
}
