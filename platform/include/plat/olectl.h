// The in-process control framework: automation values, dispatch by name and
// DISPID, class factories and their registration, the control base class
// (properties, methods, events, persistence, ambient properties, activation
// into a container's window), the property page and the component
// categories.
//
// Texts are CP932 everywhere (no wide strings): a BSTR here is a CString.
// Everything belongs to the user-interface thread unless it says otherwise.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <type_traits>
#include <string>
#include <vector>

#include "plat/cstring.h"
#include "plat/unknwn.h"
#include "plat/wnd.h"

// ---- Result codes ----------------------------------------------------------

inline constexpr HRESULT DISP_E_UNKNOWNINTERFACE = HRESULT(0x80020001u);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = HRESULT(0x80020003u);
inline constexpr HRESULT DISP_E_PARAMNOTFOUND = HRESULT(0x80020004u);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = HRESULT(0x80020005u);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = HRESULT(0x80020006u);
inline constexpr HRESULT DISP_E_OVERFLOW = HRESULT(0x8002000Au);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = HRESULT(0x8002000Eu);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = HRESULT(0x80040110u);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = HRESULT(0x80040111u);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = HRESULT(0x80040154u);
inline constexpr HRESULT SELFREG_E_TYPELIB = HRESULT(0x80040200u);
inline constexpr HRESULT SELFREG_E_CLASS = HRESULT(0x80040201u);
inline constexpr HRESULT INET_E_DATA_NOT_AVAILABLE = HRESULT(0x800C0007u);
inline constexpr HRESULT INET_E_DOWNLOAD_FAILURE = HRESULT(0x800C0008u);
inline constexpr HRESULT INET_E_UNKNOWN_PROTOCOL = HRESULT(0x800C000Du);

// ---- Automation values -----------------------------------------------------

using VARTYPE = WORD;
using VARIANT_BOOL = SHORT;
using DISPID = LONG;
using BSTR = CString;

inline constexpr VARTYPE VT_EMPTY = 0;
inline constexpr VARTYPE VT_I2 = 2;
inline constexpr VARTYPE VT_I4 = 3;
inline constexpr VARTYPE VT_BSTR = 8;
inline constexpr VARTYPE VT_BOOL = 11;
inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

// One value of the types the controls exchange. Not a union: the text keeps
// its own storage.
struct VARIANT {
    VARTYPE vt = VT_EMPTY;
    SHORT iVal = 0;
    LONG lVal = 0;
    VARIANT_BOOL boolVal = VARIANT_FALSE;
    CString bstrVal;

    static VARIANT I2(SHORT v);
    static VARIANT I4(LONG v);
    static VARIANT Bool(BOOL v);
    static VARIANT Str(LPCSTR v);
};

// Converts src into *pDest of type vt, as scripts expect: numbers from
// decimal texts (the whole text, in range), booleans from numbers (non-zero
// is true) and from "true"/"false" (any case), texts from numbers.
// DISP_E_TYPEMISMATCH when the text is no number, DISP_E_OVERFLOW when the
// number does not fit.
HRESULT VariantChangeType(VARIANT* pDest, const VARIANT* pSrc, VARTYPE vt);
// The value as a text a host program prints ("125", "True", "file.qdf").
CString VariantToText(const VARIANT& v);

inline constexpr WORD DISPATCH_METHOD = 0x1;
inline constexpr WORD DISPATCH_PROPERTYGET = 0x2;
inline constexpr WORD DISPATCH_PROPERTYPUT = 0x4;

// Stock and ambient ids.
inline constexpr DISPID DISPID_READYSTATE = -525;
inline constexpr DISPID DISPID_ABOUTBOX = -552;
inline constexpr DISPID DISPID_READYSTATECHANGE = -609;
inline constexpr DISPID DISPID_AMBIENT_USERMODE = -709;
inline constexpr DISPID DISPID_AMBIENT_DISPLAYNAME = -702;

// Ready states of a control.
inline constexpr LONG READYSTATE_UNINITIALIZED = 0;
inline constexpr LONG READYSTATE_LOADING = 1;
inline constexpr LONG READYSTATE_LOADED = 2;
inline constexpr LONG READYSTATE_INTERACTIVE = 3;
inline constexpr LONG READYSTATE_COMPLETE = 4;

// Misc status bits of a control class.
inline constexpr DWORD OLEMISC_RECOMPOSEONRESIZE = 0x1;
inline constexpr DWORD OLEMISC_CANTLINKINSIDE = 0x10;
inline constexpr DWORD OLEMISC_INSIDEOUT = 0x80;
inline constexpr DWORD OLEMISC_ACTIVATEWHENVISIBLE = 0x100;
inline constexpr DWORD OLEMISC_SETCLIENTSITEFIRST = 0x20000;

inline constexpr IID IID_IDispatch = {0x7A1E0000, 0x0002, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x02}};
inline constexpr IID IID_IClassFactory = {0x7A1E0000, 0x0003, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x03}};
inline constexpr IID IID_ICatRegister = {0x7A1E0000, 0x0004, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x04}};
inline constexpr CLSID CLSID_StdComponentCategoriesMgr = {0x7A1E0000, 0x0005, 0x4000,
                                                          {0x80, 0, 0, 0, 0, 0, 0, 0x05}};
// The two categories a control that scripts and pages may drive declares.
inline constexpr GUID CATID_SafeForScripting = {0x7A1E0000, 0x0006, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x06}};
inline constexpr GUID CATID_SafeForInitializing = {0x7A1E0000, 0x0007, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x07}};

// An object with properties and methods reached by name or id.
struct IDispatch : IUnknown {
    // The id of a member (names compare without regard to ASCII case).
    virtual HRESULT GetIDsOfNames(LPCSTR lpszName, DISPID* pDispID) = 0;
    // wFlags: DISPATCH_METHOD, DISPATCH_PROPERTYGET or DISPATCH_PROPERTYPUT
    // (one argument, the value). pResult may be NULL.
    virtual HRESULT Invoke(DISPID dispID, WORD wFlags, const VARIANT* pArgs, UINT nArgs, VARIANT* pResult) = 0;

protected:
    ~IDispatch() = default;
};

struct IClassFactory : IUnknown {
    virtual HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) = 0;
    virtual HRESULT LockServer(BOOL fLock) = 0;

protected:
    ~IClassFactory() = default;
};

namespace plat {
// IUnknown of an object that offers one interface I (the id iid besides
// IID_IUnknown) and goes with its last reference.
template <class I>
class UnknownImpl : public I {
public:
    explicit UnknownImpl(const IID& iid) : m_iid(iid) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == m_iid) {
            *ppv = static_cast<I*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_ref; }
    ULONG Release() override
    {
        const ULONG n = --m_ref;
        if (n == 0)
            delete this;
        return n;
    }

protected:
    virtual ~UnknownImpl() = default;

private:
    IID m_iid;
    std::atomic<ULONG> m_ref{1};
};
} // namespace plat

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
CString StringFromGUID(REFGUID guid);
BOOL GUIDFromString(LPCSTR lpsz, GUID* pGuid);

// ---- Component categories --------------------------------------------------

using CATID = GUID;
using LCID = DWORD;
struct CATEGORYINFO {
    CATID catid;
    LCID lcid;
    CString szDescription; // at most 127 characters
};

struct ICatRegister : IUnknown {
    virtual HRESULT RegisterCategories(ULONG cCategories, const CATEGORYINFO* rgCategoryInfo) = 0;
    virtual HRESULT RegisterClassImplCategories(REFCLSID rclsid, ULONG cCategories, const CATID* rgcatid) = 0;

protected:
    ~ICatRegister() = default;
};

// The built-in classes (the component-categories manager), then the classes
// registered under HKEY_CLASSES_ROOT\CLSID whose module answers the class
// through DllGetClassObject.
HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, void** ppv);
inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
// The class id registered for a programmatic identifier.
HRESULT CLSIDFromProgID(LPCSTR lpszProgID, CLSID* pclsid);

// ---- Registration ------------------------------------------------------------

inline constexpr int afxRegApartmentThreading = 0x2;

// HKEY_CLASSES_ROOT\CLSID\{clsid}: the type name, InprocServer32 (the module
// path and threading model), "Control", ToolboxBitmap32, MiscStatus,
// TypeLib, Version and ProgID; HKEY_CLASSES_ROOT\<progid>\CLSID.
BOOL AfxOleRegisterControlClass(LPCSTR lpszModulePath, REFCLSID clsid, LPCSTR pszProgID, LPCSTR lpszTypeName,
                                UINT idBitmap, int nRegFlags, DWORD dwMiscStatus, REFGUID tlid, WORD wVerMajor,
                                WORD wVerMinor);
BOOL AfxOleRegisterPropertyPageClass(LPCSTR lpszModulePath, REFCLSID clsid, LPCSTR lpszTypeName, int nRegFlags);
// Removes the class key and the programmatic identifier's key.
BOOL AfxOleUnregisterClass(REFCLSID clsid, LPCSTR pszProgID);
// HKEY_CLASSES_ROOT\TypeLib\{tlid}\<major>.<minor>: the module path.
BOOL AfxOleRegisterTypeLib(LPCSTR lpszModulePath, REFGUID tlid, WORD wVerMajor, WORD wVerMinor);
BOOL AfxOleUnregisterTypeLib(REFGUID tlid, WORD wVerMajor, WORD wVerMinor);

// ---- Class factories ---------------------------------------------------------

// One per creatable class of a module; the factories of all modules of the
// process are listed together, each knowing the module that holds it.
class COleObjectFactory : public IClassFactory {
public:
    using CreateFn = IUnknown* (*)();
    COleObjectFactory(REFCLSID clsid, LPCSTR lpszProgID, CreateFn pfnCreate);
    virtual ~COleObjectFactory();
    COleObjectFactory(const COleObjectFactory&) = delete;
    COleObjectFactory& operator=(const COleObjectFactory&) = delete;

    REFCLSID GetClassID() const { return m_clsid; }
    LPCSTR GetProgID() const { return m_strProgID; }
    // The file of the module the factory lives in.
    CString GetModulePath() const;
    // TRUE: registers the class, FALSE: unregisters it.
    virtual BOOL UpdateRegistry(BOOL bRegister) = 0;

    // Every factory of the module that holds pAddress.
    static BOOL UpdateRegistryAll(const void* pAddress, BOOL bRegister);
    static COleObjectFactory* Find(REFCLSID clsid);

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) override;
    HRESULT LockServer(BOOL fLock) override;

private:
    CLSID m_clsid;
    CString m_strProgID;
    CreateFn m_pfnCreate;
    const void* m_pModuleAddress;
};

// Objects and locks that keep a module loaded (DllCanUnloadNow).
void AfxOleLockApp();
void AfxOleUnlockApp();
LONG AfxOleLockCount();

namespace plat {
// DllGetClassObject of a module: the factory for clsid, CLASS_E_CLASSNOTAVAILABLE
// for a class the module does not serve.
HRESULT ModuleGetClassObject(REFCLSID clsid, REFIID riid, void** ppv);
// S_OK when no object or lock of any control module lives, else S_FALSE.
HRESULT ModuleCanUnloadNow();
} // namespace plat

// ---- Persistence ---------------------------------------------------------------

// Named values, as a page's parameters or a saved control give them.
// Names compare without regard to ASCII case.
class CPropertyBag {
public:
    void Write(LPCSTR lpszName, const VARIANT& value);
    // NULL when the bag has no such value.
    const VARIANT* Read(LPCSTR lpszName) const;
    const std::vector<std::pair<CString, VARIANT>>& Values() const { return m_values; }

private:
    std::vector<std::pair<CString, VARIANT>> m_values;
};

class CDataPathProperty;

// The property exchange of DoPropExchange: loading reads the bag (a missing
// value takes the default), saving writes it.
class CPropExchange {
public:
    CPropExchange(CPropertyBag& bag, BOOL bLoading) : m_bag(bag), m_bLoading(bLoading) {}
    BOOL IsLoading() const { return m_bLoading; }
    // The version of the saved properties ("_Version"); always exchanged.
    BOOL ExchangeVersion(DWORD& dwVersionLoaded, DWORD dwVersionDefault, BOOL bConvert = TRUE);
    CPropertyBag& Bag() { return m_bag; }

private:
    CPropertyBag& m_bag;
    BOOL m_bLoading;
};

// FALSE when a saved value cannot be converted (the member keeps its value).
BOOL PX_Short(CPropExchange* pPX, LPCSTR pszPropName, short& sValue, short sDefault);
BOOL PX_Bool(CPropExchange* pPX, LPCSTR pszPropName, BOOL& bValue, BOOL bDefault);
BOOL PX_String(CPropExchange* pPX, LPCSTR pszPropName, CString& strValue, LPCSTR lpszDefault);
// Loading a non-empty path starts the property's download.
BOOL PX_DataPath(CPropExchange* pPX, LPCSTR pszPropName, CDataPathProperty& dataPathProp);

// ---- The container's side ------------------------------------------------------

// What a container tells the control it holds.
class COleControlSite {
public:
    virtual ~COleControlSite() = default;
    // An ambient property of the container; FALSE when it has none.
    virtual BOOL GetAmbientProperty(DISPID dispid, VARIANT* pValue);
    // The address relative data paths are resolved against: a folder or a
    // file: / http: / https: address; "" resolves against the working folder.
    virtual CString GetBaseURL() { return CString(); }
};

// ---- The control base class ----------------------------------------------------

class COleControl;

// One member of a control's dispatch interface. Properties have get (and
// put unless read-only); methods have call.
struct AFX_DISPMAP_ENTRY {
    CString strName;
    DISPID dispid = 0;
    VARTYPE vt = VT_EMPTY; // of a property; VT_EMPTY for a method
    std::function<VARIANT(COleControl*)> get;
    std::function<void(COleControl*, const VARIANT&)> put;
    std::function<void(COleControl*)> call;
};

// A control's members in declaration order, built once per class.
class CDispatchMap {
public:
    CDispatchMap() = default;
    explicit CDispatchMap(const CDispatchMap* pBase) : m_entries(pBase ? pBase->m_entries : Entries()) {}
    using Entries = std::vector<AFX_DISPMAP_ENTRY>;

    template <class T>
    CDispatchMap& Property(LPCSTR name, DISPID id, BSTR (T::*get)(), void (T::*put)(const BSTR&));
    // A short (VT_I2) or BOOL (VT_BOOL) member; changed runs after a put.
    template <class T, class V>
    CDispatchMap& Property(LPCSTR name, DISPID id, V T::*member, void (T::*changed)());
    template <class T>
    CDispatchMap& Method(LPCSTR name, DISPID id, void (T::*fn)());

    CDispatchMap& Add(AFX_DISPMAP_ENTRY entry);
    const AFX_DISPMAP_ENTRY* Find(DISPID id) const;
    const AFX_DISPMAP_ENTRY* Find(LPCSTR name) const;
    const Entries& GetEntries() const { return m_entries; }

private:
    Entries m_entries;
};

// A control: a window of the container (made by DoVerb), a dispatch
// interface from GetDispatchMap, events to the sinks that Advise registered,
// persistent properties through DoPropExchange, and a ready state.
// Reference-counted; the last Release deletes it.
class COleControl : public CWnd, public IDispatch {
    DECLARE_DYNAMIC(COleControl)
public:
    COleControl();
    ~COleControl() override;

    // IUnknown, IDispatch.
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetIDsOfNames(LPCSTR lpszName, DISPID* pDispID) override;
    HRESULT Invoke(DISPID dispID, WORD wFlags, const VARIANT* pArgs, UINT nArgs, VARIANT* pResult) override;

    // Container side. SetClientSite comes first (the site may be NULL); the
    // control does not own it.
    void SetClientSite(COleControlSite* pSite);
    COleControlSite* GetClientSite() const { return m_pSite; }
    // Events: pSink's Invoke receives (event dispid, DISPATCH_METHOD, args).
    // The control holds a reference until Unadvise.
    HRESULT Advise(IDispatch* pSink, DWORD* pdwCookie);
    HRESULT Unadvise(DWORD dwCookie);
    // Persistence: InitNew resets the state (OnResetState); Load and Save run
    // DoPropExchange over the bag.
    HRESULT InitNew();
    HRESULT Load(CPropertyBag& bag);
    HRESULT Save(CPropertyBag& bag, BOOL fClearDirty);
    BOOL IsModified() const { return m_bModified; }
    // In-place activation: creates the control's window as a child of
    // hWndParent over rect (WM_CREATE reaches OnCreate); E_FAIL when the
    // window could not be made.
    HRESULT DoVerbInPlaceActivate(HWND hWndParent, const RECT& rect);
    // Moves the window (WM_SIZE).
    HRESULT SetObjectRects(const RECT& rect);
    // Destroys the window (WM_DESTROY, children after their parent).
    HRESULT Close();
    // The class's property pages.
    virtual std::vector<CLSID> GetPropertyPageIDs() { return {}; }

    virtual DWORD GetMiscStatus() { return 0; }
    virtual void DoPropExchange(CPropExchange* pPX);
    virtual void OnResetState();
    // Drawing when the container asks for a picture of the control.
    virtual void OnDraw(CDC* pDC, const CRect& rcBounds, const CRect& rcInvalid);
    virtual void AboutBox() {}

    LONG GetReadyState() const { return m_lReadyState; }
    // Stores the state; FireReadyStateChange is separate, as the stock event.
    void InternalSetReadyState(LONG lNewState) { m_lReadyState = lNewState; }
    void FireReadyStateChange();
    void FireEvent(DISPID dispid, const VARIANT* pArgs, UINT nArgs);
    void SetModifiedFlag(BOOL bModified = TRUE) { m_bModified = bModified; }
    // An ambient property of the site; FALSE without a site or property.
    BOOL GetAmbientProperty(DISPID dispid, VARIANT* pValue);
    // The container runs the page (not a design view): TRUE without a site.
    BOOL AmbientUserMode();
    // The members: the stock ReadyState and AboutBox, then the class's own.
    virtual const CDispatchMap& GetDispatchMap() const;
    static const CDispatchMap& StockDispatchMap();

protected:
    // Whether this exchange is a load (for DoPropExchange of derived classes).
    BOOL ExchangeStockProps(CPropExchange* pPX);
    // The control's window belongs to the object, not the other way round.
    void PostNcDestroy() override {}

    LONG m_lReadyState = READYSTATE_LOADING;

private:
    ULONG m_dwRef = 1;
    BOOL m_bModified = FALSE;
    COleControlSite* m_pSite = nullptr;
    std::map<DWORD, IDispatch*> m_sinks;
    DWORD m_dwNextCookie = 1;
};

template <class T>
CDispatchMap& CDispatchMap::Property(LPCSTR name, DISPID id, BSTR (T::*get)(), void (T::*put)(const BSTR&))
{
    AFX_DISPMAP_ENTRY e;
    e.strName = name;
    e.dispid = id;
    e.vt = VT_BSTR;
    e.get = [get](COleControl* p) { return VARIANT::Str((static_cast<T*>(p)->*get)()); };
    e.put = [put](COleControl* p, const VARIANT& v) { (static_cast<T*>(p)->*put)(v.bstrVal); };
    return Add(std::move(e));
}

template <class T, class V>
CDispatchMap& CDispatchMap::Property(LPCSTR name, DISPID id, V T::*member, void (T::*changed)())
{
    static_assert(std::is_same_v<V, short> || std::is_same_v<V, BOOL>, "a short or a BOOL member");
    AFX_DISPMAP_ENTRY e;
    e.strName = name;
    e.dispid = id;
    e.vt = std::is_same_v<V, short> ? VT_I2 : VT_BOOL;
    e.get = [member](COleControl* p) {
        const V v = static_cast<T*>(p)->*member;
        if constexpr (std::is_same_v<V, short>)
            return VARIANT::I2(v);
        else
            return VARIANT::Bool(v);
    };
    e.put = [member, changed](COleControl* p, const VARIANT& v) {
        if constexpr (std::is_same_v<V, short>)
            static_cast<T*>(p)->*member = v.iVal;
        else
            static_cast<T*>(p)->*member = v.boolVal ? TRUE : FALSE;
        if (changed)
            (static_cast<T*>(p)->*changed)();
    };
    return Add(std::move(e));
}

template <class T>
CDispatchMap& CDispatchMap::Method(LPCSTR name, DISPID id, void (T::*fn)())
{
    AFX_DISPMAP_ENTRY e;
    e.strName = name;
    e.dispid = id;
    e.call = [fn](COleControl* p) { (static_cast<T*>(p)->*fn)(); };
    return Add(std::move(e));
}

// ---- The property page ---------------------------------------------------------

// A page of a control's properties: a dialog template and a caption. The
// page has no window here; a container that shows pages asks for both.
class COlePropertyPage : public CCmdTarget {
    DECLARE_DYNAMIC(COlePropertyPage)
public:
    COlePropertyPage(UINT idDlg, UINT idCaption) : m_idDlg(idDlg), m_idCaption(idCaption) {}
    UINT GetDialogID() const { return m_idDlg; }
    UINT GetCaptionID() const { return m_idCaption; }
    virtual void DoDataExchange(void* /*pDX*/) {}
    virtual CLSID GetClassID() const = 0;

private:
    UINT m_idDlg;
    UINT m_idCaption;
};

// ---- Wait cursor -----------------------------------------------------------------

// BeginWaitCursor / EndWaitCursor nest; RestoreWaitCursor shows it again
// when the depth is above 0 (after a message box took it away).
void AfxBeginWaitCursor();
void AfxEndWaitCursor();
void AfxRestoreWaitCursor();
int AfxWaitCursorDepth();

namespace plat::test {
// Makes the next type library (1) or class (2) registration fail, once.
void FailNextRegistration(int nWhat);
} // namespace plat::test
