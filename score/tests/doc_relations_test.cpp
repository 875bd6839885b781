// Symbols that refer to each other: span links, attached symbols, chords,
// searches by kind and staff, bracket groups and pitch names.
#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <string>
#include <vector>

#include "score/quelmo_doc.h"
#include "score/testing/rich_score.h"
#include "doc_layout.h"
#include "doc_test_util.h"
#include "test_support.h"

namespace {

using qt::AddSymbolAt;
using qt::BuildLayout;

// Copies the array in order, duplicates included, so one EXPECT_EQ checks length, order and
// repeats at once and gtest can print both sides on a mismatch.
std::vector<UINT> Items(const CUIntArray& a)
{
    std::vector<UINT> v;
    for (int i = 0; i < a.GetSize(); ++i)
        v.push_back(a[i]);
    return v;
}

// Appends to m_arRefs and hands the same pointer back, so it can wrap an AddSymbolAt call and
// still let the caller set options on the result. The entries are symbol ids, not positions in the
// measure; order matters for ties, where entry 0 is the start and entry 1 the end.
CQuelmoSymbol* WithRefs(CQuelmoSymbol* p, std::initializer_list<BYTE> refs)
{
    for (BYTE r : refs)
        p->m_arRefs.Add(r);
    return p;
}

TEST(DocRelations, NoteNames)
{
    CQuelmoDoc doc;
    struct Case {
        int step, alt, length;
        const char* want;
    };
    // Each row is step, alteration, buffer length and expected text. A natural gets a blank in
    // place of the accidental, and alterations are capped at six signs, so 9 gives "F######". The
    // length counts the terminator: with 3, step 1 lowered by three keeps only "Db", and with 1
    // only the terminator fits. Rows with length -1 come out in full.
    const Case cases[] = {
        {0, 0, -1, "C "},      {5, -2, -1, "Abb"},    {3, 9, -1, "F######"}, {6, 1, -1, "B#"},
        {3, -9, -1, "Fbbbbbb"}, // flats stop at six as well
        {1, -3, 3, "Db"},      {1, -3, 1, ""},        {4, 0, 8, "G "},
        {7, 0, -1, ""},        {-1, 2, -1, ""},       // not a step
    };
    for (const Case& c : cases) {
        // Eight bytes hold the longest result exactly: one letter, six accidentals and the
        // terminator. A higher cap on accidentals would need a larger buffer here.
        char sz[8];
        // Filling the buffer first means that an expected empty string can only come from a
        // terminator the call wrote, not from leftover zeros.
        std::memset(sz, 'x', sizeof sz);
        EXPECT_EQ(doc.FormatNoteName(c.step, c.alt, sz, c.length), sz);
        EXPECT_STREQ(sz, c.want) << c.step << " " << c.alt << " " << c.length;
    }
    // With length 0 there is no room even for a terminator, so the buffer must stay untouched. A
    // null buffer is handed back as null.
    char sz[2] = {'x', 'x'};
    doc.FormatNoteName(0, 0, sz, 0);
    EXPECT_EQ(sz[0], 'x');
    EXPECT_EQ(doc.FormatNoteName(0, 0, nullptr, 8), nullptr);
}

// ---------------------------------------------------------------------------
// Span links

using Link = std::array<int, 12>;

// Flattens a link into twelve numbers: page, system, part, measure, id and kind of the start, then
// the same six for the end. The expected Link values below rely on this order.
Link AsArray(const tagSPAN_LINK& l)
{
    return {l.nPage,    l.nSystem,    l.nPart,    l.nMeasure,    l.nId,    l.nKind,
            l.nEndPage, l.nEndSystem, l.nEndPart, l.nEndMeasure, l.nEndId, l.nEndKind};
}

// The spans are edited in one document, saved, and read by a second one. The second never calls
// BuildSpanLinks before the count is checked, so its two links must come from opening the file.
TEST(DocRelations, SpanLinksAreRebuiltAfterALoad)
{
    // The rich score's spans all point past its end; four of them are made
    // to point at the span end (kind 160, id 15) one measure on.
    CQuelmoDoc made;
    quelmo::testing::BuildRichScore(*made.GetHeader(), *made.GetTune());
    made.BuildSpanLinks();
    EXPECT_EQ(made.GetSpanLinkCount(), 0);
    // These assertions pin down what the edits below take for granted about the generated score:
    // position 3 holds a slur, and position 14 holds a kind 160 symbol whose option 0, its id, is
    // 15. If the generator changes, the test stops here instead of failing later with puzzling
    // links.
    ASSERT_EQ(made.GetSymbolKind(0, 0, 0, 1, 3), quelmo::kKindSlur);
    ASSERT_EQ(made.GetSymbolKind(0, 0, 0, 0, 14), 160);
    ASSERT_EQ(made.GetSymbolOption(0, 0, 0, 0, 14, 0), 15);
    // Redirects the span at position i: option 1 takes the id of the end symbol, option 2 the
    // number of measures from the start to the end.
    auto point = [&](int p, int s, int t, int m, int i, int id, int measures) {
        made.SetSymbolOption(p, s, t, m, i, 1, BYTE(id));
        made.SetSymbolOption(p, s, t, m, i, 2, BYTE(measures));
    };
    point(0, 0, 0, 1, 3, 15, 1); // slur into the next system
    point(0, 1, 1, 1, 4, 15, 1); // tie onto the next page
    point(0, 0, 0, 0, 3, 15, 1); // within its system: no link
    point(1, 0, 0, 1, 3, 99, 1); // no such end: no link
    point(2, 1, 1, 0, 4, 15, 3); // past the score: no link
    const std::string path = plat::test::TempPath("spans.qdf");
    ASSERT_TRUE(made.OnSaveDocument(path.c_str()));

    CQuelmoDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(path.c_str()));
    ASSERT_EQ(doc.GetSpanLinkCount(), 2);
    // The slur sits in measure 1 of system 0. One measure on is measure 0 of system 1, so the end
    // half reads 0, 1, 0, 0. The fifth number is the slur's id, 4, and not its position, 3.
    EXPECT_EQ(AsArray(*doc.GetSpanLink(0)), (Link{0, 0, 0, 1, 4, 130, 0, 1, 0, 0, 15, 160}));
    // The tie starts in the last system of page 0, so one measure on leads to page 1, system 0,
    // measure 0, in the same part 1.
    EXPECT_EQ(AsArray(*doc.GetSpanLink(1)), (Link{0, 1, 1, 1, 5, 131, 1, 0, 1, 0, 15, 160}));
    // Valid indexes run from 0 to the count less one; the count itself and negative values throw.
    EXPECT_THROW(doc.GetSpanLink(2), CInvalidArgException);
    EXPECT_THROW(doc.GetSpanLink(-1), CInvalidArgException);

    // A rebuild replaces the list; an empty document has none.
    doc.SetSymbolOption(0, 0, 0, 1, 3, 2, 0);
    // Changing an option does not touch the list by itself. With a reach of 0 measures the slur
    // stays inside its own system, so the rebuild drops it and the tie moves up to index 0.
    doc.BuildSpanLinks();
    ASSERT_EQ(doc.GetSpanLinkCount(), 1);
    EXPECT_EQ(doc.GetSpanLink(0)->nKind, 131);
    doc.OnNewDocument();
    EXPECT_EQ(doc.GetSpanLinkCount(), 0);
}

// ---------------------------------------------------------------------------
// Attached symbols

struct AttachedLists {
    CUIntArray pages, systems, parts, measures, ids;
    std::vector<std::array<UINT, 5>> Rows() const
    {
        std::vector<std::array<UINT, 5>> v;
        for (int i = 0; i < ids.GetSize(); ++i)
            v.push_back({pages[i], systems[i], parts[i], measures[i], ids[i]});
        return v;
    }
};

TEST(DocRelations, SymbolsAttachedToANote)
{
    CQuelmoDoc doc;
    BuildLayout(doc);
    // In (0, 1, 1, 0): a note (id 1) with a staccato, an accidental, a grace
    // note with its own accidental, two ties, a dynamic that lists it; and a
    // tie in the last measure of the system before that ends on it.
    AddSymbolAt(doc, 0, 1, 1, 0, 4, 1, POINT{50, 0});
    // Each symbol's own id follows its kind, and the braces hold the ids it refers to. The
    // staccato, for example, has kind 57 and id 2 and belongs to note 1.
    WithRefs(AddSymbolAt(doc, 0, 1, 1, 0, 57, 2, POINT{}), {1});
    WithRefs(AddSymbolAt(doc, 0, 1, 1, 0, 26, 3, POINT{}), {1});
    WithRefs(AddSymbolAt(doc, 0, 1, 1, 0, 10, 5, POINT{}), {1});
    WithRefs(AddSymbolAt(doc, 0, 1, 1, 0, 27, 6, POINT{}), {5});
    // The dynamic lists the note too but is missing from the expected rows: a reference alone does
    // not make a symbol attached, its kind counts as well.
    WithRefs(AddSymbolAt(doc, 0, 1, 1, 0, 105, 9, POINT{}), {1});
    CQuelmoSymbol* tie = WithRefs(AddSymbolAt(doc, 0, 1, 1, 0, 131, 7, POINT{}), {1, 1});
    tie->m_byOption[2] = 1; // entry 1 names a note of the next measure
    // Option 2 is not set here, so entry 1 means note 1 of this same measure, and the tie is found
    // through its end. Tie 7 above is found through entry 0.
    WithRefs(AddSymbolAt(doc, 0, 1, 1, 0, 131, 8, POINT{}), {12, 1});
    CQuelmoSymbol* before = WithRefs(AddSymbolAt(doc, 0, 0, 1, 2, 131, 4, POINT{}), {3, 1});
    before->m_byOption[2] = 1;
    WithRefs(AddSymbolAt(doc, 0, 0, 1, 2, 131, 5, POINT{}), {3, 1}); // does not end in the next measure

    AttachedLists l;
    l.ids.Add(99); // appended to, not emptied
    l.pages.Add(99);
    l.systems.Add(99);
    l.parts.Add(99);
    l.measures.Add(99);
    EXPECT_TRUE(doc.GetAttachedSymbols(0, 1, 1, 0, 1, l.pages, l.systems, l.parts, l.measures, l.ids));
    using Row = std::array<UINT, 5>;
    // The first row is the seed added above. The grace note's accidental refers to id 5 and not to
    // the note, so it is reached only by following the grace note. The tie from the previous
    // system comes last, with its own address.
    EXPECT_EQ(l.Rows(), (std::vector<Row>{{99, 99, 99, 99, 99},
                                          {0, 1, 1, 0, 2},
                                          {0, 1, 1, 0, 3},
                                          {0, 1, 1, 0, 5},
                                          {0, 1, 1, 0, 6}, // the grace note's accidental
                                          {0, 1, 1, 0, 7},
                                          {0, 1, 1, 0, 8},
                                          {0, 0, 1, 2, 4}}));

    AttachedLists none;
    // An id that no symbol has gives TRUE with nothing added, whereas id 2, which is the staccato,
    // and a measure that does not exist give FALSE. Callers cannot read TRUE as "something was
    // found".
    EXPECT_TRUE(doc.GetAttachedSymbols(0, 1, 1, 0, 77, none.pages, none.systems, none.parts, none.measures, none.ids));
    EXPECT_TRUE(none.Rows().empty());
    EXPECT_FALSE(doc.GetAttachedSymbols(0, 1, 1, 0, 2, none.pages, none.systems, none.parts, none.measures, none.ids));
    EXPECT_FALSE(doc.GetAttachedSymbols(0, 1, 1, 5, 1, none.pages, none.systems, none.parts, none.measures, none.ids));
    EXPECT_TRUE(none.Rows().empty());

    // Grace notes of a file that refer to each other end the walk.
    WithRefs(AddSymbolAt(doc, 0, 1, 0, 0, 4, 1, POINT{}), {});
    // Symbol 2 lists the note and symbol 3, and symbol 3 lists symbol 2. The walk goes 2, 3, then
    // 2 again and must stop there; without a limit it would circle forever. The repeated 2 stays
    // in the result.
    WithRefs(AddSymbolAt(doc, 0, 1, 0, 0, 9, 2, POINT{}), {1, 3});
    WithRefs(AddSymbolAt(doc, 0, 1, 0, 0, 9, 3, POINT{}), {2});
    AttachedLists circle;
    EXPECT_TRUE(
        doc.GetAttachedSymbols(0, 1, 0, 0, 1, circle.pages, circle.systems, circle.parts, circle.measures, circle.ids));
    EXPECT_EQ(Items(circle.ids), (std::vector<UINT>{2, 3, 2}));
}

// ---------------------------------------------------------------------------
// Chords, tuplets and notes at one x

TEST(DocRelations, ChordMatesAndNotesAtOneX)
{
    CQuelmoDoc doc;
    BuildLayout(doc);
    struct Note {
        WORD kind;
        BYTE id;
        int x;
        BYTE staff, stemDown;
    };
    // The number after each row is its position in the measure, which differs from its id. Some
    // calls below take and return positions, others ids, so both must be kept in mind when a row
    // is added or moved.
    const Note notes[] = {
        {4, 1, 100, 0, 0}, // 0: the chord's note
        {5, 2, 100, 0, 0}, // 1: a mate
        {1, 3, 100, 0, 0}, // 2: stemless: a mate of any duration only
        {4, 4, 100, 1, 0}, // 3: the other staff
        {4, 5, 100, 0, 1}, // 4: stem down
        {4, 6, 120, 0, 0}, // 5: another x
        {57, 7, 100, 0, 0}, // 6: not a note
        {3, 1, 100, 0, 0}, // 7: a second symbol with id 1
    };
    for (const Note& n : notes) {
        CQuelmoSymbol* sym = AddSymbolAt(doc, 0, 0, 0, 0, n.kind, n.id, POINT{n.x, 10});
        sym->m_byOption[9] = n.staff;
        sym->m_byOption[4] = n.stemDown;
    }
    CUIntArray out;
    out.Add(42);
    // Mates share x, staff and stem direction with the given note, which is itself left out. The
    // 42 put in beforehand must vanish, since this call replaces the list. Position 7 counts
    // although it repeats id 1, because notes are told apart by position here.
    EXPECT_TRUE(doc.GetChordMates(0, 0, 0, 0, 0, out, FALSE));
    EXPECT_EQ(Items(out), (std::vector<UINT>{1, 7}));
    EXPECT_TRUE(doc.GetChordMates(0, 0, 0, 0, 0, out, TRUE));
    EXPECT_EQ(Items(out), (std::vector<UINT>{1, 2, 7}));
    // A note alone at its x gives FALSE and an emptied list, the same return value as for a symbol
    // that is no note or a position past the end.
    EXPECT_FALSE(doc.GetChordMates(0, 0, 0, 0, 5, out, TRUE));
    EXPECT_TRUE(out.IsEmpty());
    EXPECT_FALSE(doc.GetChordMates(0, 0, 0, 0, 6, out, TRUE));
    EXPECT_FALSE(doc.GetChordMates(0, 0, 0, 0, 9, out, TRUE));
    EXPECT_FALSE(doc.GetChordMates(0, 0, 0, 7, 0, out, TRUE));

    // By id: of the two notes with id 1 the last decides (and is left out).
    EXPECT_TRUE(doc.GetChordMateIds(0, 0, 0, 0, 1, out, FALSE));
    // Position 7 is the reference here, so the 1 in the result is the note at position 0, which
    // carries the same id.
    EXPECT_EQ(Items(out), (std::vector<UINT>{1, 2}));
    EXPECT_TRUE(doc.GetChordMateIds(0, 0, 0, 0, 1, out, TRUE));
    EXPECT_EQ(Items(out), (std::vector<UINT>{1, 2, 3}));
    EXPECT_FALSE(doc.GetChordMateIds(0, 0, 0, 0, 7, out, TRUE));
    EXPECT_FALSE(doc.GetChordMateIdsOf(nullptr, 1, out, TRUE));

    // Only x matters here: the note at position 3 is on the other staff, yet it finds notes of
    // both stem directions on the first. The staccato at the same x is passed over.
    EXPECT_TRUE(doc.GetNotesAtSameX(0, 0, 0, 0, 3, out));
    EXPECT_EQ(Items(out), (std::vector<UINT>{0, 1, 2, 4, 7}));
    EXPECT_FALSE(doc.GetNotesAtSameX(0, 0, 0, 0, 5, out));
    EXPECT_FALSE(doc.GetNotesAtSameX(0, 0, 0, 0, 6, out));
    // The 4 is an id and names the note at position 3. The result holds the ids of positions 0, 1,
    // 2, 4 and 7, so id 1 appears twice.
    EXPECT_TRUE(doc.GetNoteIdsAtSameX(0, 0, 0, 0, 4, out));
    EXPECT_EQ(Items(out), (std::vector<UINT>{1, 2, 3, 5, 1}));
    EXPECT_FALSE(doc.GetNoteIdsAtSameX(0, 0, 0, 3, 4, out));

    // The first tuplet that lists the note.
    WithRefs(AddSymbolAt(doc, 0, 0, 0, 0, 23, 20, POINT{}), {9, 6});
    WithRefs(AddSymbolAt(doc, 0, 0, 0, 0, 23, 21, POINT{}), {2});
    int nTuplet = -1;
    // The note is given by position and matched by id: position 5 has id 6, which the tuplet at
    // position 8 lists. Position 1 has id 2, listed by the tuplet at position 9.
    EXPECT_TRUE(doc.FindTupletOfNote(0, 0, 0, 0, 5, &nTuplet));
    EXPECT_EQ(nTuplet, 8);
    EXPECT_TRUE(doc.FindTupletOfNote(0, 0, 0, 0, 1, &nTuplet));
    EXPECT_EQ(nTuplet, 9);
    EXPECT_FALSE(doc.FindTupletOfNote(0, 0, 0, 0, 0, &nTuplet));
    EXPECT_FALSE(doc.FindTupletOfNote(0, 0, 0, 0, 6, &nTuplet));
    EXPECT_FALSE(doc.FindTupletOfNote(0, 0, 0, 5, 0, &nTuplet));
    // The failed searches before this leave the output variable as it was.
    EXPECT_EQ(nTuplet, 9);

    // With two symbols of id 1 the first position wins here, unlike in GetChordMateIds, where the
    // last one decides.
    EXPECT_EQ(doc.FindSymbolById(0, 0, 0, 0, 1), 0);
    EXPECT_EQ(doc.FindSymbolById(0, 0, 0, 0, 21), 9);
    EXPECT_EQ(doc.FindSymbolById(0, 0, 0, 0, 22), -1);
    // Ids are stored as bytes. A search value cut down to a byte would turn 257 into 1 and wrongly
    // find position 0.
    EXPECT_EQ(doc.FindSymbolById(0, 0, 0, 0, 256 + 1), -1);
    EXPECT_EQ(doc.FindSymbolById(0, 0, 0, 9, 1), -1);
}

// ---------------------------------------------------------------------------
// Bracket groups

TEST(DocRelations, KindsShownOncePerGroup)
{
    CQuelmoDoc doc;
    doc.GetTune()->InsertPage(0)->InsertSystem(0);
    CQuelmoSystem* system = doc.GetSystem(0, 0);
    // Parts 0 to 2 form group 1 and part 3 is group 2 on its own, which makes it both the first
    // and the last part of its group.
    for (int t = 0; t < 4; ++t)
        system->InsertPart(t)->m_nGroupNumber = t < 3 ? 1 : 2;
    system->m_arParts[0]->InsertMeasure(0);
    AddSymbolAt(doc, 0, 0, 0, 0, 122, 1, POINT{});
    struct Case {
        int kind;
        std::array<BOOL, 4> shown;
    };
    // Three patterns appear: kinds shown in every part, kinds shown only in the first part of a
    // group (such as 67), and kinds shown only in the last (122 and 125). Part 3 is shown in all
    // of them.
    const Case cases[] = {
        {1, {TRUE, TRUE, TRUE, TRUE}},    {54, {TRUE, TRUE, TRUE, TRUE}},  {56, {TRUE, TRUE, TRUE, TRUE}},
        {67, {TRUE, FALSE, FALSE, TRUE}}, {124, {TRUE, FALSE, FALSE, TRUE}}, {149, {TRUE, FALSE, FALSE, TRUE}},
        {164, {TRUE, FALSE, FALSE, TRUE}}, {122, {FALSE, FALSE, TRUE, TRUE}}, {125, {FALSE, FALSE, TRUE, TRUE}},
        {103, {TRUE, TRUE, TRUE, TRUE}},
    };
    for (const Case& c : cases)
        for (int t = 0; t < 4; ++t)
            EXPECT_EQ(doc.IsKindShownInPart(0, 0, t, c.kind), c.shown[t]) << c.kind << " on part " << t;
    // Hidden parts are passed over.
    doc.SetPartHidden(0, 0, 0, TRUE);
    // With part 0 hidden, part 1 becomes the first visible part of its group and takes over kind
    // 67.
    EXPECT_TRUE(doc.IsKindShownInPart(0, 0, 1, 67));
    EXPECT_FALSE(doc.IsKindShownInPart(0, 0, 0, 67));
    EXPECT_FALSE(doc.IsSymbolShown(0, 0, 0, 0, 0));
    EXPECT_FALSE(doc.IsSymbolShown(0, 0, 0, 0, 1));
    doc.SetPartHidden(0, 0, 0, FALSE);
    // Even with the part visible again the symbol is not shown: it has kind 122, which belongs to
    // the last part of the group, part 2, and it sits in part 0.
    EXPECT_FALSE(doc.IsSymbolShown(0, 0, 0, 0, 0));
}

// ---------------------------------------------------------------------------
// Searches by kind and staff

TEST(DocRelations, SymbolsOfAMeasureByKindAndStaff)
{
    CQuelmoDoc doc;
    BuildLayout(doc);
    // Part 0 is a grand staff: y from (68 + 170) / 2 = 119 on is the lower staff.
    AddSymbolAt(doc, 0, 0, 0, 1, 4, 1, POINT{0, 20});   // 0
    AddSymbolAt(doc, 0, 0, 0, 1, 57, 2, POINT{0, 30});  // 1
    AddSymbolAt(doc, 0, 0, 0, 1, 4, 3, POINT{0, 150});  // 2: lower staff
    AddSymbolAt(doc, 0, 0, 0, 1, 67, 4, POINT{0, -40}); // 3: a tempo mark
    CUIntArray kinds;
    kinds.Add(4);
    struct Case {
        const char* name;
        const CUIntArray* kinds;
        BOOL bClass, bExclude;
        int staff;
        std::vector<UINT> want;
    };
    // Staff 0 is the upper, 1 the lower, and 2 means both. The class flag selects the kinds shown
    // once per group, here the tempo mark, without a kind list. In the last row two conditions
    // combine: the exclusion drops position 3 and the staff drops position 2.
    const Case cases[] = {
        {"every symbol", nullptr, FALSE, FALSE, 2, {0, 1, 2, 3}},
        {"notes", &kinds, FALSE, FALSE, 2, {0, 2}},
        {"no notes", &kinds, FALSE, TRUE, 2, {1, 3}},
        {"notes of the upper staff", &kinds, FALSE, FALSE, 0, {0}},
        {"of the lower staff", nullptr, FALSE, FALSE, 1, {2}},
        {"group kinds", nullptr, TRUE, FALSE, 2, {3}},
        {"no group kinds", nullptr, TRUE, TRUE, 0, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CUIntArray out;
        out.Add(77);
        const int path[4] = {0, 0, 0, 1};
        EXPECT_TRUE(doc.FindSymbolsInMeasure(out, path, c.kinds, c.bClass, c.bExclude, c.staff));
        EXPECT_EQ(Items(out), c.want);
    }
    CUIntArray out;
    const int missing[4] = {0, 0, 0, 3};
    EXPECT_FALSE(doc.FindSymbolsInMeasure(out, missing, nullptr, FALSE, FALSE, 2));
}

TEST(DocRelations, KindsAroundAMeasure)
{
    CQuelmoDoc doc;
    BuildLayout(doc);
    // Part 1 along the score: measures (0,0,0..2), (0,1,0..2), (1,0,0..2).
    AddSymbolAt(doc, 0, 0, 1, 2, 1, 1, POINT{});
    AddSymbolAt(doc, 0, 0, 1, 2, 57, 2, POINT{});
    AddSymbolAt(doc, 0, 1, 1, 0, 67, 1, POINT{});
    AddSymbolAt(doc, 0, 1, 1, 1, 4, 1, POINT{});
    CUIntArray one, four;
    one.Add(1);
    four.Add(4);
    struct Case {
        const char* name;
        std::array<int, 4> path;
        const CUIntArray* kinds;
        BOOL bClass, bInclude;
        int after, before;
        BOOL want;
        std::vector<UINT> found;
    };
    // The last two numbers before the result count measures after and before the path. Found kinds
    // come in score order, so a symbol from an earlier measure precedes one from the path's own.
    // The return value does not just say whether the list has entries: two rows expect FALSE with
    // kinds found, so set both columns separately when adding a case.
    const Case cases[] = {
        {"a note and a staccato", {0, 0, 1, 2}, &one, FALSE, TRUE, 0, 0, TRUE, {1}},
        {"exclude mode: the staccato passes", {0, 0, 1, 2}, &one, FALSE, FALSE, 0, 0, TRUE, {57}},
        {"the next system's measures", {0, 0, 1, 2}, &four, TRUE, TRUE, 2, 0, TRUE, {67, 4}},
        {"from before the score's start", {0, 0, 1, 1}, &four, TRUE, TRUE, 2, 9, TRUE, {67}},
        {"each passes one test", {0, 1, 1, 1}, &four, TRUE, FALSE, 0, 1, FALSE, {67, 4}},
        {"negative windows are the measure", {0, 1, 1, 0}, &four, TRUE, TRUE, -3, -3, FALSE, {67}},
        {"past the end", {1, 0, 1, 2}, &one, FALSE, TRUE, 5, 0, FALSE, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CUIntArray found;
        EXPECT_EQ(doc.FindSymbolKindsAround(c.path.data(), c.kinds, c.bClass, c.bInclude, 2, c.after, c.before, &found),
                  c.want);
        EXPECT_EQ(Items(found), c.found);
        // The list is optional; passing null must not change the return value.
        EXPECT_EQ(doc.FindSymbolKindsAround(c.path.data(), c.kinds, c.bClass, c.bInclude, 2, c.after, c.before, nullptr),
                  c.want);
    }
    // Nothing to test against: FALSE at once; the caller's path stays.
    const int path[4] = {0, 1, 1, 1};
    EXPECT_FALSE(doc.FindSymbolKindsAround(path, nullptr, FALSE, FALSE, 2, 3, 3, nullptr));
    EXPECT_EQ(path[1], 1);
    const int missing[4] = {0, 1, 5, 0};
    EXPECT_FALSE(doc.FindSymbolKindsAround(missing, &one, TRUE, TRUE, 2, 3, 3, nullptr));
}

TEST(DocRelations, LinkedSymbols)
{
    CQuelmoDoc doc;
    BuildLayout(doc);
    AddSymbolAt(doc, 0, 0, 0, 0, 4, 1, POINT{});                                 // 0
    WithRefs(AddSymbolAt(doc, 0, 0, 0, 0, 57, 2, POINT{}), {1});                 // 1
    WithRefs(AddSymbolAt(doc, 0, 0, 0, 0, 10, 3, POINT{}), {1})->m_byOption[11] = 4; // 2
    WithRefs(AddSymbolAt(doc, 0, 0, 0, 0, 10, 4, POINT{}), {0, 1});              // 3
    WithRefs(AddSymbolAt(doc, 0, 0, 0, 0, 4, 1, POINT{}), {1});                  // 4: the target's id
    WithRefs(AddSymbolAt(doc, 0, 0, 0, 0, 57, 5, POINT{}), {2});                 // 5
    const int path[4] = {0, 0, 0, 0};
    CUIntArray out;
    out.Add(99);
    // A symbol is linked when any of its entries holds the target's id, so position 3 counts
    // through its second entry. Position 4 lists id 1 but carries that id itself and is left out,
    // and position 5 refers only to id 2.
    EXPECT_TRUE(doc.FindLinkedSymbolsOf(out, path, 0));
    EXPECT_EQ(Items(out), (std::vector<UINT>{1, 2, 3}));

    CSymOptInfo target(doc.GetSymbol(0, 0, 0, 0, 0), nullptr);
    CQuelmoSymbol filterSymbol;
    filterSymbol.m_nKind = 10;
    filterSymbol.m_byOption[11] = 4; // byParam3 of a grace note
    CSymOptInfo filter(&filterSymbol, nullptr);
    ASSERT_EQ(filter.byParam3, 4);
    // The filter narrows the three linked symbols by kind and parameters. Both grace notes have
    // kind 10, but only the one at position 2 was given the value 4 in option 11.
    EXPECT_TRUE(doc.FindLinkedSymbols(out, path, &target, &filter));
    EXPECT_EQ(Items(out), (std::vector<UINT>{2}));
    filterSymbol.m_nKind = 57;
    // Option 11 of the filter symbol still holds 4, yet the staccato, which was never given that
    // value here, matches once the kind is 57.
    filter.Load(&filterSymbol, nullptr);
    EXPECT_TRUE(doc.FindLinkedSymbols(out, path, &target, &filter));
    EXPECT_EQ(Items(out), (std::vector<UINT>{1}));

    EXPECT_FALSE(doc.FindLinkedSymbols(out, path, nullptr, nullptr));
    EXPECT_FALSE(doc.FindLinkedSymbolsOf(out, path, 9));
    const int missing[4] = {0, 0, 0, 3};
    EXPECT_FALSE(doc.FindLinkedSymbols(out, missing, &target, nullptr));
}

} // namespace
