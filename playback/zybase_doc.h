// The auto-accompaniment document that every score document embeds.
//
// It has no views of its own: the score document and the performance
// builder call it directly. Empty so far: it holds no pattern file yet, so a
// score's accompaniment marks play nothing.
#pragma once

#include "plat/document.h"

class CZyBaseDoc : public CDocument {
    DECLARE_DYNAMIC(CZyBaseDoc)
public:
    CZyBaseDoc();
    ~CZyBaseDoc() override;

    BOOL OnNewDocument() override;
};
