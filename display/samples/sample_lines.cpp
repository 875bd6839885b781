// The sample lines: a small score view's worth of layout, in staff spaces.
#include "display/samples/sample_lines.h"

#include <algorithm>
#include <vector>

#include "plat/surface.h"

namespace disp::sample {
namespace {

// Note and rest types of the engine.
enum Value { Whole = 1, Half, Quarter, Eighth, Sixteenth, ThirtySecond, SixtyFourth };
enum Accidental { NoAccidental = -1, Sharp = 0, Flat, Natural, DoubleSharp, DoubleFlat };

struct Staff {
    int top;
    int H;
    // Staff steps: 0 the bottom line, 8 the top line, one step half a space.
    int Y(int step) const { return top + (8 - step) * H / 8; }
};

// A left-to-right cursor over one system of one or two staves.
class Line {
public:
    Line(CDrawSwitcher& sw, int x, int H) : m_sw(sw), m_x(x), m_sp(H / 4) {}

    int X() const { return m_x; }
    void Skip(int quarters) { m_x += quarters * m_sp / 4; }

    void Clef(const Staff& s, int type, int step, int octave = 0)
    {
        m_sw.DrawClef(type, m_x + 6 * m_sp / 4, s.Y(step), octave, 0);
    }
    void Key(const Staff& s, int type, int step, int count)
    {
        m_sw.DrawKeySignature(type, m_x + 2 * m_sp / 4, s.Y(step), step, count);
    }
    void Time(const Staff& s, int type, int num, int den) { m_sw.DrawTimeSignature(type, m_x + m_sp, s.Y(4), num, den); }

    // A note at the cursor, its stem by the usual rule (down from the middle
    // line up), with its accidental, dots and ledger lines.
    void Note(const Staff& s, Value v, int step, Accidental acc = NoAccidental, int dots = 0, int headSide = 0,
              int beamMode = 0)
    {
        const int x = m_x, y = s.Y(step);
        const bool down = step >= 4;
        if (acc != NoAccidental)
            m_sw.DrawAccidental(acc, x - 7 * m_sp / 4, y, 0);
        m_sw.DrawNote(v, x, y, 0, 0, down, -1, beamMode, headSide, 0, 0);
        if (dots)
            m_sw.DrawDot(x + 6 * m_sp / 4, s.Y(step | 1), dots); // a dot on a line goes to the space above
        m_sw.DrawLegerLine(x, y, s.top, down, 0, 0, 0);
    }
    // Rests stand on the middle line; the whole rest hangs from the fourth.
    void Rest(const Staff& s, Value v) { m_sw.DrawRest(v, m_x, s.Y(v == Whole ? 6 : 4)); }
    void Grace(const Staff& s, int step)
    {
        m_sw.DrawSmallNote(1, 1, m_x, s.Y(step), 0, -1, 0, 0, 0);
        m_sw.DrawLegerLine(m_x, s.Y(step), s.top, 0, 0, 0, 1);
    }
    void Bar(int type, const std::vector<Staff>& staves)
    {
        CWordArray tops, heights, connections;
        for (size_t i = 0; i < staves.size(); ++i) {
            tops.Add(WORD(staves[i].top));
            heights.Add(WORD(staves[i].H));
            connections.Add(i + 1 < staves.size() ? 5 : 0); // one bar line through the system
        }
        // Start repeats stand after the bar position, the others before it.
        m_sw.DrawMeasureBar(type, type == 4 ? m_x - m_sp : m_x, &tops, &heights, &connections, nullptr);
    }
    void Staves(const std::vector<Staff>& staves, int x0)
    {
        for (const Staff& s : staves)
            m_sw.DrawStaff(x0, m_x, s.top, 0);
    }

private:
    CDrawSwitcher& m_sw;
    int m_x;
    int m_sp;
};

// One symbol of a staff and the room after it, in quarters of a staff space.
struct Event {
    enum What { Note, Rest, Grace, Bar } what;
    int value; // note or rest value, bar type
    int step;
    Accidental acc;
    int dots;
    int advance;
};

void Play(Line& l, const Staff& s, std::initializer_list<Event> events)
{
    for (const Event& e : events) {
        switch (e.what) {
        case Event::Note: l.Note(s, Value(e.value), e.step, e.acc, e.dots); break;
        case Event::Rest: l.Rest(s, Value(e.value)); break;
        case Event::Grace: l.Grace(s, e.step); break;
        case Event::Bar: l.Bar(e.value, {s}); break;
        }
        l.Skip(e.advance);
    }
}

constexpr Accidental None = NoAccidental;

void TrebleInD(Line& l, const Staff& s)
{
    l.Skip(2);
    l.Clef(s, 0, 2);
    l.Skip(14);
    l.Key(s, 0, 8, 2);
    l.Skip(12);
    l.Time(s, 2, 4, 4);
    l.Skip(16);
    Play(l, s,
         {
             // | C4 (natural, ledger line) E4 G4 B4 |
             {Event::Note, Quarter, -2, Natural, 0, 16},
             {Event::Note, Eighth, 0, None, 0, 12},
             {Event::Note, Eighth, 2, None, 0, 12},
             {Event::Note, Half, 4, None, 0, 22},
             {Event::Bar, 1, 0, None, 0, 10},
             // | D5. C5 (natural) rest A5 (ledger line) ||
             {Event::Note, Quarter, 6, None, 1, 20},
             {Event::Note, Eighth, 5, Natural, 0, 12},
             {Event::Rest, Quarter, 0, None, 0, 14},
             {Event::Note, Quarter, 10, None, 0, 14},
             {Event::Bar, 2, 0, None, 0, 10},
             // | E5 D5 C#5 B4 (16ths) rest F#4 half rest |]
             {Event::Note, Sixteenth, 7, None, 0, 10},
             {Event::Note, Sixteenth, 6, None, 0, 14},
             {Event::Note, Sixteenth, 5, Sharp, 0, 10},
             {Event::Note, Sixteenth, 4, None, 0, 12},
             {Event::Rest, Eighth, 0, None, 0, 10},
             {Event::Note, Eighth, 1, None, 0, 16},
             {Event::Rest, Half, 0, None, 0, 14},
             {Event::Bar, 3, 0, None, 0, 0},
         });
}

void BassInEFlat(Line& l, const Staff& s)
{
    l.Skip(2);
    l.Clef(s, 1, 6);
    l.Skip(14);
    l.Key(s, 1, 2, 3);
    l.Skip(14);
    l.Time(s, 1, 2, 2);
    l.Skip(14);
    Play(l, s,
         {
             // | whole rest |:
             {Event::Rest, Whole, 0, None, 0, 14},
             {Event::Bar, 4, 0, None, 0, 10},
             // G2 Eb3 Bbb2 :|:
             {Event::Note, Half, 0, None, 0, 20},
             {Event::Note, Quarter, 5, None, 0, 18},
             {Event::Note, Quarter, 2, DoubleFlat, 0, 14},
             {Event::Bar, 6, 0, None, 0, 12},
             // grace, D3.. C3 (16th) quarter rest |
             {Event::Grace, 0, 3, None, 0, 8},
             {Event::Note, Quarter, 4, None, 2, 22},
             {Event::Note, Sixteenth, 3, None, 0, 14},
             {Event::Rest, Quarter, 0, None, 0, 14},
             {Event::Bar, 1, 0, None, 0, 8},
             // 16th rest, C4 (ledger line, 32nd), 32nd rest, A3 (natural), quarter and half rests :|
             {Event::Rest, Sixteenth, 0, None, 0, 10},
             {Event::Note, ThirtySecond, 10, None, 0, 10},
             {Event::Rest, ThirtySecond, 0, None, 0, 16},
             {Event::Note, Eighth, 8, Natural, 0, 14},
             {Event::Rest, Quarter, 0, None, 0, 12},
             {Event::Rest, Half, 0, None, 0, 16},
             {Event::Bar, 5, 0, None, 0, 0},
         });
}

void GrandStaffInF(CDrawSwitcher& sw, Line& l, const Staff& up, const Staff& low)
{
    const std::vector<Staff> both{up, low};
    const int height = low.top + low.H - up.top;
    sw.DrawSystemParenthesis(0, l.X(), up.top, height);
    sw.DrawSystemParenthesis(1, l.X() - sw.GetDrawInfo(16), up.top, height);
    l.Skip(2);
    l.Clef(up, 0, 2);
    l.Clef(low, 1, 6);
    l.Skip(14);
    l.Key(up, 1, 4, 1);
    l.Key(low, 1, 2, 1);
    l.Skip(8);
    l.Time(up, 2, 3, 4);
    l.Time(low, 2, 3, 4);
    l.Skip(16);
    // Upper: F4+G4 (a second, the G beside the stem), A4. Bb4 (16th), rest.
    // Lower: F3 dotted half.
    l.Note(up, Quarter, 1);
    l.Note(up, Quarter, 2, NoAccidental, 0, 1, 2);
    l.Note(low, Half, 6, NoAccidental, 1);
    l.Skip(18);
    l.Note(up, Eighth, 3, NoAccidental, 1);
    l.Skip(16);
    l.Note(up, Sixteenth, 4);
    l.Skip(14);
    l.Rest(up, Quarter);
    l.Skip(16);
    l.Bar(1, both);
    // Upper: the measure again. Lower: rests of every short value and a 64th.
    const int m2 = l.X();
    l.Skip(10);
    l.Rest(low, Quarter);
    l.Skip(10);
    l.Rest(low, Eighth);
    l.Skip(10);
    l.Rest(low, Sixteenth);
    l.Skip(10);
    l.Rest(low, ThirtySecond);
    l.Skip(10);
    l.Rest(low, SixtyFourth);
    l.Skip(10);
    l.Note(low, SixtyFourth, 3);
    l.Skip(16);
    l.Note(low, Quarter, 10, Flat);
    l.Skip(14);
    sw.DrawAbbreviation((m2 + l.X()) / 2, up.Y(4), 1);
    l.Bar(3, both);
}

} // namespace

int BelowStaffHeights(int nLine) { return nLine == 2 ? 4 : 2; }

int DrawLine(CDrawSwitcher& sw, CDC& dc, int nLine, int x, int top, int H)
{
    if (nLine < 0 || nLine >= kLineCount)
        return -1;
    sw.Create(H, nullptr, 0, 0);
    if (sw.Select(&dc, nullptr) != NIMB_SELECTED) {
        sw.UnSelect();
        sw.Delete();
        return -1;
    }
    Line l(sw, x, H);
    const Staff s{top, H};
    const Staff low{top + 2 * H, H};
    switch (nLine) {
    case 0: TrebleInD(l, s); break;
    case 1: BassInEFlat(l, s); break;
    default: GrandStaffInF(sw, l, s, low); break;
    }
    if (nLine == 2)
        l.Staves({s, low}, x);
    else
        l.Staves({s}, x);
    int end = l.X();
    sw.UnSelect();
    sw.Delete();
    return end;
}

HDC RenderLine(int nLine, int H, int nDotsPerPixel, SIZE* pSize)
{
    if (nLine < 0 || nLine >= kLineCount || H <= 0 || nDotsPerPixel <= 0)
        return nullptr;
    // Drawn on a large picture first, then cut to the line's size.
    const int margin = H / 2;
    const int heightDots = (kAboveStaffHeights + 1 + BelowStaffHeights(nLine)) * H;
    const int bigW = 200 * H / nDotsPerPixel, bigH = heightDots / nDotsPerPixel + 2;
    CDC big;
    big.Attach(plat::CreateImageDC(bigW, bigH));
    big.SetMapMode(MM_ISOTROPIC);
    big.SetWindowExt(nDotsPerPixel, nDotsPerPixel);
    big.SetViewportExt(1, 1);
    CDrawSwitcher sw;
    int end = DrawLine(sw, big, nLine, 2 * margin, kAboveStaffHeights * H, H);
    if (end < 0)
        return nullptr;
    const int w = (end + margin) / nDotsPerPixel;
    HDC out = plat::CreateImageDC(w, bigH);
    BitBlt(out, 0, 0, w, bigH, big, 0, 0, SRCCOPY);
    if (pSize)
        *pSize = SIZE{w, bigH};
    return out;
}

} // namespace disp::sample
