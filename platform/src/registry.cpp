/*
 * Keeps a registry of keys and typed values in memory and mirrors it to a text file. Keys are not
 * nested: one map holds them by full lower-case path, and the path prefix alone makes one key a
 * subkey of another. A call that works on keys locks the shared Registry, loads the file if
 * needed, and turns its handle into a path with PathOf. Changes rewrite the whole file before the
 * call returns. Open handles are numbers mapped to paths, not pointers, so a handle can outlast
 * its key.
 */
#include "plat/registry.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "plat/root.h"

// The registry file holds one line per key and per value:
//   key HKEY_LOCAL_MACHINE\SOFTWARE\Example
//   value <type> <name as hex> <data as hex>
// A value line belongs to the key line above it.

namespace {

struct Value {
    // Spelled as first written and compared without case; an empty name is what a null value name
    // stands for.
    std::string name;
    DWORD type;
    std::vector<BYTE> data;
};

struct Key {
    std::string path; // as first written
    std::vector<Value> values;
};

// Folds only A to Z. Map keys and value name comparisons both depend on it, so a change here would
// also change which stored keys are found.
std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

std::string Hex(const BYTE* p, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    s.reserve(n * 2 + 1);
    for (size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    // Empty input becomes "-" because the loader splits on blanks and would lose an empty field.
    // The byte 0x4F becomes "4f".
    return n ? s : "-";
}

std::vector<BYTE> Unhex(const std::string& s)
{
    std::vector<BYTE> out;
    if (s == "-")
        return out;
    for (size_t i = 0; i + 1 < s.size(); i += 2)
        out.push_back(BYTE(std::stoi(s.substr(i, 2), nullptr, 16)));
    return out;
}

// Names the predefined keys, which need no opening; null means the id must be looked up among the
// open handles.
const char* RootName(DWORD id)
{
    switch (id) {
    case 0x80000000u:
        return "HKEY_CLASSES_ROOT";
    case 0x80000001u:
        return "HKEY_CURRENT_USER";
    case 0x80000002u:
        return "HKEY_LOCAL_MACHINE";
    case 0x80000003u:
        return "HKEY_USERS";
    default:
        return nullptr;
    }
}

struct Registry {
    std::mutex mutex;
    bool loaded = false;
    std::map<std::string, Key> keys; // by lower-case path
    // Filled by NewHandle and left alone on a reload, so handles stay open when the root changes
    // and then refer to the same path in the new file.
    std::map<DWORD, std::string> open; // handle id -> lower-case path
    // Starts far below the predefined ids at 0x80000000, so the two kinds are told apart by
    // number.
    DWORD nextHandle = 0x1000;

    std::string File() const { return plat::GetPlatformRoot() + "/registry"; }

    // The caller holds the mutex, as for every other method here that touches the maps.
    void EnsureLoaded()
    {
        if (loaded)
            return;
        // Set before reading, so an absent file counts as an empty registry and is not tried again
        // on each call.
        loaded = true;
        keys.clear();
        std::ifstream in(File(), std::ios::binary);
        std::string line;
        Key* current = nullptr;
        while (std::getline(in, line)) {
            if (line.rfind("key ", 0) == 0) {
                std::string path = line.substr(4);
                // Key lines that differ only in case share one entry and the last spelling is
                // kept. The pointer stays good while more keys are added, because map entries do
                // not move.
                current = &keys[Lower(path)];
                current->path = path;
            } else if (line.rfind("value ", 0) == 0 && current) {
                std::istringstream ls(line.substr(6));
                DWORD type = 0;
                std::string name, data;
                // A line that lacks one of the three fields is skipped.
                if (ls >> type >> name >> data) {
                    std::vector<BYTE> n = Unhex(name);
                    current->values.push_back({std::string(n.begin(), n.end()), type, Unhex(data)});
                }
            }
        }
    }

    bool Save() const
    {
        // Written to a temporary file first and then renamed, so a failed write leaves the
        // previous registry file as it was.
        std::string path = File(), tmp = path + ".tmp" + std::to_string(getpid());
        {
            std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
            for (const auto& [lower, k] : keys) {
                out << "key " << k.path << "\n";
                for (const Value& v : k.values)
                    out << "value " << v.type << " "
                        << Hex(reinterpret_cast<const BYTE*>(v.name.data()), v.name.size()) << " "
                        << Hex(v.data.data(), v.data.size()) << "\n";
            }
            if (!out.flush())
                return false;
        }
        return std::rename(tmp.c_str(), path.c_str()) == 0;
    }

    // The lower-case path of an open or predefined key; empty when unknown.
    bool PathOf(HKEY h, std::string* lower, std::string* display)
    {
        DWORD id = plat::HandleId(h);
        if (const char* root = RootName(id)) {
            *display = root;
            *lower = Lower(root);
            return true;
        }
        auto it = open.find(id);
        if (it == open.end())
            return false;
        *lower = it->second;
        // The key may have been deleted while the handle was open; the lower-case path then serves
        // for display too.
        auto k = keys.find(it->second);
        *display = k != keys.end() ? k->second.path : it->second;
        return true;
    }

    HKEY NewHandle(const std::string& lower)
    {
        // Each open gets its own number, even for the same key, and closing one does not put its
        // number back into use.
        DWORD id = nextHandle++;
        open[id] = lower;
        return plat::MakeHandle<HKEY>(id);
    }
};

Registry& Reg()
{
    // Created once, on first use, and not freed, so it is still there for code that runs while the
    // process exits.
    static Registry* r = [] {
        auto* reg = new Registry;
        plat::AddRootChangedHook([] {
            std::lock_guard lock(Reg().mutex);
            // Only marks the contents as stale; the next call that needs keys reads the file under
            // the new root.
            Reg().loaded = false;
        });
        return reg;
    }();
    return *r;
}

// Strips backslashes from both ends of the subkey: HKEY_USERS with "\A\B\" gives HKEY_USERS\A\B. A
// null or empty subkey means the base key itself.
std::string Join(const std::string& base, LPCSTR sub)
{
    std::string s = sub ? sub : "";
    while (!s.empty() && s.front() == '\\')
        s.erase(0, 1);
    while (!s.empty() && s.back() == '\\')
        s.pop_back();
    return s.empty() ? base : base + "\\" + s;
}

// Predefined keys count as existing even when the map has no entry for them, as in a new registry.
bool IsRootPath(const std::string& lower)
{
    return lower == "hkey_classes_root" || lower == "hkey_current_user" || lower == "hkey_local_machine" ||
           lower == "hkey_users";
}

} // namespace

LONG RegOpenKeyEx(HKEY hKey, LPCSTR lpSubKey, DWORD, REGSAM, PHKEY phkResult)
{
    if (!phkResult)
        return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    Registry& r = Reg();
    std::lock_guard lock(r.mutex);
    r.EnsureLoaded();
    std::string lower, display;
    if (!r.PathOf(hKey, &lower, &display))
        return ERROR_INVALID_HANDLE;
    // The path keeps its spelling for display, and the lower-case copy is what gets looked up.
    std::string path = Join(display, lpSubKey), lp = Lower(path);
    if (!IsRootPath(lp) && !r.keys.count(lp))
        return ERROR_FILE_NOT_FOUND;
    *phkResult = r.NewHandle(lp);
    return ERROR_SUCCESS;
}

LONG RegCreateKeyEx(HKEY hKey, LPCSTR lpSubKey, DWORD, LPSTR, DWORD, REGSAM, void*, PHKEY phkResult,
                    LPDWORD lpdwDisposition)
{
    if (!phkResult)
        return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    Registry& r = Reg();
    std::lock_guard lock(r.mutex);
    r.EnsureLoaded();
    std::string lower, display;
    if (!r.PathOf(hKey, &lower, &display))
        return ERROR_INVALID_HANDLE;
    std::string path = Join(display, lpSubKey), lp = Lower(path);
    bool existed = IsRootPath(lp) || r.keys.count(lp);
    if (!existed) {
        // Every key on the way exists too.
        for (size_t p = path.find('\\'); p != std::string::npos; p = path.find('\\', p + 1)) {
            // For HKEY_USERS\A\B the loop visits HKEY_USERS and then HKEY_USERS\A, and adds the
            // second if it is new. The last part has no backslash after it, so it is added below
            // the loop.
            std::string part = path.substr(0, p), lpart = Lower(part);
            if (!IsRootPath(lpart) && !r.keys.count(lpart))
                r.keys[lpart].path = part;
        }
        r.keys[lp].path = path;
        // Saved only when something was added; opening an existing key leaves the file alone.
        if (!r.Save())
            return ERROR_ACCESS_DENIED;
    }
    if (lpdwDisposition)
        *lpdwDisposition = existed ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
    *phkResult = r.NewHandle(lp);
    return ERROR_SUCCESS;
}

LONG RegQueryValueEx(HKEY hKey, LPCSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData)
{
    Registry& r = Reg();
    std::lock_guard lock(r.mutex);
    r.EnsureLoaded();
    std::string lower, display;
    if (!r.PathOf(hKey, &lower, &display))
        return ERROR_INVALID_HANDLE;
    auto k = r.keys.find(lower);
    // Reached for a predefined key that has no entry yet, or for a key deleted since it was
    // opened.
    if (k == r.keys.end())
        return ERROR_FILE_NOT_FOUND;
    std::string name = Lower(lpValueName ? lpValueName : "");
    for (const Value& v : k->second.values) {
        if (Lower(v.name) != name)
            continue;
        if (lpType)
            *lpType = v.type;
        // With neither buffer nor size the call only tests that the value exists and reports its
        // type; a buffer without a size is refused.
        if (!lpcbData)
            return lpData ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
        DWORD need = DWORD(v.data.size());
        // A buffer that is too small is left untouched and the needed size is reported. A null
        // lpData is no error and just asks for the size, so callers can ask first and then fetch.
        if (lpData && *lpcbData < need) {
            *lpcbData = need;
            return ERROR_MORE_DATA;
        }
        if (lpData && need)
            std::memcpy(lpData, v.data.data(), need);
        *lpcbData = need;
        return ERROR_SUCCESS;
    }
    return ERROR_FILE_NOT_FOUND;
}

LONG RegSetValueEx(HKEY hKey, LPCSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData)
{
    Registry& r = Reg();
    std::lock_guard lock(r.mutex);
    r.EnsureLoaded();
    std::string lower, display;
    if (!r.PathOf(hKey, &lower, &display))
        return ERROR_INVALID_HANDLE;
    if (!lpData && cbData)
        return ERROR_INVALID_PARAMETER;
    // Creates the entry when there is none, which is how a predefined key comes to hold values; it
    // then needs its display path set.
    Key& k = r.keys[lower];
    if (k.path.empty())
        k.path = display;
    std::string name = lpValueName ? lpValueName : "";
    std::vector<BYTE> data(lpData, lpData + cbData);
    bool found = false;
    for (Value& v : k.values) {
        // Replacing a value changes its type and data but keeps the spelling of its name.
        if (Lower(v.name) == Lower(name)) {
            v.type = dwType;
            v.data = std::move(data);
            found = true;
            break;
        }
    }
    if (!found)
        k.values.push_back({name, dwType, std::move(data)});
    return r.Save() ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

LONG RegDeleteValue(HKEY hKey, LPCSTR lpValueName)
{
    Registry& r = Reg();
    std::lock_guard lock(r.mutex);
    r.EnsureLoaded();
    std::string lower, display;
    if (!r.PathOf(hKey, &lower, &display))
        return ERROR_INVALID_HANDLE;
    auto k = r.keys.find(lower);
    if (k == r.keys.end())
        return ERROR_FILE_NOT_FOUND;
    std::string name = Lower(lpValueName ? lpValueName : "");
    auto& vals = k->second.values;
    // Stops at the first match, because erasing makes the iterator invalid.
    for (auto it = vals.begin(); it != vals.end(); ++it) {
        if (Lower(it->name) == name) {
            vals.erase(it);
            return r.Save() ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
        }
    }
    return ERROR_FILE_NOT_FOUND;
}

namespace {

// Deletes one key; with bTree every key below it too, else a key with
// subkeys is refused, like the platform.
LONG DeleteKeyAt(HKEY hKey, LPCSTR lpSubKey, bool bTree)
{
    Registry& r = Reg();
    std::lock_guard lock(r.mutex);
    r.EnsureLoaded();
    std::string lower, display;
    if (!r.PathOf(hKey, &lower, &display))
        return ERROR_INVALID_HANDLE;
    std::string lp = Lower(Join(display, lpSubKey));
    // Predefined keys cannot be deleted, so a null subkey on a predefined handle ends here as
    // well.
    if (IsRootPath(lp) || !r.keys.count(lp))
        return ERROR_FILE_NOT_FOUND;
    // The trailing backslash keeps siblings out: below "hkey_users\a" comes "hkey_users\a\b" but
    // not "hkey_users\ab".
    const std::string below = lp + "\\";
    // The map is sorted, so all keys below this one stand in a single run that starts here. The
    // search begins at the prefix and not at the key, as a sibling such as "a-b" sorts between "a"
    // and "a\".
    auto next = r.keys.lower_bound(below);
    if (!bTree && next != r.keys.end() && next->first.rfind(below, 0) == 0)
        return ERROR_ACCESS_DENIED;
    while (next != r.keys.end() && next->first.rfind(below, 0) == 0)
        next = r.keys.erase(next);
    // Removed on its own, since it need not stand next to its subkeys in the map.
    r.keys.erase(lp);
    return r.Save() ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

} // namespace

LONG RegDeleteKey(HKEY hKey, LPCSTR lpSubKey) { return DeleteKeyAt(hKey, lpSubKey, false); }

LONG RegDeleteTree(HKEY hKey, LPCSTR lpSubKey) { return DeleteKeyAt(hKey, lpSubKey, true); }

LONG RegCloseKey(HKEY hKey)
{
    DWORD id = plat::HandleId(hKey);
    // Closing a predefined key succeeds and does nothing, so it stays usable.
    if (RootName(id))
        return ERROR_SUCCESS;
    Registry& r = Reg();
    std::lock_guard lock(r.mutex);
    // The handle table does not come from the file, so nothing is loaded here. Closing the same
    // handle twice reports an invalid handle.
    return r.open.erase(id) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}
