// GDI: drawing objects, device contexts, fonts and text, on cairo surfaces
// with fontconfig and FreeType underneath.
//
// Coordinates given to a device context are logical units of its mapping;
// regions are device units. Texts are CP932 (converted at this edge), except
// texts drawn in a symbol font such as the music font "Nimb": those bytes are
// glyph codes and reach the font unconverted.
//
// Threads: the UI thread only, like the rest of the layer.
#pragma once

#include <string>
#include <vector>

#include "plat/bitmap.h"
#include "plat/types.h"

using LPINT = INT*;

// Drawing objects share one handle space; each kind converts to HGDIOBJ.
struct HGDIOBJ__ {
    int unused;
};
using HGDIOBJ = HGDIOBJ__*;
#define PLAT_DECLARE_GDI_HANDLE(name) \
    struct name##__ : HGDIOBJ__ {};   \
    using name = name##__*

PLAT_DECLARE_GDI_HANDLE(HFONT);
PLAT_DECLARE_GDI_HANDLE(HPEN);
PLAT_DECLARE_GDI_HANDLE(HBRUSH);
PLAT_DECLARE_GDI_HANDLE(HRGN);
PLAT_DECLARE_GDI_HANDLE(HPALETTE);
PLAT_DECLARE_GDI_HANDLE(HBITMAP);
PLAT_DECLARE_HANDLE(HDC);

#define CALLBACK
#define WINAPI

// ---- Constants -------------------------------------------------------------

// Stock objects.
inline constexpr int WHITE_BRUSH = 0;
inline constexpr int LTGRAY_BRUSH = 1;
inline constexpr int GRAY_BRUSH = 2;
inline constexpr int DKGRAY_BRUSH = 3;
inline constexpr int BLACK_BRUSH = 4;
inline constexpr int NULL_BRUSH = 5;
inline constexpr int HOLLOW_BRUSH = NULL_BRUSH;
inline constexpr int WHITE_PEN = 6;
inline constexpr int BLACK_PEN = 7;
inline constexpr int NULL_PEN = 8;
inline constexpr int OEM_FIXED_FONT = 10;
inline constexpr int ANSI_FIXED_FONT = 11;
inline constexpr int ANSI_VAR_FONT = 12;
inline constexpr int SYSTEM_FONT = 13;
inline constexpr int DEVICE_DEFAULT_FONT = 14;
inline constexpr int DEFAULT_PALETTE = 15;
inline constexpr int SYSTEM_FIXED_FONT = 16;
inline constexpr int DEFAULT_GUI_FONT = 17;

// Object types (GetObjectType).
inline constexpr DWORD OBJ_PEN = 1;
inline constexpr DWORD OBJ_BRUSH = 2;
inline constexpr DWORD OBJ_DC = 3;
inline constexpr DWORD OBJ_PAL = 5;
inline constexpr DWORD OBJ_FONT = 6;
inline constexpr DWORD OBJ_BITMAP = 7;
inline constexpr DWORD OBJ_REGION = 8;
inline constexpr DWORD OBJ_MEMDC = 10;

// Pen styles.
inline constexpr int PS_SOLID = 0;
inline constexpr int PS_DASH = 1;
inline constexpr int PS_DOT = 2;
inline constexpr int PS_DASHDOT = 3;
inline constexpr int PS_DASHDOTDOT = 4;
inline constexpr int PS_NULL = 5;
inline constexpr int PS_INSIDEFRAME = 6;

// Brush styles.
inline constexpr UINT BS_SOLID = 0;
inline constexpr UINT BS_NULL = 1;
inline constexpr UINT BS_HOLLOW = BS_NULL;

// Mix modes of pens and brushes (SetROP2).
inline constexpr int R2_BLACK = 1;
inline constexpr int R2_NOTMERGEPEN = 2;
inline constexpr int R2_MASKNOTPEN = 3;
inline constexpr int R2_NOTCOPYPEN = 4;
inline constexpr int R2_MASKPENNOT = 5;
inline constexpr int R2_NOT = 6;
inline constexpr int R2_XORPEN = 7;
inline constexpr int R2_NOTMASKPEN = 8;
inline constexpr int R2_MASKPEN = 9;
inline constexpr int R2_NOTXORPEN = 10;
inline constexpr int R2_NOP = 11;
inline constexpr int R2_MERGENOTPEN = 12;
inline constexpr int R2_COPYPEN = 13;
inline constexpr int R2_MERGEPENNOT = 14;
inline constexpr int R2_MERGEPEN = 15;
inline constexpr int R2_WHITE = 16;

// Raster operations of BitBlt and StretchDIBits.
inline constexpr DWORD SRCCOPY = 0x00CC0020;
inline constexpr DWORD SRCPAINT = 0x00EE0086;
inline constexpr DWORD SRCAND = 0x008800C6;
inline constexpr DWORD SRCINVERT = 0x00660046;
inline constexpr DWORD NOTSRCCOPY = 0x00330008;
inline constexpr DWORD PATCOPY = 0x00F00021;
inline constexpr DWORD PATINVERT = 0x005A0049;
inline constexpr DWORD DSTINVERT = 0x00550009;
inline constexpr DWORD BLACKNESS = 0x00000042;
inline constexpr DWORD WHITENESS = 0x00FF0062;

// Mapping modes.
inline constexpr int MM_TEXT = 1;
inline constexpr int MM_LOMETRIC = 2;
inline constexpr int MM_HIMETRIC = 3;
inline constexpr int MM_LOENGLISH = 4;
inline constexpr int MM_HIENGLISH = 5;
inline constexpr int MM_TWIPS = 6;
inline constexpr int MM_ISOTROPIC = 7;
inline constexpr int MM_ANISOTROPIC = 8;

// Text alignment.
inline constexpr UINT TA_NOUPDATECP = 0;
inline constexpr UINT TA_UPDATECP = 1;
inline constexpr UINT TA_LEFT = 0;
inline constexpr UINT TA_RIGHT = 2;
inline constexpr UINT TA_CENTER = 6;
inline constexpr UINT TA_TOP = 0;
inline constexpr UINT TA_BOTTOM = 8;
inline constexpr UINT TA_BASELINE = 24;
inline constexpr UINT GDI_ERROR = 0xFFFFFFFF;
inline constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

// Background modes.
inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;

// ExtTextOut options.
inline constexpr UINT ETO_OPAQUE = 0x0002;
inline constexpr UINT ETO_CLIPPED = 0x0004;

// DrawText formats.
inline constexpr UINT DT_TOP = 0x00000000;
inline constexpr UINT DT_LEFT = 0x00000000;
inline constexpr UINT DT_CENTER = 0x00000001;
inline constexpr UINT DT_RIGHT = 0x00000002;
inline constexpr UINT DT_VCENTER = 0x00000004;
inline constexpr UINT DT_BOTTOM = 0x00000008;
inline constexpr UINT DT_WORDBREAK = 0x00000010;
inline constexpr UINT DT_SINGLELINE = 0x00000020;
inline constexpr UINT DT_EXPANDTABS = 0x00000040;
inline constexpr UINT DT_TABSTOP = 0x00000080;
inline constexpr UINT DT_NOCLIP = 0x00000100;
inline constexpr UINT DT_EXTERNALLEADING = 0x00000200;
inline constexpr UINT DT_CALCRECT = 0x00000400;
inline constexpr UINT DT_NOPREFIX = 0x00000800;

// Polygon fill modes and stretch modes.
inline constexpr int ALTERNATE = 1;
inline constexpr int WINDING = 2;
inline constexpr int BLACKONWHITE = 1;
inline constexpr int WHITEONBLACK = 2;
inline constexpr int COLORONCOLOR = 3;
inline constexpr int HALFTONE = 4;

// Regions.
inline constexpr int ERROR = 0;
inline constexpr int NULLREGION = 1;
inline constexpr int SIMPLEREGION = 2;
inline constexpr int COMPLEXREGION = 3;
inline constexpr int RGN_AND = 1;
inline constexpr int RGN_OR = 2;
inline constexpr int RGN_XOR = 3;
inline constexpr int RGN_DIFF = 4;
inline constexpr int RGN_COPY = 5;

// Font request fields.
inline constexpr LONG FW_DONTCARE = 0;
inline constexpr LONG FW_THIN = 100;
inline constexpr LONG FW_LIGHT = 300;
inline constexpr LONG FW_NORMAL = 400;
inline constexpr LONG FW_MEDIUM = 500;
inline constexpr LONG FW_SEMIBOLD = 600;
inline constexpr LONG FW_BOLD = 700;
inline constexpr LONG FW_HEAVY = 900;
inline constexpr BYTE ANSI_CHARSET = 0;
inline constexpr BYTE DEFAULT_CHARSET = 1;
inline constexpr BYTE SYMBOL_CHARSET = 2;
inline constexpr BYTE SHIFTJIS_CHARSET = 128;
inline constexpr BYTE OEM_CHARSET = 255;
inline constexpr BYTE OUT_DEFAULT_PRECIS = 0;
inline constexpr BYTE OUT_STRING_PRECIS = 1;
inline constexpr BYTE OUT_STROKE_PRECIS = 3;
inline constexpr BYTE OUT_TT_PRECIS = 4;
inline constexpr BYTE CLIP_DEFAULT_PRECIS = 0;
inline constexpr BYTE CLIP_STROKE_PRECIS = 2;
inline constexpr BYTE DEFAULT_QUALITY = 0;
inline constexpr BYTE DRAFT_QUALITY = 1;
inline constexpr BYTE PROOF_QUALITY = 2;
inline constexpr BYTE DEFAULT_PITCH = 0;
inline constexpr BYTE FIXED_PITCH = 1;
inline constexpr BYTE VARIABLE_PITCH = 2;
inline constexpr BYTE FF_DONTCARE = 0x00;
inline constexpr BYTE FF_ROMAN = 0x10;
inline constexpr BYTE FF_SWISS = 0x20;
inline constexpr BYTE FF_MODERN = 0x30;
inline constexpr BYTE FF_SCRIPT = 0x40;
inline constexpr BYTE FF_DECORATIVE = 0x50;

// tmPitchAndFamily: TMPF_FIXED_PITCH set means a variable-pitch font.
inline constexpr BYTE TMPF_FIXED_PITCH = 0x01;
inline constexpr BYTE TMPF_VECTOR = 0x02;
inline constexpr BYTE TMPF_TRUETYPE = 0x04;

// Font types reported by the enumeration.
inline constexpr DWORD RASTER_FONTTYPE = 0x0001;
inline constexpr DWORD DEVICE_FONTTYPE = 0x0002;
inline constexpr DWORD TRUETYPE_FONTTYPE = 0x0004;

// GetDeviceCaps.
inline constexpr int DRIVERVERSION = 0;
inline constexpr int TECHNOLOGY = 2;
inline constexpr int HORZSIZE = 4;
inline constexpr int VERTSIZE = 6;
inline constexpr int HORZRES = 8;
inline constexpr int VERTRES = 10;
inline constexpr int BITSPIXEL = 12;
inline constexpr int PLANES = 14;
inline constexpr int NUMBRUSHES = 16;
inline constexpr int NUMPENS = 18;
inline constexpr int NUMFONTS = 22;
inline constexpr int NUMCOLORS = 24;
inline constexpr int RASTERCAPS = 38;
inline constexpr int ASPECTX = 40;
inline constexpr int ASPECTY = 42;
inline constexpr int ASPECTXY = 44;
inline constexpr int LOGPIXELSX = 88;
inline constexpr int LOGPIXELSY = 90;
inline constexpr int SIZEPALETTE = 104;
inline constexpr int NUMRESERVED = 106;
inline constexpr int COLORRES = 108;
inline constexpr int PHYSICALWIDTH = 110;
inline constexpr int PHYSICALHEIGHT = 111;
inline constexpr int PHYSICALOFFSETX = 112;
inline constexpr int PHYSICALOFFSETY = 113;
inline constexpr int DT_PLOTTER = 0;
inline constexpr int DT_RASDISPLAY = 1;
inline constexpr int DT_RASPRINTER = 2;
inline constexpr int RC_BITBLT = 0x0001;
inline constexpr int RC_BITMAP64 = 0x0008;
inline constexpr int RC_DI_BITMAP = 0x0080;
inline constexpr int RC_PALETTE = 0x0100;
inline constexpr int RC_DIBTODEV = 0x0200;
inline constexpr int RC_STRETCHBLT = 0x0800;
inline constexpr int RC_STRETCHDIB = 0x2000;

// ---- Records ---------------------------------------------------------------

struct TEXTMETRIC {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    BYTE tmFirstChar;
    BYTE tmLastChar;
    BYTE tmDefaultChar;
    BYTE tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
};
using TEXTMETRICA = TEXTMETRIC;
using LPTEXTMETRIC = TEXTMETRIC*;
static_assert(sizeof(TEXTMETRIC) == 56);

struct NEWTEXTMETRIC : TEXTMETRIC {
    DWORD ntmFlags;
    UINT ntmSizeEM;
    UINT ntmCellHeight;
    UINT ntmAvgWidth;
};

struct ENUMLOGFONT {
    LOGFONT elfLogFont;
    BYTE elfFullName[64];
    BYTE elfStyle[32];
};

// A, B (ink) and C widths of a character; A + B + C is its advance.
struct ABC {
    int abcA;
    UINT abcB;
    int abcC;
};
using LPABC = ABC*;

struct LOGPEN {
    UINT lopnStyle;
    POINT lopnWidth;
    COLORREF lopnColor;
};

struct LOGBRUSH {
    UINT lbStyle;
    COLORREF lbColor;
    uintptr_t lbHatch;
};

struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
};

struct DOCINFO {
    int cbSize;
    LPCSTR lpszDocName;
    LPCSTR lpszOutput; // a file name (CP932): where a printer DC writes its PDF
    LPCSTR lpszDatatype;
    DWORD fwType;
};

// The enumeration calls this once per family (or per style of one family);
// lpelf points at an ENUMLOGFONT, lpntm at a NEWTEXTMETRIC. Zero stops it.
using FONTENUMPROC = int(CALLBACK*)(const LOGFONT* lpelf, const TEXTMETRIC* lpntm, DWORD FontType,
                                     LPARAM lParam);

// ---- Objects ---------------------------------------------------------------

HFONT CreateFontIndirect(const LOGFONT* lplf);
HFONT CreateFont(int nHeight, int nWidth, int nEscapement, int nOrientation, int fnWeight, DWORD fdwItalic,
                 DWORD fdwUnderline, DWORD fdwStrikeOut, DWORD fdwCharSet, DWORD fdwOutputPrecision,
                 DWORD fdwClipPrecision, DWORD fdwQuality, DWORD fdwPitchAndFamily, LPCSTR lpszFace);
// Width 0 is a one-pixel pen; other widths are logical units of the DC drawn on.
HPEN CreatePen(int fnPenStyle, int nWidth, COLORREF crColor);
HPEN CreatePenIndirect(const LOGPEN* lplgpn);
HBRUSH CreateSolidBrush(COLORREF crColor);
HBRUSH CreateBrushIndirect(const LOGBRUSH* lplb);
HRGN CreateRectRgn(int nLeftRect, int nTopRect, int nRightRect, int nBottomRect);
HRGN CreateRectRgnIndirect(LPCRECT lprc);
int CombineRgn(HRGN hrgnDest, HRGN hrgnSrc1, HRGN hrgnSrc2, int fnCombineMode);
BOOL SetRectRgn(HRGN hrgn, int nLeftRect, int nTopRect, int nRightRect, int nBottomRect);
int GetRgnBox(HRGN hrgn, LPRECT lprc);
BOOL PtInRegion(HRGN hrgn, int X, int Y);
int OffsetRgn(HRGN hrgn, int nXOffset, int nYOffset);
// A true-colour device has no palette: palettes are kept and answered, nothing more.
HPALETTE CreatePalette(const LOGPALETTE* lplgpl);
UINT GetPaletteEntries(HPALETTE hpal, UINT iStartIndex, UINT nEntries, PALETTEENTRY* lppe);
HBITMAP CreateCompatibleBitmap(HDC hdc, int nWidth, int nHeight);
// An object selected into a DC stays usable by that DC until it is selected
// out; its handle is gone at once.
BOOL DeleteObject(HGDIOBJ hObject);
HGDIOBJ GetStockObject(int fnObject);
// Fills a LOGFONT, LOGPEN, LOGBRUSH, BITMAP or WORD (palette entry count);
// answers the bytes written, or the size needed when lpvObject is NULL.
int GetObject(HGDIOBJ hgdiobj, int cbBuffer, LPVOID lpvObject);
DWORD GetObjectType(HGDIOBJ h);

// ---- Device contexts -------------------------------------------------------

// GetDC and ReleaseDC are the window system's (plat/window.h): it asks this
// layer for a DC over the window's surface. A window here has only its client
// area, so GetWindowDC answers the same DC as GetDC.
HDC GetWindowDC(HWND hWnd);
// A memory DC: draws on the bitmap selected into it (1 by 1 at first).
HDC CreateCompatibleDC(HDC hdc);
BOOL DeleteDC(HDC hdc);
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ hgdiobj);
HPALETTE SelectPalette(HDC hdc, HPALETTE hpal, BOOL bForceBackground);
UINT RealizePalette(HDC hdc);
HGDIOBJ GetCurrentObject(HDC hdc, UINT uObjectType);
// Saves the whole state: mapping, selected objects, colours, modes, current
// position and clip region. RestoreDC with a negative level counts back.
int SaveDC(HDC hdc);
BOOL RestoreDC(HDC hdc, int nSavedDC);
// The screen has 100 pixels per centimetre (1600 x 1200 pixels, 160 x 120 mm).
int GetDeviceCaps(HDC hdc, int nIndex);

// Mapping.
int SetMapMode(HDC hdc, int fnMapMode);
int GetMapMode(HDC hdc);
BOOL SetWindowOrgEx(HDC hdc, int X, int Y, LPPOINT lpPoint);
BOOL SetViewportOrgEx(HDC hdc, int X, int Y, LPPOINT lpPoint);
BOOL OffsetWindowOrgEx(HDC hdc, int nXOffset, int nYOffset, LPPOINT lpPoint);
BOOL OffsetViewportOrgEx(HDC hdc, int nXOffset, int nYOffset, LPPOINT lpPoint);
// In MM_ISOTROPIC the viewport extent of the axis with the larger scale is
// reduced so that one logical unit has the same size on both axes.
BOOL SetWindowExtEx(HDC hdc, int nXExtent, int nYExtent, LPSIZE lpSize);
BOOL SetViewportExtEx(HDC hdc, int nXExtent, int nYExtent, LPSIZE lpSize);
BOOL GetWindowOrgEx(HDC hdc, LPPOINT lpPoint);
BOOL GetViewportOrgEx(HDC hdc, LPPOINT lpPoint);
BOOL GetWindowExtEx(HDC hdc, LPSIZE lpSize);
BOOL GetViewportExtEx(HDC hdc, LPSIZE lpSize);
BOOL LPtoDP(HDC hdc, LPPOINT lpPoints, int nCount);
BOOL DPtoLP(HDC hdc, LPPOINT lpPoints, int nCount);

// Attributes.
COLORREF SetTextColor(HDC hdc, COLORREF crColor);
COLORREF GetTextColor(HDC hdc);
COLORREF SetBkColor(HDC hdc, COLORREF crColor);
COLORREF GetBkColor(HDC hdc);
int SetBkMode(HDC hdc, int iBkMode);
int GetBkMode(HDC hdc);
UINT SetTextAlign(HDC hdc, UINT fMode);
UINT GetTextAlign(HDC hdc);
int SetROP2(HDC hdc, int fnDrawMode);
int GetROP2(HDC hdc);
int SetPolyFillMode(HDC hdc, int iPolyFillMode);
int GetPolyFillMode(HDC hdc);
int SetStretchBltMode(HDC hdc, int iStretchMode);
int GetStretchBltMode(HDC hdc);
int SetTextCharacterExtra(HDC hdc, int nCharExtra);
int GetTextCharacterExtra(HDC hdc);
BOOL MoveToEx(HDC hdc, int X, int Y, LPPOINT lpPoint);
BOOL GetCurrentPositionEx(HDC hdc, LPPOINT lpPoint);

// Lines and shapes: drawn with the selected pen and brush, combined with the
// surface by the mix mode; R2_XORPEN works on the pixels, so drawing a shape
// twice restores them exactly.
BOOL LineTo(HDC hdc, int nXEnd, int nYEnd);
BOOL Polyline(HDC hdc, const POINT* lppt, int cPoints);
BOOL Polygon(HDC hdc, const POINT* lpPoints, int nCount);
BOOL PolyBezier(HDC hdc, const POINT* lppt, DWORD cPoints);
BOOL Rectangle(HDC hdc, int nLeftRect, int nTopRect, int nRightRect, int nBottomRect);
BOOL Ellipse(HDC hdc, int nLeftRect, int nTopRect, int nRightRect, int nBottomRect);
int FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr);
int FrameRect(HDC hDC, const RECT* lprc, HBRUSH hbr);
BOOL InvertRect(HDC hDC, const RECT* lprc);
COLORREF SetPixel(HDC hdc, int X, int Y, COLORREF crColor);
COLORREF GetPixel(HDC hdc, int nXPos, int nYPos);
BOOL PatBlt(HDC hdc, int nXLeft, int nYLeft, int nWidth, int nHeight, DWORD dwRop);
BOOL BitBlt(HDC hdcDest, int nXDest, int nYDest, int nWidth, int nHeight, HDC hdcSrc, int nXSrc, int nYSrc,
            DWORD dwRop);
// Draws a packed DIB (header, colour table, then lpBits) scaled into the
// destination rectangle; answers the scan lines drawn, or 0. The bits are
// trusted to hold the rows the header declares: check the block first.
int StretchDIBits(HDC hdc, int XDest, int YDest, int nDestWidth, int nDestHeight, int XSrc, int YSrc,
                  int nSrcWidth, int nSrcHeight, const void* lpBits, const BITMAPINFO* lpBitsInfo, UINT iUsage,
                  DWORD dwRop);

// Clipping (the region in device units, the rectangles in logical units).
int SelectClipRgn(HDC hdc, HRGN hrgn);
int IntersectClipRect(HDC hdc, int nLeftRect, int nTopRect, int nRightRect, int nBottomRect);
int ExcludeClipRect(HDC hdc, int nLeftRect, int nTopRect, int nRightRect, int nBottomRect);
int GetClipBox(HDC hdc, LPRECT lprc);
BOOL RectVisible(HDC hdc, const RECT* lprc);
BOOL PtVisible(HDC hdc, int X, int Y);

// Text. Characters are placed by their advances alone (no kerning).
BOOL TextOut(HDC hdc, int nXStart, int nYStart, LPCSTR lpString, int cbString);
BOOL ExtTextOut(HDC hdc, int X, int Y, UINT fuOptions, const RECT* lprc, LPCSTR lpString, UINT cbCount,
                const INT* lpDx);
// Answers the height of the text drawn (logical units), 0 on failure.
int DrawText(HDC hDC, LPCSTR lpString, int nCount, LPRECT lpRect, UINT uFormat);
BOOL GetTextExtentPoint32(HDC hdc, LPCSTR lpString, int c, LPSIZE lpSize);
BOOL GetTextMetrics(HDC hdc, LPTEXTMETRIC lptm);
BOOL GetCharABCWidths(HDC hdc, UINT uFirstChar, UINT uLastChar, LPABC lpabc);
BOOL GetCharWidth32(HDC hdc, UINT iFirstChar, UINT iLastChar, LPINT lpBuffer);
// The face of the selected font: the name asked for when it (or the alias
// that stands for it) was found, otherwise the name of the face used.
int GetTextFace(HDC hdc, int nCount, LPSTR lpFaceName);
int EnumFontFamilies(HDC hdc, LPCSTR lpszFamily, FONTENUMPROC lpEnumFontFamProc, LPARAM lParam);
int EnumFontFamiliesEx(HDC hdc, LOGFONT* lpLogfont, FONTENUMPROC lpEnumFontFamExProc, LPARAM lParam,
                       DWORD dwFlags);
// Makes a font file available to this process (until the platform root changes).
int AddFontResource(LPCSTR lpszFilename);
BOOL RemoveFontResource(LPCSTR lpFileName);

// Printing on a printer DC (plat::CreatePrinterDC): one PDF page per page.
int StartDoc(HDC hdc, const DOCINFO* lpdi);
int EndDoc(HDC hdc);
int StartPage(HDC hDC);
int EndPage(HDC hdc);
int AbortDoc(HDC hdc);

namespace plat::test {
// As on a machine without these faces (UTF-8 names: platform faces such as
// "Times New Roman", or families): they are neither served nor enumerated,
// and a request for one gets the face that stands in for an unknown name,
// reported under its own name. Until the next call or the test reset.
void SetHiddenFontFaces(const std::vector<std::string>& names);
} // namespace plat::test
