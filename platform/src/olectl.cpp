/*
 * Runs OLE controls: value conversion, registration, object creation, saved properties and calls
 * by dispatch id. Registration writes a module path under the class id; CoCreateInstance reads it
 * back, loads the module and asks its class factory for an object. Factories enter themselves in a
 * shared list when constructed, and ModuleGetClassObject searches that list. Property loading and
 * saving go through DoPropExchange and the PX_ functions, with VariantChangeType converting loaded
 * values. Controls and factory references share one lock count, which decides whether the module
 * may unload.
 */
#include "plat/olectl.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "plat/module.h"
#include "plat/registry.h"

// ---- Values --------------------------------------------------------------------

VARIANT VARIANT::I2(SHORT v)
{
    VARIANT r;
    r.vt = VT_I2;
    r.iVal = v;
    return r;
}

VARIANT VARIANT::I4(LONG v)
{
    VARIANT r;
    r.vt = VT_I4;
    r.lVal = v;
    return r;
}

VARIANT VARIANT::Bool(BOOL v)
{
    VARIANT r;
    r.vt = VT_BOOL;
    // Any non-zero BOOL is reduced to VARIANT_TRUE, so 1 and 5 give the same value.
    r.boolVal = v ? VARIANT_TRUE : VARIANT_FALSE;
    return r;
}

VARIANT VARIANT::Str(LPCSTR v)
{
    VARIANT r;
    r.vt = VT_BSTR;
    r.bstrVal = v;
    return r;
}

namespace {

// The whole text as a decimal number.
HRESULT ParseNumber(const CString& s, long long& n)
{
    CString t = s;
    t.Trim();
    if (t.GetLength() == 0)
        return DISP_E_TYPEMISMATCH;
    // strtoll sets errno only on failure, so an older ERANGE would otherwise be taken for an
    // overflow.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(t, &end, 10);
    // Text left over after the digits makes it no number: "12" passes, "12a" is a type mismatch. n
    // is left alone on failure.
    if (*end != '\0')
        return DISP_E_TYPEMISMATCH;
    if (errno == ERANGE)
        return DISP_E_OVERFLOW;
    n = v;
    return S_OK;
}

// Brings a value to one wide integer before the range checks in VariantChangeType. True becomes
// -1, both as VT_BOOL and as the text "true" in any case, so either one converted to VT_I2 gives
// -1.
HRESULT NumberOf(const VARIANT& v, long long& n)
{
    switch (v.vt) {
    case VT_EMPTY: n = 0; return S_OK;
    case VT_I2: n = v.iVal; return S_OK;
    case VT_I4: n = v.lVal; return S_OK;
    case VT_BOOL: n = v.boolVal ? -1 : 0; return S_OK;
    case VT_BSTR: {
        CString t = v.bstrVal;
        t.Trim();
        if (t.CompareNoCase("true") == 0) {
            n = -1;
            return S_OK;
        }
        if (t.CompareNoCase("false") == 0) {
            n = 0;
            return S_OK;
        }
        return ParseNumber(t, n);
    }
    default: return DISP_E_TYPEMISMATCH;
    }
}

} // namespace

// pDest may be the same object as pSrc, because the source is read completely before the result is
// written. On failure pDest keeps its old value.
HRESULT VariantChangeType(VARIANT* pDest, const VARIANT* pSrc, VARTYPE vt)
{
    if (!pDest || !pSrc)
        return E_POINTER;
    // Text is handled first because it does not need a number: an empty or unsupported source
    // simply gives empty text.
    if (vt == VT_BSTR) {
        *pDest = VARIANT::Str(VariantToText(*pSrc));
        return S_OK;
    }
    long long n = 0;
    const HRESULT hr = NumberOf(*pSrc, n);
    if (FAILED(hr))
        return hr;
    switch (vt) {
    case VT_I2:
        // Out-of-range values are reported, not cut: 40000 exceeds SHRT_MAX, 32767, and gives
        // DISP_E_OVERFLOW.
        if (n < SHRT_MIN || n > SHRT_MAX)
            return DISP_E_OVERFLOW;
        *pDest = VARIANT::I2(SHORT(n));
        return S_OK;
    case VT_I4:
        if (n < INT32_MIN || n > INT32_MAX)
            return DISP_E_OVERFLOW;
        *pDest = VARIANT::I4(LONG(n));
        return S_OK;
    case VT_BOOL: *pDest = VARIANT::Bool(n != 0); return S_OK;
    case VT_EMPTY: *pDest = VARIANT(); return S_OK;
    default: return DISP_E_TYPEMISMATCH;
    }
}

CString VariantToText(const VARIANT& v)
{
    CString s;
    switch (v.vt) {
    case VT_I2: s.Format("%d", int(v.iVal)); break;
    case VT_I4: s.Format("%ld", long(v.lVal)); break;
    // NumberOf reads these two words back, so a boolean survives the trip through text.
    case VT_BOOL: s = v.boolVal ? "True" : "False"; break;
    case VT_BSTR: s = v.bstrVal; break;
    default: break;
    }
    return s;
}

CString StringFromGUID(REFGUID g)
{
    CString s;
    s.Format("{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", unsigned(g.Data1), unsigned(g.Data2),
             unsigned(g.Data3), g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
             g.Data4[7]);
    return s;
}

BOOL GUIDFromString(LPCSTR lpsz, GUID* pGuid)
{
    // 38 is the length of the form StringFromGUID writes: 32 hex digits, four hyphens and two
    // braces.
    if (!lpsz || !pGuid || std::strlen(lpsz) != 38)
        return FALSE;
    unsigned d1, d2, d3, b[8];
    char close = 0;
    // The 12 conversions are three leading groups, eight single bytes and the closing brace. pGuid
    // is written only after all of them succeed.
    if (std::sscanf(lpsz, "{%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x%c", &d1, &d2, &d3, &b[0], &b[1], &b[2], &b[3],
                    &b[4], &b[5], &b[6], &b[7], &close) != 12 ||
        close != '}')
        return FALSE;
    pGuid->Data1 = d1;
    pGuid->Data2 = WORD(d2);
    pGuid->Data3 = WORD(d3);
    for (int i = 0; i < 8; ++i)
        pGuid->Data4[i] = BYTE(b[i]);
    return TRUE;
}

// ---- Registry helpers ------------------------------------------------------------

namespace {

// Holds the kind of registration call that is to fail next: 1 for type libraries, 2 for classes, 0
// for none.
int g_nFailNext = 0;

// Works once. A call of the other kind leaves the request armed: with 1 set, a class registration
// goes through and the next type library call fails.
bool TakeFailure(int nWhat)
{
    if (g_nFailNext != nWhat)
        return false;
    g_nFailNext = 0;
    return true;
}

// A null name writes the key's default value. value must not be null, since its length is taken
// here, and the stored size includes the terminator.
bool SetString(HKEY hRoot, const CString& key, LPCSTR name, LPCSTR value)
{
    HKEY h = nullptr;
    if (RegCreateKeyEx(hRoot, key, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &h, nullptr) !=
        ERROR_SUCCESS)
        return false;
    const LONG r = RegSetValueEx(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), DWORD(std::strlen(value) + 1));
    RegCloseKey(h);
    return r == ERROR_SUCCESS;
}

// Gives empty text for a missing key, a failed read or a value that is not REG_SZ, so callers need
// only one test.
CString QueryString(HKEY hRoot, const CString& key, LPCSTR name)
{
    HKEY h = nullptr;
    if (RegOpenKeyEx(hRoot, key, 0, KEY_READ, &h) != ERROR_SUCCESS)
        return CString();
    char buf[1024] = {};
    // One byte of the zeroed buffer is held back, so the text ends properly even when the stored
    // data has no terminator.
    DWORD type = 0, size = sizeof(buf) - 1;
    const LONG r = RegQueryValueEx(h, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
    RegCloseKey(h);
    return r == ERROR_SUCCESS && type == REG_SZ ? CString(buf) : CString();
}

// Deletes a key with everything below it; TRUE also when it was not there.
bool DeleteTree(HKEY hRoot, const CString& key)
{
    const LONG r = RegDeleteTree(hRoot, key);
    return r == ERROR_SUCCESS || r == ERROR_FILE_NOT_FOUND;
}

} // namespace

namespace plat::test {
void FailNextRegistration(int nWhat) { g_nFailNext = nWhat; }
} // namespace plat::test

// The writes are chained with &&, so the first failure ends the registration and returns FALSE.
// Keys written up to then remain in the registry.
BOOL AfxOleRegisterControlClass(LPCSTR lpszModulePath, REFCLSID clsid, LPCSTR pszProgID, LPCSTR lpszTypeName,
                                UINT idBitmap, int nRegFlags, DWORD dwMiscStatus, REFGUID tlid, WORD wVerMajor,
                                WORD wVerMinor)
{
    if (TakeFailure(2))
        return FALSE;
    const CString key = "CLSID\\" + StringFromGUID(clsid);
    CString bitmap, misc, version;
    bitmap.Format("%s, %u", lpszModulePath, idBitmap);
    misc.Format("%lu", static_cast<unsigned long>(dwMiscStatus));
    version.Format("%u.%u", wVerMajor, wVerMinor);
    // The default value of InprocServer32 is the path that CoCreateInstance later loads.
    bool ok = SetString(HKEY_CLASSES_ROOT, key, nullptr, lpszTypeName) &&
              SetString(HKEY_CLASSES_ROOT, key + "\\InprocServer32", nullptr, lpszModulePath) &&
              SetString(HKEY_CLASSES_ROOT, key + "\\Control", nullptr, "") &&
              SetString(HKEY_CLASSES_ROOT, key + "\\ToolboxBitmap32", nullptr, bitmap) &&
              SetString(HKEY_CLASSES_ROOT, key + "\\MiscStatus", nullptr, "0") &&
              SetString(HKEY_CLASSES_ROOT, key + "\\MiscStatus\\1", nullptr, misc) &&
              SetString(HKEY_CLASSES_ROOT, key + "\\TypeLib", nullptr, StringFromGUID(tlid)) &&
              SetString(HKEY_CLASSES_ROOT, key + "\\Version", nullptr, version);
    // ThreadingModel is a named value beside the module path in the same key, not a key of its
    // own.
    if (ok && (nRegFlags & afxRegApartmentThreading))
        ok = SetString(HKEY_CLASSES_ROOT, key + "\\InprocServer32", "ThreadingModel", "Apartment");
    // Links both ways: the class key names the ProgID, and the ProgID's CLSID key leads back to
    // the class for CLSIDFromProgID. Without a ProgID the class can be found by its id alone.
    if (ok && pszProgID && *pszProgID)
        ok = SetString(HKEY_CLASSES_ROOT, key + "\\ProgID", nullptr, pszProgID) &&
             SetString(HKEY_CLASSES_ROOT, pszProgID, nullptr, lpszTypeName) &&
             SetString(HKEY_CLASSES_ROOT, CString(pszProgID) + "\\CLSID", nullptr, StringFromGUID(clsid));
    return ok;
}

// A property page gets the same module entry as a control, which is enough for CoCreateInstance,
// but no ProgID or control keys.
BOOL AfxOleRegisterPropertyPageClass(LPCSTR lpszModulePath, REFCLSID clsid, LPCSTR lpszTypeName, int nRegFlags)
{
    if (TakeFailure(2))
        return FALSE;
    const CString key = "CLSID\\" + StringFromGUID(clsid);
    bool ok = SetString(HKEY_CLASSES_ROOT, key, nullptr, lpszTypeName) &&
              SetString(HKEY_CLASSES_ROOT, key + "\\InprocServer32", nullptr, lpszModulePath);
    if (ok && (nRegFlags & afxRegApartmentThreading))
        ok = SetString(HKEY_CLASSES_ROOT, key + "\\InprocServer32", "ThreadingModel", "Apartment");
    return ok;
}

BOOL AfxOleUnregisterClass(REFCLSID clsid, LPCSTR pszProgID)
{
    if (TakeFailure(2))
        return FALSE;
    const CString key = "CLSID\\" + StringFromGUID(clsid);
    bool ok = DeleteTree(HKEY_CLASSES_ROOT, key);
    if (pszProgID && *pszProgID)
        ok = DeleteTree(HKEY_CLASSES_ROOT, pszProgID) && ok;
    return ok;
}

BOOL AfxOleRegisterTypeLib(LPCSTR lpszModulePath, REFGUID tlid, WORD wVerMajor, WORD wVerMinor)
{
    if (TakeFailure(1))
        return FALSE;
    CString key;
    // Version 1.0 gives "TypeLib\{...}\1.0"; the module path goes two levels below it.
    // AfxOleUnregisterTypeLib must build the same version key to find it.
    key.Format("TypeLib\\%s\\%u.%u", static_cast<LPCSTR>(StringFromGUID(tlid)), wVerMajor, wVerMinor);
    return SetString(HKEY_CLASSES_ROOT, key + "\\0\\linux", nullptr, lpszModulePath);
}

BOOL AfxOleUnregisterTypeLib(REFGUID tlid, WORD wVerMajor, WORD wVerMinor)
{
    if (TakeFailure(1))
        return FALSE;
    const CString lib = "TypeLib\\" + StringFromGUID(tlid);
    CString key;
    key.Format("%s\\%u.%u", static_cast<LPCSTR>(lib), wVerMajor, wVerMinor);
    // The result depends on this version's key alone; the attempt on the parent key below does not
    // change it.
    const bool ok = DeleteTree(HKEY_CLASSES_ROOT, key);
    RegDeleteKey(HKEY_CLASSES_ROOT, lib); // only goes when no other version is left
    return ok;
}

// ---- Component categories ----------------------------------------------------------

namespace {

class CCatRegister final : public plat::UnknownImpl<ICatRegister> {
public:
    CCatRegister() : UnknownImpl(IID_ICatRegister) {}
    HRESULT RegisterCategories(ULONG cCategories, const CATEGORYINFO* rg) override
    {
        for (ULONG i = 0; i < cCategories; ++i) {
            CString lcid;
            // The description is stored under the locale id in lower-case hex, so 1033 becomes the
            // value name "409".
            lcid.Format("%lx", static_cast<unsigned long>(rg[i].lcid));
            // Longer descriptions are cut to 127 characters.
            const CString desc = rg[i].szDescription.Left(127);
            if (!SetString(HKEY_CLASSES_ROOT, "Component Categories\\" + StringFromGUID(rg[i].catid), lcid, desc))
                return E_FAIL;
        }
        return S_OK;
    }
    HRESULT RegisterClassImplCategories(REFCLSID rclsid, ULONG cCategories, const CATID* rg) override
    {
        // Each category is an empty key below the class. A failure stops the loop and keeps the
        // ones already written; a count of 0 succeeds.
        for (ULONG i = 0; i < cCategories; ++i)
            if (!SetString(HKEY_CLASSES_ROOT,
                           "CLSID\\" + StringFromGUID(rclsid) + "\\Implemented Categories\\" + StringFromGUID(rg[i]),
                           nullptr, ""))
                return E_FAIL;
        return S_OK;
    }

};

} // namespace

HRESULT CLSIDFromProgID(LPCSTR lpszProgID, CLSID* pclsid)
{
    if (!lpszProgID || !pclsid)
        return E_POINTER;
    const CString s = QueryString(HKEY_CLASSES_ROOT, CString(lpszProgID) + "\\CLSID", nullptr);
    // An unknown ProgID yields empty text, which GUIDFromString turns down by its length.
    return GUIDFromString(s, pclsid) ? S_OK : REGDB_E_CLASSNOTREG;
}

// Sets *ppv to null before any other failure can occur, so the caller does not see an old pointer.
// Aggregation is refused.
HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (pUnkOuter)
        return CLASS_E_NOAGGREGATION;
    // The category manager is built in and needs neither registry entry nor module.
    if (rclsid == CLSID_StdComponentCategoriesMgr) {
        auto* p = new CCatRegister;
        const HRESULT hr = p->QueryInterface(riid, ppv);
        // Gives up the reference held here. If QueryInterface succeeded, the caller's own
        // reference keeps the object.
        p->Release();
        return hr;
    }
    const CString path = QueryString(HKEY_CLASSES_ROOT, "CLSID\\" + StringFromGUID(rclsid) + "\\InprocServer32", nullptr);
    if (path.GetLength() == 0)
        return REGDB_E_CLASSNOTREG;
    // The module stays loaded for the process, as a container keeps it while
    // objects of it may live.
    HMODULE hModule = LoadLibrary(path);
    // A module that does not load, or lacks the export asked for below, is reported like a class
    // that was not registered.
    if (!hModule)
        return REGDB_E_CLASSNOTREG;
    using GetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, void**);
    auto pfn = reinterpret_cast<GetClassObjectFn>(GetProcAddress(hModule, "DllGetClassObject"));
    if (!pfn)
        return REGDB_E_CLASSNOTREG;
    IClassFactory* pFactory = nullptr;
    HRESULT hr = pfn(rclsid, IID_IClassFactory, reinterpret_cast<void**>(&pFactory));
    if (FAILED(hr))
        return hr;
    hr = pFactory->CreateInstance(nullptr, riid, ppv);
    // The factory is needed only for this one object, and its reference would otherwise keep a
    // lock on the module.
    pFactory->Release();
    return hr;
}

// ---- Class factories -------------------------------------------------------------

namespace {

std::vector<COleObjectFactory*>& Factories()
{
    // Built on first use, because factories add themselves from constructors that may run during
    // static initialization.
    static std::vector<COleObjectFactory*> list;
    return list;
}

// Counts live controls, factory references and LockServer calls together. Each increment needs its
// matching decrement, or ModuleCanUnloadNow keeps returning S_FALSE.
std::atomic<LONG> g_nLocks{0};

HMODULE ModuleOf(const void* p)
{
    HMODULE h = nullptr;
    // UNCHANGED_REFCOUNT matters here: the handle is only compared or asked for its path, and no
    // caller frees it.
    GetModuleHandleEx(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                      static_cast<LPCSTR>(p), &h);
    return h;
}

} // namespace

void AfxOleLockApp() { ++g_nLocks; }
void AfxOleUnlockApp() { --g_nLocks; }
LONG AfxOleLockCount() { return g_nLocks; }

COleObjectFactory::COleObjectFactory(REFCLSID clsid, LPCSTR lpszProgID, CreateFn pfnCreate)
    : m_clsid(clsid), m_strProgID(lpszProgID), m_pfnCreate(pfnCreate),
      m_pModuleAddress(reinterpret_cast<const void*>(pfnCreate))
{
    Factories().push_back(this);
}

COleObjectFactory::~COleObjectFactory()
{
    auto& list = Factories();
    // Takes the factory off the list when its module is unloaded, so Find does not meet a dangling
    // pointer.
    std::erase(list, this);
}

CString COleObjectFactory::GetModulePath() const
{
    char buf[1024] = {};
    HMODULE h = ModuleOf(m_pModuleAddress);
    // The null test must come first, because GetModuleFileName takes a null handle to mean the
    // program.
    if (!h || !GetModuleFileName(h, buf, sizeof(buf)))
        return CString();
    return CString(buf);
}

BOOL COleObjectFactory::UpdateRegistryAll(const void* pAddress, BOOL bRegister)
{
    HMODULE h = ModuleOf(pAddress);
    // The list can hold factories from several modules, so only those in the same module as
    // pAddress are updated. The first failure ends the loop.
    for (COleObjectFactory* f : Factories())
        if (ModuleOf(f->m_pModuleAddress) == h && !f->UpdateRegistry(bRegister))
            return FALSE;
    return TRUE;
}

COleObjectFactory* COleObjectFactory::Find(REFCLSID clsid)
{
    for (COleObjectFactory* f : Factories())
        if (f->m_clsid == clsid)
            return f;
    return nullptr;
}

HRESULT COleObjectFactory::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
        *ppv = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

// Factories are static objects of their module; references only count as
// locks on it.
ULONG COleObjectFactory::AddRef()
{
    AfxOleLockApp();
    return 2;
}

// Returns a constant, because there is no count per factory and nothing is deleted here.
ULONG COleObjectFactory::Release()
{
    AfxOleUnlockApp();
    return 1;
}

HRESULT COleObjectFactory::CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject)
{
    if (!ppvObject)
        return E_POINTER;
    *ppvObject = nullptr;
    if (pUnkOuter)
        return CLASS_E_NOAGGREGATION;
    IUnknown* p = m_pfnCreate ? m_pfnCreate() : nullptr;
    // A factory without a creation function is reported the same way as a failed creation.
    if (!p)
        return E_OUTOFMEMORY;
    const HRESULT hr = p->QueryInterface(riid, ppvObject);
    // Drops the creator's reference, whether or not the object supports riid; on success the
    // caller holds its own.
    p->Release();
    return hr;
}

HRESULT COleObjectFactory::LockServer(BOOL fLock)
{
    if (fLock)
        AfxOleLockApp();
    else
        AfxOleUnlockApp();
    return S_OK;
}

namespace plat {

HRESULT ModuleGetClassObject(REFCLSID clsid, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    COleObjectFactory* f = COleObjectFactory::Find(clsid);
    if (!f)
        return CLASS_E_CLASSNOTAVAILABLE;
    // The reference handed out here also locks the module until the caller releases the factory.
    return f->QueryInterface(riid, ppv);
}

HRESULT ModuleCanUnloadNow() { return g_nLocks == 0 ? S_OK : S_FALSE; }

} // namespace plat

// ---- Persistence -------------------------------------------------------------------

void CPropertyBag::Write(LPCSTR lpszName, const VARIANT& value)
{
    // Names match without regard to case, so writing "color" after "Color" replaces the value and
    // keeps the first spelling.
    for (auto& [name, v] : m_values)
        if (name.CompareNoCase(lpszName) == 0) {
            v = value;
            return;
        }
    m_values.emplace_back(CString(lpszName), value);
}

// The pointer leads into the bag, so use it before the next Write. Null means the name is absent.
const VARIANT* CPropertyBag::Read(LPCSTR lpszName) const
{
    for (const auto& [name, v] : m_values)
        if (name.CompareNoCase(lpszName) == 0)
            return &v;
    return nullptr;
}

BOOL CPropExchange::ExchangeVersion(DWORD& dwVersionLoaded, DWORD dwVersionDefault, BOOL)
{
    if (m_bLoading) {
        // Set first, so a bag without "_Version" counts as having the default version.
        dwVersionLoaded = dwVersionDefault;
        if (const VARIANT* v = m_bag.Read("_Version")) {
            VARIANT n;
            if (FAILED(VariantChangeType(&n, v, VT_I4)))
                return FALSE;
            dwVersionLoaded = DWORD(n.lVal);
        }
        return TRUE;
    }
    // Stored as a signed VT_I4 and cast back on loading: 0x00010002 is written as 65538.
    m_bag.Write("_Version", VARIANT::I4(LONG(dwVersionDefault)));
    dwVersionLoaded = dwVersionDefault;
    return TRUE;
}

namespace {

// Shared by the PX_ functions. Saving writes current to the bag and does not call store; loading
// passes store either the default or the converted value.
template <class Store>
BOOL ExchangeValue(CPropExchange* pPX, LPCSTR name, VARTYPE vt, VARIANT current, const VARIANT& def, Store store)
{
    if (!pPX->IsLoading()) {
        pPX->Bag().Write(name, current);
        return TRUE;
    }
    const VARIANT* v = pPX->Bag().Read(name);
    VARIANT conv;
    if (!v) {
        // The default is not converted, so the caller must supply it in type vt already.
        store(def);
        return TRUE;
    }
    // On failure store is not called and the property keeps the value it had.
    if (FAILED(VariantChangeType(&conv, v, vt)))
        return FALSE;
    store(conv);
    return TRUE;
}

} // namespace

BOOL PX_Short(CPropExchange* pPX, LPCSTR pszPropName, short& sValue, short sDefault)
{
    // For a saved text "12" this loads 12, while "40000" does not fit a short and returns FALSE.
    return ExchangeValue(pPX, pszPropName, VT_I2, VARIANT::I2(sValue), VARIANT::I2(sDefault),
                         [&](const VARIANT& v) { sValue = v.iVal; });
}

BOOL PX_Bool(CPropExchange* pPX, LPCSTR pszPropName, BOOL& bValue, BOOL bDefault)
{
    // VARIANT_TRUE is -1, so the lambda turns it back into the BOOL value TRUE.
    return ExchangeValue(pPX, pszPropName, VT_BOOL, VARIANT::Bool(bValue), VARIANT::Bool(bDefault),
                         [&](const VARIANT& v) { bValue = v.boolVal ? TRUE : FALSE; });
}

BOOL PX_String(CPropExchange* pPX, LPCSTR pszPropName, CString& strValue, LPCSTR lpszDefault)
{
    // Conversion to text does not fail, so a number in the bag loads as its digits.
    return ExchangeValue(pPX, pszPropName, VT_BSTR, VARIANT::Str(strValue), VARIANT::Str(lpszDefault),
                         [&](const VARIANT& v) { strValue = v.bstrVal; });
}

// ---- Site ----------------------------------------------------------------------------

BOOL COleControlSite::GetAmbientProperty(DISPID, VARIANT*) { return FALSE; }

// ---- Dispatch map --------------------------------------------------------------------

CDispatchMap& CDispatchMap::Add(AFX_DISPMAP_ENTRY entry)
{
    m_entries.push_back(std::move(entry));
    // Returns the map itself so that calls can be chained.
    return *this;
}

// Points into the entry list, so a map should be complete before entries are looked up.
const AFX_DISPMAP_ENTRY* CDispatchMap::Find(DISPID id) const
{
    for (const auto& e : m_entries)
        if (e.dispid == id)
            return &e;
    return nullptr;
}

const AFX_DISPMAP_ENTRY* CDispatchMap::Find(LPCSTR name) const
{
    for (const auto& e : m_entries)
        if (e.strName.CompareNoCase(name) == 0)
            return &e;
    return nullptr;
}

// ---- Control -------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(COleControl, CWnd)
IMPLEMENT_DYNAMIC(COlePropertyPage, CCmdTarget)

COleControl::COleControl() { AfxOleLockApp(); }

COleControl::~COleControl()
{
    // Each sink still connected holds a reference taken in Advise. The lock from the constructor
    // is given back last, after the sinks and the window are gone.
    for (auto& [cookie, sink] : m_sinks)
        sink->Release();
    m_sinks.clear();
    if (m_hWnd)
        DestroyWindow();
    AfxOleUnlockApp();
}

// Both interfaces are answered with the same IDispatch pointer, so callers can compare it as the
// object's identity.
HRESULT COleControl::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDispatch) {
        *ppv = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG COleControl::AddRef() { return ++m_dwRef; }

ULONG COleControl::Release()
{
    // Kept in a local, because the member no longer exists once the control has deleted itself.
    const ULONG n = --m_dwRef;
    if (n == 0)
        delete this;
    return n;
}

const CDispatchMap& COleControl::StockDispatchMap()
{
    // The lambda runs once, on the first call, and the finished map is then shared by all
    // controls.
    static const CDispatchMap map = [] {
        CDispatchMap m;
        AFX_DISPMAP_ENTRY ready;
        ready.strName = "ReadyState";
        ready.dispid = DISPID_READYSTATE;
        ready.vt = VT_I4;
        // There is no put function, so setting ReadyState through Invoke gives
        // DISP_E_MEMBERNOTFOUND.
        ready.get = [](COleControl* p) { return VARIANT::I4(p->GetReadyState()); };
        m.Add(std::move(ready));
        AFX_DISPMAP_ENTRY about;
        about.strName = "AboutBox";
        about.dispid = DISPID_ABOUTBOX;
        about.call = [](COleControl* p) { p->AboutBox(); };
        m.Add(std::move(about));
        return m;
    }();
    return map;
}

const CDispatchMap& COleControl::GetDispatchMap() const { return StockDispatchMap(); }

HRESULT COleControl::GetIDsOfNames(LPCSTR lpszName, DISPID* pDispID)
{
    if (!lpszName || !pDispID)
        return E_POINTER;
    // Ignores case, so "readystate" finds the stock ReadyState entry.
    const AFX_DISPMAP_ENTRY* e = GetDispatchMap().Find(lpszName);
    if (!e)
        return DISP_E_UNKNOWNNAME;
    *pDispID = e->dispid;
    return S_OK;
}

HRESULT COleControl::Invoke(DISPID dispID, WORD wFlags, const VARIANT* pArgs, UINT nArgs, VARIANT* pResult)
{
    const AFX_DISPMAP_ENTRY* e = GetDispatchMap().Find(dispID);
    if (!e)
        return DISP_E_MEMBERNOTFOUND;
    // Keeps the control alive through whatever the member sets off.
    AddRef();
    HRESULT hr = S_OK;
    // The entry decides between method and getter when wFlags carries both DISPATCH_METHOD and
    // DISPATCH_PROPERTYGET, as some callers send.
    if (e->call && (wFlags & DISPATCH_METHOD)) {
        if (nArgs != 0)
            hr = DISP_E_BADPARAMCOUNT;
        else
            e->call(this);
    } else if (e->get && (wFlags & DISPATCH_PROPERTYGET)) {
        if (nArgs != 0)
            hr = DISP_E_BADPARAMCOUNT;
        else if (pResult)
            *pResult = e->get(this);
    } else if (wFlags & DISPATCH_PROPERTYPUT) {
        VARIANT v;
        if (!e->put)
            hr = DISP_E_MEMBERNOTFOUND;
        else if (nArgs != 1 || !pArgs)
            hr = DISP_E_BADPARAMCOUNT;
        else if (SUCCEEDED(hr = VariantChangeType(&v, &pArgs[0], e->vt)))
            e->put(this, v);
    } else {
        hr = DISP_E_MEMBERNOTFOUND;
    }
    // This may delete the control, so nothing after it touches a member; hr is a local.
    Release();
    return hr;
}

// Stored without taking a reference, so the site must outlive the control or be replaced by null
// first.
void COleControl::SetClientSite(COleControlSite* pSite) { m_pSite = pSite; }

HRESULT COleControl::Advise(IDispatch* pSink, DWORD* pdwCookie)
{
    if (!pSink || !pdwCookie)
        return E_POINTER;
    // This reference is held until Unadvise or the destructor. Cookies count up and are not handed
    // out again after an Unadvise.
    pSink->AddRef();
    *pdwCookie = m_dwNextCookie++;
    m_sinks[*pdwCookie] = pSink;
    return S_OK;
}

HRESULT COleControl::Unadvise(DWORD dwCookie)
{
    auto it = m_sinks.find(dwCookie);
    if (it == m_sinks.end())
        return E_INVALIDARG;
    IDispatch* p = it->second;
    // Removed before the release, because releasing a sink can run code that calls back into this
    // control.
    m_sinks.erase(it);
    p->Release();
    return S_OK;
}

void COleControl::FireEvent(DISPID dispid, const VARIANT* pArgs, UINT nArgs)
{
    // A sink may unadvise while it is called.
    std::vector<IDispatch*> sinks;
    // The copy holds a reference to each sink. One that is disconnected during the event is still
    // called this time, and one added meanwhile waits for the next event.
    for (auto& [cookie, sink] : m_sinks) {
        sink->AddRef();
        sinks.push_back(sink);
    }
    for (IDispatch* s : sinks) {
        s->Invoke(dispid, DISPATCH_METHOD, pArgs, nArgs, nullptr);
        s->Release();
    }
}

void COleControl::FireReadyStateChange()
{
    const VARIANT arg = VARIANT::I4(m_lReadyState);
    FireEvent(DISPID_READYSTATECHANGE, &arg, 1);
}

BOOL COleControl::GetAmbientProperty(DISPID dispid, VARIANT* pValue)
{
    // Returns FALSE without a site, so callers need a fallback of their own.
    return m_pSite && pValue && m_pSite->GetAmbientProperty(dispid, pValue);
}

BOOL COleControl::AmbientUserMode()
{
    VARIANT v, b;
    if (!GetAmbientProperty(DISPID_AMBIENT_USERMODE, &v) || FAILED(VariantChangeType(&b, &v, VT_BOOL)))
        return TRUE;
    return b.boolVal != 0;
}

BOOL COleControl::ExchangeStockProps(CPropExchange*) { return TRUE; }

void COleControl::DoPropExchange(CPropExchange* pPX) { ExchangeStockProps(pPX); }

void COleControl::OnResetState()
{
    // Loading from an empty bag finds no names, so each PX_ call stores its default. Defaults thus
    // stay in DoPropExchange alone.
    CPropertyBag empty;
    CPropExchange px(empty, TRUE);
    DoPropExchange(&px);
}

void COleControl::OnDraw(CDC*, const CRect&, const CRect&) {}

HRESULT COleControl::InitNew()
{
    OnResetState();
    // Cleared after the reset, so a new control starts out unmodified even if setting defaults
    // marked it.
    m_bModified = FALSE;
    return S_OK;
}

HRESULT COleControl::Load(CPropertyBag& bag)
{
    CPropExchange px(bag, TRUE);
    DoPropExchange(&px);
    // The properties now come from the bag, so there is nothing new to save.
    m_bModified = FALSE;
    return S_OK;
}

HRESULT COleControl::Save(CPropertyBag& bag, BOOL fClearDirty)
{
    CPropExchange px(bag, FALSE);
    DoPropExchange(&px);
    // With fClearDirty false the control stays marked as modified, as when only a copy is written.
    if (fClearDirty)
        m_bModified = FALSE;
    return S_OK;
}

HRESULT COleControl::DoVerbInPlaceActivate(HWND hWndParent, const RECT& rect)
{
    // Already active: the existing window is kept and rect is not applied. SetObjectRects moves
    // it.
    if (m_hWnd)
        return S_OK;
    if (!hWndParent)
        return E_INVALIDARG;
    const BOOL ok = CreateEx(0, plat::FrameOrViewClass(), "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, rect,
                             CWnd::FromHandle(hWndParent), 0);
    return ok ? S_OK : E_FAIL;
}

HRESULT COleControl::SetObjectRects(const RECT& rect)
{
    if (!m_hWnd)
        return E_FAIL;
    // MoveWindow wants a size, not edges: left 10 and right 110 give a width of 100.
    MoveWindow(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    return S_OK;
}

// Removes only the window; the object lives until its last Release. Closing an inactive control
// succeeds.
HRESULT COleControl::Close()
{
    if (m_hWnd)
        DestroyWindow();
    return S_OK;
}

// ---- Wait cursor -----------------------------------------------------------------------

namespace {
int g_nWaitDepth = 0;
}

void AfxBeginWaitCursor() { ++g_nWaitDepth; }
void AfxEndWaitCursor()
{
    // Stops at 0, so an unmatched end is ignored and the next begin still gives depth 1.
    if (g_nWaitDepth > 0)
        --g_nWaitDepth;
}
void AfxRestoreWaitCursor() {}
int AfxWaitCursorDepth() { return g_nWaitDepth; }
