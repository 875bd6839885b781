#include "playback/qo_performer.h"

CQoPerformer::CQoPerformer(CQuelmoDoc* pDoc) : m_pDoc(pDoc) {}

// The findings list leaves its entries to its owner.
CQoPerformer::~CQoPerformer() { m_errors.RemoveAll(); }
