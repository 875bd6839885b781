#include "score/quelmo_doc.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "plat/encoding.h"
#include "score/quelmo_doc_protocol.h"
#include "score/quelmo_io.h"
#include "score/quelmo_version.h"

using namespace quelmo;

IMPLEMENT_DYNCREATE(CQuelmoDoc, CDocument)

namespace quelmo {

LPCSTR MsgNoMemory() { return AnsiText("メモリが足りません。"); }

LPCSTR MsgBadFormat()
{
    return AnsiText("ファイルフォーマットが違います。\n"
                    "ファイルが壊れているか、対応するバージョンのアプリケーションで作成されていない可能性があります。");
}

LPCSTR MsgBadFormatDetail() { return AnsiText("%s\nファイルバージョン[%s] 作成アプリケーション[%s]"); }

LPCSTR MsgStoreVersionLocked() { return AnsiText("このドキュメントは、保存するバージョンを変更させることができません"); }

bool SameFixedText(const char* pField, size_t nField, LPCSTR pszText)
{
    // The stored text ends at its terminator or at the end of the field,
    // whichever comes first; a field without a block is the empty text.
    const size_t n = pField ? strnlen(pField, nField) : 0;
    return (n == 0 || std::strncmp(pField, pszText, n) == 0) && pszText[n] == '\0';
}

void WriteFixedText(char* pField, size_t nField, LPCSTR pszText)
{
    const size_t n = strnlen(pszText, nField);
    if (n >= nField)
        return;
    std::memset(pField, 0, nField);
    std::memcpy(pField, pszText, n);
}

} // namespace quelmo

namespace {

// The file is copied and written in blocks of this size.
constexpr UINT kCopyBlock = 32768;

// The version field of the file: 8 bytes with the terminator.
constexpr size_t kVersionChars = 7;

// A version this system writes and reads back: digits, optionally a point
// and digits, no higher than the reader takes.
bool IsStorableVersion(const char* psz)
{
    const char* p = psz;
    bool bDigits = false;
    while (*p >= '0' && *p <= '9') {
        ++p;
        bDigits = true;
    }
    if (!bDigits)
        return false;
    if (*p == '.') {
        ++p;
        if (!(*p >= '0' && *p <= '9'))
            return false;
        while (*p >= '0' && *p <= '9')
            ++p;
    }
    return *p == '\0' && ParseVersion(psz) <= kMaxFileVersion;
}

// A fixed text field up to its terminator, never past the field.
CString FieldText(const char* p, size_t n) { return CString(p, int(strnlen(p, n))); }

} // namespace

// ---------------------------------------------------------------------------
// Construction

CQuelmoDoc::CQuelmoDoc()
    : m_pHeader(std::make_unique<CQuelmoHeader>(kDefaultResolution)), m_pTune(std::make_unique<CQuelmoTune>())
{
    ResetContents();
    // Every font object exists once, unscaled, before the scaled ones replace
    // them.
    m_fontPageHeader.CreateFontIndirect(&m_pHeader->m_lfPageHeader);
    m_fontPageFooter.CreateFontIndirect(&m_pHeader->m_lfPageFooter);
    m_fontPartName.CreateFontIndirect(&m_pHeader->m_lfPartName);
    m_fontLyric.CreateFontIndirect(&m_pHeader->m_lfLyric);
    m_fontExtra.CreateFontIndirect(&m_pHeader->m_lfExtra);
    m_fontRehearsalMark.CreateFontIndirect(&m_pHeader->m_lfRehearsalMark);
    m_fontTitle.CreateFontIndirect(&m_pTune->m_lfTitle);
    for (int i = 0; i < 3; ++i)
        m_fontTuneText[i].CreateFontIndirect(&m_pTune->m_lfTuneText[i]);
    m_fontMeasureNumber.CreateFontIndirect(&m_pTune->m_lfMeasureNumber);
    m_fontAcmp.CreateFontIndirect(&m_pHeader->m_lfAcmp);
    CreateAllFonts();
    SetModifiedFlag(FALSE);
    m_nZoom = 100;
}

CQuelmoDoc::~CQuelmoDoc()
{
    m_pTune->DeleteAllPages();
    m_arSpanLinks.RemoveAll();
}

// ---------------------------------------------------------------------------
// Platform document operations

void CQuelmoDoc::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        // The score goes to memory first and to the file in one go, so a
        // failure on the way never leaves a partial copy followed by another.
        std::vector<BYTE> bytes;
        bool bInMemory = false;
        try {
            bytes = StoreScore(*m_pHeader, *m_pTune);
            bInMemory = true;
        } catch (const CMemoryException&) {
        } catch (const std::bad_alloc&) {
        }
        if (bInMemory) {
            for (size_t off = 0; off < bytes.size(); off += kCopyBlock)
                ar.Write(bytes.data() + off, UINT(std::min<size_t>(kCopyBlock, bytes.size() - off)));
            return;
        }
        // Without memory for the copy the score is written straight into the
        // archive; nothing has reached it yet.
        try {
            m_pHeader->Serialize(ar, FALSE);
            m_pTune->Serialize(ar);
        } catch (const CMemoryException&) {
            ShowMessageBox(MsgNoMemory(), MB_SYSTEMMODAL, 0);
            AfxThrowArchiveException(CArchiveException::genericException);
        }
        return;
    }

    // Load. The message names what the file gave before it failed: start
    // without the previous score's texts.
    std::memset(m_pHeader->m_szVersion, 0, sizeof m_pHeader->m_szVersion);
    std::memset(m_pHeader->m_szCreator, 0, sizeof m_pHeader->m_szCreator);
    try {
        CMemFile mem(kCopyBlock);
        std::vector<BYTE> block(kCopyBlock);
        for (;;) {
            const UINT n = ar.Read(block.data(), kCopyBlock);
            if (n > 0)
                mem.Write(block.data(), n);
            if (n < kCopyBlock)
                break;
        }
        LoadScore(mem.GetBufferPtr(), size_t(mem.GetLength()), *m_pHeader, *m_pTune);
    } catch (const CFileException&) {
        throw; // the platform's open reports file errors
    } catch (const CException&) {
        OnLoadFailed();
    } catch (const std::bad_alloc&) {
        OnLoadFailed();
    }

    SetStoreVersion(kDefaultStoreVersion);
    CreateAllFonts();
    SetModifiedFlag(FALSE);
    SetScoreChanged(TRUE);
    BuildDrawInfoCache(GetDefaultStaffHeight());
    CollectEndMarks();
    BuildSpanLinks();
}

void CQuelmoDoc::OnLoadFailed()
{
    const CString strVersion = FieldText(m_pHeader->m_szVersion, sizeof m_pHeader->m_szVersion);
    const CString strCreator = FieldText(m_pHeader->m_szCreator, sizeof m_pHeader->m_szCreator);
    DeleteContents();
    CString strText;
    strText.Format(MsgBadFormatDetail(), MsgBadFormat(), strVersion.GetString(), strCreator.GetString());
    ShowMessageBox(strText, MB_OK, 0);
    AfxThrowArchiveException(CArchiveException::genericException);
}

void CQuelmoDoc::DeleteContents()
{
    m_pTune->DeleteAllPages();
    ResetContents();
    CreateAllFonts();
}

BOOL CQuelmoDoc::OnOpenDocument(LPCSTR lpszPathName)
{
    const BOOL bOpened = CDocument::OnOpenDocument(lpszPathName);
    UpdateAllViews(nullptr, 0, nullptr);
    return bOpened ? TRUE : FALSE;
}

BOOL CQuelmoDoc::OnSaveDocument(LPCSTR lpszPathName)
{
    ApplyStoreVersion();
    return CDocument::OnSaveDocument(lpszPathName) ? TRUE : FALSE;
}

// ---------------------------------------------------------------------------
// Store version

LPCSTR CQuelmoDoc::GetStoreVersion() { return quelmo::GetStoreVersion(); }

BOOL CQuelmoDoc::ApplyStoreVersion()
{
    return Edit(*this, m_pHeader.get(), {}).Text(&CQuelmoHeader::m_szVersion, quelmo::GetStoreVersion());
}

BOOL CQuelmoDoc::SetStoreVersion(LPCSTR pszVersion)
{
    if (!pszVersion)
        return FALSE;
    char szVersion[kVersionChars + 1] = {};
    std::memcpy(szVersion, pszVersion, strnlen(pszVersion, kVersionChars));
    if (!IsStorableVersion(szVersion))
        return FALSE;
    if (ParseVersion(szVersion) < kVer170 && !CanChangeStoreVersion()) {
        ShowMessageBox(MsgStoreVersionLocked(), MB_OK, 0);
        return FALSE;
    }
    quelmo::SetStoreVersion(szVersion);
    return TRUE;
}

BOOL CQuelmoDoc::CanChangeStoreVersion()
{
    if (m_pHeader->m_nResolution != 72)
        return FALSE;
    const int n = GetPartCount(0, 0);
    for (int i = 0; i < n; ++i) {
        const BYTE byKind = GetPartStaffKind(0, 0, i);
        if (byKind != 3 && byKind != 4)
            return TRUE;
    }
    return FALSE;
}

// ---------------------------------------------------------------------------
// Header-only reads

template <class F>
BOOL CQuelmoDoc::PeekHeader(CFile* pFile, F&& f)
{
    if (!pFile)
        return FALSE;
    try {
        CArchive ar(pFile, CArchive::load, 4096);
        CQuelmoHeader header(m_pHeader->m_nResolution);
        header.Serialize(ar, TRUE);
        const BOOL b = f(ar, header);
        ar.Close();
        if (b)
            return TRUE;
    } catch (const CArchiveException&) {
    } catch (const CMemoryException&) {
    }
    ShowMessageBox(MsgBadFormat(), MB_OK, 0);
    return FALSE;
}

BOOL CQuelmoDoc::ReadTitleFromFile(CFile* pFile, CString& strTitle)
{
    return PeekHeader(pFile, [&](CArchive& ar, CQuelmoHeader&) {
        SHORT rc[4];
        for (SHORT& v : rc)
            ar >> v;
        char szTitle[64];
        if (ar.Read(szTitle, sizeof szTitle) != sizeof szTitle)
            return FALSE;
        strTitle = FieldText(szTitle, sizeof szTitle);
        return TRUE;
    });
}

BOOL CQuelmoDoc::ReadCreatorFromFile(CFile* pFile, CString& strCreator)
{
    return PeekHeader(pFile, [&](CArchive&, CQuelmoHeader& h) {
        strCreator = FieldText(h.m_szCreator, sizeof h.m_szCreator);
        return TRUE;
    });
}

BOOL CQuelmoDoc::ReadCreatorVersionFromFile(CFile* pFile, CString& strVersion)
{
    return PeekHeader(pFile, [&](CArchive&, CQuelmoHeader& h) {
        strVersion = FieldText(h.m_szCreatorVersion, sizeof h.m_szCreatorVersion);
        return TRUE;
    });
}

// ---------------------------------------------------------------------------
// Reset

void CQuelmoDoc::ResetContents()
{
    m_pHeader->SetDefaults(kDefaultResolution);
    // A new score carries no application data of the previous one (its
    // step log would otherwise be applied to the next score).
    m_pHeader->DeleteAllAppData();
    quelmo::SetStoreVersion(m_pHeader->m_szVersion);
    m_pTune->SetDefaults();
    m_nEndMarkPage = m_nEndMarkSystem = m_nEndMarkMeasure = -1;
    m_arBreakPages.RemoveAll();
    m_arBreakSystems.RemoveAll();
    m_arBreakMeasures.RemoveAll();
    m_arSpanLinks.RemoveAll();
    m_pUserObject = nullptr;
    SetModifiedFlag(TRUE);
}
