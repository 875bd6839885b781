// Base integer types, records and handles of the platform layer.
//
// Integer types keep their 32-bit platform widths on this 64-bit build (LONG is
// always 32 bits). Records that cross a file, a packet, an export or a window
// message keep their exact layout; each carries a static_assert on its size.
#pragma once

#include <cstddef>
#include <cstdint>

using BOOL = int32_t;
using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using LONG = int32_t;
using ULONG = uint32_t;
using UINT = uint32_t;
using INT = int32_t;
using SHORT = int16_t;
using USHORT = uint16_t;
using CHAR = char;
using UCHAR = uint8_t;
using LONGLONG = int64_t;
using ULONGLONG = uint64_t;
using COLORREF = DWORD;

using LPSTR = char*;
using LPCSTR = const char*;
using LPTSTR = char*;
using LPCTSTR = const char*;
using LPVOID = void*;
using LPCVOID = const void*;
using LPBYTE = BYTE*;
using LPWORD = WORD*;
using LPDWORD = DWORD*;
using LPLONG = LONG*;

// Message parameters carry pointers on this build, as they did on the original.
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;
inline constexpr UINT MAX_PATH = 260;

constexpr WORD MAKEWORD(BYTE lo, BYTE hi) { return WORD(lo | (WORD(hi) << 8)); }
constexpr LONG MAKELONG(WORD lo, WORD hi) { return LONG(DWORD(lo) | (DWORD(hi) << 16)); }
constexpr WORD LOWORD(DWORD v) { return WORD(v & 0xFFFF); }
constexpr WORD HIWORD(DWORD v) { return WORD(v >> 16); }
constexpr BYTE LOBYTE(DWORD v) { return BYTE(v & 0xFF); }
constexpr BYTE HIBYTE(DWORD v) { return BYTE((v >> 8) & 0xFF); }

// Colours are 0x00BBGGRR.
constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) { return COLORREF(r | (g << 8) | (DWORD(b) << 16)); }
constexpr BYTE GetRValue(COLORREF c) { return BYTE(c & 0xFF); }
constexpr BYTE GetGValue(COLORREF c) { return BYTE((c >> 8) & 0xFF); }
constexpr BYTE GetBValue(COLORREF c) { return BYTE((c >> 16) & 0xFF); }

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
using LPRECT = RECT*;
using LPCRECT = const RECT*;

struct POINT {
    LONG x;
    LONG y;
};
using LPPOINT = POINT*;

struct SIZE {
    LONG cx;
    LONG cy;
};
using LPSIZE = SIZE*;

// Equality of the plain records, for their class forms too (!= follows).
inline bool operator==(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
inline bool operator==(const POINT& a, const POINT& b) { return a.x == b.x && a.y == b.y; }
inline bool operator==(const SIZE& a, const SIZE& b) { return a.cx == b.cx && a.cy == b.cy; }

inline constexpr int LF_FACESIZE = 32;

// The ANSI font record: five LONGs, eight bytes and a 32-byte face name.
struct LOGFONT {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    CHAR lfFaceName[LF_FACESIZE];
};
using LOGFONTA = LOGFONT;
using LPLOGFONT = LOGFONT*;

static_assert(sizeof(RECT) == 16);
static_assert(sizeof(POINT) == 8);
static_assert(sizeof(SIZE) == 8);
static_assert(sizeof(LOGFONT) == 60);
static_assert(offsetof(LOGFONT, lfItalic) == 20);
static_assert(offsetof(LOGFONT, lfFaceName) == 28);

// Handles are opaque pointer types whose value is a small id handed out by the
// layer, so a handle always fits the 32-bit fields the system packs it into.
#define PLAT_DECLARE_HANDLE(name) \
    struct name##__ {             \
        int unused;               \
    };                            \
    using name = name##__*

PLAT_DECLARE_HANDLE(HGLOBAL);
PLAT_DECLARE_HANDLE(HKEY);
PLAT_DECLARE_HANDLE(HWND);
PLAT_DECLARE_HANDLE(HINSTANCE);
using HMODULE = HINSTANCE;
using HLOCAL = HGLOBAL;
using PHKEY = HKEY*;

namespace plat {

// The id behind a handle, and a handle made from an id.
template <class H>
inline DWORD HandleId(H h)
{
    return DWORD(reinterpret_cast<uintptr_t>(h));
}
template <class H>
inline H MakeHandle(DWORD id)
{
    return reinterpret_cast<H>(uintptr_t(id));
}

} // namespace plat
