/*
 * Holds the score as a tree and moves it to and from the archive: a tune owns pages, a page owns
 * systems beside its texts, lines, bitmaps and stamps, a system owns parts, and a part owns names,
 * lyric lines and measures. Each Serialize handles its own fields and then hands its child lists
 * to SerializeList, which calls Serialize on each child, so one call on the tune walks the whole
 * tree. The order of statements in these functions is the file layout, for both directions. Fields
 * that came with later versions are gated by the archive's version, and older files leave them at
 * a default.
 */
#include "score/quelmo_tune.h"

#include <cstring>

#include "score/quelmo_list.h"
#include "score/quelmo_stream.h"
#include "score/quelmo_version.h"

using namespace quelmo;

IMPLEMENT_SERIAL(CQuelmoPartName, CObject, kSerialSchema)
IMPLEMENT_SERIAL(CQuelmoPart, CObject, kSerialSchema)
IMPLEMENT_SERIAL(CQuelmoSystem, CObject, kSerialSchema)
IMPLEMENT_SERIAL(CQuelmoPage, CObject, kSerialSchema)
IMPLEMENT_SERIAL(CQuelmoTune, CObject, kSerialSchema)

// ---------------------------------------------------------------------------
// CQuelmoPartName

CQuelmoPartName::CQuelmoPartName() : m_rcName{}, m_bHidden(0), m_nTextSize(0), m_pText(nullptr), m_hText(nullptr) {}

CQuelmoPartName::~CQuelmoPartName() { FreeGlobalBlock(m_hText, m_pText, m_nTextSize); }

// Handle, pointer and size describe one block and change together through this helper, which
// loading uses as well.
BOOL CQuelmoPartName::SetTextSize(int nSize) { return SetGlobalBlock(m_hText, m_pText, m_nTextSize, nSize, true); }

// The shortest record is 13 bytes: 8 for the rectangle, 1 for the flag and 4 for the size of an
// empty text. CQuelmoPart passes that number when it loads its names.
void CQuelmoPartName::Serialize(CArchive& ar)
{
    SerializeRect(ar, m_rcName);
    SerializeByte(ar, m_bHidden);
    SerializeGlobalBuffer(ar, m_hText, m_pText, m_nTextSize, true);
}

// ---------------------------------------------------------------------------
// CQuelmoPart

CQuelmoPart::CQuelmoPart(int nResolution)
    : m_nAttribIndex(0), m_byFlags(1), m_bAudible(TRUE), m_byPartSetting(0), m_byChannel(0), m_byProgram(0),
      m_byRhythmNote{0, 0, 0}, m_chTranspose(0), m_byStaffKind(0), m_nStaffRightMargin(0), m_nGroupNumber(0),
      m_byClef{0, 1}, m_byClefPosition{2, 6}, m_nKeySignature(0), m_bPartSetting(TRUE), m_byTimeSigNum(4),
      m_byTimeSigDen(4), m_bActive(TRUE), m_byBarMode(1), m_byVolume(100), m_byGateTime(90)
{
    const int nRes = nResolution != 0 ? nResolution : kDefaultResolution;
    const double e = StaffUnit(nRes);
    // The staff sits in the middle of the part: 1.25 units above it, 1 for the staff and 1.25
    // below make the 3.5 of the height. With a unit of 40 the part is 140 high and the staff
    // starts at 50. Fractions are cut off by the casts.
    m_rcPart = RECT{0, 0, 0, LONG(3.5 * e)};
    // Five twenty-fifths-and-a-bit of the resolution, that is nRes * 5 / 25.4: a resolution of 300
    // gives 59.
    m_nStaffLeft = SHORT(nRes * 5 / 25.4);
    m_nStaffTop = SHORT(1.25 * e);
    m_nStaffHeight = SHORT(e);
    m_nStaffDistance = SHORT(3.5 * e);
}

CQuelmoPart::~CQuelmoPart()
{
    DeleteAllMeasures();
    DeleteAllLyricLines();
    DeleteAllPartNames();
}

CQuelmoPartName* CQuelmoPart::InsertPartName(int nIndex) { return InsertElement(m_arPartNames, nIndex); }
BOOL CQuelmoPart::DeletePartName(int nIndex) { return DeleteElement(m_arPartNames, nIndex); }
BOOL CQuelmoPart::DeleteAllPartNames() { return DeleteAllElements(m_arPartNames); }
CQuelmoMeasure* CQuelmoPart::InsertMeasure(int nIndex) { return InsertElement(m_arMeasures, nIndex); }
BOOL CQuelmoPart::DeleteMeasure(int nIndex) { return DeleteElement(m_arMeasures, nIndex); }
BOOL CQuelmoPart::DeleteAllMeasures() { return DeleteAllElements(m_arMeasures); }
BOOL CQuelmoPart::DeleteLyricLine(int nIndex) { return DeleteElement(m_arLyricLines, nIndex); }
BOOL CQuelmoPart::DeleteAllLyricLines() { return DeleteAllElements(m_arLyricLines); }

BOOL CQuelmoPart::RemoveLastLyricLine()
{
    // Leaves before an upper bound is taken of an empty list.
    if (m_arLyricLines.IsEmpty())
        return FALSE;
    return DeleteElement(m_arLyricLines, m_arLyricLines.GetUpperBound());
}

// An index other than 0 or 1 gives 0, which is also the initial clef of the first staff, so the
// result alone does not reveal a bad index.
BYTE CQuelmoPart::GetClef(int nStaff) const { return nStaff >= 0 && nStaff < 2 ? m_byClef[nStaff] : 0; }

// Hands out a copy, so changing the result does not move the line; SetLyricLine does that. A
// missing index gives an all-zero rectangle.
RECT CQuelmoPart::GetLyricLine(int nIndex) const
{
    const RECT* p = m_arLyricLines.Find(nIndex);
    return p ? *p : RECT{};
}

BOOL CQuelmoPart::SetLyricLine(int nIndex, int nLeft, int nTop, int nRight, int nBottom)
{
    // Changes an existing line only; an index without an element is answered with FALSE and
    // nothing is added.
    RECT* p = m_arLyricLines.Find(nIndex);
    if (!p)
        return FALSE;
    *p = RECT{nLeft, nTop, nRight, nBottom};
    return TRUE;
}

void CQuelmoPart::Serialize(CArchive& ar)
{
    const double dVersion = ArchiveVersion(ar);
    SerializeShort(ar, m_nAttribIndex);
    SerializeByte(ar, m_byFlags);
    // The byte is present in older files too, so it is read first and then discarded. Skipping the
    // read would shift all the fields behind it.
    if (ar.IsLoading() && dVersion < kVer172)
        m_byFlags = 0;
    SerializeByte(ar, m_bAudible);
    SerializeByte(ar, m_byPartSetting);
    SerializeByte(ar, m_byChannel);
    SerializeByte(ar, m_byProgram);
    for (BYTE& b : m_byRhythmNote)
        SerializeByte(ar, b);
    SerializeByte(ar, m_chTranspose);
    SerializeRect(ar, m_rcPart);
    SerializeList(ar, m_arPartNames, 13);
    SerializeByte(ar, m_byStaffKind);
    SerializeShort(ar, m_nStaffLeft);
    SerializeShort(ar, m_nStaffRightMargin);
    SerializeShort(ar, m_nStaffTop);
    SerializeShort(ar, m_nStaffHeight);
    SerializeShort(ar, m_nStaffDistance);
    SerializeShort(ar, m_nGroupNumber);
    // This compares against the part rectangle, so it has to follow its loading. In a part 100
    // wide a margin of 120 becomes 0, while 100 is kept.
    if (ar.IsLoading() && m_nStaffRightMargin > m_rcPart.right - m_rcPart.left)
        m_nStaffRightMargin = 0;
    SerializeByte(ar, m_byClef[0]);
    SerializeByte(ar, m_byClef[1]);
    SerializeByte(ar, m_byClefPosition[0]);
    SerializeByte(ar, m_byClefPosition[1]);
    SerializeShort(ar, m_nKeySignature);
    SerializeByte(ar, m_bPartSetting);
    SerializeByte(ar, m_byTimeSigNum);
    SerializeByte(ar, m_byTimeSigDen);
    // Older files hold no such byte. A part made by LoadList then keeps the TRUE from its
    // constructor.
    if (dVersion >= kVer180)
        SerializeByte(ar, m_bActive);
    SerializeByte(ar, m_byBarMode);

    // The lyric-line count is the one unsigned count of the format.
    if (ar.IsStoring()) {
        // Written as a WORD, so up to 65535 lines fit, where StoreListCount stops at 32767. That
        // is why this list does not go through SerializeList.
        if (m_arLyricLines.GetSize() > 0xFFFF)
            ThrowStoreError();
        ar << WORD(m_arLyricLines.GetSize());
        for (const auto& p : m_arLyricLines) {
            if (!p)
                ThrowStoreError();
            SerializeRect(ar, *p);
        }
    } else {
        m_arLyricLines.RemoveAll();
        WORD n;
        ar >> n;
        // Each rectangle takes four shorts, 8 bytes, so a count of 1000 needs 8000 bytes left. The
        // test comes before Reserve so that a damaged count cannot ask for the memory.
        if (!ar.HasBytesLeft(ULONGLONG(n) * 8))
            ThrowEndOfFile();
        m_arLyricLines.Reserve(n);
        // The rectangle joins the list before its coordinates are read, so the list already owns
        // it if the read throws.
        for (int i = 0; i < n; ++i)
            SerializeRect(ar, *m_arLyricLines.Add(NewElement<RECT>()));
    }

    SerializeList(ar, m_arMeasures, 19);
    // These two follow the measures in the file, so they are read only after the whole measure
    // list has been loaded.
    SerializeByte(ar, m_byVolume);
    SerializeByte(ar, m_byGateTime);
}

// ---------------------------------------------------------------------------
// CQuelmoSystem

CQuelmoSystem::CQuelmoSystem() : m_rcSystem{} {}
CQuelmoSystem::~CQuelmoSystem() { DeleteAllParts(); }

CQuelmoPart* CQuelmoSystem::InsertPart(int nIndex) { return InsertElement(m_arParts, nIndex); }
BOOL CQuelmoSystem::DeletePart(int nIndex) { return DeleteElement(m_arParts, nIndex); }
BOOL CQuelmoSystem::DeleteAllParts() { return DeleteAllElements(m_arParts); }

void CQuelmoSystem::Serialize(CArchive& ar)
{
    SerializeRect(ar, m_rcSystem);
    // 50 is the size of a part with empty lists and without m_bActive, which older files lack.
    // Raising it to 51 could refuse valid older files; a field added behind a version gate must
    // not be counted here.
    SerializeList(ar, m_arParts, 50);
}

// ---------------------------------------------------------------------------
// CQuelmoPage

CQuelmoPage::CQuelmoPage() = default;

CQuelmoPage::~CQuelmoPage()
{
    DeleteAllStamps();
    DeleteAllBitmaps();
    DeleteAllLines();
    DeleteAllTexts();
    DeleteAllSystems();
}

CQuelmoSystem* CQuelmoPage::InsertSystem(int nIndex) { return InsertElement(m_arSystems, nIndex); }
BOOL CQuelmoPage::DeleteSystem(int nIndex) { return DeleteElement(m_arSystems, nIndex); }
BOOL CQuelmoPage::DeleteAllSystems() { return DeleteAllElements(m_arSystems); }
CQuelmoText* CQuelmoPage::InsertText(int nIndex) { return InsertElement(m_arTexts, nIndex); }
BOOL CQuelmoPage::DeleteText(int nIndex) { return DeleteElement(m_arTexts, nIndex); }
BOOL CQuelmoPage::DeleteAllTexts() { return DeleteAllElements(m_arTexts); }
CQuelmoLine* CQuelmoPage::InsertLine(int nIndex) { return InsertElement(m_arLines, nIndex); }
BOOL CQuelmoPage::DeleteLine(int nIndex) { return DeleteElement(m_arLines, nIndex); }
BOOL CQuelmoPage::DeleteAllLines() { return DeleteAllElements(m_arLines); }
CQuelmoBitmap* CQuelmoPage::InsertBitmap(int nIndex) { return InsertElement(m_arBitmaps, nIndex); }
BOOL CQuelmoPage::DeleteBitmap(int nIndex) { return DeleteElement(m_arBitmaps, nIndex); }
BOOL CQuelmoPage::DeleteAllBitmaps() { return DeleteAllElements(m_arBitmaps); }
CQuelmoStamp* CQuelmoPage::InsertStamp(int nIndex) { return InsertElement(m_arStamps, nIndex); }
BOOL CQuelmoPage::DeleteStamp(int nIndex) { return DeleteElement(m_arStamps, nIndex); }
BOOL CQuelmoPage::DeleteAllStamps() { return DeleteAllElements(m_arStamps); }

void CQuelmoPage::Serialize(CArchive& ar)
{
    // The 10 is a system's 8-byte rectangle plus the 2-byte count of its parts. The order of the
    // five lists is fixed by the format.
    SerializeList(ar, m_arSystems, 10);
    SerializeList(ar, m_arTexts, 70);
    SerializeList(ar, m_arLines, 32);
    SerializeList(ar, m_arBitmaps, 16);
    SerializeList(ar, m_arStamps, 20);
}

// ---------------------------------------------------------------------------
// CQuelmoTune

CQuelmoTune::CQuelmoTune() { SetDefaults(); }
CQuelmoTune::~CQuelmoTune() { DeleteAllPages(); }

// Covers the tune's own fields and leaves the pages alone. The text arrays are cleared over their
// full width because StoreFixedText writes the full width, not just the text.
void CQuelmoTune::SetDefaults()
{
    const LOGFONT& lf = DefaultLogFont();
    m_rcTitle = RECT{};
    std::memset(m_szTitle, 0, sizeof m_szTitle);
    m_lfTitle = lf;
    m_crTitle = 0;
    for (int i = 0; i < 3; ++i) {
        m_rcTuneText[i] = RECT{};
        std::memset(m_szTuneText[i], 0, sizeof m_szTuneText[i]);
        m_lfTuneText[i] = lf;
        m_crTuneText[i] = 0;
    }
    m_nTuneSetting1 = 0;
    m_bTuneSetting2 = TRUE;
    m_byTimeSigNum = 4;
    m_byTimeSigDen = 4;
    m_bTuneSetting3 = FALSE;
    m_byMeasureNumberSetting1 = 0;
    m_bMeasureNumberBoxed = FALSE;
    m_bMeasureNumberSetting2 = FALSE;
    m_nMeasureNumberDistance = 0;
    m_lfMeasureNumber = lf;
    m_crMeasureNumber = 0;
}

BOOL CQuelmoTune::SetTuneTextRect(int nIndex, const RECT& rc)
{
    // The rectangles, texts, fonts and colours of the tune texts are parallel arrays with three
    // slots each.
    if (nIndex < 0 || nIndex >= 3)
        return FALSE;
    m_rcTuneText[nIndex] = rc;
    return TRUE;
}

CQuelmoPage* CQuelmoTune::InsertPage(int nIndex) { return InsertElement(m_arPages, nIndex); }
BOOL CQuelmoTune::DeletePage(int nIndex) { return DeleteElement(m_arPages, nIndex); }

BOOL CQuelmoTune::DeleteAllPages()
{
    // The result is kept from the deletion itself; FreeExtra then gives back the array's spare
    // room.
    BOOL b = DeleteAllElements(m_arPages);
    m_arPages.FreeExtra();
    return b;
}

void CQuelmoTune::Serialize(CArchive& ar)
{
    auto fixedText = [&](char* p, UINT n) { SerializeFixedText(ar, p, n); };

    SerializeRect(ar, m_rcTitle);
    // The array size is the field width in the file, so resizing the member would change the
    // format.
    fixedText(m_szTitle, sizeof m_szTitle);
    SerializeLogFont(ar, m_lfTitle);
    SerializeGatedColor(ar, m_crTitle, kVer400);
    // The three texts are stored by attribute, not one after the other: three rectangles, then
    // three strings, three fonts and three colours. Merging these loops into one would change the
    // layout.
    for (RECT& rc : m_rcTuneText)
        SerializeRect(ar, rc);
    for (auto& sz : m_szTuneText)
        fixedText(sz, sizeof sz);
    for (LOGFONT& lf : m_lfTuneText)
        SerializeLogFont(ar, lf);
    for (COLORREF& cr : m_crTuneText)
        SerializeGatedColor(ar, cr, kVer400);
    SerializeShort(ar, m_nTuneSetting1);
    SerializeByte(ar, m_bTuneSetting2);
    SerializeByte(ar, m_byTimeSigNum);
    SerializeByte(ar, m_byTimeSigDen);
    SerializeByte(ar, m_bTuneSetting3);
    SerializeByte(ar, m_byMeasureNumberSetting1);
    SerializeByte(ar, m_bMeasureNumberBoxed);
    SerializeByte(ar, m_bMeasureNumberSetting2);
    SerializeShort(ar, m_nMeasureNumberDistance);
    SerializeLogFont(ar, m_lfMeasureNumber);
    // Gated later than the other colours: a file from kVer400 up to but not including kVer404 has
    // title and text colours but none here, and this one loads as 0.
    SerializeGatedColor(ar, m_crMeasureNumber, kVer404);
    // A page with five empty lists is five 2-byte counts, hence 10.
    SerializeList(ar, m_arPages, 10);
}
