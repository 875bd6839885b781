/*
 * Turns the basic values of the score file into bytes and back: rectangles, points, fixed text,
 * fonts, counts and byte lists. The two-way functions ask the archive for its direction and handle
 * the same members in the same order both ways, so a single call in an element's record defines
 * its layout for reading and writing. Short reads and refused counts end in a thrown archive
 * exception, not in a return value. Fonts take an extra step through a packed byte block, and how
 * that block is read depends on the Mac conversion switch.
 */
#include "score/quelmo_stream.h"

#include <algorithm>
#include <cstring>

#include "plat/encoding.h"
#include "score/quelmo_version.h"

namespace {

// Low byte first, and bits above the sixteenth are dropped: -240 is stored as 10 FF. Get16 casts
// through SHORT to bring the sign back, so values outside -32768..32767 do not survive the round
// trip.
inline void Put16(BYTE* p, LONG v)
{
    p[0] = BYTE(v & 0xFF);
    p[1] = BYTE((v >> 8) & 0xFF);
}
inline LONG Get16(const BYTE* p) { return LONG(SHORT(WORD(p[0] | (p[1] << 8)))); }
// The 16-bit value of a Macintosh record: big-endian.
inline LONG Get16Swapped(const BYTE* p) { return LONG(SHORT(WORD(p[1] | (p[0] << 8)))); }

struct MacFace {
    const char* pszMac;   // as stored (UTF-8 here, converted once)
    const char* pszFace;  // the face that replaces it
    BYTE byCharSet;
    BYTE byPitchAndFamily;
};

} // namespace

void PackLogFont(const LOGFONT& lf, BYTE* p)
{
    Put16(p + 0, lf.lfHeight);
    Put16(p + 2, lf.lfWidth);
    Put16(p + 4, lf.lfEscapement);
    Put16(p + 6, lf.lfOrientation);
    Put16(p + 8, lf.lfWeight);
    p[10] = lf.lfItalic;
    p[11] = lf.lfUnderline;
    p[12] = lf.lfStrikeOut;
    p[13] = lf.lfCharSet;
    p[14] = lf.lfOutPrecision;
    p[15] = lf.lfClipPrecision;
    p[16] = lf.lfQuality;
    p[17] = lf.lfPitchAndFamily;
    // A name that fills the whole field has no terminator, so the length is bounded. The field is
    // cleared before the copy so that the bytes behind a short name are zero.
    size_t n = strnlen(lf.lfFaceName, LF_FACESIZE);
    std::memset(p + 18, 0, LF_FACESIZE);
    std::memcpy(p + 18, lf.lfFaceName, n);
}

// The layout expected here comes from the conversion switch, not from the bytes themselves.
// PackLogFont writes the low-byte-first form whatever the switch says.
void UnpackLogFont(const BYTE* p, LOGFONT& lf)
{
    if (!quelmo::IsMacConversion()) {
        lf.lfHeight = Get16(p + 0);
        lf.lfWidth = Get16(p + 2);
        lf.lfEscapement = Get16(p + 4);
        lf.lfOrientation = Get16(p + 6);
        lf.lfWeight = Get16(p + 8);
        lf.lfItalic = p[10];
        lf.lfUnderline = p[11];
        lf.lfStrikeOut = p[12];
        lf.lfCharSet = p[13];
        lf.lfOutPrecision = p[14];
        lf.lfClipPrecision = p[15];
        lf.lfQuality = p[16];
        lf.lfPitchAndFamily = p[17];
        std::memcpy(lf.lfFaceName, p + 18, LF_FACESIZE);
        lf.lfFaceName[LF_FACESIZE - 1] = '\0';
        return;
    }

    static const MacFace kFaces[] = {
        {"Times", "Times New Roman", 0, 18},
        {"Geneva", "Arial", 0, 34},
        {"Osaka", "ＭＳ ゴシック", 128, 49},
        {"平成明朝", "ＭＳ 明朝", 128, 17},
        {"Nimb", "Nimb", 0, 2},
    };
    // One byte longer than the field and zeroed, so a name that uses the full width still ends
    // before strcmp reads it.
    char szStored[LF_FACESIZE + 1] = {};
    std::memcpy(szStored, p + 18, LF_FACESIZE);

    // These three stand when no row matches the stored name exactly, case included.
    const char* pszFace = AnsiText("ＭＳ ゴシック");
    BYTE byCharSet = 128;
    BYTE byPitch = 49;
    for (const MacFace& f : kFaces) {
        if (std::strcmp(szStored, AnsiText(f.pszMac)) == 0) {
            pszFace = AnsiText(f.pszFace);
            byCharSet = f.byCharSet;
            byPitch = f.byPitchAndFamily;
            break;
        }
    }
    // Height, weight and the three style bytes are all that the record supplies here; bytes 00 18
    // give a height of 24. Character set and pitch go with the replacement face.
    lf.lfHeight = Get16Swapped(p + 0);
    lf.lfWidth = 0;
    lf.lfEscapement = 0;
    lf.lfOrientation = 0;
    lf.lfWeight = Get16Swapped(p + 8);
    lf.lfItalic = p[10];
    lf.lfUnderline = p[11];
    lf.lfStrikeOut = p[12];
    lf.lfCharSet = byCharSet;
    lf.lfOutPrecision = 3;
    lf.lfClipPrecision = 2;
    lf.lfQuality = 1;
    lf.lfPitchAndFamily = byPitch;
    std::memset(lf.lfFaceName, 0, LF_FACESIZE);
    std::strncpy(lf.lfFaceName, pszFace, LF_FACESIZE - 1);
}

namespace quelmo {

void ThrowEndOfFile() { AfxThrowArchiveException(CArchiveException::endOfFile); }
void ThrowBadFormat() { AfxThrowArchiveException(CArchiveException::badIndex); }
void ThrowStoreError() { AfxThrowArchiveException(CArchiveException::genericException); }

// Needs nSize of at least 1. The full width is consumed before the last byte is overwritten, so
// the next field starts where it should whatever the text length.
void LoadFixedText(CArchive& ar, char* pField, UINT nSize)
{
    LoadBytes(ar, pField, nSize);
    pField[nSize - 1] = '\0';
}

void StoreFixedText(CArchive& ar, const char* pField, UINT nSize) { ar.Write(pField, nSize); }

void SerializeFixedText(CArchive& ar, char* pField, UINT nSize)
{
    if (ar.IsStoring())
        StoreFixedText(ar, pField, nSize);
    else
        LoadFixedText(ar, pField, nSize);
}

void SerializeRect(CArchive& ar, RECT& rc)
{
    SerializeShort(ar, rc.left);
    SerializeShort(ar, rc.top);
    SerializeShort(ar, rc.right);
    SerializeShort(ar, rc.bottom);
}

void SerializePoint(CArchive& ar, POINT& pt)
{
    SerializeShort(ar, pt.x);
    SerializeShort(ar, pt.y);
}

void SerializeLogFont(CArchive& ar, LOGFONT& lf)
{
    // LoadBytes throws on a short read before the unpacking starts, which leaves lf as it was.
    BYTE packed[kPackedLogFontSize];
    if (ar.IsStoring()) {
        PackLogFont(lf, packed);
        ar.Write(packed, sizeof packed);
    } else {
        LoadBytes(ar, packed, sizeof packed);
        UnpackLogFont(packed, lf);
    }
}

void SerializeGatedColor(CArchive& ar, COLORREF& cr, double dGate)
{
    if (ArchiveVersion(ar) >= dGate) {
        SerializeValue(ar, cr);
    } else if (ar.IsLoading()) {
        cr = 0;
    }
}

// The range is checked before the cast: 40000 would be written as -25536, which LoadListCount
// refuses on reading.
void StoreListCount(CArchive& ar, int nCount)
{
    if (nCount < 0 || nCount > 0x7FFF)
        ThrowStoreError();
    ar << SHORT(nCount);
}

void SkipBytes(CArchive& ar, ULONGLONG n)
{
    if (n == 0)
        return;
    if (!ar.HasBytesLeft(n))
        ThrowEndOfFile();
    BYTE scratch[256];
    while (n > 0) {
        // The minimum is taken in 64 bits, before n is narrowed. Skipping 600 bytes reads 256, 256
        // and 88.
        UINT k = UINT(std::min<ULONGLONG>(n, sizeof scratch));
        LoadBytes(ar, scratch, k);
        n -= k;
    }
}

void SerializeByteList(CArchive& ar, CByteArray& list)
{
    if (ar.IsStoring()) {
        ar.WriteCount(DWORD(list.GetSize()));
        if (list.GetSize() > 0)
            ar.Write(list.GetData(), UINT(list.GetSize()));
    } else {
        DWORD n = ar.ReadCount();
        // Both limits are tested before SetSize, so a damaged count allocates nothing.
        if (n > 0 && (!ar.HasBytesLeft(ULONGLONG(n)) || n > DWORD(kMaxBufferSize)))
            ThrowEndOfFile();
        list.SetSize(int(n));
        LoadBytes(ar, list.GetData(), n);
    }
}

} // namespace quelmo
