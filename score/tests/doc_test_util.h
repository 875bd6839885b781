// A score document for tests that records what its may-modify hook is asked.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <ostream>
#include <vector>

#include "plat/msgbox.h"
#include "score/quelmo_doc.h"

// Readable rectangles, points and sizes in failure messages.
inline void PrintTo(const RECT& r, std::ostream* os)
{
    *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}
inline void PrintTo(const POINT& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }
inline void PrintTo(const SIZE& s, std::ostream* os) { *os << "(" << s.cx << " x " << s.cy << ")"; }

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
    // One setter through the protocol: refused by the hook (FALSE, nothing
    // stored, no flag), then allowed (TRUE, stored, the modified flag and,
    // for score data, the score-changed flag), the hook asked once with the
    // path each time.
    void ExpectRefusedThenWritten(const std::function<BOOL()>& set, const std::function<bool()>& stored,
                                  const HookPath& hook, bool bScore)
    {
        Quiet();
        bAllow = FALSE;
        EXPECT_FALSE(set());
        EXPECT_FALSE(stored());
        EXPECT_EQ(calls, std::vector<HookPath>{hook});
        EXPECT_FALSE(IsModified());
        EXPECT_FALSE(IsScoreChanged());

        Quiet();
        bAllow = TRUE;
        EXPECT_TRUE(set());
        EXPECT_TRUE(stored());
        EXPECT_EQ(calls, std::vector<HookPath>{hook});
        EXPECT_TRUE(IsModified());
        EXPECT_EQ(IsScoreChanged(), bScore ? TRUE : FALSE);
    }
    std::vector<HookPath> calls;
    BOOL bAllow = TRUE;
};

} // namespace qt
