// CQoPlayView: the score view while the score plays. It starts and stops the
// playback document, follows the MIDI manager's position notices of the
// document's main object (WM_VMI_OBJNOTIFY), reads the packets played since
// the last notice with their tagPLAY_LOCATION blocks and shows the position:
// a marker at the measure played, played notes in the highlight colour, an
// optional XOR rectangle around the measure, and scrolling to the measure
// (or, shortly before it sounds, to the next system).
//
// The virtual operations come after CQoBrowseView's, in this order; the
// control's view adds its own after PlayNow and StopNow.
//
// User-interface thread only. The notice busy flag and the view-query
// sequence are shared by all play views of the process.
#pragma once

#include <memory>

#include "display/browse_view.h"
#include "midimgr/vmi.h"
#include "plat/collections.h"
#include "playback/qo_playdoc.h"

// The measure rectangle query (wParam a running measure number); answers a
// RECT* that stays valid until the next query, NULL past the last measure.
inline constexpr UINT WM_PLAYVIEW_MEASURERECT = WM_USER + 610;

// Display flags.
inline constexpr DWORD QPV_HIGHLIGHTNOTES = 0x100;
inline constexpr DWORD QPV_MEASURERECT = 0x200;
inline constexpr DWORD QPV_FOLLOWMEASURE = 0x400;
inline constexpr DWORD QPV_FOLLOWSYSTEM = 0x800;
inline constexpr DWORD QPV_MARKER = 0x1000;

// Follow modes.
inline constexpr int QPV_FOLLOW_EVERY = 1;
inline constexpr int QPV_FOLLOW_LATEST = 2;
inline constexpr int QPV_FOLLOW_CATCHUP = 3;
inline constexpr int QPV_FOLLOW_OFF = 0xFFFF;

// Timers.
inline constexpr UINT_PTR QPV_TIMER_FOLLOW = 2;
inline constexpr UINT_PTR QPV_TIMER_POSITION = 3;

class CQoPlayView : public CQoBrowseView {
    DECLARE_DYNCREATE(CQoPlayView)
public:
    static constexpr COLORREF kHighlightColor = 0x0000FF;
    static constexpr COLORREF kMarkerColor = 0xFFFF00;
    static constexpr COLORREF kMeasureRectColor = 0xBFBFBF;
    static constexpr DWORD kFollowMargin = 800;
    static constexpr int kLastNotes = 16;
    static constexpr int kCatchUpFloor = 16;

    CQoPlayView();
    ~CQoPlayView() override;

    CQoPlayDoc* GetDocument() const;

    // ---- The class library's and the score view's operations -------------
    void OnInitialUpdate() override;
    void OnDraw(CDC* pDC) override;
    void ScrollByCode(int nBar, int nCode, int nThumb) override;
    void ScrollContents(int dx, int dy) override;
    void RefreshView(CView* pSender, LPARAM lHint, CObject* pHint, BOOL bAllViews) override;
    void OnEndDraw(CDC* pDC) override;
    BOOL NotifyViews(int nCode, int a, int b, BOOL bAllViews) override;

    // ---- The browse view's -------------------------------------------------
    // A playback document is there.
    BOOL CanPlay() override;
    // This view started the play and the document plays.
    BOOL IsPlaying() override;
    // A click in player mode: stops a play from a point, else plays from the
    // measure under the client point.
    void PlayFromPoint(int x, int y) override;

    // ---- Its own -------------------------------------------------------------
    virtual void StartPlay();
    virtual void StopPlay();
    virtual void RewindPlay(BOOL bResetControllers);
    // Flags -1 keep theirs; a follow mode outside 1..3 is not stored.
    // Answers the follow mode given.
    virtual int SetPlayDisplayMode(int nFollowMode, int nFlags);
    // Clamped to -2..8; answers the octave set.
    virtual int SetKeyboardOctave(int nOctave);
    virtual void DrawPlayMarker(CDC* pDC);
    virtual void SetPlayPosition(int nPage, int nSystem, int nMeasure, BOOL bRedraw);
    // One played packet; nFilter 0 any location type, else only that type.
    virtual void OnPlayPacket(void* pObj, const tagPLAY_LOCATION* pLocation, tagMIDI_DATAPACK* pPacket, int nFilter);
    // One pending message; FALSE when the window is closing.
    virtual BOOL PumpMessages();
    // nMode 1 the highlight colour, 0 the symbol's own.
    virtual void HighlightSymbol(int nPage, int nSystem, int nPart, int nMeasure, int nSymbol, int nMode);
    virtual void HighlightMeasure(int nPage, int nSystem, int nMeasure);
    virtual void ScheduleClickHighlight(int nPage, const RECT* pRect);
    virtual void FollowPlayPosition(int nPage, int nSystem, int nMeasure, int x, int y);
    virtual void RefreshPlayMarker();
    virtual void PlayNow();
    virtual void StopNow();

    // ---- Non-virtual ---------------------------------------------------------
    int GetFollowMode() const { return m_nFollowMode; }
    DWORD GetDisplayFlags() const { return m_dwDisplayFlags; }
    int GetPlayPage() const { return m_nPlayPage; }
    int GetPlaySystem() const { return m_nPlaySystem; }
    int GetPlayMeasure() const { return m_nPlayMeasure; }
    int GetMarkerPage() const { return m_nMarkerPage; }
    CRect GetMarkerRectNow() const { return m_rcMarker; }
    CRect GetMeasureHighlight() const { return m_rcMeasureHighlight; }
    int GetFollowedPage() const { return m_nFollowPage; }
    int GetFollowedSystem() const { return m_nFollowSystem; }
    int GetFollowedMeasure() const { return m_nFollowMeasure; }
    int GetCatchUpCount() const { return m_nCatchUp; }
    int GetKeyboardOctave() const { return m_nKeyOctave; }
    BOOL IsKeyboardInputOn() const { return m_bKeyboardInput; }
    // Nothing in the system turns the PC-keyboard piano on; a host may.
    void EnableKeyboardInput(BOOL bOn) { m_bKeyboardInput = bOn; }
    void* GetNoticeObject() const { return m_pNoticeObj; }
    BOOL IsPlayingFromPoint() const { return m_bPlayFromPoint; }
    const CByteArray& GetNotesOn() const { return m_arNotesOn; }
    const CByteArray& GetNotesOff() const { return m_arNotesOff; }
    // The last note shown of a part (0..15): its page is -1 for none.
    struct LastNote {
        void* pObj = nullptr;
        int nPage = -1, nSystem = -1, nMeasure = -1, nSymbol = -1;
    };
    const LastNote& GetLastNote(int nPart) const { return m_aLastNote[nPart & 15]; }
    // The one DC that view request 112 may prepare (NULL none): the caller
    // names it here first, so a sender cannot make the view use any pointer.
    void SetQueryDC(CDC* pDC) { m_pQueryDC = pDC; }

    // The measure's rectangle over its system (view coordinates): from the
    // top of the first part's measure to the bottom of the last part's, left
    // at the measure's origin + 1. FALSE for a missing measure.
    BOOL GetSystemMeasureRect(int nPage, int nSystem, int nMeasure, RECT* pRect);
    // That rectangle reduced to the marker width centred on its left edge.
    BOOL GetMarkerRect(int nPage, int nSystem, int nMeasure, RECT* pRect);
    // The measure's 0-based place in score order (part 0); -1 when missing.
    int GetMeasurePlace(int nPage, int nSystem, int nMeasure);

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnDestroy();
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg LRESULT OnObjNotify(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnInfoNotify(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnViewQuery(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnGetMeasureRect(WPARAM wParam, LPARAM lParam);

    // The packet played now sets the play position (location types 1 and 3).
    void ReadNowPosition(void* pObj);
    // -1 the window is closing; 0 pumping ends (or nothing pending); 1 one
    // message was handled.
    int PumpPendingMessage();
    void ClearNoteHighlights(CDC* pDC);
    void EraseMeasureHighlight();
    void RelocatePlayPosition(BOOL bToFirst);
    // The first and last part of the play position's system.
    void UpdatePartRange();
    // A key of the PC-keyboard piano: TRUE when it was one. An auto-repeated
    // key-down sounds nothing more.
    BOOL HandlePianoKey(UINT nChar, BOOL bDown, BOOL bRepeat);
    // Reads the packets after the last notice; FALSE when the view went away.
    BOOL ReadPlayedPackets(void* pObj);

    DWORD m_dwDisplayFlags = QPV_HIGHLIGHTNOTES | QPV_FOLLOWMEASURE | QPV_FOLLOWSYSTEM | QPV_MARKER;
    int m_nFollowMode = QPV_FOLLOW_CATCHUP;

    int m_nPlayPage = -1, m_nPlaySystem = -1, m_nPlayMeasure = -1;
    int m_nFirstPart = 0, m_nLastPart = 0;

    int m_nMarkerPage = -1;
    CRect m_rcMarker;
    int m_nMarkerWidth = 8;

    CRect m_rcMeasureHighlight;
    LastNote m_aLastNote[kLastNotes];
    int m_nCatchUp = kCatchUpFloor;

    int m_nFollowPage = -1, m_nFollowSystem = -1, m_nFollowPart = -1, m_nFollowMeasure = -1;
    void* m_pNoticeObj = nullptr;

    // Delayed follow of the next system.
    UINT_PTR m_nFollowTimer = 0;
    int m_nDelayPage = -1;
    CRect m_rcDelay;
    DWORD m_dwDelayStart = 0;
    DWORD m_dwDelay = 0;
    DWORD m_dwMeasureInterval = 0;
    DWORD m_dwLastMeasureStart = 0;
    BOOL m_bMeasureStartSeen = FALSE;
    int m_nStartPage = -1, m_nStartSystem = -1, m_nStartMeasure = -1;

    UINT_PTR m_nPositionTimer = 0;
    BOOL m_bRelocate = FALSE;
    BOOL m_bPlayFromPoint = FALSE;
    tagMESSAGE_OP_DES m_pumpRecord{};

    BOOL m_bKeyboardInput = FALSE;
    int m_nKeyOctave = 2;
    UINT m_anNoteKeys[12];
    UINT m_nOctaveDownKey = 0xBC;
    UINT m_nOctaveUpKey = 0xBE;
    CByteArray m_arNotesOn;
    CByteArray m_arNotesOff;
    // The piano key whose note the document's preview sounds (-1 none).
    int m_nSoundingKey = -1;

    RECT m_rcQueried{};
    CDC* m_pQueryDC = nullptr;
    // Cleared when the view goes, so that a handler that pumped messages can
    // tell whether its view still exists.
    std::shared_ptr<bool> m_pAlive;

    DECLARE_MESSAGE_MAP()
};
