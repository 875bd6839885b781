/*
 * Answers file dialogs without a window: tests queue answers, and DoModal takes the next one and
 * applies the extension and file-must-exist rules to it. Each DoModal call is also recorded, so a
 * test can inspect what was asked for. Both lists are shared by the whole process and cleared by a
 * reset hook.
 */
#include "plat/commdlg.h"

#include <deque>
#include <sys/stat.h>

#include "plat/testhooks.h"

namespace {

// Oldest answer first; an empty optional stands for a cancelled dialog.
std::deque<std::optional<std::string>> g_answers;
std::vector<plat::FileDialogRecord> g_shown;

void ResetFileDialogs()
{
    g_answers.clear();
    g_shown.clear();
}
// Registers the hook during static initialization; the comma expression just gives the variable a
// value.
[[maybe_unused]] const bool g_resetAdded = (plat::test::AddResetHook(&ResetFileDialogs), true);

bool IsFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The name part of a path (after the last slash).
std::string NameOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

CFileDialog::CFileDialog(BOOL bOpenFileDialog, LPCSTR lpszDefExt, LPCSTR lpszFileName, DWORD dwFlags,
                         LPCSTR lpszFilter, CWnd*)
    : m_bOpen(bOpenFileDialog), m_strDefExt(lpszDefExt ? lpszDefExt : ""),
      m_strFileName(lpszFileName ? lpszFileName : ""), m_strFilter(lpszFilter ? lpszFilter : "")
{
    m_ofn.Flags = dwFlags;
}

INT_PTR CFileDialog::DoModal()
{
    // Recorded before any return, so cancelled dialogs show up as well.
    g_shown.push_back(plat::FileDialogRecord{m_bOpen != FALSE, m_ofn.lpstrTitle ? m_ofn.lpstrTitle : "",
                                             m_ofn.lpstrInitialDir ? m_ofn.lpstrInitialDir : "",
                                             static_cast<LPCSTR>(m_strFilter), static_cast<LPCSTR>(m_strDefExt),
                                             m_ofn.Flags});
    // A cancelled run therefore leaves no path from an earlier one.
    m_strPath.Empty();
    if (g_answers.empty())
        return IDCANCEL;
    std::optional<std::string> answer = std::move(g_answers.front());
    g_answers.pop_front();
    if (!answer || answer->empty())
        return IDCANCEL;
    std::string path = *answer;
    // Just the name part is searched for a dot: with extension txt, /a.b/report becomes
    // /a.b/report.txt, while report.old stays as it is.
    if (!m_bOpen && !m_strDefExt.IsEmpty() && NameOf(path).find('.') == std::string::npos)
        path += "." + std::string(static_cast<LPCSTR>(m_strDefExt));
    // The refused answer has already left the queue, so the next DoModal takes the one after it.
    if (m_bOpen && (m_ofn.Flags & OFN_FILEMUSTEXIST) && !IsFile(path))
        return IDCANCEL;
    m_strPath = path.c_str();
    return IDOK;
}

CString CFileDialog::GetFileName() const { return CString(NameOf(static_cast<LPCSTR>(m_strPath)).c_str()); }

CString CFileDialog::GetFileExt() const
{
    const std::string name = NameOf(static_cast<LPCSTR>(m_strPath));
    // The last dot counts: a.tar.gz gives gz, and a name without a dot gives an empty string.
    const size_t dot = name.find_last_of('.');
    return CString(dot == std::string::npos ? "" : name.substr(dot + 1).c_str());
}

namespace plat::test {

void QueueFileDialogAnswer(std::optional<std::string> path) { g_answers.push_back(std::move(path)); }

std::vector<FileDialogRecord> FileDialogs() { return g_shown; }

} // namespace plat::test
