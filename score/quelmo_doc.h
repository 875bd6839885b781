// The score document: the one way into a score.
//
// Callers never hold on to score elements across calls: they name an element
// by its index path (page, system, part, measure, item; -1 for a level that is
// not meant), call one of the document's operations and get back a value, a
// copy, a pointer that is valid until the next structural change, or a
// success flag. Every change goes through the setter protocol
// (quelmo_doc_protocol.h): compare with the stored value, ask CanModify,
// write, raise the score-changed and modified flags, report out of memory.
//
// Some setters answer TRUE after the hook agreed although the element
// refused the value (a text longer than its field, a value or index out of
// range); both flags are raised then although nothing was stored. Callers
// that must know read the value back.
//
// The operations form one table of virtual operations in a fixed order of
// groups; each group is declared below in its place, and its operations live
// in their own source file (named at the group).
//
// The document and everything it owns belong to the user-interface thread.
// The store version (quelmo_version.h) is one for the whole process: two
// documents must not be loaded or stored at the same time.
#pragma once

#include <memory>

#include "plat/collections.h"
#include "plat/dc.h"
#include "plat/document.h"
#include "playback/zybase_doc.h"
#include "score/containers/containers.h"
#include "score/quelmo.h"
#include "score/quelmo_partattrib.h"

// A spanning symbol whose end lies in another system.
struct tagSPAN_LINK {
    int nPage;
    int nSystem;
    int nPart;
    int nMeasure;
    int nId;
    SHORT nKind;
    int nEndPage;
    int nEndSystem;
    int nEndPart;
    int nEndMeasure;
    int nEndId;
    SHORT nEndKind;
};

namespace quelmo {

// The fixed messages of the document (CP932).
LPCSTR MsgNoMemory();
LPCSTR MsgBadFormat();
LPCSTR MsgBadFormatDetail(); // the format of the failed-load message: text, version, creator
LPCSTR MsgStoreVersionLocked();

// Items of the drawing-metric cache.
inline constexpr int kDrawInfoItems = 23;

// Paper sizes: the mm of upright paper (width the shorter side) of code 1..14.
inline constexpr int kPaperSizeCount = 14;
// FALSE for a code without a row (0 and anything above 14).
BOOL GetStandardPaperSize(int nCode, int& nWidth, int& nHeight);

// The paper fields of the header change together:
// the code (0..14; a larger one is not stored) takes its sides from the
// table, exchanged when landscape; code 0 keeps the sides.
void WritePaperSize(CQuelmoHeader& header, int nCode);
// A side is stored, the orientation follows (landscape when the width is
// the greater side) and the code becomes the matching row or 0.
void WritePaperWidth(CQuelmoHeader& header, SHORT nWidth);
void WritePaperHeight(CQuelmoHeader& header, SHORT nHeight);
// 0 upright, 1 landscape (another value is not stored); the sides are
// ordered to match and the code stays.
void WritePaperOrientation(CQuelmoHeader& header, int nOrientation);

// A text into a fixed field: compared byte-wise up to the terminator, stored
// (zero-padded) only when it is shorter than the field.
bool SameFixedText(const char* pField, size_t nField, LPCSTR pszText);
void WriteFixedText(char* pField, size_t nField, LPCSTR pszText);

} // namespace quelmo

class CQuelmoDoc : public CDocument {
    DECLARE_DYNCREATE(CQuelmoDoc)
public:
    CQuelmoDoc();
    ~CQuelmoDoc() override;

    // ---- Platform document operations (quelmo_doc.cpp) ----

    // The whole score. A load copies the file into memory first; a file that
    // cannot be read empties the document, shows the format message and
    // throws the generic archive exception. A store writes the score to
    // memory and then to the file in one go.
    void Serialize(CArchive& ar) override;
    void DeleteContents() override;
    // The platform's open, then the views are told (hint 0) either way.
    BOOL OnOpenDocument(LPCSTR lpszPathName) override;
    // ApplyStoreVersion, then the platform's save.
    BOOL OnSaveDocument(LPCSTR lpszPathName) override;

    // ---- 1. User object (quelmo_doc_interface.cpp) ----
    // A pointer kept for a caller; the document neither uses nor frees it.
    virtual void ClearUserObject();
    virtual CObject* SetUserObject(CObject* pObject);
    virtual CObject* GetUserObject();

    // ---- 2. Zoom ----
    // Stores the view's zoom in percent and answers the previous one. Zero
    // and negative zooms are refused (hit tests divide by it): the zoom
    // stays and is answered.
    virtual int SetZoom(int nZoom);

    // ---- 3. Roots: never NULL while the document lives ----
    virtual CQuelmoHeader* GetHeader();
    virtual CQuelmoTune* GetTune();

    // ---- 4. Navigation: NULL for any index out of range or missing parent ----
    virtual CQuelmoPage* GetPage(int nPage);
    virtual CQuelmoSystem* GetSystem(int nPage, int nSystem);
    virtual CQuelmoPart* GetPart(int nPage, int nSystem, int nPart);
    virtual CQuelmoPartName* GetPartName(int nPage, int nSystem, int nPart, int nIndex);
    // pPath: page, system, part, measure.
    virtual CQuelmoMeasure* GetMeasureByPath(const int* pPath);
    virtual CQuelmoMeasure* GetMeasure(int nPage, int nSystem, int nPart, int nMeasure);
    virtual CQuelmoSymbol* GetSymbol(int nPage, int nSystem, int nPart, int nMeasure, int nIndex);
    virtual CQuelmoLyric* GetLyric(int nPage, int nSystem, int nPart, int nMeasure, int nIndex);
    virtual CQuelmoText* GetText(int nPage, int nIndex);
    virtual CQuelmoLine* GetLine(int nPage, int nIndex);
    virtual CQuelmoBitmap* GetBitmap(int nPage, int nIndex);
    virtual CQuelmoStamp* GetStamp(int nPage, int nIndex);

    // ---- 5. User value: an int kept for a caller (initially 1) ----
    virtual int GetUserValue();
    virtual void SetUserValue(int nValue);

    // ---- 7. Font objects (quelmo_doc_fonts.cpp): the display fonts, made
    // from the header's and the tune's LOGFONTs scaled to dots ----
    virtual CFont* GetPageHeaderFont();
    virtual CFont* GetPageFooterFont();
    virtual CFont* GetPartNameFont();
    virtual CFont* GetLyricFont();
    virtual CFont* GetExtraFont();
    virtual CFont* GetRehearsalMarkFont();
    virtual CFont* GetTitleFont();
    // NULL outside 0..2.
    virtual CFont* GetTuneTextFont(int nIndex);
    virtual CFont* GetMeasureNumberFont();

    // ---- 8. Font creation: each rebuilds its object from the LOGFONT;
    // TRUE when the platform made a font ----
    virtual BOOL CreatePageHeaderFont();
    virtual BOOL CreatePageFooterFont();
    virtual BOOL CreatePartNameFont();
    virtual BOOL CreateLyricFont();
    virtual BOOL CreateExtraFont();
    virtual BOOL CreateRehearsalMarkFont();
    virtual BOOL CreateTitleFont();
    // TRUE without doing anything outside 0..2.
    virtual BOOL CreateTuneTextFont(int nIndex);
    virtual BOOL CreateMeasureNumberFont();
    // Every font in the order above, the accompaniment-mark font last;
    // stops at the first that fails.
    virtual BOOL CreateAllFonts();

    // ---- 9. Header attributes: the store version (quelmo_doc.cpp) ----
    // The process-wide version the next store writes ("4.04" after every
    // load and reset).
    virtual LPCSTR GetStoreVersion();
    // Makes the header's version text the store version (through CanModify
    // with the header's path).
    virtual BOOL ApplyStoreVersion();
    // The first 7 characters of the text (the file's field keeps its
    // terminator within 8 bytes) become the store version. Refused with
    // FALSE: a text that is not a version number (digits, optionally a
    // point and digits), a version above the newest this reader takes, and,
    // with the message, a version below 1.7 that CanChangeStoreVersion
    // rejects.
    virtual BOOL SetStoreVersion(LPCSTR pszVersion);
    // TRUE at 72 dpi when some part of the first system of page 0 has a
    // staff kind other than 3 and 4: only such scores may go below 1.7.
    virtual BOOL CanChangeStoreVersion();

    // ---- 11. Pages and their contents (quelmo_doc_parts.cpp) ----
    virtual BOOL InsertPage(int nIndex);
    virtual BOOL DeletePage(int nIndex);
    virtual BOOL DeleteAllPages();
    // Same systems (and with bCompareHidden the same hidden parts) on both
    // pages; with bCheckTitle page 0 differs from every other page while
    // the tune has a title rectangle.
    virtual BOOL IsSamePageLayout(int nPageA, int nPageB, BOOL bCompareHidden, BOOL bCheckTitle);
    virtual BOOL IsFirstPage(int nPage);
    // With bStopAtEnd a page after the end mark is not the last (so no page
    // is when the end mark stands before the last page).
    virtual BOOL IsLastPage(int nPage, BOOL bStopAtEnd);
    virtual int GetSystemCount(int nPage);
    virtual int GetTextCount(int nPage);
    virtual int GetLineCount(int nPage);
    virtual int GetBitmapCount(int nPage);
    virtual int GetStampCount(int nPage);
    virtual BOOL InsertSystem(int nPage, int nIndex);
    virtual BOOL DeleteSystem(int nPage, int nIndex);
    virtual BOOL DeleteAllSystems(int nPage);
    // Page objects raise only the modified flag: they never reach playback.
    virtual BOOL InsertText(int nPage, int nIndex);
    virtual BOOL DeleteText(int nPage, int nIndex);
    virtual BOOL DeleteAllTexts(int nPage);
    virtual BOOL InsertLine(int nPage, int nIndex);
    virtual BOOL DeleteLine(int nPage, int nIndex);
    virtual BOOL DeleteAllLines(int nPage);
    virtual BOOL InsertBitmap(int nPage, int nIndex);
    virtual BOOL DeleteBitmap(int nPage, int nIndex);
    virtual BOOL DeleteAllBitmaps(int nPage);
    virtual BOOL InsertStamp(int nPage, int nIndex);
    virtual BOOL DeleteStamp(int nPage, int nIndex);
    virtual BOOL DeleteAllStamps(int nPage);

    // ---- 12. Systems ----
    virtual BOOL IsFirstSystem(int nPage, int nSystem);
    virtual BOOL IsLastSystem(int nPage, int nSystem, BOOL bStopAtEnd);
    // Page coordinates; all zero for a missing system.
    virtual RECT* GetSystemRect(RECT* pRect, int nPage, int nSystem);
    virtual int GetPartCount(int nPage, int nSystem);
    virtual BOOL SetSystemRect(int nPage, int nSystem, RECT rc);
    virtual BOOL InsertPart(int nPage, int nSystem, int nIndex);
    // Deletes the page objects anchored to the part's measures, then the part.
    virtual BOOL DeletePart(int nPage, int nSystem, int nIndex);
    virtual BOOL DeleteAllParts(int nPage, int nSystem);

    // ---- 14. Parts (quelmo_doc_parts.cpp; the score-part variants, which
    // read part n of system 0 of page 0, in quelmo_doc_attrib.cpp) ----
    virtual BOOL IsFirstPart(int nPage, int nSystem, int nPart);
    virtual BOOL IsLastPart(int nPage, int nSystem, int nPart, BOOL bStopAtEnd);
    virtual SHORT GetScorePartAttribIndex(int nPart);
    virtual SHORT GetPartAttribIndex(int nPage, int nSystem, int nPart);
    virtual BYTE GetPartFlags(int nPage, int nSystem, int nPart);
    virtual BOOL GetScorePartFlag0(int nPart);
    virtual BOOL GetPartFlag0(int nPage, int nSystem, int nPart);
    virtual BOOL IsPartHidden(int nPage, int nSystem, int nPart);
    virtual BOOL IsScorePartAudible(int nPart);
    virtual BOOL IsPartAudible(int nPage, int nSystem, int nPart);
    virtual BYTE GetPartSetting(int nPage, int nSystem, int nPart);
    virtual BYTE GetScorePartChannel(int nPart);
    virtual BYTE GetPartChannel(int nPage, int nSystem, int nPart);
    virtual BYTE GetScorePartProgram(int nPart);
    virtual BYTE GetPartProgram(int nPage, int nSystem, int nPart);
    virtual BYTE GetScorePartRhythmNote(int nPart, int nIndex);
    // Entry 0..2; 0 for another index.
    virtual BYTE GetPartRhythmNote(int nPage, int nSystem, int nPart, int nIndex);
    virtual int8_t GetScorePartTranspose(int nPart);
    virtual int8_t GetPartTranspose(int nPage, int nSystem, int nPart);
    // Relative to the system.
    virtual RECT* GetPartRect(RECT* pRect, int nPage, int nSystem, int nPart);
    virtual int GetPartNameCount(int nPage, int nSystem, int nPart);
    virtual BYTE GetScorePartStaffKind(int nPart);
    // 0 single staff, 1 grand staff, 2 and 3 rhythm staves, 4 accompaniment.
    virtual BYTE GetPartStaffKind(int nPage, int nSystem, int nPart);
    virtual SHORT GetPartStaffLeft(int nPage, int nSystem, int nPart);
    virtual SHORT GetPartStaffRightMargin(int nPage, int nSystem, int nPart);
    virtual SHORT GetPartStaffTop(int nPage, int nSystem, int nPart);
    // The staff height of the first part of the score, or 8.5 mm in dots.
    virtual int GetDefaultStaffHeight();
    virtual SHORT GetPartStaffHeight(int nPage, int nSystem, int nPart);
    virtual SHORT GetPartStaffDistance(int nPage, int nSystem, int nPart);
    virtual SHORT GetPartGroupNumber(int nPage, int nSystem, int nPart);
    // Staff 0 or 1; 0 for another staff.
    virtual BYTE GetPartClef(int nPage, int nSystem, int nPart, int nStaff);
    virtual BYTE GetPartClefPosition(int nPage, int nSystem, int nPart, int nStaff);
    virtual int GetPartKeySignature(int nPage, int nSystem, int nPart);
    virtual BOOL GetPartSettingFlag(int nPage, int nSystem, int nPart);
    // Numerator and denominator into pTimeSig[0..1]; FALSE, untouched, for a
    // missing part.
    virtual BOOL GetPartTimeSignature(int nPage, int nSystem, int nPart, BYTE* pTimeSig);
    virtual BOOL IsPartActive(int nPage, int nSystem, int nPart);
    virtual BYTE GetPartMeasureBarMode(int nPage, int nSystem, int nPart);
    virtual WORD GetScorePartLyricLineCount(int nPart);
    virtual WORD GetPartLyricLineCount(int nPage, int nSystem, int nPart);
    // All zero for a line out of range.
    virtual RECT* GetPartLyricLineRect(RECT* pRect, int nPage, int nSystem, int nPart, int nLine);
    virtual int GetMeasureCount(int nPage, int nSystem, int nPart);
    virtual BYTE GetScorePartVolume(int nPart);
    virtual BYTE GetPartVolume(int nPage, int nSystem, int nPart);
    virtual BYTE GetScorePartGateTime(int nPart);
    virtual BYTE GetPartGateTime(int nPage, int nSystem, int nPart);
    virtual BOOL SetPartAttribIndex(int nPage, int nSystem, int nPart, SHORT nIndex);
    virtual BOOL SetPartFlags(int nPage, int nSystem, int nPart, BYTE byFlags);
    virtual BOOL SetPartFlag0(int nPage, int nSystem, int nPart, BOOL bFlag);
    virtual BOOL SetPartHidden(int nPage, int nSystem, int nPart, BOOL bHidden);
    virtual BOOL SetPartAudible(int nPage, int nSystem, int nPart, BOOL bAudible);
    virtual BOOL SetPartSetting(int nPage, int nSystem, int nPart, BYTE bySetting);
    virtual BOOL SetPartChannel(int nPage, int nSystem, int nPart, BYTE byChannel);
    virtual BOOL SetPartProgram(int nPage, int nSystem, int nPart, BYTE byProgram);
    // An index outside 0..2 stores nothing (and still answers TRUE).
    virtual BOOL SetPartRhythmNote(int nPage, int nSystem, int nPart, int nIndex, BYTE byNote);
    virtual BOOL SetPartTranspose(int nPage, int nSystem, int nPart, int8_t chTranspose);
    virtual BOOL SetPartRect(int nPage, int nSystem, int nPart, RECT rc);
    virtual BOOL InsertPartName(int nPage, int nSystem, int nPart, int nIndex);
    virtual BOOL DeletePartName(int nPage, int nSystem, int nPart, int nIndex);
    virtual BOOL DeleteAllPartNames(int nPage, int nSystem, int nPart);
    virtual BOOL SetPartStaffKind(int nPage, int nSystem, int nPart, BYTE byKind);
    virtual BOOL SetPartStaffLeft(int nPage, int nSystem, int nPart, SHORT nLeft);
    virtual BOOL SetPartStaffRightMargin(int nPage, int nSystem, int nPart, SHORT nMargin);
    virtual BOOL SetPartStaffTop(int nPage, int nSystem, int nPart, SHORT nTop);
    // A height of 0 is refused with FALSE before anything is asked.
    virtual BOOL SetPartStaffHeight(int nPage, int nSystem, int nPart, SHORT nHeight);
    virtual BOOL SetPartStaffDistance(int nPage, int nSystem, int nPart, SHORT nDistance);
    virtual BOOL SetPartGroupNumber(int nPage, int nSystem, int nPart, SHORT nGroup);
    // A staff other than 0 and 1 stores nothing (and still answers TRUE).
    virtual BOOL SetPartClef(int nPage, int nSystem, int nPart, int nStaff, BYTE byClef);
    virtual BOOL SetPartClefPosition(int nPage, int nSystem, int nPart, int nStaff, BYTE byPosition);
    // Stored only for -7..7 (answers TRUE either way).
    virtual BOOL SetPartKeySignature(int nPage, int nSystem, int nPart, int nKey);
    virtual BOOL SetPartSettingFlag(int nPage, int nSystem, int nPart, BOOL bFlag);
    // pTimeSig[0..1]: numerator and denominator, compared together.
    virtual BOOL SetPartTimeSignature(int nPage, int nSystem, int nPart, const BYTE* pTimeSig);
    virtual BOOL SetPartActive(int nPage, int nSystem, int nPart, BOOL bActive);
    virtual BOOL SetPartMeasureBarMode(int nPage, int nSystem, int nPart, BYTE byMode);
    // Grows with lines of the lyric font's height below the part or the
    // last line; shrinking deletes the lyrics of the removed lines. A
    // negative count counts as 0. Raises only the modified flag.
    virtual BOOL SetPartLyricLineCount(int nPage, int nSystem, int nPart, int nCount);
    // FALSE when the line does not exist.
    virtual BOOL SetPartLyricLineRect(int nPage, int nSystem, int nPart, int nLine, RECT rc);
    virtual BOOL InsertMeasure(int nPage, int nSystem, int nPart, int nIndex);
    virtual BOOL DeleteMeasure(int nPage, int nSystem, int nPart, int nIndex);
    virtual BOOL DeleteAllMeasures(int nPage, int nSystem, int nPart);
    virtual BOOL SetPartVolume(int nPage, int nSystem, int nPart, BYTE byVolume);
    virtual BOOL SetPartGateTime(int nPage, int nSystem, int nPart, BYTE byGateTime);

    // ---- 15. Part names ----
    virtual RECT* GetPartNameRect(RECT* pRect, int nPage, int nSystem, int nPart, int nIndex);
    virtual BYTE IsPartNameHidden(int nPage, int nSystem, int nPart, int nIndex);
    virtual int GetPartNameTextSize(int nPage, int nSystem, int nPart, int nIndex);
    // The writable text block of GetPartNameTextSize bytes (NULL when there
    // is none); it need not hold a terminator within its size.
    virtual LPSTR GetPartNameText(int nPage, int nSystem, int nPart, int nIndex);
    virtual BOOL SetPartNameRect(int nPage, int nSystem, int nPart, int nIndex, RECT rc);
    virtual BOOL SetPartNameHidden(int nPage, int nSystem, int nPart, int nIndex, BYTE byHidden);
    // Replaces the text block by nSize zero bytes (none for 0); no
    // comparison. Out of memory leaves the old block and size.
    virtual BOOL SetPartNameTextSize(int nPage, int nSystem, int nPart, int nIndex, int nSize);

    // ---- 18. Utilities (quelmo_doc_interface.cpp; CalcFontHeight in
    // quelmo_doc_fonts.cpp) ----
    // TRUE when the two differ in any field or in the face name (byte-wise,
    // case counts).
    virtual BOOL CompareLogFont(const LOGFONT* pA, const LOGFONT* pB);
    // resolution x mm / 25.4 + 0.5, truncated, kept to 16 bits.
    virtual SHORT MMToDots(double dMM);
    virtual double DotsToMM(int nDots);
    // The font's text height on the first view's DC (the screen without a
    // view), times resolution / 72.
    virtual int CalcFontHeight(const LOGFONT* pLogFont);

    // ---- 19. Score queries: header-only peeks at a score file (quelmo_doc.cpp)
    // and the span links ----
    // From the file's current position, without loading the score. A file
    // that is not a score shows the format message and answers FALSE.
    virtual BOOL ReadTitleFromFile(CFile* pFile, CString& strTitle);
    virtual BOOL ReadCreatorFromFile(CFile* pFile, CString& strCreator);
    virtual BOOL ReadCreatorVersionFromFile(CFile* pFile, CString& strVersion);
    // Rebuilds the list of spanning symbols whose end lies in another system.
    virtual void BuildSpanLinks();

    // ---- 20. Glyph metrics ----
    // Fills the drawing-metric cache for the staff height.
    virtual void BuildDrawInfoCache(int nStaffHeight);

    // ---- 21. Part attribute table (quelmo_doc_attrib.cpp) ----
    // Fills one entry per part of the first system of page 0, the entry
    // named by the part's attribute index (a later part with the same index
    // wins). An index above 15 answers FALSE; the entries filled so far stay.
    virtual BOOL FillPartAttrib(CQuelmoPartAttrib* pTable);
    // The clef and its position of the score part's staff; answers the
    // position.
    virtual BYTE GetScorePartClef(int nPart, int nStaff, BYTE* pClef, BYTE* pPosition);

    // ---- 22. Timing: the score-changed flag (quelmo_doc_interface.cpp) ----
    // Raised by loads and by the setters of musical content; playback
    // clears it when it has built the performance.
    virtual void SetScoreChanged(BOOL bChanged);
    virtual BOOL IsScoreChanged();

    // ---- 23. Reset and may-modify hook ----
    // Back to a new score: header and tune defaults (pages are deleted by
    // the caller), no application data, no marks or span links, store
    // version "4.04"; the document is marked modified.
    virtual void ResetContents();
    // Asked before every change with the path of the element (or of the
    // owner of the list that changes). The score document allows all.
    virtual BOOL CanModify(int nPage, int nSystem, int nPart, int nMeasure, int nItem);

    // ---- 24. Spans, end marks and break marks ----
    // Rebuilds the end-mark position and the break-mark lists from the marks
    // of the score.
    virtual void CollectEndMarks();
    // TRUE when an end mark exists and (page, system, measure) lies after
    // it; the end mark's own measure is not after it.
    virtual BOOL IsAfterEndMark(int nPage, int nSystem, int nMeasure);

    // ---- 27. Path stepping: point scaling (quelmo_doc_fonts.cpp) ----
    // Both values (a LOGFONT's height and width) times resolution / 72,
    // truncated toward zero; answers the second.
    virtual int ScalePointsToDots(LONG& nHeight, LONG& nWidth);

    // ---- 28. Further element operations ----
    // The accompaniment-mark font (quelmo_doc_fonts.cpp).
    virtual CFont* GetAcmpFont();
    // "Program %d" (quelmo_doc_attrib.cpp).
    virtual BOOL GetProgramName(int nProgram, CString& strName);
    virtual BOOL CreateAcmpFont();
    // The percussion map of rhythm staves: each operation acts only for
    // staff kind 3 (quelmo_doc_attrib.cpp). A returned entry pointer is
    // valid until the map next changes.
    virtual void ClearDrumMap(int nStaffKind);
    virtual int GetDrumMapCount(int nStaffKind);
    virtual int AddDrumMapEntry(int nStaffKind, const tagDRUMMAP_ENTRY* pEntry);
    virtual int SetDrumMapEntry(int nStaffKind, int nIndex, const tagDRUMMAP_ENTRY* pEntry);
    virtual tagDRUMMAP_ENTRY* GetDrumMapEntry(int nStaffKind, int nIndex);
    virtual int FindDrumMapEntry(int nStaffKind, int nStep, int nHead, int nVariant, int nKey);
    // Style 1: empty; 2 and 3: one snare entry; any other: the standard kit.
    virtual void BuildDefaultDrumMap(int nStaffKind, int nStyle);
    // Deletes the page objects anchored to the measure (pPath: page, system,
    // part, measure); pRect, when given, is emptied.
    virtual BOOL DeleteAnchoredObjects(const int* pPath, RECT* pRect);

    // ---- 29. Message box ----
    // The application's message box; answers the button pressed.
    virtual int ShowMessageBox(LPCSTR lpszText, UINT nType, UINT nIDHelp);

protected:
    // Empties the document, shows the format message with what the file gave
    // and throws the generic archive exception.
    [[noreturn]] void OnLoadFailed();
    // The window whose DC measures text: the first view's (NULL, the screen,
    // without a view).
    HWND GetMeasureWindow() const;
    // A header-only read of the file; FALSE after the format message.
    template <class F>
    BOOL PeekHeader(CFile* pFile, F&& f);
    // The one rebuild step of every Create...Font.
    BOOL RebuildFont(CFont& font, const LOGFONT& lf);

    std::unique_ptr<CQuelmoHeader> m_pHeader;
    std::unique_ptr<CQuelmoTune> m_pTune;

    CFont m_fontPageHeader;
    CFont m_fontPageFooter;
    CFont m_fontPartName;
    CFont m_fontLyric;
    CFont m_fontExtra;
    CFont m_fontRehearsalMark;
    CFont m_fontTitle;
    CFont m_fontTuneText[3];
    CFont m_fontMeasureNumber;

    // The drawing-metric cache: the staff height it was built for (0: none)
    // and its items.
    int m_nDrawInfoStaffHeight = 0;
    int m_nDrawInfo[quelmo::kDrawInfoItems] = {};

    // Where the end mark stands; -1 none.
    int m_nEndMarkPage = -1;
    int m_nEndMarkSystem = -1;
    int m_nEndMarkMeasure = -1;
    // The break marks: three lists of equal length.
    CUIntArray m_arBreakPages;
    CUIntArray m_arBreakSystems;
    CUIntArray m_arBreakMeasures;
    COwningArray<tagSPAN_LINK> m_arSpanLinks;

    CObject* m_pUserObject = nullptr;
    int m_nZoom = 100;
    CZyBaseDoc m_acmpDoc;
    CFont m_fontAcmp;
    CArrayTulv m_arDrumMap;

    BOOL m_bScoreChanged = FALSE;
    int m_nUserValue = 1;
};
