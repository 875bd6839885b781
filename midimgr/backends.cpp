/*
 * Finds, loads and binds the two run-time libraries, and checks the DirectX version text in the
 * registry. ModuleFolder supplies the folder, LoadFromFolder turns it and a file name into a
 * module, and a Binder fills the caller's record from the function lists. The loads treat missing
 * functions differently: the back-end is kept with NULL pointers, the bridge is given back. Each
 * load clears the record without freeing what it held, so an earlier library must go through its
 * Free function first.
 */
#include "midimgr/backends.h"

#include <cstring>
#include <mutex>

#include "plat/module.h"
#include "plat/registry.h"

namespace {

// Guards g_testFolder, which ModuleFolder reads and the test hook writes. An empty string means no
// override.
std::mutex g_folderMutex;
std::string g_testFolder;

// Binds the functions of a list one by one and counts the missing ones. A
// bound pointer has the list's own type (GetProcAddress's type converts to any).
struct Binder {
    HMODULE hModule;
    int missing = 0;
    template <class Fn>
    void Bind(Fn*& slot, const char* name)
    {
        // GetProcAddress returns one generic function type, so the cast to the slot's own type is
        // unchecked: the list's signature must match the export.
        slot = reinterpret_cast<Fn*>(GetProcAddress(hModule, name));
        if (slot == nullptr)
            missing++;
    }
};
#define PEXA_BIND(name, result, params, args) binder.Bind(binding.name, #name);

HMODULE LoadFromFolder(const std::string& folder, const char* file)
{
    // An empty path means the file was not found; returning here keeps LoadLibrary from being
    // asked for an empty name.
    const std::string path = plat::FindFileNoCase(folder, file);
    return path.empty() ? nullptr : LoadLibrary(path.c_str());
}

} // namespace

namespace pexa {

std::string ModuleFolder()
{
    {
        std::lock_guard<std::mutex> lock(g_folderMutex);
        if (!g_testFolder.empty())
            return g_testFolder;
    }
    HMODULE self = nullptr;
    // Passing this function's own address finds the module that contains it, which need not be the
    // main program. The unchanged reference count means there is nothing to free afterwards.
    if (!GetModuleHandleEx(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCSTR>(&ModuleFolder), &self))
        return std::string();
    char path[4096];
    if (GetModuleFileName(self, path, sizeof path) == 0)
        return std::string();
    return plat::FolderOf(path);
}

BOOL LoadSondix(const std::string& folder, tagSONDIX_BINDING& sdx)
{
    sdx = tagSONDIX_BINDING{};
    HMODULE h = LoadFromFolder(folder, kSondixFile);
    if (h == nullptr)
        return FALSE;
    Binder binder{h};
    tagSONDIX_BINDING& binding = sdx;
    PEXA_SDX_FUNCTIONS(PEXA_BIND)
    sdx.hModule = h;
    sdx.bLoaded = TRUE;
    return TRUE;
}

void FreeSondix(tagSONDIX_BINDING& sdx)
{
    if (sdx.hModule)
        FreeLibrary(sdx.hModule);
    sdx = tagSONDIX_BINDING{};
}

BOOL LoadBridge(const std::string& folder, tagTHK32_BINDING& thk)
{
    thk = tagTHK32_BINDING{};
    HMODULE h = LoadFromFolder(folder, kBridgeFile);
    if (h == nullptr)
        return FALSE;
    Binder binder{h};
    tagTHK32_BINDING& binding = thk;
    PEXA_THK32_FUNCTIONS(PEXA_BIND)
    const int required = binder.missing;
    // Bound after the count was saved in required, so a missing optional function cannot fail the
    // load.
    PEXA_THK32_OPTIONAL(PEXA_BIND)
    if (required > 0) {
        // A bridge without all of its functions would send some calls nowhere.
        FreeLibrary(h);
        thk = tagTHK32_BINDING{};
        return FALSE;
    }
    thk.hModule = h;
    return TRUE;
}

void FreeBridge(tagTHK32_BINDING& thk)
{
    if (thk.hModule)
        FreeLibrary(thk.hModule);
    thk = tagTHK32_BINDING{};
}

BOOL DirectXVersionPasses()
{
    HKEY software = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_READ, &software) != ERROR_SUCCESS)
        return FALSE;
    HKEY directX = nullptr;
    char version[MAX_PATH + 1] = {};
    DWORD type = 0;
    // One less than the buffer, so the last byte stays free for the terminator set below.
    DWORD cb = MAX_PATH;
    LONG r = RegOpenKeyEx(software, "Microsoft\\DirectX", 0, KEY_READ, &directX);
    if (r == ERROR_SUCCESS) {
        r = RegQueryValueEx(directX, "Version", nullptr, &type, reinterpret_cast<BYTE*>(version), &cb);
        RegCloseKey(directX);
    }
    RegCloseKey(software);
    if (r != ERROR_SUCCESS || type != REG_SZ)
        return FALSE;
    version[MAX_PATH] = '\0'; // a value stored without its terminator
    // Both texts have 12 characters: the first that differs decides.
    return std::strlen(version) == 12 && std::strcmp(version, "4.07.00.0700") >= 0;
}

namespace test {

void SetModuleFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(g_folderMutex);
    g_testFolder = folder;
}

} // namespace test

} // namespace pexa
