/*
 * Keeps the path lists of file drops in one table, guarded by its mutex, and passes each list's id
 * around as an HDROP. DropFiles stores a list and sends WM_DROPFILES; the receiver reads it with
 * DragQueryFile and has to call DragFinish, or the entry stays and LiveDropCount goes on counting
 * it.
 */
#include <cstring>
#include <map>
#include <mutex>

#include "plat/shellapi.h"

namespace {

struct DropTable {
    std::mutex mutex;
    std::map<DWORD, std::vector<std::string>> drops;
    DWORD next = 1;
};

DropTable& Drops()
{
    static DropTable t;
    return t;
}

} // namespace

void DragAcceptFiles(HWND hWnd, BOOL fAccept)
{
    const LONG ex = GetWindowLong(hWnd, GWL_EXSTYLE);
    SetWindowLong(hWnd, GWL_EXSTYLE, fAccept ? (ex | LONG(WS_EX_ACCEPTFILES)) : (ex & ~LONG(WS_EX_ACCEPTFILES)));
}

UINT DragQueryFile(HDROP hDrop, UINT iFile, LPSTR lpszFile, UINT cch)
{
    DropTable& t = Drops();
    std::lock_guard lock(t.mutex);
    auto it = t.drops.find(plat::HandleId(hDrop));
    if (it == t.drops.end())
        return 0;
    const auto& files = it->second;
    if (iFile == 0xFFFFFFFF)
        return UINT(files.size());
    if (iFile >= files.size())
        return 0;
    const std::string& path = files[iFile];
    if (lpszFile && cch > 0) {
        // A 10-byte path with cch 5 is cut to 4 bytes and a terminator, yet the return value is
        // still 10.
        const size_t n = std::min<size_t>(path.size(), cch - 1);
        std::memcpy(lpszFile, path.data(), n);
        lpszFile[n] = '\0';
    }
    return UINT(path.size());
}

void DragFinish(HDROP hDrop)
{
    DropTable& t = Drops();
    std::lock_guard lock(t.mutex);
    t.drops.erase(plat::HandleId(hDrop));
}

namespace plat::test {

BOOL DropFiles(HWND hWnd, const std::vector<std::string>& paths)
{
    if (!IsWindow(hWnd) || !(GetWindowLong(hWnd, GWL_EXSTYLE) & LONG(WS_EX_ACCEPTFILES)))
        return FALSE;
    // The lock ends with this block: the window's handler calls DragQueryFile during SendMessage,
    // which would deadlock on a mutex still held.
    DWORD id;
    {
        DropTable& t = Drops();
        std::lock_guard lock(t.mutex);
        id = t.next++;
        t.drops[id] = paths;
    }
    SendMessage(hWnd, WM_DROPFILES, reinterpret_cast<WPARAM>(plat::MakeHandle<HDROP>(id)), 0);
    return TRUE;
}

int LiveDropCount()
{
    DropTable& t = Drops();
    std::lock_guard lock(t.mutex);
    return int(t.drops.size());
}

} // namespace plat::test
