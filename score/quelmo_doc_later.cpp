// What the part deletion calls but belongs with the anchored page objects:
// it moves to the source of its group when that group is built; until then
// it deletes nothing.
#include "score/quelmo_doc_protocol.h"

using namespace quelmo;

BOOL CQuelmoDoc::DeleteAnchoredObjects(const int* pPath, RECT* pRect)
{
    if (pRect)
        *pRect = RECT{};
    return GetMeasureByPath(pPath) ? TRUE : FALSE;
}
