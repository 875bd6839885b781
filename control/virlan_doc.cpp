/*
 * Loads a score for the control and readies it for play. The creator mark is read first, then the
 * base class loads the file, and then the view, the measure numbers and the parts are reset and
 * the output device is connected. Programs and volumes come from a CQuelmoPartAttrib table, which
 * is either sent to the device at once or kept in three parallel arrays. The view's StartPlay
 * reads those arrays, so they must be filled before play begins.
 */
#include "control/virlan_doc.h"

#include "control/virlan_app.h"
#include "control/virlan_view.h"
#include "plat/encoding.h"
#include "plat/file.h"
#include "plat/gdiplus.h"
#include "plat/msgbox.h"
#include "plat/olectl.h"
#include "score/quelmo_partattrib.h"
#include "score/containers/containers.h"

// The play document has no run-time class of its own.
IMPLEMENT_DYNCREATE(CVirlanDoc, CQuelmoDoc)

CVirlanDoc::CVirlanDoc()
{
    // The control owns its document: it outlives the view's window.
    m_bAutoDelete = FALSE;
    // Part -1 marks an entry that StorePartSetup has not filled yet.
    for (int i = 0; i < 16; ++i) {
        m_nPartOfEntry[i] = -1;
        m_byProgramOfEntry[i] = 0;
        m_nVolumeOfEntry[i] = 0;
    }
    GdiplusStartupInput input;
    GdiplusStartup(&m_gdiplusToken, &input, nullptr);
}

CVirlanDoc::~CVirlanDoc() { GdiplusShutdown(m_gdiplusToken); }

BOOL CVirlanDoc::OnNewDocument() { return CQoPlayDoc::OnNewDocument(); }

void CVirlanDoc::Serialize(CArchive& ar) { CQoPlayDoc::Serialize(ar); }

CVirlanView* CVirlanDoc::GetFirstVirlanView() const
{
    POSITION pos = GetFirstViewPosition();
    while (pos) {
        CView* p = GetNextView(pos);
        if (auto* v = dynamic_cast<CVirlanView*>(p))
            return v;
    }
    return nullptr;
}

BOOL CVirlanDoc::OnOpenDocument(LPCSTR lpszPathName)
{
    // The flag is set by the view's poll timer, so it tells the state at the last poll, not at
    // this moment.
    if (m_bPlaying)
        return FALSE;
    CString creator;
    {
        // The inner block closes the file before the base class opens the same path.
        CFile file;
        CFileException error;
        if (!file.Open(lpszPathName, CFile::modeRead | CFile::shareDenyWrite, &error)) {
            char text[512] = {};
            error.GetErrorMessage(text, sizeof(text));
            MessageBox(nullptr, text, nullptr, MB_OK | MB_ICONEXCLAMATION);
            return FALSE;
        }
        if (!ReadCreatorFromFile(&file, creator))
            return FALSE;
    }
    if (creator.CompareNoCase("KUVET1") == 0 || creator.CompareNoCase("KUVET2") == 0) {
        MessageBox(nullptr,
                   AnsiText("この曲は、音楽帳「クベット」の楽譜形式です。\nこの楽譜形式には対応していません。"),
                   nullptr, MB_OK);
        return FALSE;
    }
    // A refused file does not get this far, so the view and the score already loaded stay as they
    // were.
    CVirlanView* pView = GetFirstVirlanView();
    if (pView)
        pView->StopPlay();
    if (!CQuelmoDoc::OnOpenDocument(lpszPathName))
        return FALSE;
    // TRUE also stores the parts' set-up, which StartPlay sends at the end of this method.
    ResetAfterLoad(TRUE);
    if (pView)
        pView->ChangeZoom(pView->m_nViewZoom, FALSE);
    m_bLoaded = TRUE;
    // The port is -1 while the hidden MIDI dialog does not exist. The connection comes before the
    // set-up, which is sent through it.
    ConnectOutDevice(GetMidiOutputDevice(), FALSE);
    SendPartSetup();
    if (m_bAutoStart && pView)
        pView->StartPlay();
    return TRUE;
}

void CVirlanDoc::ResetAfterLoad(BOOL bFlag)
{
    // Until the player is ready nothing is reset or stored, and the arrays keep their earlier
    // values.
    if (!AfxGetVirlanApp().m_bPlayerReady)
        return;
    CVirlanView* pView = GetFirstVirlanView();
    if (pView) {
        pView->UpdateEndMark();
        UpdateAllViews(nullptr, QVH_ENDMARK);
    }
    SetMeasureNumberSetting1(0);
    SetMeasureNumberDistance(0);
    SetMeasureNumberSetting2(FALSE);
    SetMeasureNumberBoxed(FALSE);
    // Comes after the measure number settings, so that they do not leave a fresh score marked as
    // edited.
    SetModifiedFlag(FALSE);
    if (pView)
        pView->RewindPlay(TRUE);
    if (bFlag) {
        StorePartSetup();
        SendResetControllers(1, -1);
    }
}

void CVirlanDoc::SelectOutputDevice()
{
    CArrayTulv ports, fm, others, mappers;
    std::vector<int> portNumbers, fmNumbers, otherNumbers, mapperNumbers;
    GroupOutDevices(ports, portNumbers, fm, fmNumbers, others, otherNumbers, mappers, mapperNumbers);
    if (mapperNumbers.empty())
        MessageBox(nullptr, AnsiText("MIDIマッパーが見つかりません"), nullptr, MB_OK);
    else
        SelectMidiOutputDevice(mapperNumbers.front());
    // Selecting a port ends with a GM System On, which resets the device, so programs and volumes
    // have to follow it.
    SendPartSetup();
}

void CVirlanDoc::SendPartSetup()
{
    SendResetControllers(1, -1);
    CQuelmoPartAttrib table;
    FillPartAttrib(&table);
    for (int i = 0; i < CQuelmoPartAttrib::kEntries; ++i) {
        const int part = table.GetPartIndex(i);
        SendPartProgram(part, table.GetProgram(i), 2);
        // An entry with volume 90 that is not audible goes out as 0, while StorePartSetup still
        // keeps the 90.
        SendPartVolume(part, table.IsAudible(i) ? table.GetVolume(i) : 0, 1);
        SendPartExpression(part, 127, 1);
    }
}

void CVirlanDoc::StorePartSetup()
{
    CQuelmoPartAttrib table;
    FillPartAttrib(&table);
    for (int i = 0; i < 16; ++i) {
        m_nPartOfEntry[i] = table.GetPartIndex(i);
        m_byProgramOfEntry[i] = table.GetProgram(i);
        m_nVolumeOfEntry[i] = table.GetVolume(i);
    }
}

BOOL CVirlanDoc::GetProgramName(int, CString& strName)
{
    // The library holds no program-name strings: the text stays as given,
    // past its first full stop.
    const int dot = strName.Find('.');
    // "12.Flute" becomes "Flute" and "A.B.C" becomes "B.C"; a text without a full stop stays
    // whole.
    if (dot >= 0)
        strName = strName.Mid(dot + 1);
    return TRUE;
}

int CVirlanDoc::BuildPlayData()
{
    AfxBeginWaitCursor();
    const int n = CQoPlayDoc::BuildPlayData();
    AfxEndWaitCursor();
    return n;
}
