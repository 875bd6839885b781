// qhost: hosts the control as a web page does and scripts it.
//
//   qhost [--png FILE] [--base URL] [--size WxH] STEP...
//     Name=Value   sets a property (Src=build/sample.qdf, Zoom=150, AutoStart=1)
//     Name?        prints a property (Zoom?, ReadyState?)
//     Name         calls a method (Play, Stop, Rew, ZoomIn, ZoomOut, AboutBox)
//     wait[=MS]    runs the message loop for MS milliseconds (default 1500)
//     param:Name=Value  a page parameter, given to the control before it is
//                  activated (as <param> tags are)
//
// The control library is loaded beside this program, registered when the
// registry does not know it yet, created through its class factory and
// activated in a window of 640 x 480. Every answer and every event is
// printed; message boxes are echoed to stderr. With --png the control's
// window is written as a PNG at the end. Exit status: 0, 1 for a step that
// failed, 2 for a usage error.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "plat/datapath.h"
#include "plat/encoding.h"
#include "plat/module.h"
#include "plat/msgbox.h"
#include "plat/olectl.h"
#include "plat/surface.h"
#include "plat/window.h"

namespace {

// Prints the control's events.
class CEventSink final : public IDispatch {
public:
    // Hands out the sink without counting a reference, since its lifetime does not depend on the
    // count. An unknown interface clears *ppv, so the caller is not left with a stale pointer.
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IDispatch) {
            *ppv = static_cast<IDispatch*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // The counts are constants because the sink lives on the stack of main and must not delete
    // itself. It has to stay in scope until Unadvise has run.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT GetIDsOfNames(LPCSTR, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    // Turns each argument into text, from CP932 to UTF-8, and joins them with commas, so two
    // arguments 3 and 7 print as "(3, 7)". Events other than the ready state change are all
    // printed under the name "event".
    HRESULT Invoke(DISPID dispID, WORD, const VARIANT* pArgs, UINT nArgs, VARIANT*) override
    {
        std::string args;
        for (UINT i = 0; i < nArgs; ++i)
            args += (i ? ", " : "") + plat::Cp932ToUtf8(static_cast<LPCSTR>(VariantToText(pArgs[i])));
        const char* name = dispID == DISPID_READYSTATECHANGE ? "ReadyStateChange" : "event";
        std::printf("event %s(%s)\n", name, args.c_str());
        std::fflush(stdout);
        return S_OK;
    }
};

class CHostSite final : public COleControlSite {
public:
    std::string base;
    // Reports user mode as TRUE, which tells a control that it is running in a page and not being
    // edited in a designer. For other properties FALSE means that the site has no value, and
    // pValue stays untouched.
    BOOL GetAmbientProperty(DISPID dispid, VARIANT* pValue) override
    {
        if (dispid == DISPID_AMBIENT_USERMODE) {
            *pValue = VARIANT::Bool(TRUE);
            return TRUE;
        }
        return FALSE;
    }
    CString GetBaseURL() override { return CString(base.c_str()); }
};

// Returns the exit status 2 so that callers can print and leave in one statement. A null reason
// prints the usage text alone, as for --help.
int Usage(const char* why)
{
    if (why)
        std::fprintf(stderr, "qhost: %s\n", why);
    std::fprintf(stderr, "usage: qhost [--png FILE] [--base URL] [--size WxH] STEP...\n"
                         "  steps: Name=Value (set), Name? (get), Name (call), wait[=MS],\n"
                         "         param:Name=Value (a page parameter before activation)\n");
    return 2;
}

// Runs the loop for ms milliseconds of the clock.
void RunFor(DWORD ms)
{
    // The steady clock keeps the wait right when the system time is changed. The short sleep is
    // taken only when no message was handled, which avoids a busy loop; a slow handler can still
    // make the wait run over. With 0 the loop body does not run.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (!plat::test::PumpMessages())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Brings a window up to date before its children, so that a parent's drawing does not land on top
// of theirs. A hidden window is skipped together with everything below it.
void PaintTree(HWND hWnd)
{
    UpdateWindow(hWnd);
    for (HWND h = GetWindow(hWnd, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
        if (IsWindowVisible(h))
            PaintTree(h);
}

// Copies hWnd and its visible children, as they lie, into hdc (whose origin
// is the client origin of hTop).
void CopyTree(HDC hdc, HWND hTop, HWND hWnd)
{
    RECT rc{};
    GetClientRect(hWnd, &rc);
    POINT at{0, 0};
    // Maps the window's client origin into the coordinates of hTop, however deep it is nested: a
    // child at (10, 20) inside one at (100, 50) is copied to (110, 70). For hTop itself the point
    // stays (0, 0).
    MapWindowPoints(hWnd, hTop, &at, 1);
    // A window without a device context is left out of the picture, but its children are still
    // visited.
    if (HDC src = GetDC(hWnd)) {
        BitBlt(hdc, at.x, at.y, rc.right, rc.bottom, src, 0, 0, SRCCOPY);
        ReleaseDC(hWnd, src);
    }
    for (HWND h = GetWindow(hWnd, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
        if (IsWindowVisible(h))
            CopyTree(hdc, hTop, h);
}

// Painting has to come first, because CopyTree only reads what the windows have already drawn. The
// picture covers the client area, and the DC is deleted whether or not saving works.
bool WritePng(HWND hWnd, const std::string& path)
{
    PaintTree(hWnd);
    plat::test::PumpMessages();
    RECT rc{};
    GetClientRect(hWnd, &rc);
    // An image needs at least one pixel each way, so an empty client area gives a 1 x 1 picture.
    HDC hdc = plat::CreateImageDC(std::max<int>(1, rc.right), std::max<int>(1, rc.bottom));
    if (!hdc)
        return false;
    CopyTree(hdc, hWnd, hWnd);
    const bool ok = plat::SaveDCToPng(hdc, path.c_str());
    DeleteDC(hdc);
    return ok;
}

// A null module means the running program, so the library is found beside it whatever the current
// folder is.
std::string LibraryPath()
{
    char self[MAX_PATH] = {};
    GetModuleFileName(nullptr, self, MAX_PATH);
    return plat::FolderOf(self) + "/libVirlan.so";
}

} // namespace

int main(int argc, char** argv)
{
    std::string png, base;
    int width = 640, height = 480;
    std::vector<std::string> steps;
    // An option that takes a value is recognised only when another argument follows. A final
    // "--png" therefore falls through to the unknown option branch. Arguments without leading
    // dashes are kept as steps in their order.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--png" && i + 1 < argc)
            png = argv[++i];
        else if (a == "--base" && i + 1 < argc)
            base = argv[++i];
        else if (a == "--size" && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2 || width < 50 || height < 50 ||
                width > 4000 || height > 4000)
                return Usage("--size takes WxH between 50 and 4000");
        } else if (a == "-h" || a == "--help")
            return Usage(nullptr);
        else if (a.rfind("--", 0) == 0)
            return Usage(("unknown option " + a).c_str());
        else
            steps.push_back(a);
    }
    // A picture without steps is a valid request: it shows the control as it is right after
    // activation.
    if (steps.empty() && png.empty())
        return Usage("nothing to do");
    // Set before the library loads, so that boxes raised while it loads or registers are echoed
    // too.
    plat::SetMessageBoxEcho(true);

    const std::string lib = LibraryPath();
    HMODULE hLib = LoadLibrary(lib.c_str());
    if (!hLib) {
        std::fprintf(stderr, "qhost: %s: the control library does not load (%s)\n", lib.c_str(),
                     plat::LastLoadError().c_str());
        return 1;
    }
    CLSID clsid{};
    // Registration is tried only when the ProgID is unknown. The second lookup is needed because
    // it fills in clsid, and it also proves that the registration took effect. A library without
    // the entry point counts as E_FAIL.
    if (FAILED(CLSIDFromProgID("VIRLAN.VirlanCtrl.1", &clsid))) {
        auto reg = reinterpret_cast<HRESULT (*)()>(GetProcAddress(hLib, "DllRegisterServer"));
        const HRESULT hr = reg ? reg() : E_FAIL;
        std::printf("registered: 0x%08X\n", unsigned(hr));
        if (FAILED(hr) || FAILED(CLSIDFromProgID("VIRLAN.VirlanCtrl.1", &clsid))) {
            std::fprintf(stderr, "qhost: the control cannot be registered\n");
            return 1;
        }
    }
    IDispatch* pDisp = nullptr;
    if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&pDisp)))) {
        std::fprintf(stderr, "qhost: the control cannot be created\n");
        return 1;
    }
    // The rest of the program calls COleControl members directly instead of going through COM
    // interfaces, so the object must really be of that C++ class. Otherwise the reference is given
    // back and the run ends.
    auto* pCtrl = dynamic_cast<COleControl*>(static_cast<IDispatch*>(pDisp));
    if (!pCtrl) {
        std::fprintf(stderr, "qhost: the object is no control\n");
        pDisp->Release();
        return 1;
    }
    // The site and the sink are attached before the control is initialised, so it can ask for the
    // base URL and raise events while it loads its parameters. Both are locals and must outlive
    // the control's use of them.
    CHostSite site;
    site.base = base;
    pCtrl->SetClientSite(&site);
    CEventSink sink;
    DWORD cookie = 0;
    pCtrl->Advise(&sink, &cookie);

    // Page parameters come before activation.
    CPropertyBag params;
    bool bParams = false;
    for (const std::string& s : steps)
        if (s.rfind("param:", 0) == 0) {
            // The first '=' divides name and value, so a value may contain more of them. In
            // "param:Src=a.qdf" it is at 9, which gives the name "Src" from the 3 characters after
            // the prefix.
            const size_t eq = s.find('=');
            if (eq == std::string::npos)
                return Usage(("a parameter needs a value: " + s).c_str());
            bool ok = true;
            params.Write(plat::Utf8ToCp932(s.substr(6, eq - 6), &ok).c_str(),
                         VARIANT::Str(plat::Utf8ToCp932(s.substr(eq + 1), &ok).c_str()));
            bParams = true;
        }
    // A control is initialised once, either from the parameters or with its defaults, so just one
    // of the two calls is made.
    if (bParams)
        pCtrl->Load(params);
    else
        pCtrl->InitNew();

    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "QHostPage";
    RegisterClass(&wc);
    // The width and height are those of the whole window. The control gets the client rectangle
    // read below, which may be smaller when the window has a frame.
    HWND hPage = CreateWindowEx(0, "QHostPage", "qhost", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, width, height,
                                nullptr, nullptr, nullptr, nullptr);
    RECT rcPage{};
    GetClientRect(hPage, &rcPage);
    if (FAILED(pCtrl->DoVerbInPlaceActivate(hPage, rcPage))) {
        std::fprintf(stderr, "qhost: the control cannot be activated\n");
        pCtrl->Release();
        return 1;
    }
    // Lets messages posted during activation be handled before the first step runs.
    plat::test::PumpMessages();

    int status = 0;
    // Steps run in command-line order. One that fails sets the exit status to 1 and the rest still
    // run, whereas a malformed wait ends the program with the usage text.
    for (const std::string& s : steps) {
        if (s.rfind("param:", 0) == 0)
            continue;
        if (s == "wait" || s.rfind("wait=", 0) == 0) {
            long ms = 1500;
            // Both "wait" and "wait=" keep the default of 1500. Longer text must be a whole number
            // from 0 to 600000, ten minutes, so "wait=2s" is refused because of the letter left
            // over.
            if (s.size() > 5) {
                char* end = nullptr;
                ms = std::strtol(s.c_str() + 5, &end, 10);
                if (*end || ms < 0 || ms > 600000)
                    return Usage(("bad wait: " + s).c_str());
            }
            RunFor(DWORD(ms));
            continue;
        }
        // An '=' takes precedence over a final '?', so "Src=a?" is a set. "Zoom=150" and "Zoom?"
        // both give the name "Zoom", and "Play" is taken whole as a method. The test for empty
        // text guards the call to back().
        const size_t eq = s.find('=');
        const bool bGet = eq == std::string::npos && !s.empty() && s.back() == '?';
        const std::string name = eq != std::string::npos ? s.substr(0, eq) : bGet ? s.substr(0, s.size() - 1) : s;
        bool ok = true;
        DISPID id = 0;
        if (FAILED(pCtrl->GetIDsOfNames(plat::Utf8ToCp932(name, &ok).c_str(), &id))) {
            std::printf("%s: no such member\n", name.c_str());
            status = 1;
            continue;
        }
        VARIANT result;
        HRESULT hr;
        if (eq != std::string::npos) {
            // Values are passed as text whatever the type of the property, so "150" for Zoom goes
            // in as a string.
            const VARIANT arg = VARIANT::Str(plat::Utf8ToCp932(s.substr(eq + 1), &ok).c_str());
            hr = pCtrl->Invoke(id, DISPATCH_PROPERTYPUT, &arg, 1, nullptr);
        } else if (bGet) {
            hr = pCtrl->Invoke(id, DISPATCH_PROPERTYGET, nullptr, 0, &result);
        } else {
            hr = pCtrl->Invoke(id, DISPATCH_METHOD, nullptr, 0, nullptr);
        }
        if (FAILED(hr)) {
            std::printf("%s: failed (0x%08X)\n", s.c_str(), unsigned(hr));
            status = 1;
        } else if (bGet) {
            std::printf("%s = %s\n", name.c_str(), plat::Cp932ToUtf8(static_cast<LPCSTR>(VariantToText(result))).c_str());
        } else {
            std::printf("%s: ok\n", s.c_str());
        }
        // Flushing after each step keeps answers, events and the echoed boxes on stderr in their
        // real order when the output goes to a file or pipe.
        std::fflush(stdout);
        plat::test::PumpMessages();
    }
    // Taken after the last step and before Close, while the control still has its window. A
    // picture that cannot be written also makes the exit status 1.
    if (!png.empty()) {
        if (WritePng(pCtrl->GetSafeHwnd(), png))
            std::printf("picture: %s\n", png.c_str());
        else {
            std::fprintf(stderr, "qhost: cannot write %s\n", png.c_str());
            status = 1;
        }
    }
    // The sink stays connected through Close and the pump after it, so events raised while closing
    // are still printed. It is then disconnected before the control's reference is released, and
    // the page window that hosted the control goes last.
    pCtrl->Close();
    plat::test::PumpMessages();
    pCtrl->Unadvise(cookie);
    pCtrl->Release();
    DestroyWindow(hPage);
    return status;
}
