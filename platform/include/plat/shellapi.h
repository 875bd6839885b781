// The shell's file information, as far as the system asks for it: the icon
// that stands for a type of file, drawn with DrawIcon and given back with
// DestroyIcon; files dropped on a window; and opening a web address in the
// user's browser.
//
// The icons are this layer's own pictures (a sound file, any other document),
// drawn as vector shapes at the size they are drawn at. UI thread only.
#pragma once

#include <string>
#include <vector>

#include "plat/gdi.h"
#include "plat/window.h"

inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x00000001;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x00000010;
inline constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x00000020;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;

inline constexpr UINT SHGFI_LARGEICON = 0x00000000;
inline constexpr UINT SHGFI_SMALLICON = 0x00000001;
inline constexpr UINT SHGFI_USEFILEATTRIBUTES = 0x00000010;
inline constexpr UINT SHGFI_ICON = 0x00000100;

struct SHFILEINFO {
    HICON hIcon;
    int iIcon;
    DWORD dwAttributes;
    char szDisplayName[MAX_PATH];
    char szTypeName[80];
};

// With SHGFI_ICON: the icon of the file's type in psfi->hIcon (the caller
// destroys it), 16 pixels with SHGFI_SMALLICON, else 32. The file must exist
// unless SHGFI_USEFILEATTRIBUTES is given, when only its name counts
// ("*.wav" will do). Answers non-zero on success, 0 otherwise (hIcon null).
DWORD_PTR SHGetFileInfo(LPCSTR pszPath, DWORD dwFileAttributes, SHFILEINFO* psfi, UINT cbFileInfo, UINT uFlags);

// Draws the icon with its top-left corner at (X, Y) (logical units) at the
// system's icon size (SM_CXICON x SM_CYICON device pixels), whatever size it
// was made at. A recording DC logs it as an Image whose source size is the
// icon's own.
BOOL DrawIcon(HDC hDC, int X, int Y, HICON hIcon);
// FALSE for a handle that is no icon of this layer (or was destroyed).
BOOL DestroyIcon(HICON hIcon);

// Files dropped on a window (WM_DROPFILES, wParam the HDROP). A window takes
// drops once DragAcceptFiles has set WS_EX_ACCEPTFILES; the receiver reads
// the paths with DragQueryFile and frees the handle with DragFinish.
PLAT_DECLARE_HANDLE(HDROP);
void DragAcceptFiles(HWND hWnd, BOOL fAccept);
// iFile 0xFFFFFFFF: the number of files. Otherwise the length of path iFile
// (without the terminator) and, with lpszFile, the path cut to cch - 1 bytes
// and terminated. 0 for a handle or an index that is not there.
UINT DragQueryFile(HDROP hDrop, UINT iFile, LPSTR lpszFile, UINT cch);
void DragFinish(HDROP hDrop);

// Errors of ShellExecute (a result of 32 or below).
inline constexpr int SE_ERR_FNF = 2;
inline constexpr int SE_ERR_ACCESSDENIED = 5;
inline constexpr int SE_ERR_NOASSOC = 31;

// Opens a web address: only the verb "open" (or NULL) of an address that
// IsWebAddress takes, handed to xdg-open as its one argument (UTF-8) with
// posix_spawnp, never through a shell. Answers a value above 32 once the
// opener started; SE_ERR_NOASSOC for another verb or parameters,
// SE_ERR_ACCESSDENIED for anything but a web address (a file, a command...),
// SE_ERR_FNF when the opener could not be started. The opener runs on its
// own; a browser that fails later is not reported. Any thread.
HINSTANCE ShellExecute(HWND hwnd, LPCSTR lpOperation, LPCSTR lpFile, LPCSTR lpParameters, LPCSTR lpDirectory,
                       int nShowCmd);

// Special folders: CSIDL_FONTS is the platform root's fonts/ folder.
inline constexpr int CSIDL_FONTS = 0x0014;
// The folder's path (CP932, no trailing separator) into lpszPath (at least
// MAX_PATH bytes); FALSE for another folder or when it cannot be made.
BOOL SHGetSpecialFolderPath(HWND hwnd, LPSTR lpszPath, int csidl, BOOL fCreate);

// File operations: only copying one file (pFrom) to a folder or a file
// (pTo), without asking. 0 on success, else an error code.
inline constexpr UINT FO_COPY = 0x0002;
inline constexpr WORD FOF_SILENT = 0x0004;
inline constexpr WORD FOF_NOCONFIRMATION = 0x0010;
struct SHFILEOPSTRUCT {
    HWND hwnd;
    UINT wFunc;
    LPCSTR pFrom;
    LPCSTR pTo;
    WORD fFlags;
};
int SHFileOperation(SHFILEOPSTRUCT* lpFileOp);

namespace plat {
// An absolute http or https address with a host (scheme in any case),
// without spaces or control characters.
bool IsWebAddress(LPCSTR lpszText);
} // namespace plat

namespace plat::test {
// Icons made and not yet destroyed.
int LiveIconCount();
// Drops the files (CP932 paths) on hWnd as the shell would: sends
// WM_DROPFILES when the window accepts files; FALSE otherwise (no handle is
// left behind).
BOOL DropFiles(HWND hWnd, const std::vector<std::string>& paths);
// Drop handles not yet finished.
int LiveDropCount();

// In tests ShellExecute starts nothing: it records each address it would
// open (CP932, oldest first)...
std::vector<std::string> ShellOpens();
// ... unless an opener program is named (a path; NULL records again): it is
// then started in place of xdg-open, with the address as its one argument.
void SetShellOpener(const char* pszProgram);
} // namespace plat::test
