// The document/view framework: documents with their views, the modified
// flag, view updates, and the framework's open and save through Serialize.
//
// A view is a window (CWnd): created as a child of its frame, it paints its
// document in OnDraw, after OnPrepareDC, and deletes itself when its window
// is destroyed. A view without a window can still be attached to a document
// and notified by it.
//
// Documents and views belong to the user-interface thread.
#pragma once

#include <vector>

#include "plat/archive.h"
#include "plat/cmdtarget.h"
#include "plat/cstring.h"
#include "plat/object.h"
#include "plat/wnd.h"

// A place in a list, as the framework's lists hand them out: NULL past the end.
struct POSITION__ {
    int unused;
};
using POSITION = POSITION__*;

class CView;
class CDocument;
class CFrameWnd;

// What the framework hands to a view or frame being created (through
// lpCreateParams): a view made with a current document joins it.
struct CCreateContext {
    const CRuntimeClass* m_pNewViewClass = nullptr;
    CDocument* m_pCurrentDoc = nullptr;
    CView* m_pLastView = nullptr;
    CFrameWnd* m_pCurrentFrame = nullptr;
};

// The printer a job prints on, given in place of the print dialog's choice:
// the PDF file written and the printable page in device pixels at nDpi.
struct PRINTERSPEC {
    CString strOutput; // CP932 path; empty: no printer chosen
    int nWidthPx = 2480;
    int nHeightPx = 3508;
    int nDpi = 300;
};

// The state of a print job as the view's printing operations see it.
struct CPrintInfo {
    BOOL m_bPreview = FALSE;
    BOOL m_bContinuePrinting = TRUE;
    UINT m_nCurPage = 1;
    CRect m_rectDraw;
    LPVOID m_lpUserData = nullptr;
    // The printer asked for, and the DC DoPreparePrinting made for it (owned
    // by the job; a preview's DC draws its pages into nothing).
    PRINTERSPEC m_printer;
    HDC m_hPrinterDC = nullptr;
    // The pages chosen, within the minimum and maximum page (0: all).
    UINT m_nFromPage = 0;
    UINT m_nToPage = 0;

    void SetMinPage(UINT nMinPage) { m_nMinPage = nMinPage; }
    void SetMaxPage(UINT nMaxPage) { m_nMaxPage = nMaxPage; }
    UINT GetMinPage() const { return m_nMinPage; }
    // 0xFFFF while the length is not known.
    UINT GetMaxPage() const { return m_nMaxPage; }

private:
    UINT m_nMinPage = 1;
    UINT m_nMaxPage = 0xFFFF;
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

class CView : public CWnd {
    DECLARE_DYNAMIC(CView)
public:
    CView();
    // Leaves its document.
    ~CView() override;

    CDocument* GetDocument() const { return m_pDocument; }

    // The framework's view operations, in the class library's order.
    // Sets up pDC before OnDraw and before each printed page; here only the
    // print loop's continuation (one page while the length is not known).
    virtual void OnPrepareDC(CDC* pDC, CPrintInfo* pInfo = nullptr);
    // Called once the view is attached, before it is first shown:
    // OnUpdate (NULL, 0, NULL).
    virtual void OnInitialUpdate();
    // The frame that holds the view as its active view was activated
    // (nState WA_ACTIVE, WA_CLICKACTIVE) or deactivated; empty here.
    virtual void OnActivateFrame(UINT nState, CFrameWnd* pFrameWnd);
    // The document changed: the whole client area is invalidated (with erase).
    virtual void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint);
    // Paints the document; empty here.
    virtual void OnDraw(CDC* pDC);
    // TRUE.
    virtual BOOL OnPreparePrinting(CPrintInfo* pInfo);
    virtual void OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo);
    // OnDraw.
    virtual void OnPrint(CDC* pDC, CPrintInfo* pInfo);
    virtual void OnEndPrinting(CDC* pDC, CPrintInfo* pInfo);

    // Commands go to the view, then to its document.
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    // The class library's view class when none is named.
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    // A view belongs to its window: it deletes itself.
    void PostNcDestroy() override;

protected:
    // Joins the creation context's document, if any.
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    // Stops being its frame's active view.
    afx_msg void OnDestroy();
    // A CPaintDC, OnPrepareDC, OnDraw.
    afx_msg void OnPaint();

    CDocument* m_pDocument = nullptr;

    // What the print dialog does, without asking: the printer DC of the job
    // (a preview DC for a preview) and the page range held to the minimum
    // and maximum page. FALSE, as for a cancelled dialog, when no printer is
    // chosen or its DC cannot be made.
    BOOL DoPreparePrinting(CPrintInfo* pInfo);

    DECLARE_MESSAGE_MAP()

private:
    friend class CDocument;
};

namespace plat {

// The framework's print loop for a view: OnPreparePrinting, StartDoc,
// OnBeginPrinting, then for each page of the range OnPrepareDC, StartPage,
// OnPrint and EndPage while m_bContinuePrinting holds; EndDoc and
// OnEndPrinting. Answers the pages printed, or -1 when the job was cancelled
// or its document could not be written (a failed document is removed).
int RunPrintJob(CView* pView, CPrintInfo* pInfo);

} // namespace plat
