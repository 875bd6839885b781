// Modules: shared libraries loaded at run time and bound by name.
//
// Module handles are ids of the layer (see plat/types.h); loading one file
// twice gives the same handle and counts a reference, as the platform did.
// File names are CP932 texts, converted at this edge. Every function may be
// called from any thread.
//
// Entry point: a library may export, with C linkage,
//   BOOL DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID lpReserved)
// LoadLibrary calls it with DLL_PROCESS_ATTACH when the library is first
// loaded and FreeLibrary with DLL_PROCESS_DETACH before the last reference
// goes. When the attach answers FALSE the library is detached, unloaded
// again and LoadLibrary fails: this is how a library refuses to load, which
// a shared library's constructor cannot do. Loads and frees run one at a
// time (an entry point may itself load and free libraries on its thread);
// there are no thread notifications.
#pragma once

#include <string>

#include "plat/types.h"

// Cast to the function's own type before calling (this type converts to any).
using FARPROC = void (*)();

inline constexpr DWORD DLL_PROCESS_DETACH = 0;
inline constexpr DWORD DLL_PROCESS_ATTACH = 1;
inline constexpr DWORD DLL_THREAD_ATTACH = 2;
inline constexpr DWORD DLL_THREAD_DETACH = 3;

inline constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_PIN = 0x1;
inline constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT = 0x2;
inline constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS = 0x4;

// Loads a library (dlopen: its symbols bound at once and kept to itself) and
// counts a reference; NULL when it cannot be loaded or its entry point
// refused (see above). A name without a folder
// is looked for as the dynamic loader looks for libraries; callers that must
// not pick up a library from elsewhere pass a full path.
HMODULE LoadLibrary(LPCSTR lpLibFileName);
// Drops one reference; the library is detached and unloaded with the last.
// FALSE for an unknown handle.
BOOL FreeLibrary(HMODULE hLibModule);
// The address of an exported function, or NULL.
FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
// The module's file path (CP932), cut to nSize - 1 characters and always
// terminated; its length, nSize when it was cut, 0 for an unknown handle.
// NULL names the program itself.
DWORD GetModuleFileName(HMODULE hModule, LPSTR lpFilename, DWORD nSize);
// With GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, lpModuleName is an address
// inside a loaded module (a function of it) and *phModule becomes that
// module's handle; without GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT a
// reference is counted. Look-ups by name are not offered (FALSE).
BOOL GetModuleHandleEx(DWORD dwFlags, LPCSTR lpModuleName, HMODULE* phModule);

namespace plat {

// The folder part of a path (CP932), without the last separator; "." for a
// bare name.
std::string FolderOf(const std::string& path);
// The path (CP932) of the file called name in folder, found without regard
// to ASCII case as the platform's file system did; "" when there is none or
// name is not a plain file name.
std::string FindFileNoCase(const std::string& folder, LPCSTR name);
// The dynamic loader's reason for the last failed LoadLibrary on this thread.
std::string LastLoadError();

} // namespace plat
