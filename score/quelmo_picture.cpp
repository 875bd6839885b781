// Picture operations of CQuelmoBitmap (pending the DIB utilities).
#include "score/quelmo_pageobj.h"

BOOL CQuelmoBitmap::SetDib(const void*) { return FALSE; }
BOOL CQuelmoBitmap::DecodeRle() { return FALSE; }
BOOL CQuelmoBitmap::ConvertImage(plat::ImageDecode* pResult)
{
    if (pResult)
        *pResult = plat::ImageDecode::Unsupported;
    return FALSE;
}
