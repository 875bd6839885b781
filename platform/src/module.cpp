/*
 * Provides the Win32 module functions on top of dlopen, dlsym and dladdr. A shared table maps the
 * id inside a module handle to the loader's handle, the resolved path and a count of LoadLibrary
 * calls. LoadLibrary, FreeLibrary and GetModuleHandleEx take the loader lock first and the table
 * mutex second, and that order must be kept. The table mutex is dropped before an entry point
 * runs, because that code may call back into these functions. Table paths are UTF-8, while
 * GetModuleFileName hands out CP932.
 */
#include "plat/module.h"

#include <dirent.h>
#include <dlfcn.h>
#include <link.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "plat/encoding.h"

namespace {

// An entry with refs 0 came from an address lookup in GetModuleHandleEx and has no LoadLibrary
// call to balance.
struct Module {
    void* dl = nullptr;    // NULL for the program itself
    std::string path;      // UTF-8
    int refs = 0;          // LoadLibrary references
    bool attached = false; // its entry point has been told DLL_PROCESS_ATTACH
};

struct ModuleTable {
    std::mutex mutex;
    std::map<DWORD, Module> modules;
    // Counts up only; the id of a freed module is not put back, so an old handle does not find a
    // library loaded later.
    DWORD nextId = 0x7000;

    // The caller must hold the mutex and may use the pointer only until the entry is erased.
    Module* Find(HMODULE h)
    {
        auto it = modules.find(plat::HandleId(h));
        return it == modules.end() ? nullptr : &it->second;
    }
    // The id of the module loaded from path, or 0.
    DWORD IdOf(const std::string& path) const
    {
        // Compares text, so both the stored path and the argument must have been through RealPath.
        for (const auto& [id, m] : modules)
            if (m.path == path)
                return id;
        return 0;
    }
};

ModuleTable& Table()
{
    static ModuleTable table;
    return table;
}

// Loads, frees and their entry-point calls run one at a time; an entry point
// may load and free further libraries on its own thread.
std::recursive_mutex& LoaderLock()
{
    static std::recursive_mutex lock;
    return lock;
}

// Kept per thread and set by a failed dlopen or a refused entry point. A later successful load
// does not clear it.
thread_local std::string t_loadError;

std::string RealPath(const std::string& path)
{
    char buf[PATH_MAX];
    // A path that cannot be resolved comes back unchanged.
    return realpath(path.c_str(), buf) ? std::string(buf) : path;
}

std::string ProgramPath()
{
    char buf[PATH_MAX];
    // readlink adds no terminator, so the string is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

using DllEntry = BOOL (*)(HINSTANCE, DWORD, LPVOID);

// The library's own entry point: one that a library it depends on exports
// belongs to that one.
DllEntry EntryOf(void* dl, const std::string& path)
{
    // dlsym on a handle also searches the library's dependencies. The file dladdr reports for the
    // symbol is therefore compared with path, which must already be resolved.
    void* sym = dlsym(dl, "DllMain");
    Dl_info info{};
    if (sym == nullptr || !dladdr(sym, &info) || info.dli_fname == nullptr || RealPath(info.dli_fname) != path)
        return nullptr;
    return reinterpret_cast<DllEntry>(sym);
}

// Returns the length without the terminator, or nSize when the text was cut. A 10-byte path with
// nSize 11 is copied whole and gives 10; with nSize 10 it is cut to 9 bytes plus the terminator
// and gives 10, which equals nSize.
DWORD CopyPath(const std::string& utf8, LPSTR lpFilename, DWORD nSize)
{
    if (lpFilename == nullptr || nSize == 0)
        return 0;
    const std::string text = plat::Utf8ToCp932(utf8);
    if (text.size() < nSize) {
        std::memcpy(lpFilename, text.c_str(), text.size() + 1);
        return DWORD(text.size());
    }
    std::memcpy(lpFilename, text.data(), nSize - 1);
    lpFilename[nSize - 1] = '\0';
    return nSize;
}

} // namespace

HMODULE LoadLibrary(LPCSTR lpLibFileName)
{
    if (lpLibFileName == nullptr || *lpLibFileName == '\0')
        return nullptr;
    const std::string name = plat::Cp932ToUtf8(lpLibFileName);
    std::lock_guard<std::recursive_mutex> loader(LoaderLock());
    void* dl = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (dl == nullptr) {
        const char* why = dlerror();
        // Copied at once, because the next dl call on this thread may overwrite the loader's
        // message.
        t_loadError = why ? why : "cannot load " + name;
        return nullptr;
    }
    ModuleTable& t = Table();
    DWORD id = 0;
    bool added = false;
    std::string path;
    {
        std::lock_guard<std::mutex> lock(t.mutex);
        // The loader hands out one handle per library: so does the layer.
        for (auto& [known, m] : t.modules) {
            if (m.dl == dl) {
                // The dlopen above also raised the loader's own count, so each reference here is
                // matched by one dlclose in FreeLibrary.
                m.refs++;
                if (m.attached)
                    return plat::MakeHandle<HMODULE>(known);
                id = known;
                path = m.path;
                // Set before the entry point runs, so that a nested load of the same library from
                // inside it returns the handle instead of attaching twice.
                m.attached = true;
                break;
            }
        }
        if (id == 0) {
            // The file the loader took (a bare name may have been found anywhere).
            path = name;
            link_map* map = nullptr;
            if (dlinfo(dl, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name && *map->l_name)
                path = map->l_name;
            path = RealPath(path);
            id = t.nextId++;
            t.modules[id] = Module{dl, path, 1, true};
            added = true;
        }
    }
    const HMODULE h = plat::MakeHandle<HMODULE>(id);
    DllEntry entry = EntryOf(dl, path);
    // A library without an entry point of its own counts as accepted.
    if (entry == nullptr || entry(h, DLL_PROCESS_ATTACH, nullptr))
        return h;
    // Refused: told to detach, as the platform did, and unloaded again.
    entry(h, DLL_PROCESS_DETACH, nullptr);
    {
        std::lock_guard<std::mutex> lock(t.mutex);
        // Looked up again because the entry point ran without the table mutex. An entry that
        // existed before this call stays, with its count taken back; one added here is erased.
        if (Module* m = t.Find(h)) {
            m->refs--;
            m->attached = false;
            if (added)
                t.modules.erase(id);
        }
    }
    dlclose(dl);
    t_loadError = path + ": its entry point refused the load";
    return nullptr;
}

BOOL FreeLibrary(HMODULE hLibModule)
{
    std::lock_guard<std::recursive_mutex> loader(LoaderLock());
    ModuleTable& t = Table();
    void* dl = nullptr;
    bool detach = false;
    std::string path;
    {
        std::lock_guard<std::mutex> lock(t.mutex);
        Module* m = t.Find(hLibModule);
        if (m == nullptr)
            return FALSE;
        // Nothing was loaded by LoadLibrary under this handle, as for the program itself, so there
        // is nothing to give back.
        if (m->refs == 0)
            return TRUE;
        dl = m->dl;
        // Only the release of the last reference tells the entry point to detach.
        detach = m->refs == 1 && m->attached;
        path = m->path;
    }
    // The handle stays valid while the library is told it goes.
    if (detach)
        if (DllEntry entry = EntryOf(dl, path))
            entry(hLibModule, DLL_PROCESS_DETACH, nullptr);
    {
        std::lock_guard<std::mutex> lock(t.mutex);
        if (Module* m = t.Find(hLibModule); m && --m->refs == 0)
            t.modules.erase(plat::HandleId(hLibModule));
    }
    // Runs outside the table mutex, since unloading can run the library's destructors and these
    // may use the module functions.
    dlclose(dl);
    return TRUE;
}

FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName)
{
    if (lpProcName == nullptr)
        return nullptr;
    void* dl;
    {
        ModuleTable& t = Table();
        std::lock_guard<std::mutex> lock(t.mutex);
        Module* m = t.Find(hModule);
        // The program's entry has no loader handle. Passing null to dlsym would search the default
        // scope rather than one library.
        if (m == nullptr || m->dl == nullptr)
            return nullptr;
        dl = m->dl;
    }
    return reinterpret_cast<FARPROC>(dlsym(dl, lpProcName));
}

DWORD GetModuleFileName(HMODULE hModule, LPSTR lpFilename, DWORD nSize)
{
    if (hModule == nullptr)
        return CopyPath(ProgramPath(), lpFilename, nSize);
    std::string path;
    {
        ModuleTable& t = Table();
        std::lock_guard<std::mutex> lock(t.mutex);
        Module* m = t.Find(hModule);
        if (m == nullptr)
            return 0;
        path = m->path;
    }
    return CopyPath(path, lpFilename, nSize);
}

BOOL GetModuleHandleEx(DWORD dwFlags, LPCSTR lpModuleName, HMODULE* phModule)
{
    if (phModule == nullptr)
        return FALSE;
    *phModule = nullptr;
    // Lookup by name is not offered: lpModuleName is taken as an address inside the module wanted.
    if (!(dwFlags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) || lpModuleName == nullptr)
        return FALSE;
    Dl_info info{};
    if (!dladdr(lpModuleName, &info) || info.dli_fname == nullptr)
        return FALSE;
    const std::string program = RealPath(ProgramPath());
    std::string path = RealPath(info.dli_fname);
    std::lock_guard<std::recursive_mutex> loader(LoaderLock());
    // The loader names the program by the path it was started with, or by "".
    if (*info.dli_fname == '\0')
        path = program;
    ModuleTable& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    DWORD id = t.IdOf(path);
    if (id == 0) {
        id = t.nextId++;
        // A library found this way stays loaded for the rest of the process
        // (the layer keeps a loader handle on it); the program has none by name.
        void* dl = path == program ? nullptr : dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        // Neither counted nor marked attached, so a first LoadLibrary of this library still calls
        // its entry point.
        t.modules[id] = Module{dl, path, 0};
    }
    Module& m = t.modules[id];
    if (!(dwFlags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT) && m.dl) {
        // Raises the loader's count along with refs, to match the dlclose of a later FreeLibrary.
        dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        m.refs++;
    }
    *phModule = plat::MakeHandle<HMODULE>(id);
    return TRUE;
}

namespace plat {

// Accepts both separators: "/a/b" gives "/a", "/b" gives "/" and a bare "b" gives ".".
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

// Takes and returns CP932 but searches in UTF-8. Names with a separator, "." and ".." are refused,
// so a match lies directly in folder; no match gives an empty string.
std::string FindFileNoCase(const std::string& folder, LPCSTR name)
{
    if (name == nullptr || *name == '\0' || std::strpbrk(name, "/\\") || !std::strcmp(name, ".") ||
        !std::strcmp(name, ".."))
        return std::string();
    const std::string dir = Cp932ToUtf8(folder);
    const std::string file = Cp932ToUtf8(name);
    struct stat st;
    std::string exact = dir + "/" + file;
    // The exact spelling wins over entries that differ only in case. Among those, the first
    // regular file in directory order is taken.
    if (stat(exact.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        return Utf8ToCp932(exact);
    std::string found;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            if (strcasecmp(e->d_name, file.c_str()) != 0)
                continue;
            std::string candidate = dir + "/" + e->d_name;
            if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
                found = Utf8ToCp932(candidate);
                break;
            }
        }
        closedir(d);
    }
    return found;
}

std::string LastLoadError() { return t_loadError; }

} // namespace plat
