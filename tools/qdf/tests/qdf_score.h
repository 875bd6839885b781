// A small score for the qdf tests: one system of measures numbered from 1,
// each with a quarter note on the bottom line, written to a file.
#pragma once

#include <string>

#include "score/quelmo_io.h"
#include "test_support.h"

namespace qdf::test {

struct Score {
    explicit Score(int n)
    {
        CQuelmoPart* part = tune.InsertPage(0)->InsertSystem(0)->InsertPart(0);
        for (int m = 0; m < n; ++m) {
            CQuelmoMeasure* measure = part->InsertMeasure(m);
            measure->m_nNumber = SHORT(m + 1);
            CQuelmoSymbol* note = measure->InsertSymbol(0);
            note->m_nKind = 4;
            note->SetPosition(0, 10, 0);
            note->m_nTick[1] = 96;
        }
    }
    CQuelmoMeasure& M(int k) { return *tune.m_arPages[0]->m_arSystems[0]->m_arParts[0]->m_arMeasures[k - 1]; }
    void Sign(int k, int nKind)
    {
        CQuelmoSymbol* s = M(k).InsertSymbol(M(k).m_arSymbols.GetSize());
        s->m_nKind = WORD(nKind);
    }
    std::string Write(const std::string& name)
    {
        const std::string path = plat::test::TempPath(name);
        plat::test::WriteFileBytes(path, quelmo::StoreScore(header, tune));
        return path;
    }
    CQuelmoHeader header;
    CQuelmoTune tune;
};

} // namespace qdf::test
