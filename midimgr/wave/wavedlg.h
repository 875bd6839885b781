// The wave editor: a modal dialog (CWaveDlg) that records, plays and edits
// one wave image with a tool bar, a status bar, the waveform window
// (CMurrelWnd) and a hidden play-and-record window (CWaveInOut) that plays
// and records through the manager's wave functions. A host opens it with
// EditWaveDialog (vmi.h) and gets the edited image back.
//
// The editor belongs to the host's thread and lives for one EditWaveDialog
// call. Whatever it plays or records is stopped, and the back-end's callback
// delay restored, on every way out.
#pragma once

#include <string>

#include "midimgr/vmi.h"
#include "midimgr/wave/waveimage.h"
#include "plat/ctrlbars.h"
#include "plat/dialog.h"

inline constexpr UINT IDD_WAVE_EDITOR = 9000;
inline constexpr UINT IDR_WAVE_EDITOR = 20000; // tool bar and accelerators
inline constexpr int IDC_WAVE_WINDOW = 2007;
inline constexpr int IDC_WAVE_INOUT = 2008;

// Editor commands.
inline constexpr UINT ID_WAVE_NEW = 57600;
inline constexpr UINT ID_WAVE_OPEN = 57601;
inline constexpr UINT ID_WAVE_SAVEAS = 57603;
inline constexpr UINT ID_WAVE_UNDO = 57643;
inline constexpr UINT ID_WAVE_REDO = 57644;
inline constexpr UINT ID_WAVE_DELETE = 32772;
inline constexpr UINT ID_WAVE_KEEP = 20002;
inline constexpr UINT ID_WAVE_PLAY = 32780;
inline constexpr UINT ID_WAVE_STOP = 32781;
inline constexpr UINT ID_WAVE_RECORD = 32783;
inline constexpr UINT ID_WAVE_LOUDER = 32773;
inline constexpr UINT ID_WAVE_SOFTER = 32774;
inline constexpr UINT ID_WAVE_CLOSE = 32771;

// Files above this size ask before they are read.
inline constexpr DWORD WAVE_LARGE_FILE = 0x600000;

// How F frames spread over a window W pixels wide: one vertical line per
// column.
struct tagWAVE_COLUMNS {
    DWORD nColumns = 0;
    DWORD nPerColumn = 0; // frames per column
    DWORD nLast = 0;      // frames in the last column
};
tagWAVE_COLUMNS LayoutWaveColumns(DWORD dwFrames, int nWidth);
// The frames of the columns a..b (either order, clamped to the layout):
// FALSE without columns.
BOOL ColumnsToFrames(const tagWAVE_COLUMNS& layout, int nStart, int nEnd, DWORD* pdwFirst, DWORD* pdwLast);
// The status texts (CP932): "時間：..." and "...Hz ...ビット ...", "" without
// an image. pnMs gets the length in milliseconds.
std::string WaveLengthText(HWAVE hWave, DWORD* pnMs = nullptr);
std::string WaveFormatText(HWAVE hWave);

// The hidden play-and-record window.
class CWaveInOut : public CWnd {
public:
    using CWnd::Create;
    BOOL Create(CWnd* pParent);
    // Plays the image once at full level with no back-end delay.
    void Play(HWAVE hWave);
    // Ends the sound and gives the back-end its delay back.
    void Stop();
    BOOL StartRecord(HWAVE hTemplate);
    void StopRecord();
    // Bit 0: the one-shot sound plays; bit 1 (asked only while recording):
    // capturing.
    UINT GetStatus() const;
    BOOL IsPlaying() const { return m_bPlaying; }
    BOOL IsRecording() const { return m_bRecording; }

private:
    BOOL m_bPlaying = FALSE;
    BOOL m_bRecording = FALSE;
    DWORD m_dwSavedDelay = 0;
};

class CWaveDlg;

// The waveform window: the image, its selection, the undo buffer.
class CMurrelWnd : public CWnd {
public:
    using CWnd::Create;
    CMurrelWnd();
    ~CMurrelWnd() override;
    BOOL Create(CWnd* pParent, const RECT& rc);

    // Takes the image (the window owns it; NULL: none).
    void SetImage(HWAVE hWave);
    HWAVE GetImage() const { return m_hWave; }
    // Lets go of the image: the caller owns it.
    HWAVE DetachImage();
    // The current image into the undo buffer (moved, or copied with bCopy);
    // undo becomes available, redo not.
    void PushUndo(BOOL bCopy);
    void Undo();
    void Redo();
    BOOL CanUndo() const { return m_bUndo && m_hUndo; }
    BOOL CanRedo() const { return m_bRedo && m_hUndo; }

    BOOL HasSelection() const { return m_bSelect; }
    DWORD GetSelFirst() const { return m_dwSelFirst; }
    DWORD GetSelLast() const { return m_dwSelLast; }
    HWAVE GetSelectionCopy() const { return m_hSelect; }
    // FALSE for a range outside the image.
    BOOL Select(DWORD dwFirst, DWORD dwLast);
    void ClearSelection();
    // The selection copy made again from the image (after a volume change).
    void RefreshSelectionCopy();

    BOOL IsModified() const { return m_bModified; }
    void SetModified() { m_bModified = TRUE; }
    const tagWAVE_COLUMNS& GetLayout() const { return m_layout; }
    // -1 removes the cursor.
    void SetCursorColumn(int nColumn);
    int GetCursorColumn() const { return m_nCursor; }

protected:
    afx_msg void OnPaint();
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnSetFocus(CWnd* pOldWnd);
    afx_msg void OnKillFocus(CWnd* pNewWnd);
    afx_msg LRESULT OnDropFiles(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    CWaveDlg* Editor() const;
    // Swaps the image and the undo buffer; then undo (bUndoNext) or redo is offered.
    void SwapUndo(BOOL bUndoNext);
    void Relayout();
    void DrawSelectRect(CDC* pDC, int nStart, int nEnd);
    void DrawCursor(CDC* pDC, int nColumn);
    void DrawWave(CDC* pDC);
    int ColumnOf(DWORD dwFrame) const;

    HWAVE m_hWave = nullptr;
    BOOL m_bSelect = FALSE;
    DWORD m_dwSelFirst = 0;
    DWORD m_dwSelLast = 0;
    HWAVE m_hSelect = nullptr;
    HWAVE m_hUndo = nullptr;
    BOOL m_bUndo = FALSE;
    BOOL m_bRedo = FALSE;
    BOOL m_bModified = FALSE;
    BOOL m_bDrag = FALSE;
    int m_nDragStart = 0;
    int m_nDragPrev = 0;
    int m_nDragNow = 0;
    tagWAVE_COLUMNS m_layout;
    int m_nCursor = -1;
    BOOL m_bFocus = FALSE;

    friend class CWaveDlg;
};

class CWaveDlg : public CDialog {
public:
    CWaveDlg();
    ~CWaveDlg() override;

    BOOL OnInitDialog() override;
    // The close command and Enter: stops what sounds, then ends with OK.
    void OnOK() override;
    // Escape: stops what sounds and, when the image was changed, asks first.
    void OnCancel() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    // Button states follow the editor's state whenever it is idle.
    void OnKickIdle() override;
    // A command runs only while it is enabled (as the tool bar shows it).
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL IsCommandEnabled(UINT nID) const;

    BOOL IsPlaying() const { return m_bPlaying; }
    BOOL IsRecording() const { return m_bRecording; }
    BOOL IsIdle() const { return !m_bPlaying && !m_bRecording; }
    CMurrelWnd& WaveWindow() { return m_wndWave; }
    CToolBar& ToolBar() { return m_wndToolBar; }
    CStatusBar& StatusBar() { return m_wndStatusBar; }
    // The folder file dialogs start in, and the path of the last file opened
    // or saved ("" none).
    std::string m_strFolder;
    std::string m_strLastPath;

    // The image the editor starts with (taken by OnInitDialog).
    HWAVE m_hInitial = nullptr;

    // Reads a wave file into the image (the large-file question, the header
    // check, the undo buffer): 1 taken, 0 declined by the user, -1 refused
    // after a warning.
    int OpenWaveFile(const std::string& path);
    void StopSound();
    void RefreshStatus();

protected:
    afx_msg void OnFileNew();
    afx_msg void OnFileOpen();
    afx_msg void OnFileSave();
    afx_msg void OnEditUndo();
    afx_msg void OnEditRedo();
    afx_msg void OnDelete();
    afx_msg void OnKeep();
    afx_msg void OnPlay();
    afx_msg void OnStop();
    afx_msg void OnRecord();
    afx_msg void OnLouder();
    afx_msg void OnSofter();
    afx_msg void OnCloseCommand();
    afx_msg void OnClose();
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void Scale(WORD wLevel);
    void EndRecording();
    void Warn(const char* utf8Text);

    CToolBar m_wndToolBar;
    CStatusBar m_wndStatusBar;
    CMurrelWnd m_wndWave;
    CWaveInOut m_wndInOut;
    HACCEL m_hAccel = nullptr;
    BOOL m_bPlaying = FALSE;
    BOOL m_bRecording = FALSE;
    DWORD m_dwStartTick = 0;
    DWORD m_dwLengthMs = 0;
};

// The message box title of the editor (CP932).
LPCSTR WaveEditorTitle();
