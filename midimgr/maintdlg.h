// The MIDI manager's own windows: the maintenance dialog, the information
// window for warnings and the hidden relay window that the 16-bit partner of
// bridge mode sends its output for the synthesizer back-end to.
//
// They belong to the host's thread. The maintenance dialog and the
// information window exist while a client is registered and go with any
// unregistration; the relay window lives from the load until the unload.
#pragma once

#include <string>
#include <vector>

#include "plat/dialog.h"

class ClkMaster;

// The dialog templates.
inline constexpr UINT IDD_GOLVIN_INFO = 113;
inline constexpr UINT IDD_GOLVIN_STEALTH = 118;
inline constexpr UINT IDD_GOLVIN_MAINTENANCE = 10000;

// Control ids of the maintenance dialog.
enum : int {
    IDC_MNT_TEST1 = 1017,
    IDC_MNT_RESETCLOSE = 1018,
    IDC_MNT_NOTESOFF = 1019,
    IDC_MNT_WAITCLOSE = 1020,
    IDC_MNT_FLAG_FE = 1021,
    IDC_MNT_MIDIIN = 1022,
    IDC_MNT_FOREBACK = 1023,
    IDC_MNT_STOPOUT = 1024,
    IDC_MNT_NOTHRU = 1025,
    IDC_MNT_TEST2 = 1028,
    IDC_MNT_TEST3 = 1029,
    IDC_MNT_TEST4 = 1030,
    IDC_MNT_TEST5 = 1031,
    IDC_MNT_TEST7 = 1033,
    IDC_MNT_VIEWCLOCK = 1034,
    IDC_MNT_MMTIMER = 1035,
    IDC_MNT_WMTIMER = 1036,
    IDC_MNT_EXTTIMER = 1037,
    IDC_MNT_VIEWOBJECTS = 1038,
    IDC_MNT_VIEWPACKETS = 1040,
    IDC_MNT_TOGGLEVIEW = 1041,
    IDC_MNT_STEP = 1046,
    IDC_MNT_OBJECT1 = 1048, // .. 1054: objects 1-7
    IDC_MNT_VIEW = 1055,
    IDC_MNT_OUT_CLOSED = 4097,
    IDC_MNT_OUT_OPEN = 4098,
    IDC_MNT_IN_CLOSED = 4099,
    IDC_MNT_IN_OPEN = 4100,
    IDC_MNT_OUT_USE = 4101,
    IDC_MNT_OUT_UNUSE = 4102,
    IDC_MNT_IN_USE = 4103,
    IDC_MNT_IN_UNUSE = 4104,
    IDC_MNT_PORTOP = 4112,
    IDC_MNT_PORTERR = 4113,
    IDC_MNT_ERRTOTAL = 4114,
};

// Control ids of the information window.
enum : int { IDC_INFO_ERRORS = 1015, IDC_INFO_TEXTS = 1016, IDC_INFO_CLEAR = 1017, IDC_INFO_MAINT = 1028 };

class CGolvinDlgMaintenance : public CDialog {
public:
    CGolvinDlgMaintenance();
    ~CGolvinDlgMaintenance() override;

    BOOL OnInitDialog() override;
    // The close button destroys the modeless dialog; Enter does nothing.
    void OnCancel() override;
    void OnOK() override {}
    void PostNcDestroy() override;

    // The view as it stands: one text per dump (views 0 and 1) or the lines
    // of the packet list (view 2).
    const std::vector<std::string>& GetViewParts() const { return m_ViewParts; }
    int GetView() const { return m_nView; }
    BOOL IsViewShown() const { return m_bViewShown; }
    // -1 while the clock is not driven by the dialog's timer.
    int GetTimerModeCounter() const { return m_nTimerCounter; }

    // Size of the text of one dump.
    static constexpr size_t kDumpText = 2048;

protected:
    afx_msg void OnDestroy();
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized);
    afx_msg void OnMeasureItem(int nIDCtl, LPMEASUREITEMSTRUCT lpMeasureItemStruct);
    afx_msg LRESULT OnInfoNotify(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnMaintTick(WPARAM wParam, LPARAM lParam);
    void OnOutClosedDouble();
    void OnOutOpenDouble();
    void OnInClosedDouble();
    void OnInOpenDouble();
    void OnOutUse() { OnOutClosedDouble(); }
    void OnOutUnuse() { OnOutOpenDouble(); }
    void OnInUse() { OnInClosedDouble(); }
    void OnInUnuse() { OnInOpenDouble(); }
    void OnSetting(UINT nID);
    void OnTimerChoice(UINT nID);
    void OnTest1();
    void OnTest2();
    void OnTest4();
    void OnNothing(UINT) {}
    void OnToggleView();
    void OnViewClock();
    void OnViewObjects();
    void OnViewPackets();
    void OnStep();
    void OnChooseObject(UINT nID);

    DECLARE_MESSAGE_MAP()

private:
    ClkMaster* Clock() const;
    void RebuildPortLists();
    // Opens (bOpen) or closes the port of the list's selection.
    void UsePort(int nList, BOOL bOutput, BOOL bOpen);
    void ApplyTimerChoice(int nID);
    void ShowNextPort();
    void RefreshView();
    void FillView();

    int m_nView = 0;
    int m_nTimerCounter = -1;
    BOOL m_bViewShown = TRUE;
    BOOL m_bExternalTicks = FALSE; // 0x5F6 runs a tick
    int m_nIdleNotices = 0;
    int m_nShownPort = -1;
    int m_nClockModeAtOpen = 0; // 0 none, 1 multimedia, 2 external
    BOOL m_bChangedClock = FALSE;
    CFont m_ViewFont;
    std::vector<std::string> m_ViewParts;
};

class CGolvinDlgInfo : public CDialog {
public:
    CGolvinDlgInfo();
    BOOL OnInitDialog() override;
    void OnOK() override { DestroyWindow(); }
    void OnCancel() override { DestroyWindow(); }
    void PostNcDestroy() override;
    // Appends a line to the errors or the texts and shows the window.
    void AddText(LPCSTR pszText, BOOL bError);

protected:
    afx_msg void OnDestroy();
    void OnClear();
    void OnMaintenance();
    DECLARE_MESSAGE_MAP()
};

class CGolvinDlgStealth : public CDialog {
public:
    CGolvinDlgStealth();
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    void PostNcDestroy() override;

protected:
    // lParam is the message for the back-end; both answer 0.
    afx_msg LRESULT OnThk16Midi(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnThk16Wave(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()
};

namespace pexa {

// vmiMaintenanceDialog.
int OpenMaintenanceDialog();
// The windows, or NULL.
CGolvinDlgMaintenance* MaintenanceDialog();
CGolvinDlgInfo* InformationWindow();
HWND RelayWindow();

// A text for the user in the information window (made on first use); while
// no client is registered it goes to a message box instead.
void ShowInformationText(LPCSTR pszText, BOOL bError);
// Closes the information window when it is open. Any thread.
void CloseInformationWindow();

// The relay window at the load; FALSE when it cannot be made.
BOOL CreateRelayWindow();
// The maintenance dialog and the information window (any unregistration).
void DestroyLibraryDialogs();
// The relay window (the unload).
void DestroyRelayWindow();

} // namespace pexa
