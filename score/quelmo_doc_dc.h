// The device context the document measures on when it has no view to draw.
#pragma once

#include "plat/dc.h"

namespace quelmo {

// A client DC of the window, released with the object. Without a window:
// the screen's DC, or with bMemory a memory DC (MM_TEXT, no scrolling) that
// is deleted with the object. IsValid is false when the platform gave none.
class MeasureDC : public CDC {
public:
    MeasureDC(HWND hWnd, bool bMemory);
    ~MeasureDC() override;
    MeasureDC(const MeasureDC&) = delete;
    MeasureDC& operator=(const MeasureDC&) = delete;

    bool IsValid() const { return m_hDC != nullptr; }

private:
    HWND m_hWnd;
    bool m_bOwned;
};

// Selects the font into the DC for the object's life.
class FontSelection {
public:
    FontSelection(CDC& dc, CFont* pFont) : m_dc(dc), m_pOld(pFont ? dc.SelectObject(pFont) : nullptr) {}
    ~FontSelection()
    {
        if (m_pOld)
            m_dc.SelectObject(m_pOld);
    }
    FontSelection(const FontSelection&) = delete;
    FontSelection& operator=(const FontSelection&) = delete;

private:
    CDC& m_dc;
    CFont* m_pOld;
};

} // namespace quelmo
