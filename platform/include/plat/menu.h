// Popup menus: built item by item and tracked at a point.
//
// Nothing is shown: TrackPopupMenu records the menu as it was offered and
// picks the item that a test chose beforehand (plat::test::ChooseMenuItem),
// else nothing, as when the user dismisses the menu. UI thread.
#pragma once

#include <string>
#include <vector>

#include "plat/window.h"

// Item flags of AppendMenu and the states of GetMenuState.
inline constexpr UINT MF_STRING = 0x0000;
inline constexpr UINT MF_ENABLED = 0x0000;
inline constexpr UINT MF_UNCHECKED = 0x0000;
inline constexpr UINT MF_BYCOMMAND = 0x0000;
inline constexpr UINT MF_GRAYED = 0x0001;
inline constexpr UINT MF_DISABLED = 0x0002;
inline constexpr UINT MF_CHECKED = 0x0008;
inline constexpr UINT MF_BYPOSITION = 0x0400;
inline constexpr UINT MF_SEPARATOR = 0x0800;

// TrackPopupMenu flags.
inline constexpr UINT TPM_LEFTBUTTON = 0x0000;
inline constexpr UINT TPM_LEFTALIGN = 0x0000;
inline constexpr UINT TPM_RIGHTBUTTON = 0x0002;
inline constexpr UINT TPM_VERTICAL = 0x0040;
inline constexpr UINT TPM_NONOTIFY = 0x0080;
inline constexpr UINT TPM_RETURNCMD = 0x0100;

HMENU CreatePopupMenu();
BOOL DestroyMenu(HMENU hMenu);
// Appends a text item (CP932) with the command id, or a separator.
BOOL AppendMenu(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCSTR lpNewItem);
// -1 for a handle that is no menu.
int GetMenuItemCount(HMENU hMenu);
// 0 for a separator, (UINT)-1 out of range.
UINT GetMenuItemID(HMENU hMenu, int nPos);
// The MF_* state bits of an item, (UINT)-1 when there is none.
UINT GetMenuState(HMENU hMenu, UINT uId, UINT uFlags);
// Copies the text into lpString (nMaxCount bytes with the terminator; NULL
// asks for the length); answers the length copied.
int GetMenuString(HMENU hMenu, UINT uIDItem, LPSTR lpString, int nMaxCount, UINT uFlags);
// Answer the previous state (MF_CHECKED / MF_GRAYED bits), (DWORD)-1 when
// there is no such item.
DWORD CheckMenuItem(HMENU hMenu, UINT uIDCheckItem, UINT uCheck);
BOOL EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable);
// Offers the menu at (x, y) (screen) for hWnd. A chosen item that is enabled
// goes to hWnd as a posted WM_COMMAND (its id, code 0), or with
// TPM_RETURNCMD is answered instead; nothing chosen answers 0.
BOOL TrackPopupMenu(HMENU hMenu, UINT uFlags, int x, int y, int nReserved, HWND hWnd, const RECT* prcRect);

namespace plat::test {

struct MenuItemRecord {
    UINT id = 0;
    UINT flags = 0; // MF_* as appended or changed
    std::string text; // CP932
};
struct TrackedMenu {
    std::vector<MenuItemRecord> items;
    POINT pt{};
    UINT flags = 0;
    HWND hWnd = nullptr;
};
// Every menu tracked since the last reset, oldest first.
std::vector<TrackedMenu> TrackedMenus();
// The id that the next tracked menus choose; 0 chooses nothing.
void ChooseMenuItem(UINT id);
// Menus made and not yet destroyed.
int LiveMenuCount();

} // namespace plat::test
