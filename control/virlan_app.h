// The control module: the one application object of the process, the
// library's registration and class-object exports, the load-time checks and
// installations, and the unloading of the MIDI manager.
#pragma once

#include <vector>

#include "plat/olectl.h"

class CVirlanDoc;
class CVirlanView;

// Ids of the module's classes and of its type library.
inline constexpr GUID LIBID_VIRLAN = {0x5B0C21A0, 0x7E3D, 0x4F51, {0x9A, 0x10, 0x2C, 0x6E, 0x11, 0x70, 0x00, 0x01}};
inline constexpr CLSID CLSID_VirlanCtrl = {0x5B0C21A1, 0x7E3D, 0x4F51, {0x9A, 0x10, 0x2C, 0x6E, 0x11, 0x70, 0x00, 0x02}};
inline constexpr CLSID CLSID_VirlanPropPage = {0x5B0C21A2, 0x7E3D, 0x4F51,
                                               {0x9A, 0x10, 0x2C, 0x6E, 0x11, 0x70, 0x00, 0x03}};
inline constexpr IID IID_DVirlan = {0x5B0C21A3, 0x7E3D, 0x4F51, {0x9A, 0x10, 0x2C, 0x6E, 0x11, 0x70, 0x00, 0x04}};
inline constexpr IID IID_DVirlanEvents = {0x5B0C21A4, 0x7E3D, 0x4F51,
                                          {0x9A, 0x10, 0x2C, 0x6E, 0x11, 0x70, 0x00, 0x05}};
inline constexpr WORD kVirlanVerMajor = 1;
inline constexpr WORD kVirlanVerMinor = 0;

// Codes of InstallNimbFont.
enum NimbInstallResult {
    NIMB_INSTALLED = 0,
    NIMB_NO_FILE = 2,
    NIMB_NO_FONTS_FOLDER = 3,
    NIMB_COPY_FAILED = 4,
    NIMB_ADD_FAILED = 5,
    NIMB_NO_KEY = 6,
};

class COleControlModule : public CCmdTarget {
public:
    // The platform's module initialisation and exit.
    virtual BOOL InitInstance() { return TRUE; }
    virtual int ExitInstance() { return 0; }
    // The library's file (CP932).
    CString GetModuleFileName() const;
};

class CVirlanApp : public COleControlModule {
public:
    BOOL InitInstance() override;
    int ExitInstance() override;

    void UnloadMidiManager();
    int InstallNimbFont();
    BOOL InitPlayer(CVirlanDoc* pDoc, CVirlanView* pView);

    std::vector<CVirlanDoc*> m_arDocs;
    std::vector<CVirlanView*> m_arViews;
    BOOL m_bMidiManagerLoaded = FALSE;
    BOOL m_bPlayerReady = FALSE;
    // Controls that exist (constructed, not yet destroyed), windows or not.
    int m_nControls = 0;
};

CVirlanApp& AfxGetVirlanApp();

HRESULT RegisterComponentCategory(const CATID& catid, LPCSTR lpszDescription);
HRESULT RegisterClassCategory(REFCLSID clsid, const CATID& catid);

extern "C" {
HRESULT DllRegisterServer();
HRESULT DllUnregisterServer();
HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv);
HRESULT DllCanUnloadNow();
BOOL DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID lpReserved);
}
