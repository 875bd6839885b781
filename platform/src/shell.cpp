// File-type icons of the shell: a handle table of icon kinds, and DrawIcon
// painting them as vector pictures at the system's icon size.
#include "plat/shellapi.h"

#include <filesystem>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "gdi_internal.h"
#include "plat/encoding.h"
#include "plat/registry.h"
#include "plat/root.h"

namespace {

enum class IconKind { Document, Sound };

struct Icon {
    IconKind kind;
    int size; // pixels it was asked for
};

// Handles are plain numbers counted up from 1, so 0 stays free to mean no icon and a destroyed
// number is not soon given to another icon.
struct IconTable {
    std::mutex mutex;
    std::map<uintptr_t, Icon> icons;
    uintptr_t next = 1;
};

IconTable& Table()
{
    static IconTable t;
    return t;
}

HICON MakeIcon(IconKind kind, int size)
{
    IconTable& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    uintptr_t id = t.next++;
    t.icons.emplace(id, Icon{kind, size});
    return reinterpret_cast<HICON>(id);
}

// Copies the entry out under the lock, so painting needs no lock and is not disturbed if the icon
// is destroyed meanwhile.
bool FindIcon(HICON h, Icon* pIcon)
{
    IconTable& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.icons.find(reinterpret_cast<uintptr_t>(h));
    if (it == t.icons.end())
        return false;
    *pIcon = it->second;
    return true;
}

IconKind KindOfName(const std::string& name)
{
    size_t dot = name.rfind('.');
    size_t slash = name.find_last_of("/\\");
    // A dot before the last slash belongs to a folder: "a.wav/readme" has no extension and counts
    // as a document.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return IconKind::Document;
    std::string ext = name.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext == "wav" ? IconKind::Sound : IconKind::Document;
}

// A sheet with a folded corner on the unit square; a sound file carries a
// wave across it.
void PaintIcon(cairo_t* cr, IconKind kind, double s)
{
    const double l = 0.19 * s, r = 0.81 * s, t = 0.06 * s, b = 0.94 * s, fold = 0.22 * s;
    // Lines grow with the icon but never get thinner than one pixel: 1 at size 32, 2 at size 64.
    cairo_set_line_width(cr, std::max(1.0, s / 32));
    cairo_move_to(cr, l, t);
    cairo_line_to(cr, r - fold, t);
    cairo_line_to(cr, r, t + fold);
    cairo_line_to(cr, r, b);
    cairo_line_to(cr, l, b);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    // The path is kept after filling so that the stroke below can outline the same sheet.
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.35, 0.35, 0.35);
    cairo_stroke(cr);
    cairo_move_to(cr, r - fold, t);
    cairo_line_to(cr, r - fold, t + fold);
    cairo_line_to(cr, r, t + fold);
    cairo_stroke(cr);
    if (kind != IconKind::Sound)
        return;
    cairo_set_source_rgb(cr, 0.1, 0.35, 0.8);
    cairo_set_line_width(cr, std::max(1.0, s / 16));
    const double y0 = 0.62 * s, a = 0.16 * s;
    for (int i = 0; i <= 24; ++i) {
        // 25 points run from edge to edge with a small margin. The sine completes a period every 8
        // steps, so three waves fit, and the factor shrinks them from full height at i = 12 to 1 -
        // 12/14, about 0.14, at both ends.
        double x = l + 0.06 * s + (r - l - 0.12 * s) * i / 24.0;
        double y = y0 - a * std::sin(i * M_PI / 4) * (1 - std::fabs(i - 12) / 14.0);
        if (i == 0)
            cairo_move_to(cr, x, y);
        else
            cairo_line_to(cr, x, y);
    }
    cairo_stroke(cr);
}

} // namespace

using namespace plat::gdi;

// Returns 1 on success and 0 on failure. An icon is made only for SHGFI_ICON, and the caller then
// owns it and releases it with DestroyIcon.
DWORD_PTR SHGetFileInfo(LPCSTR pszPath, DWORD, SHFILEINFO* psfi, UINT cbFileInfo, UINT uFlags)
{
    // Cleared before the other checks, so a later failure leaves no stale handle behind. A
    // structure that is too small is not written to.
    if (psfi && cbFileInfo >= sizeof(SHFILEINFO))
        psfi->hIcon = nullptr;
    if (!pszPath || !psfi || cbFileInfo < sizeof(SHFILEINFO))
        return 0;
    std::string name = plat::Cp932ToUtf8(pszPath);
    // With SHGFI_USEFILEATTRIBUTES the file need not exist; the name alone decides the icon.
    if (!(uFlags & SHGFI_USEFILEATTRIBUTES)) {
        struct stat st;
        if (stat(name.c_str(), &st) != 0)
            return 0;
    }
    if (!(uFlags & SHGFI_ICON))
        return 1;
    psfi->hIcon = MakeIcon(KindOfName(name), (uFlags & SHGFI_SMALLICON) ? GetSystemMetrics(SM_CXSMICON)
                                                                         : GetSystemMetrics(SM_CXICON));
    psfi->iIcon = 0;
    return 1;
}

// Draws at the system's icon size, whatever size the icon was asked for; that size only goes into
// a recording. Fails only for an unknown device context or icon.
BOOL DrawIcon(HDC hDC, int X, int Y, HICON hIcon)
{
    Dc* dc = GetDcPtr(hDC);
    Icon icon{};
    if (!dc || !FindIcon(hIcon, &icon))
        return FALSE;
    const int cx = GetSystemMetrics(SM_CXICON), cy = GetSystemMetrics(SM_CYICON);
    POINT p = ToDevice(*dc, X, Y);
    RECT dest{p.x, p.y, p.x + cx, p.y + cy};
    // A recording context keeps the target rectangle and the icon's own size instead of painting.
    if (dc->kind == DcKind::Recording) {
        DcRecord rec = MakeRecord(*dc, DcOp::Image);
        rec.rc = dest;
        rec.pts = {POINT{icon.size, icon.size}};
        Record(*dc, std::move(rec));
        return TRUE;
    }
    // Having nothing to paint on, or being clipped away entirely, still counts as success.
    if (!dc->Target())
        return TRUE;
    Region clip = dc->EffectiveClip();
    clip.Intersect(Region::FromRect(dest));
    if (clip.Empty())
        return TRUE;
    cairo_t* cr = dc->Cairo();
    // Save and restore keep the clip and the shifted origin from affecting later drawing on this
    // context.
    cairo_save(cr);
    ApplyClip(cr, clip);
    cairo_translate(cr, dest.left, dest.top);
    PaintIcon(cr, icon.kind, cx);
    cairo_restore(cr);
    return TRUE;
}

// Gives FALSE for a handle that is not in the table, so destroying an icon twice fails the second
// time.
BOOL DestroyIcon(HICON hIcon)
{
    IconTable& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    return t.icons.erase(reinterpret_cast<uintptr_t>(hIcon)) ? TRUE : FALSE;
}

namespace plat::test {

int LiveIconCount()
{
    IconTable& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    return int(t.icons.size());
}

} // namespace plat::test

// Knows the fonts folder only, which GetPlatformDir tries to create on the way. The caller's
// buffer must hold MAX_PATH characters.
BOOL SHGetSpecialFolderPath(HWND, LPSTR lpszPath, int csidl, BOOL)
{
    if (!lpszPath || csidl != CSIDL_FONTS)
        return FALSE;
    const std::string dir = plat::GetPlatformDir("fonts");
    // The length must stay below MAX_PATH to leave room for the terminating zero, which the copy
    // below includes.
    if (dir.empty() || dir.size() >= MAX_PATH)
        return FALSE;
    std::memcpy(lpszPath, dir.c_str(), dir.size() + 1);
    return TRUE;
}

// Copies one file, replacing an existing target. Zero means success here, unlike the BOOL
// functions above.
int SHFileOperation(SHFILEOPSTRUCT* lpFileOp)
{
    if (!lpFileOp || lpFileOp->wFunc != FO_COPY || !lpFileOp->pFrom || !lpFileOp->pTo)
        return ERROR_INVALID_PARAMETER;
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path to(lpFileOp->pTo);
    // When the target is a folder the source's file name is added: "a/x.txt" copied to "b" becomes
    // "b/x.txt".
    if (fs::is_directory(to, ec))
        to /= fs::path(lpFileOp->pFrom).filename();
    if (!fs::copy_file(lpFileOp->pFrom, to, fs::copy_options::overwrite_existing, ec) || ec)
        return ERROR_ACCESS_DENIED;
    return 0;
}
