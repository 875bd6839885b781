// One score page shown by a score view in a frame of its own, as a window
// of exactly the page's size at a zoom: what qview writes as a picture and
// what the display tests compare with stored pictures.
#pragma once

#include <string>

#include "display/quelmo_view.h"
#include "plat/frame.h"

class CQuelmoDoc;

namespace disp::sample {

class CPageWindow {
public:
    CPageWindow() = default;
    ~CPageWindow();
    CPageWindow(const CPageWindow&) = delete;
    CPageWindow& operator=(const CPageWindow&) = delete;

    // A frame with a view over the document (pView: a view to use, which
    // then belongs to its window; NULL: a CQuelmoView), brought to the zoom
    // and sized so that its client area is one page. FALSE, with the reason
    // in *pError, when that fails.
    bool Open(CQuelmoDoc& doc, int nZoom, std::string* pError, CQuelmoView* pView = nullptr);
    // Scrolls page nPage (from 0, among the pages shown) to the top of the
    // window and paints it. FALSE for another page.
    bool ShowPage(int nPage);
    // The page as the window shows it, on a new image DC (the caller deletes
    // it); *pSize its size in pixels. NULL when nothing is shown.
    HDC Snapshot(SIZE* pSize);

    CQuelmoView* GetView() const { return m_pView; }
    CFrameWnd* GetFrame() const { return m_pFrame; }
    // The page's size in device pixels at the zoom.
    SIZE GetPageSize() const { return m_size; }

private:
    CFrameWnd* m_pFrame = nullptr; // deletes itself with its window
    CQuelmoView* m_pView = nullptr;
    SIZE m_size{};
};

} // namespace disp::sample
