// Device contexts over pixel surfaces and PDF files, snapshots, and the
// recording device context: what windows, printing, tools and tests build on.
#pragma once

#include <string>
#include <vector>

#include "plat/gdi.h"

typedef struct _cairo_surface cairo_surface_t;

namespace plat {

// A DC with its own white image surface of width x height pixels.
HDC CreateImageDC(int nWidth, int nHeight, COLORREF crBackground = 0xFFFFFF);

// A DC over a cairo image surface that the caller owns (a window's pixels):
// the DC takes a reference and draws until DeleteDC. Its device capabilities
// are the screen's.
HDC CreateSurfaceDC(cairo_surface_t* pSurface);
// Limits drawing on the DC to these device rectangles (a window's update
// region); nullptr or 0 rectangles lifts the limit. Not part of the saved state.
void SetDCVisibleRects(HDC hdc, const RECT* pRects, int nCount);

// Windows get their DCs through the window system (GetDC, BeginPaint), which
// this layer serves over each window's pixel surface; a DC for no window is
// the screen's, which has the screen's size and draws nowhere.

// A printer DC writing a PDF: page size in device pixels at nDpi (for A4 at
// 300 dpi, 2480 x 3508). The output file is DOCINFO.lpszOutput, or lpszPath.
// IsPrinting is TRUE for it; StartDoc/StartPage/EndPage/EndDoc make pages.
HDC CreatePrinterDC(LPCSTR lpszPath, int nWidthPx, int nHeightPx, int nDpi);
// A printer DC of the same kind whose document goes nowhere: what a print
// preview draws on.
HDC CreatePreviewDC(int nWidthPx, int nHeightPx, int nDpi);

// The surface a DC draws on (the selected bitmap's for a memory DC), or
// nullptr for the screen and for printer DCs. Borrowed.
cairo_surface_t* GetDCSurface(HDC hdc);
// Writes what the DC shows as a PNG file (UTF-8 path); FALSE on failure.
BOOL SaveDCToPng(HDC hdc, const char* pszPath);
BOOL SaveSurfaceToPng(cairo_surface_t* pSurface, const char* pszPath);
// TRUE for printer DCs.
BOOL IsPrinterDC(HDC hdc);

// ---- The recording DC ------------------------------------------------------
// Logs every drawing call in device coordinates, after the mapping and the
// text alignment were applied, so that drawing rules are checked without
// comparing pixels. It has the screen's capabilities and fonts.

enum class DcOp {
    Line,      // pts[0] to pts[1]
    Polyline,  // pts
    Polygon,   // pts (filled with the brush, outlined with the pen)
    Bezier,    // pts: start, then three per segment
    Rectangle, // rc
    Ellipse,   // rc
    FillRect,  // rc, colour = brush
    Text,      // pts[0] = origin of the first glyph on the baseline; text; advances
    Pixel,     // pts[0], colour
    Image,     // rc = destination, source size in pts[0]
    Clip,      // rc = clip box of a drawing call's clip (ExtTextOut ETO_CLIPPED)
};

struct DcRecord {
    DcOp op;
    std::vector<POINT> pts;
    RECT rc{};
    std::string text;          // the bytes as given (CP932 or glyph codes)
    std::vector<int> advances; // device advance of each character of text
    std::string face;          // the face the DC reports for the font
    LONG fontHeight = 0;       // tmHeight of the font, device pixels
    int penStyle = PS_NULL;
    int penWidth = 0;          // device pixels, 1 for a width-0 pen
    COLORREF penColor = 0;
    bool brushHollow = true;
    COLORREF brushColor = 0;
    COLORREF textColor = 0;
    UINT textAlign = 0;
    int rop2 = R2_COPYPEN;
    RECT clip{};               // for Text with ETO_CLIPPED: the clip rectangle
    bool clipped = false;
    bool antialiased = false;  // drawn through the anti-aliased (GDI+) path
};

HDC CreateRecordingDC();
// The records of a recording DC so far; ClearRecords empties the log.
const std::vector<DcRecord>& GetRecords(HDC hdc);
void ClearRecords(HDC hdc);

} // namespace plat
