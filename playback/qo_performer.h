// The performance builder: turns a score into the playback sequence.
//
// It reads the score only through the document interface and the element
// accessors and reports every inconsistency it meets as a finding (page,
// system, part, measure and a fixed message) in its list; playback goes on
// with a defined fallback. So far it holds the repeat pipeline: the repeat
// bar lines and the repeat and jump signs of the score, checked and
// expanded into the measure ranges of the playing order.
//
// The builder belongs to the user-interface thread of its document.
#pragma once

#include <vector>

#include "plat/types.h"
#include "score/containers/containers.h"

class CQuelmoDoc;

// A repeat or jump sign, a repeat bar line or an end, in score order.
struct tagREPEAT_SIGN {
    // 122..128 the sign's kind (D.C., Fine, Segno, D.S., Coda, To Coda,
    // volta bracket); 155 an end (number 1 the end mark, 0 a final bar
    // line); 156 a repeat start; 157 a repeat end.
    WORD nType;
    // The pairing number of Segno, D.S., Coda and To Coda (0..2), a volta
    // bracket's number (1..6), an end's number; 0 otherwise.
    WORD nNumber;
    int nPage;
    int nSystem;
    int nPart; // always 0: the signs of the first part count
    int nMeasure;
    WORD nFlags; // kRepeatPassed, kRepeatTaken, kRepeatShared
    // The paired record; -1 for none or the beginning of the score.
    int nLink;
};

inline constexpr WORD kRepeatPassed = 2;
inline constexpr WORD kRepeatTaken = 4;
// A volta bracket that shares its measure with a further bracket.
inline constexpr WORD kRepeatShared = 8;

// A run of consecutive measures (of the first part, in score order) that is
// played as a whole.
struct tagMEASURE_RANGE {
    int nStartPage;
    int nStartSystem;
    int nStartMeasure;
    int nEndPage;
    int nEndSystem;
    int nEndMeasure;
    // 1 when the run ends at a final bar line.
    int nFinal;
};

class CQoPerformer {
public:
    // The most ranges a score may expand into.
    static constexpr int kMaxRanges = 256;

    explicit CQoPerformer(CQuelmoDoc* pDoc);
    ~CQoPerformer();
    CQoPerformer(const CQoPerformer&) = delete;
    CQoPerformer& operator=(const CQoPerformer&) = delete;

    CQuelmoDoc* GetDocument() const { return m_pDoc; }
    // The findings of the last preparation (emptied at its start).
    CQuelmoError& GetFindings() { return m_errors; }
    // The state of the build: 2 (must be prepared) after construction.
    int GetState() const { return m_nState; }

    // ---- Repeats, jumps and score checks (qo_performer_repeat.cpp) ----

    // Collects, checks and expands the repeat signs into the measure ranges
    // and counts the measures played. A finding leaves no ranges and the
    // score played straight through once (TRUE); FALSE when the pipeline
    // failed (out of memory, after its message), also then with the score
    // counted straight through. Every input terminates: at most kMaxRanges
    // ranges, a bounded walk.
    BOOL RunRepeatPipeline();
    // The measure after (page, system, measure) in playing order: along the
    // current range, then the start of the next one (with bAdvance the
    // range index moves on). Without ranges, score order to the end mark.
    // FALSE at the end of the piece, the position untouched.
    BOOL NextPlayedMeasure(int& nPage, int& nSystem, int& nMeasure, BOOL bAdvance);
    // Score order over the pages, systems and the first part's measures;
    // systems without measures are passed over. FALSE past the last measure
    // (or after the end mark; before the first), the position untouched.
    BOOL NextMeasure(int& nPage, int& nSystem, int& nMeasure);
    BOOL PrevMeasure(int& nPage, int& nSystem, int& nMeasure);
    // The first measure of the score; FALSE for a score without measures.
    BOOL FirstMeasure(int& nPage, int& nSystem, int& nMeasure);
    // Adds the finding of the code at the place (the codes that concern the
    // whole score take -1 for all four) and answers 1; a code without a
    // message shows "くり返しエラー" and answers 2.
    int ReportRepeatError(int nCode, int nPage, int nSystem, int nPart, int nMeasure);

    // What the playback document reads.
    int GetRangeCount() const { return int(m_arRanges.size()); }
    // NULL outside the list.
    const tagMEASURE_RANGE* GetRange(int nIndex) const;
    int GetRangeIndex() const { return m_nRangeIndex; }
    void SetRangeIndex(int nIndex) { m_nRangeIndex = nIndex; }
    // The blocks of the sequence: one per measure heard.
    int GetPlayedMeasureCount() const { return m_nPlayedMeasures; }
    // A measure's place in score order (0 for the first), as the last
    // pipeline counted; -1 for a measure it did not count (after the end
    // mark, or not there). Measures are counted by place, not by the numbers
    // they show, which a score may start anywhere, repeat or leave out.
    int GetMeasureOrdinal(int nPage, int nSystem, int nMeasure) const;
    // The records of the last pipeline (empty after a finding).
    const std::vector<tagREPEAT_SIGN>& GetRepeatSigns() const { return m_arRepeatSigns; }

private:
    // The steps of the pipeline: 0 go on, 1 a finding, 2 failed.
    int CollectRepeatSigns();
    // A sign against the records of its measure from nFirst on: 2 conflict,
    // 1 duplicate, 0 neither.
    int CheckSignConflict(const tagREPEAT_SIGN& sign, size_t nFirst);
    void OrderMeasureSigns(size_t nFirst);
    // Whether the earlier record q and the later r change places.
    BOOL OrderSignPair(tagREPEAT_SIGN& q, tagREPEAT_SIGN& r);
    static BOOL IsStartSign(WORD nType);
    int ValidateRepeats();
    int ExpandRepeats();
    int CheckRepeatCoverage();
    // The measures from the first to the end mark (or the last measure),
    // counted along the walk (so also without the index).
    int GetEndMeasureNumber();

    // Appends a record or a range; FALSE after "メモリが足りません。".
    template <class T>
    BOOL Append(std::vector<T>& list, const T& item);
    // Counts the first part's measures up to the end mark, by place.
    BOOL IndexMeasures();
    void ClearRepeats();

    CQuelmoDoc* m_pDoc;
    CQuelmoError m_errors;
    int m_nState = 2;

    std::vector<tagREPEAT_SIGN> m_arRepeatSigns;
    std::vector<tagMEASURE_RANGE> m_arRanges;
    int m_nPlayedMeasures = 0;
    int m_nRangeIndex = 0;
    // Per page and system: the place of the system's first measure and how
    // many of its measures count.
    struct SystemMeasures {
        int nFirst;
        int nCount;
    };
    std::vector<std::vector<SystemMeasures>> m_arMeasureIndex;
    int m_nMeasureTotal = 0;
};
