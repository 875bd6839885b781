// Score views whose recording interface also logs stamps, chords, chord names
// and rehearsal marks, over the rich score stripped of its page objects and
// measure items (tests add their own).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "plat/surface.h"
#include "quelmo_view_fixture.h"

namespace pot {

using qvt::DrawCall;

// Lets score view tests read back what the view asked to have drawn. CObjectView replaces its
// switcher with a CObjectSwitcher, whose overrides put each call into the inherited calls list,
// while PlainDC keeps what is drawn straight on a device context. ObjectTest::OpenView stores and
// reopens a stripped score, builds the view over it and empties the switcher's logs, so a test
// starts with nothing logged.
class CObjectSwitcher : public qvt::CRecordingSwitcher {
public:
    // Entry i belongs to the i-th element of Of("DrawTextCount"), not to calls[i], because calls
    // holds the other operations too.
    std::vector<bool> underlined; // of each DrawTextCount

    void DrawStamp(int nCode, int x, int y) override { Record("DrawStamp", {nCode, x, y}); }
    void DrawChord(int x, int y, LPCSTR lpszRoot, LPCSTR lpszType, LPCSTR lpszBass) override
    {
        // Root and type are joined by a bar, so a test can compare both at once; of the bass only
        // its presence is kept, as 1 or 0 in args[2].
        Record("DrawChord", {x, y, lpszBass ? 1 : 0}, std::string(lpszRoot ? lpszRoot : "") + "|" + (lpszType ? lpszType : ""));
    }
    void DrawChordName(CDC* pDC, CFont*, LPCSTR lpszText, RECT* pRect) override
    {
        // The text colour is read from the DC into args[4], since Record by itself stores only the
        // engine's colour.
        Record("DrawChordName", {pRect->left, pRect->top, pRect->right, pRect->bottom, int(pDC->GetTextColor())},
               lpszText ? lpszText : "");
    }
    void DrawRehearsalMark(CDC* pDC, CFont*, LPCSTR lpszText, RECT* pRect, int nStyle) override
    {
        Record("DrawRehearsalMark",
               {pRect->left, pRect->top, pRect->right, pRect->bottom, int(pDC->GetTextColor()), nStyle},
               lpszText ? lpszText : "");
    }
    int DrawTextCount(CDC* pDC, CFont* pFont, LPCSTR lpszText, int nCount, RECT* pRect, UINT nFormat) override
    {
        LOGFONT lf{};
        // A null font or a failed GetLogFont counts as not underlined, so an entry is pushed for
        // every call and the indices stay in step.
        underlined.push_back(pFont && pFont->GetLogFont(&lf) > 0 && lf.lfUnderline);
        return qvt::CRecordingSwitcher::DrawTextCount(pDC, pFont, lpszText, nCount, pRect, nFormat);
    }
};

class CObjectView : public qvt::CTestView {
public:
    CObjectView()
    {
        auto sw = std::make_unique<CObjectSwitcher>();
        // The new switcher starts with a callback that returns false, so the one the base
        // constructor set has to be set again here.
        sw->inHiddenPass = [this] { return bool(m_bHiddenPass); };
        m_pDrawSwitcher = std::move(sw);
    }
    CObjectSwitcher& Obj() { return static_cast<CObjectSwitcher&>(*m_pDrawSwitcher); }
    void Clear()
    {
        Obj().calls.clear();
        Obj().underlined.clear();
    }

    using CQuelmoView::m_bPreview;
    using CQuelmoView::m_bUseGdiPlus;
    using CQuelmoView::m_crAcmpFill;
    using CQuelmoView::m_crAcmpFrame;
    using CQuelmoView::m_crAcmpStyle;
    using CQuelmoView::m_nDrawnPart;
};

// The rich score without page objects, waves, lyrics, chord names, rehearsal
// marks and accompaniment marks.
inline void StripItems(CQuelmoHeader&, CQuelmoTune& t)
{
    for (int p = 0; p < t.m_arPages.GetSize(); ++p) {
        CQuelmoPage* pPage = t.m_arPages[p];
        pPage->DeleteAllTexts();
        pPage->DeleteAllLines();
        pPage->DeleteAllBitmaps();
        pPage->DeleteAllStamps();
        for (int s = 0; s < pPage->m_arSystems.GetSize(); ++s)
            for (int q = 0; q < pPage->m_arSystems[s]->m_arParts.GetSize(); ++q) {
                CQuelmoPart* pPart = pPage->m_arSystems[s]->m_arParts[q];
                for (int m = 0; m < pPart->m_arMeasures.GetSize(); ++m) {
                    CQuelmoMeasure* pMeasure = pPart->m_arMeasures[m];
                    pMeasure->m_arWaves.RemoveAll();
                    pMeasure->m_arLyrics.RemoveAll();
                    pMeasure->m_arChordNames.RemoveAll();
                    pMeasure->m_arRehearsalMarks.RemoveAll();
                    pMeasure->m_arAcmp.RemoveAll();
                    pMeasure->m_arAnnAliases.RemoveAll();
                }
            }
    }
}

inline void Anchor(CQuelmoMeasure* pMeasure, int nType, int nId)
{
    auto a = std::make_unique<CQuelmoAnnAlias>();
    a->m_nType = nType;
    // No search is made for an equal alias: a second call with the same type and id adds a second
    // entry.
    a->m_nId = nId;
    pMeasure->m_arAnnAliases.Add(std::move(a));
}

// A recording DC without mapping: logical units are the recorded ones.
struct PlainDC {
    CDC dc;
    PlainDC() { dc.Attach(plat::CreateRecordingDC()); }
    const std::vector<plat::DcRecord>& Records() { return plat::GetRecords(dc); }
    // The pointers lead into the DC's own record list, so use them before drawing more or calling
    // Clear.
    std::vector<const plat::DcRecord*> Of(plat::DcOp op)
    {
        std::vector<const plat::DcRecord*> v;
        for (const plat::DcRecord& r : Records())
            if (r.op == op)
                v.push_back(&r);
        return v;
    }
    void Clear() { plat::ClearRecords(dc); }
};

class ObjectTest : public qvt::ViewTest {
protected:
    // The stripped rich score (the caller's edit after the strip) and a view.
    CObjectView* OpenView(const qvt::ScoreEdit& edit = {}, const quelmo::testing::RichScoreShape& shape = {})
    {
        Open(
            [&](CQuelmoHeader& h, CQuelmoTune& t) {
                // The strip comes first, so that items added by the caller's edit survive it.
                StripItems(h, t);
                if (edit)
                    edit(h, t);
            },
            shape);
        // MakeView returns the very pointer it is given, which makes the downcast valid; Open must
        // run before it, because the view is created over m_doc.
        auto* pView = static_cast<CObjectView*>(MakeView(900, 700, new CObjectView));
        pView->Clear(); // what the window's first paint drew
        return pView;
    }
};

} // namespace pot
