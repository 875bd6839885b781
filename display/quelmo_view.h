// CQuelmoView: the score view.
//
// It lays the document's pages one below the other in one logical space of
// dots (page i starts at y = i x page height), maps that space with the zoom
// of CFendrelView, and paints every visible page through its CDrawSwitcher in
// two passes: first the hidden items (hidden parts, what lies after the end
// mark) in the hidden-item colour, beneath everything, then the paper, the
// page objects behind the music, systems, staves and symbols, texts and marks,
// and the page objects in front. Every coordinate handed to a DC stays within
// -0x7FFF..0x7FFF: what would leave that range becomes -0x8000 (invisible).
//
// Besides painting the view answers document updates by hints (0 repaint,
// 1 new score, 2 repaint with the end-mark page announced, 3 end mark
// changed, 4 size), scrolls to a location or a measure, and takes the keys
// and the mouse wheel.
//
// The virtual operations keep one order that derived views extend after the
// last one: the class library's view operations, those of CFendrelView, then
// the view's own. Operations that later drawing stages fill in (symbols,
// spanning symbols, lyrics, page objects, accompaniment, chord names,
// rehearsal marks, printing) stand at their places with empty bodies.
//
// User-interface thread only.
#pragma once

#include <memory>
#include <vector>

#include "display/drawswitcher.h"
#include "display/fendrel_view.h"
#include "plat/collections.h"
#include "plat/palette.h"

class CQuelmoDoc;

// Notification codes of NotifyViews.
inline constexpr int QVN_PRINTPART = 1041;    // a print part was chosen
inline constexpr int QVN_ENDMARK = 0x416;     // the score has an end mark
inline constexpr int QVN_NOENDMARK = 0x417;   // ... has none
inline constexpr int QVN_ENDMARKPAGE = 0x41D; // the end mark's page (a)
inline constexpr int QVN_RELOCATE = 1051;     // relocate the play position

// Hints of OnUpdate and RefreshView.
inline constexpr int QVH_REPAINT = 0;
inline constexpr int QVH_NEWSCORE = 1;
inline constexpr int QVH_ENDMARKPAGE = 2;
inline constexpr int QVH_ENDMARK = 3;
inline constexpr int QVH_SIZE = 4;

// Draw flags.
inline constexpr int QVD_KEEPFONTS = 0x1;       // keep the engine's fonts for an unchanged staff height
inline constexpr int QVD_VISIBLEMEASURES = 0x2; // the symbol pass skips measures out of sight
inline constexpr int QVD_NOPAGEOBJECTS = 0x4;
inline constexpr int QVD_NOSPANLINES = 0x8;

// RequestDraw's code for drawing outside a paint (the play view's highlights).
inline constexpr int QVR_DRAWNOW = 4096;

class CQuelmoView : public CFendrelView {
    DECLARE_DYNCREATE(CQuelmoView)
public:
    // Key-binding commands 0..45; the ones this class acts on.
    static constexpr int kKeyCommands = 46;
    enum KeyCommand {
        KC_PAGEUP = 3,
        KC_PAGEDOWN = 4,
        KC_LEFT = 5,
        KC_RIGHT = 6,
        KC_UP = 7,
        KC_DOWN = 8,
        KC_TOP = 9,
        KC_BOTTOM = 10,
        KC_REPAINT = 36,
    };

    CQuelmoView();
    ~CQuelmoView() override;

    CQuelmoDoc* GetDocument() const;
    // The content's alignment in a larger window (FENDREL_ALIGN_*), 0x102
    // after construction.
    void SetAlignFlags(int nFlags) { m_nAlignment = nFlags; }
    int GetAlignFlags() const { return m_nAlignment; }
    CDrawSwitcher* GetDrawSwitcher() const { return m_pDrawSwitcher.get(); }
    // A drawing engine is there (back-end kind 0).
    BOOL HasEngine() const;

    // ---- The class library's view operations ------------------------------
    // (OnPrepareDC and the printing operations stay CFendrelView's until the
    // view prints.)
    void OnInitialUpdate() override;
    // A click activation (WA_CLICKACTIVE) is remembered for the next paint.
    void OnActivateFrame(UINT nState, CFrameWnd* pFrameWnd) override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
    void OnDraw(CDC* pDC) override;

    // ---- Invalidating and refreshing ----------------------------------------
    // With bAllViews (not while printing) every other CFendrelView of the
    // document too.
    virtual void InvalidateAll(BOOL bErase, BOOL bAllViews);
    // A client rectangle grown by one unit (erased only with bErase while
    // immediate update is on), or the whole client area (NULL, with bErase);
    // bAllViews invalidates the other views whole.
    virtual void InvalidateArea(const RECT* pRect, BOOL bErase, BOOL bAllViews);
    // Paints at once while immediate update is on.
    virtual void UpdateNow();
    virtual BOOL ReservedQuery();
    // Reads the page count and sizes, the scroll sizes and the staff metrics
    // anew and acts on the hint (QVH_*); with bAllViews the other score views
    // of the document refresh too.
    virtual void RefreshView(CView* pSender, LPARAM lHint, CObject* pHint, BOOL bAllViews);

    // ---- Hooks for derived views; empty here -------------------------------
    virtual void OnCurrentPageChanged(int nPage);
    virtual void OnBeforeScroll(CDC* pDC);
    virtual void OnAfterScroll(CDC* pDC);
    virtual void OnBeginDraw(CDC* pDC);
    virtual void OnEndDraw(CDC* pDC);
    virtual void OnDrawRequest(int nCode, BOOL bFlag);
    // QVR_DRAWNOW with an engine: OnDrawRequest and 1; otherwise -1.
    virtual int RequestDraw(int nCode);

    // ---- Colours and modes ----------------------------------------------------
    virtual BOOL IsMeasureColored(int nPage, int nSystem, int nPart, int nMeasure);
    // Symbols of this colour stay visible in greyed parts.
    virtual COLORREF GetKeepColor();
    virtual void SetKeepColor(COLORREF crColor);
    virtual BOOL IsGreyInactiveParts();
    virtual void SetGreyInactiveParts(BOOL bGrey);
    virtual COLORREF GetInactiveColor();
    virtual BOOL IsEndMarkHidden();
    virtual void SetEndMarkHidden(BOOL bHidden);

    // ---- Key bindings -----------------------------------------------------------
    // Answers the previous key; a command outside 0..45 changes nothing and
    // answers -1.
    virtual int SetKeyAssign(int nCommand, int nKey, BOOL bCtrl, BOOL bShift);
    virtual int GetKeyAssign(int nCommand, BOOL* pCtrl, BOOL* pShift);
    // The binding is enabled, names nKey and its Ctrl and Shift states are
    // those of the keyboard now.
    virtual BOOL IsAssignedKey(int nKey, int nCommand);

    // ---- Page space -----------------------------------------------------------
    // Page coordinates (dots on a page) to the view's logical space: the page
    // offset added, the scroll origin of large mode taken off. A rectangle
    // (point) that would leave -0x7FFF..0x7FFF becomes -0x8000 throughout.
    // While printing the coordinates stay as they are.
    virtual void PageRectToView(int nPage, RECT* pRect);
    virtual void PagePointsToView(int nPage, POINT* pPoints, int nCount);
    // Back to page coordinates: *pPage the page (of the bottom-right corner),
    // floor division, so a point above page 0 is on page -1.
    virtual void ViewRectToPage(RECT* pRect, int* pPage);
    virtual void ViewPointToPage(POINT* pPoint, int* pPage);
    virtual void SetLayoutHint(POINT pt);
    virtual POINT GetLayoutHint();
    virtual BOOL IsPageLimitReached();
    // The scroll sizes for the zoom (and, with bSetZoom, the zoom itself);
    // FALSE when the content was too large and the zoom had to be lowered.
    virtual BOOL RecalcScrollSizes(int nZoom, BOOL bSetZoom);
    virtual void GetPageRect(int nPage, RECT* pRect);
    virtual void GetPageOrigin(int nPage, POINT* pOrigin);

    // ---- End mark and break marks -----------------------------------------------
    virtual void SetEndMark(int nPage, int nSystem, int nMeasure, BOOL bAllViews);
    // An end mark exists and the measure lies after it (a later page, system
    // of its page, or measure of its system).
    virtual BOOL IsAfterEndMark(int nPage, int nSystem, int nMeasure);
    virtual BOOL HasEndMark();
    virtual BOOL IsEndMarkSystem(int nPage, int nSystem);
    virtual int GetLastMeasureNumber();
    // FALSE when no measure has that number.
    virtual BOOL GetLastMeasureLocation(int* pPage, int* pSystem, int* pMeasure);
    // Reads the end mark again (a change of its existence refreshes with
    // QVH_ENDMARK), then the break marks.
    virtual void UpdateEndMark();
    virtual void LoadBreakMarks();
    virtual BOOL IsCursorOutsideView(RECT* pClient, POINT* pCursor);
    virtual void OnPageDrawn(CDC* pDC, int nPage);
    virtual void OnPageBackgroundDrawn(CDC* pDC, int nPage);

    // ---- Painting ---------------------------------------------------------------
    // (PrintPage and PrintPartPage stand here once the view prints.)
    // Draws only while the measure-number switch is on, which nothing sets.
    virtual void DrawMeasureNumber(CDC* pDC, int nPage, int nSystem, int nPart, int nMeasure, int x, int y);
    virtual void DrawMeasureNumbers(CDC* pDC, int nPage);
    virtual void DrawBackground(CDC* pDC);
    virtual void DrawPage(CDC* pDC, int nPage);
    virtual void DrawPaper(CDC* pDC, int nPage);
    virtual void DrawHeader(CDC* pDC, int nPage);
    // (DrawPrintTitle stands here once the view prints.)
    virtual void DrawFooter(CDC* pDC, int nPage);
    virtual void DrawTitle(CDC* pDC, int nPage);
    virtual void DrawSystems(CDC* pDC, int nPage);
    virtual void DrawSystemBracket(CDC* pDC, int nPage, int nSystem);
    virtual void DrawInterStaffBarLines(CDC* pDC, int nPage, int nSystem);
    virtual void DrawPartGroupBrackets(CDC* pDC, int nPage, int nSystem);
    virtual void DrawPartStaff(CDC* pDC, int nPage, int nSystem, int nPart);
    // The engine colour becomes the inactive colour unless the part is active.
    virtual void SetInactivePartColor(int nPage, int nSystem, int nPart);
    virtual BOOL IsPartActive(BOOL bStrict, int nPage, int nSystem, int nPart);
    virtual void DrawPageSymbols(CDC* pDC, int nPage);
    // (DrawPartSymbols stands here once the view prints.)
    // One symbol; FALSE when nothing was drawn (skipped, or a kind without
    // a drawing). A flagged note with a beam group and pBeam waits in the
    // pending beam queue until the note that closes its group.
    virtual BOOL DrawSymbol(CDC* pDC, int nPage, int nSystem, int nPart, int nMeasure, int nIndex, CBeamData* pBeam);
    // (DrawSystemSymbolOnPart stands here once the view prints.)
    // The notes of kinds 1-2, 3-4 and 5-8 and the grace notes 9 and 10-13:
    // pPos the four positions in view coordinates, pOption the sixteen
    // option bytes, nStaffTop the y of the note's staff (view), bLedger
    // whether ledger lines are drawn, nLetter the syllable on the head.
    virtual void DrawStemlessNote(int nKind, const POINT* pPos, const BYTE* pOption, int nStaffTop, BOOL bLedger,
                                  int nLetter);
    virtual void DrawStemmedNote(int nKind, const POINT* pPos, const BYTE* pOption, int nStaffTop, BOOL bLedger,
                                 int nLetter);
    virtual void DrawFlaggedNote(int nKind, const POINT* pPos, const BYTE* pOption, int nStaffTop, BOOL bLedger,
                                 CBeamData* pBeam, int nLetter);
    virtual void DrawSmallNoteItem(int nKind, const POINT* pPos, const BYTE* pOption, int nStaffTop, BOOL bLedger);
    virtual void DrawSmallFlaggedNote(int nKind, const POINT* pPos, const BYTE* pOption, int nStaffTop, BOOL bLedger,
                                      CBeamData* pBeam);
    // One symbol in a caller's colour (0: its own grey, if it has one), with
    // the fonts of its staff; nothing while printing.
    virtual BOOL DrawSymbolInColor(CDC* pDC, int nPage, int nSystem, int nPart, int nMeasure, int nIndex,
                                   COLORREF crColor);
    // The beam of one group (option byte 7) of the measure's flagged notes
    // in one go, in the colour given.
    virtual void DrawBeamGroup(CDC* pDC, int nPage, int nSystem, int nPart, int nMeasure, int nGroup,
                               COLORREF crColor);
    // pLocation: page, system, part, measure. The measure's end bar line and
    // the start bar line of the measure after it (which may stand in the
    // next system or page).
    virtual void DrawBarLine(CDC* pDC, const int* pLocation, COLORREF crColor);
    // Queues the pieces (start, middle systems, end) of a spanning symbol
    // whose end lies in another system.
    virtual void DrawSpanningSymbol(int nPage, int nSystem, int nPart, int nMeasure, int nIndex);
    // DrawSpanningSymbols on a client DC prepared for the view.
    virtual void RedrawSpanningSymbols(BOOL bAllViews);
    // Rebuilds the queue of span pieces (with bAllViews, not while printing,
    // the other score views rebuild theirs first).
    virtual void DrawSpanningSymbols(CDC* pDC, BOOL bAllViews);
    // The queued pieces of spanning symbols that cross systems, of one page.
    // The queue stays; DrawSpanningSymbols rebuilds it.
    virtual void DrawPendingSpanLines(CDC* pDC, int nPage);
    // One piece (1 start, 2 middle, 3 end; 0 the whole line) of a spanning
    // symbol between two view points.
    virtual void DrawSpanLine(int nKind, int x1, int y1, int x2, int y2, int nPiece, int nExtra1, int nExtra2);
    // (DrawPrintPartName stands here once the view prints.)
    virtual void DrawPartNamesPage(CDC* pDC, int nPage);
    // The names of a part of the first system of page 0.
    virtual void DrawPartName(CDC* pDC, int nPage, int nSystem, int nPart);
    // An accompaniment part (staff kind 4) of a system, up to the end mark:
    // each measure a box of the measure's rectangle, its top half split in
    // two for the style name (left) and the variation name (right), its
    // bottom half for the chords. Names and chords are written only where
    // they change along the part's line. Nothing while a single part is
    // drawn; fills and frames not while printing (quelmo_view_acmp.cpp).
    virtual void DrawAccompBoxes(CDC* pDC, int nPage, int nSystem, int nPart);
    virtual void DrawAccompPatternNames(CDC* pDC, int nPage, int nSystem, int nPart);
    virtual void DrawAccompChordNames(CDC* pDC, int nPage, int nSystem, int nPart);
    // The same for every accompaniment part of the page's visible systems.
    virtual void DrawAccompBoxesPage(CDC* pDC, int nPage);
    virtual void DrawAccompPatternNamesPage(CDC* pDC, int nPage);
    virtual void DrawAccompChordNamesPage(CDC* pDC, int nPage);
    // Page objects (quelmo_view_pageobj.cpp). The corners of an arrow head
    // of the length (cut to the line) and half-angle at the tip, and the
    // point halfway into it where the line stops; FALSE when tail and tip
    // are one point.
    virtual BOOL CalcArrowHead(int xTail, int yTail, int xTip, int yTip, int nHalfAngle, int nLength, POINT* pCorner1,
                               POINT* pCorner2, POINT* pBase);
    // Dashes and gaps of about 5 units with the DC's pen.
    virtual void DrawDashedLine(CDC* pDC, int x1, int y1, int x2, int y2, int nWidth);
    // The page objects of a layer (0 behind the music, 1 in front): lines,
    // pictures (the last first), stamps, texts. Objects anchored to a
    // measure of a hidden part are drawn only in the hidden pass, grey.
    virtual void DrawPageObjects(CDC* pDC, int nPage, int nLayer);
    // Each kind of a page, clipped to the page unless in print preview.
    virtual void DrawPageTexts(CDC* pDC, int nPage, int nLayer);
    virtual void DrawPageStamps(CDC* pDC, int nPage, int nLayer);
    virtual void DrawPageLines(CDC* pDC, int nPage, int nLayer);
    virtual void DrawPageBitmaps(CDC* pDC, int nPage, int nLayer);
    // (DrawMeasureObjects and its four measure loops come here with part
    // printing.)
    // One object at view coordinates; with bCheckHidden by the pass rule of
    // anchored objects.
    virtual void DrawTextObject(CDC* pDC, int nPage, int nIndex, int nLeft, int nTop, int nRight, int nBottom,
                                BOOL bCheckHidden);
    virtual void DrawStampObject(CDC* pDC, int nPage, int nIndex, int x, int y, BOOL bCheckHidden);
    virtual void DrawLineObject(CDC* pDC, int nPage, int nIndex, int x1, int y1, int x2, int y2, BOOL bCheckHidden);
    // A picture whose DIB does not hold what its header says is not drawn.
    virtual void DrawBitmapObject(CDC* pDC, int nPage, int nIndex, int nLeft, int nTop, int nRight, int nBottom,
                                  BOOL bCheckHidden);
    // The syllables of every part and measure of a page up to the end mark,
    // with their hyphens. (DrawPartLyrics comes after it once the view
    // prints.)
    virtual void DrawLyrics(CDC* pDC, int nPage);
    // TRUE while printing; else the system's rectangle (raised by a staff
    // height) meets the DC's visible area.
    virtual BOOL IsSystemVisible(CDC* pDC, int nPage, int nSystem);

    // ---- Navigation -------------------------------------------------------------
    // Scrolls so that a measure (or the point at (dx, dy) from its origin)
    // comes into sight; FALSE when it is in sight already. With bKeepX the
    // horizontal position stays. *pMoved: the change in device units.
    virtual BOOL MakeLocationVisible(int nPage, int nSystem, int nPart, int nMeasure, int dx, int dy, POINT* pMoved,
                                     BOOL bKeepX);
    // Scrolls to a measure unless the measure is in sight; with
    // bKeepStaffHeight the staff that was at some height in the window keeps
    // it (the scroll anchor), so that following the music does not jump.
    virtual BOOL ScrollToLocation(int nPage, int nSystem, int nPart, int nMeasure, int dx, int dy,
                                  BOOL bKeepStaffHeight, POINT* pMoved);
    // Both corners inside the window rectangle (client coordinates).
    virtual BOOL IsDeviceRectInWindow(int nLeft, int nTop, int nRight, int nBottom);
    // 0 when the logical point is visible; bit 0 when its column is not, bit 1
    // when its row is not.
    virtual int TestPointVisible(int x, int y);
    virtual void ClearPendingSpanLines();
    // The page at the middle of the window's right edge; OnCurrentPageChanged
    // when it changed or with bForce.
    virtual void UpdateCurrentPage(CDC* pDC, BOOL bForce);

    // ---- Part printing state ------------------------------------------------------
    virtual BOOL IsPrintPartSet();
    virtual BOOL IsSinglePartDrawing();
    virtual int GetDrawnPart();
    virtual int GetPrintPart();
    virtual void SetDrawnPart(int nPart);
    virtual void SetPrintPartIndex(int nPart);
    virtual void ClearDrawnPart();
    virtual void ClearPrintPart();

    // ---- Further settings -----------------------------------------------------------
    // The MIDI channels (1-16) that the score's parts use, in order.
    virtual void CollectUsedChannels();
    // FALSE for a zoom of 0 or less and when the content cannot take the
    // zoom; bKeepPosition keeps the relative scroll position.
    virtual BOOL ChangeZoom(int nZoom, BOOL bKeepPosition);
    virtual BOOL RefreshWithHint(int nHint);
    // The index of a kind within its family (0 for a kind without one).
    virtual int GetSymbolVariant(int nKind);
    // A note's packed attributes from option bytes 3 (t), 4 (a) and 10 (b):
    // head style, stem mark (a / 8), stem direction (a % 2), beam mode, head
    // side and head shift (the flag code). The six go to pValues[0..5].
    virtual void DecodeNoteAttributes(int t, int a, int b, int* pValues);
    // Passes the notification on to the other score views (not while
    // printing); derived views act on it.
    virtual BOOL NotifyViews(int nCode, int a, int b, BOOL bAllViews);
    // (SetPrintPart comes here once the view prints.)
    // Each setter answers the previous value.
    virtual BOOL SetNoteNames(BOOL bOn);
    virtual BOOL GetNoteNames();
    virtual BOOL SetMovableDo(BOOL bOn);
    virtual BOOL GetMovableDo();
    virtual BOOL SetGrandStaffNoteNames(BOOL bOn);
    virtual BOOL GetGrandStaffNoteNames();
    virtual BOOL SetLargeNoteNames(BOOL bOn);
    virtual BOOL GetLargeNoteNames();
    virtual void DrawWaveObjects(CDC* pDC, int nPage);
    // Chord names above measures, in the accompaniment-mark colour
    // (quelmo_view_acmp.cpp).
    virtual void DrawChordNames(CDC* pDC, int nPage);
    virtual void GetChordNameLogFont(LOGFONT* pLogFont);
    // Rehearsal marks, on the first visible part of a bracket group.
    // (DrawPartRehearsalMarks comes after it once the view prints.)
    virtual void DrawRehearsalMarks(CDC* pDC, int nPage);
    // Scroll to the first measure of the number (part 0), or to the first
    // rehearsal mark with exactly that text; with bMessage a failure is
    // told in a message box.
    virtual BOOL JumpToMeasure(int nNumber, int dx, int dy, BOOL bKeepStaffHeight, BOOL bMessage);
    virtual BOOL JumpToRehearsalMark(LPCSTR lpszText, int dx, int dy, BOOL bKeepStaffHeight, BOOL bMessage);
    virtual BOOL GetHideHiddenItems();
    virtual void SetHideHiddenItems(BOOL bHide);
    virtual COLORREF GetHiddenItemColor();
    virtual void SetHiddenItemColor(COLORREF crColor);

    // ---- Non-virtual --------------------------------------------------------------
    // A scroll command (SB_*) to the vertical (horizontal) bar, between
    // OnBeforeScroll and OnAfterScroll; nothing without the bar.
    void DoVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    void DoHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    // The pictures' shared palette around a paint, by the profile value
    // "BitmapPaletteMode": "256Color" (the pictures' colours), "125Color" (a
    // colour cube, then the pictures' colours), "256Gray"; none for any other
    // mode. bSelect FALSE selects the previous palette back and frees it, so
    // that the next paint builds it anew.
    void BuildBitmapPalette(CDC* pDC, CQuelmoDoc* pDoc, BOOL bSelect);
    // The shared palette while it is selected, else NULL.
    CPalette* GetBitmapPalette() const { return m_pBitmapPalette.get(); }

    int GetPageCount() const { return m_nPageCount; }
    int GetShownPageCount() const { return m_nShownPages; }
    int GetPageWidth() const { return m_nPageWidth; }
    int GetPageHeight() const { return m_nPageHeight; }
    int GetPageLimit() const { return m_nPageLimit; }
    int GetCurrentPage() const { return m_nCurrentPage; }
    int GetDrawFlags() const { return m_nDrawFlags; }
    void SetDrawFlags(int nFlags) { m_nDrawFlags = nFlags; }
    // Used MIDI channel i (0..15): 1..16, 0 past the last one in use.
    int GetUsedChannel(int i) const { return i >= 0 && i < 16 ? m_anUsedChannels[i] : 0; }
    BOOL IsImmediateUpdate() const { return m_bImmediateUpdate; }
    void SetImmediateUpdate(BOOL bOn) { m_bImmediateUpdate = bOn; }

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnDestroy();
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);

    // The other score views (scrolling views) of the document, for what
    // goes to all views.
    std::vector<CQuelmoView*> GetOtherScoreViews() const;
    std::vector<CFendrelView*> GetOtherFendrelViews() const;

    // The engine's fonts for a staff height: kept when draw flag 0x1 is set
    // and the engine has that height, else made anew and selected into pDC.
    // TRUE when they were made: the caller gives them back (ReleaseFonts).
    BOOL PrepareFonts(CDC* pDC, int nStaffHeight);
    void ReleaseFonts(BOOL bMade);
    // Whether an item is drawn in the pass now running: a hidden one only in
    // the hidden pass, while hidden items are shown on the screen; another
    // only in the normal pass.
    BOOL IsDrawnInPass(BOOL bHidden) const;
    // A system lies after the end mark.
    BOOL IsSystemAfterEndMark(int nPage, int nSystem);
    // The number of measures of the part drawn in this pass (up to the end
    // mark in its system).
    int CountDrawnMeasures(int nPage, int nSystem, int nPart, BOOL bAll);
    // The measure follows a break mark of its system.
    BOOL FollowsBreakMark(int nPage, int nSystem, int nMeasure) const;
    // The first and last part of the system that are neither hidden nor
    // accompaniment parts; FALSE without two different ones.
    BOOL GetShownPartRange(int nPage, int nSystem, int* pFirst, int* pLast, BOOL bWithHidden);
    // The system bracket from part A to part B at x (view; INT_MIN: A's staff start).
    void DrawBracketBetween(int nPage, int nSystem, int nFirst, int nLast, int nType, int x);
    // One part's bar line of a side at x (view) over its staves.
    void DrawPartBar(int nPage, int nSystem, int nPart, int nType, int x);
    // The clef and key signature that open a staff line at x (view).
    void DrawStaffHeader(int nPage, int nSystem, int nPart, int nMeasure, int x, BOOL bPartHeader);
    // Whether the part's first measure sets a family itself (a symbol of it
    // left of the measure origin).
    BOOL HasExplicitSymbol(int nPage, int nSystem, int nPart, int nFirstKind, int nLastKind, int nStaff);
    // Page coordinates (64-bit) to the view, clamped; FALSE outside the range.
    BOOL ToView(int nPage, LONGLONG x, LONGLONG y, POINT* pPoint) const;
    // The window top and height in absolute dots of the page space.
    void GetWindowDots(CDC* pDC, LONGLONG* pTop, LONGLONG* pHeight);
    // Device scroll target of an absolute point; a scroll to it between the
    // hooks. FALSE when nothing moves.
    BOOL ScrollToTarget(CDC* pDC, int x, int y, POINT* pMoved);
    // Reads the end mark and the break marks from the document.
    void ReadEndMark();
    // How a page object of the type and id is drawn in the pass now running:
    // without bCheckHidden, and when no measure anchors it, as it is; when a
    // measure of a hidden part anchors it, only in the hidden pass, grey;
    // when a measure of a shown part does, only in the normal pass.
    enum { kObjectSkipped = 0, kObjectNormal = 1, kObjectHidden = 2 };
    int GetAnchoredObjectPass(int nPage, int nType, int nId, BOOL bCheckHidden);

    // Painting state.
    int m_nSavedDC = -1;
    BOOL m_bImmediateUpdate = TRUE;
    int m_nDrawFlags = QVD_KEEPFONTS;
    // Made in WM_CREATE when the view has none yet (a test may give its own).
    std::unique_ptr<CDrawSwitcher> m_pDrawSwitcher;
    BOOL m_bBackgroundWanted = TRUE;
    BOOL m_bPartialPaint = TRUE;
    BOOL m_bActivationPaint = FALSE;
    BOOL m_bClickActivated = FALSE;

    // Page and staff metrics (RefreshView).
    int m_nDefaultStaffHeight = 0;
    int m_nStaffStep = 0;
    int m_nCurrentPage = -1;
    int m_nPageLimit = 0;
    int m_nPageCount = 0;
    int m_nLastPage = 0;
    int m_nShownPages = 0;
    int m_nPageWidth = 0;
    int m_nPageHeight = 0;
    int m_nDevStaffHeight = 0;
    int m_nDevStaffStep = 0;
    POINT m_ptLayoutHint{0, 0};

    // End mark and break marks, as last read.
    BOOL m_bEndMark = FALSE;
    int m_nEndMarkPage = 0;
    int m_nEndMarkSystem = 0;
    int m_nEndMarkMeasure = 0;
    CUIntArray m_arBreakPages;
    CUIntArray m_arBreakSystems;
    CUIntArray m_arBreakMeasures;
    BOOL m_bBreakMarks = FALSE;

    COLORREF m_crBackground = 0xFFFFFF;
    // The DC while OnDraw runs, else NULL.
    CDC* m_pCurrentDC = nullptr;
    COLORREF m_crKeep = 0x00FF00;
    BOOL m_bGreyInactive = FALSE;
    BOOL m_bEndMarksHidden = FALSE;

    // Key bindings by command: key (-1 none), Ctrl and Shift wanted, enabled.
    int m_anKey[kKeyCommands];
    BOOL m_abCtrl[kKeyCommands];
    BOOL m_abShift[kKeyCommands];
    BOOL m_abKeyEnabled[kKeyCommands];

    // Scroll anchor of ScrollToLocation: part (-1 none) and offset of the
    // window top from that part's measure origin, dots.
    int m_nAnchorPart = -1;
    int m_nAnchorOffset = 0;

    // Printing: TRUE only while a page is printed; the part chosen for part
    // printing and the part drawn alone (-1 none).
    BOOL m_bPrinting = FALSE;
    BOOL m_bPreview = FALSE;
    int m_nPrintPart = -1;
    int m_nDrawnPart = -1;

    int m_anUsedChannels[16] = {};
    BOOL m_bNoteNames = FALSE;
    BOOL m_bMovableDo = FALSE;
    BOOL m_bGrandStaffNoteNames = FALSE;
    BOOL m_bLargeNoteNames = FALSE;
    BOOL m_bMeasureNumbers = FALSE;
    BOOL m_bHideHiddenItems = TRUE;
    COLORREF m_crHiddenItem = 0xEFEFEF;
    BOOL m_bHiddenPass = FALSE;
    BOOL m_bUseGdiPlus = TRUE;
    int m_nAlignment = FENDREL_ALIGN_RIGHT | FENDREL_ALIGN_TOP;

    // Accompaniment parts: the fills of the three boxes of a measure
    // (0xFFFFFF: none), the colours of style names, variation names, chords
    // and frames, and the chord font height last used. Nothing here changes
    // them; a derived view may.
    COLORREF m_crAcmpFill[3] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF};
    COLORREF m_crAcmpStyle = 0;
    COLORREF m_crAcmpVariation = 0;
    COLORREF m_crAcmpChord = 0;
    COLORREF m_crAcmpFrame = 0;
    int m_nAcmpFontHeight = 0;

    // The pictures' shared palette, its LOGPALETTE and the palette it
    // replaced in the DC.
    std::unique_ptr<CPalette> m_pBitmapPalette;
    std::vector<BYTE> m_logPalette;
    CPalette* m_pOldPalette = nullptr;

    // ---- Symbols, beams and spanning symbols --------------------------------
    // A flagged note waiting for the note that closes its beam group.
    struct PendingBeamNote {
        int nGroup;       // option byte 7
        SHORT x, y;       // view
        int nHeadStyle;
        int nStemDown;
        WORD wStemLength; // option bytes 6 and 5
        BYTE byBeams;     // option byte 8
        BYTE byHeadShift; // the decoded flag code
    };
    // One piece of a spanning symbol that crosses systems, in page
    // coordinates of its page.
    struct SpanPiece {
        int nPage, nSystem, nKind;
        COLORREF crColor;
        int x1, y1, x2, y2;
        int nPiece; // 0 whole, 1 start, 2 middle, 3 end
        int nExtra1, nExtra2;
    };
    // Empties both beam queues: a group whose closing note never came must
    // not join a later group of the same number.
    void ClearPendingBeams();
    // Appends the note; when its beam byte's low nibble is 0 it closes its
    // group: the group's notes go to pBeam and are drawn.
    void QueueBeamNote(BOOL bSmall, const PendingBeamNote& note, CBeamData* pBeam);
    // The notes of DrawStemlessNote to DrawSmallFlaggedNote: the decoded
    // attributes, dots, ledger lines, and the beam queue for a beamed one.
    void DrawNoteOf(BOOL bSmall, int nKind, const POINT* pPos, const BYTE* pOption, int nStaffTop, BOOL bLedger,
                    CBeamData* pBeam, int nLetter);
    // The note's letter (syllable) on its head while note names are shown.
    int GetNoteLetter(int nPage, int nSystem, int nPart, int nMeasure, int nIndex);
    // The symbol's measure carries a break mark.
    BOOL CarriesBreakMark(int nPage, int nSystem, int nMeasure) const;
    // A symbol's y (from its measure origin) moved from the start part's
    // grand staff to the same part of another system.
    int MoveToSystem(int y, int nPage, int nSystem, int nPart, int nToPage, int nToSystem, int nToPart);
    // The x of the staff's right end of a part, on its page.
    int GetStaffRightEnd(int nPage, int nSystem, int nPart);
    // Draws a symbol of kinds 117-134 whose end lies in its own system; FALSE
    // when the end is elsewhere (DrawSpanningSymbol queues it) or the kind
    // has no drawing.
    BOOL DrawSpanInSystem(int nKind, const int* pPath, int nIndex, const POINT* pPos, const BYTE* pOption,
                          POINT origin);
    // The pending beam queues of normal and of small notes, and the pieces
    // of spanning symbols that cross systems.
    std::vector<PendingBeamNote> m_arPendingBeams;
    std::vector<PendingBeamNote> m_arPendingSmallBeams;
    std::vector<SpanPiece> m_arSpanPieces;
    // The page whose pieces DrawPendingSpanLines draws now (-1 none): volta
    // pieces look for their fellows there.
    int m_nSpanLinePage = -1;

    DECLARE_MESSAGE_MAP()
};
