// A laid-out score for the geometry tests: known rectangles and staves.
#pragma once

#include "score/quelmo_doc.h"

namespace qt {

// Page 0 with systems 0 and 1, page 1 with system 0; each system at
// (100, 300 + 500 s, 1100, 700 + 500 s) with part 0, a grand staff at
// (0, 0, 1000, 300), and part 1, a single staff at (0, 320, 1000, 480); both
// with staff left 30, right margin 12, top 61, height 68, distance 170, and
// three measures at x 0, 300, 600 numbered 1.. along part 0. A4 paper at 144
// dots per inch (1191 x 1684 dots).
inline constexpr int kLayoutStaffHeight = 68;
inline constexpr int kLayoutStaffDistance = 170;

inline void BuildLayout(CQuelmoDoc& doc)
{
    CQuelmoTune& tune = *doc.GetTune();
    int nNumber = 1;
    for (int p = 0; p < 2; ++p) {
        CQuelmoPage* page = tune.InsertPage(p);
        for (int s = 0; s < (p == 0 ? 2 : 1); ++s) {
            CQuelmoSystem* system = page->InsertSystem(s);
            system->m_rcSystem = RECT{100, 300 + 500 * s, 1100, 700 + 500 * s};
            for (int t = 0; t < 2; ++t) {
                CQuelmoPart* part = system->InsertPart(t);
                part->m_rcPart = t == 0 ? RECT{0, 0, 1000, 300} : RECT{0, 320, 1000, 480};
                part->m_byStaffKind = t == 0 ? 1 : 0;
                part->m_nStaffLeft = 30;
                part->m_nStaffRightMargin = 12;
                part->m_nStaffTop = 61;
                part->m_nStaffHeight = kLayoutStaffHeight;
                part->m_nStaffDistance = kLayoutStaffDistance;
                for (int m = 0; m < 3; ++m) {
                    CQuelmoMeasure* measure = part->InsertMeasure(m);
                    measure->m_nX = SHORT(300 * m);
                    if (t == 0)
                        measure->m_nNumber = SHORT(nNumber++);
                }
            }
        }
    }
}

// A symbol appended to the measure: kind, id, positions 0 and 1.
inline CQuelmoSymbol* AddSymbolAt(CQuelmoDoc& doc, int p, int s, int t, int m, WORD nKind, BYTE byId, POINT p0,
                                  POINT p1 = POINT{0, 0})
{
    CQuelmoMeasure* pMeasure = doc.GetMeasure(p, s, t, m);
    CQuelmoSymbol* pSymbol = pMeasure->InsertSymbol(pMeasure->m_arSymbols.GetSize());
    pSymbol->m_nKind = nKind;
    pSymbol->m_byOption[0] = byId;
    pSymbol->SetPosition(0, p0.x, p0.y);
    pSymbol->SetPosition(1, p1.x, p1.y);
    return pSymbol;
}

} // namespace qt
