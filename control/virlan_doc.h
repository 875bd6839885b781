// The control's document: the playback document with what the control
// adds: GDI+ for the page objects, refusal of another product's files, the
// reset after every load, the shared output device, the parts' set-up and
// the automatic start.
#pragma once

#include <cstdint>

#include "playback/qo_playdoc.h"

class CVirlanView;

class CVirlanDoc : public CQoPlayDoc {
    DECLARE_DYNCREATE(CVirlanDoc)
public:
    CVirlanDoc();
    ~CVirlanDoc() override;

    BOOL OnNewDocument() override;
    void Serialize(CArchive& ar) override;
    BOOL OnOpenDocument(LPCSTR lpszPathName) override;
    int BuildPlayData() override;

    void ResetAfterLoad(BOOL bFlag);
    void SelectOutputDevice();
    void SendPartSetup();
    void StorePartSetup();
    BOOL GetProgramName(int nProgram, CString& strName) override;

    // The document's one view (the control has exactly one), or NULL.
    CVirlanView* GetFirstVirlanView() const;

    BOOL m_bAutoStart = FALSE;
    BOOL m_bPlaying = FALSE;
    BOOL m_bLoaded = FALSE;
    int m_nPartOfEntry[16];
    BYTE m_byProgramOfEntry[16];
    int m_nVolumeOfEntry[16];
    uintptr_t m_gdiplusToken = 0;
};
