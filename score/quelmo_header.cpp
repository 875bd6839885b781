/*
 * Fills, loads and stores the settings at the front of a score file, together with the named data
 * blocks that travel with them. One Serialize routine works in both directions: separate branches
 * handle the signature, version and platform fields, then a shared run of calls moves the
 * remaining fields in file order, some only from a given version on. Loading also sets the file
 * version and the Macintosh conversion, state that lives outside the object and stays set after
 * the header is read. The constructor gives every setting a default, so a field that an older file
 * lacks still holds a defined value.
 */
#include "score/quelmo_header.h"

#include <algorithm>
#include <cstring>

#include "score/quelmo_list.h"
#include "score/quelmo_stream.h"
#include "score/quelmo_version.h"

using namespace quelmo;

// The macro needs a class that can be built without arguments. CQuelmoHeader meets this through
// the default value of nResolution.
IMPLEMENT_SERIAL(CQuelmoAppData, CObject, kSerialSchema)
IMPLEMENT_SERIAL(CQuelmoHeader, CObject, kSerialSchema)

namespace quelmo {

const BYTE* FileSignature()
{
    // "VEMKA MUSICAL INST. MFG. CO., LTD. ", the Shift-JIS text
    // "楽譜記述ファイル" and 0x1A; the rest of the block is zero.
    static const BYTE kBlock[kSignatureBlockSize] = {
        0x56, 0x45, 0x4D, 0x4B, 0x41, 0x20, 0x4D, 0x55, 0x53, 0x49, 0x43, 0x41, 0x4C,
        0x20, 0x49, 0x4E, 0x53, 0x54, 0x2E, 0x20, 0x4D, 0x46, 0x47, 0x2E, 0x20, 0x43,
        0x4F, 0x2E, 0x2C, 0x20, 0x4C, 0x54, 0x44, 0x2E, 0x20, 0x8A, 0x79, 0x95, 0x88,
        0x8B, 0x4C, 0x8F, 0x71, 0x83, 0x74, 0x83, 0x40, 0x83, 0x43, 0x83, 0x8B, 0x1A,
    };
    return kBlock;
}

// The lambda fills the font once, on the first call. Later calls return the same shared object, so
// callers copy it into their own fields.
const LOGFONT& DefaultLogFont()
{
    // The stock system font of the Japanese platform, quality 0.
    static const LOGFONT kSystem = [] {
        LOGFONT lf{};
        lf.lfHeight = 18;
        lf.lfWidth = 8;
        lf.lfWeight = 700;
        lf.lfCharSet = 128;
        lf.lfPitchAndFamily = 0x22;
        std::strcpy(lf.lfFaceName, "System");
        return lf;
    }();
    return kSystem;
}

} // namespace quelmo

// ---------------------------------------------------------------------------
// CQuelmoAppData

CQuelmoAppData::CQuelmoAppData()
    : m_szName{}, m_nWord(0), m_nDataSize(0), m_pData(nullptr), m_hData(nullptr)
{
}

CQuelmoAppData::~CQuelmoAppData() { FreeGlobalBlock(m_hData, m_pData, m_nDataSize); }

BOOL CQuelmoAppData::SetName(LPCSTR pszName)
{
    // The terminator must fit too: 31 characters pass, 32 are refused. strnlen stops after 32
    // bytes, so a longer source is not read any further.
    if (!pszName || strnlen(pszName, sizeof m_szName) >= sizeof m_szName)
        return FALSE;
    // Clearing all 32 bytes first keeps the tail of a longer old name out of the field, which
    // Serialize hands on at its full size.
    std::memset(m_szName, 0, sizeof m_szName);
    std::strcpy(m_szName, pszName);
    return TRUE;
}

BOOL CQuelmoAppData::SetDataSize(int nSize) { return SetGlobalBlock(m_hData, m_pData, m_nDataSize, nSize); }

LPBYTE CQuelmoAppData::GetData(DWORD dwOffset) const
{
    // The last valid offset is size - 1: with 10 bytes, offset 9 gives a pointer and offset 10
    // gives NULL.
    if (!m_pData || dwOffset >= DWORD(m_nDataSize))
        return nullptr;
    return m_pData + dwOffset;
}

BOOL CQuelmoAppData::WriteData(const void* pSource, DWORD dwCount, DWORD dwOffset)
{
    if (!m_pData || dwOffset >= DWORD(m_nDataSize))
        return FALSE;
    // The check above keeps the offset below the size, so this subtraction cannot wrap. With size
    // 10, offset 8 and count 5, n is 2 and the call still returns TRUE.
    DWORD n = std::min(dwCount, DWORD(m_nDataSize) - dwOffset);
    if (n > 0 && pSource)
        std::memcpy(m_pData + dwOffset, pSource, n);
    return TRUE;
}

void CQuelmoAppData::Serialize(CArchive& ar)
{
    SerializeFixedText(ar, m_szName, sizeof m_szName);
    SerializeValue(ar, m_nWord);
    SerializeGlobalBuffer(ar, m_hData, m_pData, m_nDataSize);
}

// ---------------------------------------------------------------------------
// CQuelmoHeader

CQuelmoHeader::CQuelmoHeader(int nResolution) { SetDefaults(nResolution); }

CQuelmoHeader::~CQuelmoHeader() { DeleteAllAppData(); }

void CQuelmoHeader::SetDefaults(int nResolution)
{
    const LOGFONT& lf = DefaultLogFont();
    std::memset(m_szSignature, 0, sizeof m_szSignature);
    std::memcpy(m_szSignature, FileSignature(), kSignatureLength);
    std::memset(m_szComment, 0, sizeof m_szComment);
    std::memset(m_szVersion, 0, sizeof m_szVersion);
    std::strcpy(m_szVersion, kDefaultStoreVersion);
    std::memset(m_szCreator, 0, sizeof m_szCreator);
    std::memset(m_szCreatorVersion, 0, sizeof m_szCreatorVersion);
    m_byPlatform = 0;
    m_byPaperSize = 5;
    m_nPaperWidth = 210;
    m_nPaperHeight = 297;
    m_byOrientation = 0;
    m_nPageMargin1 = 15;
    m_nPageMargin2 = 20;
    m_nPageMargin3 = 15;
    m_nPageMargin4 = 15;
    // Zero picks the default. Any other value is cut to 16 bits, so it has to lie between 1 and
    // 65535 to arrive unchanged.
    m_nResolution = WORD(nResolution != 0 ? nResolution : kDefaultResolution);
    m_rcPageHeader = RECT{};
    m_byPageHeaderSetting = 2;
    std::memset(m_szPageHeader, 0, sizeof m_szPageHeader);
    m_lfPageHeader = lf;
    m_crPageHeader = 0;
    m_rcPageFooter = RECT{};
    m_byPageFooterSetting = 1;
    std::memset(m_szPageFooter, 0, sizeof m_szPageFooter);
    m_lfPageFooter = lf;
    m_crPageFooter = 0;
    m_lfPartName = lf;
    m_crPartName = 0;
    m_lfLyric = lf;
    m_crLyric = 0;
    std::memset(m_szMusicFont, 0, sizeof m_szMusicFont);
    std::strcpy(m_szMusicFont, "Nimb");
    m_nHeaderSetting1 = m_nHeaderSetting2 = m_nHeaderSetting3 = m_nHeaderSetting4 = 0;
    m_lfAcmp = lf;
    m_crAcmp = 0;
    m_lfInstrumentMark = lf;
    m_crInstrumentMark = 0;
    m_lfExtra = lf;
    m_crExtra = 0;
    m_lfRehearsalMark = lf;
    m_nRehearsalMarkFrame = 1;
    m_crRehearsalMark = 0;
}

// Only the exact name PLAY_STEPLOG, in capitals, gets a block; another name returns NULL before
// the list is touched. The list owns the new block, so the caller must not delete the returned
// pointer.
CQuelmoAppData* CQuelmoHeader::InsertAppData(int nIndex, LPCSTR pszName)
{
    if (!pszName || std::strcmp(pszName, "PLAY_STEPLOG") != 0)
        return nullptr;
    CQuelmoAppData* p = InsertElement(m_arAppData, nIndex);
    // The one accepted name has 12 characters, well below the limit of SetName, so the result
    // needs no test.
    if (p)
        p->SetName(pszName);
    return p;
}

BOOL CQuelmoHeader::DeleteAppData(int nIndex) { return DeleteElement(m_arAppData, nIndex); }
BOOL CQuelmoHeader::DeleteAllAppData() { return DeleteAllElements(m_arAppData); }

void CQuelmoHeader::Serialize(CArchive& ar) { Serialize(ar, FALSE); }

void CQuelmoHeader::Serialize(CArchive& ar, BOOL bHeaderOnly)
{
    if (ar.IsStoring()) {
        // The constant block is written, not m_szSignature, so bytes that a loaded file held after
        // its signature are not carried into the new file.
        ar.Write(FileSignature(), kSignatureBlockSize);
        StoreFixedText(ar, m_szComment, sizeof m_szComment);
        // The field keeps its terminator: at most 7 characters of the version.
        char szVersion[8] = {};
        std::memcpy(szVersion, GetStoreVersion(), strnlen(GetStoreVersion(), sizeof szVersion - 1));
        ar.Write(szVersion, sizeof szVersion);
        StoreFixedText(ar, m_szCreator, sizeof m_szCreator);
        StoreFixedText(ar, m_szCreatorVersion, sizeof m_szCreatorVersion);
        ar << m_byPlatform;
    } else {
        // The conversion may still be on from the score read before. It has to be off before the
        // first read, because the platform byte that decides about it comes only after the text
        // fields.
        SetMacConversion(false);
        // Blocks of the score read before must not outlive it, whether or not
        // this file carries a list of its own.
        DeleteAllAppData();

        // A short read of the first five fields means the file is not a score.
        auto readFormat = [&ar](char* p, UINT n) {
            if (ar.Read(p, n) != n)
                ThrowBadFormat();
        };
        readFormat(m_szSignature, sizeof m_szSignature);
        readFormat(m_szComment, sizeof m_szComment);
        readFormat(m_szVersion, sizeof m_szVersion);
        // The version is parsed from the raw 8 bytes, before the terminator set below overwrites
        // the last of them.
        double dVersion = ParseVersion(m_szVersion, sizeof m_szVersion);
        m_szSignature[sizeof m_szSignature - 1] = '\0';
        m_szComment[sizeof m_szComment - 1] = '\0';
        m_szVersion[sizeof m_szVersion - 1] = '\0';
        // This comes before the checks, so a file that is then refused has already changed the
        // current file version.
        SetFileVersion(dVersion);
        if (dVersion > kMaxFileVersion)
            ThrowBadFormat();
        // The 52 signature bytes and the zero after them; the rest is free.
        if (std::memcmp(m_szSignature, FileSignature(), kSignatureLength + 1) != 0)
            ThrowBadFormat();
        readFormat(m_szCreator, sizeof m_szCreator);
        readFormat(m_szCreatorVersion, sizeof m_szCreatorVersion);
        m_szCreator[sizeof m_szCreator - 1] = '\0';
        m_szCreatorVersion[sizeof m_szCreatorVersion - 1] = '\0';
        ar >> m_byPlatform;
        // Switching on here leaves the fields above as read and affects what follows, including a
        // tune loaded after this header.
        if (m_byPlatform == 1 && !bHeaderOnly)
            SetMacConversion(true);
    }

    const double dVersion = ArchiveVersion(ar);
    const bool bStore = ar.IsStoring();
    auto fixedText = [&](char* p, UINT n) { SerializeFixedText(ar, p, n); };
    auto io = [&](auto& v) { SerializeValue(ar, v); };

    // From here on the order of the calls is the file layout for loading and storing alike.
    // Moving, adding or dropping one without a version test shifts every later field of existing
    // files.
    io(m_byPaperSize);
    io(m_nPaperWidth);
    io(m_nPaperHeight);
    io(m_byOrientation);
    io(m_nPageMargin1);
    io(m_nPageMargin2);
    io(m_nPageMargin3);
    io(m_nPageMargin4);
    io(m_nResolution);
    // Every coordinate of the score is in dots of this resolution; views
    // divide by it.
    if (!bStore && m_nResolution == 0)
        ThrowBadFormat();
    SerializeRect(ar, m_rcPageHeader);
    io(m_byPageHeaderSetting);
    fixedText(m_szPageHeader, sizeof m_szPageHeader);
    SerializeLogFont(ar, m_lfPageHeader);
    SerializeGatedColor(ar, m_crPageHeader, kVer404);
    SerializeRect(ar, m_rcPageFooter);
    io(m_byPageFooterSetting);
    fixedText(m_szPageFooter, sizeof m_szPageFooter);
    SerializeLogFont(ar, m_lfPageFooter);
    SerializeGatedColor(ar, m_crPageFooter, kVer404);
    SerializeLogFont(ar, m_lfPartName);
    SerializeGatedColor(ar, m_crPartName, kVer404);
    SerializeLogFont(ar, m_lfLyric);
    SerializeGatedColor(ar, m_crLyric, kVer404);
    fixedText(m_szMusicFont, sizeof m_szMusicFont);
    io(m_nHeaderSetting1);
    io(m_nHeaderSetting2);
    io(m_nHeaderSetting3);
    io(m_nHeaderSetting4);
    // Each version test adds fields to the layout. At kVer170 a file has the application data and
    // m_lfAcmp, but it has neither m_lfInstrumentMark, which starts at kVer172, nor the fonts that
    // start at kVer180; on loading those keep their earlier values.
    if (dVersion >= kVer170) {
        SerializeList(ar, m_arAppData, 38);
        SerializeLogFont(ar, m_lfAcmp);
    }
    // The colours pass their own version limit to the helper, so these calls stay outside the
    // tests around the fonts.
    SerializeGatedColor(ar, m_crAcmp, kVer404);
    if (dVersion >= kVer172)
        SerializeLogFont(ar, m_lfInstrumentMark);
    SerializeGatedColor(ar, m_crInstrumentMark, kVer404);
    if (dVersion >= kVer180)
        SerializeLogFont(ar, m_lfExtra);
    SerializeGatedColor(ar, m_crExtra, kVer404);
    if (dVersion >= kVer180) {
        SerializeLogFont(ar, m_lfRehearsalMark);
        io(m_nRehearsalMarkFrame);
    }
    SerializeGatedColor(ar, m_crRehearsalMark, kVer404);

    // The platform byte does not survive a completed load: callers find 0 here, and storing the
    // header again writes 0.
    if (!bStore)
        m_byPlatform = 0;
}
