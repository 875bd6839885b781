// The score header: settings of the whole score and its application data.
#pragma once

#include "plat/collections.h"
#include "score/quelmo_common.h"

// A named block of data that an application keeps with the score.
class CQuelmoAppData : public CObject {
    DECLARE_SERIAL(CQuelmoAppData)
public:
    CQuelmoAppData();
    ~CQuelmoAppData() override;
    QUELMO_NO_COPY(CQuelmoAppData);

    void Serialize(CArchive& ar) override;

    // Stores the name only when it is shorter than 32 bytes.
    BOOL SetName(LPCSTR pszName);
    BOOL SetDataSize(int nSize);
    // The byte at the offset, NULL when the offset is not below the size.
    LPBYTE GetData(DWORD dwOffset) const;
    // Copies min(count, size - offset) bytes; FALSE when the offset is not
    // below the size.
    BOOL WriteData(const void* pSource, DWORD dwCount, DWORD dwOffset);

    char m_szName[32];
    SHORT m_nWord;
    int m_nDataSize;
    LPBYTE m_pData;
    HGLOBAL m_hData;
};

class CQuelmoHeader : public CObject {
    DECLARE_SERIAL(CQuelmoHeader)
public:
    // nResolution 0 means the default of 144 dots per inch.
    explicit CQuelmoHeader(int nResolution = 0);
    ~CQuelmoHeader() override;
    QUELMO_NO_COPY(CQuelmoHeader);

    void Serialize(CArchive& ar) override;
    // With bHeaderOnly the Macintosh conversion is never switched on.
    void Serialize(CArchive& ar, BOOL bHeaderOnly);

    // Every field back to its default at the resolution; the application
    // data is left alone.
    void SetDefaults(int nResolution = 0);

    CQuelmoAppData* InsertAppData(int nIndex, LPCSTR pszName);
    BOOL DeleteAppData(int nIndex);
    BOOL DeleteAllAppData();

    char m_szSignature[128];
    char m_szComment[384];
    char m_szVersion[8];
    char m_szCreator[8];
    char m_szCreatorVersion[8];
    BYTE m_byPlatform;
    BYTE m_byPaperSize;
    SHORT m_nPaperWidth;
    SHORT m_nPaperHeight;
    BYTE m_byOrientation;
    SHORT m_nPageMargin1;
    SHORT m_nPageMargin2;
    SHORT m_nPageMargin3;
    SHORT m_nPageMargin4;
    WORD m_nResolution;
    RECT m_rcPageHeader;
    BYTE m_byPageHeaderSetting;
    char m_szPageHeader[64];
    LOGFONT m_lfPageHeader;
    COLORREF m_crPageHeader;
    RECT m_rcPageFooter;
    BYTE m_byPageFooterSetting;
    char m_szPageFooter[64];
    LOGFONT m_lfPageFooter;
    COLORREF m_crPageFooter;
    LOGFONT m_lfPartName;
    COLORREF m_crPartName;
    LOGFONT m_lfLyric;
    COLORREF m_crLyric;
    char m_szMusicFont[32];
    SHORT m_nHeaderSetting1;
    SHORT m_nHeaderSetting2;
    SHORT m_nHeaderSetting3;
    SHORT m_nHeaderSetting4;
    COwningArray<CQuelmoAppData> m_arAppData;
    LOGFONT m_lfAcmp;
    COLORREF m_crAcmp;
    LOGFONT m_lfInstrumentMark;
    COLORREF m_crInstrumentMark;
    LOGFONT m_lfExtra;
    COLORREF m_crExtra;
    LOGFONT m_lfRehearsalMark;
    SHORT m_nRehearsalMarkFrame;
    COLORREF m_crRehearsalMark;
};

namespace quelmo {

// The 128-byte signature block this system writes: the 52 signature bytes,
// then zeros.
const BYTE* FileSignature();
inline constexpr UINT kSignatureLength = 52;
inline constexpr UINT kSignatureBlockSize = 128;

} // namespace quelmo
