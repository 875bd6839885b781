// The tune and the structure of the score: pages, systems, parts.
#pragma once

#include "plat/collections.h"
#include "score/quelmo_common.h"
#include "score/quelmo_measure.h"
#include "score/quelmo_pageobj.h"

// Holds a score as a tree of serializable objects: a tune owns pages, a page owns systems beside
// its texts, lines, bitmaps and stamps, and a system owns parts, which own names, lyric line
// rectangles and measures. Children are inserted and deleted by index in their owner, so a tree is
// built from the top down. A pointer returned by an insert still belongs to the owner's array.
class CQuelmoPartName : public CObject {
    DECLARE_SERIAL(CQuelmoPartName)
public:
    CQuelmoPartName();
    ~CQuelmoPartName() override;
    // A memberwise copy would leave two objects holding the same text block.
    QUELMO_NO_COPY(CQuelmoPartName);

    void Serialize(CArchive& ar) override;
    BOOL SetTextSize(int nSize);

    RECT m_rcName;
    BYTE m_bHidden;
    // Counts the terminating zero: "Piano" needs 6. Set the size first, then fetch the text
    // pointer and fill the block.
    int m_nTextSize;
    LPSTR m_pText;
    HGLOBAL m_hText;
};

class CQuelmoPart : public CObject {
    // Serial creation constructs the object without arguments, so the constructor must keep its
    // default for nResolution.
    DECLARE_SERIAL(CQuelmoPart)
public:
    // nResolution 0 means 144; the staff defaults are computed from it.
    explicit CQuelmoPart(int nResolution = 0);
    ~CQuelmoPart() override;
    QUELMO_NO_COPY(CQuelmoPart);

    void Serialize(CArchive& ar) override;

    CQuelmoPartName* InsertPartName(int nIndex);
    BOOL DeletePartName(int nIndex);
    BOOL DeleteAllPartNames();
    CQuelmoMeasure* InsertMeasure(int nIndex);
    BOOL DeleteMeasure(int nIndex);
    BOOL DeleteAllMeasures();
    BOOL DeleteLyricLine(int nIndex);
    BOOL DeleteAllLyricLines();
    BOOL RemoveLastLyricLine();

    BYTE GetClef(int nStaff) const;
    // A copy of the rectangle, all zero outside the range.
    RECT GetLyricLine(int nIndex) const;
    BOOL SetLyricLine(int nIndex, int nLeft, int nTop, int nRight, int nBottom);

    SHORT m_nAttribIndex;
    BYTE m_byFlags;
    BOOL m_bAudible;
    BYTE m_byPartSetting;
    BYTE m_byChannel;
    BYTE m_byProgram;
    BYTE m_byRhythmNote[3];
    int8_t m_chTranspose;
    RECT m_rcPart;
    COwningArray<CQuelmoPartName> m_arPartNames;
    BYTE m_byStaffKind;
    SHORT m_nStaffLeft;
    // Measured inward from the part's right edge: a part 960 wide with staff left 70 and right
    // margin 10 has a staff of 880.
    SHORT m_nStaffRightMargin;
    SHORT m_nStaffTop;
    SHORT m_nStaffHeight;
    // From the top of the upper staff to the top of the lower one, not the gap: with staff top 90,
    // height 48 and distance 140, the lower staff starts at 230.
    SHORT m_nStaffDistance;
    SHORT m_nGroupNumber;
    BYTE m_byClef[2];
    // Counted in staff steps from the bottom line at 0, so lines fall on even numbers: 2 is the
    // second line (G clef), 6 the fourth (F clef).
    BYTE m_byClefPosition[2];
    int m_nKeySignature;
    BOOL m_bPartSetting;
    // The demo score stores 0/0 in systems that show no time signature, while their measures still
    // carry 4/4.
    BYTE m_byTimeSigNum;
    BYTE m_byTimeSigDen;
    BOOL m_bActive;
    BYTE m_byBarMode;
    COwningArray<RECT> m_arLyricLines;
    COwningArray<CQuelmoMeasure> m_arMeasures;
    BYTE m_byVolume;
    BYTE m_byGateTime;
};

class CQuelmoSystem : public CObject {
    DECLARE_SERIAL(CQuelmoSystem)
public:
    CQuelmoSystem();
    ~CQuelmoSystem() override;

    void Serialize(CArchive& ar) override;

    CQuelmoPart* InsertPart(int nIndex);
    BOOL DeletePart(int nIndex);
    BOOL DeleteAllParts();

    // In page coordinates, whereas part rectangles start from the system's corner: a system at
    // 150, 250 can hold a part at 0, 0.
    RECT m_rcSystem;
    COwningArray<CQuelmoPart> m_arParts;
};

class CQuelmoPage : public CObject {
    DECLARE_SERIAL(CQuelmoPage)
public:
    CQuelmoPage();
    ~CQuelmoPage() override;

    void Serialize(CArchive& ar) override;

    CQuelmoSystem* InsertSystem(int nIndex);
    BOOL DeleteSystem(int nIndex);
    BOOL DeleteAllSystems();
    CQuelmoText* InsertText(int nIndex);
    BOOL DeleteText(int nIndex);
    BOOL DeleteAllTexts();
    CQuelmoLine* InsertLine(int nIndex);
    BOOL DeleteLine(int nIndex);
    BOOL DeleteAllLines();
    CQuelmoBitmap* InsertBitmap(int nIndex);
    BOOL DeleteBitmap(int nIndex);
    BOOL DeleteAllBitmaps();
    CQuelmoStamp* InsertStamp(int nIndex);
    BOOL DeleteStamp(int nIndex);
    BOOL DeleteAllStamps();

    COwningArray<CQuelmoSystem> m_arSystems;
    COwningArray<CQuelmoText> m_arTexts;
    COwningArray<CQuelmoLine> m_arLines;
    COwningArray<CQuelmoBitmap> m_arBitmaps;
    COwningArray<CQuelmoStamp> m_arStamps;
};

class CQuelmoTune : public CObject {
    DECLARE_SERIAL(CQuelmoTune)
public:
    CQuelmoTune();
    ~CQuelmoTune() override;

    void Serialize(CArchive& ar) override;

    // Every field back to its default; the pages are left alone.
    void SetDefaults();

    CQuelmoPage* InsertPage(int nIndex);
    BOOL DeletePage(int nIndex);
    // Also gives the array's storage back.
    BOOL DeleteAllPages();

    // Stored only for the tune texts 0..2.
    BOOL SetTuneTextRect(int nIndex, const RECT& rc);

    RECT m_rcTitle;
    char m_szTitle[64];
    LOGFONT m_lfTitle;
    COLORREF m_crTitle;
    RECT m_rcTuneText[3];
    // At most 63 characters each, plus the zero. A page's text objects are stored separately, so
    // changing a composer here leaves such an object as it was.
    char m_szTuneText[3][64];
    LOGFONT m_lfTuneText[3];
    COLORREF m_crTuneText[3];
    int m_nTuneSetting1;
    BOOL m_bTuneSetting2;
    BYTE m_byTimeSigNum;
    BYTE m_byTimeSigDen;
    BOOL m_bTuneSetting3;
    BYTE m_byMeasureNumberSetting1;
    BOOL m_bMeasureNumberBoxed;
    BOOL m_bMeasureNumberSetting2;
    SHORT m_nMeasureNumberDistance;
    LOGFONT m_lfMeasureNumber;
    COLORREF m_crMeasureNumber;
    COwningArray<CQuelmoPage> m_arPages;
};
