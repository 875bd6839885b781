// The logical palette object.
//
// This layer draws on true-colour surfaces only: a palette keeps its entries
// so that code building palettes can be checked, and selecting or realising
// one changes no pixel.
#pragma once

#include "plat/bitmap.h"
#include "plat/dc.h"

class CPalette : public CGdiObject {
    DECLARE_DYNAMIC(CPalette)
public:
    CPalette() = default;

    // Copies the entries. FALSE when a palette is attached already, the record
    // is missing or empty, or memory runs out.
    BOOL CreatePalette(const LOGPALETTE* lpLogPalette);
    BOOL IsAttached() const { return m_hObject != nullptr; }
    int GetEntryCount() const;
    // Copies up to nNumEntries entries from nStartIndex; answers how many.
    UINT GetPaletteEntries(UINT nStartIndex, UINT nNumEntries, LPPALETTEENTRY lpPaletteColors) const;
    operator HPALETTE() const { return static_cast<HPALETTE>(m_hObject); }
    static CPalette* FromHandle(HPALETTE hPal) { return static_cast<CPalette*>(CGdiObject::FromHandle(hPal)); }
};
