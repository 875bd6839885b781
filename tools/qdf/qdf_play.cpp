#include "qdf_play.h"

#include "plat/encoding.h"
#include "playback/qo_performer.h"
#include "qdf_doc.h"

namespace qdf {

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;

std::string TimeSignature(const BYTE* t)
{
    if (t[1] == 128)
        return std::to_string(t[0]) + "/4 (common time)";
    if (t[1] == 129)
        return std::to_string(t[0]) + "/2 (cut time)";
    return std::to_string(t[0]) + "/" + std::to_string(t[1]);
}

std::string Place(int p, int s, int m)
{
    return "page " + std::to_string(p) + ", system " + std::to_string(s) + ", measure " + std::to_string(m);
}

} // namespace

int PrintTicks(ToolDoc& doc, const std::string& name, bool bRetime, std::ostream& out, std::ostream& err)
{
    if (!OpenScore(doc, name, err))
        return kExitFailed;
    int nMeasures = 0, nRetimed = 0;
    for (int p = 0; p < doc.GetPageCount(); ++p) {
        for (int s = 0; s < doc.GetSystemCount(p); ++s) {
            for (int t = 0; t < doc.GetPartCount(p, s); ++t) {
                for (int m = 0; m < doc.GetMeasureCount(p, s, t); ++m) {
                    ++nMeasures;
                    bool bChanged = false;
                    if (bRetime) {
                        doc.SetScoreChanged(FALSE);
                        doc.CalcSymbolTimes(p, s, t, m, TRUE, nullptr);
                        bChanged = doc.IsScoreChanged() != FALSE;
                        nRetimed += bChanged;
                    }
                    BYTE time[2] = {};
                    doc.GetMeasureTimeSignature(p, s, t, m, time);
                    out << "page " << p << ", system " << s << ", part " << t << ", measure " << m << " (number "
                        << doc.GetMeasureNumber(p, s, t, m) << "): " << TimeSignature(time) << ", length "
                        << doc.GetMeasureLength(p, s, t, m) << ", filled " << doc.GetMeasureFilledLength(p, s, t, m)
                        << (bChanged ? ", retimed" : "") << "\n";
                    for (int i = 0; i < doc.GetSymbolCount(p, s, t, m); ++i) {
                        const WORD nKind = doc.GetSymbolKind(p, s, t, m, i);
                        if (doc.GetNoteValueTicks(nKind) == 0)
                            continue;
                        POINT pt;
                        doc.GetSymbolPosition(&pt, p, s, t, m, i, 0);
                        out << "  symbol " << i << ": kind " << nKind << " at x " << pt.x << ", ticks "
                            << doc.GetSymbolTime(p, s, t, m, i, 0) << "-" << doc.GetSymbolTime(p, s, t, m, i, 1)
                            << "\n";
                    }
                }
            }
        }
    }
    if (bRetime)
        out << "retimed: " << nRetimed << " of " << nMeasures << " measures changed\n";
    return kExitOk;
}

int PrintPlayingOrder(ToolDoc& doc, const std::string& name, std::ostream& out, std::ostream& err)
{
    if (!OpenScore(doc, name, err))
        return kExitFailed;
    CQoPerformer perf(&doc);
    const BOOL bOk = perf.RunRepeatPipeline();
    PrintMessages(doc, out);
    if (!bOk)
        out << "the repeat pipeline failed: the score plays straight through\n";
    auto number = [&](int p, int s, int m) { return doc.GetMeasureNumber(p, s, 0, m); };
    out << "ranges:";
    if (perf.GetRangeCount() == 0)
        out << " none (score order)";
    out << "\n";
    for (int i = 0; i < perf.GetRangeCount(); ++i) {
        const tagMEASURE_RANGE& r = *perf.GetRange(i);
        out << "  " << Place(r.nStartPage, r.nStartSystem, r.nStartMeasure) << " to "
            << Place(r.nEndPage, r.nEndSystem, r.nEndMeasure) << " (numbers "
            << number(r.nStartPage, r.nStartSystem, r.nStartMeasure) << "-"
            << number(r.nEndPage, r.nEndSystem, r.nEndMeasure) << ")" << (r.nFinal ? ", final" : "") << "\n";
    }
    out << "measures played: " << perf.GetPlayedMeasureCount() << "\n";
    out << "order:";
    int p, s, m;
    if (perf.FirstMeasure(p, s, m)) {
        do
            out << " " << number(p, s, m);
        while (perf.NextPlayedMeasure(p, s, m, TRUE));
    }
    out << "\n";
    CQuelmoError& findings = perf.GetFindings();
    if (findings.GetCount() == 0)
        out << "findings: none\n";
    for (int i = 0; i < findings.GetCount(); ++i) {
        int fp, fs, ft, fm;
        const char* psz = nullptr;
        if (!findings.GetAt(i, fp, fs, ft, fm, psz))
            continue;
        out << "finding: ";
        if (fp < 0)
            out << "the whole score";
        else
            out << "page " << fp << ", system " << fs << ", part " << ft << ", measure " << fm << " (number "
                << doc.GetMeasureNumber(fp, fs, ft, fm) << ")";
        out << ": " << plat::Cp932ToUtf8(psz ? psz : "") << "\n";
    }
    return bOk ? kExitOk : kExitFailed;
}

} // namespace qdf
