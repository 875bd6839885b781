/*
 * Reads and writes the records of four page objects and frees the memory blocks they own. Most
 * fields go through helpers that serve both directions, so the order of the calls in a Serialize
 * method is the file layout and must not change. The archive's version decides which fields exist,
 * when storing as well as when loading, and the link closes every record. Loading can also do work
 * after the read: old figures get their outline adjusted, and pictures get their drawn DIB rebuilt
 * from the stored source.
 */
#include "score/quelmo_pageobj.h"

#include <cstring>

#include "score/quelmo_stream.h"
#include "score/quelmo_version.h"

using namespace quelmo;

// The four classes share one schema number; differences between file versions are handled inside
// Serialize through ArchiveVersion.
IMPLEMENT_SERIAL(CQuelmoText, CObject, kSerialSchema)
IMPLEMENT_SERIAL(CQuelmoLine, CObject, kSerialSchema)
IMPLEMENT_SERIAL(CQuelmoBitmap, CObject, kSerialSchema)
IMPLEMENT_SERIAL(CQuelmoStamp, CObject, kSerialSchema)

namespace {

// The hyperlink of a page object came with 1.81; older files have none.
void SerializeLink(CArchive& ar, LPSTR& pLink, int& nLinkSize, SHORT& nLinkType)
{
    // Loading an older file leaves the link members as they were, which is NULL, 0 and 0 in a
    // newly constructed object. Storing to an older version leaves the link out.
    if (ArchiveVersion(ar) >= kVer181) {
        SerializeHeapBuffer(ar, pLink, nLinkSize);
        SerializeShort(ar, nLinkType);
    }
}

} // namespace

// ---------------------------------------------------------------------------
// CQuelmoText

CQuelmoText::CQuelmoText()
    : m_nId(0), m_rcText{}, m_lfText(DefaultLogFont()), m_crText(0), m_nLayer(0), m_nTextSize(0),
      m_pText(nullptr), m_nLinkSize(0), m_pLink(nullptr), m_nLinkType(0)
{
}

CQuelmoText::~CQuelmoText()
{
    FreeHeapBlock(m_pLink, m_nLinkSize);
    FreeHeapBlock(m_pText, m_nTextSize);
}

BOOL CQuelmoText::SetTextSize(int nSize) { return SetHeapBlock(m_pText, m_nTextSize, nSize); }
BOOL CQuelmoText::SetLinkSize(int nSize) { return SetHeapBlock(m_pLink, m_nLinkSize, nSize); }

void CQuelmoText::Serialize(CArchive& ar)
{
    SerializeShort(ar, m_nId);
    SerializeRect(ar, m_rcText);
    SerializeLogFont(ar, m_lfText);
    SerializeValue(ar, m_crText);
    SerializeShort(ar, m_nLayer);
    SerializeHeapBuffer(ar, m_pText, m_nTextSize);
    SerializeLink(ar, m_pLink, m_nLinkSize, m_nLinkType);
}

// ---------------------------------------------------------------------------
// CQuelmoLine

CQuelmoLine::CQuelmoLine()
    : m_nId(0), m_ptStart{}, m_ptEnd{}, m_byKind(0), m_nStyle(0), m_nWidth(0), m_crLine(0), m_byLineSetting(0),
      m_crFill(0), m_nLineSetting(0), m_nDataSize(0), m_pData(nullptr), m_hData(nullptr), m_nLayer(0),
      m_nLinkSize(0), m_pLink(nullptr), m_nLinkType(0)
{
}

// The link is a heap block but the data is a global block with a handle, so each needs its own
// release function.
CQuelmoLine::~CQuelmoLine()
{
    FreeHeapBlock(m_pLink, m_nLinkSize);
    FreeGlobalBlock(m_hData, m_pData, m_nDataSize);
}

BOOL CQuelmoLine::SetDataSize(int nSize) { return SetGlobalBlock(m_hData, m_pData, m_nDataSize, nSize); }

// The size comes from m_nDataSize, so SetDataSize has to run first. Without a block, a source or a
// positive size the call does nothing and reports nothing.
void CQuelmoLine::SetData(const void* pSource)
{
    if (m_pData && pSource && m_nDataSize > 0)
        std::memcpy(m_pData, pSource, size_t(m_nDataSize));
}

BOOL CQuelmoLine::SetLinkSize(int nSize) { return SetHeapBlock(m_pLink, m_nLinkSize, nSize); }

void CQuelmoLine::Serialize(CArchive& ar)
{
    SerializeShort(ar, m_nId);
    SerializePoint(ar, m_ptStart);
    SerializePoint(ar, m_ptEnd);
    SerializeByte(ar, m_byKind);
    SerializeShort(ar, m_nStyle);
    SerializeShort(ar, m_nWidth);
    SerializeValue(ar, m_crLine);
    SerializeValue(ar, m_byLineSetting);
    SerializeValue(ar, m_crFill);
    SerializeShort(ar, m_nLineSetting);
    SerializeGlobalBuffer(ar, m_hData, m_pData, m_nDataSize);
    SerializeShort(ar, m_nLayer);
    SerializeLink(ar, m_pLink, m_nLinkSize, m_nLinkType);
    // Filled figures before 4.0 drew their outline in the fill colour.
    if (ar.IsLoading() && ArchiveVersion(ar) < kVer400 && (m_byKind == 6 || m_byKind == 7)) {
        // Runs after the reads because it needs the loaded kind and fill colour. A kind 6 figure
        // with style 2, width 5, a red line and a blue fill ends up with style 0, width 0 and a
        // blue line.
        m_nStyle = 0;
        m_nWidth = 0;
        m_crLine = m_crFill;
    }
}

// ---------------------------------------------------------------------------
// CQuelmoBitmap (the picture operations are in quelmo_picture.cpp)

CQuelmoBitmap::CQuelmoBitmap()
    : m_nId(0), m_rcBitmap{}, m_nLayer(0), m_nDibSize(0), m_pDib(nullptr), m_hDib(nullptr), m_nFormat(0),
      m_nSourceSize(0), m_pSource(nullptr), m_hSource(nullptr), m_nBitmapResolution(144), m_nLinkSize(0),
      m_pLink(nullptr), m_nLinkType(0)
{
}

CQuelmoBitmap::~CQuelmoBitmap()
{
    FreeHeapBlock(m_pLink, m_nLinkSize);
    FreeGlobalBlock(m_hSource, m_pSource, m_nSourceSize);
    FreeGlobalBlock(m_hDib, m_pDib, m_nDibSize);
}

BOOL CQuelmoBitmap::SetDibSize(int nSize) { return SetGlobalBlock(m_hDib, m_pDib, m_nDibSize, nSize); }
BOOL CQuelmoBitmap::SetSourceSize(int nSize) { return SetGlobalBlock(m_hSource, m_pSource, m_nSourceSize, nSize); }
BOOL CQuelmoBitmap::SetLinkSize(int nSize) { return SetHeapBlock(m_pLink, m_nLinkSize, nSize); }

void CQuelmoBitmap::Serialize(CArchive& ar)
{
    const double dVersion = ArchiveVersion(ar);
    SerializeShort(ar, m_nId);
    SerializeRect(ar, m_rcBitmap);
    SerializeShort(ar, m_nLayer);
    if (ar.IsStoring()) {
        if (dVersion >= kVer180) {
            ar << m_nFormat;
            // Every format but the plain DIB keeps its source bytes, the ones
            // this system cannot draw included.
            if (m_nFormat == kFormatDib)
                SerializeGlobalBuffer(ar, m_hDib, m_pDib, m_nDibSize);
            else
                SerializeGlobalBuffer(ar, m_hSource, m_pSource, m_nSourceSize);
        } else {
            // This layout has no format field, so the DIB is written whatever m_nFormat says, and
            // the picture loads again as format 0.
            SerializeGlobalBuffer(ar, m_hDib, m_pDib, m_nDibSize);
        }
    } else {
        // Set before the version test, so that a file older than 1.80 takes the DIB branch below.
        m_nFormat = kFormatDib;
        if (dVersion >= kVer180)
            ar >> m_nFormat;
        if (m_nFormat == kFormatDib) {
            SerializeGlobalBuffer(ar, m_hDib, m_pDib, m_nDibSize);
        } else {
            // The source must be in place before decoding, since both decoders read it from the
            // members. A format other than 1 or 2 keeps its source and gets no DIB here.
            SerializeGlobalBuffer(ar, m_hSource, m_pSource, m_nSourceSize);
            if (m_nFormat == kFormatRle) {
                // TRUE does not promise a DIB: a compression other than BI_RGB, BI_RLE8 and
                // BI_RLE4 also answers TRUE and makes none. Malformed data ends in the same
                // exception as a lack of memory.
                if (!DecodeRle())
                    AfxThrowMemoryException();
            } else if (m_nFormat == kFormatImage) {
                plat::ImageDecode result = plat::ImageDecode::Ok;
                // A picture format this platform does not decode keeps its
                // source and no DIB; bad data in one it does fails the read.
                if (!ConvertImage(&result) && result != plat::ImageDecode::Unsupported)
                    AfxThrowMemoryException();
            }
        }
    }
    SerializeLink(ar, m_pLink, m_nLinkSize, m_nLinkType);
}

// ---------------------------------------------------------------------------
// CQuelmoStamp

CQuelmoStamp::CQuelmoStamp()
    : m_nId(0), m_nCode(0), m_nX(0), m_nY(0), m_nStaffHeight(0), m_nStampSetting(0), m_crStamp(0), m_nLayer(0),
      m_nLinkSize(0), m_pLink(nullptr), m_nLinkType(0)
{
}

// Only the link needs freeing by hand; m_arData releases its own bytes.
CQuelmoStamp::~CQuelmoStamp() { FreeHeapBlock(m_pLink, m_nLinkSize); }

BOOL CQuelmoStamp::SetLinkSize(int nSize) { return SetHeapBlock(m_pLink, m_nLinkSize, nSize); }

void CQuelmoStamp::Serialize(CArchive& ar)
{
    SerializeShort(ar, m_nId);
    SerializeShort(ar, m_nCode);
    SerializeByteList(ar, m_arData);
    SerializeShort(ar, m_nX);
    SerializeShort(ar, m_nY);
    SerializeShort(ar, m_nStaffHeight);
    SerializeShort(ar, m_nStampSetting);
    SerializeValue(ar, m_crStamp);
    SerializeShort(ar, m_nLayer);
    SerializeLink(ar, m_pLink, m_nLinkSize, m_nLinkType);
}
