// The performance builder: turns a score into the playback sequence.
//
// It reads the score only through the document interface and the element
// accessors and reports every inconsistency it meets as a finding (page,
// system, part, measure and a fixed message) in its list; playback goes on
// with a defined fallback. A build prepares the whole score once (the
// repeat pipeline's playing order, the tempo marks, fermatas and dynamics),
// writes the tempo steps one event per step, then renders one symbol per
// step, measure by measure in playing order: block j of every track of the
// sequence is the j-th measure heard. Ticks are the score's, 96 per quarter
// note, which is also the sequence's resolution.
//
// The only writes into the score are scratch values: a tie end's option
// bytes 3 and 4 receive the key and velocity of the note tied from; the
// document's flags are not touched by them.
//
// Every count, index and divisor taken from the score is checked, and the
// sequence a build makes is bounded (kMaxBlocks, kMaxSteps): a score that
// would need more fails the build with "メモリが足りません。".
//
// The builder belongs to the user-interface thread of its document.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "plat/types.h"
#include "playback/qo_alloc.h"
#include "score/containers/containers.h"

class CQuelmoDoc;
class CQuelmoMeasure;
class CQuelmoSymbol;
class CPolvane;
class CPolvaneStep;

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

// A tempo event: one per tempo mark of the first part, one or two per
// fermata, in playing order.
struct tagTEMPO_EVENT {
    // 67..102 the mark's kind; 66 an event of a fermata.
    WORD nKind;
    // Where the mark stands (a fermata's event: part 0, symbol -1).
    int nPage;
    int nSystem;
    int nPart;
    int nMeasure;
    int nSymbol;
    // Microseconds per quarter note; 0 for none (yet).
    DWORD dwTempo;
    // Where it acts within its block.
    DWORD dwTick;
    // A gradual change: ticks until the next event.
    DWORD dwSpan;
    // The measure in playing order.
    int nBlock;
};

// A dynamic mark, dynamic word, hairpin start or hairpin end of a part, in
// playing order.
struct tagDYNAMIC_ITEM {
    WORD nKind;
    int nPage;
    int nSystem;
    int nPart;
    int nMeasure;
    int nSymbol;
    // The measure's place in score order (GetMeasureOrdinal).
    int nOrdinal;
    // The velocity level the item aims at or reaches (0..127).
    BYTE byLevel;
    // A ramp: where it starts within its measure, and its length.
    DWORD dwTick;
    DWORD dwSpan;
    // Whether a level was set (a hairpin without its end has none).
    bool bResolved;
};

// What rendering keeps per part track over the whole build.
struct tagTRACK_STATE {
    int nSlurDepth = 0;
    // Octava shift in octaves per staff (-2..+2).
    int nOctava[2] = {0, 0};
    int nOpenHairpins = 0;
    // The last item of the part's dynamic list that rendering has passed.
    int nDynamicIndex = -1;
    BYTE byVelocity = 88;
    // The expression ramp and its tail.
    bool bRampActive = false;
    bool bRampTail = false;
    BYTE byRampStartLevel = 0;
    BYTE byRampTargetLevel = 0;
    DWORD dwRampStart = 0;
    DWORD dwRampLength = 0;
    DWORD dwTailLength = 0;
    DWORD dwRampPosition = 0;
    bool bPedalDown = false;
    // Tie ends that a tie start of this track filled in: a continuation is
    // silent only when the note it continues was played just before.
    struct ArmedTie {
        int nBlock, nPage, nSystem, nMeasure, nIndex;
    };
    std::vector<ArmedTie> arArmedTies;
};

// The key memory of the measure being rendered: clefs, key signature,
// transposition and the accidentals met so far.
struct tagPITCH_STATE {
    BYTE byStaffKind = 0;
    int nKeySignature = 0;
    int nTranspose = 0;
    BYTE byClef[2] = {0, 1};
    BYTE byClefPosition[2] = {2, 6};
    // Per staff: the staff step of the clef's reference and its octave.
    int nClefRef[2] = {5, 3};
    int nClefOctave[2] = {1, -1};
    // Per letter C D E F G A B: the key signature's alteration and the
    // letter's semitone with it.
    int nAlter[7] = {};
    int nSemitone[7] = {};
    // One signed byte per absolute step (octave x 7 + letter).
    static constexpr int kSteps = 75;
    signed char chMemory[kSteps] = {};
};

// The auto-accompaniment engine the builder drives for accompaniment parts:
// by default the accompaniment document the score document embeds.
class CQoAcmpEngine {
public:
    virtual ~CQoAcmpEngine() = default;
    // Loads the style; the engine's output sequence, or NULL.
    virtual CPolvane* SelectStyle(int nStyle) = 0;
    // The root transposition of the chord root 0..11 for the style.
    virtual int SetChordRoot(int nRoot, int nStyle) = 0;
    // Generates the variation for the chord type into the output sequence.
    virtual int Generate(int nVariation, int nChordType, int nIgnored, int nStatusLimit) = 0;
    virtual BYTE GetReferenceNote() = 0;
    virtual void SetReferenceNote(BYTE byNote) = 0;
};

class CQoPerformer {
public:
    // The most ranges a score may expand into.
    static constexpr int kMaxRanges = 256;
    // The most blocks (over all tracks) and steps a build makes, and the
    // most tempo events and dynamic items a preparation collects.
    static constexpr long long kMaxBlocks = 1 << 20;
    static constexpr long long kMaxSteps = 1 << 21;
    static constexpr long long kMaxItems = 1 << 20;

    // Builds into pSequence, or into a sequence of its own when NULL.
    explicit CQoPerformer(CQuelmoDoc* pDoc, CPolvane* pSequence = nullptr);
    ~CQoPerformer();
    CQoPerformer(const CQoPerformer&) = delete;
    CQoPerformer& operator=(const CQoPerformer&) = delete;

    CQuelmoDoc* GetDocument() const { return m_pDoc; }
    CPolvane* GetSequence() const { return m_pSequence; }
    // The findings of the last preparation (emptied at its start).
    CQuelmoError& GetFindings() { return m_errors; }
    // The state of the build: 2 (must be prepared) after construction; 3
    // and 4 tempo events to write; 5 tempo written; 6 rendering symbols; 7
    // finished. The playback document sets 1 while a rebuild waits.
    int GetState() const { return m_nState; }
    void SetState(int nState) { m_nState = nState; }

    // ---- The build (qo_performer.cpp) ----

    // One step of the build: 2 when the score has changed since the
    // preparation (prepare again); 0 outside states 3..7 or when a step
    // failed (out of memory, after its message); else the state after the
    // step.
    int RunStep();
    // Prepares a build: the measures and tracks, the tempo events and the
    // dynamics; the score-changed flag is cleared. State 3 (or 5 without
    // tempo events); FALSE, state 2, when the sequence could not be made.
    BOOL Prepare();
    // Prepare, then RunStep until the build ends: TRUE when it finished.
    BOOL Build();
    // Empties the sequence and every list of the build (the playback
    // document's DeleteContents); the findings stay until the next
    // preparation.
    void Reset();
    // The tracks and blocks of the sequence, one measure-start and
    // measure-location step per block, next-system and meter steps, the
    // blocks' lengths. FALSE after the memory message.
    BOOL PrepareMeasures();

    // What the playback document reads.
    int GetTrackCount() const { return m_nTrackCount; }
    // P: the most parts of any system; part p plays on track p + 1.
    int GetMostParts() const { return m_nMostParts; }
    BOOL HasAccompanimentPart() const { return m_bAcmpPart; }
    // The block being rendered: blocks before it are complete.
    int GetBlock() const { return m_nBlock; }
    const std::vector<tagTEMPO_EVENT>& GetTempoEvents() const { return m_arTempoEvents; }
    // The dynamic list of part p; empty outside 0..P-1.
    const std::vector<tagDYNAMIC_ITEM>& GetDynamicItems(int nPart) const;
    // The state of track t (1..P); NULL otherwise.
    const tagTRACK_STATE* GetTrackState(int nTrack) const;

    // The key and the program of a note (or of the note an accidental
    // belongs to), as a preview plays it: the clefs, key signature,
    // accidentals and transposition of its measure, octava lines found by
    // searching back through the part, the latest instrument mark (else the
    // part's program). With bFollowTies a tied-to note answers the pitch of
    // the note it is tied from. FALSE for a symbol that is no note.
    BOOL GetNotePitch(int nPage, int nSystem, int nPart, int nMeasure, int nSymbol, int& nProgram, int& nKey,
                      BOOL bFollowTies);

    // The engine accompaniment parts are rendered with; NULL (the default
    // when the accompaniment document cannot generate) renders none. The
    // builder does not own it.
    void SetAccompanimentEngine(CQoAcmpEngine* pEngine) { m_pAcmpEngine = pEngine; }
    CQoAcmpEngine* GetAccompanimentEngine() const { return m_pAcmpEngine; }
    // Whether the accompaniment document of this build offers the engine.
    static bool HasAccompanimentDocEngine();
    // Lowers the bounds of a build (tests, tools); values above the
    // defaults keep the defaults.
    void SetBudget(long long nBlocks, long long nSteps, long long nItems);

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
    struct Cursor {
        int nPage = 0, nSystem = 0, nPart = 0, nMeasure = 0, nSymbol = 0;
    };
    struct Fermata {
        BYTE byType;
        DWORD dwStart, dwEnd;
    };
    // One arpeggio or tremolo in force within a part's measure.
    struct Slot {
        bool bActive = false;
        int nSymbol = -1;
        int nCounter = 0;
    };
    // A note's chain of ties: its end counted from the start of the note's
    // measure, the ordinal of its last measure, and its last note's end in
    // that measure.
    struct TieChain {
        bool bKnown = false;
        DWORD dwEnd = 0;
        int nLastOrdinal = -1;
        DWORD dwLastEnd = 0;
    };
    // What rendering keeps for the part's measure being rendered.
    struct MeasureState {
        int nChordX = 0;
        bool bArticulation = false, bNoteDynamic = false, bAccent = false;
        int nGate = 0, nDynamicVelocity = 0, nAccentPercent = 0;
        DWORD dwLastNoteTick = 0;
        DWORD dwGraceEnd = 0;
        int nTie = -1, nTieEnd = -1;
        Slot arpeggio[2], tremolo[2];
        int nTrill = -1, nOrnament = -1;
        std::vector<int> arGraces; // pending grace notes, in score order
        int nGraceAnchor = -1;
        bool bJump = false, bSort = false, bPedalRelease = false;
        // The keys of the measure's grace notes by symbol index (-1 none):
        // kept here, not in the score, whose option byte 10 of a grace note
        // is its head shift.
        std::vector<int> arGraceKeys;
        // The notes' tie chains by symbol index, found when first asked.
        std::vector<TieChain> arTieChains;
    };
    // A note step being rendered.
    struct NoteStep {
        int nStep; // its index in the block
        DWORD dwTick, dwEnd, dwNotated; // start, end, notated end
        BYTE byKey, byVelocity, byFlags;
        int nGate;
        int nSymbol;
    };

    // The size of a step's location: five 32-bit values.
    static constexpr int kLocationSize = 20;
    static constexpr DWORD kDefaultTempo = 500000;
    // The most ties a chain is followed through.
    static constexpr int kMaxTieHops = 64;

    // ---- The build ----
    void CountTracks();
    // The budgets of a build; FALSE after the memory message.
    BOOL Charge(long long& nCharged, long long nMax, long long n);
    BOOL ChargeBlocks(long long n) { return Charge(m_nBlocksCharged, m_nMaxBlocks, n); }
    BOOL ChargeSteps() { return Charge(m_nStepsCharged, m_nMaxSteps, 1); }
    BOOL ChargeItem() { return Charge(m_nItemsCharged, m_nMaxItems, 1); }
    void ShowNoMemory();
    // Adds a finding (up to a bound).
    void Report(const char* pszUtf8, int p, int s, int t, int m);
    // The walk of Prepare: tempo events, fermatas and dynamic items.
    BOOL CollectMarks();
    // A step into the block of the track (inserted in time order, or
    // appended), with its location when given; its index or -1.
    int AppendStep(int nTrack, int nBlock, BYTE byStatus, BYTE byData1, BYTE byData2, DWORD dwTick, DWORD dwValue,
                   const int32_t* pLocation, bool bInsert);
    static BOOL SetStepLocation(CPolvaneStep& step, const int32_t* pLocation);
    // A track state of the defaults (velocity 88, no dynamic passed).
    BOOL AddTrackState();
    std::unique_ptr<CQoAcmpEngine> MakeDocEngine();

    // ---- Tempo (qo_performer_tempo.cpp) ----
    BOOL AddTempoEvent(int p, int s, int m, int i, int nBlock);
    BOOL AddFermata(int p, int s, int t, int m, int i);
    BOOL ApplyFermatas(int p, int s, int m, int nBlock);
    size_t FindTempoInsertPos(int nBlock, DWORD dwTick) const;
    DWORD GetSymbolTick(int p, int s, int t, int m, int i);
    static int GetTempoWordBpm(WORD nKind, BYTE byDegree);
    static DWORD GetMetronomeTempo(BYTE byNoteValue, BYTE byCount);
    static DWORD GetGradualTempoTarget(WORD nKind, BYTE byDegree, DWORD dwBefore);
    static DWORD GetTempoChangeTarget(WORD nKind, BYTE byDegree, DWORD dwBefore);
    // The latest non-zero tempo of the events before nBefore (all by
    // default); 500000 when none.
    DWORD GetLastTempo(size_t nBefore = size_t(-1)) const;
    DWORD GetTempoSpan(size_t nEvent);
    void ResolveTempoEvents();
    BOOL RunTempoStep();
    BOOL WriteTempo(int nBlock, DWORD dwTick, DWORD dwTempo);
    BOOL WriteTempoRamp(const tagTEMPO_EVENT& ev);
    void PropagateTempo();
    BYTE GetSymbolOption(int p, int s, int t, int m, int i, int nByte);

    // ---- Dynamics and expression (qo_performer_dynamics.cpp) ----
    BOOL AddDynamicItem(int p, int s, int t, int m, int i);
    static BYTE GetDynamicVelocity(WORD nKind, BYTE byDegree);
    static BYTE GetDynamicWordTarget(WORD nKind, BYTE byDegree, int nLevel);
    static BYTE GetHairpinTarget(WORD nKind, BYTE byDegree, int nLevel);
    void ResolveDynamics();
    void SetHairpinRamp(std::vector<tagDYNAMIC_ITEM>& items, size_t i, int& nLevel, int& nOpen);
    // A dynamic word's target, tick and span: the span of the next dynamic
    // tempo word of the tempo events from nTempoSearch on.
    void SetDynamicWordRamp(tagDYNAMIC_ITEM& item, int nLevel, size_t& nTempoSearch);
    DWORD GetTickAtSymbol(int p, int s, int t, int m, int i);
    DWORD GetSpanTicks(const tagDYNAMIC_ITEM& start, const tagDYNAMIC_ITEM& end);
    // The part's lengths (filled or nominal) of the measures from (p, s, m)
    // up to, not including, the one of ordinal nTo, in score order.
    DWORD SumMeasureLengths(int p, int s, int m, int t, int nTo, bool bFilled);
    BYTE StartExpressionRamp(const tagDYNAMIC_ITEM& item, DWORD dwTick, bool bRetouch);
    BOOL WriteExpression(BYTE byValue, DWORD dwTick);
    BOOL AdvanceExpressionRamp(DWORD a, DWORD b);
    // The ramp item of the part's list that starts before the note's tie
    // chain ends; -1 none.
    int FindNextRamp(int nSymbol);

    // ---- The cursor and accompaniment parts ----
    // The measure being played: a measure-repeat sign's while the measure
    // it repeats is rendered, else the cursor's.
    const Cursor& Played() const { return m_bInMeasureRepeat ? m_repeatSign : m_cursor; }
    // Moves the cursor onto the next symbol to render; FALSE at the end
    // (state 7).
    BOOL AdvanceCursor();
    // Redirects the cursor from a measure-repeat sign to the measure it
    // repeats; FALSE (after the finding) when it cannot.
    BOOL EnterMeasureRepeat();
    void CheckSpansAtRepeat();
    BOOL RenderAccompaniment(const CQuelmoMeasure& measure);

    // ---- Note rendering (qo_performer_render.cpp) ----
    BOOL RenderSymbol();
    void BeginPartMeasure(const CQuelmoMeasure& measure);
    BOOL EndPartMeasure();
    BOOL RenderNote(const CQuelmoMeasure& measure, int i);
    BOOL RenderRest(const CQuelmoSymbol& rest, int i);
    BOOL RenderMultiRest(const CQuelmoSymbol& rest, int i);
    void ApplyOctava(const CQuelmoSymbol& line, int i);
    // The staff of an octava line; pReportAt, when given, takes the
    // findings of a misplaced line.
    int GetOctavaStaff(BYTE byType, int y, const Cursor* pReportAt);
    // The staff of an octava line of the type at y in a part (grand staff
    // or not, its upper-staff height and lower-staff distance); ppFinding,
    // when given, takes the finding of a misplaced line or NULL.
    static int OctavaStaff(bool bGrand, int nHeight, int nDistance, BYTE byType, int y, const char** ppFinding);
    static int OctavaShift(const CQuelmoSymbol& line);
    void ApplyBreath(const CQuelmoMeasure& measure, int i);
    void SortBlock();
    // Whether the next measure played lies the tie's measure count on.
    bool TieReachesNextMeasure(const CQuelmoSymbol& tie);
    // Fills the tie's end with the note's key and velocity when the note
    // tied to follows; FALSE otherwise.
    BOOL ArmTie(int nTie, BYTE byKey, BYTE byVelocity);
    BOOL DisarmTie(int nTieEnd);
    // The end tick of the note's tie chain (counted from the start of the
    // note's measure), the ordinal of the chain's last measure and, in
    // pLastEnd, the end of the chain's last note in its own measure.
    DWORD GetTieEnd(int nSymbol, int& nLastOrdinal, DWORD* pLastEnd = nullptr);
    // The latest chain end of the notes before the symbol.
    DWORD LatestTieEndBefore(int nSymbol);
    // The symbol of the kinds attached to the note within its chord
    // column; -1 none.
    static int FindAttached(const CQuelmoMeasure& measure, int nNote, int nFirstKind, int nLastKind);
    static int FindArticulation(const CQuelmoMeasure& m, int nNote) { return FindAttached(m, nNote, 57, 60); }
    static int FindNoteDynamic(const CQuelmoMeasure& m, int nNote) { return FindAttached(m, nNote, 113, 116); }
    static int FindAccent(const CQuelmoMeasure& m, int nNote) { return FindAttached(m, nNote, 65, 65); }
    static int GetArticulationGate(const CQuelmoSymbol& s);
    static int GetAccentPercent(BYTE byDegree);

    tagTRACK_STATE& TrackState();
    BYTE Channel() const;
    CPolvaneStep* PartStep(int nStep) const;
    // A step appended to the part's track in the current block; its index
    // or -1.
    int AddPartStep(BYTE byStatus, BYTE byData1, BYTE byData2, DWORD dwTick, DWORD dwValue,
                    const int32_t* pLocation);
    // A note-on; the main note of a symbol (bMain) takes its location also
    // inside a measure-repeat sign, the notes it adds only outside.
    int AddNoteStep(BYTE byKey, BYTE byVelocity, DWORD dwTick, DWORD dwEnd, BYTE byFlags, int nSymbol, bool bMain,
                    const CQuelmoSymbol* pNote);
    BOOL AddControl(BYTE byController, BYTE byValue, DWORD dwTick);
    // The location of a step of the symbol; false for none.
    bool Location(int nSymbol, bool bMain, const CQuelmoSymbol* pNote, int32_t* pOut);
    void WriteRepeatedLocation(const CQuelmoSymbol& note, int32_t* pOut);

    // ---- Pitch (qo_performer_pitch.cpp) ----
    static int FoldKey(int nKey);
    static void SetKeySignature(tagPITCH_STATE& ps, int nKey);
    static void SetClefs(tagPITCH_STATE& ps);
    static int GetNaturalKey(const tagPITCH_STATE& ps, int nStep, int nStaff);
    static int KeyToStep(int nKey, bool bFlat, int* pAccidental = nullptr);
    // pOctava: the octava shift of each staff in octaves, or NULL for none.
    int GetNoteKey(const tagPITCH_STATE& ps, int nPart, const CQuelmoSymbol& note, const int* pOctava, int d,
                   int a) const;
    void SetUpPitch(tagPITCH_STATE& ps, int p, int s, int t, int m) const;
    void ApplyAccidental(tagPITCH_STATE& ps, int nPart, const CQuelmoMeasure& measure, int i,
                         std::vector<int>* pGraceKeys, const int* pOctava) const;
    // A clef change, applied after the symbol is rendered.
    static void ApplyPrecedingSymbol(tagPITCH_STATE& ps, const CQuelmoSymbol& clef);

    // ---- Ornaments (qo_performer_ornament.cpp) ----
    // Writes the note's tick, end, key, velocity and flags into its step.
    void MoveNote(const NoteStep& note);
    void RenderArpeggio(const CQuelmoMeasure& measure, Slot& slot, NoteStep& note);
    BOOL RenderGraceNotes(const CQuelmoMeasure& measure, NoteStep& note, const CQuelmoSymbol& main);
    BOOL RenderOrnament(const CQuelmoMeasure& measure, NoteStep& note, const CQuelmoSymbol& main);
    BOOL RenderTrill(const CQuelmoMeasure& measure, NoteStep& note, const CQuelmoSymbol& main, bool bArticulation);
    BOOL RenderTremolo(const CQuelmoMeasure& measure, Slot& slot, NoteStep& note, const CQuelmoSymbol& main);
    BOOL AddOrnamentNote(const NoteStep& note, BYTE byKey, BYTE byVelocity, DWORD dwTick, DWORD dwEnd, BYTE byFlags,
                         int nSymbol);

    // ---- Repeats ----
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

    // Appends to one of the builder's lists; FALSE after "メモリが足りません。".
    template <class T>
    BOOL Append(std::vector<T>& list, const T& item)
    {
        try {
            qo::AppendOrThrow(list, item);
            return TRUE;
        } catch (const CMemoryException&) {
        }
        ShowNoMemory();
        return FALSE;
    }
    // Counts the first part's measures up to the end mark, by place.
    BOOL IndexMeasures();
    void ClearRepeats();

    CQuelmoDoc* m_pDoc;
    std::unique_ptr<CPolvane> m_pOwnSequence;
    CPolvane* m_pSequence;
    CQoAcmpEngine* m_pAcmpEngine = nullptr;
    std::unique_ptr<CQoAcmpEngine> m_pDocEngine;
    CQuelmoError m_errors;
    int m_nState = 2;

    // The build.
    int m_nTrackCount = 0;
    int m_nMostParts = 0;
    BOOL m_bAcmpPart = FALSE;
    long long m_nMaxBlocks = kMaxBlocks;
    long long m_nMaxSteps = kMaxSteps;
    long long m_nMaxItems = kMaxItems;
    long long m_nBlocksCharged = 0;
    long long m_nStepsCharged = 0;
    long long m_nItemsCharged = 0;
    size_t m_nTempoCursor = 0;
    Cursor m_cursor;
    Cursor m_savedCursor;
    bool m_bInMeasureRepeat = false;
    // The measure-repeat sign whose target is being rendered.
    Cursor m_repeatSign;
    bool m_bCursorStarted = false;
    int m_nBlock = 0;
    int m_nLastStep = -1;
    // Accompaniment memory.
    int m_nPrevStyle = -1;
    int m_nPrevVariation = -1;
    int m_nPatternBar = 0;
    int m_nPrevChordType = -1;
    int m_nPrevRoot = -1;

    std::vector<tagTEMPO_EVENT> m_arTempoEvents;
    std::vector<Fermata> m_arFermatas;
    std::vector<std::vector<tagDYNAMIC_ITEM>> m_arDynamics;
    // Track t's state at index t (index 0, track 0's, is not read).
    std::vector<tagTRACK_STATE> m_arTrackStates;
    DWORD m_dwCurrentTempo = 500000;

    // Rendering of the part's measure under the cursor.
    tagPITCH_STATE m_pitch;
    MeasureState m_ms;
    int m_nStaffHeight = 0;
    int m_nStaffDistance = 0;

    // Repeats.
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
    // Whether the last pipeline could count the measures at all: the build
    // needs their places even when it plays the score straight through.
    bool m_bMeasuresIndexed = false;
};
