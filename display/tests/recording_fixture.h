// The engine on a recording DC: its drawing calls in device coordinates
// (the DC's unit mapping makes them the caller's coordinates unless a test
// maps otherwise), as lines, rectangles and glyphs.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "display/drawnimb.h"
#include "nimb_font_fixture.h"
#include "plat/surface.h"

using plat::DcOp;
using plat::DcRecord;

inline std::ostream& operator<<(std::ostream& os, const POINT& p) { return os << "(" << p.x << "," << p.y << ")"; }

namespace nimbtest {

struct Seg {
    int x1, y1, x2, y2;
    bool operator==(const Seg&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Seg& s)
{
    return os << "(" << s.x1 << "," << s.y1 << ")-(" << s.x2 << "," << s.y2 << ")";
}

// A glyph as drawn: its code, its reference point by the alignment it was
// drawn with (the centre for centred glyphs), its advance and font height.
struct Glyph {
    int code, x, y, advance;
    UINT align;
    LONG fontHeight;
    const DcRecord* rec;
};

class Ops : public WithNimbFont {
protected:
    void SetUp() override
    {
        WithNimbFont::SetUp();
        m_dc = std::make_unique<CDC>();
        m_dc->Attach(plat::CreateRecordingDC());
    }
    void TearDown() override
    {
        m_engine.reset();
        m_dc.reset();
        WithNimbFont::TearDown();
    }

    // An engine selected on the recording DC at staff height H.
    CDrawNimb& Engine(int H)
    {
        m_engine = std::make_unique<CDrawNimb>();
        m_engine->Create(H, nullptr);
        EXPECT_EQ(m_engine->Select(m_dc.get(), nullptr), NIMB_SELECTED);
        plat::ClearRecords(*m_dc);
        return *m_engine;
    }
    const std::vector<DcRecord>& Log() const { return plat::GetRecords(*m_dc); }
    void Clear() { plat::ClearRecords(*m_dc); }

    std::vector<Seg> Lines() const
    {
        std::vector<Seg> out;
        for (const DcRecord& r : Log())
            if (r.op == DcOp::Line)
                out.push_back(Seg{r.pts[0].x, r.pts[0].y, r.pts[1].x, r.pts[1].y});
        return out;
    }
    std::vector<Seg> Rects() const
    {
        std::vector<Seg> out;
        for (const DcRecord& r : Log())
            if (r.op == DcOp::Rectangle)
                out.push_back(Seg{r.rc.left, r.rc.top, r.rc.right, r.rc.bottom});
        return out;
    }
    std::vector<Glyph> Glyphs() const
    {
        std::vector<Glyph> out;
        for (const DcRecord& r : Log()) {
            if (r.op != DcOp::Text)
                continue;
            int total = 0;
            for (int a : r.advances)
                total += a;
            int x = r.pts[0].x;
            if ((r.textAlign & TA_CENTER) == TA_CENTER)
                x += total / 2;
            else if (r.textAlign & TA_RIGHT)
                x += total;
            out.push_back(Glyph{BYTE(r.text[0]), x, r.pts[0].y, r.advances.empty() ? 0 : r.advances[0], r.textAlign,
                                r.fontHeight, &r});
        }
        return out;
    }
    // The records of one kind.
    std::vector<const DcRecord*> Of(DcOp op) const
    {
        std::vector<const DcRecord*> out;
        for (const DcRecord& r : Log())
            if (r.op == op)
                out.push_back(&r);
        return out;
    }
    std::vector<std::vector<POINT>> Points(DcOp op) const
    {
        std::vector<std::vector<POINT>> out;
        for (const DcRecord* r : Of(op))
            out.push_back(r->pts);
        return out;
    }
    std::vector<int> Codes() const
    {
        std::vector<int> out;
        for (const Glyph& g : Glyphs())
            out.push_back(g.code);
        return out;
    }

    std::unique_ptr<CDC> m_dc;
    std::unique_ptr<CDrawNimb> m_engine;
};

inline CWordArray Words(std::initializer_list<int> values)
{
    CWordArray a;
    for (int v : values)
        a.Add(WORD(v));
    return a;
}

// Two logical units per device pixel: the score view's mapping at 100 percent.
inline std::vector<POINT> Pts(std::initializer_list<POINT> points) { return points; }

inline void HalfScale(CDC& dc)
{
    dc.SetMapMode(MM_ISOTROPIC);
    dc.SetWindowExt(2, 2);
    dc.SetViewportExt(1, 1);
}

} // namespace nimbtest
