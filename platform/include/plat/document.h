// The document/view framework, headless: documents with their views, the
// modified flag, view updates, and the framework's open and save through
// Serialize.
//
// Windows do not exist in this layer yet. A view is attached to a document
// and notified by it; its window handle (m_hWnd) stays NULL until the
// window system gives views a window, and the drawing and window operations
// of the framework's view come with it.
//
// Documents and views belong to the user-interface thread.
#pragma once

#include <vector>

#include "plat/archive.h"
#include "plat/cstring.h"
#include "plat/object.h"

// A place in a list, as the framework's lists hand them out: NULL past the end.
struct POSITION__ {
    int unused;
};
using POSITION = POSITION__*;

class CView;

// The base of every class that receives commands (a plain object until
// commands are routed).
class CCmdTarget : public CObject {
    DECLARE_DYNAMIC(CCmdTarget)
public:
    CCmdTarget() = default;
};

class CDocument : public CCmdTarget {
    DECLARE_DYNAMIC(CDocument)
public:
    CDocument();
    // Detaches the views that are still attached.
    ~CDocument() override;
    CDocument(const CDocument&) = delete;
    CDocument& operator=(const CDocument&) = delete;

    // Views, in the order they were added. A view belongs to one document:
    // adding it here removes it from its previous one.
    void AddView(CView* pView);
    void RemoveView(CView* pView);
    POSITION GetFirstViewPosition() const;
    // The view at rPosition; rPosition moves to the next one (NULL after the last).
    CView* GetNextView(POSITION& rPosition) const;

    // Calls OnUpdate of every view but pSender.
    void UpdateAllViews(CView* pSender, LPARAM lHint = 0, CObject* pHint = nullptr);

    virtual void SetModifiedFlag(BOOL bModified = TRUE);
    virtual BOOL IsModified();

    // The path and, from its file name, the title.
    virtual void SetPathName(LPCSTR lpszPathName, BOOL bAddToMRU = TRUE);
    const CString& GetPathName() const { return m_strPathName; }
    virtual void SetTitle(LPCSTR lpszTitle);
    const CString& GetTitle() const { return m_strTitle; }

    // Empties the document; the framework calls it before a new document or
    // an open and after a failed open.
    virtual void DeleteContents();
    // DeleteContents, an empty path, the modified flag cleared.
    virtual BOOL OnNewDocument();
    // Opens the file for reading (a file that cannot be opened leaves the
    // document as it was), DeleteContents, then Serialize over a loading
    // archive. The framework reports file errors in a message box; any other
    // failure of Serialize is the document's to report (it has shown its own
    // message), so the framework only empties the document and answers FALSE.
    // On success the modified flag is cleared.
    virtual BOOL OnOpenDocument(LPCSTR lpszPathName);
    // Serialize over a storing archive on a new file beside the target, which
    // replaces the target only when the whole save succeeded: a failed save
    // leaves the previous file as it was. Errors are reported as for open.
    // On success the modified flag is cleared.
    virtual BOOL OnSaveDocument(LPCSTR lpszPathName);

protected:
    CString m_strTitle;
    CString m_strPathName;
    BOOL m_bModified = FALSE;
    BOOL m_bAutoDelete = TRUE;

private:
    std::vector<CView*> m_viewList;
};

class CView : public CCmdTarget {
    DECLARE_DYNAMIC(CView)
public:
    CView();
    // Leaves its document.
    ~CView() override;
    CView(const CView&) = delete;
    CView& operator=(const CView&) = delete;

    CDocument* GetDocument() const { return m_pDocument; }

    // Called once the view is attached, before it is first shown:
    // OnUpdate (NULL, 0, NULL).
    virtual void OnInitialUpdate();
    // The document changed; the framework's view repaints (a no-op until
    // views have windows).
    virtual void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint);

    // The view's window: NULL until the window system creates it.
    HWND m_hWnd = nullptr;

protected:
    CDocument* m_pDocument = nullptr;

private:
    friend class CDocument;
};
