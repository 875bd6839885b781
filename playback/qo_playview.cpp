// The play view: transport, window messages, position notices, queries and
// the PC-keyboard piano. Drawing of the position lives in
// qo_playview_show.cpp.
#include "playback/qo_playview.h"

#include <algorithm>
#include <cstring>

#include "plat/dc.h"
#include "plat/document.h"
#include "plat/time.h"
#include "plat/window.h"

// Controls the document's play from a window and turns the manager's notices into moves of the
// shown play position. StartPlay gives the window to the document; notices then reach OnObjNotify,
// which reads the current location and works through the played packets by the chosen follow mode.
// That work pumps waiting messages, so the view may be destroyed in the middle of it, which
// m_pAlive reveals. Positions are kept as page, system and measure, and GetMeasurePlace turns them
// into the running count that the document's start and range use. Piano keys sound through the
// document's note preview.
IMPLEMENT_DYNCREATE(CQoPlayView, CQoBrowseView)

BEGIN_MESSAGE_MAP(CQoPlayView, CQoBrowseView)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_TIMER()
    ON_WM_KEYDOWN()
    ON_WM_KEYUP()
    ON_WM_SIZE()
    ON_WM_VSCROLL()
    ON_WM_HSCROLL()
    ON_MESSAGE(WM_VMI_OBJNOTIFY, OnObjNotify)
    ON_MESSAGE(WM_VMI_INFONOTIFY, OnInfoNotify)
    ON_MESSAGE(WM_VMI_MOUSENOTIFY, OnViewQuery)
    ON_MESSAGE(WM_PLAYVIEW_MEASURERECT, OnGetMeasureRect)
END_MESSAGE_MAP()

namespace {

// Shared by all play views: a notice that comes while another is handled
// is dropped (the next one catches up).
bool g_bNoticeBusy = false;
// The view query's 100-111-112 sequence.
int g_nQuerySequence = 0;

// Must be at least the size of tagPLAY_LOCATION, since CopyLocation copies a whole one out of a
// buffer this long.
constexpr int kMaxLocationBytes = 128;
// The wParam by which PumpPendingMessage knows the two messages it must not dispatch.
constexpr WPARAM kPumpStop = 0xFFFF;
// The note of the first key in m_anNoteKeys at octave 0, a C.
constexpr int kFirstPianoNote = 36;
constexpr int kPianoVelocity = 100;
// A held piano key sounds at most this long (a lost key-up ends it).
constexpr DWORD kPianoNoteLimit = 10000;

// The location block of a packet read, copied out of the manager's memory;
// FALSE without one.
BOOL CopyLocation(void* pGrow, UINT uGrowSize, tagPLAY_LOCATION* pLocation)
{
    // A block shorter than the structure is refused, so the copy below never takes bytes that
    // weren't read.
    if (!pGrow || uGrowSize < sizeof(tagPLAY_LOCATION))
        return FALSE;
    BYTE buffer[kMaxLocationBytes] = {};
    const int cb = int(std::min<UINT>(uGrowSize, kMaxLocationBytes));
    if (!vmiMidiGetMeMem(buffer, pGrow, cb))
        return FALSE;
    std::memcpy(pLocation, buffer, sizeof *pLocation);
    // Type 0 counts as no location, so callers see types from 1 on.
    return pLocation->byType != 0;
}

// Puts positions in score order as long as systems and measures stay below 100: page 1, system 2,
// measure 3 gives 10203.
int PositionKey(int nPage, int nSystem, int nMeasure) { return nPage * 10000 + nSystem * 100 + nMeasure; }

// Holds the manager's posting back while one message is pumped.
struct RestrictLock {
    // The destructor lifts the lock on every way out of PumpPendingMessage, so the dispatched
    // message runs while it is held.
    RestrictLock() { vpiMsgRestrictLock(1); }
    ~RestrictLock() { vpiMsgRestrictLock(0); }
    RestrictLock(const RestrictLock&) = delete;
    RestrictLock& operator=(const RestrictLock&) = delete;
};

} // namespace

// The flag is shared so that it outlives the view: ReadPlayedPackets keeps its own reference and
// can read it after the destructor has set it to false.
CQoPlayView::CQoPlayView() : m_pAlive(std::make_shared<bool>(true))
{
    // The order matters: a key's index is its distance in semitones from C, so Z is C, S is C
    // sharp and M is B.
    static constexpr UINT kKeys[12] = {'Z', 'S', 'X', 'D', 'C', 'V', 'G', 'B', 'H', 'N', 'J', 'M'};
    std::copy(std::begin(kKeys), std::end(kKeys), m_anNoteKeys);
    // The first filter's message stays in the queue and ends the pumping for now; the second one's
    // is removed and not dispatched.
    m_pumpRecord.filter1.message = WM_NULL;
    m_pumpRecord.filter1.wParam = DWORD(kPumpStop);
    m_pumpRecord.filter2.message = WM_VMI_OBJNOTIFY;
    m_pumpRecord.filter2.wParam = DWORD(kPumpStop);
}

CQoPlayView::~CQoPlayView() { *m_pAlive = false; }

// Null when the view is attached to another kind of document, so callers test it.
CQoPlayDoc* CQoPlayView::GetDocument() const { return dynamic_cast<CQoPlayDoc*>(CQoBrowseView::GetDocument()); }

// ---- Window lifetime ---------------------------------------------------------------

int CQoPlayView::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CQoBrowseView::OnCreate(lpCreateStruct) == -1)
        return -1;
    m_pumpRecord.hWnd = 0;
    vmiMidiRegistInfoWnd(m_hWnd, 2);
    return 0;
}

void CQoPlayView::OnDestroy()
{
    // The object may be gone by now, so it is checked before its posting is cut. m_pNoticeObj is
    // set only in a view whose own start succeeded.
    if (m_pNoticeObj && vmiMidiIsObj(m_pNoticeObj)) {
        vmiMidiSetPostWnd(m_pNoticeObj, nullptr);
        // The document would hand this window to its next play.
        if (CQoPlayDoc* pDoc = GetDocument())
            pDoc->SetPostWindow(nullptr);
    }
    m_pNoticeObj = nullptr;
    vmiMidiEraseInfoWnd(m_hWnd);
    // The timer that would end a held note goes away with the window, so the note is ended here.
    if (m_nSoundingKey >= 0)
        if (CQoPlayDoc* pDoc = GetDocument())
            pDoc->PreviewNoteOff();
    m_nSoundingKey = -1;
    m_arNotesOn.RemoveAll();
    m_arNotesOff.RemoveAll();
    if (m_nFollowTimer)
        KillTimer(QPV_TIMER_FOLLOW);
    if (m_nPositionTimer)
        KillTimer(QPV_TIMER_POSITION);
    m_nFollowTimer = m_nPositionTimer = 0;
    CQoBrowseView::OnDestroy();
}

void CQoPlayView::OnInitialUpdate()
{
    CQoBrowseView::OnInitialUpdate();
    SetPlayPosition(0, 0, 0, FALSE);
    // Makes the next StartPlay carry the shown position over into the document's start and range.
    m_bRelocate = TRUE;
    if (m_nFollowTimer)
        KillTimer(QPV_TIMER_FOLLOW);
    m_nFollowTimer = 0;
    if (m_hWnd) {
        if (m_nPositionTimer)
            KillTimer(QPV_TIMER_POSITION);
        // Runs for as long as the window lives, not only during play: OnTimer also uses it to end
        // previewed notes.
        m_nPositionTimer = SetTimer(QPV_TIMER_POSITION, 100, nullptr);
    }
    m_dwDelay = 0;
}

// ---- Transport ---------------------------------------------------------------------

BOOL CQoPlayView::CanPlay() { return GetDocument() != nullptr; }

BOOL CQoPlayView::IsPlaying()
{
    CQoPlayDoc* pDoc = GetDocument();
    // The document's status is shared by its views; m_pNoticeObj limits the answer to the view
    // that started the play.
    return pDoc && m_pNoticeObj && pDoc->GetPlayStatus() == 1;
}

void CQoPlayView::StartPlay()
{
    CQoPlayDoc* pDoc = GetDocument();
    if (!pDoc)
        return;
    // Must be set before the document starts, because its StartPlay passes this window on to the
    // main object.
    pDoc->SetPostWindow(m_hWnd);
    RefreshPlayMarker();
    // The relocation sets the start and range from which the document builds its table, so it
    // can't wait until after the start.
    if (m_bRelocate)
        RelocatePlayPosition(FALSE);
    const BOOL bStarted = pDoc->StartPlay(0, 0);
    m_bRelocate = FALSE;
    m_bMeasureStartSeen = FALSE;
    // A play that could not start has no notices to follow.
    m_pNoticeObj = bStarted ? pDoc->GetMainObject() : nullptr;
}

void CQoPlayView::StopPlay()
{
    // Posting is cut before the stop, so that late notices no longer move the position.
    if (m_pNoticeObj && vmiMidiIsObj(m_pNoticeObj))
        vmiMidiSetPostWnd(m_pNoticeObj, nullptr);
    m_pNoticeObj = nullptr;
    CQoPlayDoc* pDoc = GetDocument();
    if (!pDoc)
        return;
    pDoc->StopPlay();
    RefreshPlayMarker();
    // Otherwise the document would keep this window for its next play.
    pDoc->SetPostWindow(nullptr);
    SetPlayPosition(m_nPlayPage, m_nPlaySystem, m_nPlayMeasure, TRUE);
}

void CQoPlayView::RewindPlay(BOOL bResetControllers)
{
    CQoPlayDoc* pDoc = GetDocument();
    if (!pDoc)
        return;
    pDoc->RewindPlay(bResetControllers);
    RefreshPlayMarker();
    RelocatePlayPosition(TRUE);
    // No real position equals -1, so the next one to be followed counts as new.
    m_nFollowPage = m_nFollowSystem = m_nFollowPart = m_nFollowMeasure = -1;
}

void CQoPlayView::PlayNow() { StartPlay(); }

void CQoPlayView::StopNow() { StopPlay(); }

int CQoPlayView::SetPlayDisplayMode(int nFollowMode, int nFlags)
{
    // -1 means that the flags stay as they are; a follow mode outside the range is likewise passed
    // over.
    if (nFlags != -1)
        m_dwDisplayFlags = DWORD(nFlags);
    if (nFollowMode >= QPV_FOLLOW_EVERY && nFollowMode <= QPV_FOLLOW_CATCHUP)
        m_nFollowMode = nFollowMode;
    return nFollowMode;
}

int CQoPlayView::SetKeyboardOctave(int nOctave)
{
    // With the first key at note 36, octave -2 starts at note 12 and octave 7 at note 120.
    m_nKeyOctave = std::clamp(nOctave, -2, 8);
    return m_nKeyOctave;
}

int CQoPlayView::GetMeasurePlace(int nPage, int nSystem, int nMeasure)
{
    CQuelmoDoc* pDoc = GetDocument();
    if (!pDoc || !pDoc->GetMeasure(nPage, nSystem, 0, nMeasure))
        return -1;
    int nPlace = 0;
    // Adds up the measures of part 0 in the systems before this one. If page 0 has systems of 4
    // and 5 measures, measure 2 of the first system on page 1 is place 4 + 5 + 2 = 11.
    for (int p = 0; p <= nPage; ++p) {
        // Earlier pages count in full; on the last page only the systems before nSystem do.
        const int nSystems = p < nPage ? pDoc->GetSystemCount(p) : nSystem;
        for (int s = 0; s < nSystems; ++s)
            if (pDoc->GetPartCount(p, s) > 0)
                nPlace += pDoc->GetMeasureCount(p, s, 0);
    }
    return nPlace + nMeasure;
}

void CQoPlayView::RelocatePlayPosition(BOOL bToFirst)
{
    CQoPlayDoc* pDoc = GetDocument();
    if (!pDoc)
        return;
    int nPage = -1, nSystem = -1, nMeasure = -1;
    if (bToFirst) {
        // The first measure in score order, whatever its number (a pickup
        // may be numbered 0).
        const int nPages = pDoc->GetPageCount();
        // Both loops also test nPage, so the search ends at the first system that has a measure.
        for (int p = 0; p < nPages && nPage < 0; ++p)
            for (int s = 0; s < pDoc->GetSystemCount(p) && nPage < 0; ++s)
                if (pDoc->GetMeasure(p, s, 0, 0))
                    nPage = p, nSystem = s, nMeasure = 0;
        if (nPage < 0)
            return;
        pDoc->SetPlayFlags(0);
    } else {
        if (!pDoc->GetMeasure(m_nPlayPage, m_nPlaySystem, 0, m_nPlayMeasure))
            return;
        // The position is found again through its measure number. Number 0 is not searched for,
        // and everything stays as it was.
        const WORD wNumber = pDoc->GetMeasureNumber(m_nPlayPage, m_nPlaySystem, 0, m_nPlayMeasure);
        if (wNumber == 0)
            return;
        pDoc->SetPlayFlags(0);
        if (!pDoc->FindMeasureByNumber(wNumber, &nPage, &nSystem, &nMeasure))
            return;
    }
    SetPlayPosition(nPage, nSystem, nMeasure, TRUE);

    // The shown position has moved already, but start and range are left alone while a view of
    // this document plays, because SetPlayRange rewinds the play.
    for (POSITION pos = pDoc->GetFirstViewPosition(); pos;) {
        auto* pView = dynamic_cast<CQoPlayView*>(pDoc->GetNextView(pos));
        if (pView && pView->IsPlaying())
            return;
    }
    // Places, not numbers: numbering may start anywhere or repeat.
    const int nPlace = GetMeasurePlace(nPage, nSystem, nMeasure);
    if (nPlace < 0)
        return;
    // The end is left open, so play goes on from here to the end of the score.
    pDoc->SetPlayRange(nPlace, -1);
    pDoc->SetStartMeasure(nPlace);
}

void CQoPlayView::PlayFromPoint(int x, int y)
{
    CQoPlayDoc* pDoc = GetDocument();
    if (!pDoc || !m_hWnd)
        return;
    // Works as a switch: the second call stops the play that the first one started.
    if (m_bPlayFromPoint) {
        StopNow();
        m_bPlayFromPoint = FALSE;
        return;
    }
    POINT pt{x, y};
    {
        // The block releases the device context before anything else is drawn. The point is turned
        // into logical units, which the page search needs.
        CClientDC dc(this);
        OnPrepareDC(&dc);
        dc.DPtoLP(&pt, 1);
    }
    int nPage = 0;
    ViewPointToPage(&pt, &nPage);
    int nSystem = 0, nPart = 0, nMeasure = 0;
    // A point outside the pages or off any measure changes nothing.
    if (nPage < 0 || nPage >= pDoc->GetPageCount() ||
        !pDoc->FindMeasureAtPoint(nPage, pt.x, pt.y, &nSystem, &nPart, &nMeasure, FALSE, TRUE))
        return;
    SetPlayPosition(nPage, nSystem, nMeasure, TRUE);
    // Makes StartPlay take over the position just set, range included.
    m_bRelocate = TRUE;
    const int nPlace = GetMeasurePlace(nPage, nSystem, nMeasure);
    // Set here as well, because RelocatePlayPosition returns early for a measure numbered 0.
    if (nPlace >= 0)
        pDoc->SetStartMeasure(nPlace);
    PlayNow();
    // If the play failed to start, OnTimer clears this at its next tick, as the status isn't 1.
    m_bPlayFromPoint = TRUE;
}

// ---- Overrides of the score view -------------------------------------------------------

void CQoPlayView::OnDraw(CDC* pDC)
{
    if (!GetDocument())
        return;
    // The highlight is taken away before the score is drawn; the scroll, size and key handlers do
    // likewise before the view can move under it.
    EraseMeasureHighlight();
    CQoBrowseView::OnDraw(pDC);
}

void CQoPlayView::ScrollByCode(int nBar, int nCode, int nThumb)
{
    if (m_dwDisplayFlags & QPV_MEASURERECT)
        EraseMeasureHighlight();
    CQoBrowseView::ScrollByCode(nBar, nCode, nThumb);
}

void CQoPlayView::ScrollContents(int dx, int dy)
{
    if (m_dwDisplayFlags & QPV_MEASURERECT)
        EraseMeasureHighlight();
    CQoBrowseView::ScrollContents(dx, dy);
}

void CQoPlayView::RefreshView(CView* pSender, LPARAM lHint, CObject* pHint, BOOL bAllViews)
{
    UpdatePartRange();
    // A change of the score may have moved or removed the measure, so the position is looked up
    // again before the view is refreshed.
    RelocatePlayPosition(FALSE);
    CQoBrowseView::RefreshView(pSender, lHint, pHint, bAllViews);
}

void CQoPlayView::OnEndDraw(CDC* pDC)
{
    CQoBrowseView::OnEndDraw(pDC);
    // Drawn after the base class, so that the marker lies on top of the score.
    if ((m_dwDisplayFlags & QPV_MARKER) && m_nPlayPage >= 0 && !m_rcMarker.IsRectEmpty())
        DrawPlayMarker(pDC);
}

BOOL CQoPlayView::NotifyViews(int nCode, int a, int b, BOOL bAllViews)
{
    const BOOL bResult = CQoBrowseView::NotifyViews(nCode, a, b, bAllViews);
    if (nCode == QVN_RELOCATE)
        RelocatePlayPosition(FALSE);
    return bResult;
}

// ---- Messages ------------------------------------------------------------------------------

void CQoPlayView::OnTimer(UINT_PTR nIDEvent)
{
    CQoPlayDoc* pDoc = GetDocument();
    if (pDoc) {
        // Ends a preview whose time is up and arms the next one, so it must run at every tick,
        // playing or not.
        pDoc->CheckPreviewNoteOff();
        // Play that ended by itself resets the switch; without this the next PlayFromPoint would
        // only stop.
        if (m_bPlayFromPoint && pDoc->GetPlayStatus() != 1) {
            m_bPlayFromPoint = FALSE;
            UpdateCursor();
        }
    }
    // The timer's identifier isn't tested, so whichever timer ticks first after the delay carries
    // out the waiting move. The timer is then removed, which makes it happen once.
    if (m_nFollowTimer && pDoc && GetTickCount() - m_dwDelayStart >= m_dwDelay) {
        POINT pt{m_rcDelay.left, m_rcDelay.top};
        if (m_nDelayPage >= 0 && m_nDelayPage < pDoc->GetPageCount()) {
            PagePointsToView(m_nDelayPage, &pt, 1);
            const int nSystems = pDoc->GetSystemCount(m_nDelayPage);
            for (int s = 0; s < nSystems; ++s) {
                CRect rc;
                // The system is the first one whose opening measure holds the stored point; the
                // follow goes to its measure 0.
                if (GetSystemMeasureRect(m_nDelayPage, s, 0, &rc) && rc.PtInRect(pt)) {
                    FollowPlayPosition(m_nDelayPage, s, 0, 0, 0);
                    break;
                }
            }
        }
        KillTimer(QPV_TIMER_FOLLOW);
        m_nFollowTimer = 0;
    }
    CQoBrowseView::OnTimer(nIDEvent);
}

void CQoPlayView::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    if (m_dwDisplayFlags & QPV_MEASURERECT)
        EraseMeasureHighlight();
    // Bit 0x4000 says that the key was already down, which marks an automatic repeat. The base
    // class gets the key in either case.
    if (m_bKeyboardInput)
        HandlePianoKey(nChar, TRUE, (nFlags & 0x4000) != 0);
    CQoBrowseView::OnKeyDown(nChar, nRepCnt, nFlags);
}

void CQoPlayView::OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    if (m_bKeyboardInput)
        HandlePianoKey(nChar, FALSE, FALSE);
    CQoBrowseView::OnKeyUp(nChar, nRepCnt, nFlags);
}

void CQoPlayView::OnSize(UINT nType, int cx, int cy)
{
    if (m_dwDisplayFlags & QPV_MEASURERECT)
        EraseMeasureHighlight();
    CQoBrowseView::OnSize(nType, cx, cy);
}

void CQoPlayView::OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar)
{
    if (m_dwDisplayFlags & QPV_MEASURERECT)
        EraseMeasureHighlight();
    CQoBrowseView::OnVScroll(nSBCode, nPos, pScrollBar);
}

void CQoPlayView::OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar)
{
    if (m_dwDisplayFlags & QPV_MEASURERECT)
        EraseMeasureHighlight();
    CQoBrowseView::OnHScroll(nSBCode, nPos, pScrollBar);
}

// ---- Position notices ----------------------------------------------------------------------

void CQoPlayView::ReadNowPosition(void* pObj)
{
    UINT uKind = 0, uGrow = 0;
    tagMIDI_DATAPACK* pPacket = nullptr;
    void* pGrow = nullptr;
    DWORD dwCount = 0;
    if (_vmiMidiGetNowData(pObj, &uKind, &pPacket, &uGrow, &pGrow, &dwCount, 0) != 'P')
        return;
    tagPLAY_LOCATION loc{};
    if (!CopyLocation(pGrow, uGrow, &loc))
        return;
    // Type 1 holds the measure in slot 3 and type 3 holds it in slot 2. Other types don't move the
    // position.
    if (loc.byType == 1)
        SetPlayPosition(loc.nLocation[0], loc.nLocation[1], loc.nLocation[3], TRUE);
    else if (loc.byType == 3)
        SetPlayPosition(loc.nLocation[0], loc.nLocation[1], loc.nLocation[2], TRUE);
}

LRESULT CQoPlayView::OnObjNotify(WPARAM, LPARAM lParam)
{
    // The packet loop pumps messages, so a second notice can arrive inside the first and would
    // otherwise start the loop again.
    if (g_bNoticeBusy)
        return 0;
    void* pObj = reinterpret_cast<void*>(lParam);
    if (!vmiMidiIsObj(pObj) || m_nFollowMode == QPV_FOLLOW_OFF || !GetDocument())
        return 1;
    g_bNoticeBusy = true;
    // Clears the flag on each way out. The flag is global, so this works even after the view has
    // been destroyed.
    struct Clear {
        ~Clear() { g_bNoticeBusy = false; }
    } clear;
    // The present position comes first, since catching up compares the played packets with it.
    ReadNowPosition(pObj);
    ReadPlayedPackets(pObj);
    return 1;
}

BOOL CQoPlayView::ReadPlayedPackets(void* pObj)
{
    // Messages pumped below may destroy this view.
    const std::shared_ptr<bool> alive = m_pAlive;
    struct Kept {
        BOOL bSeen = FALSE;
        tagPLAY_LOCATION loc{};
        tagMIDI_DATAPACK* pPacket = nullptr;
    } kept[4];

    UINT uKind = 0, uGrow = 0;
    tagMIDI_DATAPACK* pPacket = nullptr;
    void* pGrow = nullptr;
    DWORD dwCount = 0;
    // Copied, because a pumped message may change the member; one run keeps one mode.
    const int nMode = m_nFollowMode;
    while (_vmiMidiGetAfterData(pObj, &uKind, &pPacket, &uGrow, &pGrow, &dwCount, 1) != 0) {
        DWORD dwStatus = 0, dwDelta = 0, dwEvent = 0;
        BYTE b0 = 0, b1 = 0, b2 = 0, b3 = 0;
        if (!pPacket || !_vmiMidiGetPacketData(pObj, pPacket, &dwStatus, &dwDelta, &dwEvent, &b0, &b1, &b2, &b3))
            continue;
        tagPLAY_LOCATION loc{};
        // kept has four entries, so a higher type must not get through.
        if (!CopyLocation(pGrow, uGrow, &loc) || loc.byType > 3)
            continue;
        // Each packet replaces the one before it of its type, so only the newest of each is shown,
        // after the loop. Nothing is pumped in this mode.
        if (nMode == QPV_FOLLOW_LATEST) {
            kept[loc.byType] = {TRUE, loc, pPacket};
            continue;
        }
        if (nMode == QPV_FOLLOW_CATCHUP) {
            ReadNowPosition(pObj);
            if (loc.byType != 1) {
                kept[loc.byType] = {TRUE, loc, pPacket};
            } else {
                const BOOL bNoteOn = loc.byFlag == 1;
                // A packet is stale when its measure lies before the present one: key 102 against
                // 103, for example.
                const BOOL bStale = PositionKey(loc.nLocation[0], loc.nLocation[1], loc.nLocation[3]) <
                                    PositionKey(m_nPlayPage, m_nPlaySystem, m_nPlayMeasure);
                if (bStale) {
                    // With nothing counted as open, stale packets are dropped. Otherwise a stale
                    // note-on is counted but not shown, while a stale note-off is shown and takes
                    // one off the count.
                    if (m_nCatchUp == 0)
                        continue;
                    if (bNoteOn) {
                        ++m_nCatchUp;
                    } else {
                        --m_nCatchUp;
                        OnPlayPacket(pObj, &loc, pPacket, 0);
                    }
                } else {
                    // A packet that isn't stale is shown at once. Note-ons raise the count, and
                    // other packets lower it no further than kCatchUpFloor.
                    OnPlayPacket(pObj, &loc, pPacket, 0);
                    if (bNoteOn)
                        ++m_nCatchUp;
                    else if (m_nCatchUp > kCatchUpFloor)
                        --m_nCatchUp;
                }
            }
        } else {
            OnPlayPacket(pObj, &loc, pPacket, 0);
        }
        // One message is handled after each packet shown, so the window still reacts during a long
        // run.
        const BOOL bOpen = PumpMessages();
        // Tested through the local reference before any member is touched.
        if (!*alive)
            return FALSE;
        if (!bOpen) {
            // A close, destroy or quit message is waiting: following stops and the message stays
            // in the queue for the normal loop.
            m_nFollowMode = QPV_FOLLOW_OFF;
            return TRUE;
        }
    }
    if (nMode == QPV_FOLLOW_LATEST || nMode == QPV_FOLLOW_CATCHUP) {
        // Goes from type 3 down, so type 1 is shown last.
        for (int nType = 3; nType >= 1; --nType) {
            if (!kept[nType].bSeen)
                continue;
            // The messages pumped while catching up may have removed the object.
            if (nMode == QPV_FOLLOW_CATCHUP && !vmiMidiIsObj(pObj))
                break;
            OnPlayPacket(pObj, &kept[nType].loc, kept[nType].pPacket, nType);
            if (!*alive)
                return FALSE;
        }
    }
    return TRUE;
}

BOOL CQoPlayView::PumpMessages() { return PumpPendingMessage() != -1; }

int CQoPlayView::PumpPendingMessage()
{
    RestrictLock lock;
    MSG msg{};
    // Looks without removing, so that a message which must stay is left in its place. The result
    // is -1 for a closing message, 0 for nothing taken and 1 for a message removed.
    if (!PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE))
        return 0;
    if (msg.message == WM_DESTROY || msg.message == WM_CLOSE || msg.message == WM_QUIT)
        return -1;
    if (msg.message == m_pumpRecord.filter1.message && msg.wParam == m_pumpRecord.filter1.wParam)
        return 0;
    if (!PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        return 0;
    if (msg.message == m_pumpRecord.filter2.message && msg.wParam == m_pumpRecord.filter2.wParam)
        return 1;
    TranslateMessage(&msg);
    DispatchMessage(&msg);
    return 1;
}

// ---- PC-keyboard piano ---------------------------------------------------------------------

BOOL CQoPlayView::HandlePianoKey(UINT nChar, BOOL bDown, BOOL bRepeat)
{
    // Tested before the note keys, so an octave key never sounds. Holding one down moves on an
    // octave with each repeat.
    if (nChar == m_nOctaveDownKey || nChar == m_nOctaveUpKey) {
        if (bDown)
            SetKeyboardOctave(m_nKeyOctave + (nChar == m_nOctaveUpKey ? 1 : -1));
        return TRUE;
    }
    const auto* pKey = std::find(std::begin(m_anNoteKeys), std::end(m_anNoteKeys), nChar);
    if (pKey == std::end(m_anNoteKeys))
        return FALSE;
    // C is at index 4, so at octave 1 it gives 36 + 4 + 12 = 52.
    const int nNote = kFirstPianoNote + int(pKey - std::begin(m_anNoteKeys)) + 12 * m_nKeyOctave;
    // The top octaves reach past the last MIDI note: those keys stay mute.
    if (nNote < 0 || nNote > 127 || bRepeat)
        return TRUE;
    const DWORD dwMessage = bDown ? DWORD(0x90 | nNote << 8 | kPianoVelocity << 16) : DWORD(0x80 | nNote << 8);
    // Sent to this window itself, so that OnInfoNotify keeps the list of held notes for these keys
    // too. It has finished before the sound is started below.
    SendMessage(WM_VMI_INFONOTIFY, 2, LPARAM(dwMessage));
    CQoPlayDoc* pDoc = GetDocument();
    if (!pDoc)
        return TRUE;
    if (bDown) {
        // The preview holds one note: a new key ends the one before.
        if (m_nSoundingKey >= 0)
            pDoc->PreviewNoteOff();
        pDoc->PreviewNoteOn(nNote, 0, kPianoVelocity, kPianoNoteLimit);
        m_nSoundingKey = nNote;
    } else if (nNote == m_nSoundingKey) {
        // Only the sounding key's release ends the note; a late release of an earlier key is
        // passed over.
        pDoc->PreviewNoteOff();
        m_nSoundingKey = -1;
    }
    return TRUE;
}

LRESULT CQoPlayView::OnInfoNotify(WPARAM wParam, LPARAM lParam)
{
    if (!m_bKeyboardInput || wParam != 2)
        return 0;
    const DWORD dwMessage = DWORD(lParam);
    const BYTE byNote = BYTE((dwMessage >> 8) & 0x7F);
    // A note-on with velocity 0 counts as a note-off, as MIDI defines it.
    const BOOL bOn = (dwMessage & 0xF0) == 0x90 && ((dwMessage >> 16) & 0x7F) != 0;
    auto find = [](const CByteArray& a, BYTE b) {
        for (int i = 0; i < a.GetSize(); ++i)
            if (a[i] == b)
                return i;
        return -1;
    };
    CByteArray& add = bOn ? m_arNotesOn : m_arNotesOff;
    CByteArray& drop = bOn ? m_arNotesOff : m_arNotesOn;
    // A note is added to one list and taken from the other, so it is never in both nor twice in
    // one.
    if (find(add, byNote) < 0)
        add.Add(byNote);
    if (const int i = find(drop, byNote); i >= 0)
        drop.RemoveAt(i);
    // Released notes are kept until no note is held any more, then forgotten together.
    if (m_arNotesOn.GetSize() == 0 && m_arNotesOff.GetSize() != 0)
        m_arNotesOff.RemoveAll();
    return 1;
}

// ---- Queries -------------------------------------------------------------------------------

LRESULT CQoPlayView::OnViewQuery(WPARAM wParam, LPARAM lParam)
{
    // The codes 100, 111 and 112 must come in that order: 112 prepares the device context only
    // when the sequence has reached 2. Codes 0 and 1 leave the sequence alone, and an unknown code
    // starts it over.
    switch (wParam) {
    case 0: return LRESULT(GetDocument());
    case 1: {
        CQoPlayDoc* pDoc = GetDocument();
        return pDoc ? LRESULT(pDoc->GetFileVersion()) : 0;
    }
    case 100:
        if (g_nQuerySequence == 0)
            g_nQuerySequence = 1;
        return LRESULT(this);
    case 111:
        if (g_nQuerySequence == 1)
            g_nQuerySequence = 2;
        return 0;
    case 112:
        // Only the DC the host named: lParam itself is never trusted as a
        // pointer.
        if (g_nQuerySequence == 2 && lParam && m_pQueryDC && lParam == LPARAM(m_pQueryDC))
            OnPrepareDC(m_pQueryDC);
        return 0;
    default: g_nQuerySequence = 0; return 0;
    }
}

LRESULT CQoPlayView::OnGetMeasureRect(WPARAM wParam, LPARAM)
{
    CQuelmoDoc* pDoc = GetDocument();
    if (!pDoc || !m_hWnd)
        return 0;
    CClientDC dc(this);
    OnPrepareDC(&dc);
    // Counts the measures of every part, unlike GetMeasurePlace. With two parts of four measures
    // in the first system, number 5 is the second measure of the second part.
    WPARAM n = 0;
    const int nPages = pDoc->GetPageCount();
    for (int p = 0; p < nPages; ++p)
        for (int s = 0; s < pDoc->GetSystemCount(p); ++s)
            for (int t = 0; t < pDoc->GetPartCount(p, s); ++t)
                for (int m = 0; m < pDoc->GetMeasureCount(p, s, t); ++m, ++n) {
                    if (n != wParam)
                        continue;
                    CRect rc;
                    pDoc->GetMeasureRect(&rc, p, s, t, m);
                    POINT org{};
                    // The left edge is moved to the measure's origin where there is one.
                    if (pDoc->GetMeasureOrigin(p, s, t, m, &org))
                        rc.left = org.x;
                    PageRectToView(p, &rc);
                    // A measure outside the visible area gives an empty rectangle, while a number
                    // past the last measure gives 0.
                    if (!dc.RectVisible(&rc))
                        rc.SetRectEmpty();
                    m_rcQueried = rc;
                    // The pointer leads into this view, so the caller must read it before the next
                    // query overwrites it or the view goes away.
                    return LRESULT(&m_rcQueried);
                }
    return 0;
}
