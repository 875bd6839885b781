// The common file dialogs (open and save as), headless.
//
// No one is there to choose a file: each dialog takes the next answer that a
// test (or a host program) queued with plat::test::QueueFileDialogAnswer, and
// without one it is cancelled. Every dialog shown is recorded with what it
// offered (title, folder, filter, flags, default extension), so tests see
// what the user would have seen. An answer for an open dialog with
// OFN_FILEMUSTEXIST that names no existing file is refused as the dialog
// would (cancelled); a save answer without an extension gets the default
// one, and stands for a user who also confirmed overwriting (no prompt is
// shown). UI thread only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "plat/dialog.h"

inline constexpr DWORD OFN_READONLY = 0x00000001;
inline constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
inline constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
inline constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
inline constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
inline constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;

// The part of the platform's record that the system fills in.
struct OPENFILENAME {
    DWORD Flags = 0;
    LPCSTR lpstrInitialDir = nullptr;
    LPCSTR lpstrTitle = nullptr;
};

class CFileDialog : public CCmdTarget {
public:
    // lpszFilter: "Name|pattern|...||" as the class library has it.
    explicit CFileDialog(BOOL bOpenFileDialog, LPCSTR lpszDefExt = nullptr, LPCSTR lpszFileName = nullptr,
                         DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCSTR lpszFilter = nullptr,
                         CWnd* pParentWnd = nullptr);
    // IDOK with a chosen file, else IDCANCEL.
    virtual INT_PTR DoModal();
    // The chosen file: its whole path, its name, and the text after the
    // name's last dot.
    CString GetPathName() const { return m_strPath; }
    CString GetFileName() const;
    CString GetFileExt() const;

    OPENFILENAME m_ofn;

private:
    BOOL m_bOpen;
    CString m_strDefExt;
    CString m_strFileName;
    CString m_strFilter;
    CString m_strPath;
};

namespace plat {

struct FileDialogRecord {
    bool bOpen;
    std::string title;
    std::string initialDir;
    std::string filter;
    std::string defExt;
    DWORD flags;
};

namespace test {
// The next file dialog chooses path (CP932); std::nullopt cancels it.
void QueueFileDialogAnswer(std::optional<std::string> path);
// The dialogs shown since the last reset, oldest first.
std::vector<FileDialogRecord> FileDialogs();
} // namespace test

} // namespace plat
