// The logical palette object.
//
// This layer draws on true-colour surfaces only: a palette keeps its entries
// so that code building palettes can be checked, and realising one changes
// nothing. The GDI-object handle of a palette belongs to the device-context
// layer; until it needs one, a palette is a plain object.
#pragma once

#include <new>
#include <vector>

#include "plat/bitmap.h"
#include "plat/memory.h"
#include "plat/object.h"

class CPalette : public CObject {
public:
    CPalette() = default;

    // Copies the entries. FALSE when a palette is attached already, the record
    // is missing or empty, or memory runs out.
    BOOL CreatePalette(const LOGPALETTE* lpLogPalette)
    {
        if (m_bAttached || !lpLogPalette || lpLogPalette->palNumEntries == 0)
            return FALSE;
        if (plat::AllocationShouldFail())
            return FALSE;
        try {
            const PALETTEENTRY* pe = lpLogPalette->palPalEntry;
            m_entries.assign(pe, pe + lpLogPalette->palNumEntries);
        } catch (const std::bad_alloc&) {
            return FALSE;
        }
        m_bAttached = true;
        return TRUE;
    }
    // Detaches the palette; FALSE when none was attached.
    BOOL DeleteObject()
    {
        if (!m_bAttached)
            return FALSE;
        m_entries.clear();
        m_bAttached = false;
        return TRUE;
    }
    BOOL IsAttached() const { return m_bAttached; }
    int GetEntryCount() const { return int(m_entries.size()); }
    // Copies up to nNumEntries entries from nStartIndex; answers how many.
    UINT GetPaletteEntries(UINT nStartIndex, UINT nNumEntries, LPPALETTEENTRY lpPaletteColors) const
    {
        if (!lpPaletteColors || nStartIndex >= m_entries.size())
            return 0;
        UINT n = 0;
        for (size_t i = nStartIndex; i < m_entries.size() && n < nNumEntries; ++i)
            lpPaletteColors[n++] = m_entries[i];
        return n;
    }

private:
    std::vector<PALETTEENTRY> m_entries;
    bool m_bAttached = false;
};
