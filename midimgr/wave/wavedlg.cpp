/*
 * Implements a modal wave editor and the call that runs it for a host. CWaveDlg holds the
 * commands, CMurrelWnd owns the image with its selection and one undo buffer and draws it, and
 * CWaveInOut starts and stops sound. An edit follows a fixed path: PushUndo saves the old image,
 * the new one is put in place, then layout and status are refreshed. A 50 ms timer moves the
 * cursor and notices when playing or recording ends. EditWaveDialog copies the host's image in and
 * passes the result out.
 */
#include "midimgr/wave/wavedlg.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "midimgr/golvindll.h"
#include "midimgr/wave/waveedit.h"
#include "midimgr/wave/wavefile.h"
#include "plat/commdlg.h"
#include "plat/encoding.h"
#include "plat/exceptions.h"
#include "plat/msgbox.h"
#include "plat/shellapi.h"
#include "plat/time.h"

namespace {

// Pairs of a label and a pattern, separated by bars. The double bar at the end closes the list.
constexpr char kFilter[] = "WAVE Files (*.wav)|*.wav|All Files (*.*)|*.*||";
// The message texts here are UTF-8 and go through AnsiText before they are shown.
constexpr char kReadFailed[] = "ファイルの読み込みに失敗しました。";
constexpr char kUnsupported[] = "対応しないファイルフォーマットです。";
constexpr UINT kPaneLength = 1;
constexpr UINT kPaneFormat = 2;

// Accepts null, so callers can free a handle without testing it first.
void FreeWave(HWAVE h)
{
    if (h)
        GlobalFree(wave::ToGlobal(h));
}

// A path without a slash is its own name: "/a/b.wav" gives "b.wav", and "b.wav" stays.
std::string NameOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The root keeps its slash: "/a.wav" gives "/", "/x/a.wav" gives "/x", and a bare name gives an
// empty string.
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
}

// The text after the first dot of the file name is "wav", in any case.
bool IsWavName(const std::string& name)
{
    // Searching from the front means that "tone.WAV" passes but "take.2.wav" does not, as the text
    // after its first dot is "2.wav".
    const size_t dot = name.find('.');
    return dot != std::string::npos && strcasecmp(name.c_str() + dot + 1, "wav") == 0;
}

void EnsureTemplate()
{
    // The constructor calls this each time, so a template that is already registered is left in
    // place.
    if (plat::FindDialogTemplate(IDD_WAVE_EDITOR))
        return;
    // The template sets just the frame and the size. The controls are created in OnInitDialog.
    plat::DialogTemplate t;
    t.nID = IDD_WAVE_EDITOR;
    t.dwStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    t.cx = 243;
    t.cy = 183;
    plat::RegisterDialogTemplate(t);
}

// The tool bar: new/open/save, undo/redo, delete/keep, play/stop/record,
// volume, close.
constexpr UINT kButtons[] = {ID_WAVE_NEW,    ID_WAVE_OPEN,   ID_WAVE_SAVEAS, ID_SEPARATOR,  ID_WAVE_UNDO,
                             ID_WAVE_REDO,   ID_SEPARATOR,   ID_WAVE_DELETE, ID_WAVE_KEEP,  ID_SEPARATOR,
                             ID_WAVE_PLAY,   ID_WAVE_STOP,   ID_WAVE_RECORD, ID_SEPARATOR,  ID_WAVE_LOUDER,
                             ID_WAVE_SOFTER, ID_SEPARATOR,   ID_WAVE_CLOSE};

// Separators and unknown IDs give an empty text. The caller converts the result with AnsiText.
const char* TipOf(UINT nID)
{
    switch (nID) {
    case ID_WAVE_NEW: return "新規作成";
    case ID_WAVE_OPEN: return "開く";
    case ID_WAVE_SAVEAS: return "名前を付けて保存";
    case ID_WAVE_UNDO: return "アンドゥ";
    case ID_WAVE_REDO: return "リドゥ";
    case ID_WAVE_DELETE: return "切り取り";
    case ID_WAVE_KEEP: return "抜き取り";
    case ID_WAVE_PLAY: return "再生";
    case ID_WAVE_STOP: return "停止";
    case ID_WAVE_RECORD: return "録音";
    case ID_WAVE_LOUDER: return "音量大";
    case ID_WAVE_SOFTER: return "音量小";
    case ID_WAVE_CLOSE: return "閉じる";
    default: return "";
    }
}

// Picks out the commands that obey IsCommandEnabled. Anything else the dialog receives, such as
// IDOK, passes unfiltered.
bool IsEditorCommand(UINT nID)
{
    for (UINT id : kButtons)
        if (id != ID_SEPARATOR && id == nID)
            return true;
    return false;
}

} // namespace

LPCSTR WaveEditorTitle() { return AnsiText("波形編集"); }

// ---- layout and status texts ---------------------------------------------------------

tagWAVE_COLUMNS LayoutWaveColumns(DWORD dwFrames, int nWidth)
{
    // The returned columns cover the frames exactly: (nColumns - 1) * nPerColumn + nLast is the
    // frame count. No frames or no width gives an all-zero layout, which the callers test through
    // nColumns before dividing by nPerColumn.
    if (dwFrames == 0 || nWidth < 1)
        return {};
    const DWORD w = DWORD(nWidth);
    // With a pixel or more per frame each frame gets one column, so 50 frames in 100 pixels use 50
    // columns and the rest stays empty.
    if (w >= dwFrames)
        return {dwFrames, 1, 1};
    if (dwFrames % w == 0)
        return {w, dwFrames / w, dwFrames / w};
    // Trying one column less gives equal columns more often: 990 frames in 100 pixels become 99
    // columns of 10.
    const DWORD c = w - 1; // at least 1: a width of 1 divides every count
    if (dwFrames % c == 0)
        return {c, dwFrames / c, dwFrames / c};
    // The last column takes the remainder: 1003 frames in 100 pixels are 99 columns of 10 and one
    // of 13. It can hold many more frames than the others, as 150 frames give 99 columns of 1 and
    // one of 51.
    return {w, dwFrames / c, dwFrames % c};
}

BOOL ColumnsToFrames(const tagWAVE_COLUMNS& layout, int nStart, int nEnd, DWORD* pdwFirst, DWORD* pdwLast)
{
    // The outputs are written only when the result is TRUE.
    if (layout.nColumns == 0)
        return FALSE;
    // A drag may run to the left and past either edge, so the ends are ordered and clamped to real
    // columns. With 99 columns of 10 frames and a last one of 13, columns 5 to 2 give frames 20 to
    // 59, and column 99 ends at frame 990 + 13 - 1 = 1002.
    const int last = int(layout.nColumns) - 1;
    const int a = std::min(last, std::max(0, std::min(nStart, nEnd)));
    const int b = std::min(last, std::max(a, std::max(nStart, nEnd)));
    *pdwFirst = DWORD(a) * layout.nPerColumn;
    *pdwLast = b == last ? DWORD(b) * layout.nPerColumn + layout.nLast - 1 : DWORD(b + 1) * layout.nPerColumn - 1;
    return TRUE;
}

std::string WaveLengthText(HWAVE hWave, DWORD* pnMs)
{
    // Without a usable image the text shows a length of zero and *pnMs becomes 0, which OnTimer
    // takes into account before it divides.
    unsigned long long seconds = 0;
    int ms = 0;
    // The check also refuses a block align or a rate of 0, so the division below has a divisor.
    if (hWave && wave::CheckImage(hWave) == wave::WaveError::None) {
        wave::CWaveLock lock(hWave);
        const WAVETOP* top = lock.Top();
        // dwDataSize / wBlockAlign / dwSamplingRate seconds, truncated to the
        // millisecond in whole numbers: a floating quotient would show
        // 61.233 for 61.234 seconds.
        const unsigned long long total = static_cast<unsigned long long>(top->dwDataSize) * 1000 /
                                         (static_cast<unsigned long long>(top->wBlockAlign) * top->dwSamplingRate);
        seconds = total / 1000;
        ms = int(total % 1000);
    }
    const unsigned long long hours = seconds / 3600;
    const int minutes = int(seconds % 3600 / 60), secs = int(seconds % 60);
    // Capped instead of cut off: a low rate can give more milliseconds than 32 bits hold.
    if (pnMs)
        *pnMs = DWORD(std::min<unsigned long long>(seconds * 1000 + unsigned(ms), 0xFFFFFFFF));
    char text[64];
    // From one hour on the hours are shown and the milliseconds are dropped.
    if (hours == 0)
        std::snprintf(text, sizeof text, AnsiText("時間：%02d分%02d.%03d秒"), minutes, secs, ms);
    else
        std::snprintf(text, sizeof text, AnsiText("時間：%02d時間%02d分%02d秒"), int(std::min(hours, 99999ULL)),
                      minutes, secs);
    return text;
}

std::string WaveFormatText(HWAVE hWave)
{
    // An empty text clears the pane when there is no image to describe. The check admits one or
    // two channels, so whatever is not mono is stereo.
    WAVEFORMATEX f{};
    if (!hWave || wave::CheckImage(hWave) != wave::WaveError::None || !GetWaveFormat(hWave, &f))
        return "";
    char text[64];
    std::snprintf(text, sizeof text, AnsiText("%dHz %dビット %s"), int(f.nSamplesPerSec), int(f.wBitsPerSample),
                  AnsiText(f.nChannels == 1 ? "モノラル" : "ステレオ"));
    return text;
}

// ---- CWaveInOut -------------------------------------------------------------------------

BOOL CWaveInOut::Create(CWnd* pParent)
{
    // The window has no size and no visible style. It is there as a child of the dialog and shows
    // nothing.
    return CWnd::Create(nullptr, "WAVEIO", WS_CHILD, CRect(0, 0, 0, 0), pParent, IDC_WAVE_INOUT);
}

void CWaveInOut::Play(HWAVE hWave)
{
    // The callback delay is 0 while a sound plays, and Stop puts the saved value back. Each call
    // overwrites the saved value, so Play and Stop must come in pairs. The editor sees to that by
    // allowing the play command only when idle.
    m_dwSavedDelay = pexa::App().m_dwBackendDelay;
    vmiMidiSetCallbackDelay(nullptr, 0);
    vmiWaveOneShot(hWave, 100);
    m_bPlaying = TRUE;
}

void CWaveInOut::Stop()
{
    // Without this test a Stop with no Play before it would set the delay to an old or unset
    // value.
    if (!m_bPlaying)
        return;
    vmiWaveStopOneShot();
    vmiMidiSetCallbackDelay(nullptr, m_dwSavedDelay);
    m_bPlaying = FALSE;
}

BOOL CWaveInOut::StartRecord(HWAVE hTemplate)
{
    // Set before the result is known and left set if the start fails. StopRecord clears it.
    m_bRecording = TRUE;
    return vmiWaveStartRecord(hTemplate);
}

void CWaveInOut::StopRecord()
{
    if (!m_bRecording)
        return;
    vmiWaveStopRecord();
    m_bRecording = FALSE;
}

UINT CWaveInOut::GetStatus() const
{
    // Bit 1 stands for playing and bit 2 for recording, both as the sound functions report them at
    // this moment. Recording is asked about only after StartRecord, while playing is asked about
    // each time.
    UINT bits = 0;
    int playing = 0;
    vmiWaveStatePlay(&playing, nullptr);
    if (playing)
        bits |= 1;
    if (m_bRecording) {
        int recording = 0;
        vmiWaveStateRecord(&recording, nullptr);
        if (recording)
            bits |= 2;
    }
    return bits;
}

// ---- CMurrelWnd --------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CMurrelWnd, CWnd)
    ON_WM_PAINT()
    ON_WM_SIZE()
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONUP()
    ON_WM_RBUTTONDOWN()
    ON_WM_SETFOCUS()
    ON_WM_KILLFOCUS()
    ON_MESSAGE(WM_DROPFILES, OnDropFiles)
END_MESSAGE_MAP()

CMurrelWnd::CMurrelWnd() = default;

// The image, the selection copy and the undo buffer are separate blocks owned by this window.
// Handles that were passed on were set to null before, so nothing is freed twice.
CMurrelWnd::~CMurrelWnd()
{
    FreeWave(m_hWave);
    FreeWave(m_hSelect);
    FreeWave(m_hUndo);
}

BOOL CMurrelWnd::Create(CWnd* pParent, const RECT& rc)
{
    if (!CWnd::Create(nullptr, "WAVEWND", WS_CHILD | WS_VISIBLE | WS_BORDER, rc, pParent, IDC_WAVE_WINDOW))
        return FALSE;
    // Makes the window a target for dropped files, which arrive as WM_DROPFILES.
    DragAcceptFiles(m_hWnd, TRUE);
    Relayout();
    return TRUE;
}

// The cast is not checked, so this window may only be created as a direct child of CWaveDlg.
CWaveDlg* CMurrelWnd::Editor() const { return static_cast<CWaveDlg*>(GetParent()); }

void CMurrelWnd::SetImage(HWAVE hWave)
{
    // Takes over hWave and frees the image held until now. After PushUndo(FALSE) there is none
    // left to free, since that call moved it to the undo buffer. The selection goes first because
    // its frame numbers belong to the old image.
    ClearSelection();
    if (hWave != m_hWave)
        FreeWave(m_hWave);
    m_hWave = hWave;
    Relayout();
    if (m_hWnd)
        Invalidate();
}

HWAVE CMurrelWnd::DetachImage()
{
    // The caller owns the returned handle. The member becomes null, so the destructor does not
    // free what was handed out.
    ClearSelection();
    return std::exchange(m_hWave, nullptr);
}

void CMurrelWnd::PushUndo(BOOL bCopy)
{
    // Keeps a single step back. TRUE copies the image, for edits that change it in place. FALSE
    // moves it and leaves m_hWave null, so the caller must put a new image in at once.
    FreeWave(m_hUndo);
    m_hUndo = bCopy ? CopyWaveImage(m_hWave) : std::exchange(m_hWave, nullptr);
    // If the copy failed there is nothing to go back to and undo stays disabled, but the edit can
    // still go ahead. Redo ends here too, because the block it would have used has just been
    // freed.
    m_bUndo = m_hUndo != nullptr;
    m_bRedo = FALSE;
}

void CMurrelWnd::Undo()
{
    if (CanUndo())
        SwapUndo(FALSE);
}

void CMurrelWnd::Redo()
{
    if (CanRedo())
        SwapUndo(TRUE);
}

void CMurrelWnd::SwapUndo(BOOL bUndoNext)
{
    // One buffer serves both directions. After an edit from A to B it holds A. Undo swaps, so the
    // window shows A and the buffer holds B for Redo, which swaps back. The two flags say which
    // way the next swap goes, so at most one is set.
    ClearSelection();
    std::swap(m_hWave, m_hUndo);
    m_bUndo = bUndoNext;
    m_bRedo = !bUndoNext;
    m_bModified = TRUE;
    Relayout();
    Invalidate();
}

BOOL CMurrelWnd::Select(DWORD dwFirst, DWORD dwLast)
{
    // An image whose header is not usable counts as having no frames, so nothing can be selected
    // in it.
    const DWORD frames = GetWaveFrameCount(m_hWave);
    if (frames == 0 || dwFirst > dwLast || dwLast >= frames)
        return FALSE;
    // The new copy is made before the old one is freed. If that fails, the former selection stays
    // whole. This copy is what OnPlay sends to the sound functions.
    HWAVE copy = CopyWaveFrames(m_hWave, dwFirst, dwLast);
    if (!copy)
        return FALSE;
    FreeWave(m_hSelect);
    m_hSelect = copy;
    m_bSelect = TRUE;
    m_dwSelFirst = dwFirst;
    m_dwSelLast = dwLast;
    if (m_hWnd)
        Invalidate();
    return TRUE;
}

void CMurrelWnd::ClearSelection()
{
    // Repaints only if a selection was showing, so it can be called freely, also before the window
    // exists or after it is gone.
    FreeWave(std::exchange(m_hSelect, nullptr));
    if (m_bSelect && m_hWnd)
        Invalidate();
    m_bSelect = FALSE;
}

void CMurrelWnd::RefreshSelectionCopy()
{
    // For an image that was replaced by one of the same length. The range stays and its copy is
    // made again from the new samples. If that fails the selection is dropped, as it would
    // otherwise play the old sound.
    if (m_bSelect && !Select(m_dwSelFirst, m_dwSelLast))
        ClearSelection();
}

void CMurrelWnd::Relayout()
{
    // Without a window the width is 0 and the layout is empty. Drawing, selecting and the cursor
    // rely on m_layout, so this must run whenever the number of frames or the width changes.
    RECT rc{};
    if (m_hWnd)
        GetClientRect(&rc);
    m_layout = LayoutWaveColumns(GetWaveFrameCount(m_hWave), rc.right - rc.left);
}

void CMurrelWnd::OnSize(UINT, int, int)
{
    Relayout();
    Invalidate();
}

int CMurrelWnd::ColumnOf(DWORD dwFrame) const
{
    if (m_layout.nColumns == 0)
        return 0;
    // The last column can hold more frames than the others, so the quotient may pass it. With 99
    // columns of 10 and one of 13, frame 1002 gives 100 and is brought back to 99.
    return int(std::min<DWORD>(m_layout.nColumns - 1, dwFrame / m_layout.nPerColumn));
}

void CMurrelWnd::SetCursorColumn(int nColumn)
{
    // A column of -1 means that there is no cursor.
    if (nColumn == m_nCursor)
        return;
    CDC* dc = m_hWnd ? GetDC() : nullptr;
    if (dc && m_nCursor >= 0)
        DrawCursor(dc, m_nCursor); // XOR: draws it away
    m_nCursor = nColumn;
    if (dc && m_nCursor >= 0)
        DrawCursor(dc, m_nCursor);
    if (dc)
        ReleaseDC(dc);
}

// Draws with XOR, so a second call with the same columns removes the outline again. Each call must
// therefore be matched by an erasing call or by a full repaint.
void CMurrelWnd::DrawSelectRect(CDC* pDC, int nStart, int nEnd)
{
    RECT rc;
    GetClientRect(&rc);
    const int lo = std::min(nStart, nEnd), hi = std::max(nStart, nEnd);
    CPen pen(PS_SOLID, 1, RGB(127, 127, 255));
    CPen* old = pDC->SelectObject(&pen);
    const int mode = pDC->SetROP2(R2_XORPEN);
    pDC->MoveTo(lo, 0);
    pDC->LineTo(hi, 0);
    pDC->LineTo(hi, rc.bottom - 1);
    pDC->LineTo(lo, rc.bottom - 1);
    pDC->LineTo(lo, 0);
    // The old mode and pen go back before the function ends, because the local pen must not be
    // destroyed while it is still selected.
    pDC->SetROP2(mode);
    pDC->SelectObject(old);
}

void CMurrelWnd::DrawCursor(CDC* pDC, int nColumn)
{
    RECT rc;
    GetClientRect(&rc);
    // White in XOR mode inverts what lies under it, so the line shows on the black ground as well
    // as on the green wave.
    CPen pen(PS_SOLID, 1, RGB(255, 255, 255));
    CPen* old = pDC->SelectObject(&pen);
    const int mode = pDC->SetROP2(R2_XORPEN);
    pDC->MoveTo(nColumn, 0);
    pDC->LineTo(nColumn, rc.bottom);
    pDC->SetROP2(mode);
    pDC->SelectObject(old);
}

void CMurrelWnd::DrawWave(CDC* pDC)
{
    RECT rc;
    GetClientRect(&rc);
    pDC->FillSolidRect(&rc, RGB(0, 0, 0));
    if (m_layout.nColumns == 0)
        return;
    // The samples may only be read while the block is locked. m_layout comes from the checked
    // frame count, which keeps the loops below inside the block as long as the layout belongs to
    // this image.
    wave::CWaveLock lock(m_hWave);
    const WAVETOP* top = lock.Top();
    if (!top)
        return;
    const int channels = top->wChannels, bits = top->wBitsPerSample, align = top->wBlockAlign;
    const int height = rc.bottom - rc.top;
    const bool stereo = channels == 2;
    // Half the height of one channel's band. Mono is centred at h. Stereo divides the window into
    // quarters, with the left channel around h and the right around 3 * h.
    const int h = stereo ? height / 4 : height / 2;
    CPen pen(PS_SOLID, 1, RGB(0, 255, 0));
    CPen* old = pDC->SelectObject(&pen);
    const BYTE* samples = lock.Samples();
    for (DWORD col = 0; col < m_layout.nColumns; col++) {
        // A column stands for all of its frames: a vertical line runs from the lowest to the
        // highest point among them, so a short peak is not lost.
        const DWORD first = col * m_layout.nPerColumn;
        const DWORD count = col + 1 == m_layout.nColumns ? m_layout.nLast : m_layout.nPerColumn;
        for (int ch = 0; ch < channels; ch++) {
            const int centre = stereo ? (ch == 0 ? h : 3 * h) : h;
            int lo = 0, hi = 0;
            bool any = false;
            for (DWORD f = first; f < first + count; f++) {
                const BYTE* s = samples + size_t(f) * size_t(align) + size_t(ch) * size_t(bits / 8);
                // Both formulas give the same scale. With h = 100, 16-bit 32767 lies 99 above the
                // centre and -32768 lies 100 below. In 8 bits, 128 falls on the centre, 255 lies
                // 99 above and 0 lies 100 below.
                const int y = bits == 16 ? centre - h * int(int16_t(s[0] | s[1] << 8)) / 32768
                                         : centre + h - h * int(s[0]) / 128;
                lo = any ? std::min(lo, y) : y;
                hi = any ? std::max(hi, y) : y;
                any = true;
            }
            pDC->MoveTo(int(col), lo);
            // LineTo leaves out its end point. The extra pixel makes the line include hi and keeps
            // a silent column visible as one dot.
            pDC->LineTo(int(col), hi + 1);
        }
    }
    pDC->SelectObject(old);
}

void CMurrelWnd::OnPaint()
{
    CPaintDC dc(this);
    // The wave comes first because it fills the whole area and wipes the XOR figures. They are
    // then drawn once from the stored columns, so later erasing calls match what is on the screen.
    DrawWave(&dc);
    if (m_bSelect)
        DrawSelectRect(&dc, ColumnOf(m_dwSelFirst), ColumnOf(m_dwSelLast));
    if (m_bDrag)
        DrawSelectRect(&dc, m_nDragStart, m_nDragNow);
    if (m_nCursor >= 0)
        DrawCursor(&dc, m_nCursor);
}

void CMurrelWnd::OnLButtonDown(UINT, CPoint point)
{
    CWaveDlg* editor = Editor();
    // While something sounds, a click just stops it. No drag begins, and the button release that
    // follows finds m_bDrag unset.
    if (!editor->IsIdle()) {
        editor->StopSound();
        return;
    }
    ClearSelection();
    m_bDrag = TRUE;
    m_nDragStart = m_nDragPrev = m_nDragNow = point.x;
    // With the capture, moves and the release still arrive when the mouse leaves the window.
    // Columns outside it are clamped in ColumnsToFrames.
    SetCapture();
    if (CDC* dc = GetDC()) {
        DrawSelectRect(dc, m_nDragStart, m_nDragNow);
        ReleaseDC(dc);
    }
}

void CMurrelWnd::OnMouseMove(UINT, CPoint point)
{
    // Moving the mouse over the wave is enough to give it the focus, and m_bFocus saves asking
    // again on later moves.
    if (!m_bFocus && CWnd::GetFocus() != this)
        SetFocus();
    if (!m_bDrag)
        return;
    m_nDragNow = point.x;
    if (CDC* dc = GetDC()) {
        DrawSelectRect(dc, m_nDragStart, m_nDragPrev); // erases the previous outline
        DrawSelectRect(dc, m_nDragStart, m_nDragNow);
        ReleaseDC(dc);
    }
    // Remembered so that the next move erases exactly the outline drawn here.
    m_nDragPrev = m_nDragNow;
}

void CMurrelWnd::OnLButtonUp(UINT, CPoint point)
{
    if (!m_bDrag)
        return;
    m_bDrag = FALSE;
    ReleaseCapture();
    // A click without a move still selects one column, for example frames 50 to 59 for column 5
    // with ten frames per column.
    m_nDragNow = point.x;
    DWORD first = 0, last = 0;
    // An image without frames has no columns and so no selection.
    if (m_hWave && ColumnsToFrames(m_layout, m_nDragStart, m_nDragNow, &first, &last))
        Select(first, last);
    // Removes the last drag outline, also when nothing could be selected.
    Invalidate();
}

void CMurrelWnd::OnRButtonDown(UINT, CPoint)
{
    CWaveDlg* editor = Editor();
    // The right button stops a running sound. When all is quiet it removes the selection.
    if (!editor->IsIdle())
        editor->StopSound();
    else
        ClearSelection();
}

void CMurrelWnd::OnSetFocus(CWnd*) { m_bFocus = TRUE; }

void CMurrelWnd::OnKillFocus(CWnd*) { m_bFocus = FALSE; }

LRESULT CMurrelWnd::OnDropFiles(WPARAM wParam, LPARAM)
{
    auto drop = reinterpret_cast<HDROP>(wParam);
    CWaveDlg* editor = Editor();
    editor->StopSound();
    // The index 0xFFFFFFFF asks for the number of dropped files.
    const UINT count = DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0);
    // Files are opened in turn and each replaces the one before, so the last is shown and the one
    // before it is in the undo buffer. A failed file ends the loop, while a large one that the
    // user declines is skipped.
    for (UINT i = 0; i < count; i++) {
        char path[MAX_PATH];
        const UINT len = DragQueryFile(drop, i, path, sizeof path);
        if (len >= MAX_PATH) {
            // Its path would not fit the host's buffer.
            MessageBox(m_hWnd, AnsiText(kReadFailed), WaveEditorTitle(), MB_OK | MB_ICONEXCLAMATION);
            break;
        }
        // The file's own name decides, not the folders above it.
        if (IsWavName(NameOf(path)) && editor->OpenWaveFile(path) < 0)
            break;
    }
    // The loop is left with break and not with return, so the drop handle is released on every
    // path.
    DragFinish(drop);
    editor->RefreshStatus();
    return 0;
}

// ---- CWaveDlg ---------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CWaveDlg, CDialog)
    ON_COMMAND(ID_WAVE_NEW, OnFileNew)
    ON_COMMAND(ID_WAVE_OPEN, OnFileOpen)
    ON_COMMAND(ID_WAVE_SAVEAS, OnFileSave)
    ON_COMMAND(ID_WAVE_UNDO, OnEditUndo)
    ON_COMMAND(ID_WAVE_REDO, OnEditRedo)
    ON_COMMAND(ID_WAVE_DELETE, OnDelete)
    ON_COMMAND(ID_WAVE_KEEP, OnKeep)
    ON_COMMAND(ID_WAVE_PLAY, OnPlay)
    ON_COMMAND(ID_WAVE_STOP, OnStop)
    ON_COMMAND(ID_WAVE_RECORD, OnRecord)
    ON_COMMAND(ID_WAVE_LOUDER, OnLouder)
    ON_COMMAND(ID_WAVE_SOFTER, OnSofter)
    ON_COMMAND(ID_WAVE_CLOSE, OnCloseCommand)
    ON_WM_CLOSE()
    ON_WM_TIMER()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CWaveDlg::CWaveDlg() : CDialog(IDD_WAVE_EDITOR) { EnsureTemplate(); }

// Null once OnInitDialog has passed the image on. There is something to free here only if the
// dialog never got that far.
CWaveDlg::~CWaveDlg() { FreeWave(m_hInitial); }

BOOL CWaveDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetWindowText(WaveEditorTitle());
    RECT rc;
    GetClientRect(&rc);
    // The bars come first because their heights decide what is left for the wave window between
    // them.
    m_wndToolBar.Create(this);
    m_wndToolBar.SetButtons(kButtons, int(std::size(kButtons)));
    m_wndToolBar.SetSizes(SIZE{24, 24}, SIZE{17, 18});
    for (UINT id : kButtons)
        if (id != ID_SEPARATOR)
            m_wndToolBar.SetButtonTip(id, AnsiText(TipOf(id)));
    const int top = m_wndToolBar.GetHeight();
    m_wndToolBar.MoveWindow(0, 0, rc.right, top);
    m_wndStatusBar.Create(this);
    const UINT panes[] = {kPaneLength, kPaneFormat};
    m_wndStatusBar.SetIndicators(panes, 2);
    m_wndStatusBar.SetPaneInfo(0, kPaneLength, SBPS_NORMAL, 160);
    m_wndStatusBar.SetPaneInfo(1, kPaneFormat, SBPS_NOBORDERS | SBPS_STRETCH, 0);
    const int bar = GetSystemMetrics(SM_CYMENU);
    m_wndStatusBar.MoveWindow(0, rc.bottom - bar, rc.right, bar);
    // The maximum keeps the rectangle from turning upside down when the dialog is too low for both
    // bars.
    m_wndWave.Create(this, CRect(0, top, rc.right, std::max<int>(top, rc.bottom - bar)));
    m_wndInOut.Create(this);
    // Ownership moves to the wave window, and m_hInitial becomes null so that the destructor does
    // not free the same block.
    m_wndWave.SetImage(std::exchange(m_hInitial, nullptr));
    // VK_F1 + 3 is F4, the key for redo.
    const ACCEL keys[] = {{FVIRTKEY | FCONTROL, 'N', WORD(ID_WAVE_NEW)},   {FVIRTKEY | FCONTROL, 'O', WORD(ID_WAVE_OPEN)},
                          {FVIRTKEY | FCONTROL, 'S', WORD(ID_WAVE_SAVEAS)}, {FVIRTKEY | FCONTROL, 'Z', WORD(ID_WAVE_UNDO)},
                          {FVIRTKEY, VK_F1 + 3, WORD(ID_WAVE_REDO)},       {FVIRTKEY, VK_DELETE, WORD(ID_WAVE_DELETE)}};
    m_hAccel = CreateAcceleratorTable(keys, int(std::size(keys)));
    RefreshStatus();
    SetTimer(1, 50);
    return TRUE;
}

void CWaveDlg::OnDestroy()
{
    // The timer and the sound end before the base class handles the message, since both use the
    // child windows. Stopping may still take in a recording through EndRecording.
    KillTimer(1);
    StopSound();
    if (m_hAccel)
        DestroyAcceleratorTable(std::exchange(m_hAccel, nullptr));
    CDialog::OnDestroy();
}

BOOL CWaveDlg::IsCommandEnabled(UINT nID) const
{
    // The one rule for toolbar buttons and incoming commands. While something sounds, stop is the
    // only editor command allowed, so the image and the selection copy are not replaced while they
    // are in use.
    const BOOL idle = IsIdle();
    const BOOL image = m_wndWave.GetImage() != nullptr;
    const BOOL sel = m_wndWave.HasSelection();
    switch (nID) {
    case ID_WAVE_NEW:
    case ID_WAVE_OPEN: return idle;
    case ID_WAVE_UNDO: return idle && m_wndWave.CanUndo();
    case ID_WAVE_REDO: return idle && m_wndWave.CanRedo();
    case ID_WAVE_DELETE:
    case ID_WAVE_KEEP: return idle && image && sel;
    case ID_WAVE_STOP: return !idle;
    case ID_WAVE_SAVEAS:
    case ID_WAVE_PLAY:
    case ID_WAVE_RECORD:
    case ID_WAVE_LOUDER:
    case ID_WAVE_SOFTER:
    case ID_WAVE_CLOSE: return idle && image;
    default: return TRUE;
    }
}

BOOL CWaveDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT nID = LOWORD(DWORD(wParam));
    if (IsEditorCommand(nID) && !IsCommandEnabled(nID))
        return TRUE; // a disabled command is dropped, whatever sent it
    return CDialog::OnCommand(wParam, lParam);
}

void CWaveDlg::OnKickIdle()
{
    // Runs when the message queue is empty, so the buttons follow the state without each command
    // having to update them.
    for (UINT id : kButtons)
        if (id != ID_SEPARATOR)
            m_wndToolBar.EnableButton(id, IsCommandEnabled(id));
}

BOOL CWaveDlg::PreTranslateMessage(MSG* pMsg)
{
    if (m_hAccel && TranslateAccelerator(m_hWnd, m_hAccel, pMsg))
        return TRUE;
    // Backspace clears the selection. It is swallowed even while something sounds, but only if it
    // was meant for this dialog or one of its children.
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == WPARAM(VK_BACK) &&
        (pMsg->hwnd == m_hWnd || ::IsChild(m_hWnd, pMsg->hwnd))) {
        if (IsIdle())
            m_wndWave.ClearSelection();
        return TRUE;
    }
    return CDialog::PreTranslateMessage(pMsg);
}

void CWaveDlg::Warn(const char* utf8Text)
{
    ::MessageBox(m_hWnd, AnsiText(utf8Text), WaveEditorTitle(), MB_OK | MB_ICONEXCLAMATION);
}

void CWaveDlg::RefreshStatus()
{
    HWAVE h = m_wndWave.GetImage();
    // Also stores the length that OnTimer uses to place the cursor, so this must be called after
    // each change of the image's length.
    m_wndStatusBar.SetPaneText(0, WaveLengthText(h, &m_dwLengthMs).c_str());
    m_wndStatusBar.SetPaneText(1, WaveFormatText(h).c_str());
}

void CWaveDlg::OnFileNew()
{
    // 110250 frames at 22050 Hz are 5 seconds of 16-bit mono silence.
    WAVEFORMATEX f{WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
    HWAVE h = CreateWaveImage(&f, 110250);
    if (!h)
        return;
    // Runs only once the new image exists, so a failed allocation leaves the old one showing.
    m_wndWave.PushUndo(FALSE);
    m_wndWave.SetImage(h);
    m_wndWave.SetModified();
    RefreshStatus();
}

void CWaveDlg::OnFileOpen()
{
    CFileDialog dlg(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, kFilter, this);
    // The dialog gets a pointer into m_strFolder, which must not change before DoModal returns.
    dlg.m_ofn.lpstrInitialDir = m_strFolder.c_str();
    if (dlg.DoModal() != IDOK)
        return;
    // The second filter lets other files be picked. A name that does not pass the wav test is
    // ignored without a message.
    if (IsWavName(static_cast<LPCSTR>(dlg.GetFileName())))
        OpenWaveFile(static_cast<LPCSTR>(dlg.GetPathName()));
}

int CWaveDlg::OpenWaveFile(const std::string& path)
{
    // Returns 1 when the file was opened, 0 when the user declined a large one and -1 after a
    // warning. The image is untouched unless the result is 1.
    if (path.size() >= MAX_PATH) {
        Warn(kReadFailed);
        return -1;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    // The size is needed as a DWORD for the block, and it means something for regular files only,
    // so directories and pipes are refused here.
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > off_t(0xFFFFFFFF)) {
        if (fd >= 0)
            ::close(fd);
        Warn(kReadFailed);
        return -1;
    }
    const DWORD size = DWORD(st.st_size);
    // The question asks whether to stop, so Yes closes the file and No goes on.
    if (size > WAVE_LARGE_FILE &&
        ::MessageBox(m_hWnd,
                     AnsiText("サイズの大きなWAVEファイルを開こうとしています。\n"
                              "あまりサイズの大きなWAVEファイルを開くと、システムが不安定になる場合があります。\n"
                              "開く前に、編集中の楽譜を保存しておくことをお勧めします。\n"
                              "開くのを中止しますか？"),
                     WaveEditorTitle(), MB_YESNO | MB_ICONQUESTION) == IDYES) {
        ::close(fd);
        return 0;
    }
    // An empty file still gets a block of one byte that can be locked. It is then refused by the
    // header check, since the real size of 0 is what is passed on.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, std::max<DWORD>(size, 1));
    BYTE* p = block ? static_cast<BYTE*>(GlobalLock(block)) : nullptr;
    size_t got = 0;
    // One read may deliver less than was asked for, so this goes on until the size is reached. An
    // error or an early end leaves got too small, which is treated as a failure below.
    while (p && got < size) {
        const ssize_t n = ::read(fd, p + got, size - got);
        if (n <= 0)
            break;
        got += size_t(n);
    }
    ::close(fd);
    if (!p || got != size) {
        // Nothing changes on a short read (or when memory runs out).
        if (block) {
            GlobalUnlock(block);
            GlobalFree(block);
        }
        Warn(kReadFailed);
        return -1;
    }
    // The check rewrites the file's bytes into the image layout, so it needs the block locked.
    // Afterwards the block itself can serve as the image without another copy.
    const BOOL ok = CheckWaveHeader(p, size);
    GlobalUnlock(block);
    if (!ok) {
        GlobalFree(block);
        Warn(kUnsupported);
        return -1;
    }
    // All that can fail is done by now. The old image moves to the undo buffer and the block gets
    // its new owner, so it must not be freed here any more.
    m_wndWave.PushUndo(FALSE);
    m_wndWave.SetImage(wave::ToWave(block));
    m_wndWave.SetModified();
    m_strFolder = FolderOf(path);
    m_strLastPath = path;
    RefreshStatus();
    return 1;
}

void CWaveDlg::OnFileSave()
{
    HWAVE h = m_wndWave.GetImage();
    if (!h)
        return;
    CFileDialog dlg(FALSE, "wav", nullptr, OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY, kFilter, this);
    dlg.m_ofn.lpstrInitialDir = m_strFolder.c_str();
    if (dlg.DoModal() != IDOK)
        return;
    const std::string path = static_cast<LPCSTR>(dlg.GetPathName());
    // Two kinds of failure meet here. A false result means that the image did not pass its check,
    // and an exception means that the file could not be written. A path that is too long is thrown
    // as well, so it gets the same kind of message.
    try {
        if (path.size() >= MAX_PATH)
            throw CFileException(CFileException::badPath, -1, path.c_str());
        // The writer takes the header's sizes only as far as the block holds them.
        if (!wave::WriteWaveFile(path.c_str(), h)) {
            Warn(kUnsupported);
            return;
        }
        m_strLastPath = path;
    } catch (const CFileException& e) {
        char text[512];
        // The path stands in when the exception has no text of its own.
        if (!e.GetErrorMessage(text, sizeof text))
            std::snprintf(text, sizeof text, "%s", path.c_str());
        ::MessageBox(m_hWnd, text, WaveEditorTitle(), MB_OK | MB_ICONEXCLAMATION);
    }
}

void CWaveDlg::OnEditUndo()
{
    m_wndWave.Undo();
    // The swapped image may have another length or format, so both panes are refreshed.
    RefreshStatus();
}

void CWaveDlg::OnEditRedo()
{
    m_wndWave.Redo();
    RefreshStatus();
}

void CWaveDlg::OnDelete()
{
    HWAVE h = m_wndWave.GetImage();
    if (!m_wndWave.HasSelection())
        return;
    const DWORD first = m_wndWave.GetSelFirst(), last = m_wndWave.GetSelLast();
    // The last frame is included, so 0 to count - 1 is the whole image. Refusing that keeps at
    // least one frame in the editor.
    if (first == 0 && last + 1 == GetWaveFrameCount(h)) {
        Warn("波形を全部消すことはできません。");
        return;
    }
    // The copy goes to the undo buffer and the window keeps the same block, so h stays valid for
    // the change in place.
    m_wndWave.PushUndo(TRUE);
    DeleteWaveFrames(h, first, last);
    m_wndWave.ClearSelection();
    m_wndWave.SetModified();
    // There are fewer frames now, and the old layout would make DrawWave read past the remaining
    // samples.
    m_wndWave.Relayout();
    m_wndWave.Invalidate();
    RefreshStatus();
}

void CWaveDlg::OnKeep()
{
    if (!m_wndWave.HasSelection()) {
        Warn("波形が選択されていません。");
        return;
    }
    HWAVE h = m_wndWave.GetImage();
    m_wndWave.PushUndo(TRUE);
    // The range is read from the selection here, so the selection must not be cleared earlier.
    KeepWaveFrames(h, m_wndWave.GetSelFirst(), m_wndWave.GetSelLast());
    m_wndWave.ClearSelection();
    m_wndWave.SetModified();
    m_wndWave.Relayout();
    m_wndWave.Invalidate();
    RefreshStatus();
}

void CWaveDlg::Scale(WORD wLevel)
{
    // Makes a new image and leaves the old one as it is, so undo needs no extra copy.
    HWAVE scaled = ScaleWaveVolume(m_wndWave.GetImage(), 0, wLevel);
    if (!scaled)
        return; // out of memory: the image stays
    // The old image becomes the undo buffer; the selection keeps its range
    // and plays the new volume.
    m_wndWave.PushUndo(FALSE);
    // Set directly because SetImage would clear the selection. The number of frames is the same,
    // so the layout and the length shown stay right.
    m_wndWave.m_hWave = scaled;
    m_wndWave.RefreshSelectionCopy();
    m_wndWave.SetModified();
    m_wndWave.Invalidate();
}

void CWaveDlg::OnLouder() { Scale(120); }

// Softer does not cancel louder: 1000 becomes 1200 and then 960. Undo is the way back to the exact
// samples.
void CWaveDlg::OnSofter() { Scale(80); }

void CWaveDlg::OnPlay()
{
    // With a selection its separate copy is played from its own start, which is why OnTimer adds
    // the column of the first selected frame.
    HWAVE h = m_wndWave.HasSelection() ? m_wndWave.GetSelectionCopy() : m_wndWave.GetImage();
    m_wndInOut.Play(h);
    m_bPlaying = TRUE;
    m_dwStartTick = GetTickCount();
}

void CWaveDlg::OnStop() { StopSound(); }

void CWaveDlg::StopSound()
{
    // Does nothing when idle, so callers need not ask first. The end of a recording goes through
    // EndRecording, which may replace the image.
    if (m_bPlaying) {
        m_wndInOut.Stop();
        m_bPlaying = FALSE;
        m_wndWave.SetCursorColumn(-1);
    }
    if (m_bRecording)
        EndRecording();
}

void CWaveDlg::OnRecord()
{
    // Without a selection the cursor starts at the left edge. The current image is passed as the
    // template for the recording.
    m_wndWave.ClearSelection();
    m_wndInOut.StartRecord(m_wndWave.GetImage());
    m_bRecording = TRUE;
    m_dwStartTick = GetTickCount();
}

void CWaveDlg::EndRecording()
{
    // The recording is stopped before its image is fetched.
    m_wndInOut.StopRecord();
    m_bRecording = FALSE;
    m_wndWave.SetCursorColumn(-1);
    // Without a recording the image stays as it was.
    if (HWAVE rec = vmiWaveGetRecordHWAVE()) {
        // The editor keeps a copy of its own, so the handle that the sound functions returned is
        // neither kept nor freed here.
        HWAVE copy = CopyWaveImage(rec);
        // Only a copy that passes the check replaces the image, which then moves to the undo
        // buffer. Otherwise the copy is freed, and null is accepted there.
        if (copy && wave::CheckImage(copy) == wave::WaveError::None) {
            m_wndWave.PushUndo(FALSE);
            m_wndWave.SetImage(copy);
            m_wndWave.SetModified();
        } else {
            FreeWave(copy);
        }
    }
    RefreshStatus();
}

void CWaveDlg::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != 1) {
        CDialog::OnTimer(nIDEvent);
        return;
    }
    if (IsIdle())
        return;
    const UINT status = m_wndInOut.GetStatus();
    // The sound ended by itself. Going through StopSound restores the callback delay and removes
    // the cursor, as the stop command would.
    if (m_bPlaying && !(status & 1)) {
        StopSound();
        return;
    }
    if (m_bRecording && !(status & 2)) {
        EndRecording();
        return;
    }
    const tagWAVE_COLUMNS& layout = m_wndWave.GetLayout();
    if (layout.nColumns == 0)
        return;
    // An image shorter than a millisecond keeps the cursor at its start.
    const unsigned long long elapsed = GetTickCount() - m_dwStartTick;
    // Whole percents of the full length, so the cursor moves in steps. With 5000 ms and 500
    // columns, 1250 ms give 25 percent and column 125.
    const unsigned long long percent = m_dwLengthMs ? std::min<unsigned long long>(elapsed * 100 / m_dwLengthMs, 100) : 0;
    unsigned long long column = percent * layout.nColumns / 100;
    // The share of the whole image is right for a selection too, because its columns pass at the
    // same pace. A selection that starts at column 40 puts the cursor of the example at 165.
    if (m_wndWave.HasSelection())
        column += m_wndWave.GetSelFirst() / layout.nPerColumn;
    m_wndWave.SetCursorColumn(int(std::min<unsigned long long>(column, layout.nColumns - 1)));
}

void CWaveDlg::OnCloseCommand() { OnOK(); }

void CWaveDlg::OnOK()
{
    // Comes first so that a running recording becomes the image before EditWaveDialog takes it.
    StopSound();
    EndDialog(IDOK);
}

void CWaveDlg::OnCancel()
{
    StopSound();
    // Asked after StopSound, since a recording taken in there counts as a change as well. Any
    // answer but Yes keeps the dialog open.
    if (m_wndWave.IsModified() &&
        ::MessageBox(m_hWnd, AnsiText("ダイアログを閉じると編集内容が削除されますが、よろしいですか？"), WaveEditorTitle(),
                     MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    EndDialog(IDCANCEL);
}

void CWaveDlg::OnClose() { OnCancel(); }

// ---- the export -------------------------------------------------------------------------------

int EditWaveDialog(int, tagEDITWAVE_INFO* pInfo)
{
    // Returns 1 when the dialog ran to its end, by OK or cancel, and 0 when there was no info, the
    // dialog could not be shown or an exception was caught.
    if (!pInfo)
        return 0;
    // Cleared first, so a return on a failure path does not report a change.
    pInfo->bModified = 0;
    HWAVE input = pInfo->hWaveIn ? plat::MakeHandle<HWAVE>(pInfo->hWaveIn) : nullptr;
    try {
        CWaveDlg dlg;
        if (input) {
            // The editor works on a copy; one that fails its check is not taken.
            HWAVE copy = CopyWaveImage(input);
            if (copy && wave::CheckImage(copy) != wave::WaveError::None)
                FreeWave(std::exchange(copy, nullptr));
            // A null copy is allowed. The editor then opens without an image, and new, open and a
            // dropped file still work.
            dlg.m_hInitial = copy;
        }
        char folder[MAX_PATH] = {};
        vmiMrlGetPath(folder);
        dlg.m_strFolder = folder;
        const INT_PTR result = dlg.DoModal();
        if (result == -1)
            return 0;
        if (result == IDOK) {
            // The image leaves the dialog before its destructor runs, and the host owns it from
            // here. The input handle is neither changed nor freed.
            pInfo->hWaveOut = plat::HandleId(dlg.WaveWindow().DetachImage());
            pInfo->bModified = dlg.WaveWindow().IsModified() ? 1 : 0;
        } else {
            // After a cancel the host gets a fresh copy of its input, or null if it gave none, and
            // bModified stays 0.
            pInfo->hWaveOut = plat::HandleId(CopyWaveImage(input));
        }
        // A path longer than the field is cut off but still ends with a zero byte.
        std::snprintf(pInfo->szPath, sizeof pInfo->szPath, "%s", dlg.m_strLastPath.c_str());
        vmiMrlSetPath(dlg.m_strFolder.c_str());
        return 1;
    } catch (const CException&) {
        // Exceptions end here and become the result 0, so none of these two kinds reaches the
        // host.
        return 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}
