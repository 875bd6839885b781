/*
 * Holds the library's one application object and routes the exported entry points to it. Process
 * attach runs InitInstance, whose FALSE makes the load fail, and process detach runs ExitInstance.
 * The registration exports write the type library, then the class, then its component categories,
 * and stop at the first failure. Controls share the object's document and view lists, its control
 * count and its MIDI manager flag. A control calls InitPlayer once its windows exist, and the
 * Windows major version decides whether the manager is unloaded at exit or with the last control.
 */
#include "control/virlan_app.h"

#include "control/virlan_ctrl.h"
#include "control/virlan_doc.h"
#include "control/virlan_frame.h"
#include "control/virlan_view.h"
#include "display/nimbfonts.h"
#include "midimgr/vmi.h"
#include "plat/encoding.h"
#include "plat/file.h"
#include "plat/gdi.h"
#include "plat/module.h"
#include "plat/msgbox.h"
#include "plat/registry.h"
#include "plat/shellapi.h"
#include "plat/version.h"
#include "playback/zybase_doc.h"

namespace {

CVirlanApp theApp;

// The library's folder with a trailing separator (the text up to its last
// '/' or '\').
CString ModuleFolder()
{
    const CString path = theApp.GetModuleFileName();
    // Both separators are searched because a path may hold either one. For "/opt/ctl/lib.so" the
    // last '/' is at 8, so Left(9) gives "/opt/ctl/". A path without a separator, an empty one
    // included, gives an empty folder.
    const int cut = std::max(path.ReverseFind('/'), path.ReverseFind('\\'));
    return cut < 0 ? CString() : path.Left(cut + 1);
}

bool FileExists(const CString& folder, LPCSTR name)
{
    return !plat::FindFileNoCase(std::string(static_cast<LPCSTR>(folder)), name).empty();
}

// A failed query counts as 6, which leaves the unloading of the MIDI manager to the last control.
// The function of the same name in control/virlan_ctrl.cpp must give the same answer, or neither
// place might unload it.
DWORD MajorVersion()
{
    OSVERSIONINFO vi{};
    vi.dwOSVersionInfoSize = sizeof(vi);
    return GetVersionEx(&vi) ? vi.dwMajorVersion : 6;
}

// A failed query counts as NT, so InstallNimbFont then writes to the "Windows NT" font list.
BOOL IsNtPlatform()
{
    OSVERSIONINFO vi{};
    vi.dwOSVersionInfoSize = sizeof(vi);
    return !GetVersionEx(&vi) || vi.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

} // namespace

CVirlanApp& AfxGetVirlanApp() { return theApp; }

CString COleControlModule::GetModuleFileName() const
{
    HMODULE h = nullptr;
    char buf[MAX_PATH] = {};
    // An address inside this library finds the library itself; a null module would name the host
    // program instead. The unchanged reference count means there is no handle to free afterwards.
    if (!GetModuleHandleEx(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCSTR>(&AfxGetVirlanApp), &h) ||
        !::GetModuleFileName(h, buf, MAX_PATH))
        return CString();
    return CString(buf);
}

BOOL CVirlanApp::InitInstance()
{
    if (!COleControlModule::InitInstance())
        return FALSE;
    // This check comes before the font work, so a load that is refused installs nothing.
    if (!FileExists(ModuleFolder(), "Vantrixj.Acc")) {
        MessageBox(nullptr,
                   AnsiText("伴奏データファイルが見つかりません。\nVirlan ActiveXを再インストールしてください。"),
                   nullptr, MB_ICONHAND);
        return FALSE;
    }
    // The install result is not looked at: a font that cannot be installed does not stop the
    // library from loading.
    if (!IsNimbFontInstalled())
        InstallNimbFont();
    InitDrawNimb(nullptr);
    return TRUE;
}

int CVirlanApp::ExitInstance()
{
    // Applies below major version 6; from 6 on the last control's destructor does this work. The
    // manager stays while a document or a control is still counted.
    if (MajorVersion() < 6 && m_arDocs.empty() && m_nControls == 0 && m_bMidiManagerLoaded)
        UnloadMidiManager();
    return COleControlModule::ExitInstance();
}

// Undoes what the first control's constructor set up, the dialog first and then the manager.
// Clearing the flag lets a control created later load the manager again.
void CVirlanApp::UnloadMidiManager()
{
    DestroyEkraMIDIDlg();
    vmiMidiByeGolvin(static_cast<LPCSTR>(nullptr));
    m_bMidiManagerLoaded = FALSE;
}

// Copies the font into the system's font folder, adds it to the running session, then records it
// in the registry. Failures up to the session step return their own code. Once the font is usable,
// a SOFTWARE key that cannot be opened still gives NIMB_INSTALLED.
int CVirlanApp::InstallNimbFont()
{
    const CString source = plat::FindFileNoCase(std::string(static_cast<LPCSTR>(ModuleFolder())), "Nimb.ttf").c_str();
    if (source.GetLength() == 0)
        return NIMB_NO_FILE;
    char fonts[MAX_PATH] = {};
    if (!SHGetSpecialFolderPath(nullptr, fonts, CSIDL_FONTS, FALSE))
        return NIMB_NO_FONTS_FOLDER;
    CString folder = fonts;
    // A trailing separator is dropped because one is added below: "C:\Fonts\" becomes "C:\Fonts",
    // then "C:\Fonts/NIMB.TTF".
    if (folder.Right(1) == "\\" || folder.Right(1) == "/")
        folder = folder.Left(folder.GetLength() - 1);
    // The copy keeps one name, the one the registry records, so that the
    // entry names a file that exists on a file system that tells case apart.
    const CString installed = folder + "/NIMB.TTF";
    SHFILEOPSTRUCT op{nullptr, FO_COPY, source, installed, WORD(FOF_NOCONFIRMATION | FOF_SILENT)};
    if (SHFileOperation(&op) != 0)
        return NIMB_COPY_FAILED;
    // This makes the font available at once, but for the current session; the Fonts entry written
    // below is what brings it back after a restart. The call returns the number of fonts added, so
    // 0 is a failure.
    if (AddFontResource(installed) == 0)
        return NIMB_ADD_FAILED;

    HKEY hSoftware = nullptr, hShared = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_ALL_ACCESS, &hSoftware) == ERROR_SUCCESS) {
        if (RegCreateKeyEx(hSoftware, "Microsoft\\Windows\\CurrentVersion\\SharedDLLs", 0, nullptr,
                           REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &hShared, nullptr) == ERROR_SUCCESS) {
            if (!hShared) {
                RegCloseKey(hSoftware);
                return NIMB_NO_KEY;
            }
            const DWORD one = 1;
            RegSetValueEx(hShared, installed, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof(one));
            RegCloseKey(hShared);
        }
        RegCloseKey(hSoftware);
    }
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_ALL_ACCESS, &hSoftware) != ERROR_SUCCESS)
        return NIMB_INSTALLED;
    HKEY hFonts = nullptr;
    const char* fontsKey =
        IsNtPlatform() ? "Microsoft\\Windows NT\\CurrentVersion\\Fonts" : "Microsoft\\Windows\\CurrentVersion\\Fonts";
    if (RegCreateKeyEx(hSoftware, fontsKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &hFonts,
                       nullptr) == ERROR_SUCCESS &&
        hFonts) {
        // A bare file name is enough, since entries of this key are looked up in the Fonts folder.
        // sizeof counts the terminator, 9 bytes here, as REG_SZ data should.
        static const char value[] = "NIMB.TTF";
        RegSetValueEx(hFonts, "Nimb (TrueType)", 0, REG_SZ, reinterpret_cast<const BYTE*>(value), sizeof(value));
        RegCloseKey(hFonts);
    }
    RegCloseKey(hSoftware);
    return NIMB_INSTALLED;
}

// Puts the document and view of a new control into their starting state. Both pointers must be set
// and the view must already have its window, because its handle goes to the MIDI manager first.
// The result is TRUE in all cases.
BOOL CVirlanApp::InitPlayer(CVirlanDoc* pDoc, CVirlanView* pView)
{
    AfxBeginWaitCursor();
    vmiMidiSetDSInit(pView->GetSafeHwnd());
    pDoc->SelectOutputDevice();
    pDoc->SetPlayFlags(0);
    pDoc->SetPlayWhileBuilding(FALSE);
    pDoc->SetCallbackDelay(0);
    pDoc->EnableDrumKeyMap(FALSE);
    pDoc->GetAccompanimentDoc()->SetPatternFileName("Vantrixj.acc");
    pView->SetPlayDisplayMode(1, 0x1500);
    m_bPlayerReady = TRUE;
    pDoc->ResetAfterLoad(TRUE);
    pDoc->SetTitle("");
    AfxEndWaitCursor();
    return TRUE;
}

// Needs COM to be initialised on the calling thread; otherwise CoCreateInstance fails and its code
// is returned.
HRESULT RegisterComponentCategory(const CATID& catid, LPCSTR lpszDescription)
{
    ICatRegister* pcr = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER, IID_ICatRegister,
                                  reinterpret_cast<void**>(&pcr));
    if (FAILED(hr))
        return hr;
    // The description field holds 128 characters, so the text is cut to 127 to leave room for the
    // terminator.
    CATEGORYINFO info{catid, 0x409, CString(lpszDescription).Left(127)};
    hr = pcr->RegisterCategories(1, &info);
    pcr->Release();
    return hr;
}

HRESULT RegisterClassCategory(REFCLSID clsid, const CATID& catid)
{
    ICatRegister* pcr = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER, IID_ICatRegister,
                                  reinterpret_cast<void**>(&pcr));
    if (FAILED(hr))
        return hr;
    hr = pcr->RegisterClassImplCategories(clsid, 1, &catid);
    pcr->Release();
    return hr;
}

extern "C" {

HRESULT DllRegisterServer()
{
    if (!AfxOleRegisterTypeLib(theApp.GetModuleFileName(), LIBID_VIRLAN, kVirlanVerMajor, kVirlanVerMinor))
        return SELFREG_E_TYPELIB;
    if (!COleObjectFactory::UpdateRegistryAll(reinterpret_cast<const void*>(&AfxGetVirlanApp), TRUE))
        return SELFREG_E_CLASS;
    // The || chain stops at the first failure, so the class is tied to a category after both
    // categories have been registered. Entries written before a failure stay in the registry.
    if (FAILED(RegisterComponentCategory(CATID_SafeForScripting, "Controls that are safely scriptable")) ||
        FAILED(RegisterComponentCategory(CATID_SafeForInitializing, "Controls safely initializable from persistent data")) ||
        FAILED(RegisterClassCategory(CLSID_VirlanCtrl, CATID_SafeForScripting)) ||
        FAILED(RegisterClassCategory(CLSID_VirlanCtrl, CATID_SafeForInitializing)))
        return SELFREG_E_CLASS;
    return S_OK;
}

HRESULT DllUnregisterServer()
{
    if (!AfxOleUnregisterTypeLib(LIBID_VIRLAN, kVirlanVerMajor, kVirlanVerMinor))
        return SELFREG_E_TYPELIB;
    if (!COleObjectFactory::UpdateRegistryAll(reinterpret_cast<const void*>(&AfxGetVirlanApp), FALSE))
        return SELFREG_E_CLASS;
    return S_OK;
}

HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv)
{
    return plat::ModuleGetClassObject(rclsid, riid, ppv);
}

HRESULT DllCanUnloadNow() { return plat::ModuleCanUnloadNow(); }

BOOL DllMain(HINSTANCE, DWORD dwReason, LPVOID)
{
    if (dwReason == DLL_PROCESS_ATTACH)
        return theApp.InitInstance();
    if (dwReason == DLL_PROCESS_DETACH)
        theApp.ExitInstance();
    return TRUE;
}

} // extern "C"
