/*
 * Lets 32-bit code work with 16-bit style thunks, pointers and handles. ThunkConnect32 loads a
 * partner library and ties its function table to the caller's thunk data, so that calls go through
 * CallTarget by index. Apart from that, one table maps native pointers to selector:offset values
 * and back, and another gives window handles 16-bit aliases. Each table has its own mutex.
 */
#include "plat/thunk.h"

#include <strings.h>

#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "plat/module.h"

namespace {

// Selectors as the 16-bit side knows them: local-table entries 1..8191 with
// the user's privilege, (index << 3) | 7.
constexpr DWORD kSelectors = 8191;

struct SelectorTable {
    std::mutex mutex;
    std::vector<uintptr_t> bases = std::vector<uintptr_t>(kSelectors + 1, 0); // by index; 0 free
    DWORD next = 1;
    int used = 0;
};

SelectorTable& Selectors()
{
    static SelectorTable table;
    return table;
}

// Takes the index from the high word: 0x000F0010 has selector 0x000F, whose low bits are 7, so the
// index is 1. Other low bits give 0, which is never handed out. A 16-bit selector cannot exceed
// index 8191, so the result always fits the table.
DWORD IndexOf(DWORD dwSegPtr)
{
    const DWORD sel = dwSegPtr >> 16;
    return (sel & 7) == 7 ? sel >> 3 : 0;
}

// The two containers mirror each other: ids finds the handle's id by alias, and aliases finds the
// alias by id.
struct HandleAliases {
    std::mutex mutex;
    std::vector<DWORD> ids = std::vector<DWORD>(1, 0); // by alias; alias 0 is NULL
    std::unordered_map<DWORD, WORD> aliases;
};

HandleAliases& Aliases()
{
    static HandleAliases table;
    return table;
}

bool SignatureOk(const char* sig) { return std::memcmp(sig, THUNK_SIGNATURE, sizeof THUNK_SIGNATURE) == 0; }

// The shared library that stands for a 16-bit library name: "pxthk16.DLL" is
// "libpxthk16.so".
std::string SharedLibraryName(LPCSTR pszDll)
{
    std::string base = pszDll;
    // The name must be longer than the suffix, so a bare ".dll" is not cut down to nothing.
    if (base.size() > 4 && strcasecmp(base.c_str() + base.size() - 4, ".dll") == 0)
        base.resize(base.size() - 4);
    return "lib" + base + ".so";
}

// An index beyond the table, an empty slot or unconnected data gives 0 instead of a call.
DWORD CallTarget(THUNKDATA32* pData, UINT uFunc, const BYTE* pbArgs, UINT cbArgs)
{
    if (pData == nullptr || pData->pTargetTable == nullptr || uFunc >= pData->cTargets)
        return 0;
    const THUNK16PROC target = pData->pTargetTable[uFunc];
    return target ? target(pbArgs, cbArgs) : 0;
}

// Fills the caller's data only after every check has passed, so a failed attempt leaves it
// unconnected.
BOOL Connect(THUNKDATA32* data, LPCSTR pszThunkData16Name, LPCSTR pszDll16, HINSTANCE hInst32)
{
    if (!SignatureOk(data->szSignature) || pszThunkData16Name == nullptr || pszDll16 == nullptr)
        return FALSE;
    char self[4096];
    if (GetModuleFileName(hInst32, self, sizeof self) == 0)
        return FALSE;
    // The partner is looked up in the folder of the calling module, ignoring case.
    const std::string path = plat::FindFileNoCase(plat::FolderOf(self), SharedLibraryName(pszDll16).c_str());
    if (path.empty())
        return FALSE;
    HMODULE partner = LoadLibrary(path.c_str());
    if (partner == nullptr)
        return FALSE;
    const auto* data16 = reinterpret_cast<const THUNKDATA16*>(GetProcAddress(partner, pszThunkData16Name));
    // Both sides must carry the same consistency value. The partner may offer more targets than
    // the caller knows, but not fewer.
    bool ok = data16 && SignatureOk(data16->szSignature) && data16->dwConsistency == data->dwConsistency &&
              data16->pTargetTable && data16->cTargets >= data->cTargets;
    for (DWORD i = 0; ok && i < data->cTargets; i++)
        ok = data16->pTargetTable[i] != nullptr;
    if (!ok) {
        FreeLibrary(partner);
        return FALSE;
    }
    // The table belongs to the partner library, so the handle is kept and the library stays loaded
    // until detach.
    data->pTargetTable = data16->pTargetTable;
    data->hPartner = partner;
    data->pfnEntry = CallTarget;
    return TRUE;
}

} // namespace

BOOL ThunkConnect32(THUNKDATA32* pThunkData32, LPCSTR pszThunkData16Name, LPCSTR pszDll16, LPCSTR /*pszDll32*/,
                    HINSTANCE hInst32, DWORD dwReason)
{
    if (pThunkData32 == nullptr)
        return FALSE;
    // pfnEntry doubles as the mark of a connection; a second attach therefore succeeds without
    // loading the library again.
    const bool connected = pThunkData32->pfnEntry != nullptr;
    switch (dwReason) {
    case DLL_PROCESS_ATTACH:
        return connected ? TRUE : Connect(pThunkData32, pszThunkData16Name, pszDll16, hInst32);
    case DLL_PROCESS_DETACH:
        if (connected) {
            // The fields are cleared before the library is released, so the data never points into
            // an unloaded table.
            const HMODULE partner = pThunkData32->hPartner;
            pThunkData32->pfnEntry = nullptr;
            pThunkData32->pTargetTable = nullptr;
            pThunkData32->hPartner = nullptr;
            FreeLibrary(partner);
        }
        return TRUE;
    default:
        return connected ? TRUE : FALSE;
    }
}

// Every call takes a fresh selector, even for a pointer already mapped, so each result needs its
// own SUnMapLS. Null gives 0, and so does a full table.
DWORD SMapLS(LPCVOID p)
{
    if (p == nullptr)
        return 0;
    SelectorTable& t = Selectors();
    std::lock_guard<std::mutex> lock(t.mutex);
    // Taken in turn, so that a released selector is not handed out again at once.
    for (DWORD n = 0; n < kSelectors; n++) {
        const DWORD index = t.next;
        // The search wraps from the last index to 1, skipping the reserved index 0.
        t.next = t.next == kSelectors ? 1 : t.next + 1;
        if (t.bases[index] == 0) {
            t.bases[index] = reinterpret_cast<uintptr_t>(p);
            t.used++;
            // The offset starts at 0: index 1 gives selector 15 and the value 0x000F0000.
            return ((index << 3) | 7) << 16;
        }
    }
    return 0;
}

// The offset is ignored, so an advanced pointer also releases its selector. Values without a valid
// or mapped selector change nothing.
void SUnMapLS(DWORD dwSegPtr)
{
    const DWORD index = IndexOf(dwSegPtr);
    if (index == 0)
        return;
    SelectorTable& t = Selectors();
    std::lock_guard<std::mutex> lock(t.mutex);
    if (t.bases[index] != 0) {
        t.bases[index] = 0;
        t.used--;
    }
}

LPVOID MapSL(DWORD dwSegPtr)
{
    const DWORD index = IndexOf(dwSegPtr);
    if (index == 0)
        return nullptr;
    SelectorTable& t = Selectors();
    std::lock_guard<std::mutex> lock(t.mutex);
    const uintptr_t base = t.bases[index];
    // With selector 1 mapped, 0x000F0010 gives its base plus 16 bytes.
    return base ? reinterpret_cast<LPVOID>(base + (dwSegPtr & 0xFFFF)) : nullptr;
}

// The number is the argument's distance from EBP; arguments start at 8 and take 4 each, so 8 is
// args[0] and 20 is args[3]. The first function replaces the argument by its mapped value in
// place, and the second reads the same slot, which must still hold that value.
#define PLAT_DEFINE_SMAPLS(n)                                 \
    void SMapLS_IP_EBP_##n(THUNK_EBP_FRAME* pFrame)           \
    {                                                         \
        uintptr_t& arg = pFrame->args[((n) - 8) / 4];         \
        arg = SMapLS(reinterpret_cast<LPCVOID>(arg));         \
    }                                                         \
    void SUnMapLS_IP_EBP_##n(THUNK_EBP_FRAME* pFrame)         \
    {                                                         \
        SUnMapLS(DWORD(pFrame->args[((n) - 8) / 4]));         \
    }
PLAT_THUNK_EBP_OFFSETS(PLAT_DEFINE_SMAPLS)
#undef PLAT_DEFINE_SMAPLS

WORD WOWHandle16(HWND hWnd, WOW_HANDLE_TYPE)
{
    const DWORD id = plat::HandleId(hWnd);
    if (id == 0)
        return 0;
    HandleAliases& t = Aliases();
    std::lock_guard<std::mutex> lock(t.mutex);
    if (auto it = t.aliases.find(id); it != t.aliases.end())
        return it->second;
    // An alias has to fit in 16 bits, so 65535 handles can be named and later ones get 0. Entries
    // are not removed, which keeps an alias fixed for its handle.
    if (t.ids.size() > 0xFFFF)
        return 0;
    const WORD alias = WORD(t.ids.size());
    t.ids.push_back(id);
    t.aliases.emplace(id, alias);
    return alias;
}

HWND WOWHandle32(WORD wHandle, WOW_HANDLE_TYPE)
{
    HandleAliases& t = Aliases();
    std::lock_guard<std::mutex> lock(t.mutex);
    return wHandle < t.ids.size() ? plat::MakeHandle<HWND>(t.ids[wHandle]) : nullptr;
}

namespace plat::test {

// Mapping raises the count and releasing lowers it, so a test can detect selectors left mapped.
int MappedSelectorCount()
{
    SelectorTable& t = Selectors();
    std::lock_guard<std::mutex> lock(t.mutex);
    return t.used;
}

} // namespace plat::test
