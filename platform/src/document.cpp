/*
 * Implements a document that tracks its views and loads and saves itself through Serialize.
 * Document and views point at each other, and AddView, RemoveView and the destructor keep both
 * sides in step. Loading empties the document only once the file has opened, and empties it again
 * if reading fails. Saving writes to a temporary file beside the target where it can, then renames
 * it over the target, so the old file stays whole until the new one is complete. Neither sets the
 * path name, which is left to the caller through SetPathName.
 */
#include "plat/document.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "plat/encoding.h"
#include "plat/exceptions.h"
#include "plat/file.h"
#include "plat/msgbox.h"

IMPLEMENT_DYNAMIC(CDocument, CCmdTarget)

namespace {

enum class Failure { None, File, Other };

// Runs one load or store; the class library's exceptions (and allocation
// failures) become the kind of failure.
template <class F>
Failure Run(F&& f)
{
    // CFileException has to be caught before its base class CException, or a file error would come
    // out as Other and go unreported. Exceptions of other types pass through to the caller.
    try {
        f();
        return Failure::None;
    } catch (const CFileException&) {
        return Failure::File;
    } catch (const CException&) {
        return Failure::Other;
    } catch (const std::bad_alloc&) {
        return Failure::Other;
    }
}

void ReportFileError(const char* utf8Format, LPCSTR lpszPathName)
{
    CString text;
    text.Format(AnsiText(utf8Format), lpszPathName ? lpszPathName : "");
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
}

constexpr const char* kOpenFailed = "ファイルを開けませんでした。\n%s";
constexpr const char* kSaveFailed = "ファイルを保存できませんでした。\n%s";

// Creates an empty file beside the target for a save to be written to, with
// the target's permissions. Empty when the save must go to the target
// itself: the target is a link (replacing it would replace the link), is
// not writable (the save must fail as it would in place), or the folder
// takes no new file.
CString ReserveSibling(const CString& target)
{
    const std::string path = plat::Cp932ToUtf8(target.str());
    struct stat st;
    mode_t mode = 0666;
    if (::lstat(path.c_str(), &st) == 0) {
        // lstat looks at a link itself rather than at what it points to, so a link fails S_ISREG
        // here.
        if (!S_ISREG(st.st_mode) || ::access(path.c_str(), W_OK) != 0)
            return CString();
        mode = st.st_mode & 07777;
    }
    for (int i = 0; i < 100; ++i) {
        CString name = target;
        // For target a.txt, process 812 and the first try this gives a.txt.~812-0.tmp. Staying in
        // the target's folder keeps the later rename within one file system.
        name += (".~" + std::to_string(::getpid()) + "-" + std::to_string(i) + ".tmp").c_str();
        // O_EXCL makes the open fail with EEXIST if the name is taken, so a file already there is
        // not overwritten and the next number is tried. Any other error ends the search.
        const int fd = ::open(plat::Cp932ToUtf8(name.str()).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            ::fchmod(fd, mode); // not narrowed by the umask
            ::close(fd);
            return name;
        }
        if (errno != EEXIST)
            break;
    }
    return CString();
}

void RemoveQuietly(const CString& name) { ::unlink(plat::Cp932ToUtf8(name.str()).c_str()); }

// Index plus one, so that the first view's position differs from the null that ends a walk.
POSITION MakePosition(size_t index) { return reinterpret_cast<POSITION>(uintptr_t(index) + 1); }

} // namespace

// ---- CDocument ----

CDocument::CDocument() = default;

// Views are not owned: they are only detached, so one that outlives the document holds no dangling
// pointer.
CDocument::~CDocument()
{
    for (CView* pView : m_viewList)
        pView->m_pDocument = nullptr;
}

// A view belongs to one document at a time, so it leaves its former one first. Adding it again to
// the same document does nothing, which keeps the list free of duplicates.
void CDocument::AddView(CView* pView)
{
    if (!pView || pView->m_pDocument == this)
        return;
    if (pView->m_pDocument)
        pView->m_pDocument->RemoveView(pView);
    m_viewList.push_back(pView);
    pView->m_pDocument = this;
}

void CDocument::RemoveView(CView* pView)
{
    auto it = std::find(m_viewList.begin(), m_viewList.end(), pView);
    if (it == m_viewList.end())
        return;
    m_viewList.erase(it);
    pView->m_pDocument = nullptr;
}

POSITION CDocument::GetFirstViewPosition() const { return m_viewList.empty() ? nullptr : MakePosition(0); }

// With two views, position 1 returns view 0 and moves on to 2; position 2 returns view 1 and
// becomes null. A position is just an index, so removing a view shifts what later positions refer
// to.
CView* CDocument::GetNextView(POSITION& rPosition) const
{
    const size_t index = size_t(reinterpret_cast<uintptr_t>(rPosition)) - 1;
    if (!rPosition || index >= m_viewList.size()) {
        rPosition = nullptr;
        return nullptr;
    }
    rPosition = index + 1 < m_viewList.size() ? MakePosition(index + 1) : nullptr;
    return m_viewList[index];
}

void CDocument::UpdateAllViews(CView* pSender, LPARAM lHint, CObject* pHint)
{
    POSITION pos = GetFirstViewPosition();
    while (pos) {
        CView* pView = GetNextView(pos);
        if (pView != pSender)
            pView->OnUpdate(pSender, lHint, pHint);
    }
}

void CDocument::SetModifiedFlag(BOOL bModified) { m_bModified = bModified ? TRUE : FALSE; }

BOOL CDocument::IsModified() { return m_bModified; }

void CDocument::SetPathName(LPCSTR lpszPathName, BOOL /*bAddToMRU*/)
{
    m_strPathName = lpszPathName;
    // For C:\work\a.txt the last separator is at 7 and the title becomes a.txt. With no separator
    // both searches give -1, and Mid(0) takes the whole string.
    const int slash = std::max(m_strPathName.ReverseFind('/'), m_strPathName.ReverseFind('\\'));
    SetTitle(m_strPathName.Mid(slash + 1));
}

void CDocument::SetTitle(LPCSTR lpszTitle) { m_strTitle = lpszTitle; }

void CDocument::DeleteContents() {}

BOOL CDocument::OnNewDocument()
{
    DeleteContents();
    m_strPathName.Empty();
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CDocument::OnOpenDocument(LPCSTR lpszPathName)
{
    CFile file;
    if (!file.Open(lpszPathName, CFile::modeRead | CFile::shareDenyWrite)) {
        ReportFileError(kOpenFailed, lpszPathName);
        return FALSE;
    }
    // Only now, with the file open, may the old contents go: a failed open leaves the document as
    // it was.
    DeleteContents();
    SetModifiedFlag(); // while it loads
    // An empty file is read too: whether it is a document is the document's
    // to say.
    const Failure f = Run([&] {
        // With bNoFlushOnDelete the archive's destructor does not flush while an exception
        // unwinds, so success depends on the explicit Close.
        CArchive ar(&file, CArchive::load | CArchive::bNoFlushOnDelete);
        ar.m_pDocument = this;
        Serialize(ar);
        ar.Close();
        file.Close();
    });
    // Only file errors show a message here; for the other kinds the caller just gets FALSE.
    if (f != Failure::None) {
        file.Abort();
        DeleteContents();
        if (f == Failure::File)
            ReportFileError(kOpenFailed, lpszPathName);
        return FALSE;
    }
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CDocument::OnSaveDocument(LPCSTR lpszPathName)
{
    const CString target = lpszPathName;
    const CString temp = ReserveSibling(target);
    const CString& written = temp.IsEmpty() ? target : temp;
    CFile file;
    if (!file.Open(written, CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive)) {
        if (!temp.IsEmpty())
            RemoveQuietly(temp);
        ReportFileError(kSaveFailed, lpszPathName);
        return FALSE;
    }
    const Failure f = Run([&] {
        CArchive ar(&file, CArchive::store | CArchive::bNoFlushOnDelete);
        ar.m_pDocument = this;
        Serialize(ar);
        ar.Close();
        file.Flush();
        // The file is closed before the rename, and both happen inside Run, so a failure of either
        // counts as a failed save and the temporary file is removed.
        file.Close();
        if (!temp.IsEmpty())
            CFile::Rename(temp, target);
    });
    if (f != Failure::None) {
        file.Abort();
        if (!temp.IsEmpty())
            RemoveQuietly(temp);
        if (f == Failure::File)
            ReportFileError(kSaveFailed, lpszPathName);
        return FALSE;
    }
    SetModifiedFlag(FALSE);
    return TRUE;
}
