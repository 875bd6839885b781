// Operations that the load, the part deletion and the last-page tests call
// but that belong with the end marks, the span links, the glyph metrics and
// the anchored page objects. Each moves to the source of its group when that
// group is built; until then the empty ones leave their state as a new
// document has it (no end mark, no span links, an empty metric cache) and
// delete nothing.
#include "score/quelmo_doc_protocol.h"

using namespace quelmo;

int CQuelmoDoc::GetDefaultStaffHeight()
{
    const CQuelmoPart* pPart = GetPart(0, 0, 0);
    return pPart ? GetPartStaffHeight(0, 0, 0) : MMToDots(8.5);
}

void CQuelmoDoc::BuildSpanLinks() { m_arSpanLinks.RemoveAll(); }

void CQuelmoDoc::BuildDrawInfoCache(int) {}

void CQuelmoDoc::CollectEndMarks() {}

BOOL CQuelmoDoc::IsAfterEndMark(int nPage, int nSystem, int nMeasure)
{
    if (m_nEndMarkPage < 0)
        return FALSE;
    if (nPage != m_nEndMarkPage)
        return nPage > m_nEndMarkPage;
    if (nSystem != m_nEndMarkSystem)
        return nSystem > m_nEndMarkSystem;
    return nMeasure > m_nEndMarkMeasure;
}

BOOL CQuelmoDoc::DeleteAnchoredObjects(const int* pPath, RECT* pRect)
{
    if (pRect)
        *pRect = RECT{};
    return GetMeasureByPath(pPath) ? TRUE : FALSE;
}
