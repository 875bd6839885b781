// The object model's base: result codes, interface ids and the interface that
// every object of the layer's object model offers (IUnknown).
//
// Objects are reference-counted: whoever receives an interface pointer owns
// one reference and gives it back with Release; the object goes with the last.
// QueryInterface answers another interface of the same object (with a new
// reference) or E_NOINTERFACE. Counting is thread-safe; what else an object
// allows across threads its header says.
#pragma once

#include <cstring>

#include "plat/types.h"

using HRESULT = LONG;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = HRESULT(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = HRESULT(0x80004002u);
inline constexpr HRESULT E_POINTER = HRESULT(0x80004003u);
inline constexpr HRESULT E_FAIL = HRESULT(0x80004005u);
inline constexpr HRESULT E_OUTOFMEMORY = HRESULT(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = HRESULT(0x80070057u);

// Success codes are 0 and up (S_FALSE and the other warnings included).
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

// A 16-byte id of an interface, an object class or a property set.
struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};
static_assert(sizeof(GUID) == 16);
inline bool operator==(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
using LPGUID = GUID*;
using LPCGUID = const GUID*;

inline constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

struct IUnknown {
    virtual HRESULT QueryInterface(REFIID riid, void** ppvObject) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    // Objects go through Release only.
    ~IUnknown() = default;
};
using LPUNKNOWN = IUnknown*;

// The ids of the layer's interfaces and classes are its own.
inline constexpr IID IID_IUnknown = {0x7A1E0000, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};
