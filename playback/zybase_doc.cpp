#include "playback/zybase_doc.h"

IMPLEMENT_DYNAMIC(CZyBaseDoc, CDocument)

CZyBaseDoc::CZyBaseDoc() = default;
CZyBaseDoc::~CZyBaseDoc() = default;

BOOL CZyBaseDoc::OnNewDocument() { return CDocument::OnNewDocument() ? TRUE : FALSE; }
