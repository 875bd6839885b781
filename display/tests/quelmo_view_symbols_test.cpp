// The score view's symbols: the dispatch by kind, notes and their packed
// attributes, beam groups, spanning symbols inside a system and across
// systems and pages, bar lines and lyrics.
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <tuple>
#include <utility>

#include "display/settings.h"
#include "plat/encoding.h"
#include "plat/profile.h"
#include "plat/surface.h"
#include "quelmo_view_fixture.h"

namespace {

using qvt::CTestView;
using qvt::DrawCall;
using qvt::Recording;
using Options = std::vector<std::pair<int, int>>;

// Metrics the view asks the drawing interface for come back as 100 + item,
// so that offsets built from them show.
constexpr int kInfoBase = 100;

class CSymbolSwitcher : public qvt::CRecordingSwitcher {
public:
    bool bForwardText = false;
    int GetDrawInfo(int nItem) override { return kInfoBase + nItem; }
    int DrawTextCount(CDC* pDC, CFont* pFont, LPCSTR psz, int n, RECT* pRect, UINT nFormat) override
    {
        const int r = CRecordingSwitcher::DrawTextCount(pDC, pFont, psz, n, pRect, nFormat);
        return bForwardText ? CDrawSwitcher::DrawTextCount(pDC, pFont, psz, n, pRect, nFormat) : r;
    }
    void DrawRest(int t, int x, int y) override { Record("DrawRest", {t, x, y}); }
    void DrawDot(int x, int y, int n) override { Record("DrawDot", {x, y, n}); }
    void DrawLegerLine(int x, int y, int top, int swap, int width, int shift, int small) override
    {
        Record("DrawLegerLine", {x, y, top, swap, width, shift, small});
    }
    void DrawNote(int t, int x, int y, int head, int mark, int down, int len, int beam, int side, int shift,
                  int syl) override
    {
        Record("DrawNote", {t, x, y, head, mark, down, len, beam, side, shift, syl});
    }
    void DrawSmallNote(int t, int slash, int x, int y, int down, int len, int flag, int pos, int shift) override
    {
        Record("DrawSmallNote", {t, slash, x, y, down, len, flag, pos, shift});
    }
    // A beam as its notes: x, y, stem down, stem length, beam byte, head
    // shift for each.
    static std::vector<int> Notes(const CBeamData* p)
    {
        std::vector<int> v;
        for (int i = 0; i < p->GetCount(); ++i)
            v.insert(v.end(), {p->GetX(i), p->GetY(i), int(p->m_awStemDown[i]), SHORT(p->m_awStemLength[i]),
                               int(p->m_abyBeams[i]), int(p->m_awHeadShift[i])});
        return v;
    }
    void DrawBeam(CBeamData* p) override { Record("DrawBeam", Notes(p)); }
    void DrawSmallBeam(CBeamData* p) override { Record("DrawSmallBeam", Notes(p)); }
    void DrawAbbreviation(int x, int y, int n) override { Record("DrawAbbreviation", {x, y, n}); }
    void DrawAccidental(int t, int x, int y, int s) override { Record("DrawAccidental", {t, x, y, s}); }
    void DrawStaccato(int t, int x, int y) override { Record("DrawStaccato", {t, x, y}); }
    void DrawAccent(int x, int y, int t) override { Record("DrawAccent", {x, y, t}); }
    void DrawFermata(int x, int y, int t) override { Record("DrawFermata", {x, y, t}); }
    void DrawDynamicMarks(int t, int x, int y) override { Record("DrawDynamicMarks", {t, x, y}); }
    void DrawDynamicNote(int t, int x, int y) override { Record("DrawDynamicNote", {t, x, y}); }
    void DrawLineCresc(int t, int x1, int y1, int x2, int y2, int g) override
    {
        Record("DrawLineCresc", {t, x1, y1, x2, y2, g});
    }
    void DrawCharCresc(int t, int x1, int y1, int x2, int y2, int w) override
    {
        Record("DrawCharCresc", {t, x1, y1, x2, y2, w});
    }
    void DrawOctaver(int t, int x1, int y1, int x2, int y2, int v, int l) override
    {
        Record("DrawOctaver", {t, x1, y1, x2, y2, v, l});
    }
    POINT* DrawTrill(POINT* p, int n, int x1, int y1, int x2, int y2, int a, int d) override
    {
        Record("DrawTrill", {n, x1, y1, x2, y2, a, d});
        *p = POINT{x1, y1};
        return p;
    }
    void DrawTurnMordent(int t, int x, int y, int f, int a, int b) override
    {
        Record("DrawTurnMordent", {t, x, y, f, a, b});
    }
    void DrawTremoloSpan(int x1, int y1, int x2, int y2, int n) override
    {
        Record("DrawTremoloSpan", {x1, y1, x2, y2, n});
    }
    void DrawTremolo(int x, int y, int s, int n) override { Record("DrawTremolo", {x, y, s, n}); }
    void DrawPedalSenza(int t, int x, int y) override { Record("DrawPedalSenza", {t, x, y}); }
    void DrawRepeatSignature(int t, int x, int y, int n) override { Record("DrawRepeatSignature", {t, x, y, n}); }
    // The numbers come after the other arguments.
    void DrawRepeatParenthesisNumbers(int x1, int y1, int x2, int y2, const int* p, int n, int t, int s) override
    {
        std::vector<int> v{x1, y1, x2, y2, t, s};
        v.insert(v.end(), p, p + n);
        Record("DrawRepeatParenthesisNumbers", v);
    }
    void DrawTempo(int i, int x, int y) override { Record("DrawTempo", {i, x, y}); }
    void DrawMetronome(int x, int y, int i, int v, int w) override { Record("DrawMetronome", {x, y, i, v, w}); }
    void DrawTuplet(int x1, int y1, int x2, int y2, int n, int t) override
    {
        Record("DrawTuplet", {x1, y1, x2, y2, n, t});
    }
    void DrawLongRest(int x1, int y1, int x2, int y2, int n) override { Record("DrawLongRest", {x1, y1, x2, y2, n}); }
    void DrawSlurTie(int x1, int y1, int x2, int y2, int h) override
    {
        Record("DrawSlurTie", {x1, y1, x2, y2, h});
        CDrawSwitcher::DrawSlurTie(x1, y1, x2, y2, h);
    }
    POINT* DrawArpeggioSpan(POINT* p, int x1, int y1, int x2, int y2, int a) override
    {
        Record("DrawArpeggioSpan", {x1, y1, x2, y2, a});
        *p = POINT{x1, y1};
        return p;
    }
    void DrawBreath(int x, int y, int t) override { Record("DrawBreath", {x, y, t}); }
    void DrawEndMark(int t, int x, int y) override { Record("DrawEndMark", {t, x, y}); }
    void DrawInstrumentMark(int x, int y, LPCSTR psz, const LOGFONT* lf) override
    {
        Record("DrawInstrumentMark", {x, y, int(lf->lfHeight)}, psz ? psz : "");
    }
    void DrawFingering(int x, int y, const CByteArray* p) override
    {
        std::vector<int> v{x, y};
        for (int i = 0; i < p->GetSize(); ++i)
            v.push_back(p->GetAt(i));
        Record("DrawFingering", v);
    }
};

class CSymbolsView : public CTestView {
public:
    CSymbolsView()
    {
        auto sw = std::make_unique<CSymbolSwitcher>();
        sw->inHiddenPass = [this] { return bool(m_bHiddenPass); };
        m_pDrawSwitcher = std::move(sw);
    }
    using CQuelmoView::m_arPendingBeams;
    using CQuelmoView::m_arSpanPieces;
    using CQuelmoView::SpanPiece;
};

quelmo::testing::RichScoreShape Shape(int nPages, int nSystems, int nMeasures)
{
    quelmo::testing::RichScoreShape shape;
    shape.nPages = nPages;
    shape.nSystemsPerPage = nSystems;
    shape.nPartsPerSystem = 2;
    shape.nMeasuresPerPart = nMeasures;
    shape.nSymbolsPerMeasure = 0;
    shape.bDecodedPictures = false;
    return shape;
}

CQuelmoMeasure& M(CQuelmoTune& t, int p, int s, int part, int m)
{
    return *t.m_arPages[p]->m_arSystems[s]->m_arParts[part]->m_arMeasures[m];
}

CQuelmoSymbol& Add(CQuelmoMeasure& m, WORD kind, POINT p0, POINT p1 = {}, Options options = {})
{
    CQuelmoSymbol* s = m.InsertSymbol(m.m_arSymbols.GetSize());
    s->m_nKind = kind;
    s->SetPosition(0, p0.x, p0.y);
    s->SetPosition(1, p1.x, p1.y);
    s->m_byOption[0] = BYTE(m.FindFreeSymbolId());
    for (auto [i, v] : options)
        s->m_byOption[i] = BYTE(v);
    return *s;
}

// A spanning symbol from measure a to measure b of the same part: the start
// names its end and the end its start, with the measures between.
void AddSpan(CQuelmoMeasure& a, CQuelmoMeasure& b, int nDistance, WORD kind, POINT p0, POINT p1, Options options = {})
{
    CQuelmoSymbol& start = Add(a, kind, p0, p1, options);
    CQuelmoSymbol& end = Add(b, 159, p1, {}, {{1, start.m_byOption[0]}, {2, nDistance}});
    start.m_byOption[1] = end.m_byOption[0];
    start.m_byOption[2] = BYTE(nDistance);
}

// Both parts visible and active, no lyrics: the scores of these tests, with
// the test's own symbols.
qvt::ScoreEdit Plain(std::function<void(CQuelmoTune&)> edit = {}, bool bLyrics = false)
{
    return [=](CQuelmoHeader&, CQuelmoTune& t) {
        for (int p = 0; p < t.m_arPages.GetSize(); ++p)
            for (int s = 0; s < t.m_arPages[p]->m_arSystems.GetSize(); ++s)
                for (int q = 0; q < t.m_arPages[p]->m_arSystems[s]->m_arParts.GetSize(); ++q) {
                    CQuelmoPart* pPart = t.m_arPages[p]->m_arSystems[s]->m_arParts[q];
                    pPart->m_byFlags = 1;
                    pPart->m_bActive = TRUE;
                    for (int m = 0; m < pPart->m_arMeasures.GetSize() && !bLyrics; ++m)
                        pPart->m_arMeasures[m]->m_arLyrics.RemoveAll();
                }
        if (edit)
            edit(t);
    };
}

std::vector<int> Args(std::initializer_list<int> v) { return v; }

class QuelmoViewSymbols : public qvt::ViewTest {
protected:
    CSymbolsView* View(int cx = 900, int cy = 700) { return static_cast<CSymbolsView*>(MakeView(cx, cy, new CSymbolsView)); }

    // A measure's origin in the view.
    POINT Origin(CQuelmoView* pView, int p, int s, int t, int m)
    {
        POINT o{};
        EXPECT_TRUE(m_doc->GetMeasureOrigin(p, s, t, m, &o));
        pView->PagePointsToView(p, &o, 1);
        return o;
    }
    // The symbol on its own, with the calls it made.
    std::vector<DrawCall> DrawOne(CSymbolsView* pView, int p, int s, int t, int m, int i, BOOL* pDrawn = nullptr)
    {
        Recording rec(pView);
        pView->Sw().calls.clear();
        const BOOL b = pView->DrawSymbolInColor(&rec.dc, p, s, t, m, i, 0);
        if (pDrawn)
            *pDrawn = b;
        std::vector<DrawCall> calls;
        for (const DrawCall& c : pView->Sw().calls)
            if (c.op != "Create")
                calls.push_back(c);
        return calls;
    }
    std::vector<DrawCall> Paint(CSymbolsView* pView)
    {
        Recording rec(pView);
        pView->Sw().calls.clear();
        pView->OnDraw(&rec.dc);
        return pView->Sw().calls;
    }
};

TEST_F(QuelmoViewSymbols, DecodersByTable)
{
    Open(Plain(), Shape(1, 1, 1));
    CSymbolsView* pView = View();
    struct Case {
        int t, a, b;
        int want[6]; // head style, stem mark, stem down, beam mode, head side, head shift
    } cases[] = {
        {0, 0, 0, {0, 0, 0, 0, 0, 0}},
        {3, 1, 0, {3, 0, 1, 0, 2, 0}},  // wide head: head side 2 whatever the stem bits
        {4, 2, 0, {1, 0, 0, 2, 2, 0}},
        {5, 3, 0, {2, 0, 1, 2, 1, 0}},  // stem bits 2 and 3: no stem, head on the other side
        {6, 8 + 1, 0, {4, 1, 1, 0, 0, 0}},
        {7, 16 + 10, 0, {0, 3, 0, 2, 1, 0}},
        {0, 0, 0x10, {0, 0, 0, 0, 0, 3}}, // high nibble: half shifts, only for the plain head
        {0, 0, 0x20, {0, 0, 0, 0, 0, 4}},
        {0, 0, 0x30, {0, 0, 0, 0, 0, 0}},
        {3, 0, 0x12, {3, 0, 0, 0, 2, 0}},
        {0, 0, 0x01, {0, 0, 0, 0, 0, 1}}, // low nibble: whole shifts
        {4, 0, 0x02, {1, 0, 0, 0, 2, 2}},
        {0, 0, 0x03, {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        int v[6] = {-1, -1, -1, -1, -1, -1};
        pView->DecodeNoteAttributes(c.t, c.a, c.b, v);
        EXPECT_EQ(std::vector<int>(v, v + 6), std::vector<int>(c.want, c.want + 6))
            << "t " << c.t << " a " << c.a << " b " << c.b;
    }
    const std::pair<int, int> variants[] = {
        {1, 0},    {8, 7},    {9, 0},    {13, 4},  {21, 7},   {25, 0},  {29, 4},   {30, 0},  {36, 0},
        {37, 1},   {43, 1},   {44, 2},   {50, 2},  {51, 0},   {53, 2},  {56, 2},   {60, 3},  {61, 0},
        {67, 0},   {101, 34}, {102, 0},  {112, 9}, {117, 0},  {118, 1}, {119, 0},  {120, 1}, {121, 2},
        {127, 5},  {128, 0},  {133, 1},  {137, 2}, {141, 1},  {151, 1}, {158, 6},  {159, 0}, {0, 0},
    };
    for (auto [kind, want] : variants)
        EXPECT_EQ(pView->GetSymbolVariant(kind), want) << "kind " << kind;
}

// One symbol of each family in measure 1 of part 0 (a grand staff whose
// measure clefs are C on step 4 and F clef variant on step 7), drawn alone.
TEST_F(QuelmoViewSymbols, EachKindReachesItsDrawing)
{
    struct Case {
        WORD kind;
        POINT p0, p1;
        Options options;
        const char* op; // nullptr: nothing drawn
        std::function<std::vector<int>(POINT, POINT)> want;
    };
    const int s = 47 / 8; // staff step of the default staff
    const std::vector<Case> cases = {
        {14, {10, 5}, {}, {{1, 1}}, "DrawDot", [=](POINT a, POINT) { return Args({a.x + 106, a.y + s, 1}); }},
        {15, {10, 5}, {}, {{1, 2}}, "DrawDot", [=](POINT a, POINT) { return Args({a.x + 106, a.y + s / 2, 2}); }},
        {16, {10, 5}, {}, {{1, 1}}, "DrawDot", [=](POINT a, POINT) { return Args({a.x + 106, a.y - s / 2, 1}); }},
        {19, {10, 5}, {}, {{1, 1}}, "DrawDot", [=](POINT a, POINT) { return Args({a.x + 106, a.y - s, 1}); }},
        {20, {10, 5}, {}, {{1, 1}}, "DrawDot", [=](POINT a, POINT) { return Args({a.x + 106, a.y - 3 * s, 1}); }},
        {20, {10, 5}, {}, {}, "DrawRest", [](POINT a, POINT) { return Args({6, a.x, a.y}); }},
        {22, {5, 20}, {60, 20}, {{1, 12}}, "DrawLongRest", [](POINT a, POINT b) { return Args({a.x, a.y, b.x, b.y, 12}); }},
        {23, {5, -30}, {60, -35}, {{1, 3}, {2, 4}}, "DrawTuplet",
         [](POINT a, POINT b) { return Args({a.x, a.y, b.x, b.y, 3, 4}); }},
        {24, {20, 23}, {}, {{1, 2}}, "DrawAbbreviation", [](POINT a, POINT) { return Args({a.x, a.y, 2}); }},
        {24, {20, 23}, {}, {{1, 2}, {2, 1}}, nullptr, {}},
        {24, {20, 23}, {}, {{1, 4}, {2, 1}}, "DrawAbbreviation", [](POINT a, POINT) { return Args({a.x, a.y, 4}); }},
        {24, {20, 23}, {}, {{1, 4}}, nullptr, {}},
        {24, {20, 23}, {}, {{1, 1}, {2, 7}}, "DrawAbbreviation", [](POINT a, POINT) { return Args({a.x, a.y, 1}); }},
        {27, {3, 11}, {}, {{1, 1}}, "DrawAccidental", [](POINT a, POINT) { return Args({2, a.x, a.y, 1}); }},
        // Keys start at the clef of their staff: C clef on step 4 above,
        // code 4 (F clef, octave 1) on step 7 on the lower staff.
        {32, {-20, 0}, {}, {}, "DrawKeySignature", nullptr},
        {40, {-20, 180}, {}, {}, "DrawKeySignature", nullptr},
        {45, {-20, 0}, {}, {}, "DrawKeySignature", nullptr},
        {45, {-20, 0}, {}, {{1, 1}}, "DrawKeySignature", nullptr},
        {52, {-10, 30}, {}, {{1, 2}}, "DrawClef", [](POINT a, POINT) { return Args({1, a.x, a.y, 2, 1}); }},
        {56, {8, 20}, {}, {{1, 5}, {2, 8}}, "DrawTimeSignature", [](POINT a, POINT) { return Args({2, a.x, a.y, 5, 8}); }},
        {59, {1, 2}, {}, {}, "DrawStaccato", [](POINT a, POINT) { return Args({2, a.x, a.y}); }},
        {65, {1, 2}, {}, {{1, 1}}, "DrawAccent", [](POINT a, POINT) { return Args({a.x, a.y, 1}); }},
        {66, {1, 2}, {}, {{1, 1}}, "DrawFermata", [](POINT a, POINT) { return Args({a.x, a.y, 1}); }},
        {77, {1, -40}, {}, {}, "DrawTempo", [](POINT a, POINT) { return Args({10, a.x, a.y}); }},
        {102, {1, -40}, {}, {{1, 5}, {2, 120}, {3, 132}}, "DrawMetronome",
         [](POINT a, POINT) { return Args({a.x, a.y, 5, 120, 132}); }},
        {108, {1, 60}, {}, {}, "DrawDynamicMarks", [](POINT a, POINT) { return Args({5, a.x, a.y}); }},
        {116, {1, 60}, {}, {}, "DrawDynamicNote", [](POINT a, POINT) { return Args({3, a.x, a.y}); }},
        {124, {1, -40}, {}, {{1, 3}}, "DrawRepeatSignature", [](POINT a, POINT) { return Args({2, a.x, a.y, 3}); }},
        {126, {1, -40}, {}, {{1, 2}}, "DrawRepeatSignature", [](POINT a, POINT) { return Args({4, a.x, a.y, 2}); }},
        {136, {1, -20}, {}, {{1, 2}, {2, 3}, {3, 1}}, "DrawTurnMordent",
         [](POINT a, POINT) { return Args({1, a.x, a.y, 1, 2, 3}); }},
        {138, {-5, 0}, {-5, 40}, {{1, 1}}, "DrawArpeggioSpan", [](POINT a, POINT b) { return Args({a.x, a.y, b.x, b.y, 1}); }},
        {141, {1, 90}, {}, {}, "DrawPedalSenza", [](POINT a, POINT) { return Args({1, a.x, a.y}); }},
        {148, {1, -5}, {}, {{1, 2}}, "DrawBreath", [](POINT a, POINT) { return Args({a.x, a.y, 2}); }},
        {151, {60, 0}, {70, 0}, {}, "DrawEndMark", [](POINT a, POINT) { return Args({1, a.x, a.y}); }},
        {181, {4, 10}, {40, 12}, {{1, 2}, {2, 3}}, "DrawTremoloSpan",
         [](POINT a, POINT b) { return Args({a.x, a.y, b.x, b.y, 3}); }},
        {181, {4, 10}, {}, {{2, 3}}, "DrawTremolo", [](POINT a, POINT) { return Args({a.x, a.y, 0, 3}); }},
        // Fingers from byte 2 to the first zero, five at most.
        {182, {4, -10}, {}, {{2, 1}, {3, 2}, {4, 0}, {5, 4}}, "DrawFingering",
         [](POINT a, POINT) { return Args({a.x, a.y, 1, 2}); }},
        {182, {4, -10}, {}, {{2, 5}, {3, 4}, {4, 3}, {5, 2}, {6, 1}, {7, 5}}, "DrawFingering",
         [](POINT a, POINT) { return Args({a.x, a.y, 5, 4, 3, 2, 1}); }},
        {61, {1, 2}, {}, {}, "DrawStaccato", [](POINT a, POINT) { return Args({4, a.x, a.y}); }},
        {129, {1, 2}, {}, {}, nullptr, {}},
        {139, {1, 2}, {}, {}, nullptr, {}},
        {200, {1, 2}, {}, {}, nullptr, {}},
    };
    Open(Plain([&](CQuelmoTune& t) {
             for (const Case& c : cases)
                 Add(M(t, 0, 0, 0, 1), c.kind, c.p0, c.p1, c.options);
         }),
         Shape(1, 2, 2));
    CSymbolsView* pView = View();
    const POINT o = Origin(pView, 0, 0, 0, 1);
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << ", case " << i);
        BOOL bDrawn = FALSE;
        const std::vector<DrawCall> calls = DrawOne(pView, 0, 0, 0, 1, int(i), &bDrawn);
        if (!c.op) {
            EXPECT_FALSE(bDrawn);
            EXPECT_TRUE(calls.empty());
            continue;
        }
        EXPECT_TRUE(bDrawn);
        auto it = std::find_if(calls.begin(), calls.end(), [&](const DrawCall& d) { return d.op == c.op; });
        ASSERT_NE(it, calls.end());
        const POINT a{o.x + c.p0.x, o.y + c.p0.y}, b{o.x + c.p1.x, o.y + c.p1.y};
        if (c.want) {
            EXPECT_EQ(it->args, c.want(a, b));
        }
    }

    // The keys: sign type, start step of their staff's clef, count.
    struct Key {
        size_t index;
        int type, staff, count;
        BOOL flats;
    } keys[] = {{14, 0, 0, 3, FALSE}, {15, 1, 1, 4, TRUE}, {16, 2, 0, 2, FALSE}, {17, 3, 0, 2, TRUE}};
    for (const Key& k : keys) {
        const std::vector<DrawCall> calls = DrawOne(pView, 0, 0, 0, 1, int(k.index));
        ASSERT_EQ(calls.size(), 1u);
        const int nStart = m_doc->GetKeySignatureStartStep(m_doc->GetMeasureClef(0, 0, 0, 1, k.staff),
                                                           m_doc->GetMeasureClefPosition(0, 0, 0, 1, k.staff), k.flats);
        const POINT a{o.x + cases[k.index].p0.x, o.y + cases[k.index].p0.y};
        EXPECT_EQ(calls[0].args, Args({k.type, a.x, a.y, nStart, k.count})) << "key case " << k.index;
    }
    EXPECT_NE(m_doc->GetKeySignatureStartStep(2, 4, TRUE), m_doc->GetKeySignatureStartStep(4, 7, TRUE));

    // End and break marks stay away while end marks are hidden.
    pView->SetEndMarkHidden(TRUE);
    BOOL bDrawn = TRUE;
    EXPECT_TRUE(DrawOne(pView, 0, 0, 0, 1, 33, &bDrawn).empty());
    EXPECT_FALSE(bDrawn);
}

TEST_F(QuelmoViewSymbols, ClefsMarksOfTheGroupAndInstrumentMarksByPlace)
{
    Open(Plain([](CQuelmoTune& t) {
             for (int m : {0, 1}) {
                 Add(M(t, 0, 0, 0, m), 51, {-8, 30});
                 Add(M(t, 0, 0, 0, m), 51, {8, 30});
             }
             // Tempo words show on the first part of the group, D.C. on the
             // last; time signatures everywhere.
             for (int part : {0, 1}) {
                 Add(M(t, 0, 0, part, 0), 70, {0, -40});
                 Add(M(t, 0, 0, part, 0), 122, {0, -40});
                 Add(M(t, 0, 0, part, 0), 54, {0, 20});
             }
             Add(M(t, 0, 0, 0, 0), 180, {2, -50}, {}, {{1, 41}});
             // An accompaniment part draws none of its symbols but marks.
             t.m_arPages[0]->m_arSystems[1]->m_arParts[1]->m_byStaffKind = quelmo::kStaffAcmp;
             for (int part : {0, 1})
                 Add(M(t, 0, 1, part, 1), 105, {0, 0});
         }),
         Shape(1, 2, 2));
    CSymbolsView* pView = View();
    // Full size only left of the origin of a line's first measure.
    const int want[2][2] = {{0, 1}, {1, 1}};
    for (int m : {0, 1})
        for (int i : {0, 1}) {
            const std::vector<DrawCall> calls = DrawOne(pView, 0, 0, 0, m, i);
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].args[4], want[m][i]) << "measure " << m << " clef " << i;
        }
    auto op = [&](int s, int part, int m, int i) {
        std::vector<DrawCall> calls = DrawOne(pView, 0, s, part, m, i);
        return calls.empty() ? std::string() : calls[0].op;
    };
    EXPECT_EQ(op(0, 0, 0, 2), "DrawTempo");
    EXPECT_EQ(op(0, 0, 0, 3), "");
    EXPECT_EQ(op(0, 0, 0, 4), "DrawTimeSignature");
    EXPECT_EQ(op(0, 1, 0, 0), "");
    EXPECT_EQ(op(0, 1, 0, 1), "DrawRepeatSignature");
    EXPECT_EQ(op(0, 1, 0, 2), "DrawTimeSignature");
    EXPECT_EQ(op(1, 0, 1, 0), "DrawDynamicMarks");
    EXPECT_EQ(op(1, 1, 1, 0), "");

    // The instrument mark names the part's program in the stored font,
    // scaled from points to the score's dots (144 per inch).
    const std::vector<DrawCall> calls = DrawOne(pView, 0, 0, 0, 0, 5);
    ASSERT_EQ(calls.size(), 1u);
    CString name;
    m_doc->GetProgramName(41, name);
    EXPECT_EQ(calls[0].text, std::string(name));
    EXPECT_EQ(calls[0].args[2], 2 * m_doc->GetHeader()->m_lfInstrumentMark.lfHeight);
    EXPECT_NE(calls[0].args[2], 0);
}

TEST_F(QuelmoViewSymbols, GreySymbolsAndHiddenParts)
{
    Open(Plain([](CQuelmoTune& t) {
             Add(M(t, 0, 0, 0, 0), 66, {10, -10}).m_crColor = 0xC0C0C0;
             Add(M(t, 0, 0, 0, 0), 65, {20, -10}).m_crColor = 0x808080;
             Add(M(t, 0, 0, 0, 0), 57, {30, -10}).m_crColor = RGB(0, 0, 255);
             Add(M(t, 0, 0, 1, 0), 57, {30, -10});
             // A grey slur into the next system.
             AddSpan(M(t, 0, 0, 0, 1), M(t, 0, 1, 0, 0), 1, 130, {10, 5}, {10, 5});
             M(t, 0, 0, 0, 1).m_arSymbols[0]->m_crColor = 0x808080;
             t.m_arPages[0]->m_arSystems[0]->m_arParts[1]->m_byFlags = 3;
         }),
         Shape(1, 2, 2));
    CSymbolsView* pView = View();
    auto colours = [&](const char* op) {
        std::vector<std::pair<COLORREF, bool>> v;
        for (const DrawCall& c : pView->Sw().Of(op))
            v.push_back({c.color, c.hiddenPass});
        return v;
    };
    using V = std::vector<std::pair<COLORREF, bool>>;
    // Stored greys draw grey, other stored colours in the mark colour.
    Paint(pView);
    EXPECT_EQ(colours("DrawFermata"), (V{{0xC0C0C0, false}}));
    EXPECT_EQ(colours("DrawAccent"), (V{{0x808080, false}}));
    EXPECT_EQ(colours("DrawStaccato"), (V{{0, false}}));
    pView->RedrawSpanningSymbols(FALSE);
    ASSERT_EQ(pView->m_arSpanPieces.size(), 2u);
    EXPECT_EQ(pView->m_arSpanPieces[0].crColor, 0x808080u);

    // Grey mode leaves grey symbols out, unless they are drawn in the keep
    // colour (as a mark or by a caller).
    pView->SetGreyInactiveParts(TRUE);
    m_doc->SetSymbolMarkColor(0, 0, 0, 0, 1, pView->GetKeepColor());
    Paint(pView);
    EXPECT_TRUE(colours("DrawFermata").empty());
    EXPECT_EQ(colours("DrawAccent"), (V{{pView->GetKeepColor(), false}}));
    EXPECT_EQ(colours("DrawStaccato").size(), 1u);
    Recording rec(pView);
    pView->Sw().calls.clear();
    EXPECT_TRUE(pView->DrawSymbolInColor(&rec.dc, 0, 0, 0, 0, 0, pView->GetKeepColor()));
    EXPECT_FALSE(pView->DrawSymbolInColor(&rec.dc, 0, 0, 0, 0, 0, RGB(255, 0, 0)));
    pView->RedrawSpanningSymbols(FALSE);
    EXPECT_TRUE(pView->m_arSpanPieces.empty());
    m_doc->SetSymbolMarkColor(0, 0, 0, 1, 0, pView->GetKeepColor());
    pView->RedrawSpanningSymbols(FALSE);
    EXPECT_EQ(pView->m_arSpanPieces.size(), 2u);
    pView->SetGreyInactiveParts(FALSE);

    // The hidden part's staccato: beneath everything in the hidden colour
    // while hidden items are shown, else not at all.
    pView->SetHideHiddenItems(FALSE);
    Paint(pView);
    EXPECT_EQ(colours("DrawStaccato"), (V{{0xEFEFEF, true}, {0, false}}));
}

TEST_F(QuelmoViewSymbols, NotesDecodeTheirOptionBytes)
{
    Open(Plain([](CQuelmoTune& t) {
             CQuelmoMeasure& m = M(t, 0, 0, 0, 0);
             // A dotted quarter, wide head, stem down, stem 40 dots, shifted right.
             Add(m, 4, {30, 10}, {34, 8}, {{2, 1}, {3, 3}, {4, 1}, {5, 40}, {6, 0}, {10, 0x01}});
             // A double whole with two dots, on the lower staff of the grand staff.
             Add(m, 1, {60, 190}, {66, 190}, {{2, 2}, {9, 1}, {5, 50}});
             // An eighth in a beam group keeps its stem and loses its flag;
             // its default stem is 0xFFFF.
             Add(m, 5, {90, 5}, {}, {{5, 0xFF}, {6, 0xFF}, {7, 3}, {8, 0x01}});
             // A grace note: slash from the stem mark, its own stem length.
             Add(m, 10, {120, 5}, {}, {{4, 8 + 1}, {5, 25}, {10, 0x02}});
             t.m_arPages[0]->m_arSystems[0]->m_arParts[1]->m_byStaffKind = 3;
             Add(M(t, 0, 0, 1, 0), 3, {30, -10});
         }),
         Shape(1, 1, 1));
    CSymbolsView* pView = View();
    const POINT o = Origin(pView, 0, 0, 0, 0);
    const int D = m_doc->GetPartStaffDistance(0, 0, 0);
    const size_t nWaiting = pView->m_arPendingBeams.size(); // from the window's first paint

    std::vector<DrawCall> calls = DrawOne(pView, 0, 0, 0, 0, 0);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].op, "DrawNote");
    EXPECT_EQ(calls[0].args, Args({3, o.x + 30, o.y + 10, 3, 0, 1, 40, 0, 2, 1, 0}));
    // The dot at position 1, half a head to the left of a stem-down wide head.
    EXPECT_EQ(calls[1].args, Args({o.x + 34 - (kInfoBase + 19) / 2, o.y + 8, 1}));
    EXPECT_EQ(calls[2].args, Args({o.x + 30, o.y + 10, o.y, 1, 2, 1, 0}));

    calls = DrawOne(pView, 0, 0, 0, 0, 1);
    ASSERT_EQ(calls.size(), 3u);
    // Stemless notes pass no stem; the double whole's dots stand a quarter
    // head further; its ledger lines count from the lower staff.
    EXPECT_EQ(calls[0].args, Args({0, o.x + 60, o.y + 190, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(calls[1].args, Args({o.x + 66 + (kInfoBase + 19) / 4, o.y + 190, 2}));
    EXPECT_EQ(calls[2].args[2], o.y + D);

    calls = DrawOne(pView, 0, 0, 0, 0, 2);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].args, Args({4, o.x + 90, o.y + 5, 0, 0, 0, -1, 1, 0, 0, 0}));
    EXPECT_EQ(pView->m_arPendingBeams.size(), nWaiting); // drawn alone: no beam data

    calls = DrawOne(pView, 0, 0, 0, 0, 3);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].op, "DrawSmallNote");
    EXPECT_EQ(calls[0].args, Args({1, 1, o.x + 120, o.y + 5, 1, 25, 0, 0, 2}));
    EXPECT_EQ(calls[1].args, Args({o.x + 120, o.y + 5, o.y, 1, 0, 2, 1}));

    // No ledger lines on a rhythm staff of kind 3.
    calls = DrawOne(pView, 0, 0, 1, 0, 0);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].op, "DrawNote");
}

TEST_F(QuelmoViewSymbols, BeamGroupsCloseOnTheirLastNote)
{
    Open(Plain([](CQuelmoTune& t) {
             // Eighth, sixteenth, sixteenth in group 1; a small-note group 1
             // on its own queue between them.
             CQuelmoMeasure& m = M(t, 0, 0, 0, 0);
             Add(m, 5, {20, 10}, {}, {{7, 1}, {8, 0x01}, {5, 30}});
             Add(m, 10, {30, 12}, {}, {{7, 1}, {8, 0x01}, {4, 1}});
             Add(m, 6, {40, 12}, {}, {{7, 1}, {8, 0x12}, {5, 30}, {10, 0x20}});
             Add(m, 10, {45, 12}, {}, {{7, 1}, {8, 0x10}, {4, 1}});
             Add(m, 6, {60, 14}, {}, {{7, 1}, {8, 0x20}, {5, 30}});
             // Group 2 never closes in page 0; a group 2 on page 1 must not
             // take its notes.
             Add(M(t, 0, 1, 0, 0), 5, {20, 10}, {}, {{7, 2}, {8, 0x01}});
             Add(M(t, 0, 1, 0, 0), 5, {40, 10}, {}, {{7, 2}, {8, 0x11}});
             Add(M(t, 1, 0, 0, 0), 7, {20, 16}, {}, {{7, 2}, {8, 0x01}});
             Add(M(t, 1, 0, 0, 0), 7, {40, 16}, {}, {{7, 2}, {8, 0x10}});
         }),
         Shape(2, 2, 1));
    CSymbolsView* pView = View(900, 3000);
    const POINT o = Origin(pView, 0, 0, 0, 0);
    const POINT o1 = Origin(pView, 1, 0, 0, 0);
    const std::vector<int> wantBeam = {o.x + 20, o.y + 10, 0, 30, 0x01, 0, o.x + 40, o.y + 12, 0, 30, 0x12, 4,
                                       o.x + 60, o.y + 14, 0, 30, 0x20, 0};
    const std::vector<int> wantSmall = {o.x + 30, o.y + 12, 1, 0, 0x01, 0, o.x + 45, o.y + 12, 1, 0, 0x10, 0};
    const std::vector<int> wantPage1 = {o1.x + 20, o1.y + 16, 0, 0, 0x01, 0, o1.x + 40, o1.y + 16, 0, 0, 0x10, 0};
    for (int paint = 0; paint < 2; ++paint) {
        SCOPED_TRACE(paint);
        Paint(pView);
        const std::vector<DrawCall> beams = pView->Sw().Of("DrawBeam");
        ASSERT_EQ(beams.size(), 2u);
        EXPECT_EQ(beams[0].args, wantBeam);
        EXPECT_EQ(beams[1].args, wantPage1);
        const std::vector<DrawCall> small = pView->Sw().Of("DrawSmallBeam");
        ASSERT_EQ(small.size(), 1u);
        EXPECT_EQ(small[0].args, wantSmall);
        // Beamed notes have stems but no flags.
        for (const DrawCall& c : pView->Sw().Of("DrawNote"))
            EXPECT_EQ(c.args[7], 1);
        // Every group closed: nothing waits.
        EXPECT_EQ(pView->m_arPendingBeams.size(), 0u);
    }

    // DrawBeamGroup draws a measure's group at once in the colour given.
    Recording rec(pView);
    pView->Sw().calls.clear();
    pView->DrawBeamGroup(&rec.dc, 0, 0, 0, 0, 1, RGB(0, 0, 200));
    const std::vector<DrawCall> beams = pView->Sw().Of("DrawBeam");
    ASSERT_EQ(beams.size(), 1u);
    EXPECT_EQ(beams[0].args, wantBeam);
    EXPECT_EQ(beams[0].color, RGB(0, 0, 200));
    EXPECT_NE(pView->GetDrawSwitcher()->GetColor(), RGB(0, 0, 200));
}

TEST_F(QuelmoViewSymbols, BeamGroupWithoutItsLastNoteDrawsNoBeam)
{
    Open(Plain([](CQuelmoTune& t) {
             Add(M(t, 0, 0, 0, 0), 5, {20, 10}, {}, {{7, 4}, {8, 0x01}});
             Add(M(t, 0, 0, 0, 0), 5, {40, 10}, {}, {{7, 4}, {8, 0x11}});
         }),
         Shape(1, 1, 1));
    CSymbolsView* pView = View();
    for (int paint = 0; paint < 3; ++paint) {
        Paint(pView);
        EXPECT_TRUE(pView->Sw().Of("DrawBeam").empty());
        // The two notes wait; each paint starts the queue anew.
        EXPECT_EQ(pView->m_arPendingBeams.size(), 2u);
    }
}

TEST_F(QuelmoViewSymbols, SpansInsideASystem)
{
    Open(Plain([](CQuelmoTune& t) {
             CQuelmoMeasure& m0 = M(t, 0, 0, 0, 0);
             CQuelmoMeasure& m1 = M(t, 0, 0, 0, 1);
             CQuelmoMeasure& m2 = M(t, 0, 0, 0, 2);
             AddSpan(m0, m1, 1, 117, {10, -20}, {30, -22});
             AddSpan(m0, m1, 1, 120, {10, -20}, {30, -22});
             AddSpan(m0, m1, 1, 130, {10, 5}, {30, 8}, {{3, BYTE(int8_t(-12))}});
             AddSpan(m0, m1, 1, 133, {10, 60}, {30, 60}, {{3, 2}});
             AddSpan(m0, m1, 1, 134, {10, -30}, {30, -30}, {{3, 1}});
             // Three endings over the same bars: one bracket, numbers sorted.
             for (int n : {3, 1, 2})
                 AddSpan(m0, m2, 2, 128, {12, -45}, {40, -45}, {{3, n}, {4, 1}});
             // Ties: in its measure, into the next, and two measures on.
             AddSpan(m0, m0, 0, 131, {10, 15}, {50, 15}, {{3, 6}});
             AddSpan(m0, m1, 1, 131, {60, 15}, {5, 15}, {{3, 6}});
             AddSpan(m0, m2, 2, 131, {70, 15}, {5, 15}, {{3, 6}});
             AddSpan(m1, m2, 1, 131, {60, 15}, {5, 15}, {{3, 6}});
             Add(m1, 151, {90, 0}, {100, 0});
         }),
         Shape(1, 1, 3));
    CSymbolsView* pView = View();
    const POINT o0 = Origin(pView, 0, 0, 0, 0), o1 = Origin(pView, 0, 0, 0, 1), o2 = Origin(pView, 0, 0, 0, 2);
    // Measure 0 holds the starts in order (and the end of the tie that
    // closes in its own measure, at 9).
    auto one = [&](int m, int i) {
        std::vector<DrawCall> calls = DrawOne(pView, 0, 0, 0, m, i);
        EXPECT_EQ(calls.size(), 1u) << "symbol " << i;
        return calls.empty() ? DrawCall{} : calls[0];
    };
    EXPECT_EQ(one(0, 0).args, Args({0, o0.x + 10, o0.y - 20, o1.x + 30, o0.y - 22, 0}));
    EXPECT_EQ(one(0, 1).args, Args({1, o0.x + 10, o0.y - 20, o1.x + 30, o0.y - 20, 1}));
    EXPECT_EQ(one(0, 2).args, Args({o0.x + 10, o0.y + 5, o1.x + 30, o0.y + 8, -12}));
    EXPECT_EQ(one(0, 3).args, Args({1, o0.x + 10, o0.y + 60, o1.x + 30, o0.y + 60, 2, 1}));
    EXPECT_EQ(one(0, 4).args, Args({0, o0.x + 10, o0.y - 30, o1.x + 30, o0.y - 30, 1, 0}));
    EXPECT_EQ(one(0, 5).args, Args({o0.x + 12, o0.y - 45, o2.x + 40, o0.y - 45, 1, 1, 1, 2, 3}));
    for (int i : {6, 7, 9}) {
        BOOL bDrawn = TRUE;
        EXPECT_TRUE(DrawOne(pView, 0, 0, 0, 0, i, &bDrawn).empty());
        EXPECT_FALSE(bDrawn);
    }
    EXPECT_EQ(one(0, 8).args, Args({o0.x + 10, o0.y + 15, o0.x + 50, o0.y + 15, 6}));
    // No break mark after measure 0: one curve into the next measure.
    EXPECT_EQ(one(0, 10).args, Args({o0.x + 60, o0.y + 15, o1.x + 5, o0.y + 15, 6}));
    // Two measures on: only the part in the end measure.
    EXPECT_EQ(one(0, 11).args, Args({o2.x, o0.y + 15, o2.x + 5, o0.y + 15, 6}));
    // Across the break mark of measure 1: to its edge, and on from the next.
    const std::vector<DrawCall> calls = DrawOne(pView, 0, 0, 0, 1, 6);
    ASSERT_EQ(calls.size(), 2u);
    RECT rc{};
    m_doc->GetMeasureRect(&rc, 0, 0, 0, 1);
    pView->PageRectToView(0, &rc);
    EXPECT_EQ(calls[0].args, Args({o1.x + 60, o1.y + 15, rc.right, o1.y + 15, 6}));
    EXPECT_EQ(calls[1].args, Args({o2.x, o1.y + 15, o2.x + 5, o1.y + 15, 6}));
}

// Spans that leave their system: the start piece runs to the staff's end,
// every system between gets a middle piece, the end system an end piece
// from its first measure.
class QuelmoViewSpans : public QuelmoViewSymbols {
protected:
    // Three systems: page 0 systems 0 and 1, page 1 system 0; one measure
    // each. Part 0 is a grand staff whose staves lie 200 dots apart in the
    // last system (170 elsewhere).
    void OpenSpans(std::function<void(CQuelmoTune&)> edit)
    {
        Open(Plain([=](CQuelmoTune& t) {
                 t.m_arPages[1]->m_arSystems[0]->m_arParts[0]->m_nStaffDistance = 200;
                 edit(t);
             }),
             Shape(2, 2, 1));
    }
    struct Piece {
        int page, system, kind, x1, y1, x2, y2, piece;
        bool operator==(const Piece&) const = default;
    };
    std::vector<Piece> Pieces(CSymbolsView* pView)
    {
        std::vector<Piece> v;
        for (const CSymbolsView::SpanPiece& p : pView->m_arSpanPieces)
            v.push_back(Piece{p.nPage, p.nSystem, p.nKind, p.x1, p.y1, p.x2, p.y2, p.nPiece});
        return v;
    }
    POINT PageOrigin(int p, int s, int t, int m)
    {
        POINT o{};
        EXPECT_TRUE(m_doc->GetMeasureOrigin(p, s, t, m, &o));
        return o;
    }
    int StaffEnd(int p, int s, int t)
    {
        RECT rc{};
        m_doc->GetPartPageRect(&rc, p, s, t);
        return rc.right - m_doc->GetPartStaffRightMargin(p, s, t) - 1;
    }
};

TEST_F(QuelmoViewSpans, ATieIntoTheNextSystemIsDrawnAsTwoPieces)
{
    OpenSpans([](CQuelmoTune& t) {
        AddSpan(M(t, 0, 0, 0, 0), M(t, 0, 1, 0, 0), 1, 131, {150, 20}, {6, 22}, {{3, 7}});
    });
    CSymbolsView* pView = View(900, 3000);
    // Spans draw in their run-time mark colour.
    m_doc->SetSymbolMarkColor(0, 0, 0, 0, 0, RGB(0, 0x80, 0));
    BOOL bDrawn = TRUE;
    EXPECT_TRUE(DrawOne(pView, 0, 0, 0, 0, 0, &bDrawn).empty());
    EXPECT_FALSE(bDrawn);

    pView->RedrawSpanningSymbols(TRUE);
    const POINT a = PageOrigin(0, 0, 0, 0), b = PageOrigin(0, 1, 0, 0);
    EXPECT_EQ(Pieces(pView), (std::vector<Piece>{
                                 {0, 0, 131, a.x + 150, a.y + 20, StaffEnd(0, 0, 0), a.y + 20, 1},
                                 {0, 1, 131, b.x, b.y + 22, b.x + 6, b.y + 22, 3},
                             }));
    // Painted in the normal pass, in the tie's own colour, on the DC.
    Recording rec(pView);
    pView->Sw().calls.clear();
    pView->OnDraw(&rec.dc);
    const std::vector<DrawCall> ties = pView->Sw().Of("DrawSlurTie");
    ASSERT_EQ(ties.size(), 2u);
    EXPECT_EQ(ties[0].args, Args({a.x + 150, a.y + 20, StaffEnd(0, 0, 0), a.y + 20, 7}));
    EXPECT_EQ(ties[1].args, Args({b.x, b.y + 22, b.x + 6, b.y + 22, 7}));
    for (const DrawCall& c : ties) {
        EXPECT_FALSE(c.hiddenPass);
        EXPECT_EQ(c.color, RGB(0, 0x80, 0));
    }
    // The engine drew them: Bézier curves in that colour, the second one
    // where the next system begins (device units, half the dots at 100%).
    int nGreen = 0, nAtSystem1 = 0;
    for (const plat::DcRecord& r : rec.Records()) {
        if (r.op != plat::DcOp::Bezier || r.penColor != RGB(0, 0x80, 0))
            continue;
        ++nGreen;
        POINT p = r.pts[0];
        rec.dc.DPtoLP(&p, 1);
        if (std::abs(p.x - b.x) <= 3 && std::abs(p.y - (b.y + 22)) <= 3)
            ++nAtSystem1;
    }
    EXPECT_GT(nGreen, 0);
    EXPECT_GT(nAtSystem1, 0);
}

TEST_F(QuelmoViewSpans, HairpinsOverThreeSystemsAndPages)
{
    OpenSpans([](CQuelmoTune& t) {
        AddSpan(M(t, 0, 0, 0, 0), M(t, 1, 0, 0, 0), 2, 117, {100, 70}, {40, 72});
        AddSpan(M(t, 0, 0, 0, 0), M(t, 1, 0, 0, 0), 2, 118, {100, -30}, {40, -30});
        AddSpan(M(t, 0, 0, 0, 0), M(t, 1, 0, 0, 0), 2, 121, {100, 90}, {40, 90});
        AddSpan(M(t, 0, 0, 0, 0), M(t, 1, 0, 0, 0), 2, 134, {100, -50}, {40, -50}, {{3, 2}});
    });
    CSymbolsView* pView = View(900, 3000);
    pView->RedrawSpanningSymbols(FALSE);
    ASSERT_EQ(pView->m_arSpanPieces.size(), 12u);
    // The middle piece keeps the start's height from the system's first
    // measure (its staves lie as far apart as the start's); the end piece
    // is level with the end.
    const POINT m = PageOrigin(0, 1, 0, 0), e = PageOrigin(1, 0, 0, 0);
    const std::vector<Piece> pieces = Pieces(pView);
    EXPECT_EQ(pieces[1], (Piece{0, 1, 117, m.x, m.y + 70, StaffEnd(0, 1, 0), m.y + 70, 2}));
    EXPECT_EQ(pieces[2], (Piece{1, 0, 117, e.x, e.y + 72, e.x + 40, e.y + 72, 3}));

    // Crescendo 0, 2, 2; decrescendo 3, 3, 1; "dim." its word, then the
    // dashes alone; the trill its sign, then the line alone. Page 1 draws
    // only its own pieces.
    for (int page : {0, 1}) {
        SCOPED_TRACE(page);
        pView->Sw().calls.clear();
        Recording rec(pView);
        pView->DrawPendingSpanLines(&rec.dc, page);
        auto firstArgs = [&](const char* op) {
            std::vector<int> v;
            for (const DrawCall& c : pView->Sw().Of(op))
                v.push_back(c.args[0]);
            return v;
        };
        EXPECT_EQ(firstArgs("DrawLineCresc"), page == 0 ? Args({0, 2, 3, 3}) : Args({2, 1}));
        EXPECT_EQ(firstArgs("DrawCharCresc"), page == 0 ? Args({2, 10}) : Args({10}));
        EXPECT_EQ(firstArgs("DrawTrill"), page == 0 ? Args({0, 10}) : Args({10}));
        for (const DrawCall& c : pView->Sw().Of("DrawTrill"))
            EXPECT_EQ(c.args[5], 2); // the accidental of every piece
    }
}

TEST_F(QuelmoViewSpans, ThreeEndingsOverTheSameBarsDrawOneBracket)
{
    OpenSpans([](CQuelmoTune& t) {
        for (int n : {2, 3, 1})
            AddSpan(M(t, 0, 0, 0, 0), M(t, 0, 1, 0, 0), 1, 128, {20, -60}, {30, -60}, {{3, n}, {4, 0}});
    });
    CSymbolsView* pView = View(900, 3000);
    pView->RedrawSpanningSymbols(TRUE);
    ASSERT_EQ(pView->m_arSpanPieces.size(), 6u);
    Recording rec(pView);
    pView->Sw().calls.clear();
    pView->DrawPendingSpanLines(&rec.dc, 0);
    const std::vector<DrawCall> brackets = pView->Sw().Of("DrawRepeatParenthesisNumbers");
    ASSERT_EQ(brackets.size(), 2u);
    // The start piece with its left hook and the numbers; the end piece to
    // the end measure's right edge with its right hook (closed ending).
    const POINT a = PageOrigin(0, 0, 0, 0), b = PageOrigin(0, 1, 0, 0);
    RECT rc{};
    m_doc->GetMeasureRect(&rc, 0, 1, 0, 0);
    EXPECT_EQ(brackets[0].args, Args({a.x + 20, a.y - 60, StaffEnd(0, 0, 0), a.y - 60, 1, 1, 1, 2, 3}));
    EXPECT_EQ(brackets[1].args, Args({b.x, b.y - 60, rc.right, b.y - 60, 2, 0, 1, 2, 3}));
}

TEST_F(QuelmoViewSpans, SlursFollowTheGrandStaffIntoTheEndSystem)
{
    OpenSpans([](CQuelmoTune& t) {
        // Below the lower staff's top line (170) in a system whose staves
        // lie 200 apart, and between the staves.
        AddSpan(M(t, 0, 1, 0, 0), M(t, 1, 0, 0, 0), 1, 130, {100, 180}, {40, 215}, {{3, 20}});
        AddSpan(M(t, 0, 1, 0, 0), M(t, 1, 0, 0, 0), 1, 130, {100, 100}, {40, 130}, {{3, 20}});
    });
    CSymbolsView* pView = View(900, 3000);
    pView->RedrawSpanningSymbols(FALSE);
    const std::vector<Piece> pieces = Pieces(pView);
    ASSERT_EQ(pieces.size(), 4u);
    const POINT e = PageOrigin(1, 0, 0, 0);
    EXPECT_EQ(pieces[1], (Piece{1, 0, 130, e.x, e.y + 180 + 30, e.x + 40, e.y + 215, 3}));
    EXPECT_EQ(pieces[3], (Piece{1, 0, 130, e.x, e.y + 47 + (100 - 47) * (200 - 47) / (170 - 47), e.x + 40, e.y + 130,
                                3}));
}

TEST_F(QuelmoViewSpans, TheProfileChoosesTheMethodAndHiddenPartsGetNoPieces)
{
    OpenSpans([](CQuelmoTune& t) {
        AddSpan(M(t, 0, 0, 0, 0), M(t, 0, 1, 0, 0), 1, 131, {150, 20}, {6, 22});
        AddSpan(M(t, 0, 0, 0, 0), M(t, 1, 0, 0, 0), 2, 132, {20, -40}, {60, -40}, {{3, 1}});
        // Part 1: hidden in the middle system.
        AddSpan(M(t, 0, 0, 1, 0), M(t, 1, 0, 1, 0), 2, 130, {20, -10}, {60, -10});
        t.m_arPages[0]->m_arSystems[1]->m_arParts[1]->m_byFlags = 3;
    });
    CSymbolsView* pView = View(900, 3000);
    pView->RedrawSpanningSymbols(FALSE);
    const std::vector<Piece> byLinks = Pieces(pView);
    ASSERT_EQ(byLinks.size(), 2u + 3u + 2u);
    for (const Piece& p : byLinks)
        EXPECT_FALSE(p.kind == 130 && p.page == 0 && p.system == 1);

    // Any value but exactly "ON" scans the measures; a sound score gives
    // the same pieces.
    for (const char* value : {"on", "OFF", ""}) {
        SCOPED_TRACE(value);
        WritePrivateProfileString("Quelmo", "NewTypePSOSS", value, disp::kControlProfile);
        pView->RedrawSpanningSymbols(FALSE);
        std::vector<Piece> scanned = Pieces(pView);
        std::vector<Piece> links = byLinks;
        auto order = [](const Piece& a, const Piece& b) {
            return std::tie(a.kind, a.page, a.system, a.piece) < std::tie(b.kind, b.page, b.system, b.piece);
        };
        std::sort(scanned.begin(), scanned.end(), order);
        std::sort(links.begin(), links.end(), order);
        EXPECT_EQ(scanned, links);
    }
    // Octave lines: label and hook at the start, dashes on, hook at the end.
    Recording rec(pView);
    pView->Sw().calls.clear();
    pView->DrawPendingSpanLines(&rec.dc, 0);
    pView->DrawPendingSpanLines(&rec.dc, 1);
    std::vector<std::vector<int>> octaves;
    for (const DrawCall& c : pView->Sw().Of("DrawOctaver"))
        octaves.push_back({c.args[0], c.args[5], c.args[6]});
    EXPECT_EQ(octaves, (std::vector<std::vector<int>>{{0, 6, 1}, {10, 6, 1}, {10, 1, 1}}));

    // The scan looks only before the end mark; the span list knows more.
    pView->SetEndMark(0, 0, 0, FALSE);
    pView->RedrawSpanningSymbols(FALSE);
    EXPECT_TRUE(pView->m_arSpanPieces.empty());
    WritePrivateProfileString("Quelmo", "NewTypePSOSS", "ON", disp::kControlProfile);
    pView->RedrawSpanningSymbols(FALSE);
    EXPECT_EQ(pView->m_arSpanPieces.size(), byLinks.size());
    pView->ClearPendingSpanLines();
    EXPECT_TRUE(pView->m_arSpanPieces.empty());
}

TEST_F(QuelmoViewSpans, OtherViewsRebuildTheirQueuesWithTheirOwn)
{
    OpenSpans([](CQuelmoTune& t) { AddSpan(M(t, 0, 0, 0, 0), M(t, 0, 1, 0, 0), 1, 131, {150, 20}, {6, 22}); });
    CSymbolsView* pFirst = View(900, 3000);
    CSymbolsView* pSecond = View(600, 400);
    pFirst->RedrawSpanningSymbols(TRUE);
    EXPECT_EQ(pFirst->m_arSpanPieces.size(), 2u);
    EXPECT_EQ(pSecond->m_arSpanPieces.size(), 2u);
    pSecond->ClearPendingSpanLines();
    pFirst->RedrawSpanningSymbols(FALSE);
    EXPECT_TRUE(pSecond->m_arSpanPieces.empty());
}

TEST_F(QuelmoViewSymbols, BarLinesOfAMeasureAndTheNextAcrossSystems)
{
    Open(Plain(), Shape(1, 2, 2));
    CSymbolsView* pView = View();
    Recording rec(pView);
    pView->Sw().calls.clear();
    const int location[4] = {0, 0, 0, 1};
    pView->DrawBarLine(&rec.dc, location, RGB(200, 0, 0));
    const std::vector<DrawCall> bars = pView->Sw().Of("DrawMeasureBar");
    ASSERT_EQ(bars.size(), 2u);
    RECT rc{};
    m_doc->GetMeasureRect(&rc, 0, 0, 0, 1);
    pView->PageRectToView(0, &rc);
    const POINT next = Origin(pView, 0, 1, 0, 0);
    // The end bar (type 3) of measure 1 and the start bar of the first
    // measure of the next system (serial 2: type 2), each over both staves.
    EXPECT_EQ(bars[0].args[0], m_doc->GetMeasureBar(0, 0, 0, 1, 1));
    EXPECT_EQ(bars[0].args[1], rc.right);
    EXPECT_EQ(bars[1].args[0], 2);
    EXPECT_EQ(bars[1].args[1], next.x);
    EXPECT_EQ(bars[0].args.size(), 6u);
    for (const DrawCall& c : bars)
        EXPECT_EQ(c.color, RGB(200, 0, 0));
}

TEST_F(QuelmoViewSymbols, LyricsSitOnTheirLinesCentred)
{
    Open(Plain([](CQuelmoTune& t) { t.m_arPages[0]->m_arSystems[0]->m_arParts[1]->m_byFlags = 3; }, true),
         Shape(1, 1, 2));
    CSymbolsView* pView = View();
    std::vector<DrawCall> texts;
    auto lyrics = [&] {
        Paint(pView);
        texts.clear();
        for (const DrawCall& c : pView->Sw().Of("DrawTextCount"))
            if (c.args[4] == 0x129)
                texts.push_back(c);
        return texts.size();
    };
    // Two syllables with hyphens in each of the two measures of part 0;
    // part 1 is hidden.
    ASSERT_EQ(lyrics(), 8u);
    // Measure 0, line 0: x = 30 + part 0 + staff 30 + measure 120 + system
    // 100; y = -4 + system 300 + line bottom 200.
    const DrawCall& first = texts[0];
    EXPECT_EQ(first.text, AnsiText("あい"));
    EXPECT_EQ(first.args[3], 496);
    EXPECT_LE(std::abs((first.args[0] + first.args[2]) / 2 - 280), 1);
    EXPECT_EQ(first.args[5], int(m_doc->GetLyricColor()));
    // Its hyphen 12 dots on; line 1 ("ラ") one lower, with hyphen 13.
    EXPECT_EQ(texts[1].text, "-");
    EXPECT_LE(std::abs((texts[1].args[0] + texts[1].args[2]) / 2 - 292), 1);
    EXPECT_EQ(texts[2].text, AnsiText("ラ"));
    EXPECT_EQ(texts[2].args[3], -5 + 300 + 230);
    for (const DrawCall& c : texts)
        EXPECT_FALSE(c.hiddenPass);

    // Shown hidden items: part 1's syllables beneath, in the hidden colour.
    pView->SetHideHiddenItems(FALSE);
    ASSERT_EQ(lyrics(), 16u);
    int nHidden = 0;
    for (const DrawCall& c : texts)
        if (c.hiddenPass) {
            ++nHidden;
            EXPECT_EQ(c.args[5], 0xEFEFEF);
        }
    EXPECT_EQ(nHidden, 8);

    // Nothing after the end mark.
    pView->SetHideHiddenItems(TRUE);
    pView->SetEndMark(0, 0, 0, FALSE);
    EXPECT_EQ(lyrics(), 4u);
}

// The lyric texts reach the DC centred on their x: the recording DC shows
// where the glyphs were put, which the interface's calls do not.
TEST_F(QuelmoViewSymbols, LyricTextsAreCentredOnTheDC)
{
    Open(Plain([](CQuelmoTune& t) {
             CQuelmoLyric* l = M(t, 0, 0, 0, 0).InsertLyric(0);
             l->m_nPosX = 40;
             l->m_nPosY = 0;
             quelmo::testing::SetLyricText(*l, "Lalala");
         },
         true),
         Shape(1, 1, 2));
    CSymbolsView* pView = View();
    static_cast<CSymbolSwitcher&>(pView->Sw()).bForwardText = true;
    CDC dc;
    dc.Attach(plat::CreateRecordingDC());
    pView->OnPrepareDC(&dc);
    pView->DrawLyrics(&dc, 0);
    const plat::DcRecord* pText = nullptr;
    for (const plat::DcRecord& r : plat::GetRecords(dc))
        if (r.op == plat::DcOp::Text && r.text == "Lalala")
            pText = &r;
    ASSERT_NE(pText, nullptr);
    int nWidth = 0;
    for (int a : pText->advances)
        nWidth += a;
    // x = 40 + staff 30 + measure 120 + system 100.
    POINT want{290, 0};
    dc.LPtoDP(&want, 1);
    EXPECT_LE(std::abs(pText->pts[0].x + nWidth / 2 - want.x), 2);
    EXPECT_EQ(pText->textColor, m_doc->GetLyricColor());
}

} // namespace
