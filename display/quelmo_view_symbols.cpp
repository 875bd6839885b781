// CQuelmoView: one score symbol into calls of the drawing interface: the
// dispatch by kind, notes with their packed attributes, the pending beam
// queues, spanning symbols within one system, bar lines.
#include <algorithm>
#include <cstring>
#include <vector>

#include "display/quelmo_view.h"
#include "score/quelmo_doc.h"
#include "score/quelmo_measure.h"

namespace {

constexpr BYTE kGrand = quelmo::kStaffGrand, kAcmp = quelmo::kStaffAcmp;
// A rhythm staff: its notes get no ledger lines.
constexpr BYTE kRhythmNoLedger = 3;
// Engine metrics: the room between a rest and its dot, a note head's width.
constexpr int kInfoRestDot = 6, kInfoHeadWidth = 19;
constexpr int kKindVolta = 128, kKindSlur = quelmo::kKindSlur, kKindTie = quelmo::kKindTie;

// Only these two exact values count as grey. All three colour channels are equal in both, so the
// byte order of a COLORREF makes no difference.
bool IsStoredGrey(COLORREF cr) { return cr == 0x808080 || cr == 0xC0C0C0; }

// The note's stem length: option bytes 5 (low) and 6 (high), negative for
// the engine's default.
int StemLength(const BYTE* pOption) { return SHORT(WORD(pOption[5] | (pOption[6] << 8))); }

// The fingers of a fingering: the option bytes from 2 on up to the first 0,
// five at most.
void CollectFingers(const BYTE* pOption, CByteArray& arFingers)
{
    // The first 0 ends the list even when later bytes are set: 1, 3, 0, 5 from byte 2 on gives the
    // fingers 1 and 3. A 0 in byte 2 gives an empty list.
    for (int i = 2; i < 16 && arFingers.GetSize() < 5 && pOption[i] != 0; ++i)
        arFingers.Add(pOption[i]);
}

} // namespace

// ---- Decoders ----------------------------------------------------------------------------

int CQuelmoView::GetSymbolVariant(int nKind)
{
    struct Family {
        int nFirst, nLast;
    };
    // First and last kind of each family, both included. The ranges do not overlap, so their order
    // is free. Kind 72 falls into 67 to 101 and gives 5.
    static constexpr Family kFamilies[] = {
        {1, 8},     {9, 13},    {14, 21},   {25, 29},   {51, 53},   {54, 56},   {57, 60},   {67, 101}, {103, 112},
        {117, 118}, {119, 120}, {122, 127}, {132, 133}, {135, 137}, {140, 141}, {150, 151}, {152, 158},
    };
    // Key kinds differ in their count of signs, not in their variant. All seven of a range answer
    // the same number, so they cannot stand in the table, which would count up through them.
    if (nKind >= 37 && nKind <= 43)
        return 1;
    // Kind 121 completes 119 and 120, which get 0 and 1 from the table. DrawSpanInSystem relies on
    // that when it draws the three of them in one case.
    if ((nKind >= 44 && nKind <= 50) || nKind == 121)
        return 2;
    for (const Family& f : kFamilies)
        if (nKind >= f.nFirst && nKind <= f.nLast)
            return nKind - f.nFirst;
    // Key kinds 30 to 36 also end here, as variant 0 before the 1 and 2 above.
    return 0;
}

// Unpacks three option bytes into six values, so pValues needs room for six ints: head style, stem
// mark, stem down, beam mode, head side, head shift. With t = 0, a = 19 and b = 0x20 the result is
// 0, 2, 1, 2, 1, 4: 19 / 8 is 2, 19 is odd, 19 % 8 is 3, and the high half of b is 2.
void CQuelmoView::DecodeNoteAttributes(int t, int a, int b, int* pValues)
{
    int nHead = 0;
    switch (t) {
    case 3: nHead = 3; break;
    case 4: nHead = 1; break;
    case 5: nHead = 2; break;
    case 6: nHead = 4; break;
    default: break;
    }
    const int d = a % 8;
    // Only 2 and 3 count. The remainders 6 and 7 have the same middle bit set but do not put the
    // head on the other side, so a plain bit test would change the result.
    const bool bOtherSide = d == 2 || d == 3;
    // The wide heads (styles 1 and 3) shift their ledger lines whatever the
    // stem bits say.
    const int nHeadSide = nHead == 1 || nHead == 3 ? 2 : bOtherSide ? 1 : 0;
    const int h = (b >> 4) & 15, l = b & 15;
    int nFlag = 0;
    // A high half other than 0 hides the low half altogether, even where it yields 0 itself, as it
    // does with a head style other than 0.
    if (h != 0)
        nFlag = nHead != 0 ? 0 : h == 1 ? 3 : h == 2 ? 4 : 0;
    else if (l == 1 || l == 2)
        nFlag = l;
    pValues[0] = nHead;
    pValues[1] = a / 8;
    pValues[2] = a % 2;
    pValues[3] = bOtherSide ? 2 : 0;
    pValues[4] = nHeadSide;
    pValues[5] = nFlag;
}

// ---- One symbol ------------------------------------------------------------------------------

BOOL CQuelmoView::DrawSymbol(CDC*, int nPage, int nSystem, int nPart, int nMeasure, int nIndex, CBeamData* pBeam)
{
    // Up to the colour change each refusal returns at once and leaves the drawing state as it was.
    // After it the branches only set bDrawn, so that the colour is put back on the single way out.
    // A new branch must not return early.
    CQuelmoDoc* pDoc = GetDocument();
    if (!pDoc || !HasEngine())
        return FALSE;
    const CQuelmoSymbol* pSymbol = pDoc->GetSymbol(nPage, nSystem, nPart, nMeasure, nIndex);
    if (!pSymbol || !pDoc->GetPart(nPage, nSystem, nPart))
        return FALSE;
    const int nKind = pSymbol->m_nKind;
    const BYTE staffKind = pDoc->GetPartStaffKind(nPage, nSystem, nPart);
    // On a kAcmp staff just these two marks can be drawn; other symbols stop here.
    if (staffKind == kAcmp && nKind != quelmo::kKindEndMark && nKind != quelmo::kKindBreakMark)
        return FALSE;
    // Grey mode keeps a grey symbol out unless it is drawn in the keep
    // colour (a highlight, or its mark colour).
    if (m_bGreyInactive && m_pDrawSwitcher->GetColor() != m_crKeep && IsStoredGrey(pSymbol->m_crColor))
        return FALSE;
    // (A part drawn alone takes its origin from the part-print layout once
    // the view prints.)
    const BOOL bSingle = IsSinglePartDrawing();
    // The end mark cuts the music short only for a part drawn alone. With several parts the
    // measures after it are still drawn.
    if (bSingle && IsAfterEndMark(nPage, nSystem, nMeasure))
        return FALSE;
    const BOOL bHidden = pDoc->IsPartHidden(nPage, nSystem, nPart);
    if (!IsDrawnInPass(bHidden))
        return FALSE;
    POINT origin{};
    if (!pDoc->GetMeasureOrigin(nPage, nSystem, nPart, nMeasure, &origin))
        return FALSE;
    // The page coordinates are kept because DrawSpanInSystem measures the way to the end measure
    // on the page. The next line turns origin into view coordinates.
    const POINT pageOrigin = origin;
    PagePointsToView(nPage, &origin, 1);
    if (origin.x == -0x8000 && origin.y == -0x8000)
        return FALSE; // out of the view's range: never visible
    POINT rel[4], pos[4];
    // rel stays relative to the measure, for the tests on which staff a key stands and whether a
    // clef opens a line. pos is the same point in the view.
    for (int k = 0; k < 4; ++k) {
        rel[k] = pSymbol->GetPosition(k);
        pos[k] = POINT{origin.x + rel[k].x, origin.y + rel[k].y};
    }
    BYTE opt[16];
    std::memcpy(opt, pSymbol->m_byOption, sizeof opt);
    const int x0 = pos[0].x, y0 = pos[0].y, x1 = pos[1].x, y1 = pos[1].y;
    const int path[4] = {nPage, nSystem, nPart, nMeasure};
    // A part drawn alone shows kinds that the document may keep to certain parts of the full
    // score. The lambda runs only in the branches that ask, so other kinds skip the lookup.
    auto shown = [&] { return bSingle || pDoc->IsKindShownInPart(nPage, nSystem, nPart, nKind); };

    CDrawSwitcher* sw = m_pDrawSwitcher.get();
    const COLORREF crOld = sw->GetColor();
    // A hidden part that this pass does draw gets its own colour, whatever colour the caller had
    // set. The caller's colour returns at the end.
    if (bHidden)
        sw->SetColor(m_crHiddenItem);
    BOOL bDrawn = TRUE;

    if (nKind >= 1 && nKind <= 13) {
        // Option byte 9 puts a note of a grand staff on the lower staff. Its ledger lines must
        // then be counted from that staff's top, one staff distance further down.
        const int nStaffTop =
            origin.y + (staffKind == kGrand && opt[9] == 1 ? pDoc->GetPartStaffDistance(nPage, nSystem, nPart) : 0);
        const BOOL bLedger = staffKind != kRhythmNoLedger;
        // Note names appear on staff kind 0, and on a grand staff only with its own switch on as
        // well. Small notes, from kind 9 up, keep letter 0.
        const BOOL bNames = m_bNoteNames && (staffKind == 0 || (staffKind == kGrand && m_bGrandStaffNoteNames));
        const int nLetter = bNames && nKind <= 8 ? GetNoteLetter(nPage, nSystem, nPart, nMeasure, nIndex) : 0;
        // Only the flagged kinds, 5 to 8 and 10 to 13, receive pBeam, since they alone can join a
        // beam.
        if (nKind <= 2)
            DrawStemlessNote(nKind, pos, opt, nStaffTop, bLedger, nLetter);
        else if (nKind <= 4)
            DrawStemmedNote(nKind, pos, opt, nStaffTop, bLedger, nLetter);
        else if (nKind <= 8)
            DrawFlaggedNote(nKind, pos, opt, nStaffTop, bLedger, pBeam, nLetter);
        else if (nKind == 9)
            DrawSmallNoteItem(nKind, pos, opt, nStaffTop, bLedger);
        else
            DrawSmallFlaggedNote(nKind, pos, opt, nStaffTop, bLedger, pBeam);
    } else if (nKind >= 14 && nKind <= 21) {
        sw->DrawRest(nKind - 14, x0, y0);
        if (opt[1] > 0) {
            // The dot's height depends on the shape of the rest; y grows downwards. With a staff
            // step of 8 the dot sits 8 below the rest's point by default, 4 below for kind 15, 4
            // above for 16, 8 above for 18 and 19, and 24 above for 20 and 21.
            const int s = m_nStaffStep;
            int o = s;
            switch (nKind) {
            case 15: o = s / 2; break;
            case 16: o = -s / 2; break;
            case 18: case 19: o = -s; break;
            case 20: case 21: o = -3 * s; break;
            default: break;
            }
            sw->DrawDot(x0 + sw->GetDrawInfo(kInfoRestDot), y0 + o, opt[1]);
        }
    } else if (nKind == 22) {
        sw->DrawLongRest(x0, y0, x1, y1, opt[1]);
    } else if (nKind == 23) {
        sw->DrawTuplet(x0, y0, x1, y1, opt[1], opt[2]);
    } else if (nKind == 24) {
        // Two- and four-bar repeat signs stand only at their first measure.
        if ((opt[1] == 2 && opt[2] != 0) || (opt[1] == 4 && opt[2] != 1))
            bDrawn = FALSE;
        else
            sw->DrawAbbreviation(x0, y0, opt[1]);
    } else if (nKind >= 25 && nKind <= 29) {
        sw->DrawAccidental(nKind - 25, x0, y0, opt[1]);
    } else if (nKind >= 30 && nKind <= 50) {
        // The key starts at the clef of the staff the symbol stands on.
        const int h = pDoc->GetPartStaffHeight(nPage, nSystem, nPart);
        const int d = pDoc->GetPartStaffDistance(nPage, nSystem, nPart);
        // The border lies halfway between the foot of the upper staff and the top of the lower
        // one. With a height of 80 and a distance of 200 it is at 140: a key at 139 takes the clef
        // of the upper staff, one at 140 that of the lower.
        const int nStaff = staffKind == kGrand && rel[0].y >= (h + d) / 2 ? 1 : 0;
        const int nClef = pDoc->GetMeasureClef(nPage, nSystem, nPart, nMeasure, nStaff);
        const int nClefPos = pDoc->GetMeasureClefPosition(nPage, nSystem, nPart, nMeasure, nStaff);
        int nType = 0, nCount = 0;
        // Each range of seven kinds holds the counts 1 to 7: kind 33 is type 0 with 4 signs, kind
        // 39 type 1 with 3. The kinds from 44 on take type 2 or 3 from option byte 1.
        if (nKind <= 36) {
            nType = 0;
            nCount = nKind - 29;
        } else if (nKind <= 43) {
            nType = 1;
            nCount = nKind - 36;
        } else {
            nType = opt[1] == 0 ? 2 : 3;
            nCount = nKind - 43;
        }
        // Types 1 and 3 share one starting rule, types 0 and 2 the other.
        const int nStart = pDoc->GetKeySignatureStartStep(nClef, nClefPos, nType == 1 || nType == 3);
        sw->DrawKeySignature(nType, x0, y0, nStart, nCount);
    } else if (nKind >= 51 && nKind <= 53) {
        // A clef that opens a line, left of the measure origin, is full size.
        const BOOL bLineStart = nMeasure == 0 || FollowsBreakMark(nPage, nSystem, nMeasure);
        // Both tests are needed: a clef change inside the first measure of a line has x at 0 or
        // more and is drawn with size 1.
        sw->DrawClef(nKind - 51, x0, y0, opt[1], bLineStart && rel[0].x < 0 ? 0 : 1);
    } else if (nKind >= 54 && nKind <= 56) {
        sw->DrawTimeSignature(nKind - 54, x0, y0, opt[1], opt[2]);
    } else if (nKind >= 57 && nKind <= 64) {
        sw->DrawStaccato(nKind - 57, x0, y0);
    } else if (nKind == 65) {
        sw->DrawAccent(x0, y0, opt[1]);
    } else if (nKind == 66) {
        sw->DrawFermata(x0, y0, opt[1]);
    } else if (nKind >= 67 && nKind <= 102) {
        if (!shown())
            bDrawn = FALSE;
        else if (nKind <= 101)
            sw->DrawTempo(nKind - 67, x0, y0);
        else
            sw->DrawMetronome(x0, y0, opt[1], opt[2], opt[3]);
    } else if (nKind >= 103 && nKind <= 112) {
        sw->DrawDynamicMarks(nKind - 103, x0, y0);
    } else if (nKind >= 113 && nKind <= 116) {
        sw->DrawDynamicNote(nKind - 113, x0, y0);
    } else if (nKind >= 117 && nKind <= 134 && !(nKind >= 122 && nKind <= 127)) {
        // The volta asks shown() first, and a refusal skips the span altogether. A span that ends
        // in another system also counts as not drawn here.
        bDrawn = (nKind != kKindVolta || shown()) && DrawSpanInSystem(nKind, path, nIndex, pos, opt, pageOrigin);
    } else if (nKind >= 122 && nKind <= 127) {
        if (!shown())
            bDrawn = FALSE;
        else
            sw->DrawRepeatSignature(nKind - 122, x0, y0, nKind <= 123 ? 0 : opt[1]);
    } else if (nKind >= 135 && nKind <= 137) {
        sw->DrawTurnMordent(GetSymbolVariant(nKind), x0, y0, opt[3], opt[1], opt[2]);
    } else if (nKind == 138) {
        POINT end{};
        sw->DrawArpeggioSpan(&end, x0, y0, x1, y1, opt[1]);
    } else if (nKind == 140 || nKind == 141) {
        sw->DrawPedalSenza(nKind - 140, x0, y0);
    } else if (nKind == 148) {
        sw->DrawBreath(x0, y0, opt[1]);
    } else if (nKind == quelmo::kKindEndMark || nKind == quelmo::kKindBreakMark) {
        // These marks are aids on the screen and never reach the printer, whatever the other two
        // settings say.
        if (m_bEndMarksHidden || !shown() || m_bPrinting)
            bDrawn = FALSE;
        else
            sw->DrawEndMark(nKind - quelmo::kKindEndMark, x0, y0);
    } else if (nKind == 180) {
        CString strName;
        pDoc->GetProgramName(opt[1], strName);
        // A copy of the document's font, because the scaling below changes height and width in
        // place. Scaling the document's own would add up from one drawing to the next.
        LOGFONT lf = *pDoc->GetInstrumentMarkLogFont();
        pDoc->ScalePointsToDots(lf.lfHeight, lf.lfWidth);
        sw->DrawInstrumentMark(x0, y0, strName, &lf);
    } else if (nKind == 181) {
        // Type 2 runs between two positions and so needs the second one; the other types stand at
        // a single point.
        if (opt[1] == 2)
            sw->DrawTremoloSpan(x0, y0, x1, y1, opt[2]);
        else
            sw->DrawTremolo(x0, y0, opt[1], opt[2]);
    } else if (nKind == quelmo::kKindFingering) {
        CByteArray arFingers;
        CollectFingers(opt, arFingers);
        sw->DrawFingering(x0, y0, &arFingers);
    } else {
        // Kinds without a branch fall through to here and still reach the colour reset below.
        bDrawn = FALSE;
    }
    sw->SetColor(crOld);
    return bDrawn;
}

// Draws a span whose two ends lie in the same system. pPath holds page, system, part and measure
// of the start, pPos view points, and origin the start measure's origin in page coordinates.
// Returns FALSE when the end measure cannot be found, lies in another system, or the bracket is
// left to another symbol.
BOOL CQuelmoView::DrawSpanInSystem(int nKind, const int* pPath, int nIndex, const POINT* pPos, const BYTE* pOption,
                                   POINT origin)
{
    CQuelmoDoc* pDoc = GetDocument();
    const int nPage = pPath[0], nSystem = pPath[1], nPart = pPath[2], nMeasure = pPath[3];
    int nEndPage = 0, nEndSystem = 0, nEndMeasure = 0;
    // Option byte 2 says how many measures further on the span ends; 0 keeps it within its own
    // measure.
    if (!pDoc->OffsetMeasure(nPage, nSystem, nPart, nMeasure, pOption[2], &nEndPage, &nEndSystem, &nEndMeasure))
        return FALSE;
    if (nEndPage != nPage || nEndSystem != nSystem)
        return FALSE; // the pieces are queued by DrawSpanningSymbol
    POINT endOrigin{};
    pDoc->GetMeasureOrigin(nPage, nSystem, nPart, nEndMeasure, &endOrigin);
    const int x0 = pPos[0].x, y0 = pPos[0].y, y1 = pPos[1].y;
    // Position 1 is relative to the end measure.
    const int xe = pPos[1].x + (endOrigin.x - origin.x);
    POINT endView = endOrigin;
    PagePointsToView(nPage, &endView, 1);
    CDrawSwitcher* sw = m_pDrawSwitcher.get();
    // Read as a signed byte, so that a curve can have a negative height: 0xF6 means -10.
    const int nHeight = int8_t(pOption[3]);

    switch (nKind) {
    case 117:
    case 118:
        sw->DrawLineCresc(nKind - 117, x0, y0, xe, y1, 0);
        return TRUE;
    case 119:
    case 120:
    case 121:
        // The end takes y0 as well, which keeps the line level whatever position 1 says. The
        // volta, the octave line and the trill do the same.
        sw->DrawCharCresc(GetSymbolVariant(nKind), x0, y0, xe, y0, 1);
        return TRUE;
    case kKindVolta: {
        // Brackets of several endings over the same bars draw once, with
        // all their numbers.
        const CQuelmoMeasure* pMeasure = pDoc->GetMeasure(nPage, nSystem, nPart, nMeasure);
        const CQuelmoSymbol* pSelf = pMeasure->m_arSymbols[nIndex];
        std::vector<int> numbers;
        int nFirst = -1;
        // Brackets belong together when their m_nPos[0] is equal. Of two with the numbers 2 and 1
        // the first in the list draws "1, 2", and the second returns FALSE. Length and option byte
        // 4 come from that first one.
        for (int i = 0; i < pMeasure->m_arSymbols.GetSize(); ++i) {
            const CQuelmoSymbol* p = pMeasure->m_arSymbols[i];
            if (p->m_nKind != kKindVolta || p->m_nPos[0] != pSelf->m_nPos[0])
                continue;
            if (nFirst < 0)
                nFirst = i;
            numbers.push_back(p->m_byOption[3]);
        }
        if (nFirst != nIndex)
            return FALSE;
        std::sort(numbers.begin(), numbers.end());
        sw->DrawRepeatParenthesisNumbers(x0, y0, xe, y0, numbers.data(), int(numbers.size()), pOption[4], 1);
        return TRUE;
    }
    case kKindSlur:
        sw->DrawSlurTie(x0, y0, xe, y1, nHeight);
        return TRUE;
    case kKindTie: {
        // Within one measure or into the next the tie is drawn whole. For a greater distance only
        // the closing piece is drawn, from the left edge of the end measure.
        const int nDistance = nEndMeasure - nMeasure;
        if (nDistance != 0 && nDistance != 1) {
            sw->DrawSlurTie(endView.x, y1, xe, y1, nHeight);
        } else if (nDistance == 1 && m_bBreakMarks && CarriesBreakMark(nPage, nSystem, nMeasure)) {
            // The line breaks after the start measure: the tie runs to its
            // edge and on from where the next measure begins.
            RECT rc{};
            // The first piece stays at y0 and the second at y1, because the two stand on different
            // lines once the break is shown.
            pDoc->GetMeasureRect(&rc, nPage, nSystem, nPart, nMeasure);
            PageRectToView(nPage, &rc);
            sw->DrawSlurTie(x0, y0, rc.right, y0, nHeight);
            sw->DrawSlurTie(endView.x, y1, xe, y1, nHeight);
        } else {
            sw->DrawSlurTie(x0, y0, xe, y1, nHeight);
        }
        return TRUE;
    }
    case 132:
    case 133:
        sw->DrawOctaver(nKind - 132, x0, y0, xe, y0, pOption[3], 1);
        return TRUE;
    case 134: {
        POINT end{};
        sw->DrawTrill(&end, 0, x0, y0, xe, y0, pOption[3], 0);
        return TRUE;
    }
    default:
        return FALSE;
    }
}

// The three arrays are read side by side, entry i of each making one mark. The shortest length
// bounds the loop, so uneven arrays are not read past their end. The part is not compared: a break
// holds for the whole system.
BOOL CQuelmoView::CarriesBreakMark(int nPage, int nSystem, int nMeasure) const
{
    const int n = std::min({m_arBreakPages.GetSize(), m_arBreakSystems.GetSize(), m_arBreakMeasures.GetSize()});
    for (int i = 0; i < n; ++i)
        if (int(m_arBreakPages[i]) == nPage && int(m_arBreakSystems[i]) == nSystem &&
            LONGLONG(m_arBreakMeasures[i]) == nMeasure)
            return TRUE;
    return FALSE;
}

// Relies on DrawSymbol having checked the document; there is no test for NULL here.
int CQuelmoView::GetNoteLetter(int nPage, int nSystem, int nPart, int nMeasure, int nIndex)
{
    const int path[4] = {nPage, nSystem, nPart, nMeasure};
    return GetDocument()->GetSymbolNoteLetter(path, nIndex, m_bMovableDo);
}

// ---- Notes -----------------------------------------------------------------------------------

void CQuelmoView::DrawStemlessNote(int nKind, const POINT* pPos, const BYTE* pOption, int nStaffTop, BOOL bLedger,
                                   int nLetter)
{
    // Nothing to beam, so no beam data goes along. DrawNoteOf tells from the kind that there is no
    // stem.
    DrawNoteOf(FALSE, nKind, pPos, pOption, nStaffTop, bLedger, nullptr, nLetter);
}

void CQuelmoView::DrawStemmedNote(int nKind, const POINT* pPos, const BYTE* pOption, int nStaffTop, BOOL bLedger,
                                  int nLetter)
{
    DrawNoteOf(FALSE, nKind, pPos, pOption, nStaffTop, bLedger, nullptr, nLetter);
}

// The only full-size case that passes pBeam on, which lets the note enter the beam queue.
void CQuelmoView::DrawFlaggedNote(int nKind, const POINT* pPos, const BYTE* pOption, int nStaffTop, BOOL bLedger,
                                  CBeamData* pBeam, int nLetter)
{
    DrawNoteOf(FALSE, nKind, pPos, pOption, nStaffTop, bLedger, pBeam, nLetter);
}

void CQuelmoView::DrawSmallNoteItem(int nKind, const POINT* pPos, const BYTE* pOption, int nStaffTop, BOOL bLedger)
{
    DrawNoteOf(TRUE, nKind, pPos, pOption, nStaffTop, bLedger, nullptr, 0);
}

// Shares the path of the full-size notes, but bSmall sends it to the queue for small beams.
void CQuelmoView::DrawSmallFlaggedNote(int nKind, const POINT* pPos, const BYTE* pOption, int nStaffTop,
                                       BOOL bLedger, CBeamData* pBeam)
{
    DrawNoteOf(TRUE, nKind, pPos, pOption, nStaffTop, bLedger, pBeam, 0);
}

// Common path of the five note methods: unpack the attributes, draw head and stem, then dots and
// ledger lines, and last hand a beamed note to the queue. The beam itself comes out when the
// closing note of its group passes through.
void CQuelmoView::DrawNoteOf(BOOL bSmall, int nKind, const POINT* pPos, const BYTE* pOption, int nStaffTop,
                             BOOL bLedger, CBeamData* pBeam, int nLetter)
{
    CDrawSwitcher* sw = m_pDrawSwitcher.get();
    int v[6];
    DecodeNoteAttributes(pOption[3], pOption[4], pOption[10], v);
    const int nHead = v[0], nStemMark = v[1], nStemDown = v[2], nHeadSide = v[4], nHeadShift = v[5];
    // Mode 2, a head on the other side, takes precedence. Only a mode of 0 is turned into 1 for a
    // beamed note below.
    int nBeamMode = v[3];
    const BOOL bFlagged = bSmall ? nKind >= 10 : nKind >= 5;
    // A beamed note keeps its stem but leaves the flags to the beam.
    if (bFlagged && nBeamMode == 0 && pOption[7] != 0)
        nBeamMode = 1;
    const int x0 = pPos[0].x, y0 = pPos[0].y;
    // Kinds 1 and 2 at full size have no stem and get length 0. A small note reads its length for
    // each kind.
    const int nStem = !bSmall && nKind <= 2 ? 0 : StemLength(pOption);
    if (bSmall)
        sw->DrawSmallNote(nKind - 9, nStemMark, x0, y0, nStemDown, nStem, nBeamMode, nHeadSide, nHeadShift);
    else
        sw->DrawNote(nKind - 1, x0, y0, nHead, nStemMark, nStemDown, nStem, nBeamMode, nHeadSide, nHeadShift,
                     nLetter);
    if (pOption[2] > 0) {
        const int w = sw->GetDrawInfo(kInfoHeadWidth);
        // A head style other than 0 moves the dot by half a head, to the left with the stem down.
        // For a width of 20 that is -10 or 10, and kind 1 adds another 5.
        int nOffset = nHead != 0 ? (nStemDown == 1 ? -w / 2 : w / 2) : 0;
        if (!bSmall && nKind == 1)
            nOffset += w / 4;
        sw->DrawDot(pPos[1].x + nOffset, pPos[1].y, pOption[2]);
    }
    if (bLedger)
        sw->DrawLegerLine(x0, y0, nStaffTop, nStemDown, nHeadSide, nHeadShift, bSmall ? 1 : 0);
    // Without pBeam the note is drawn but not queued, although its flags are already left out.
    // Coordinates are stored in 16 bits. The stem length passes through a WORD and is cast back
    // later, so -1 survives as 0xFFFF.
    if (bFlagged && pOption[7] != 0 && pBeam)
        QueueBeamNote(bSmall,
                      PendingBeamNote{pOption[7], SHORT(x0), SHORT(y0), nHead, nStemDown, WORD(StemLength(pOption)),
                                      pOption[8], BYTE(nHeadShift)},
                      pBeam);
}

// ---- Beams -----------------------------------------------------------------------------------

void CQuelmoView::ClearPendingBeams()
{
    // Notes whose closing note never came would otherwise join a later group with the same number.
    m_arPendingBeams.clear();
    m_arPendingSmallBeams.clear();
}

// Collects notes until one closes its group, then draws the beam. Notes of a group must arrive
// from left to right. With the beam bytes 0x01, 0x11 and 0x10 the first two wait, and the third,
// whose low half is 0, closes the group.
void CQuelmoView::QueueBeamNote(BOOL bSmall, const PendingBeamNote& note, CBeamData* pBeam)
{
    std::vector<PendingBeamNote>& queue = bSmall ? m_arPendingSmallBeams : m_arPendingBeams;
    queue.push_back(note);
    if (note.byBeams & 0x0F)
        return; // beams leave it towards a later note
    pBeam->RemoveAll();
    // Groups may overlap in the queue, as two voices do, so the notes are picked by number and
    // keep their order of arrival.
    for (const PendingBeamNote& n : queue)
        if (n.nGroup == note.nGroup)
            pBeam->Add(n.x, n.y, 0, n.nStemDown, SHORT(n.wStemLength), n.byBeams, n.byHeadShift);
    if (bSmall)
        m_pDrawSwitcher->DrawSmallBeam(pBeam);
    else
        m_pDrawSwitcher->DrawBeam(pBeam);
    // pBeam is only working space from the caller and goes back empty. Removing the group from the
    // queue frees its number for reuse.
    pBeam->RemoveAll();
    std::erase_if(queue, [&](const PendingBeamNote& n) { return n.nGroup == note.nGroup; });
}

// Draws one full-size beam in a given colour straight from the stored symbols, without touching
// the pending queues. It gathers notes from the given measure alone.
void CQuelmoView::DrawBeamGroup(CDC* pDC, int nPage, int nSystem, int nPart, int nMeasure, int nGroup,
                                COLORREF crColor)
{
    CQuelmoDoc* pDoc = GetDocument();
    const CQuelmoMeasure* pMeasure = pDoc ? pDoc->GetMeasure(nPage, nSystem, nPart, nMeasure) : nullptr;
    POINT origin{};
    if (!pMeasure || !HasEngine() || !pDoc->GetMeasureOrigin(nPage, nSystem, nPart, nMeasure, &origin))
        return;
    PagePointsToView(nPage, &origin, 1);
    // From here to ReleaseFonts there must be no return: the fonts and the old colour are given
    // back only at the end.
    const BOOL bFonts = PrepareFonts(pDC, pDoc->GetPartStaffHeight(nPage, nSystem, nPart));
    const COLORREF crOld = m_pDrawSwitcher->SetColor(crColor);
    CBeamData beam;
    for (int i = 0; i < pMeasure->m_arSymbols.GetSize(); ++i) {
        const CQuelmoSymbol* p = pMeasure->m_arSymbols[i];
        if (p->m_nKind < 5 || p->m_nKind > 8 || p->m_byOption[7] != nGroup)
            continue;
        int v[6];
        DecodeNoteAttributes(p->m_byOption[3], p->m_byOption[4], p->m_byOption[10], v);
        const POINT pt = p->GetPosition(0);
        beam.Add(origin.x + pt.x, origin.y + pt.y, 0, v[2], StemLength(p->m_byOption), p->m_byOption[8], v[5]);
    }
    m_pDrawSwitcher->DrawBeam(&beam);
    m_pDrawSwitcher->SetColor(crOld);
    ReleaseFonts(bFonts);
}

// ---- Bar lines -------------------------------------------------------------------------------

void CQuelmoView::DrawBarLine(CDC* pDC, const int* pLocation, COLORREF crColor)
{
    // Draws the bar that stands between this measure and the next. It may be stored in two places,
    // as the closing bar of this measure or the opening bar of the next, and both are drawn when
    // set.
    CQuelmoDoc* pDoc = GetDocument();
    if (!pDoc || !pLocation || !HasEngine())
        return;
    const int nPage = pLocation[0], nSystem = pLocation[1], nPart = pLocation[2], nMeasure = pLocation[3];
    if (!pDoc->GetMeasure(nPage, nSystem, nPart, nMeasure))
        return;
    const BOOL bFonts = PrepareFonts(pDC, pDoc->GetPartStaffHeight(nPage, nSystem, nPart));
    const COLORREF crOld = m_pDrawSwitcher->SetColor(crColor);
    // Side 1 is the closing bar, side 0 the opening one; type 0 means that there is none.
    if (const int nType = pDoc->GetMeasureBar(nPage, nSystem, nPart, nMeasure, 1)) {
        RECT rc{};
        pDoc->GetMeasureRect(&rc, nPage, nSystem, nPart, nMeasure);
        PageRectToView(nPage, &rc);
        DrawPartBar(nPage, nSystem, nPart, nType, rc.right);
    }
    // The next measure may open the next system or page.
    int nNextPage = 0, nNextSystem = 0, nNextMeasure = 0;
    if (pDoc->OffsetMeasure(nPage, nSystem, nPart, nMeasure, 1, &nNextPage, &nNextSystem, &nNextMeasure)) {
        POINT origin{};
        const int nType = pDoc->GetMeasureBar(nNextPage, nNextSystem, nPart, nNextMeasure, 0);
        if (nType && pDoc->GetMeasureOrigin(nNextPage, nNextSystem, nPart, nNextMeasure, &origin)) {
            PagePointsToView(nNextPage, &origin, 1);
            // Uses the next measure's own page, system and origin. After a line change its left
            // edge is not where this measure ended.
            DrawPartBar(nNextPage, nNextSystem, nPart, nType, origin.x);
        }
    }
    m_pDrawSwitcher->SetColor(crOld);
    ReleaseFonts(bFonts);
}
