// The control a page embeds: a frame with the tool bar and the score view,
// the score document, and the download of the score its Src names.
#pragma once

#include "plat/datapath.h"
#include "plat/olectl.h"

class CVirlanCtrl;
class CVirlanDoc;
class CVirlanFrame;
class CVirlanView;

// Timers of the control: the score is opened a second after it arrived.
inline constexpr UINT_PTR VIRLAN_OPEN_TIMER_LATE = 2; // the window came after the data
inline constexpr UINT_PTR VIRLAN_OPEN_TIMER = 5;
inline constexpr UINT kVirlanOpenDelay = 1000;

// Commands of the tool bar and the about box.
inline constexpr UINT ID_VIRLAN_PLAY = 32768;
inline constexpr UINT ID_VIRLAN_STOP = 32769;
inline constexpr UINT ID_VIRLAN_REW = 32770;
inline constexpr UINT ID_VIRLAN_ZOOMIN = 32771;
inline constexpr UINT ID_VIRLAN_ZOOMOUT = 32772;
inline constexpr UINT ID_VIRLAN_HANDCURSOR = 32773;
inline constexpr UINT ID_VIRLAN_MAGNIFIERCURSOR = 32774;
inline constexpr UINT ID_VIRLAN_PLAYERCURSOR = 32775;
inline constexpr UINT ID_VIRLAN_HOMEPAGE = 32776;
inline constexpr UINT ID_APP_ABOUT = 57664;

// The maker's home page (command 32776).
inline constexpr const char* kVirlanHomePage = "https://virlan.example.org/";

// Src's download into a temporary ".qdf" file that the document then opens.
class CQDFDataPathProperty : public CDataPathProperty {
public:
    explicit CQDFDataPathProperty(CVirlanCtrl* pCtrl);
    ~CQDFDataPathProperty() override;

    void ResetData() override;

    CVirlanCtrl* m_pCtrl;
    CString m_strTempPath;
    unsigned m_nWritten = 0;
    UINT_PTR m_nTimer = 0;
    // The temporary file could not be made or written: nothing is opened.
    BOOL m_bFailed = FALSE;

protected:
    void OnDataAvailable(DWORD dwSize, DWORD bscfFlag) override;
    void OnStopBinding(HRESULT hr, LPCSTR lpszError) override;

private:
    void RemoveTempFile();
};

namespace virlan {
// The temporary file's name prefix for a source path: the last part of the
// path or address (after '/' or '\'), without query, fragment and a final
// ".qdf", cut to letters, digits, '-' and '_' and to 8 characters; "qdf"
// when nothing is left.
CString TempPrefixOf(LPCSTR lpszPath);
// Creates a new empty file "<prefix>XXXXXX.qdf" in the platform's temporary
// folder that no other file had (O_EXCL); "" when it cannot.
CString CreateTempScoreFile(LPCSTR lpszPrefix);
} // namespace virlan

class CVirlanCtrl : public COleControl {
    DECLARE_DYNAMIC(CVirlanCtrl)
public:
    CVirlanCtrl();
    ~CVirlanCtrl() override;

    // The class factory: registration with the control's data.
    class CVirlanCtrlFactory : public COleObjectFactory {
    public:
        CVirlanCtrlFactory();
        BOOL UpdateRegistry(BOOL bRegister) override;
    };
    static CVirlanCtrlFactory factory;

    // Scripting interface.
    BSTR GetSrc();
    void SetSrc(const BSTR& strNew);
    void OnZoomChanged();
    void ZoomIn();
    void ZoomOut();
    void OnAutoStartChanged();
    void Play();
    void Stop();
    void Rew();
    void AboutBox() override;
    const CDispatchMap& GetDispatchMap() const override;

    void DoPropExchange(CPropExchange* pPX) override;
    void OnResetState() override;
    DWORD GetMiscStatus() override { return kMiscStatus; }
    void OnDraw(CDC* pDC, const CRect& rcBounds, const CRect& rcInvalid) override;
    std::vector<CLSID> GetPropertyPageIDs() override;

    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

    static constexpr DWORD kMiscStatus = OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_SETCLIENTSITEFIRST |
                                         OLEMISC_INSIDEOUT | OLEMISC_CANTLINKINSIDE | OLEMISC_RECOMPOSEONRESIZE;
    static_assert(kMiscStatus == 0x20191);

    CQDFDataPathProperty m_src;
    BOOL m_bOpenPending = FALSE;
    BOOL m_bCreateFailed = FALSE;
    BOOL m_bCreated = FALSE;
    CVirlanFrame* m_pFrame = nullptr;
    CVirlanDoc* m_pDoc = nullptr;
    CVirlanView* m_pView = nullptr;
    short m_nZoom = 100;
    BOOL m_bAutoStart = FALSE;

    // Called by the data path when a score has arrived (m_src).
    void OnScoreArrived();

    // Command handlers (public for the frame's routing and the tests).
    afx_msg void OnPlay();
    afx_msg void OnUpdatePlay(CCmdUI* pCmdUI);
    afx_msg void OnStop();
    afx_msg void OnRew();
    afx_msg void OnZoomIn();
    afx_msg void OnZoomOut();
    afx_msg void OnHandCursor();
    afx_msg void OnUpdateHandCursor(CCmdUI* pCmdUI);
    afx_msg void OnMagnifierCursor();
    afx_msg void OnUpdateMagnifierCursor(CCmdUI* pCmdUI);
    afx_msg void OnPlayerCursor();
    afx_msg void OnUpdatePlayerCursor(CCmdUI* pCmdUI);
    afx_msg void OnHomePage();
    afx_msg void OnAppAbout();

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnDestroy();

    DECLARE_MESSAGE_MAP()

private:
    BOOL IsScoreLoaded() const;
    void ToggleCursorMode(int nMode, UINT nCommand);
    // Applies a zoom the view took (ZoomIn, ZoomOut).
    void ApplyViewZoom(int nZoom);
};
