// Dialog boxes and their controls, headless like the rest of the window
// system.
//
// A dialog is made from a template described in code (plat::DialogTemplate,
// registered under its resource id): the dialog window of the layer's dialog
// class and one child window per control, of the layer's control classes
// "Button", "Edit", "Static" and "ListBox". Controls keep their state (check
// state, text, items, selection) and answer the platform's control messages
// (BM_*, EM_*, LB_*); a click, a double click or a changed selection is
// reported to the dialog as WM_COMMAND with the control's id, notification
// code and window, as on the platform. Nothing is drawn for the controls:
// tests read what a dialog shows through the control messages (or the
// wrappers below) and drive it by the same means a user has (BM_CLICK, mouse
// messages, keys), or with the helpers of plat::test.
//
// CDialog runs a dialog modally (DoModal: the owner is disabled and a message
// loop runs until EndDialog) or modelessly (Create). The modal loop has no
// user to wait for in tests: when its queue is empty it asks the test's modal
// driver (plat::test::SetModalDriver) to act, and without one the dialog is
// cancelled. Host programs without a driver wait for messages as the
// platform does.
//
// Dialogs and controls belong to the user-interface thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "plat/msgbox.h"
#include "plat/wnd.h"

using INT_PTR = intptr_t;

// Messages of dialogs and owner-drawn controls.
inline constexpr UINT WM_DRAWITEM = 0x002B;
inline constexpr UINT WM_MEASUREITEM = 0x002C;
inline constexpr UINT WM_NEXTDLGCTL = 0x0028;
// Sent to a modal dialog each time its loop runs out of messages.
inline constexpr UINT WM_KICKIDLE = 0x036A;

// Dialog styles.
inline constexpr DWORD DS_SETFONT = 0x40;
inline constexpr DWORD DS_MODALFRAME = 0x80;
inline constexpr DWORD DS_CENTER = 0x0800;

// Buttons.
inline constexpr DWORD BS_PUSHBUTTON = 0x0;
inline constexpr DWORD BS_DEFPUSHBUTTON = 0x1;
inline constexpr DWORD BS_CHECKBOX = 0x2;
inline constexpr DWORD BS_AUTOCHECKBOX = 0x3;
inline constexpr DWORD BS_RADIOBUTTON = 0x4;
inline constexpr DWORD BS_GROUPBOX = 0x7;
inline constexpr DWORD BS_AUTORADIOBUTTON = 0x9;
inline constexpr DWORD BS_OWNERDRAW = 0xB;
inline constexpr DWORD BS_TYPEMASK = 0xF;
inline constexpr DWORD BS_PUSHLIKE = 0x1000;
inline constexpr UINT BM_GETCHECK = 0x00F0;
inline constexpr UINT BM_SETCHECK = 0x00F1;
inline constexpr UINT BM_GETSTATE = 0x00F2;
inline constexpr UINT BM_SETSTATE = 0x00F3;
inline constexpr UINT BM_CLICK = 0x00F5;
inline constexpr int BST_UNCHECKED = 0;
inline constexpr int BST_CHECKED = 1;
inline constexpr WORD BN_CLICKED = 0;
inline constexpr WORD BN_DOUBLECLICKED = 5;

// Edits.
inline constexpr DWORD ES_MULTILINE = 0x0004;
inline constexpr DWORD ES_AUTOVSCROLL = 0x0040;
inline constexpr DWORD ES_AUTOHSCROLL = 0x0080;
inline constexpr DWORD ES_READONLY = 0x0800;
inline constexpr DWORD ES_WANTRETURN = 0x1000;
inline constexpr UINT EM_SETSEL = 0x00B1;
inline constexpr UINT EM_REPLACESEL = 0x00C2;
inline constexpr UINT EM_SETREADONLY = 0x00CF;
inline constexpr WORD EN_CHANGE = 0x0300;

// Static texts.
inline constexpr DWORD SS_LEFT = 0x0;

// List boxes. Items keep a text (LBS_HASSTRINGS, or any list that is not
// owner-drawn) and a data value.
inline constexpr DWORD LBS_NOTIFY = 0x0001;
inline constexpr DWORD LBS_OWNERDRAWFIXED = 0x0010;
inline constexpr DWORD LBS_HASSTRINGS = 0x0040;
inline constexpr DWORD LBS_NOINTEGRALHEIGHT = 0x0100;
inline constexpr UINT LB_ADDSTRING = 0x0180;
inline constexpr UINT LB_INSERTSTRING = 0x0181;
inline constexpr UINT LB_DELETESTRING = 0x0182;
inline constexpr UINT LB_RESETCONTENT = 0x0184;
inline constexpr UINT LB_SETCURSEL = 0x0186;
inline constexpr UINT LB_GETCURSEL = 0x0188;
inline constexpr UINT LB_GETTEXT = 0x0189;
inline constexpr UINT LB_GETTEXTLEN = 0x018A;
inline constexpr UINT LB_GETCOUNT = 0x018B;
inline constexpr UINT LB_GETTOPINDEX = 0x018E;
inline constexpr UINT LB_GETITEMDATA = 0x0199;
inline constexpr UINT LB_SETITEMDATA = 0x019A;
inline constexpr UINT LB_SETITEMHEIGHT = 0x01A0;
inline constexpr UINT LB_GETITEMHEIGHT = 0x01A1;
inline constexpr LRESULT LB_ERR = -1;
inline constexpr WORD LBN_SELCHANGE = 1;
inline constexpr WORD LBN_DBLCLK = 2;

// Owner-drawn controls.
inline constexpr UINT ODT_LISTBOX = 2;
inline constexpr UINT ODT_BUTTON = 4;
inline constexpr UINT ODA_DRAWENTIRE = 1;
inline constexpr UINT ODS_SELECTED = 1;

// lParam of WM_MEASUREITEM and WM_DRAWITEM. In memory only.
struct MEASUREITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    UINT itemWidth;
    UINT itemHeight;
    ULONG_PTR itemData;
};
using LPMEASUREITEMSTRUCT = MEASUREITEMSTRUCT*;

struct DRAWITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    UINT itemAction;
    UINT itemState;
    HWND hwndItem;
    HDC hDC;
    RECT rcItem;
    ULONG_PTR itemData;
};
using LPDRAWITEMSTRUCT = DRAWITEMSTRUCT*;

// The layer's control classes.
inline constexpr char WC_BUTTON[] = "Button";
inline constexpr char WC_EDIT[] = "Edit";
inline constexpr char WC_STATIC[] = "Static";
inline constexpr char WC_LISTBOX[] = "ListBox";

// Dialog helpers of the platform, on any dialog (or window with children).
BOOL SetDlgItemText(HWND hDlg, int nIDDlgItem, LPCSTR lpString);
UINT GetDlgItemText(HWND hDlg, int nIDDlgItem, LPSTR lpString, int cchMax);
BOOL SetDlgItemInt(HWND hDlg, int nIDDlgItem, UINT uValue, BOOL bSigned);
// The text as a number; *lpTranslated FALSE when it is none.
UINT GetDlgItemInt(HWND hDlg, int nIDDlgItem, BOOL* lpTranslated, BOOL bSigned);
LRESULT SendDlgItemMessage(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam, LPARAM lParam);
BOOL CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck);
UINT IsDlgButtonChecked(HWND hDlg, int nIDButton);
// Checks nIDCheckButton and unchecks the other buttons of first..last.
BOOL CheckRadioButton(HWND hDlg, int nIDFirstButton, int nIDLastButton, int nIDCheckButton);
// Ends a modal dialog with nResult once its handler returns; hides a
// modeless one. FALSE for a window that is no dialog.
BOOL EndDialog(HWND hDlg, INT_PTR nResult);
// Enter (the default button, IDOK) and Escape (IDCANCEL) for a key message
// meant for the dialog or one of its controls; TRUE when it was the
// dialog's.
BOOL IsDialogMessage(HWND hDlg, LPMSG lpMsg);

namespace plat {

// One control of a template. Positions and sizes are in dialog units.
struct DialogItem {
    LPCSTR lpszClass; // WC_BUTTON, WC_EDIT, WC_STATIC, WC_LISTBOX
    std::string text; // CP932
    int nID;
    DWORD dwStyle; // WS_VISIBLE and WS_TABSTOP as the item wants; WS_CHILD is added
    short x, y, cx, cy;
};

// A dialog template, as the resource compiler would have laid it out.
struct DialogTemplate {
    UINT nID = 0;
    std::string caption; // CP932
    DWORD dwStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    short x = 0, y = 0, cx = 0, cy = 0; // dialog units
    std::string fontFace;                // CP932; "" for the system font
    WORD wPointSize = 8;
    std::vector<DialogItem> items;
};

// A dialog unit: 1/4 of the font's average character width horizontally and
// 1/8 of its height vertically. The layer takes the platform's figures for
// an 8-point font (6 by 13 pixels) whatever the face.
RECT DialogUnitsToPixels(short x, short y, short cx, short cy);

// Registers (or replaces) the template of its id, process-wide.
void RegisterDialogTemplate(const DialogTemplate& tmpl);
// NULL for an id without one.
const DialogTemplate* FindDialogTemplate(UINT nID);

namespace test {

// Called with the dialog each time a modal loop has no message left. It acts
// as the user would (clicks, keys, advancing the test clock) and answers
// TRUE to go on, FALSE to cancel the dialog (IDCANCEL). Reset before every
// test to none, which cancels at once.
using ModalDriver = std::function<BOOL(HWND hDlg)>;
void SetModalDriver(ModalDriver driver);

// A click of the control nID of hDlg (BM_CLICK); FALSE when there is no such
// enabled button.
BOOL ClickButton(HWND hDlg, int nID);
// A double click on item nIndex of a list box (it becomes the selection and
// the dialog gets LBN_DBLCLK when the list notifies). FALSE for no item.
BOOL DoubleClickListItem(HWND hList, int nIndex);
// The texts of a list box's items, in order.
std::vector<std::string> ListItems(HWND hList);
// A control's text.
std::string ItemText(HWND hDlg, int nID);

} // namespace test
} // namespace plat

// ---- the class library's dialog and control objects ---------------------------

class CDialog;

// Data exchange between a dialog's members and its controls (DoDataExchange).
class CDataExchange {
public:
    CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate) : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}
    // The control of the id; a missing control fails the exchange (Fail).
    HWND PrepareCtrl(int nIDC);
    // Marks the exchange failed; UpdateData answers FALSE.
    void Fail() { m_bFailed = TRUE; }

    BOOL m_bSaveAndValidate; // TRUE: controls to members
    CWnd* m_pDlgWnd;
    BOOL m_bFailed = FALSE;
};

void DDX_Check(CDataExchange* pDX, int nIDC, int& value);
// value: the index of the checked radio of the group that starts at nIDC
// (-1 none).
void DDX_Radio(CDataExchange* pDX, int nIDC, int& value);
void DDX_Text(CDataExchange* pDX, int nIDC, CString& value);
// A number that does not read as one fails the exchange.
void DDX_Text(CDataExchange* pDX, int nIDC, int& value);
void DDX_LBIndex(CDataExchange* pDX, int nIDC, int& index);

class CDialog : public CWnd {
    DECLARE_DYNAMIC(CDialog)
public:
    CDialog();
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    ~CDialog() override;

    using CWnd::Create;
    // A modeless dialog from the template; pParentWnd NULL: owned by none.
    // FALSE when the template is missing or a window cannot be made.
    virtual BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    // Runs the dialog modally: IDOK, IDCANCEL or what EndDialog was given;
    // -1 when it cannot be made.
    virtual INT_PTR DoModal();
    // Ends a modal dialog once the current handler returns; hides a
    // modeless one (whose owner destroys it).
    void EndDialog(int nResult);

    // WM_INITDIALOG: after the controls exist. UpdateData(FALSE); TRUE.
    virtual BOOL OnInitDialog();
    // IDOK: UpdateData(TRUE), then EndDialog(IDOK) when it succeeded.
    virtual void OnOK();
    // IDCANCEL: EndDialog(IDCANCEL).
    virtual void OnCancel();
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);
    virtual void DoDataExchange(CDataExchange* pDX);
    // Each message of the modal loop before it is dispatched; TRUE takes it.
    // Here IsDialogMessage.
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    // WM_KICKIDLE: the modal loop ran out of messages.
    virtual void OnKickIdle() {}

    BOOL IsModal() const { return m_bModal; }
    UINT GetTemplateID() const { return m_nIDTemplate; }

    // The dialog helpers on this dialog.
    void CheckDlgButton(int nIDButton, UINT nCheck) { ::CheckDlgButton(m_hWnd, nIDButton, nCheck); }
    UINT IsDlgButtonChecked(int nIDButton) const { return ::IsDlgButtonChecked(m_hWnd, nIDButton); }
    void CheckRadioButton(int nIDFirst, int nIDLast, int nIDCheck) { ::CheckRadioButton(m_hWnd, nIDFirst, nIDLast, nIDCheck); }
    void SetDlgItemText(int nID, LPCSTR lpszString) { ::SetDlgItemText(m_hWnd, nID, lpszString); }
    int GetDlgItemText(int nID, CString& rString) const;
    LRESULT SendDlgItemMessage(int nID, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const
    {
        return ::SendDlgItemMessage(m_hWnd, nID, message, wParam, lParam);
    }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    // Makes the dialog window and its controls from the template, then sends
    // WM_INITDIALOG. FALSE when anything is missing.
    BOOL CreateFromTemplate(UINT nIDTemplate, HWND hWndOwner);

    UINT m_nIDTemplate = 0;
    CWnd* m_pParentWnd = nullptr;
    BOOL m_bModal = FALSE;
    BOOL m_bEnded = FALSE;
    INT_PTR m_nModalResult = -1;

    DECLARE_MESSAGE_MAP()
};

// Control objects over the layer's controls: attach one to a control
// (Attach, and Detach before it goes); each call is the control message.
class CButton : public CWnd {
public:
    int GetCheck() const { return int(SendMessage(BM_GETCHECK)); }
    void SetCheck(int nCheck) { SendMessage(BM_SETCHECK, WPARAM(nCheck)); }
};

class CEdit : public CWnd {
public:
    void SetReadOnly(BOOL bReadOnly = TRUE) { SendMessage(EM_SETREADONLY, WPARAM(bReadOnly)); }
    void SetSel(int nStart, int nEnd) { SendMessage(EM_SETSEL, WPARAM(nStart), LPARAM(nEnd)); }
    void ReplaceSel(LPCSTR lpszNewText) { SendMessage(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(lpszNewText)); }
};

class CListBox : public CWnd {
public:
    int AddString(LPCSTR lpszItem) { return int(SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(lpszItem))); }
    int DeleteString(UINT nIndex) { return int(SendMessage(LB_DELETESTRING, nIndex)); }
    void ResetContent() { SendMessage(LB_RESETCONTENT); }
    int GetCount() const { return int(SendMessage(LB_GETCOUNT)); }
    int GetCurSel() const { return int(SendMessage(LB_GETCURSEL)); }
    int SetCurSel(int nSelect) { return int(SendMessage(LB_SETCURSEL, WPARAM(nSelect))); }
    DWORD_PTR GetItemData(int nIndex) const { return DWORD_PTR(SendMessage(LB_GETITEMDATA, WPARAM(nIndex))); }
    int SetItemData(int nIndex, DWORD_PTR dwItemData)
    {
        return int(SendMessage(LB_SETITEMDATA, WPARAM(nIndex), LPARAM(dwItemData)));
    }
    int GetText(int nIndex, CString& rString) const;
    int SetItemHeight(int nIndex, UINT cyItemHeight)
    {
        return int(SendMessage(LB_SETITEMHEIGHT, WPARAM(nIndex), LPARAM(cyItemHeight)));
    }
    int GetItemHeight(int nIndex) const { return int(SendMessage(LB_GETITEMHEIGHT, WPARAM(nIndex))); }
};

// Command entries of control notifications: void memberFxn()
#define ON_CONTROL(wNotifyCode, id, memberFxn) \
    {WM_COMMAND, UINT(wNotifyCode), UINT(id), UINT(id), &::plat::afx::Cmd_v<ThisClass, &ThisClass::memberFxn>},
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_LBN_DBLCLK(id, memberFxn) ON_CONTROL(LBN_DBLCLK, id, memberFxn)
#define ON_LBN_SELCHANGE(id, memberFxn) ON_CONTROL(LBN_SELCHANGE, id, memberFxn)
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(EN_CHANGE, id, memberFxn)
// void memberFxn(int nIDCtl, LPMEASUREITEMSTRUCT) / (int nIDCtl, LPDRAWITEMSTRUCT)
#define ON_WM_MEASUREITEM() \
    {WM_MEASUREITEM, 0, 0, 0, &::plat::afx::Sig_measure<ThisClass, &ThisClass::OnMeasureItem>},
#define ON_WM_DRAWITEM() {WM_DRAWITEM, 0, 0, 0, &::plat::afx::Sig_draw<ThisClass, &ThisClass::OnDrawItem>},

namespace plat::afx {
template <class T, auto pmf>
LRESULT Sig_measure(CCmdTarget* p, UINT, WPARAM w, LPARAM l)
{
    void (T::*f)(int, LPMEASUREITEMSTRUCT) = pmf;
    (static_cast<T*>(p)->*f)(int(w), reinterpret_cast<LPMEASUREITEMSTRUCT>(l));
    return TRUE;
}
template <class T, auto pmf>
LRESULT Sig_draw(CCmdTarget* p, UINT, WPARAM w, LPARAM l)
{
    void (T::*f)(int, LPDRAWITEMSTRUCT) = pmf;
    (static_cast<T*>(p)->*f)(int(w), reinterpret_cast<LPDRAWITEMSTRUCT>(l));
    return TRUE;
}
} // namespace plat::afx
