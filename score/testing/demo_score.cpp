#include "score/testing/demo_score.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace quelmo::testing {

namespace {

constexpr int H = DemoLayout::kStaffHeight;
constexpr int D = DemoLayout::kStaffDistance;
constexpr int kSystems = DemoLayout::kSystems;
constexpr int kPerSystem = DemoLayout::kMeasuresPerSystem;
constexpr int kMeasureTicks = 384; // 4/4
constexpr int kPad = H / 2;         // room at a measure's start and end

// Layout of a system, in dots: the part fills it, the staff starts after the
// brace, the lyric line lies between the staves.
constexpr int kSystemLeft = 150, kSystemRight = 1110, kSystemTop = 250, kSystemPitch = 440;
constexpr int kPartHeight = 320, kStaffLeft = 70, kStaffRightMargin = 10, kStaffTop = 90;
constexpr RECT kLyricLine{0, 160, kSystemRight - kSystemLeft, 200};

// Kinds of the notes, rests and marks used here.
enum : WORD {
    kWhole = 2, kHalf = 3, kQuarter = 4, kEighth = 5,
    kWholeRest = 15, kHalfRest = 16, kQuarterRest = 17,
    kMetronome = 102, kPiano = 106, kCrescendo = 117, kCrescendoEnd = 159,
    kSlurEnd = 166, kTieEnd = 167,
};

enum Beam { kNone, kFirst, kSecond };

// One note, chord or rest of one staff: its tick in the measure, its kind,
// the staff steps of its heads (a rest: the step it stands on), dots, its
// place in a beamed pair and the syllable sung to it.
struct Event {
    int nTick;
    WORD nKind;
    std::vector<int> steps;
    int nDots = 0;
    Beam beam = kNone;
    const char* pszLyric = nullptr;
    bool bHyphen = false;
};

// The right hand, steps of the treble staff (0 = E4, the bottom line).
const std::vector<std::vector<Event>> kMelody = {
    {{0, kQuarter, {2}, 0, kNone, "Sing"},
     {96, kQuarter, {3}, 0, kNone, "a"},
     {192, kEighth, {4}, 0, kFirst, "la"},
     {240, kEighth, {5}, 0, kSecond, "la"},
     {288, kQuarter, {6}, 0, kNone, "song"}},
    {{0, kQuarter, {6}},
     {96, kQuarter, {7}, 1, kNone, "of"},
     {240, kEighth, {6}},
     {288, kQuarter, {5}, 0, kNone, "morn", true}},
    {{0, kEighth, {4}, 0, kFirst, "ing"},
     {48, kEighth, {3}, 0, kSecond},
     {96, kEighth, {4}, 0, kFirst},
     {144, kEighth, {5}, 0, kSecond},
     {192, kHalf, {4}}},
    {{0, kQuarter, {6}}, {96, kQuarterRest, {4}}, {192, kQuarter, {4}}, {288, kQuarter, {2}}},
    {{0, kQuarter, {3}}, {96, kEighth, {4}, 0, kFirst}, {144, kEighth, {5}, 0, kSecond}, {192, kQuarter, {6}},
     {288, kQuarter, {4}}},
    {{0, kQuarter, {5}}, {96, kQuarter, {7}}, {192, kQuarter, {6}}, {288, kQuarter, {5}}},
    {{0, kQuarter, {4}}, {96, kEighth, {3}, 0, kFirst}, {144, kEighth, {4}, 0, kSecond}, {192, kQuarter, {5}},
     {288, kQuarter, {3}}},
    {{0, kQuarter, {4}}, {96, kQuarter, {3}}, {192, kQuarter, {2}}, {288, kQuarter, {1}}},
    {{0, kWhole, {2}}},
};

// The left hand, steps of the bass staff (0 = G2): G, C, D and E minor chords.
const std::vector<int> G{0, 2, 4}, C{3, 5, 7}, Dm{4, 6, 8}, Em{5, 7, 9};
const std::vector<std::vector<Event>> kBass = {
    {{0, kHalf, G}, {192, kHalf, G}},
    {{0, kHalf, C}, {192, kHalf, G}},
    {{0, kHalf, Em}, {192, kHalf, Dm}},
    {{0, kHalf, G}, {192, kHalfRest, {4}}},
    {{0, kWhole, Dm}},
    {{0, kHalf, C}, {192, kHalf, Dm}},
    {{0, kHalf, G}, {192, kHalf, C}},
    {{0, kWhole, Dm}},
    {{0, kWhole, G}},
};

LOGFONT Font(int nPoints, const char* pszFace, bool bBold = false, bool bItalic = false)
{
    LOGFONT lf{};
    lf.lfHeight = -nPoints;
    lf.lfWeight = bBold ? 700 : 400;
    lf.lfItalic = bItalic ? 1 : 0;
    std::strncpy(lf.lfFaceName, pszFace, LF_FACESIZE - 1);
    return lf;
}

void Copy(char* pField, size_t nSize, const char* psz)
{
    std::memset(pField, 0, nSize);
    std::memcpy(pField, psz, std::min(std::strlen(psz), nSize - 1));
}

// Writes one measure's symbols through the document interface.
class MeasureWriter {
public:
    MeasureWriter(CQuelmoDoc& doc, int p, int s, int m) : m_doc(doc), m_p(p), m_s(s), m_m(m) {}

    // Appends a symbol and returns its index; its id is option byte 0.
    int Add(WORD nKind, POINT p0, POINT p1, std::initializer_list<std::pair<int, int>> options,
            std::initializer_list<BYTE> refs = {})
    {
        const int i = m_doc.GetSymbolCount(m_p, m_s, 0, m_m);
        m_ok = m_ok && m_doc.InsertSymbol(m_p, m_s, 0, m_m, i);
        if (!m_ok)
            return i;
        m_doc.SetSymbolKind(m_p, m_s, 0, m_m, i, nKind);
        m_doc.SetSymbolOption(m_p, m_s, 0, m_m, i, 0, BYTE(m_nNextId++));
        m_doc.SetSymbolPosition(m_p, m_s, 0, m_m, i, 0, p0.x, p0.y);
        m_doc.SetSymbolPosition(m_p, m_s, 0, m_m, i, 1, p1.x, p1.y);
        for (auto [k, v] : options)
            m_doc.SetSymbolOption(m_p, m_s, 0, m_m, i, k, BYTE(v));
        for (BYTE r : refs)
            m_doc.AppendSymbolRef(m_p, m_s, 0, m_m, i, r);
        return i;
    }
    BYTE IdOf(int i) { return m_doc.GetSymbolOption(m_p, m_s, 0, m_m, i, 0); }
    BYTE NextId() const { return BYTE(m_nNextId); }
    bool Ok() const { return m_ok; }

private:
    CQuelmoDoc& m_doc;
    int m_p, m_s, m_m;
    int m_nNextId = 1;
    bool m_ok = true;
};

class DemoBuilder {
public:
    explicit DemoBuilder(CQuelmoDoc& doc) : m_doc(doc) {}

    bool Build()
    {
        SetUpHeaderAndTune();
        if (!m_doc.InsertPage(0))
            return false;
        AddComposerText();
        for (int s = 0; s < kSystems; ++s)
            if (!BuildSystem(s))
                return false;
        m_doc.CreateAllFonts();
        m_doc.CollectEndMarks();
        m_doc.BuildSpanLinks();
        return true;
    }

private:
    int Y(int nStep) { return m_doc.GetStaffStepY(nStep, H, 0, FALSE); }
    int Step() { return Y(0) - Y(1); }
    int HeadWidth() { return m_doc.GetDrawInfo(H, 19); }

    void SetUpHeaderAndTune()
    {
        CQuelmoHeader& h = *m_doc.GetHeader();
        Copy(h.m_szCreator, sizeof h.m_szCreator, "QDF");
        Copy(h.m_szCreatorVersion, sizeof h.m_szCreatorVersion, "demo");
        h.m_lfLyric = Font(10, "Times New Roman");
        h.m_crLyric = 0;
        h.m_lfPartName = Font(12, "Times New Roman");
        CQuelmoTune& t = *m_doc.GetTune();
        Copy(t.m_szTitle, sizeof t.m_szTitle, "Morning Song");
        t.m_rcTitle = RECT{100, 70, 1090, 150};
        t.m_lfTitle = Font(24, "Times New Roman", true);
        t.m_crTitle = 0;
        t.m_byTimeSigNum = 4;
        t.m_byTimeSigDen = 4;
        m_doc.SetTuneText(1, "Words and music: A. Composer");
        m_doc.SetTuneTextRect(1, RECT{700, 160, 1110, 200});
        const LOGFONT lf = Font(11, "Times New Roman", false, true);
        m_doc.SetTuneTextLogFont(1, &lf);
    }

    // The composer as the editor places it: a text object under the title.
    void AddComposerText()
    {
        if (!m_doc.InsertText(0, 0))
            return;
        CQuelmoText* pText = m_doc.GetTune()->m_arPages[0]->m_arTexts[0];
        pText->m_nId = 1;
        pText->m_rcText = RECT{760, 160, 1110, 200};
        pText->m_lfText = Font(11, "Times New Roman", false, true);
        pText->m_crText = 0;
        const char* psz = "Words and music: A. Composer";
        pText->SetTextSize(int(std::strlen(psz)) + 1);
        std::memcpy(pText->m_pText, psz, std::strlen(psz));
    }

    bool BuildSystem(int s)
    {
        const int p = 0;
        const int top = kSystemTop + kSystemPitch * s;
        if (!m_doc.InsertSystem(p, s) || !m_doc.InsertPart(p, s, 0))
            return false;
        m_doc.SetSystemRect(p, s, RECT{kSystemLeft, top, kSystemRight, top + kPartHeight});
        m_doc.SetPartRect(p, s, 0, RECT{0, 0, kSystemRight - kSystemLeft, kPartHeight});
        m_doc.SetPartStaffKind(p, s, 0, kStaffGrand);
        m_doc.SetPartStaffLeft(p, s, 0, kStaffLeft);
        m_doc.SetPartStaffRightMargin(p, s, 0, kStaffRightMargin);
        m_doc.SetPartStaffTop(p, s, 0, kStaffTop);
        m_doc.SetPartStaffHeight(p, s, 0, H);
        m_doc.SetPartStaffDistance(p, s, 0, D);
        m_doc.SetPartClef(p, s, 0, 0, 0); // G clef on the second line
        m_doc.SetPartClefPosition(p, s, 0, 0, 2);
        m_doc.SetPartClef(p, s, 0, 1, 1); // F clef on the fourth line
        m_doc.SetPartClefPosition(p, s, 0, 1, 6);
        m_doc.SetPartKeySignature(p, s, 0, 1);
        // Only the first system shows the time signature.
        const BYTE time[2] = {BYTE(s == 0 ? 4 : 0), BYTE(s == 0 ? 4 : 0)};
        m_doc.SetPartTimeSignature(p, s, 0, time);
        m_doc.SetPartMeasureBarMode(p, s, 0, 1);
        m_doc.SetPartActive(p, s, 0, TRUE);
        m_doc.SetPartAudible(p, s, 0, TRUE);
        m_doc.SetPartChannel(p, s, 0, 0);
        m_doc.SetPartProgram(p, s, 0, 0);
        m_doc.SetPartVolume(p, s, 0, 100);
        m_doc.SetPartGateTime(p, s, 0, 90);
        m_doc.SetPartLyricLineCount(p, s, 0, 1);
        m_doc.SetPartLyricLineRect(p, s, 0, 0, kLyricLine);
        if (s == 0 && m_doc.InsertPartName(p, s, 0, 0)) {
            m_doc.SetPartNameRect(p, s, 0, 0, RECT{-75, 165, 0, 200});
            const char* psz = "Piano";
            m_doc.SetPartNameTextSize(p, s, 0, 0, int(std::strlen(psz)) + 1);
            if (LPSTR pText = m_doc.GetPartNameText(p, s, 0, 0))
                std::memcpy(pText, psz, std::strlen(psz));
        }

        for (int m = 0; m < kPerSystem; ++m) {
            if (!m_doc.InsertMeasure(p, s, 0, m))
                return false;
            const int n = s * kPerSystem + m;
            m_doc.SetMeasureNumber(p, s, 0, m, WORD(n + 1));
            m_doc.SetMeasureBar(p, s, 0, m, 0, 0);
            m_doc.SetMeasureBar(p, s, 0, m, 1, n == kSystems * kPerSystem - 1 ? 3 : 1);
            m_doc.SetMeasureBarSetting(p, s, 0, m, 0, 1);
            m_doc.SetMeasureBarSetting(p, s, 0, m, 1, 1);
            m_doc.SetMeasureClef(p, s, 0, m, 0, 0);
            m_doc.SetMeasureClefPosition(p, s, 0, m, 0, 2);
            m_doc.SetMeasureClef(p, s, 0, m, 1, 1);
            m_doc.SetMeasureClefPosition(p, s, 0, m, 1, 6);
            m_doc.SetMeasureKeySignature(p, s, 0, m, 1);
            const BYTE measureTime[2] = {4, 4};
            m_doc.SetMeasureTimeSignature(p, s, 0, m, measureTime);
        }

        // The opening clefs, key and time take the start of the first
        // measure; the rest of the staff is shared out evenly.
        const int nHeader = std::max(m_doc.GetMeasureHeaderWidth(p, s, 0, -1),
                                     m_doc.GetPartClefWidth(p, s, 0) + m_doc.GetPartKeySignatureWidth(p, s, 0) +
                                         m_doc.GetPartTimeSignatureWidth(p, s, 0)) +
                            2 * m_doc.GetLineSpace(H);
        const int nStaffWidth = kSystemRight - kSystemLeft - kStaffLeft - kStaffRightMargin;
        // Measures get widths by what they hold: a share each for room at
        // the bars, and their notes' shares.
        double weights[kPerSystem], total = 0;
        for (int m = 0; m < kPerSystem; ++m)
            total += weights[m] = 1.0 + TotalShare(s * kPerSystem + m);
        int x = nHeader;
        for (int m = 0; m < kPerSystem; ++m) {
            const int nWidth = m == kPerSystem - 1 ? nStaffWidth - x
                                                   : int((nStaffWidth - nHeader) * weights[m] / total);
            m_doc.SetMeasureX(p, s, 0, m, SHORT(m == 0 ? 0 : x));
            if (!BuildMeasure(p, s, m, s * kPerSystem + m, m == 0 ? nHeader : 0, nWidth))
                return false;
            x += nWidth;
        }
        return true;
    }

    // Spacing: each tick where a note or rest starts gets a share of the
    // width growing with the square root of its duration, as engravers
    // space, rather than in proportion.
    static std::vector<std::pair<int, double>> Shares(int n)
    {
        std::vector<int> ticks{kMeasureTicks};
        for (const auto* pStaff : {&kMelody, &kBass})
            for (const Event& ev : (*pStaff)[size_t(n)])
                ticks.push_back(ev.nTick);
        std::sort(ticks.begin(), ticks.end());
        ticks.erase(std::unique(ticks.begin(), ticks.end()), ticks.end());
        std::vector<std::pair<int, double>> shares;
        for (size_t i = 0; i + 1 < ticks.size(); ++i)
            shares.emplace_back(ticks[i], std::sqrt(double(ticks[i + 1] - ticks[i]) / 96.0));
        return shares;
    }
    static double TotalShare(int n)
    {
        double total = 0;
        for (auto [tick, share] : Shares(n))
            total += share;
        return total;
    }
    void SpaceMeasure(int n, int nLead, int nWidth)
    {
        const double total = TotalShare(n);
        const int usable = nWidth - 2 * kPad;
        m_columns.clear();
        double at = 0;
        for (auto [tick, share] : Shares(n)) {
            m_columns.emplace_back(tick, nLead + kPad + int(at / total * usable));
            at += share;
        }
    }
    int TickX(int nTick) const
    {
        for (auto [tick, x] : m_columns)
            if (tick == nTick)
                return x;
        return 0;
    }

    // Stem down when the head farthest from the middle line lies above it.
    static bool StemDown(const std::vector<int>& steps)
    {
        const auto [lo, hi] = std::minmax_element(steps.begin(), steps.end());
        return *hi - 4 >= 4 - *lo;
    }

    struct Placed {
        int x = 0;
        int nIndex = -1; // of the head at the stem's end, or the rest
        BYTE byId = 0;
        int y = 0;       // that head's y
        bool bDown = false;
    };

    // Writes the events of one staff of one measure; returns where each went.
    std::vector<Placed> WriteStaff(MeasureWriter& w, const std::vector<Event>& events, int nStaff)
    {
        std::vector<Placed> placed;
        const int yStaff = nStaff == 1 ? D : 0;
        for (size_t e = 0; e < events.size(); ++e) {
            const Event& ev = events[e];
            Placed pl;
            pl.x = TickX(ev.nTick);
            if (ev.nKind >= 14 && ev.nKind <= 21) {
                const int y = yStaff + Y(ev.steps[0]);
                pl.nIndex = w.Add(ev.nKind, POINT{pl.x, y}, POINT{pl.x, y}, {{1, ev.nDots}, {2, nStaff}});
                pl.byId = w.IdOf(pl.nIndex);
                pl.y = y;
                placed.push_back(pl);
                continue;
            }
            // A beamed pair takes one stem direction.
            std::vector<int> stemSteps = ev.steps;
            if (ev.beam != kNone) {
                const Event& other = events[ev.beam == kFirst ? e + 1 : e - 1];
                stemSteps.insert(stemSteps.end(), other.steps.begin(), other.steps.end());
            }
            const bool bDown = StemDown(stemSteps);
            const auto [lo, hi] = std::minmax_element(ev.steps.begin(), ev.steps.end());
            const int nEndStep = bDown ? *lo : *hi; // the head the stem leaves from the far side
            const int nEndLength = m_doc.GetStemLength(ev.nKind, H, nEndStep, bDown ? 1 : 0);
            // A pair's beam group is numbered after its first note.
            const int nGroup = ev.beam == kNone ? 0 : 1 + int(ev.beam == kFirst ? e : e - 1);
            for (int step : ev.steps) {
                const int y = yStaff + Y(step);
                // Every head of a chord reaches the same stem end.
                const int nLength = nEndLength + (bDown ? Y(nEndStep) - Y(step) : Y(step) - Y(nEndStep));
                POINT dot{pl.x, y};
                if (ev.nDots > 0)
                    dot = POINT{pl.x + HeadWidth(), y - (step % 2 == 0 ? Step() : 0)};
                const int i = w.Add(ev.nKind, POINT{pl.x, y}, dot,
                                    {{1, step},
                                     {2, ev.nDots},
                                     {4, bDown ? 1 : 0},
                                     {5, nLength & 0xFF},
                                     {6, (nLength >> 8) & 0xFF},
                                     {7, nGroup},
                                     {8, ev.beam == kFirst ? 0x01 : ev.beam == kSecond ? 0x10 : 0},
                                     {9, nStaff}});
                if (step == nEndStep || pl.nIndex < 0) {
                    pl.nIndex = i;
                    pl.byId = w.IdOf(i);
                    pl.y = y;
                }
            }
            pl.bDown = bDown;
            placed.push_back(pl);
        }
        return placed;
    }

    void AddLyrics(int p, int s, int m, const std::vector<Event>& events, const std::vector<Placed>& placed)
    {
        for (size_t e = 0; e < events.size(); ++e) {
            if (!events[e].pszLyric)
                continue;
            const int i = m_doc.GetLyricCount(p, s, 0, m);
            if (!m_doc.InsertLyric(p, s, 0, m, i))
                return;
            m_doc.SetLyricPosition(p, s, 0, m, i, placed[e].x, 0);
            m_doc.SetLyricLineIndex(p, s, 0, m, i, 0);
            // The text goes into a block of its size.
            m_doc.SetLyricTextSize(p, s, 0, m, i, int(std::strlen(events[e].pszLyric)) + 1);
            m_doc.SetLyricText(p, s, 0, m, i, events[e].pszLyric);
            if (events[e].bHyphen) {
                // Halfway to the next note, or a little way on at the measure's end.
                const int next = e + 1 < placed.size() ? placed[e + 1].x : placed[e].x + 4 * HeadWidth();
                m_doc.SetLyricHyphenOffset(p, s, 0, m, i, SHORT((next - placed[e].x) / 2));
            }
        }
    }

    bool BuildMeasure(int p, int s, int m, int n, int nLead, int nWidth)
    {
        MeasureWriter w(m_doc, p, s, m);
        const int st = Step(), hw = HeadWidth();
        SpaceMeasure(n, nLead, nWidth);
        if (n == 0) {
            // Quarter = 88 at the measure's start, where it sets the tempo
            // from the first beat.
            w.Add(kMetronome, POINT{0, -2 * H / 3}, POINT{0, -2 * H / 3}, {{1, 4}, {2, 88}});
            w.Add(kPiano, POINT{TickX(0) - hw / 2, H + 5 * st / 2 + H / 4}, POINT{TickX(0), H + 3 * st}, {});
        }
        if (n == 1) {
            const int x = TickX(0), y = Y(kMelody[1][0].steps[0]) - st;
            w.Add(kTieEnd, POINT{x, y}, POINT{x, y}, {{1, m_byTieId}, {2, 1}});
        }
        const std::vector<Placed> upper = WriteStaff(w, kMelody[size_t(n)], 0);
        WriteStaff(w, kBass[size_t(n)], 1);
        AddLyrics(p, s, m, kMelody[size_t(n)], upper);

        if (n == 0) {
            // The last note ties over the bar to the first note of the next
            // measure (id 2 there: the tie's end symbol, id 1, comes first).
            const Placed& from = upper.back();
            const int y = from.y - st;
            m_byTieId = w.NextId();
            w.Add(kKindTie, POINT{from.x, y}, POINT{kPad, y}, {{1, 1}, {2, 1}, {3, BYTE(int8_t(-20))}},
                  {from.byId, 2});
        }
        if (n == 4) {
            // A slur over the beamed pair and the quarter after it.
            const Placed& a = upper[1];
            const Placed& b = upper[3];
            const BYTE byEnd = w.NextId();
            w.Add(kKindSlur, POINT{a.x, a.y - 2 * st}, POINT{b.x, b.y - 2 * st},
                  {{1, byEnd + 1}, {2, 0}, {3, BYTE(int8_t(-30))}});
            w.Add(kSlurEnd, POINT{b.x, b.y - 2 * st}, POINT{b.x, b.y - 2 * st}, {{1, byEnd}, {2, 0}});
        }
        if (n == 5) {
            // A crescendo under the measure.
            const int y = H + 3 * st;
            const int x0 = upper.front().x - hw / 2, x1 = upper.back().x + hw;
            const BYTE byStart = w.NextId();
            w.Add(kCrescendo, POINT{x0, y}, POINT{x1, y}, {{1, byStart + 1}, {2, 0}});
            w.Add(kCrescendoEnd, POINT{x1, y}, POINT{x1, y}, {{1, byStart}, {2, 0}});
        }
        if (!w.Ok())
            return false;
        m_doc.SortSymbols(p, s, 0, m);
        m_doc.CalcSymbolTimes(p, s, 0, m, TRUE, nullptr);
        return true;
    }

    CQuelmoDoc& m_doc;
    BYTE m_byTieId = 0;
    std::vector<std::pair<int, int>> m_columns; // tick, x of the measure being built
};

} // namespace

bool BuildDemoScore(CQuelmoDoc& doc)
{
    doc.DeleteContents();
    return DemoBuilder(doc).Build();
}

} // namespace quelmo::testing
