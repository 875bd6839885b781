/*
 * Builds dialogs from registered templates and supplies the window procedures of the controls
 * inside them. Both the modeless and the modal path go through CreateFromTemplate, which makes the
 * frame, then the children, then sends WM_INITDIALOG, so a template has to be registered first.
 * Check marks, list items and selections live in one map keyed by window handle, while text stays
 * with the window itself. User actions change that state and then reach the parent as WM_COMMAND,
 * and UpdateData moves values between controls and members through the DDX functions. In test mode
 * a driver callback takes the user's place in the modal loop.
 */
#include "plat/dialog.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <strings.h>
#include <unordered_map>

#include "plat/testhooks.h"

namespace {

constexpr char kDialogClass[] = "PlatDialog";

// What a control holds beyond its window text.
struct ControlState {
    int nCheck = BST_UNCHECKED;
    bool bPressed = false;
    struct Item {
        std::string text;
        ULONG_PTR data = 0;
    };
    std::vector<Item> items;
    // An index into items, or -1 for no selection. Inserting and deleting shift it so that it
    // stays on the same item.
    int nCurSel = -1;
    // The list box click handler divides by this, so it must stay positive; both places that
    // change it accept 1 to 255 only.
    int nItemHeight = 13;
};

// UI thread only, like the controls themselves.
std::unordered_map<HWND, ControlState>& States()
{
    static std::unordered_map<HWND, ControlState> states;
    return states;
}

// The entry appears with its defaults on first use, so controls need no set-up step. A reference
// stays valid while other controls gain entries, which ClickButton relies on, but not after this
// control's own entry is erased.
ControlState& StateOf(HWND h) { return States()[h]; }

std::map<UINT, plat::DialogTemplate>& Templates()
{
    static std::map<UINT, plat::DialogTemplate> templates;
    return templates;
}

plat::test::ModalDriver g_driver;
// Set by the tests' reset: a modal loop without messages then asks the
// driver instead of waiting for a user who is not there.
bool g_bTestMode = false;

// Also switches test mode on, and nothing here switches it off again. Registered templates survive
// the reset.
void ResetDialogs()
{
    g_driver = nullptr;
    g_bTestMode = true;
    // The window reset drops controls without messages.
    States().clear();
}
// The comma expression registers the hook during static initialisation and then yields true; the
// variable exists only for that effect.
[[maybe_unused]] const bool g_resetAdded = (plat::test::AddResetHook(&ResetDialogs), true);

DWORD StyleOf(HWND h) { return DWORD(GetWindowLong(h, GWL_STYLE)); }

// SendMessage returns after the parent has handled the command, and its handler may change or
// destroy the control. Update the control's state before calling this, and use no ControlState
// reference afterwards.
void Notify(HWND hCtl, WORD wCode)
{
    HWND parent = GetParent(hCtl);
    if (parent)
        SendMessage(parent, WM_COMMAND, MAKEWPARAM(WORD(GetDlgCtrlID(hCtl)), wCode), reinterpret_cast<LPARAM>(hCtl));
}

// The controls of h's group: from the nearest WS_GROUP at or before it up
// to the next WS_GROUP.
std::vector<HWND> GroupOf(HWND h)
{
    // Without a WS_GROUP on the way back, the group starts at the first sibling.
    HWND first = h;
    while (!(StyleOf(first) & WS_GROUP)) {
        HWND prev = GetWindow(first, GW_HWNDPREV);
        if (!prev)
            break;
        first = prev;
    }
    std::vector<HWND> group{first};
    // With siblings A (WS_GROUP), B, C and D (WS_GROUP), asking for C walks back to A and then
    // collects A, B and C; D starts the next group.
    for (HWND next = GetWindow(first, GW_HWNDNEXT); next && !(StyleOf(next) & WS_GROUP);
         next = GetWindow(next, GW_HWNDNEXT))
        group.push_back(next);
    return group;
}

bool IsClass(HWND h, const char* name)
{
    char cls[32];
    return GetClassName(h, cls, sizeof cls) > 0 && strcasecmp(cls, name) == 0;
}

// Only the two automatic types change their own mark; for other types the parent decides what a
// click means. The mark is set before the notification, so a handler that asks with BM_GETCHECK
// sees the new value.
void ClickButton(HWND h)
{
    const DWORD type = StyleOf(h) & BS_TYPEMASK;
    ControlState& st = StateOf(h);
    if (type == BS_AUTOCHECKBOX) {
        // Whatever is not BST_CHECKED becomes checked, an indeterminate mark included.
        st.nCheck = st.nCheck == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
    } else if (type == BS_AUTORADIOBUTTON) {
        // A group may also hold labels or other button types, so just the automatic radio buttons
        // in it are cleared.
        for (HWND other : GroupOf(h))
            if (other != h && IsClass(other, WC_BUTTON) && (StyleOf(other) & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
                StateOf(other).nCheck = BST_UNCHECKED;
        st.nCheck = BST_CHECKED;
    }
    Notify(h, BN_CLICKED);
}

LRESULT CALLBACK ButtonProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    switch (m) {
    case BM_GETCHECK: return StateOf(h).nCheck;
    case BM_SETCHECK: {
        // Push buttons and group boxes have no mark to set, so the request is dropped for them and
        // BM_GETCHECK keeps giving BST_UNCHECKED.
        const DWORD type = StyleOf(h) & BS_TYPEMASK;
        if (type != BS_PUSHBUTTON && type != BS_DEFPUSHBUTTON && type != BS_GROUPBOX)
            StateOf(h).nCheck = int(w);
        return 0;
    }
    // The mark sits in the low bits and the pressed flag adds 4, so a checked button that is held
    // down gives 5.
    case BM_GETSTATE: return StateOf(h).nCheck | (StateOf(h).bPressed ? 4 : 0);
    case BM_SETSTATE: StateOf(h).bPressed = w != 0; return 0;
    case BM_CLICK:
        // A sent message reaches a disabled window too, so the enabled test has to be made here.
        if (IsWindowEnabled(h))
            ClickButton(h);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        StateOf(h).bPressed = true;
        // With the capture held, the button-up arrives here even if the pointer has left the
        // control, and the press can be ended.
        SetCapture(h);
        return 0;
    case WM_LBUTTONUP: {
        ControlState& st = StateOf(h);
        // A release without a press that began on this button is no click.
        if (!st.bPressed)
            return 0;
        // The press and the capture are given up before ClickButton, because the parent's handler
        // may open another dialog or destroy this button.
        st.bPressed = false;
        if (GetCapture() == h)
            ReleaseCapture();
        RECT rc;
        GetClientRect(h, &rc);
        // The coordinates are read as signed: under capture the pointer may be left of or above
        // the button. Releasing outside the client area cancels the click; the right and bottom
        // edges already count as outside.
        const int x = GET_X_LPARAM(l), y = GET_Y_LPARAM(l);
        if (x >= rc.left && x < rc.right && y >= rc.top && y < rc.bottom)
            ClickButton(h);
        return 0;
    }
    case WM_KEYDOWN:
        if (w == WPARAM(VK_SPACE)) {
            // The space bar clicks on key-down at once, without passing through the pressed state.
            ClickButton(h);
            return 0;
        }
        break;
    // The system can give the same handle to a later window, which would otherwise start with this
    // control's state.
    case WM_NCDESTROY: States().erase(h); break;
    default: break;
    }
    return DefWindowProc(h, m, w, l);
}

// The text is kept as the window text, not in ControlState. Each edit reads the whole text,
// changes its end and writes it back with SetWindowText, which comes back as WM_SETTEXT and sends
// EN_CHANGE, so typing and program changes notify alike.
LRESULT CALLBACK EditProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    switch (m) {
    case WM_SETTEXT: {
        // The default procedure stores the text first, so an EN_CHANGE handler reads the new one.
        const LRESULT r = DefWindowProc(h, m, w, l);
        Notify(h, EN_CHANGE);
        return r;
    }
    case EM_SETREADONLY: {
        const DWORD style = StyleOf(h);
        // The style bit is the only record of the read-only state. WM_CHAR tests it; setting the
        // text from the program still works.
        SetWindowLong(h, GWL_STYLE, LONG(w ? (style | ES_READONLY) : (style & ~ES_READONLY)));
        return TRUE;
    }
    case EM_SETSEL: return 0; // the caret stays at the end
    case EM_REPLACESEL: {
        // Inserted at the end, where the caret is.
        const char* add = reinterpret_cast<const char*>(l);
        if (!add)
            return 0;
        // One byte more than the length makes room for the terminator, and the resize drops it
        // again: "abc" needs 4 bytes and ends as 3.
        std::string text(size_t(GetWindowTextLength(h)) + 1, '\0');
        text.resize(size_t(GetWindowText(h, text.data(), int(text.size()))));
        text += add;
        SetWindowText(h, text.c_str());
        return 0;
    }
    case WM_CHAR: {
        if (StyleOf(h) & ES_READONLY)
            return 0;
        std::string text(size_t(GetWindowTextLength(h)) + 1, '\0');
        text.resize(size_t(GetWindowText(h, text.data(), int(text.size()))));
        if (w == WPARAM(VK_BACK)) {
            if (!text.empty())
                text.pop_back();
        } else if (w >= 0x20 || (w == '\r' && (StyleOf(h) & ES_MULTILINE))) {
            text += char(w);
        } else {
            // Other control characters, and a carriage return in a single-line control, leave the
            // text alone and send no EN_CHANGE.
            return 0;
        }
        SetWindowText(h, text.c_str());
        return 0;
    }
    default: break;
    }
    return DefWindowProc(h, m, w, l);
}

// An owner-drawn list without LBS_HASSTRINGS receives a plain value where other lists receive a
// string pointer. Reading that value as a pointer would crash, so adding items asks here first.
bool StoresStrings(HWND h)
{
    const DWORD style = StyleOf(h);
    return !(style & LBS_OWNERDRAWFIXED) || (style & LBS_HASSTRINGS);
}

void Repaint(HWND h) { InvalidateRect(h, nullptr, TRUE); }

LRESULT CALLBACK ListBoxProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    switch (m) {
    case WM_CREATE: {
        ControlState& st = StateOf(h);
        if (StyleOf(h) & LBS_OWNERDRAWFIXED) {
            // The parent is offered the default height and may overwrite it before SendMessage
            // returns. In a template dialog this happens while the children are being made, before
            // WM_INITDIALOG.
            MEASUREITEMSTRUCT mis{ODT_LISTBOX, UINT(GetDlgCtrlID(h)), 0, 0, UINT(st.nItemHeight), 0};
            if (HWND parent = GetParent(h))
                SendMessage(parent, WM_MEASUREITEM, WPARAM(mis.CtlID), reinterpret_cast<LPARAM>(&mis));
            // An answer outside 1 to 255 is ignored and the default height stays.
            if (mis.itemHeight > 0 && mis.itemHeight < 256)
                st.nItemHeight = int(mis.itemHeight);
        }
        break;
    }
    case LB_ADDSTRING:
    case LB_INSERTSTRING: {
        ControlState& st = StateOf(h);
        ControlState::Item item;
        if (StoresStrings(h)) {
            if (const char* text = reinterpret_cast<const char*>(l))
                item.text = text;
        } else {
            item.data = ULONG_PTR(l);
        }
        // Adding goes to the end, and so does inserting at a negative index. An insert index equal
        // to the count is valid and also appends; a larger one is refused.
        size_t at = st.items.size();
        if (m == LB_INSERTSTRING && int(w) >= 0) {
            if (size_t(w) > st.items.size())
                return LB_ERR;
            at = size_t(w);
        }
        st.items.insert(st.items.begin() + std::ptrdiff_t(at), std::move(item));
        // Keeps the selection on the same item: with item 2 selected, inserting at 1 makes it 3,
        // while inserting at 3 leaves it at 2.
        if (st.nCurSel >= int(at))
            st.nCurSel++;
        Repaint(h);
        return LRESULT(at);
    }
    case LB_DELETESTRING: {
        ControlState& st = StateOf(h);
        // The index is unsigned here, so a -1 passed by the caller is a huge number and fails the
        // same test.
        if (w >= st.items.size())
            return LB_ERR;
        st.items.erase(st.items.begin() + std::ptrdiff_t(w));
        // Deleting the selected item leaves none selected. Deleting one above it moves the index
        // up: selection 4 becomes 3 when item 1 goes.
        if (st.nCurSel == int(w))
            st.nCurSel = -1;
        else if (st.nCurSel > int(w))
            st.nCurSel--;
        Repaint(h);
        return LRESULT(st.items.size());
    }
    case LB_RESETCONTENT: {
        ControlState& st = StateOf(h);
        st.items.clear();
        st.nCurSel = -1;
        Repaint(h);
        return 0;
    }
    case LB_GETCOUNT: return LRESULT(StateOf(h).items.size());
    case LB_SETCURSEL: {
        ControlState& st = StateOf(h);
        const int n = int(w);
        // Each index out of range clears the selection, but only -1 counts as a request to do so
        // and returns 0. Selecting by message sends no LBN_SELCHANGE; that is kept for mouse
        // clicks.
        if (n < 0 || size_t(n) >= st.items.size()) {
            st.nCurSel = -1;
            return n == -1 ? 0 : LB_ERR;
        }
        st.nCurSel = n;
        Repaint(h);
        return n;
    }
    // With nothing selected this is -1, the same value as LB_ERR.
    case LB_GETCURSEL: return StateOf(h).nCurSel;
    case LB_GETTEXTLEN: {
        const ControlState& st = StateOf(h);
        return w < st.items.size() ? LRESULT(st.items[w].text.size()) : LB_ERR;
    }
    case LB_GETTEXT: {
        // The buffer must hold LB_GETTEXTLEN + 1 bytes, as on the platform.
        const ControlState& st = StateOf(h);
        char* out = reinterpret_cast<char*>(l);
        if (w >= st.items.size() || !out)
            return LB_ERR;
        // The extra byte copies the terminator as well.
        std::memcpy(out, st.items[w].text.c_str(), st.items[w].text.size() + 1);
        return LRESULT(st.items[w].text.size());
    }
    case LB_GETITEMDATA: {
        const ControlState& st = StateOf(h);
        return w < st.items.size() ? LRESULT(st.items[w].data) : LB_ERR;
    }
    case LB_SETITEMDATA: {
        ControlState& st = StateOf(h);
        if (w >= st.items.size())
            return LB_ERR;
        st.items[w].data = ULONG_PTR(l);
        return 0;
    }
    case LB_SETITEMHEIGHT:
        if (l <= 0 || l > 255)
            return LB_ERR;
        StateOf(h).nItemHeight = int(l);
        return 0;
    case LB_GETITEMHEIGHT: return StateOf(h).nItemHeight;
    // The list does not scroll. The click handler relies on this when it counts rows from the top
    // of the client area.
    case LB_GETTOPINDEX: return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        ControlState& st = StateOf(h);
        const int y = GET_Y_LPARAM(l);
        // With 13-pixel rows, y = 30 is row 2. Negative values are caught first, because integer
        // division rounds towards zero and would turn -5 into row 0.
        const int n = y >= 0 ? y / st.nItemHeight : -1;
        if (n < 0 || size_t(n) >= st.items.size())
            return 0;
        // Remembered before the selection moves, so a click on the row already selected sends no
        // LBN_SELCHANGE.
        const bool changed = st.nCurSel != n;
        st.nCurSel = n;
        Repaint(h);
        // Without LBS_NOTIFY the selection still moves, but the parent is not told. On a double
        // click a selection change is reported before LBN_DBLCLK.
        if (StyleOf(h) & LBS_NOTIFY) {
            if (changed)
                Notify(h, LBN_SELCHANGE);
            if (m == WM_LBUTTONDBLCLK)
                Notify(h, LBN_DBLCLK);
        }
        return 0;
    }
    case WM_NCDESTROY: States().erase(h); break;
    default: break;
    }
    return DefWindowProc(h, m, w, l);
}

LRESULT CALLBACK DialogProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (m == WM_CLOSE) {
        // The close box stands for the cancel button.
        SendMessage(h, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(h, IDCANCEL)));
        // Returning here keeps DefWindowProc from destroying the window, so the dialog closes only
        // if the IDCANCEL handler ends it.
        return 0;
    }
    return DefWindowProc(h, m, w, l);
}

void EnsureClass(const char* name, WNDPROC proc, UINT style)
{
    WNDCLASS wc{};
    // A class of this name that already exists is kept, which makes it harmless to call this for
    // each new dialog.
    if (GetClassInfo(nullptr, name, &wc))
        return;
    wc.style = style;
    wc.lpfnWndProc = proc;
    // A class background may be a system colour index plus one in place of a real brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t(COLOR_BTNFACE + 1));
    wc.lpszClassName = name;
    RegisterClass(&wc);
}

void EnsureClasses()
{
    EnsureClass(kDialogClass, DialogProc, 0);
    // Only classes with CS_DBLCLKS receive WM_LBUTTONDBLCLK, which the button and list box
    // procedures handle.
    EnsureClass(WC_BUTTON, ButtonProc, CS_DBLCLKS);
    EnsureClass(WC_EDIT, EditProc, CS_DBLCLKS);
    EnsureClass(WC_STATIC, DefWindowProc, 0);
    EnsureClass(WC_LISTBOX, ListBoxProc, CS_DBLCLKS);
}

// Null for a window that has no permanent CWnd object or whose object is no CDialog.
CDialog* DialogOf(HWND hDlg) { return dynamic_cast<CDialog*>(CWnd::FromHandlePermanent(hDlg)); }

} // namespace

// ---- platform functions -----------------------------------------------------------

BOOL SetDlgItemText(HWND hDlg, int nIDDlgItem, LPCSTR lpString)
{
    HWND h = GetDlgItem(hDlg, nIDDlgItem);
    return h ? SetWindowText(h, lpString) : FALSE;
}

UINT GetDlgItemText(HWND hDlg, int nIDDlgItem, LPSTR lpString, int cchMax)
{
    HWND h = GetDlgItem(hDlg, nIDDlgItem);
    if (!h) {
        // A missing control still leaves a terminated, empty string; GetDlgItemInt parses its
        // buffer without checking the result.
        if (lpString && cchMax > 0)
            *lpString = '\0';
        return 0;
    }
    return UINT(GetWindowText(h, lpString, cchMax));
}

BOOL SetDlgItemInt(HWND hDlg, int nIDDlgItem, UINT uValue, BOOL bSigned)
{
    // The longest result, "-2147483648", takes 12 bytes with its terminator.
    char text[16];
    std::snprintf(text, sizeof text, bSigned ? "%d" : "%u", bSigned ? int(uValue) : uValue);
    return SetDlgItemText(hDlg, nIDDlgItem, text);
}

// The whole text has to be one number, with spaces allowed around it: " 42 " gives 42, while "4x"
// and an empty field give 0 with lpTranslated set to FALSE. As 0 is also a valid value, a caller
// that must tell them apart needs lpTranslated.
UINT GetDlgItemInt(HWND hDlg, int nIDDlgItem, BOOL* lpTranslated, BOOL bSigned)
{
    char text[64];
    GetDlgItemText(hDlg, nIDDlgItem, text, sizeof text);
    const char* p = text;
    while (*p == ' ')
        p++;
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(p, &end, 10);
    while (end && *end == ' ')
        end++;
    // end equals p when no digits were found, and errno catches numbers too large even for long
    // long. The wider type lets one parse serve both ranges: "4294967295" passes only as unsigned
    // and "-1" only as signed, returned as the UINT with the same bits.
    const bool ok = end != p && end && *end == '\0' && errno == 0 &&
                    (bSigned ? (v >= INT_MIN && v <= INT_MAX) : (v >= 0 && v <= UINT_MAX));
    if (lpTranslated)
        *lpTranslated = ok;
    return ok ? UINT(v) : 0;
}

LRESULT SendDlgItemMessage(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    HWND h = GetDlgItem(hDlg, nIDDlgItem);
    // A missing control also gives 0, which the caller cannot tell from a real answer of 0.
    return h ? SendMessage(h, Msg, wParam, lParam) : 0;
}

BOOL CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck)
{
    HWND h = GetDlgItem(hDlg, nIDButton);
    if (!h)
        return FALSE;
    SendMessage(h, BM_SETCHECK, uCheck, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND hDlg, int nIDButton)
{
    HWND h = GetDlgItem(hDlg, nIDButton);
    return h ? UINT(SendMessage(h, BM_GETCHECK, 0, 0)) : 0;
}

BOOL CheckRadioButton(HWND hDlg, int nIDFirstButton, int nIDLastButton, int nIDCheckButton)
{
    // Ids in the range without a control are passed over. If nIDCheckButton lies outside the
    // range, the whole range ends up unchecked.
    for (int id = nIDFirstButton; id <= nIDLastButton; id++)
        CheckDlgButton(hDlg, id, id == nIDCheckButton ? BST_CHECKED : BST_UNCHECKED);
    return TRUE;
}

BOOL EndDialog(HWND hDlg, INT_PTR nResult)
{
    CDialog* pDlg = DialogOf(hDlg);
    if (!pDlg)
        return FALSE;
    pDlg->EndDialog(int(nResult));
    return TRUE;
}

// TRUE means the message is used up and must not be dispatched. Only Return and Escape are
// translated here, into IDOK and IDCANCEL; other keys go on to the focused control.
BOOL IsDialogMessage(HWND hDlg, LPMSG lpMsg)
{
    if (!lpMsg || !hDlg || (lpMsg->hwnd != hDlg && !IsChild(hDlg, lpMsg->hwnd)))
        return FALSE;
    if (lpMsg->message != WM_KEYDOWN)
        return FALSE;
    int nID = 0;
    if (lpMsg->wParam == WPARAM(VK_RETURN)) {
        // The low style bits mean something different in each window class, so the bit counts only
        // if the window really is an edit control.
        if ((StyleOf(lpMsg->hwnd) & ES_WANTRETURN) && IsClass(lpMsg->hwnd, WC_EDIT))
            return FALSE;
        nID = IDOK;
    } else if (lpMsg->wParam == WPARAM(VK_ESCAPE)) {
        nID = IDCANCEL;
    } else {
        return FALSE;
    }
    // A disabled button swallows its key. If the dialog has no such button the command is still
    // sent, with a null handle, so OnOK and OnCancel work without buttons.
    HWND hButton = GetDlgItem(hDlg, nID);
    if (hButton && !IsWindowEnabled(hButton))
        return TRUE;
    SendMessage(hDlg, WM_COMMAND, MAKEWPARAM(WORD(nID), BN_CLICKED), reinterpret_cast<LPARAM>(hButton));
    return TRUE;
}

namespace plat {

RECT DialogUnitsToPixels(short x, short y, short cx, short cy)
{
    // Four horizontal units make 6 pixels and eight vertical ones 13, rounded towards zero. An
    // item at (7, 8) sized 40 by 16 starts at (10, 13) and ends at (70, 39), its size being
    // converted apart from its position.
    const int px = x * 6 / 4, py = y * 13 / 8;
    return RECT{px, py, px + cx * 6 / 4, py + cy * 13 / 8};
}

// A second template with the same number replaces the first in place, so a pointer from
// FindDialogTemplate then shows the new contents.
void RegisterDialogTemplate(const DialogTemplate& tmpl) { Templates()[tmpl.nID] = tmpl; }

const DialogTemplate* FindDialogTemplate(UINT nID)
{
    auto it = Templates().find(nID);
    return it != Templates().end() ? &it->second : nullptr;
}

namespace test {

void SetModalDriver(ModalDriver driver) { g_driver = std::move(driver); }

// Takes the same path as a user's click, and the parent's handlers have run by the time it
// returns. FALSE means the control is missing, disabled or no button.
BOOL ClickButton(HWND hDlg, int nID)
{
    HWND h = GetDlgItem(hDlg, nID);
    if (!h || !IsClass(h, WC_BUTTON) || !IsWindowEnabled(h))
        return FALSE;
    SendMessage(h, BM_CLICK, 0, 0);
    return TRUE;
}

BOOL DoubleClickListItem(HWND hList, int nIndex)
{
    if (!hList || !IsClass(hList, WC_LISTBOX))
        return FALSE;
    const int count = int(SendMessage(hList, LB_GETCOUNT, 0, 0));
    if (nIndex < 0 || nIndex >= count)
        return FALSE;
    const int height = int(SendMessage(hList, LB_GETITEMHEIGHT, 0, 0));
    // Aims at the middle of the row: row 2 of height 13 gives y = 32, which the list box divides
    // back to 2.
    const LPARAM at = MAKELPARAM(2, WORD(nIndex * height + height / 2));
    // The order of a real double click: the first press selects the row and may send
    // LBN_SELCHANGE, the second sends LBN_DBLCLK.
    SendMessage(hList, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessage(hList, WM_LBUTTONUP, 0, at);
    SendMessage(hList, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    SendMessage(hList, WM_LBUTTONUP, 0, at);
    return TRUE;
}

std::vector<std::string> ListItems(HWND hList)
{
    std::vector<std::string> out;
    const int count = int(SendMessage(hList, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; i++) {
        // LB_GETTEXT writes a terminator, so the buffer gets one byte more, which is cut off again
        // below.
        std::string text(size_t(SendMessage(hList, LB_GETTEXTLEN, WPARAM(i), 0)) + 1, '\0');
        SendMessage(hList, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text.data()));
        text.resize(text.size() - 1);
        out.push_back(std::move(text));
    }
    return out;
}

std::string ItemText(HWND hDlg, int nID)
{
    HWND h = GetDlgItem(hDlg, nID);
    if (!h)
        return {};
    std::string text(size_t(GetWindowTextLength(h)) + 1, '\0');
    text.resize(size_t(GetWindowText(h, text.data(), int(text.size()))));
    return text;
}

} // namespace test
} // namespace plat

// ---- data exchange --------------------------------------------------------------

HWND CDataExchange::PrepareCtrl(int nIDC)
{
    // A missing control is reported through Fail and gives null, on which the DDX functions return
    // without touching the value.
    HWND h = ::GetDlgItem(m_pDlgWnd->GetSafeHwnd(), nIDC);
    if (!h)
        Fail();
    return h;
}

namespace {
// A control value that one message reads and another writes.
void ExchangeValue(CDataExchange* pDX, int nIDC, int& value, UINT uGet, UINT uSet)
{
    HWND h = pDX->PrepareCtrl(nIDC);
    if (!h)
        return;
    // Saving reads the control into the member; loading goes the other way.
    if (pDX->m_bSaveAndValidate)
        value = int(SendMessage(h, uGet, 0, 0));
    else
        SendMessage(h, uSet, WPARAM(value), 0);
}
} // namespace

void DDX_Check(CDataExchange* pDX, int nIDC, int& value) { ExchangeValue(pDX, nIDC, value, BM_GETCHECK, BM_SETCHECK); }

void DDX_Radio(CDataExchange* pDX, int nIDC, int& value)
{
    // nIDC has to be the first button of its group, since the walk only goes forward, unlike
    // GroupOf.
    HWND h = pDX->PrepareCtrl(nIDC);
    if (!h)
        return;
    // The group from this control to the next WS_GROUP.
    std::vector<HWND> group{h};
    for (HWND next = GetWindow(h, GW_HWNDNEXT); next && !(StyleOf(next) & WS_GROUP); next = GetWindow(next, GW_HWNDNEXT))
        group.push_back(next);
    if (pDX->m_bSaveAndValidate) {
        // The value is the position within the group, counting each control in it: the third one
        // checked gives 2, and none gives -1. Loading -1 therefore clears the group.
        value = -1;
        for (size_t i = 0; i < group.size(); i++)
            if (SendMessage(group[i], BM_GETCHECK, 0, 0) == BST_CHECKED) {
                value = int(i);
                break;
            }
    } else {
        for (size_t i = 0; i < group.size(); i++)
            SendMessage(group[i], BM_SETCHECK, int(i) == value ? BST_CHECKED : BST_UNCHECKED, 0);
    }
}

void DDX_Text(CDataExchange* pDX, int nIDC, CString& value)
{
    HWND h = pDX->PrepareCtrl(nIDC);
    if (!h)
        return;
    if (pDX->m_bSaveAndValidate)
        CWnd::FromHandle(h)->GetWindowText(value);
    else
        SetWindowText(h, value);
}

void DDX_Text(CDataExchange* pDX, int nIDC, int& value)
{
    HWND h = pDX->PrepareCtrl(nIDC);
    if (!h)
        return;
    HWND hDlg = pDX->m_pDlgWnd->GetSafeHwnd();
    if (pDX->m_bSaveAndValidate) {
        BOOL ok = FALSE;
        // Text that is no number leaves value as it was and is reported through Fail.
        const int v = int(GetDlgItemInt(hDlg, nIDC, &ok, TRUE));
        if (ok)
            value = v;
        else
            pDX->Fail();
    } else {
        SetDlgItemInt(hDlg, nIDC, UINT(value), TRUE);
    }
}

void DDX_LBIndex(CDataExchange* pDX, int nIDC, int& index)
{
    ExchangeValue(pDX, nIDC, index, LB_GETCURSEL, LB_SETCURSEL);
}

// ---- CDialog --------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_COMMAND(IDOK, OnOK)
    ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog() = default;

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd) : m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd) {}

CDialog::~CDialog() = default;

int CDialog::GetDlgItemText(int nID, CString& rString) const
{
    HWND h = ::GetDlgItem(m_hWnd, nID);
    if (!h) {
        rString.Empty();
        return 0;
    }
    CWnd::FromHandle(h)->GetWindowText(rString);
    return rString.GetLength();
}

int CListBox::GetText(int nIndex, CString& rString) const
{
    // The length is asked first, both to size the buffer and to catch a bad index before any text
    // is fetched.
    const LRESULT len = SendMessage(LB_GETTEXTLEN, WPARAM(nIndex));
    if (len == LB_ERR) {
        rString.Empty();
        return int(LB_ERR);
    }
    std::string text(size_t(len) + 1, '\0');
    SendMessage(LB_GETTEXT, WPARAM(nIndex), reinterpret_cast<LPARAM>(text.data()));
    rString = text.c_str();
    return int(len);
}

// The shared part of Create and DoModal. The window stays hidden here and its children all exist
// before WM_INITDIALOG, so OnInitDialog can reach each control and the user does not watch the
// set-up.
BOOL CDialog::CreateFromTemplate(UINT nIDTemplate, HWND hWndOwner)
{
    const plat::DialogTemplate* tmpl = plat::FindDialogTemplate(nIDTemplate);
    if (!tmpl)
        return FALSE;
    const plat::DialogTemplate t = *tmpl; // a handler may register templates meanwhile
    m_nIDTemplate = nIDTemplate;
    EnsureClasses();
    const RECT client = plat::DialogUnitsToPixels(t.x, t.y, t.cx, t.cy);
    const DWORD style = t.dwStyle & ~WS_VISIBLE;
    if (!CreateEx(0, kDialogClass, t.caption.c_str(), style, client.left, client.top, client.right - client.left,
                  client.bottom - client.top, hWndOwner, nullptr, nullptr))
        return FALSE;
    // The template gives the client area's size; the frame comes on top.
    RECT win, cl;
    ::GetWindowRect(m_hWnd, &win);
    ::GetClientRect(m_hWnd, &cl);
    // The first size was taken as the outer one. If 300 was wanted and the client area came out
    // 294 wide, the frame takes 6, and 300 + 300 - 294 gives the 306 needed.
    const int cx = (client.right - client.left) + (win.right - win.left) - cl.right;
    const int cy = (client.bottom - client.top) + (win.bottom - win.top) - cl.bottom;
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, cx, cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    HWND hFirst = nullptr;
    for (const plat::DialogItem& item : t.items) {
        const RECT r = plat::DialogUnitsToPixels(item.x, item.y, item.cx, item.cy);
        HWND h = ::CreateWindowEx(0, item.lpszClass, item.text.c_str(), item.dwStyle | WS_CHILD, r.left, r.top,
                                  r.right - r.left, r.bottom - r.top, m_hWnd,
                                  reinterpret_cast<HMENU>(intptr_t(item.nID)), nullptr, nullptr);
        if (!h) {
            // One child that cannot be made fails the whole dialog; destroying the frame takes the
            // children made so far with it.
            DestroyWindow();
            return FALSE;
        }
        if (!hFirst && (item.dwStyle & WS_TABSTOP))
            hFirst = h;
    }
    // A handler that returns FALSE has placed the focus itself. It may also have destroyed
    // windows, hence the checks here and on m_hWnd below.
    if (SendMessage(WM_INITDIALOG, reinterpret_cast<WPARAM>(hFirst), 0) && hFirst && ::IsWindow(hFirst))
        ::SetFocus(hFirst);
    return m_hWnd != nullptr;
}

BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd)
{
    m_pParentWnd = pParentWnd;
    // With m_bModal off, EndDialog hides the window and leaves destroying it to the owner of the
    // object.
    m_bModal = FALSE;
    m_bEnded = FALSE;
    if (!CreateFromTemplate(nIDTemplate, HandleOf(pParentWnd)))
        return FALSE;
    // CreateFromTemplate strips WS_VISIBLE, so the template is asked again whether the dialog is
    // to be shown.
    const plat::DialogTemplate* tmpl = plat::FindDialogTemplate(nIDTemplate);
    if (tmpl && (tmpl->dwStyle & WS_VISIBLE) && m_hWnd)
        ShowWindow(SW_SHOW);
    return m_hWnd != nullptr;
}

INT_PTR CDialog::DoModal()
{
    // A child window given as parent is replaced by the top-level window around it, so that the
    // whole frame is disabled and not just one control.
    HWND hOwner = HandleOf(m_pParentWnd);
    if (hOwner)
        while (::GetParent(hOwner) && (::GetWindowLong(hOwner, GWL_STYLE) & WS_CHILD))
            hOwner = ::GetParent(hOwner);
    // Only an owner that was enabled is enabled again at the end. One already disabled by an outer
    // modal dialog stays so.
    const bool disabledOwner = hOwner && ::IsWindowEnabled(hOwner);
    if (disabledOwner)
        ::EnableWindow(hOwner, FALSE);
    m_bModal = TRUE;
    // Reset before the window is made, because OnInitDialog may already call EndDialog; the dialog
    // is then neither shown nor run. The result stays -1 if creation fails or the window goes away
    // without EndDialog.
    m_bEnded = FALSE;
    m_nModalResult = -1;
    if (CreateFromTemplate(m_nIDTemplate, hOwner)) {
        // A copy, since m_hWnd can change when a handler destroys the window while the loop still
        // has to ask about it.
        HWND hWnd = m_hWnd;
        if (!m_bEnded)
            ShowWindow(SW_SHOW);
        // Without a user to wait for, a loop that the driver keeps going
        // without end is cancelled after this many idle passes.
        constexpr int kMaxIdlePasses = 1000000;
        int idle = 0;
        auto process = [&](MSG& msg) {
            if (msg.message == WM_QUIT) {
                // The quit message is posted again so that the loop outside this dialog ends as
                // well.
                PostQuitMessage(int(msg.wParam));
                m_nModalResult = -1;
                m_bEnded = TRUE;
                return;
            }
            if (!PreTranslateMessage(&msg)) {
                ::TranslateMessage(&msg);
                ::DispatchMessage(&msg);
            }
        };
        while (!m_bEnded && ::IsWindow(hWnd)) {
            MSG msg;
            // Waiting messages are handled before the idle step, so the driver sees the dialog
            // only once its queue is empty.
            if (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
                process(msg);
                continue;
            }
            SendMessage(WM_KICKIDLE, 0, 0);
            // The idle handler may have ended or destroyed the dialog, and waiting for another
            // message could then block.
            if (m_bEnded || !::IsWindow(hWnd))
                break;
            if (g_bTestMode) {
                // The dialog is cancelled if there is no driver, the limit is passed or the driver
                // returns false. The check inside keeps a result that the driver's own actions
                // have already set.
                if (!g_driver || ++idle > kMaxIdlePasses || !g_driver(hWnd)) {
                    if (!m_bEnded && ::IsWindow(hWnd))
                        EndDialog(IDCANCEL);
                }
            } else if (::GetMessage(&msg, nullptr, 0, 0) != -1) {
                process(msg);
            }
        }
        // A handler may have destroyed the window already, so it is destroyed here only if it
        // still belongs to this object.
        if (::IsWindow(hWnd) && FromHandlePermanent(hWnd) == this)
            DestroyWindow();
    }
    if (disabledOwner)
        ::EnableWindow(hOwner, TRUE);
    m_bModal = FALSE;
    return m_nModalResult;
}

// A modal dialog is only marked here; DoModal notices the flag after the handler returns and
// destroys the window then, so handlers can go on using it.
void CDialog::EndDialog(int nResult)
{
    m_nModalResult = nResult;
    m_bEnded = TRUE;
    if (!m_bModal && m_hWnd)
        ShowWindow(SW_HIDE);
}

BOOL CDialog::OnInitDialog()
{
    // Loads the members into the controls. An override that skips the base version has to do this
    // itself.
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK()
{
    // If the exchange fails, the dialog stays open and the input can be corrected.
    if (UpdateData(TRUE))
        EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::UpdateData(BOOL bSaveAndValidate)
{
    CDataExchange dx(this, bSaveAndValidate);
    DoDataExchange(&dx);
    return !dx.m_bFailed;
}

void CDialog::DoDataExchange(CDataExchange*) {}

BOOL CDialog::PreTranslateMessage(MSG* pMsg) { return ::IsDialogMessage(m_hWnd, pMsg); }

LRESULT CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // These two messages go straight to the virtual methods; the rest passes through CWnd to the
    // message map.
    if (message == WM_INITDIALOG)
        return OnInitDialog();
    if (message == WM_KICKIDLE) {
        OnKickIdle();
        return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}
