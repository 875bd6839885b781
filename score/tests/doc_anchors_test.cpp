// Page objects by id, the measures they are anchored to, note letters.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "score/quelmo_doc.h"
#include "doc_test_util.h"

namespace {

using qt::HookDoc;
using qt::HookPath;

// Page 0 with one system of two parts of two measures each.
CQuelmoPage* Build(CQuelmoDoc& doc)
{
    CQuelmoPage* page = doc.GetTune()->InsertPage(0);
    CQuelmoSystem* system = page->InsertSystem(0);
    for (int t = 0; t < 2; ++t) {
        CQuelmoPart* part = system->InsertPart(t);
        part->InsertMeasure(0);
        part->InsertMeasure(1);
    }
    return page;
}

CQuelmoMeasure* Measure(CQuelmoDoc& doc, int t, int m) { return doc.GetMeasure(0, 0, t, m); }

void Anchor(CQuelmoMeasure* m, int nType, int nId)
{
    auto a = std::make_unique<CQuelmoAnnAlias>();
    a->m_nType = nType;
    a->m_nId = nId;
    m->m_arAnnAliases.Add(std::move(a));
}

CQuelmoSymbol* AddSymbol(CQuelmoMeasure* m, WORD kind, int x, std::initializer_list<std::pair<int, int>> options)
{
    CQuelmoSymbol* s = m->InsertSymbol(m->m_arSymbols.GetSize());
    s->m_nKind = kind;
    s->SetPosition(0, x, 0);
    for (auto [i, v] : options)
        s->m_byOption[i] = BYTE(v);
    return s;
}

TEST(DocAnchors, FindPageObjectByIdSearchesTextsLinesBitmapsStampsInOrder)
{
    CQuelmoDoc doc;
    CQuelmoPage* page = Build(doc);
    page->InsertText(0)->m_nId = 1;
    page->InsertLine(0)->m_nId = 7;
    page->InsertLine(1)->m_nId = -1;
    page->InsertBitmap(0)->m_nId = 2;
    page->InsertStamp(0)->m_nId = 7;
    struct Case {
        int id;
        BOOL found;
        int type, index;
    } cases[] = {
        {1, TRUE, 0, 0},  {7, TRUE, 1, 0},  // a line and a stamp share 7: the line
        {2, TRUE, 2, 0},  {0xFFFF, TRUE, 1, 1}, // ids compare as 16-bit values
        {9, FALSE, 42, 43},
    };
    for (const Case& c : cases) {
        int type = 42, index = 43;
        EXPECT_EQ(doc.FindPageObjectById(0, c.id, &type, &index), c.found) << c.id;
        EXPECT_EQ(type, c.type) << c.id;
        EXPECT_EQ(index, c.index) << c.id;
    }
    int type = 42;
    EXPECT_FALSE(doc.FindPageObjectById(1, 1, &type, nullptr));
    EXPECT_EQ(type, 42);
}

TEST(DocAnchors, FindAnchorMeasureTakesTheFirstBySystemPartMeasure)
{
    CQuelmoDoc doc;
    Build(doc);
    Anchor(Measure(doc, 1, 0), 2, 5);
    Anchor(Measure(doc, 0, 1), 2, 5);
    Anchor(Measure(doc, 0, 0), 3, 5);
    int path[4] = {9, 9, 9, 9};
    EXPECT_TRUE(doc.FindAnchorMeasure(0, 2, 5, path));
    EXPECT_EQ(std::vector<int>(path, path + 4), (std::vector<int>{0, 0, 0, 1}));
    EXPECT_TRUE(doc.FindAnchorMeasure(0, 3, 5, nullptr));
    EXPECT_FALSE(doc.FindAnchorMeasure(0, 1, 5, path));
    EXPECT_FALSE(doc.FindAnchorMeasure(1, 2, 5, path));
    EXPECT_EQ(path[3], 1);
}

TEST(DocAnchors, DeleteAnchoredObjectsDeletesEachObjectOfItsOwnTypeAndItsAnchor)
{
    HookDoc doc;
    CQuelmoPage* page = Build(doc);
    // A text and a picture share id 4: the picture's anchor must not take the text.
    page->InsertText(0)->m_nId = 4;
    page->InsertBitmap(0)->m_nId = 4;
    page->InsertLine(0)->m_nId = 6;
    page->InsertStamp(0)->m_nId = 8;
    CQuelmoMeasure* m = Measure(doc, 1, 1);
    Anchor(m, 2, 4);
    Anchor(m, 1, 6);
    Anchor(m, 3, 8);
    Anchor(Measure(doc, 0, 0), 0, 4);
    doc.Quiet();
    const int path[4] = {0, 0, 1, 1};
    RECT rc{1, 2, 3, 4};
    EXPECT_TRUE(doc.DeleteAnchoredObjects(path, &rc));
    EXPECT_EQ(rc, RECT{});
    EXPECT_EQ(m->m_arAnnAliases.GetSize(), 0);
    EXPECT_EQ(doc.GetTextCount(0), 1);
    EXPECT_EQ(doc.GetTextId(0, 0), 4);
    EXPECT_EQ(doc.GetBitmapCount(0), 0);
    EXPECT_EQ(doc.GetLineCount(0), 0);
    EXPECT_EQ(doc.GetStampCount(0), 0);
    // Each deletion asked with the page's path, the last anchor first.
    EXPECT_EQ(doc.calls, (std::vector<HookPath>(3, HookPath{0, -1, -1, -1, -1})));
    EXPECT_TRUE(doc.IsModified());
    EXPECT_FALSE(doc.IsScoreChanged());

    const int missing[4] = {0, 0, 2, 0};
    EXPECT_FALSE(doc.DeleteAnchoredObjects(missing, nullptr));
}

TEST(DocAnchors, DeleteAnchoredObjectKeepsWhatItCannotDelete)
{
    HookDoc doc;
    CQuelmoPage* page = Build(doc);
    page->InsertStamp(0)->m_nId = 8;
    CQuelmoMeasure* m = Measure(doc, 0, 0);
    Anchor(m, 3, 8);
    Anchor(m, 0, 8); // no text with the id: a dangling anchor
    const int path[4] = {0, 0, 0, 0};

    EXPECT_FALSE(doc.DeleteAnchoredObject(path, 1, nullptr));
    EXPECT_FALSE(doc.DeleteAnchoredObject(path, 2, nullptr));
    EXPECT_FALSE(doc.DeleteAnchoredObject(path, -1, nullptr));
    EXPECT_EQ(m->m_arAnnAliases.GetSize(), 2);

    // Refused by the hook: the stamp stays and keeps its anchor.
    doc.bAllow = FALSE;
    EXPECT_FALSE(doc.DeleteAnchoredObject(path, 0, nullptr));
    EXPECT_EQ(doc.GetStampCount(0), 1);
    EXPECT_EQ(m->m_arAnnAliases.GetSize(), 2);
    doc.bAllow = TRUE;
    EXPECT_TRUE(doc.DeleteAnchoredObject(path, 0, nullptr));
    EXPECT_EQ(doc.GetStampCount(0), 0);
    ASSERT_EQ(m->m_arAnnAliases.GetSize(), 1);
    EXPECT_EQ(m->m_arAnnAliases[0]->m_nType, 0);
}

TEST(DocAnchors, DeletingAPartTakesItsAnchoredObjects)
{
    CQuelmoDoc doc;
    CQuelmoPage* page = Build(doc);
    page->InsertText(0)->m_nId = 3;
    page->InsertText(1)->m_nId = 5;
    Anchor(Measure(doc, 1, 1), 0, 5);
    EXPECT_TRUE(doc.DeletePart(0, 0, 1));
    ASSERT_EQ(doc.GetTextCount(0), 1);
    EXPECT_EQ(doc.GetTextId(0, 0), 3);
}

TEST(DocLetters, StepsOfTheClefsPlainAndRelative)
{
    CQuelmoDoc doc;
    Build(doc);
    CQuelmoMeasure* m = Measure(doc, 0, 0);
    const int path[4] = {0, 0, 0, 0};
    struct Case {
        int clef, position, key, step;
        BOOL relative;
        int letter;
    } cases[] = {
        {0, 2, 0, 2, FALSE, 5},   // G clef: the G line
        {0, 2, 0, -3, FALSE, 7},  // B below the staff
        {0, 2, 0, 10, FALSE, 6},  // A on the first ledger line above
        {1, 6, 0, 6, FALSE, 4},   // F clef: the F line
        {2, 4, 0, 4, FALSE, 1},   // C clef on the middle line
        {5, 6, 0, 6, FALSE, 1},   // C clef of another octave, on the fourth line
        {3, 2, 0, 2, FALSE, 5},   // an octave G clef names the same letters
        {0, 2, 2, -1, TRUE, 1},   // two sharps: D is the tonic
        {0, 2, -1, 1, TRUE, 1},   // one flat: F
        {0, 2, 2, -1, FALSE, 2},
        {0, 2, 7, -128, TRUE, 1}, // extreme steps and keys still give 1..7
        {2, -128, -7, 127, TRUE, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.clef << "/" << c.position << " key " << c.key << " step " << c.step);
        m->m_byClef[0] = BYTE(c.clef);
        m->m_byClefPosition[0] = BYTE(c.position);
        m->m_nKeySignature = c.key;
        EXPECT_EQ(doc.GetNoteLetterAtStep(path, 0, 0, 0, c.step, c.relative), c.letter);
        m->DeleteAllSymbols();
        AddSymbol(m, 3, 10, {{1, c.step}, {9, 0}});
        EXPECT_EQ(doc.GetSymbolNoteLetter(path, 0, c.relative), c.letter);
    }
}

TEST(DocLetters, ClefChangesOfTheSameStaffBeforeTheNote)
{
    CQuelmoDoc doc;
    Build(doc);
    CQuelmoMeasure* m = Measure(doc, 0, 0);
    const int path[4] = {0, 0, 0, 0};
    m->m_byClef[0] = 0;
    m->m_byClefPosition[0] = 2;
    m->m_byClef[1] = 1;
    m->m_byClefPosition[1] = 6;
    AddSymbol(m, 15, 0, {});                      // 0 whole rest at the left edge
    AddSymbol(m, 52, 20, {{3, 0}, {2, 6}});        // 1 F clef on staff 0
    AddSymbol(m, 53, 30, {{3, 1}, {2, 4}});        // 2 C clef on staff 1
    AddSymbol(m, 3, 40, {{1, 6}, {9, 0}});         // 3 note on the F line of staff 0
    AddSymbol(m, 3, 40, {{1, 6}, {9, 1}});         // 4 staff 1, C clef on step 4: E
    AddSymbol(m, 51, 50, {{3, 0}, {2, 2}});        // 5 back to the G clef
    AddSymbol(m, 3, 60, {{1, 6}, {9, 0}});         // 6 D

    EXPECT_EQ(doc.GetSymbolNoteLetter(path, 3, FALSE), 4);
    EXPECT_EQ(doc.GetSymbolNoteLetter(path, 4, FALSE), 3);
    EXPECT_EQ(doc.GetSymbolNoteLetter(path, 6, FALSE), 2);
    EXPECT_EQ(doc.GetSymbolNoteLetter(path, 7, FALSE), 0);

    struct Case {
        int x, staff, letter;
    } cases[] = {
        {0, 0, 2},   // left of every symbol (the whole rest does not stop the walk): G clef, D
        {25, 0, 4},  // after the F clef
        {55, 0, 2},  // after the change back: the last change in force
        {25, 1, 4},  // staff 1 ignores staff 0's changes: its F clef
        {35, 1, 3},  // its own C clef
    };
    for (const Case& c : cases)
        EXPECT_EQ(doc.GetNoteLetterAtStep(path, c.x, 0, c.staff, 6, FALSE), c.letter) << c.x << " " << c.staff;
}

TEST(DocLetters, NoLettersOnRhythmAndAccompanimentPartsOrMissingMeasures)
{
    CQuelmoDoc doc;
    Build(doc);
    AddSymbol(Measure(doc, 0, 0), 3, 10, {{1, 2}});
    const int path[4] = {0, 0, 0, 0};
    for (BYTE kind : {2, 3, 4}) {
        doc.GetPart(0, 0, 0)->m_byStaffKind = kind;
        EXPECT_EQ(doc.GetSymbolNoteLetter(path, 0, FALSE), 0) << int(kind);
        EXPECT_EQ(doc.GetNoteLetterAtStep(path, 0, 0, 0, 2, FALSE), 0) << int(kind);
        EXPECT_EQ(doc.GetNoteLetterAtY(path, 0, 0, 0, FALSE), 0) << int(kind);
    }
    const int missing[4] = {0, 0, 0, 5};
    EXPECT_EQ(doc.GetNoteLetterAtStep(missing, 0, 0, 0, 2, FALSE), 0);
    EXPECT_EQ(doc.GetNoteLetterAtY(missing, 0, 10, 0, FALSE), 0);
}

TEST(DocLetters, LetterAtYOnTheStaff)
{
    CQuelmoDoc doc;
    Build(doc);
    CQuelmoPart* part = doc.GetPart(0, 0, 0);
    part->m_byStaffKind = 0;
    part->m_nStaffHeight = 68;
    Measure(doc, 0, 0)->m_byClef[0] = 0;
    const int path[4] = {0, 0, 0, 0};
    // Lines at 0, 17, 34, 51, 68: the top line F, the G line at 51, the
    // upper half of the space below it F, the lower half the E line.
    EXPECT_EQ(doc.GetNoteLetterAtY(path, 0, 1, 0, FALSE), 4);
    EXPECT_EQ(doc.GetNoteLetterAtY(path, 0, 52, 0, FALSE), 5);
    EXPECT_EQ(doc.GetNoteLetterAtY(path, 0, 60, 0, FALSE), 4);
    EXPECT_EQ(doc.GetNoteLetterAtY(path, 0, 61, 0, FALSE), 3);
}

} // namespace
