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

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>

#include "plat/collections.h"
#include "plat/dc.h"
#include "plat/document.h"
#include "playback/zybase_doc.h"
#include "score/containers/containers.h"
#include "score/quelmo.h"
#include "score/quelmo_partattrib.h"
#include "score/quelmo_symopt.h"

// A spanning symbol whose end lies in another system: where it stands, its
// id and kind, and the same of its end symbol (in the same part). The score
// view reads the document's list of them; the layout is fixed.
struct tagSPAN_LINK {
    int32_t nPage;
    int32_t nSystem;
    int32_t nPart;
    int32_t nMeasure;
    int32_t nId;
    SHORT nKind;
    int32_t nEndPage;
    int32_t nEndSystem;
    int32_t nEndPart;
    int32_t nEndMeasure;
    int32_t nEndId;
    SHORT nEndKind;
};
static_assert(sizeof(SHORT) == 2);
static_assert(offsetof(tagSPAN_LINK, nKind) == 20 && offsetof(tagSPAN_LINK, nEndPage) == 24);
static_assert(offsetof(tagSPAN_LINK, nEndKind) == 44 && sizeof(tagSPAN_LINK) == 48);

namespace quelmo {

// The candidates of a click, in the order the collectors found them: seven
// parallel lists, one entry per candidate, that change only together.
struct tagHIT_CANDIDATES {
    // Codes: 0 a symbol, 1 an end bar line, 2 a start bar line (with the
    // measure before), 3 and 4 the first and last note of a beam group, 5 6
    // and 7 a tuplet's left end, middle and right end, 8..19 the starts and
    // ends of spanning symbols (an end with its start's measure and id), 20
    // the opening time signature, 21 a wave, 22 a chord name, 23 a rehearsal
    // mark.
    CUIntArray arCodes;
    CUIntArray arPages;
    CUIntArray arSystems;
    CUIntArray arParts;
    CUIntArray arMeasures;
    CUIntArray arIds;
    CUIntArray arDistances; // compared unsigned

    int GetCount() const { return arCodes.GetSize(); }
    void Add(int nCode, int p, int s, int t, int m, int nId, UINT nDistance);
    void RemoveAt(int i);
};

// The item type of a candidate's code (HitTestItem's answer).
int HitItemType(int nCode);

// The fixed messages of the document (CP932).
LPCSTR MsgNoMemory();
LPCSTR MsgBadFormat();
LPCSTR MsgBadFormatDetail(); // the format of the failed-load message: text, version, creator
LPCSTR MsgStoreVersionLocked();

// The buffer every caller gives ExpandRunningText1 and 2.
inline constexpr UINT kRunningTextBufferSize = 320;

// The lines of a text: a carriage return or the terminator ends one, a line
// feed is skipped; a line with characters is measured by extent, an empty
// one is nLineHeight high and 0 wide. The widest line and the sum of the
// heights.
SIZE MeasureTextLines(LPCSTR pszText, const std::function<SIZE(LPCSTR, int)>& extent, int nLineHeight);

// The expansion of one date or time code c of a running text for the time,
// at most nCapacity bytes with the terminator; FALSE, *pszOut empty, for a
// code the C runtime does not know.
BOOL FormatTimeCode(char c, const std::tm& time, LPSTR pszOut, size_t nCapacity);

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

// A text into a fixed field or a text block: compared byte-wise up to the
// terminator, never reading past the field (a NULL block is the empty text);
// stored (zero-padded, so the field keeps a terminator) only when it is
// shorter than the field.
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

    // ---- 6. Finding a part or measure at a point (quelmo_doc_hit.cpp).
    // Points are in dots on the page. ----
    // Whether the last FindPartAtPoint with its band test found the point
    // between two staves (FALSE before the first).
    virtual BOOL IsHitBetweenStaves();
    // The part whose band of the page holds y: the boundaries lie halfway
    // between neighbouring parts (with bSkipHidden a hidden part is passed
    // over, and a part before a hidden one reaches its own bottom); the last
    // part of the page takes everything below. *pSystem and *pPart are
    // written when a part is found; FALSE for a page without systems and for
    // a system after the end mark. With bCheckBand the between-staves flag is
    // raised for a point in the middle of a grand staff or where two parts'
    // rectangles overlap.
    virtual BOOL FindPartAtPoint(int nPage, int x, int y, int* pSystem, int* pPart, BOOL bCheckBand, BOOL bSkipHidden);
    // The part's measure that x falls in (the last takes what lies right of
    // it); FALSE for a part without measures and a measure after the end mark.
    virtual BOOL FindMeasureAtPoint(int nPage, int x, int y, int* pSystem, int* pPart, int* pMeasure, BOOL bCheckBand,
                                    BOOL bSkipHidden);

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

    // ---- 9. Header attributes (quelmo_doc_header.cpp; the store version in
    // quelmo_doc.cpp). Every setter asks CanModify with all levels -1 and
    // raises both flags. Text getters point into the header, which lives as
    // long as the document. ----
    virtual WORD GetResolution();
    virtual LPCSTR GetFileSignature();
    virtual LPCSTR GetFileComment();
    virtual LPCSTR GetFileVersion();
    // The process-wide version the next store writes ("4.04" after every
    // load and reset).
    virtual LPCSTR GetStoreVersion();
    virtual LPCSTR GetCreatorName();
    virtual LPCSTR GetCreatorVersion();
    // 1: the file was written on a Macintosh.
    virtual BYTE GetPlatform();
    // Code 0..14 of the paper-size table (0: none of its sizes).
    virtual BYTE GetPaperSize();
    // Millimetres.
    virtual SHORT GetPaperWidth();
    virtual SHORT GetPaperHeight();
    // 0 upright, 1 landscape.
    virtual BYTE GetPaperOrientation();
    virtual SHORT GetPageMargin1();
    virtual SHORT GetPageMargin2();
    virtual SHORT GetPageMargin3();
    virtual SHORT GetPageMargin4();
    virtual RECT* GetPageHeaderRect(RECT* pRect);
    virtual BYTE GetPageHeaderSetting();
    // Running text 1, with the macros of ExpandRunningText1.
    virtual LPCSTR GetPageHeaderText();
    virtual const LOGFONT* GetPageHeaderLogFont();
    virtual COLORREF GetPageHeaderColor();
    virtual RECT* GetPageFooterRect(RECT* pRect);
    virtual BYTE GetPageFooterSetting();
    // Running text 2.
    virtual LPCSTR GetPageFooterText();
    virtual const LOGFONT* GetPageFooterLogFont();
    virtual COLORREF GetPageFooterColor();
    virtual const LOGFONT* GetPartNameLogFont();
    virtual COLORREF GetPartNameColor();
    virtual const LOGFONT* GetLyricLogFont();
    virtual COLORREF GetLyricColor();
    virtual const LOGFONT* GetExtraLogFont();
    virtual COLORREF GetExtraFontColor();
    virtual const LOGFONT* GetRehearsalMarkLogFont();
    // 1: rehearsal marks are boxed.
    virtual SHORT GetRehearsalMarkFrame();
    virtual COLORREF GetRehearsalMarkColor();
    virtual LPCSTR GetMusicFontName();
    virtual SHORT GetHeaderSetting1();
    virtual SHORT GetHeaderSetting2();
    virtual SHORT GetHeaderSetting3();
    virtual SHORT GetHeaderSetting4();
    // Resolution 0 is refused with FALSE before anything is asked: every
    // coordinate is in dots of it, and a file with it cannot be read back.
    virtual BOOL SetResolution(WORD nResolution);
    // Texts are stored only when shorter than their field (signature 128,
    // comment 384, creator name and version 8, music font 32 bytes); a text
    // that does not fit is not stored, and the setter still answers TRUE.
    virtual BOOL SetFileSignature(LPCSTR pszText);
    virtual BOOL SetFileComment(LPCSTR pszText);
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
    virtual BOOL SetCreatorName(LPCSTR pszText);
    virtual BOOL SetCreatorVersion(LPCSTR pszText);
    // Stored only for 0 and 1.
    virtual BOOL SetPlatform(BYTE byPlatform);
    // The paper fields change together (WritePaperSize and its siblings);
    // every view is then told to lay the pages out again (hint 0).
    virtual BOOL SetPaperSize(BYTE byCode);
    virtual BOOL SetPaperWidth(SHORT nWidth);
    virtual BOOL SetPaperHeight(SHORT nHeight);
    virtual BOOL SetPaperOrientation(BYTE byOrientation);
    virtual BOOL SetPageMargin1(SHORT nMargin);
    virtual BOOL SetPageMargin2(SHORT nMargin);
    virtual BOOL SetPageMargin3(SHORT nMargin);
    virtual BOOL SetPageMargin4(SHORT nMargin);
    virtual BOOL SetPageHeaderRect(RECT rc);
    virtual BOOL SetPageFooterRect(RECT rc);
    // Rebuilds the part-name font before the flags; what the rebuild
    // answers does not change the answer.
    virtual BOOL SetPartNameLogFont(const LOGFONT* pLogFont);
    virtual BOOL SetPartNameColor(COLORREF crColor);
    virtual BOOL SetMusicFontName(LPCSTR pszText);
    virtual BOOL SetHeaderSetting1(SHORT nValue);
    virtual BOOL SetHeaderSetting2(SHORT nValue);
    virtual BOOL SetHeaderSetting3(SHORT nValue);
    virtual BOOL SetHeaderSetting4(SHORT nValue);

    // ---- 10. Tune attributes (quelmo_doc_header.cpp). Hook path all -1.
    // The tune texts are numbered 0..2; another index reads as nothing
    // (an empty rectangle, NULL, colour 0) and stores nothing. ----
    virtual RECT* GetTitleRect(RECT* pRect);
    // The score's title (the framework's document title is CDocument::GetTitle).
    virtual LPCSTR GetTitle();
    virtual const LOGFONT* GetTitleLogFont();
    virtual COLORREF GetTitleColor();
    virtual RECT* GetTuneTextRect(RECT* pRect, int nIndex);
    virtual LPCSTR GetTuneText(int nIndex);
    virtual const LOGFONT* GetTuneTextLogFont(int nIndex);
    virtual COLORREF GetTuneTextColor(int nIndex);
    virtual int GetTuneSetting1();
    // Any stored value but 0 answers 1.
    virtual BOOL GetTuneSetting2();
    // Numerator and denominator into pTimeSig[0..1].
    virtual void GetTuneTimeSignature(BYTE* pTimeSig);
    virtual BOOL GetTuneSetting3();
    virtual BYTE GetMeasureNumberSetting1();
    virtual BOOL IsMeasureNumberBoxed();
    virtual BOOL GetMeasureNumberSetting2();
    // Dots.
    virtual SHORT GetMeasureNumberDistance();
    virtual const LOGFONT* GetMeasureNumberLogFont();
    virtual COLORREF GetMeasureNumberColor();
    virtual int GetPageCount();
    virtual BOOL SetTitleRect(RECT rc);
    virtual BOOL SetTuneTextRect(int nIndex, RECT rc);
    virtual BOOL SetTuneText(int nIndex, LPCSTR pszText);
    // Rebuilds the tune text's font before the flags.
    virtual BOOL SetTuneTextLogFont(int nIndex, const LOGFONT* pLogFont);
    virtual BOOL SetTuneTextColor(int nIndex, COLORREF crColor);
    // Asks CanModify first (FALSE answers FALSE even for the stored value),
    // raises the flags only for a change, stores 0 or 1 and answers TRUE.
    virtual BOOL SetTuneSetting2(BOOL bValue);
    virtual BOOL SetTuneSetting3(BOOL bValue);
    // The measure-number settings but the colour raise only the modified flag.
    virtual BOOL SetMeasureNumberSetting1(BYTE byValue);
    virtual BOOL SetMeasureNumberBoxed(BOOL bBoxed);
    virtual BOOL SetMeasureNumberSetting2(BOOL bValue);
    virtual BOOL SetMeasureNumberDistance(SHORT nDistance);
    // Rebuilds the measure-number font before the flag.
    virtual BOOL SetMeasureNumberLogFont(const LOGFONT* pLogFont);
    virtual BOOL SetMeasureNumberColor(COLORREF crColor);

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

    // ---- 13. Part groups (quelmo_doc_steps.cpp). A bracket group is a run of
    // parts with the same group number 1..255 (0: none); accompaniment parts
    // (staff kind 4) belong to no group. ----
    // 0 no group, 1 first of its group, 2 last, 3 the only member, 4 in the
    // middle: whether some other part of the system with the same number
    // stands before and after it.
    virtual int GetPartGroupPosition(int nPage, int nSystem, int nPart);
    // The lowest (highest) other part of the system with the same number,
    // nPart when there is none.
    virtual int GetGroupFirstPart(int nPage, int nSystem, int nPart);
    virtual int GetGroupLastPart(int nPage, int nSystem, int nPart);
    // Appends the first and last part of every bracket drawn for the system
    // (hidden and accompaniment parts skipped; a run restarts only at a new
    // number) and answers the size of arFirst.
    virtual int GetPartGroupRanges(int nPage, int nSystem, CUIntArray& arFirst, CUIntArray& arLast);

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
    // The staff height of the first part of the score, or 8.5 mm in dots
    // (quelmo_doc_marks.cpp).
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

    // ---- 16. Measures, symbols and lyrics (quelmo_doc_measure.cpp). A path
    // is page, system, part, measure; getters answer 0 for a path that does
    // not resolve, setters FALSE. Measure and symbol data are score data;
    // lyrics and the symbol colour raise only the modified flag. The hook is
    // asked with the measure's path (item -1) for measure and lyric data and
    // list changes, with the symbol's index for symbol data. ----
    virtual WORD GetMeasureNumber(int nPage, int nSystem, int nPart, int nMeasure);
    virtual SHORT GetMeasureX(int nPage, int nSystem, int nPart, int nMeasure);
    // Side 0 start, 1 end; 0 for another side.
    virtual BYTE GetMeasureBar(int nPage, int nSystem, int nPart, int nMeasure, int nSide);
    virtual int GetMeasureBarSetting(int nPage, int nSystem, int nPart, int nMeasure, int nIndex);
    virtual int GetSymbolCount(int nPage, int nSystem, int nPart, int nMeasure);
    virtual int GetLyricCount(int nPage, int nSystem, int nPart, int nMeasure);
    // Staff 0 or 1; 0 for another staff.
    virtual BYTE GetMeasureClef(int nPage, int nSystem, int nPart, int nMeasure, int nStaff);
    virtual BYTE GetMeasureClefPosition(int nPage, int nSystem, int nPart, int nMeasure, int nStaff);
    // -7..7: sharps positive, flats negative.
    virtual int GetMeasureKeySignature(int nPage, int nSystem, int nPart, int nMeasure);
    virtual BOOL GetMeasureKeySetting(int nPage, int nSystem, int nPart, int nMeasure);
    // Numerator and denominator as stored (denominator 128 common time, 129
    // cut time) into pTimeSig[0..1]; FALSE, untouched, for a missing measure.
    virtual BOOL GetMeasureTimeSignature(int nPage, int nSystem, int nPart, int nMeasure, BYTE* pTimeSig);
    // The same for counting: common time 4/4, cut time 2/2, denominator 0 4/4.
    virtual BOOL GetMeasureMeter(int nPage, int nSystem, int nPart, int nMeasure, BYTE* pTimeSig);
    // The lowest symbol id 1..255 that the measure does not use; 0 when none.
    virtual int FindFreeSymbolId(int nPage, int nSystem, int nPart, int nMeasure);
    virtual BOOL SetMeasureNumber(int nPage, int nSystem, int nPart, int nMeasure, WORD nNumber);
    virtual BOOL SetMeasureX(int nPage, int nSystem, int nPart, int nMeasure, SHORT nX);
    // Stored for side 0 and 1 only (answers TRUE either way).
    virtual BOOL SetMeasureBar(int nPage, int nSystem, int nPart, int nMeasure, int nSide, BYTE byKind);
    virtual BOOL SetMeasureBarSetting(int nPage, int nSystem, int nPart, int nMeasure, int nIndex, int nValue);
    virtual BOOL InsertSymbol(int nPage, int nSystem, int nPart, int nMeasure, int nIndex);
    virtual BOOL DeleteSymbol(int nPage, int nSystem, int nPart, int nMeasure, int nIndex);
    virtual BOOL DeleteAllSymbols(int nPage, int nSystem, int nPart, int nMeasure);
    virtual BOOL InsertLyric(int nPage, int nSystem, int nPart, int nMeasure, int nIndex);
    virtual BOOL DeleteLyric(int nPage, int nSystem, int nPart, int nMeasure, int nIndex);
    virtual BOOL DeleteAllLyrics(int nPage, int nSystem, int nPart, int nMeasure);
    // Clef, clef position, key and time are written without comparing first:
    // both flags go up even for the stored value. Staff 0 or 1 and keys
    // -7..7 only are stored (the setter answers TRUE either way).
    virtual BOOL SetMeasureClef(int nPage, int nSystem, int nPart, int nMeasure, int nStaff, BYTE byClef);
    virtual BOOL SetMeasureClefPosition(int nPage, int nSystem, int nPart, int nMeasure, int nStaff, BYTE byPosition);
    virtual BOOL SetMeasureKeySignature(int nPage, int nSystem, int nPart, int nMeasure, int nKey);
    // Stored as 0 or 1.
    virtual BOOL SetMeasureKeySetting(int nPage, int nSystem, int nPart, int nMeasure, int nFlag);
    virtual BOOL SetMeasureTimeSignature(int nPage, int nSystem, int nPart, int nMeasure, const BYTE* pTimeSig);

    // pPath: page, system, part, measure.
    virtual COLORREF GetSymbolColor(const int* pPath, int nSymbol);
    virtual BOOL SetSymbolColor(const int* pPath, int nSymbol, COLORREF crColor);
    // The run-time colour of play highlighting and marks: never stored, and
    // set without the hook or any flag (TRUE when the symbol exists).
    virtual COLORREF GetSymbolMarkColor(int nPage, int nSystem, int nPart, int nMeasure, int nSymbol);
    virtual BOOL SetSymbolMarkColor(int nPage, int nSystem, int nPart, int nMeasure, int nSymbol, COLORREF crColor);
    virtual WORD GetSymbolKind(int nPage, int nSystem, int nPart, int nMeasure, int nSymbol);
    // The fixed lists (4 positions, 16 option bytes, 2 ticks) answer their
    // size for a symbol that exists, 0 otherwise.
    virtual int GetSymbolPositionCount(int nPage, int nSystem, int nPart, int nMeasure, int nSymbol);
    // Position 0..3 relative to the measure origin; (0, 0) otherwise.
    virtual POINT* GetSymbolPosition(POINT* pPoint, int nPage, int nSystem, int nPart, int nMeasure, int nSymbol,
                                     int nIndex);
    virtual int GetSymbolRefCount(int nPage, int nSystem, int nPart, int nMeasure, int nSymbol);
    // 0 outside the list.
    virtual BYTE GetSymbolRef(int nPage, int nSystem, int nPart, int nMeasure, int nSymbol, int nIndex);
    virtual int GetSymbolOptionCount(int nPage, int nSystem, int nPart, int nMeasure, int nSymbol);
    virtual BYTE GetSymbolOption(int nPage, int nSystem, int nPart, int nMeasure, int nSymbol, int nIndex);
    virtual int GetSymbolTimeCount(int nPage, int nSystem, int nPart, int nMeasure, int nSymbol);
    // Start tick (0) or end tick (1).
    virtual WORD GetSymbolTime(int nPage, int nSystem, int nPart, int nMeasure, int nSymbol, int nIndex);
    virtual BOOL SetSymbolKind(int nPage, int nSystem, int nPart, int nMeasure, int nSymbol, WORD nKind);
    // The fixed lists keep the count-and-reset interface of the variable
    // ones: the fixed count answers TRUE at once, a smaller count TRUE (both
    // flags, nothing changes), a larger one FALSE; a reset zeroes the whole
    // list for any count up to the fixed one.
    virtual BOOL SetSymbolPositionCount(int nPage, int nSystem, int nPart, int nMeasure, int nSymbol, int nCount);
    virtual BOOL ResetSymbolPositions(int nPage, int nSystem, int nPart, int nMeasure, int nSymbol, int nCount);
    // x and y are stored as 16-bit values; FALSE for an index outside 0..3
    // (after the comparison: (0, 0) there is no change).
    virtual BOOL SetSymbolPosition(int nPage, int nSystem, int nPart, int nMeasure, int nSymbol, int nIndex, int x,
                                   int y);
    // The reference list resizes keeping its leading entries (new ones 0); a
    // reset zeroes it. Negative counts are refused with FALSE.
    virtual BOOL SetSymbolRefCount(int nPage, int nSystem, int nPart, int nMeasure, int nSymbol, int nCount);
    virtual BOOL ResetSymbolRefs(int nPage, int nSystem, int nPart, int nMeasure, int nSymbol, int nCount);
    // FALSE outside the list (after the comparison).
    virtual BOOL SetSymbolRef(int nPage, int nSystem, int nPart, int nMeasure, int nSymbol, int nIndex, BYTE byId);
    virtual BOOL SetSymbolOptionCount(int nPage, int nSystem, int nPart, int nMeasure, int nSymbol, int nCount);
    virtual BOOL ResetSymbolOptions(int nPage, int nSystem, int nPart, int nMeasure, int nSymbol, int nCount);
    virtual BOOL SetSymbolOption(int nPage, int nSystem, int nPart, int nMeasure, int nSymbol, int nIndex, BYTE byValue);
    virtual BOOL SetSymbolTimeCount(int nPage, int nSystem, int nPart, int nMeasure, int nSymbol, int nCount);
    virtual BOOL ResetSymbolTimes(int nPage, int nSystem, int nPart, int nMeasure, int nSymbol, int nCount);
    virtual BOOL SetSymbolTime(int nPage, int nSystem, int nPart, int nMeasure, int nSymbol, int nIndex, WORD nTick);
    virtual BOOL RemoveSymbolRef(int nPage, int nSystem, int nPart, int nMeasure, int nSymbol, int nIndex);
    virtual BOOL AppendSymbolRef(int nPage, int nSystem, int nPart, int nMeasure, int nSymbol, BYTE byId);

    virtual SHORT GetLyricHyphenOffset(int nPage, int nSystem, int nPart, int nMeasure, int nLyric);
    // x from the measure's x, y from the bottom of its lyric line.
    virtual POINT* GetLyricPosition(POINT* pPoint, int nPage, int nSystem, int nPart, int nMeasure, int nLyric);
    virtual WORD GetLyricLineIndex(int nPage, int nSystem, int nPart, int nMeasure, int nLyric);
    virtual int GetLyricDataSize(int nPage, int nSystem, int nPart, int nMeasure, int nLyric);
    virtual BYTE GetLyricDataByte(int nPage, int nSystem, int nPart, int nMeasure, int nLyric, int nIndex);
    virtual int GetLyricTextSize(int nPage, int nSystem, int nPart, int nMeasure, int nLyric);
    // The text block of GetLyricTextSize bytes, always terminated within
    // one byte past it; NULL when there is none.
    virtual LPSTR GetLyricText(int nPage, int nSystem, int nPart, int nMeasure, int nLyric);
    virtual BOOL SetLyricHyphenOffset(int nPage, int nSystem, int nPart, int nMeasure, int nLyric, SHORT nOffset);
    virtual BOOL SetLyricPosition(int nPage, int nSystem, int nPart, int nMeasure, int nLyric, int x, int y);
    virtual BOOL SetLyricLineIndex(int nPage, int nSystem, int nPart, int nMeasure, int nLyric, WORD nLine);
    // The byte list as the symbol's reference list; negative counts FALSE.
    virtual BOOL SetLyricDataSize(int nPage, int nSystem, int nPart, int nMeasure, int nLyric, int nCount);
    virtual BOOL ResetLyricData(int nPage, int nSystem, int nPart, int nMeasure, int nLyric, int nCount);
    // Stored only inside the list (answers TRUE either way).
    virtual BOOL SetLyricDataByte(int nPage, int nSystem, int nPart, int nMeasure, int nLyric, int nIndex, BYTE byValue);
    // Replaces the text block by nSize zero bytes (none for 0), without
    // comparing; a negative size is refused with FALSE.
    virtual BOOL SetLyricTextSize(int nPage, int nSystem, int nPart, int nMeasure, int nLyric, int nSize);
    // Stored (zero-padded) only when shorter than the block; TRUE either way.
    virtual BOOL SetLyricText(int nPage, int nSystem, int nPart, int nMeasure, int nLyric, LPCSTR pszText);
    virtual BOOL RemoveLyricDataByte(int nPage, int nSystem, int nPart, int nMeasure, int nLyric, int nIndex);
    virtual BOOL AppendLyricDataByte(int nPage, int nSystem, int nPart, int nMeasure, int nLyric, BYTE byValue);

    // ---- 17. Page objects (quelmo_doc_pageobj.cpp): texts, lines and
    // figures, pictures and stamps, each by page and its index in the page's
    // list of its kind. Getters answer 0 (NULL, an empty rectangle, a zero
    // point) for a missing object. Setters ask CanModify with the page's path
    // and raise only the modified flag: page objects never reach playback.
    // Text and link buffers are sized first (the size setters replace the
    // buffer by zero bytes, without comparing); a text is stored only when it
    // is shorter than its buffer, and the setter answers TRUE either way. A
    // NULL text or link is refused with FALSE. ----
    virtual SHORT GetTextId(int nPage, int nIndex);
    virtual RECT* GetTextRect(RECT* pRect, int nPage, int nIndex);
    virtual const LOGFONT* GetTextFont(int nPage, int nIndex);
    virtual COLORREF GetTextColor(int nPage, int nIndex);
    virtual SHORT GetTextLayer(int nPage, int nIndex);
    virtual int GetTextStringSize(int nPage, int nIndex);
    // The buffer of GetTextStringSize bytes, terminated one byte past it.
    virtual LPSTR GetTextString(int nPage, int nIndex);
    virtual int GetTextLinkSize(int nPage, int nIndex);
    virtual LPSTR GetTextLink(int nPage, int nIndex);
    // 1: a hyperlink.
    virtual SHORT GetTextLinkType(int nPage, int nIndex);
    virtual BOOL SetTextId(int nPage, int nIndex, SHORT nId);
    virtual BOOL SetTextRect(int nPage, int nIndex, RECT rc);
    virtual BOOL SetTextFont(int nPage, int nIndex, const LOGFONT* pLogFont);
    virtual BOOL SetTextColor(int nPage, int nIndex, COLORREF crColor);
    virtual BOOL SetTextLayer(int nPage, int nIndex, SHORT nLayer);
    virtual BOOL SetTextStringSize(int nPage, int nIndex, int nSize);
    virtual BOOL SetTextString(int nPage, int nIndex, LPCSTR pszText);
    virtual BOOL SetTextLinkSize(int nPage, int nIndex, int nSize);
    virtual BOOL SetTextLink(int nPage, int nIndex, LPCSTR pszLink);
    virtual BOOL SetTextLinkType(int nPage, int nIndex, SHORT nType);

    virtual SHORT GetLineId(int nPage, int nIndex);
    virtual POINT* GetLineStart(POINT* pPoint, int nPage, int nIndex);
    virtual POINT* GetLineEnd(POINT* pPoint, int nPage, int nIndex);
    // The rectangle a line of the pen width covers, its ends included (a
    // width of 0 counts as 1); no document state (quelmo_doc_hit.cpp).
    virtual RECT* CalcLineRect(RECT* pRect, int x1, int y1, int x2, int y2, int nWidth);
    // CalcLineRect of the line object; all zero for a missing line.
    virtual RECT* GetLineRect(RECT* pRect, int nPage, int nIndex);
    // 0..7.
    virtual BYTE GetLineKind(int nPage, int nIndex);
    // Pen style 0..6.
    virtual SHORT GetLineStyle(int nPage, int nIndex);
    virtual SHORT GetLineWidth(int nPage, int nIndex);
    virtual COLORREF GetLineColor(int nPage, int nIndex);
    virtual BYTE GetLineSetting1(int nPage, int nIndex);
    virtual COLORREF GetLineFillColor(int nPage, int nIndex);
    virtual SHORT GetLineSetting2(int nPage, int nIndex);
    virtual int GetLineDataSize(int nPage, int nIndex);
    virtual LPBYTE GetLineData(int nPage, int nIndex);
    virtual SHORT GetLineLayer(int nPage, int nIndex);
    virtual int GetLineLinkSize(int nPage, int nIndex);
    virtual LPSTR GetLineLink(int nPage, int nIndex);
    virtual SHORT GetLineLinkType(int nPage, int nIndex);
    virtual BOOL SetLineId(int nPage, int nIndex, SHORT nId);
    virtual BOOL SetLineStart(int nPage, int nIndex, int x, int y);
    virtual BOOL SetLineEnd(int nPage, int nIndex, int x, int y);
    // A kind above 7 (a style above 6) is not stored; the setter answers
    // TRUE all the same.
    virtual BOOL SetLineKind(int nPage, int nIndex, BYTE byKind);
    virtual BOOL SetLineStyle(int nPage, int nIndex, SHORT nStyle);
    virtual BOOL SetLineWidth(int nPage, int nIndex, SHORT nWidth);
    virtual BOOL SetLineColor(int nPage, int nIndex, COLORREF crColor);
    virtual BOOL SetLineSetting1(int nPage, int nIndex, BYTE byValue);
    virtual BOOL SetLineFillColor(int nPage, int nIndex, COLORREF crColor);
    virtual BOOL SetLineSetting2(int nPage, int nIndex, SHORT nValue);
    // Replaces the data block by nSize zero bytes.
    virtual BOOL SetLineDataSize(int nPage, int nIndex, int nSize);
    // Copies GetLineDataSize bytes from pData: the caller supplies that many.
    virtual BOOL SetLineData(int nPage, int nIndex, const void* pData);
    virtual BOOL SetLineLayer(int nPage, int nIndex, SHORT nLayer);
    virtual BOOL SetLineLinkSize(int nPage, int nIndex, int nSize);
    virtual BOOL SetLineLink(int nPage, int nIndex, LPCSTR pszLink);
    virtual BOOL SetLineLinkType(int nPage, int nIndex, SHORT nType);

    virtual SHORT GetBitmapId(int nPage, int nIndex);
    virtual RECT* GetBitmapRect(RECT* pRect, int nPage, int nIndex);
    virtual SHORT GetBitmapLayer(int nPage, int nIndex);
    // The drawn DIB.
    virtual int GetBitmapDataSize(int nPage, int nIndex);
    virtual LPBYTE GetBitmapData(int nPage, int nIndex);
    virtual int GetBitmapLinkSize(int nPage, int nIndex);
    virtual LPSTR GetBitmapLink(int nPage, int nIndex);
    virtual SHORT GetBitmapLinkType(int nPage, int nIndex);
    virtual BOOL SetBitmapId(int nPage, int nIndex, SHORT nId);
    virtual BOOL SetBitmapRect(int nPage, int nIndex, RECT rc);
    virtual BOOL SetBitmapLayer(int nPage, int nIndex, SHORT nLayer);
    // A DIB set here is what the picture is from then on: a picture read
    // from another format becomes a plain DIB (and is saved as one).
    // SetBitmapDataSize replaces the DIB by nSize zero bytes; SetBitmapData
    // copies GetBitmapDataSize bytes from pData and widens a 16- or 32-bit
    // DIB to 24 bits.
    virtual BOOL SetBitmapDataSize(int nPage, int nIndex, int nSize);
    virtual BOOL SetBitmapData(int nPage, int nIndex, const void* pData);
    virtual BOOL SetBitmapLinkSize(int nPage, int nIndex, int nSize);
    virtual BOOL SetBitmapLink(int nPage, int nIndex, LPCSTR pszLink);
    virtual BOOL SetBitmapLinkType(int nPage, int nIndex, SHORT nType);

    virtual SHORT GetStampId(int nPage, int nIndex);
    // The glyph's code (the symbol kind it is measured and drawn as).
    virtual SHORT GetStampCode(int nPage, int nIndex);
    virtual int GetStampDataSize(int nPage, int nIndex);
    // 0 outside the list.
    virtual BYTE GetStampDataByte(int nPage, int nIndex, int i);
    virtual POINT* GetStampPosition(POINT* pPoint, int nPage, int nIndex);
    virtual SHORT GetStampStaffHeight(int nPage, int nIndex);
    virtual SHORT GetStampSetting(int nPage, int nIndex);
    virtual COLORREF GetStampColor(int nPage, int nIndex);
    virtual SHORT GetStampLayer(int nPage, int nIndex);
    virtual int GetStampLinkSize(int nPage, int nIndex);
    virtual LPSTR GetStampLink(int nPage, int nIndex);
    virtual SHORT GetStampLinkType(int nPage, int nIndex);
    virtual BOOL SetStampId(int nPage, int nIndex, SHORT nId);
    virtual BOOL SetStampCode(int nPage, int nIndex, SHORT nCode);
    // Resizes the byte list keeping its bytes (new ones 0); a reset zeroes
    // it. Negative sizes are refused with FALSE.
    virtual BOOL SetStampDataSize(int nPage, int nIndex, int nSize);
    virtual BOOL ResetStampData(int nPage, int nIndex, int nSize);
    // Stored only inside the list (answers TRUE either way).
    virtual BOOL SetStampDataByte(int nPage, int nIndex, int i, BYTE byValue);
    virtual BOOL SetStampPosition(int nPage, int nIndex, int x, int y);
    virtual BOOL SetStampStaffHeight(int nPage, int nIndex, SHORT nHeight);
    virtual BOOL SetStampSetting(int nPage, int nIndex, SHORT nValue);
    virtual BOOL SetStampColor(int nPage, int nIndex, COLORREF crColor);
    virtual BOOL SetStampLayer(int nPage, int nIndex, SHORT nLayer);
    virtual BOOL SetStampLinkSize(int nPage, int nIndex, int nSize);
    virtual BOOL SetStampLink(int nPage, int nIndex, LPCSTR pszLink);
    virtual BOOL SetStampLinkType(int nPage, int nIndex, SHORT nType);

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

    // ---- 19. Score queries: geometry (quelmo_doc_geometry.cpp), symbol
    // relations and span links (quelmo_doc_relations.cpp), stepping, groups
    // and rebuilds (quelmo_doc_steps.cpp), header-only peeks at a score file
    // (quelmo_doc.cpp), running texts and text extents (quelmo_doc_marks.cpp).
    // Coordinates are dots, y down: a system's rectangle is on its page, a
    // part's relative to its system, a measure's x from the staff start,
    // symbol and lyric positions from the measure origin. Measures of a part
    // run page by page, system by system; a system without the part has none
    // of its measures. Missing elements answer zero results (empty
    // rectangles, 0, FALSE). ----
    // Width and height of the paper through MMToDots, each 16-bit unsigned.
    virtual SIZE* GetPaperSizeInDots(SIZE* pSize);
    // The part's (lyric line's) rectangle moved onto the page.
    virtual RECT* GetPartPageRect(RECT* pRect, int nPage, int nSystem, int nPart);
    virtual RECT* GetLyricLinePageRect(RECT* pRect, int nPage, int nSystem, int nPart, int nLine);
    // The part's page rectangle and every measure's bounding rectangle.
    virtual RECT* GetPartBoundingRect(RECT* pRect, int nPage, int nSystem, int nPart);
    // Relative to the part: from the measure's x (measure 0: the staff start;
    // after a break mark: where the mark lets it begin) to the next measure's
    // x (the last measure: the staff end; before a break mark: where the mark
    // stops it), the part's height.
    virtual RECT* GetMeasureRectInPart(RECT* pRect, int nPage, int nSystem, int nPart, int nMeasure);
    // The same on the page.
    virtual RECT* GetMeasureRect(RECT* pRect, int nPage, int nSystem, int nPart, int nMeasure);
    // The measure's rectangle with its symbols, lyrics and measure number.
    virtual RECT* GetMeasureBoundingRect(RECT* pRect, int nPage, int nSystem, int nPart, int nMeasure);
    // pPath: page, system, part, measure. A segment of zero width at the
    // measure's left edge from the lowest staff line of the part above (in
    // the system above for part 0) down to the measure's top, or from the
    // measure's bottom to the top line of the part below; empty at the top
    // and the bottom of the page.
    virtual RECT* GetGapAboveMeasure(RECT* pRect, const int* pPath);
    virtual RECT* GetGapBelowMeasure(RECT* pRect, const int* pPath);
    // The stem of a note (kinds 3-8) or a grace note (9-13) whose head is on
    // the staff step; nDirection 1 or 3 is stem down. 0 for other kinds.
    virtual int GetStemLength(int nKind, int nStaffHeight, int nStep, int nDirection);
    // Position 1 x minus position 0 x of the measure's first break mark.
    virtual int GetBreakGapWidth(int nPage, int nSystem, int nPart, int nMeasure);
    // The break-mark list (part 0, as CollectEndMarks found it) holds the
    // measure (the measure before). Throws CInvalidArgException when the
    // three lists differ in length.
    virtual BOOL HasBreakMark(int nPage, int nSystem, int nMeasure);
    virtual BOOL FollowsBreakMark(int nPage, int nSystem, int nMeasure);
    // Positions a and b: page, system, part, measure (quelmo_doc_acmp.cpp).
    // CalcPartSpan of their parts.
    virtual int GetPartSpan(const int* a, const int* b);
    // |a - b| + 1.
    virtual int CalcPartSpan(int a, int b);
    // CalcSystemSpan of their systems.
    virtual int GetSystemSpan(const int* a, const int* b);
    // |GetSystemDistance| + 1; 0 when either system is missing.
    virtual int CalcSystemSpan(int nPage1, int nSystem1, int nPage2, int nSystem2);
    // The earlier (later) of two positions into pOut, by page, system and
    // measure; the part is not compared. Equal positions give a (b).
    virtual void GetEarlierPos(int* pOut, const int* a, const int* b);
    virtual void GetLaterPos(int* pOut, const int* a, const int* b);
    // The smaller (larger) part index of the two.
    virtual int GetMinPart(const int* a, const int* b);
    virtual int GetMaxPart(const int* a, const int* b);
    // Where the measure begins on the page, at the height of the top staff
    // line; FALSE, *pOrigin untouched, for a missing measure.
    virtual BOOL GetMeasureOrigin(int nPage, int nSystem, int nPart, int nMeasure, POINT* pOrigin);
    // Appends the symbols attached to the note or rest with the id: those
    // of the measure that refer to it (a grace note with its own attached
    // symbols) and the ties of the measure before that end on it. FALSE for
    // a missing measure and for another kind; TRUE, nothing appended, when
    // no symbol has the id.
    virtual BOOL GetAttachedSymbols(int nPage, int nSystem, int nPart, int nMeasure, int nId, CUIntArray& arPages,
                                    CUIntArray& arSystems, CUIntArray& arParts, CUIntArray& arMeasures,
                                    CUIntArray& arIds);
    // The index of the first symbol whose id (option byte 0) is nId; -1 when
    // none or the measure is missing.
    virtual int FindSymbolById(int nPage, int nSystem, int nPart, int nMeasure, int nId);
    // From the file's current position, without loading the score. A file
    // that is not a score shows the format message and answers FALSE.
    virtual BOOL ReadTitleFromFile(CFile* pFile, CString& strTitle);
    virtual BOOL ReadCreatorFromFile(CFile* pFile, CString& strCreator);
    virtual BOOL ReadCreatorVersionFromFile(CFile* pFile, CString& strVersion);
    // The measure n measures after (n > 0) or before (n < 0) along the part.
    // FALSE, outputs untouched, when the start is missing, when the walk
    // meets a system without the part and when it runs off the score.
    virtual BOOL OffsetMeasure(int nPage, int nSystem, int nPart, int nMeasure, int n, int* pPage, int* pSystem,
                               int* pMeasure);
    // *pDistance: the second measure's place along the part minus the
    // first's; FALSE when either is missing.
    virtual BOOL GetMeasureDistance(int nPage1, int nSystem1, int nPart, int nMeasure1, int nPage2, int nSystem2,
                                    int nMeasure2, int* pDistance);
    // The system n systems after or before; FALSE past either end.
    virtual BOOL OffsetSystem(int nPage, int nSystem, int n, int* pPage, int* pSystem);
    virtual BOOL GetSystemDistance(int nPage1, int nSystem1, int nPage2, int nSystem2, int* pDistance);
    // The measure holds a clef of the staff (option byte 3), a key
    // signature, a time signature.
    virtual BOOL HasClefChange(int nPage, int nSystem, int nPart, int nMeasure, int nStaff);
    virtual BOOL HasKeyChange(int nPage, int nSystem, int nPart, int nMeasure);
    virtual BOOL HasTimeChange(int nPage, int nSystem, int nPart, int nMeasure);
    // Glyph widths of the part's opening clef (the wider of a grand staff's
    // two), key signature (naturals that cancel the key before when it has
    // none) and time signature; 0 where the staff kind shows none.
    virtual int GetPartClefWidth(int nPage, int nSystem, int nPart);
    virtual int GetPartKeySignatureWidth(int nPage, int nSystem, int nPart);
    virtual int GetPartTimeSignatureWidth(int nPage, int nSystem, int nPart);
    // A staff space: staff height / 4.
    virtual int GetLineSpace(int nStaffHeight);
    // The same with the measure's own clefs, key and time; nStaffHeight -1
    // is the part's. A measure without key after one without key takes one
    // natural unless bNoNatural. The time signature counts only in the
    // score's first measure or at a time change.
    virtual int GetMeasureClefWidth(int nPage, int nSystem, int nPart, int nMeasure, int nStaffHeight);
    virtual int GetMeasureKeySignatureWidth(int nPage, int nSystem, int nPart, int nMeasure, int nStaffHeight,
                                            BOOL bNoNatural);
    virtual int GetMeasureTimeSignatureWidth(int nPage, int nSystem, int nPart, int nMeasure, int nStaffHeight);
    // The widest key + time + clef of the measure over the system's parts.
    virtual int GetMeasureHeaderWidth(int nPage, int nSystem, int nMeasure, int nStaffHeight);
    // The staff step of a key signature's first sharp or flat for the clef
    // code and position; 0 for a clef or C-clef position without one.
    virtual int GetKeySignatureStartStep(int nClef, int nClefPosition, BOOL bFlats);
    // The smallest group number 1..255 that no part of the system uses
    // (larger numbers are ignored); 0 when all are.
    virtual int GetUnusedGroupNumber(int nPage, int nSystem);
    // The first measure of part 0, in score order, with that number; systems
    // without parts are passed over.
    virtual BOOL FindMeasureByNumber(WORD nNumber, int* pPage, int* pSystem, int* pMeasure);
    // Running text 1 (the page header) or 2 (the footer) for the page, its
    // macros expanded: %P the page number, %F the document's title, %T the
    // score's title, %% a percent sign, and the date and time codes of the
    // C runtime (%Y %y %m %d %H %M %S %a %A %b %B %c %x %X %I %p %j %U %W %w
    // %z %Z) from the local clock. Any other code, and a percent sign that
    // ends the text, expand to nothing. At most nCapacity bytes are written,
    // the terminator included (cut between characters when the expansion is
    // longer); FALSE only without a buffer.
    virtual BOOL ExpandRunningText1(LPSTR pszOut, int nPage, UINT nCapacity = quelmo::kRunningTextBufferSize);
    virtual BOOL ExpandRunningText2(LPSTR pszOut, int nPage, UINT nCapacity = quelmo::kRunningTextBufferSize);
    // The y of the top (lowest) staff line relative to the part.
    virtual int GetStaffTopY(int nPage, int nSystem, int nPart);
    virtual int GetStaffBottomY(int nPage, int nSystem, int nPart);
    // Whether a symbol of the kind is shown on the part: time signatures and
    // kinds that are not shown once per bracket group everywhere; D.C., Fine
    // and D.S. on the last part of the group, the other marks of the group
    // on its first.
    virtual BOOL IsKindShownInPart(int nPage, int nSystem, int nPart, int nKind);
    virtual BOOL IsSymbolShown(int nPage, int nSystem, int nPart, int nMeasure, int nIndex);
    // Positions 0 and 1 of the measure's last break mark; FALSE without one.
    // The setter stores them without the hook and without a flag.
    virtual BOOL GetBreakMarkPoints(int nPage, int nSystem, int nPart, int nMeasure, POINT* pStop, POINT* pResume);
    virtual BOOL SetBreakMarkPoints(int nPage, int nSystem, int nPart, int nMeasure, int x1, int y1, int x2, int y2);
    // Rebuilds the list of spanning symbols whose end lies in another system
    // (after every load).
    virtual void BuildSpanLinks();
    virtual int GetSpanLinkCount();
    // Throws CInvalidArgException for an index outside the list.
    virtual tagSPAN_LINK* GetSpanLink(int nIndex);
    // The first tuplet of the measure that refers to the note at nIndex.
    virtual BOOL FindTupletOfNote(int nPage, int nSystem, int nPart, int nMeasure, int nIndex, int* pTuplet);
    // Whether the part opens (closes) its run of parts with the same group
    // number, skipping hidden and accompaniment parts as asked; FALSE for a
    // part that is itself skipped or missing.
    virtual BOOL IsFirstInGroup(int nPage, int nSystem, int nPart, BOOL bSkipHidden, BOOL bSkipAcmp);
    virtual BOOL IsLastInGroup(int nPage, int nSystem, int nPart, BOOL bSkipHidden, BOOL bSkipAcmp);
    // The part is not skipped and every part before it is.
    virtual BOOL IsFirstVisiblePart(int nPage, int nSystem, int nPart, BOOL bSkipHidden, BOOL bSkipAcmp);
    // pFrom, pTo: page, system, part. Some part from pFrom[2] to pTo[2] of a
    // system from (pFrom[0], pFrom[1]) to (pTo[0], pTo[1]) is hidden.
    virtual BOOL HasHiddenPartInRange(const int* pFrom, const int* pTo);
    // The part is hidden somewhere from the start to the end mark.
    virtual BOOL IsPartHiddenBeforeEnd(int nPart);
    // Parts of the system with a grand staff.
    virtual int CountGrandStaffParts(int nPage, int nSystem);
    // Some part of the score is an accompaniment part.
    virtual BOOL HasAccompanimentPart();
    // Some part shown before the end mark has lyric lines.
    virtual BOOL HasLyricLines();
    // The measure number centred above the origin at the measure-number
    // distance; its text ("%d") measured in the measure-number font.
    virtual RECT* GetMeasureNumberRect(RECT* pRect, int nPage, int nSystem, int nPart, int nMeasure);
    virtual SIZE* GetMeasureNumberSize(SIZE* pSize, int nPage, int nSystem, int nPart, int nMeasure);
    // The other notes of a note's chord: same x, staff and stem direction,
    // and (unless bAnyDuration) both stemless or both stemmed. The list is
    // emptied first; TRUE when there is a mate. The Ids forms take and give
    // ids (of several symbols with the id the last note decides).
    virtual BOOL GetChordMates(int nPage, int nSystem, int nPart, int nMeasure, int nIndex, CUIntArray& arMates,
                               BOOL bAnyDuration);
    virtual BOOL GetChordMateIdsOf(CQuelmoMeasure* pMeasure, int nId, CUIntArray& arIds, BOOL bAnyDuration);
    virtual BOOL GetChordMateIds(int nPage, int nSystem, int nPart, int nMeasure, int nId, CUIntArray& arIds,
                                 BOOL bAnyDuration);
    // The other notes whose position 0 has the note's x.
    virtual BOOL GetNotesAtSameX(int nPage, int nSystem, int nPart, int nMeasure, int nIndex, CUIntArray& arNotes);
    virtual BOOL GetNoteIdsAtSameX(int nPage, int nSystem, int nPart, int nMeasure, int nId, CUIntArray& arIds);
    // The staff's width less the measure headers at its start and after
    // break marks and less the break gaps.
    virtual int GetNoteAreaWidth(int nPage, int nSystem, int nPart);
    virtual int GetAverageMeasureWidth(int nPage, int nSystem, int nPart);
    // Drawing metric 18 of the staff height.
    virtual int GetPickTolerance(int nStaffHeight);
    // The next (previous) measure of the part across systems and pages, as
    // navigation finds it there (NULL where that system lacks the part).
    virtual CQuelmoMeasure* GetNextMeasure(int nPage, int nSystem, int nPart, int nMeasure);
    virtual CQuelmoMeasure* GetPrevMeasure(int nPage, int nSystem, int nPart, int nMeasure);
    // The glyph width of the measure's first key (time) signature symbol.
    virtual int GetKeyChangeWidth(int nPage, int nSystem, int nPart, int nMeasure);
    virtual int GetTimeChangeWidth(int nPage, int nSystem, int nPart, int nMeasure);
    // Text extents on the first view's DC (the screen's without a view):
    // the running texts as expanded for the last page, the title.
    virtual SIZE* GetRunningText1Size(SIZE* pSize);
    virtual SIZE* GetRunningText2Size(SIZE* pSize);
    virtual SIZE* GetTitleSize(SIZE* pSize);
    // Width of the widest line and the sum of the line heights of a text in
    // the font, on the first view's DC (the screen's without a view): a
    // carriage return or the terminator ends a line, a line feed is skipped,
    // an empty line is one text height high. (0, 0) for no text.
    virtual SIZE* GetMultiLineTextSize(SIZE* pSize, LPCSTR pszText, CFont* pFont);
    // (0, 0) for a hidden part name.
    virtual SIZE* GetPartNameSize(SIZE* pSize, int nPage, int nSystem, int nPart, int nIndex);
    virtual SIZE* GetLyricSize(SIZE* pSize, int nPage, int nSystem, int nPart, int nMeasure, int nIndex);
    // Centred on its x, its bottom on its y below the bottom of its lyric line.
    virtual RECT* GetLyricRect(RECT* pRect, int nPage, int nSystem, int nPart, int nMeasure, int nIndex);
    // pClef[0..1], pPosition[0..1]: the clef of each staff in force at the
    // measure's end (the rightmost clef change of the staff, else the
    // measure's own; a single staff's staff 1 keeps the F clef on step 6).
    virtual void GetClefAtMeasureEnd(int nPage, int nSystem, int nPart, int nMeasure, BYTE* pClef,
                                     BYTE* pPosition);
    virtual int GetMeasureKeySignatureEx(int nPage, int nSystem, int nPart, int nMeasure, int* pKey);
    virtual BOOL GetMeasureTimeSignatureEx(int nPage, int nSystem, int nPart, int nMeasure, BYTE* pTimeSig);
    // TRUE for any argument.
    virtual BOOL IsAvailable(int nWhat);
    // The rebuilds of a level: every page (system, part, measure) of the
    // container is deleted and n new ones are made. A rebuild that fails on
    // the way leaves default elements up to where it stopped, raises both
    // flags and answers FALSE.
    virtual BOOL CreatePages(int n);
    virtual BOOL CreateSystems(int nPage, int n);
    virtual BOOL CreateParts(int nPage, int nSystem, int n);
    virtual BOOL CreateMeasures(int nPage, int nSystem, int nPart, int n);

    // ---- 20. Glyph metrics (quelmo_doc_metrics.cpp). Sizes in dots; a
    // staff height is a part's. Each measure asks a new engine (CDrawNimb);
    // the drawing metrics come from an engine on a DC of the first view (a
    // memory DC without a view) and are cached for one staff height. ----
    // The rectangle of the page that the symbol covers: a span end as its
    // start, a span that leaves its system from its start to the paper's
    // sides in both systems, a note with its stem and reaching the staff.
    virtual RECT* GetSymbolRect(RECT* pRect, int nPage, int nSystem, int nPart, int nMeasure, int nIndex);
    // The size of GetGlyphRect of the kind at (0, 0).
    virtual SIZE* GetGlyphSize(SIZE* pSize, int nKind, int nStaffHeight);
    // Where a click picks the symbol: a note's head, a square around a
    // span's start point, else GetSymbolRect.
    virtual RECT* GetSymbolPickRect(RECT* pRect, int nPage, int nSystem, int nPart, int nMeasure, int nIndex);
    virtual RECT* GetStampRect(RECT* pRect, int nPage, int nIndex);
    // Drawing metric 0..22 computed afresh.
    virtual int CalcDrawInfo(int nStaffHeight, int nItem);
    // A symbol drawn between two points, at a point.
    virtual RECT* GetSpanGlyphRect(RECT* pRect, int nKind, int x1, int y1, int x2, int y2, int nStaffHeight);
    virtual RECT* GetGlyphRect(RECT* pRect, int nKind, int x, int y, int nStaffHeight);
    // pPath: page, system, part, measure. The engine does not measure chord
    // names yet: (0, 0).
    virtual SIZE* GetChordNameSize(SIZE* pSize, const int* pPath, int nIndex);
    // The rehearsal mark's box at the resolution: (text width + 12,
    // height of "W" + 6) points of the stored rehearsal-mark font.
    virtual SIZE* GetRehearsalMarkSize(SIZE* pSize, const int* pPath, int nIndex);
    // Fills the drawing-metric cache for the staff height.
    virtual void BuildDrawInfoCache(int nStaffHeight);
    // The cached item 0..22; 0 for another item.
    virtual int GetCachedDrawInfo(int nItem);
    // The item for the staff height, rebuilding the cache for a height other
    // than the cached one; 0 for an item outside 0..22.
    virtual int GetDrawInfo(int nStaffHeight, int nItem);
    // The bar line of side 0 (start) or 1 (end) over the staff.
    virtual RECT* GetBarLineRect(RECT* pRect, int nPage, int nSystem, int nPart, int nMeasure, int nSide);

    // ---- 21. Part attribute table (quelmo_doc_attrib.cpp) ----
    // Fills one entry per part of the first system of page 0, the entry
    // named by the part's attribute index (a later part with the same index
    // wins). An index above 15 answers FALSE; the entries filled so far stay.
    virtual BOOL FillPartAttrib(CQuelmoPartAttrib* pTable);
    // The clef and its position of the score part's staff; answers the
    // position.
    virtual BYTE GetScorePartClef(int nPart, int nStaff, BYTE* pClef, BYTE* pPosition);

    // ---- 22. Timing (quelmo_doc_timing.cpp; the score-changed flag in
    // quelmo_doc_interface.cpp). A whole note is 384 ticks, a quarter 96.
    // Lengths, durations and ticks are 16-bit; sums wrap modulo 65536.
    // pPath: page, system, part, measure. A loaded score keeps the ticks of
    // its file: these passes are for a client that has edited a measure.
    // They ask no hook (the edit before them was asked) and raise both flags
    // when they moved a symbol or changed a tick; they show no message.
    // Symbols move between indexes: no symbol pointer survives them. ----
    // Reorders the measure so that grace notes, ties, trill lines, turns,
    // mordents and tremolos stand directly before the symbol their first
    // reference names, tie ends before the note the tie ends on, accidentals
    // before their note (and before the grace notes and chord mates that
    // share it), whole-measure rests and measure-repeat signs first. A
    // dependent whose anchor is not there goes to the end. FALSE for a
    // missing measure, a tie end without its tie, or out of memory (the
    // order is then unchanged).
    virtual BOOL RegroupSymbols(const int* pPath);
    // Times the two staves of a grand-staff measure apart; the result is
    // kept only when both staves fill the measure exactly (the symbols are
    // then sorted by start tick, regrouped and OnMeasureRetimed is called
    // when a tick changed). FALSE for a missing measure and when a staff
    // byte other than 0 and 1 puts a note into both staves.
    virtual BOOL CalcGrandStaffTimes(const int* pPath, RECT* pChanged);
    // Called after CalcGrandStaffTimes changed ticks, with TRUE, TRUE, TRUE,
    // FALSE; the document answers TRUE and does nothing.
    virtual BOOL OnMeasureRetimed(const int* pPath, RECT* pChanged, BOOL b1, BOOL b2, BOOL b3, BOOL b4);
    // Raised by loads and by the setters of musical content; playback
    // clears it when it has built the performance.
    virtual void SetScoreChanged(BOOL bChanged);
    virtual BOOL IsScoreChanged();
    // The timing pass of one measure: symbols at one x start together, at
    // the earliest end still pending; whole-measure rests fill the measure.
    // pChanged, when given, is emptied. With bGrandStaff a grand-staff part
    // then gets CalcGrandStaffTimes (whose FALSE is answered).
    virtual BOOL CalcSymbolTimes(int nPage, int nSystem, int nPart, int nMeasure, BOOL bGrandStaff, RECT* pChanged);
    // By x; at one x the other symbols first, then notes and rests from the
    // top, volta brackets by their number; then RegroupSymbols (not for a
    // measure of fewer than two symbols).
    virtual BOOL SortSymbols(int nPage, int nSystem, int nPart, int nMeasure);
    virtual WORD GetMeasureFilledLength(int nPage, int nSystem, int nPart, int nMeasure);
    // 0 for NULL; the measure's length when it holds a multi-measure rest;
    // else the latest end tick of its notes and rests.
    virtual WORD GetMeasureFilledLengthOf(const CQuelmoMeasure* pMeasure);
    virtual WORD GetMeasureLength(int nPage, int nSystem, int nPart, int nMeasure);
    // 0 for NULL; numerator x 384 / denominator, common time, cut time and
    // denominator 0 384.
    virtual WORD GetMeasureLengthOf(const CQuelmoMeasure* pMeasure);
    // A note's or rest's value with its dots and tuplet; with bMetreAware
    // tuplets span beats of the measure's metre (compound metres included),
    // else quarter notes. 0 for a kind without a value or a NULL argument.
    virtual WORD GetSymbolDuration(const CQuelmoMeasure* pMeasure, const CQuelmoSymbol* pSymbol, BOOL bMetreAware);
    // The written value of notes 1-8, grace notes 9-13 and rests 14-21; 0
    // for other kinds.
    virtual int GetNoteValueTicks(int nKind);

    // ---- 23. Reset and may-modify hook ----
    // Back to a new score: header and tune defaults (pages are deleted by
    // the caller), no application data, no marks or span links, store
    // version "4.04"; the document is marked modified.
    virtual void ResetContents();
    // Asked before every change with the path of the element (or of the
    // owner of the list that changes). The score document allows all.
    virtual BOOL CanModify(int nPage, int nSystem, int nPart, int nMeasure, int nItem);

    // ---- 24. Spans, end marks and break marks (quelmo_doc_marks.cpp). The
    // marks are those of part 0 as the last CollectEndMarks found them (after
    // every load); edits do not move them until the next collection. ----
    // The end (start) symbol of a spanning symbol (a span end), which may lie
    // in a later (earlier) measure, system or page of the part; NULL for
    // another kind or when the partner is not there. The partner's path goes
    // to the out pointers that are given, only on success.
    virtual CQuelmoSymbol* FindSpanEnd(int nPage, int nSystem, int nPart, int nMeasure, int nIndex, int* pPage,
                                       int* pSystem, int* pPart, int* pMeasure, int* pIndex);
    virtual CQuelmoSymbol* FindSpanStart(int nPage, int nSystem, int nPart, int nMeasure, int nIndex, int* pPage,
                                         int* pSystem, int* pPart, int* pMeasure, int* pIndex);
    // Finds the end mark (the last one wins) and the break marks of part 0
    // and marks them, and the matching marks of the other parts, red.
    virtual void CollectEndMarks();
    // From the measure origin's x to the measure rectangle's right side.
    virtual int GetMeasureWidth(int nPage, int nSystem, int nPart, int nMeasure);
    // The room that part 0's bar line of the side (0 start, 1 end) takes
    // inside the measure: a repeat bar its glyph's width on the side it
    // faces, a double repeat half of it on either side.
    virtual int GetBarLineExtraWidth(int nPage, int nSystem, int nMeasure, int nSide);
    // Moves the first key-signature symbol (and a grand staff's second) to
    // the staff step where the measure's clef starts the key; FALSE, nothing
    // changed, without one or when CanModify refuses.
    virtual BOOL PlaceKeySignature(int nPage, int nSystem, int nPart, int nMeasure);
    // The anchor of a note's or grace note's head, relative to the measure
    // origin: position 0 moved by a head shift and by the head style's
    // offset; (0, 0) for another symbol.
    virtual POINT* GetNoteHeadPos(POINT* pPoint, int nPage, int nSystem, int nPart, int nMeasure, int nIndex);
    virtual int GetLastPageIndex();
    // The pages up to the end mark's; all pages without an end mark.
    virtual int GetShownPageCount();
    // The number of the measure that GetEndMarkPos names.
    virtual WORD GetLastMeasureNumber();
    // The end mark's page, system and measure and TRUE; without one the last
    // measure of part 0 of the last system and FALSE.
    virtual BOOL GetEndMarkPos(int* pPage, int* pSystem, int* pMeasure);
    // Copies of the three lists (pages, systems, measures) of the break
    // marks; FALSE, the arrays untouched, when there are none.
    virtual BOOL GetBreakMarks(CUIntArray& arPages, CUIntArray& arSystems, CUIntArray& arMeasures);
    // TRUE when an end mark exists and (page, system, measure) lies after
    // it; the end mark's own measure is not after it.
    virtual BOOL IsAfterEndMark(int nPage, int nSystem, int nMeasure);

    // ---- 25. Hit testing (quelmo_doc_hit.cpp; CalcMeasureSpan in
    // quelmo_doc_steps.cpp, GetMeasureSpan in quelmo_doc_acmp.cpp). Points
    // are in dots on the page. ----
    // Where the point lies in the measure under it (hidden parts skipped): 1
    // on a staff, 2 off the staves or in a hidden part, 3 left or right of
    // the measure; 0 when no measure is found (the outs are then untouched).
    virtual int HitTestMeasureArea(int nPage, int x, int y, int* pSystem, int* pPart, int* pMeasure);
    // CalcMeasureSpan of two positions (page, system, part, measure; the
    // part is not read).
    virtual int GetMeasureSpan(const int* a, const int* b);
    // |GetMeasureDistance| along part 0 + 1; 0 when a measure is missing.
    virtual int CalcMeasureSpan(int nPage1, int nSystem1, int nMeasure1, int nPage2, int nSystem2, int nMeasure2);
    // The item a click picks, of the item type nType (-1 any): 1 symbol, 2
    // bar line, 3 beam end, 4 the opening time signature, 5 wave, 6 chord
    // name, 7 rehearsal mark; 0 for nothing. Of the nearest candidates the
    // one after the process-wide last pick is taken (the first when the last
    // pick is not among them), so repeated clicks step through equally near
    // items; it becomes the last pick. bCentred: chord names are drawn
    // centred on their box's left edge.
    virtual int HitTestItem(int nPage, int x, int y, int* pPage, int* pSystem, int* pPart, int* pMeasure, int* pId,
                            int nType, BOOL bCentred);
    // HitTestItem of any type; the item found is appended to the lists, a
    // symbol with the symbols attached to it. Answers HitTestItem's type.
    virtual int SelectAtPoint(int nPage, int x, int y, CUIntArray& arPages, CUIntArray& arSystems,
                              CUIntArray& arParts, CUIntArray& arMeasures, CUIntArray& arIds);
    // Appends every symbol shown on its part (span ends aside) whose pick
    // rectangle lies wholly inside rc; TRUE when one was.
    virtual BOOL SelectInRect(int nPage, RECT rc, CUIntArray& arPages, CUIntArray& arSystems, CUIntArray& arParts,
                              CUIntArray& arMeasures, CUIntArray& arIds);
    // The collectors of HitTestItem: each appends its candidates of the
    // measure (the opening time signature: of the part) under the point.
    virtual void HitTestSymbols(int nPage, int nSystem, int nPart, int nMeasure, int x, int y,
                                quelmo::tagHIT_CANDIDATES& cands);
    virtual void HitTestBarLines(int nPage, int nSystem, int nPart, int nMeasure, int x, int y,
                                 quelmo::tagHIT_CANDIDATES& cands);
    virtual void HitTestStartTimeSignature(int nPart, int x, int y, quelmo::tagHIT_CANDIDATES& cands);
    // Wave icons keep their size on screen: scaled by 100 / zoom.
    virtual void HitTestWaves(int nPage, int nSystem, int nPart, int nMeasure, int x, int y,
                              quelmo::tagHIT_CANDIDATES& cands);
    virtual void HitTestChordNames(int nPage, int nSystem, int nPart, int nMeasure, int x, int y,
                                   quelmo::tagHIT_CANDIDATES& cands, BOOL bCentred);
    virtual void HitTestRehearsalMarks(int nPage, int nSystem, int nPart, int nMeasure, int x, int y,
                                       quelmo::tagHIT_CANDIDATES& cands);
    virtual void HitTestBeamEnds(int nPage, int nSystem, int nPart, int nMeasure, int x, int y,
                                 quelmo::tagHIT_CANDIDATES& cands);
    // A beamed note's place in its group: 1 first, 2 inside, 3 last; 0 for
    // a symbol that is not a beamed note (kinds 5-8, 10-13).
    virtual int GetBeamPosition(int nPage, int nSystem, int nPart, int nMeasure, int nIndex);
    // The end of a note's stem, relative to the measure origin, with the
    // head's shift (Unshifted: without); (0, 0) for another symbol.
    virtual POINT* GetStemEnd(POINT* pPoint, int nPage, int nSystem, int nPart, int nMeasure, int nIndex);
    virtual POINT* GetStemEndUnshifted(POINT* pPoint, int nPage, int nSystem, int nPart, int nMeasure, int nIndex);

    // ---- 26. Accompaniment marks and application data (quelmo_doc_acmp.cpp;
    // the two measure tests in quelmo_doc_timing.cpp, the pitch names of
    // chord roots in quelmo_doc_relations.cpp, the accompaniment-mark font
    // height in quelmo_doc_geometry.cpp). Marks are addressed by their
    // measure (pPath: page, system, part, measure) and index; their setters
    // ask CanModify with the measure's path, those of application data with
    // the header's (all -1); both raise only the modified flag. Getters
    // answer 0 (NULL) for a missing mark or block. ----
    virtual CQuelmoAcmp* GetAcmp(int nPage, int nSystem, int nPart, int nMeasure, int nIndex);
    virtual CQuelmoAppData* GetAppData(int nIndex);
    virtual const LOGFONT* GetAcmpLogFont();
    virtual COLORREF GetAcmpFontColor();
    virtual const LOGFONT* GetInstrumentMarkLogFont();
    virtual COLORREF GetInstrumentMarkFontColor();
    virtual int GetAppDataCount();
    // Only the name "PLAY_STEPLOG" is taken.
    virtual BOOL InsertAppData(int nIndex, LPCSTR pszName);
    virtual BOOL DeleteAppData(int nIndex);
    virtual BOOL DeleteAllAppData();
    virtual BOOL InsertAcmp(int nPage, int nSystem, int nPart, int nMeasure, int nIndex);
    virtual BOOL DeleteAcmp(int nPage, int nSystem, int nPart, int nMeasure, int nIndex);
    virtual BOOL DeleteAllAcmp(int nPage, int nSystem, int nPart, int nMeasure);
    virtual int GetAcmpCount(int nPage, int nSystem, int nPart, int nMeasure);
    // FALSE for a missing measure and in common and cut time; a denominator
    // of 0 counts as it stands. Numerator above the denominator.
    virtual BOOL IsMeasureOverWhole(const int* pPath);
    // Numerator above twice the denominator.
    virtual BOOL IsMeasureOverDoubleWhole(const int* pPath);
    // x from the measure's left edge.
    virtual POINT* GetAcmpPosition(POINT* pPoint, const int* pPath, int nIndex);
    // A style number (-1 none), variation and chord type of the
    // accompaniment document; the root's letter 0 C .. 6 B and its
    // alteration (sharps positive).
    virtual SHORT GetAcmpStyle(const int* pPath, int nIndex);
    virtual SHORT GetAcmpVariation(const int* pPath, int nIndex);
    virtual SHORT GetAcmpChordType(const int* pPath, int nIndex);
    virtual SHORT GetAcmpRootStep(const int* pPath, int nIndex);
    virtual SHORT GetAcmpRootAccidental(const int* pPath, int nIndex);
    virtual int GetAcmpDataSize(const int* pPath, int nIndex);
    // 0 outside the list.
    virtual BYTE GetAcmpDataByte(const int* pPath, int nIndex, int i);
    virtual BOOL SetAcmpPosition(const int* pPath, int nIndex, int x, int y);
    virtual BOOL SetAcmpStyle(const int* pPath, int nIndex, SHORT nStyle);
    virtual BOOL SetAcmpVariation(const int* pPath, int nIndex, SHORT nVariation);
    virtual BOOL SetAcmpChordType(const int* pPath, int nIndex, SHORT nType);
    virtual BOOL SetAcmpRootStep(const int* pPath, int nIndex, SHORT nStep);
    virtual BOOL SetAcmpRootAccidental(const int* pPath, int nIndex, SHORT nAccidental);
    // The byte list resizes keeping its leading bytes (new ones 0); a reset
    // zeroes it without comparing. Negative counts are refused with FALSE.
    virtual BOOL SetAcmpDataSize(const int* pPath, int nIndex, int nCount);
    virtual BOOL ResetAcmpData(const int* pPath, int nIndex, int nCount);
    // Stored only inside the list (answers TRUE either way).
    virtual BOOL SetAcmpDataByte(const int* pPath, int nIndex, int i, BYTE byValue);
    // FALSE outside the list.
    virtual BOOL RemoveAcmpDataByte(const int* pPath, int nIndex, int i);
    virtual BOOL AddAcmpDataByte(const int* pPath, int nIndex, BYTE byValue);
    // The pitch name of a step (0 C .. 6 B) with its alteration: a blank
    // for none, one "b" or "#" per step of it (at most six). At most nLength
    // bytes are written (-1: no limit), always terminated; an empty text
    // for a step outside 0..6.
    virtual LPSTR FormatNoteName(int nStep, int nAlteration, LPSTR pszOut, int nLength);
    // CalcFontHeight of the accompaniment-mark font.
    virtual int GetAcmpFontHeight();
    // The block's 32-byte name.
    virtual LPCSTR GetAppDataName(int nIndex);
    virtual SHORT GetAppDataWord(int nIndex);
    virtual int GetAppDataSize(int nIndex);
    // The byte at the offset; NULL when the offset is not inside the block.
    virtual LPBYTE GetAppDataAddress(int nIndex, int nOffset);
    // Stored only when shorter than 32 bytes, without comparing; TRUE (and
    // the document modified) either way.
    virtual BOOL SetAppDataName(int nIndex, LPCSTR pszName);
    virtual BOOL SetAppDataWord(int nIndex, SHORT nValue);
    // Replaces the block by nSize zero bytes (none for 0), without comparing.
    virtual BOOL SetAppDataSize(int nIndex, int nSize);
    // Copies min(count, size - offset) bytes into the block at the offset;
    // FALSE when the offset is not inside the block, and for a negative
    // offset or count.
    virtual BOOL WriteAppData(int nIndex, const void* pSource, int nCount, int nOffset);

    // ---- 27. Path stepping (quelmo_doc_steps.cpp), staff steps
    // (quelmo_doc_geometry.cpp), point scaling (quelmo_doc_fonts.cpp) and
    // symbol searches (quelmo_doc_relations.cpp) ----
    // pPath: page, system, part, measure, moved to the next (previous)
    // measure of the part. FALSE, all -1, when the path names no measure;
    // otherwise TRUE, also when the step runs off the score (all -1) or
    // lands where the part has no such measure.
    virtual BOOL NextMeasurePath(int* pPath);
    virtual BOOL PrevMeasurePath(int* pPath);
    // Staff steps count half spaces up from the bottom line (0) to the top
    // line (8); nTop is where the top line lies when bUseTop is set (0
    // otherwise). The step of a point's y (a point on a line belongs to it;
    // without bNoRounding the nearer of a line and the space above it),
    // -9..17.
    virtual int GetStaffStepAtY(int x, int y, int nStaffHeight, int nTop, BOOL bUseTop, BOOL bNoRounding);
    // The y of a step: the lines share the staff height's remainder, a
    // space lies halfway between its lines, and steps beyond five ledger
    // lines go on at a quarter of the staff height per line.
    virtual int GetStaffStepY(int nStep, int nStaffHeight, int nTop, BOOL bUseTop);
    // Both values (a LOGFONT's height and width) times resolution / 72,
    // truncated toward zero; answers the second.
    virtual int ScalePointsToDots(LONG& nHeight, LONG& nWidth);
    // The systems on the pages before the page, plus nSystem.
    virtual int GetSystemOrdinal(int nPage, int nSystem);
    // 1 (the lower staff) for a point of a grand staff at least halfway
    // between the staves (y from the upper staff's top line), else 0.
    virtual int GetStaffOfPoint(int nStaffKind, int nStaffHeight, int nStaffDistance, POINT pt);
    // pPath: page, system, part, measure. Over the measures from nBefore
    // before to nAfter after the path (within the score), whether some
    // symbol of the staff (2: either) passes neither the kind-list test nor
    // the test of the kinds shown once per group (bInclude: the kind is in
    // the list, in that set; otherwise not); the kinds that pass are
    // appended to *pKinds when given. FALSE at once without an include
    // test, a list or a class test.
    virtual BOOL FindSymbolKindsAround(const int* pPath, const CUIntArray* pKinds, BOOL bClassTest, BOOL bInclude,
                                       int nStaff, int nAfter, int nBefore, CUIntArray* pFound);
    // The indexes of the measure's symbols of the staff whose kind is in the
    // list (bExclude: not in it; no list: any) and, with bClassTest, in the
    // set of kinds shown once per group (bExclude: not in it).
    virtual BOOL FindSymbolsInMeasure(CUIntArray& arFound, const int* pPath, const CUIntArray* pKinds,
                                      BOOL bClassTest, BOOL bExclude, int nStaff);
    // The indexes of the symbols that refer to the target's id (with a
    // filter: of its kind, and for grace notes of its byParam3).
    virtual BOOL FindLinkedSymbolsOf(CUIntArray& arFound, const int* pPath, int nIndex);
    virtual BOOL FindLinkedSymbols(CUIntArray& arFound, const int* pPath, const CSymOptInfo* pTarget,
                                   const CSymOptInfo* pFilter);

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
    // The id of a page object: text (type 0), line (1), bitmap (2) or stamp
    // (3) by index; 0 for another type or a missing object
    // (quelmo_doc_hit.cpp).
    virtual int GetPageObjectId(int nPage, int nType, int nIndex);
    // The first object with the 16-bit id in the texts (type 0), lines (1),
    // bitmaps (2) and stamps (3), each from index 0; FALSE, outputs
    // untouched, when none (quelmo_doc_anchors.cpp, as the anchors below).
    virtual BOOL FindPageObjectById(int nPage, int nId, int* pType, int* pIndex);
    // HitTestPageObject, then the id of the object found; FALSE, *pId
    // untouched, when nothing is under the point.
    virtual BOOL GetPageObjectIdAt(int nPage, int x, int y, SHORT* pId);
    // The page object under the point: of the texts, lines, bitmaps and
    // stamps whose rectangle holds it, the one of the highest layer, layers
    // 0..0x7FFF above 0x8000..0xFFFF, the first on equal layers.
    virtual BOOL HitTestPageObject(int nPage, int x, int y, int* pType, int* pIndex);
    // The first measure of the page (by system, part, measure) with an
    // anchor of the type and id; its path into pPath (page, system, part,
    // measure) when given.
    virtual BOOL FindAnchorMeasure(int nPage, int nType, int nId, int* pPath);
    // Letters 1 C .. 7 B of a staff step, or with bRelative the degree in the
    // major key of the measure's key signature; 0 on rhythm staves and
    // accompaniment parts. pPath: page, system, part, measure. The clef is
    // the measure's for the staff, or the last clef change of the staff
    // before the symbol (left of x; whole-measure rests do not count).
    virtual int GetNoteLetterAtStep(const int* pPath, int x, int nUnused, int nStaff, int nStep, BOOL bRelative);
    // The note's staff (option byte 9) and step (option byte 1).
    virtual int GetSymbolNoteLetter(const int* pPath, int nIndex, BOOL bRelative);
    // The step of y (GetStaffStepAtY without rounding) on the part's staff.
    virtual int GetNoteLetterAtY(const int* pPath, int x, int y, int nStaff, BOOL bRelative);
    // Deletes the page object of the anchor's type and id (through its
    // delete operation) and then the anchor; pRect, when given, is emptied.
    // FALSE for a missing measure or anchor, an object that is not there
    // and a deletion the hook refused (the object and its anchor stay).
    virtual BOOL DeleteAnchoredObject(const int* pPath, int nAnchor, RECT* pRect);
    // DeleteAnchoredObject for every anchor of the measure, the last first;
    // FALSE only for a missing measure.
    virtual BOOL DeleteAnchoredObjects(const int* pPath, RECT* pRect);
    // A tremolo over two notes (option byte 1, byParam3 of the view, is 2).
    virtual BOOL IsTwoNoteTremoloInfo(const CSymOptInfo* pInfo);
    virtual BOOL IsTwoNoteTremolo(const CQuelmoSymbol* pSymbol);
    // The page index of every annotation anchor of the measures named by
    // pPath (page, system, part, measure; -1 for every index of a level), to
    // run after pages moved (quelmo_doc_steps.cpp). Answers how many anchors
    // it wrote.
    virtual int UpdateAnchorPages(const int* pPath);
    virtual int UpdateAllAnchorPages();

    // The accompaniment document the score embeds (the performance builder
    // drives it for accompaniment parts).
    CZyBaseDoc* GetAccompanimentDoc() { return &m_acmpDoc; }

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
    BOOL m_bHitBetweenStaves = FALSE;
    CZyBaseDoc m_acmpDoc;
    CFont m_fontAcmp;
    CArrayTulv m_arDrumMap;

    BOOL m_bScoreChanged = FALSE;
    int m_nUserValue = 1;
};
