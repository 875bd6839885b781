// Operations that the load and the part deletion call but that belong with
// the span links, the glyph metrics and the anchored page objects. Each
// moves to the source of its group when that group is built; until then
// they leave their state as a new document has it (no span links, an empty
// metric cache) and delete nothing.
#include "score/quelmo_doc_protocol.h"

using namespace quelmo;

void CQuelmoDoc::BuildSpanLinks() { m_arSpanLinks.RemoveAll(); }

void CQuelmoDoc::BuildDrawInfoCache(int) {}

BOOL CQuelmoDoc::DeleteAnchoredObjects(const int* pPath, RECT* pRect)
{
    if (pRect)
        *pRect = RECT{};
    return GetMeasureByPath(pPath) ? TRUE : FALSE;
}
