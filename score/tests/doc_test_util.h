// A score document for tests that records what its may-modify hook is asked.
#pragma once

#include <array>
#include <vector>

#include "plat/msgbox.h"
#include "score/quelmo_doc.h"

namespace qt {

using HookPath = std::array<int, 5>;

struct HookDoc : CQuelmoDoc {
    BOOL CanModify(int p, int s, int t, int m, int i) override
    {
        calls.push_back({p, s, t, m, i});
        return bAllow;
    }
    // Both flags down, nothing recorded, no message shown: as before a change.
    void Quiet()
    {
        SetModifiedFlag(FALSE);
        SetScoreChanged(FALSE);
        calls.clear();
        plat::test::ClearMessageBoxes();
    }
    // The end mark as the collection of the marks leaves it.
    void SetEndMark(int p, int s, int m)
    {
        m_nEndMarkPage = p;
        m_nEndMarkSystem = s;
        m_nEndMarkMeasure = m;
    }
    std::vector<HookPath> calls;
    BOOL bAllow = TRUE;
};

} // namespace qt
