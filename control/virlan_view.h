// The control's view: the score view as the control plays it, reporting
// zoom, play state and cursor mode to the control and the tool bar, and the
// hidden process-wide MIDI dialog that holds the output port of every
// control.
#pragma once

#include "playback/qo_playview.h"

class CQoPlayDoc;
class CVirlanCtrl;
class CVirlanDoc;

// The view the control's view builds on.
using CVirlanViewBase = CQoPlayView;

inline constexpr UINT_PTR VIRLAN_POLL_TIMER = 4;
inline constexpr UINT kVirlanPollMs = 200;
inline constexpr UINT VIRLAN_STATUS_PLAYING = 1;
inline constexpr UINT VIRLAN_STATUS_ENDED = 0x8000;

class CVirlanView : public CVirlanViewBase {
    DECLARE_DYNCREATE(CVirlanView)
public:
    CVirlanView();
    ~CVirlanView() override;

    CVirlanDoc* GetVirlanDoc() const;

    void OnInitialUpdate() override;
    void OnDraw(CDC* pDC) override;
    BOOL ChangeZoom(int nZoom, BOOL bKeepPosition) override;
    void SetCursorMode(int nMode) override;
    BOOL IsPlaying() override { return m_bPlaying; }

    void StartPlay() override;
    void StopPlay() override;
    void RewindPlay(BOOL bFlag) override;
    virtual void RequestPlay();
    virtual void RequestStop();

    // The control whose frame holds the view, or NULL.
    CVirlanCtrl* GetControl() const;

    BOOL m_bPlaying = FALSE;
    int m_nViewZoom = 100;
    UINT_PTR m_nPollTimer = 0;

protected:
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()
};

// ---- The hidden MIDI dialog ----------------------------------------------

inline constexpr UINT_PTR EKRA_TIMER = 502;

class CEkraMIDIDlg : public CWnd {
public:
    CEkraMIDIDlg() = default;
    ~CEkraMIDIDlg() override;

    // Modeless, without parent, never shown.
    BOOL CreateHidden();
    void SwitchOutputDevice(int nPort);

    CQoPlayDoc* m_pDoc = nullptr;
    int m_nOutPort = -1;
    UINT_PTR m_nTimer = 0;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()
};

void CreateEkraMIDIDlg(CVirlanCtrl* pCtrl, BOOL bShow = FALSE);
void DestroyEkraMIDIDlg();
int GetMidiOutputDevice();
void SelectMidiOutputDevice(int nPort);
CEkraMIDIDlg* GetEkraMIDIDlg();
