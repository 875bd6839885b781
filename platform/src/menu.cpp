// Popup menus as item lists behind handles; tracking records the menu and
// delivers the item a test chose.
#include "plat/menu.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "plat/testhooks.h"

namespace {

// The mutex guards all the fields. Handles are numbers counted up from 1 and not reused, so a null
// handle matches no menu and a destroyed menu's handle does not come to mean a newer one.
struct MenuState {
    std::mutex mutex;
    std::map<uintptr_t, std::vector<plat::test::MenuItemRecord>> menus;
    uintptr_t next = 1;
    std::vector<plat::test::TrackedMenu> tracked;
    UINT chosen = 0;
};

MenuState& State()
{
    static MenuState s;
    return s;
}

// Forgets the recorded trackings and the pending choice. Menus themselves stay, so LiveMenuCount
// still reports those a test did not destroy.
void ResetForTest()
{
    MenuState& s = State();
    std::lock_guard lock(s.mutex);
    s.tracked.clear();
    s.chosen = 0;
}

// The initialiser exists for its side effect: it registers the hook during static initialisation.
[[maybe_unused]] const bool g_resetAdded = (plat::test::AddResetHook(ResetForTest), true);

// The caller must hold the mutex for as long as it uses the returned list, as DestroyMenu could
// otherwise delete it.
std::vector<plat::test::MenuItemRecord>* Items(MenuState& s, HMENU h)
{
    auto it = s.menus.find(reinterpret_cast<uintptr_t>(h));
    return it == s.menus.end() ? nullptr : &it->second;
}

// Finds an item by index when MF_BYPOSITION is set, otherwise by command id. The id search skips
// separators, which are given no id, and takes the first of any duplicates. A lookup by position
// can return a separator.
plat::test::MenuItemRecord* Item(MenuState& s, HMENU h, UINT uId, UINT uFlags)
{
    auto* items = Items(s, h);
    if (!items)
        return nullptr;
    if (uFlags & MF_BYPOSITION)
        return uId < items->size() ? &(*items)[uId] : nullptr;
    for (auto& item : *items)
        if (!(item.flags & MF_SEPARATOR) && item.id == uId)
            return &item;
    return nullptr;
}

} // namespace

HMENU CreatePopupMenu()
{
    MenuState& s = State();
    std::lock_guard lock(s.mutex);
    const uintptr_t id = s.next++;
    s.menus.emplace(id, std::vector<plat::test::MenuItemRecord>{});
    return reinterpret_cast<HMENU>(id);
}

BOOL DestroyMenu(HMENU hMenu)
{
    MenuState& s = State();
    std::lock_guard lock(s.mutex);
    return s.menus.erase(reinterpret_cast<uintptr_t>(hMenu)) ? TRUE : FALSE;
}

BOOL AppendMenu(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCSTR lpNewItem)
{
    MenuState& s = State();
    std::lock_guard lock(s.mutex);
    auto* items = Items(s, hMenu);
    if (!items)
        return FALSE;
    plat::test::MenuItemRecord item;
    // Just the state bits are stored; the rest of uFlags is dropped and so does not show up in
    // GetMenuState.
    item.flags = uFlags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_SEPARATOR);
    if (!(uFlags & MF_SEPARATOR)) {
        item.id = UINT(uIDNewItem);
        item.text = lpNewItem ? lpNewItem : "";
    }
    items->push_back(std::move(item));
    return TRUE;
}

int GetMenuItemCount(HMENU hMenu)
{
    MenuState& s = State();
    std::lock_guard lock(s.mutex);
    auto* items = Items(s, hMenu);
    return items ? int(items->size()) : -1;
}

UINT GetMenuItemID(HMENU hMenu, int nPos)
{
    MenuState& s = State();
    std::lock_guard lock(s.mutex);
    auto* item = nPos >= 0 ? Item(s, hMenu, UINT(nPos), MF_BYPOSITION) : nullptr;
    return item ? item->id : UINT(-1);
}

UINT GetMenuState(HMENU hMenu, UINT uId, UINT uFlags)
{
    MenuState& s = State();
    std::lock_guard lock(s.mutex);
    auto* item = Item(s, hMenu, uId, uFlags);
    // An enabled, unchecked item has flags 0, so a missing one needs a different value.
    return item ? item->flags : UINT(-1);
}

int GetMenuString(HMENU hMenu, UINT uIDItem, LPSTR lpString, int nMaxCount, UINT uFlags)
{
    MenuState& s = State();
    std::lock_guard lock(s.mutex);
    auto* item = Item(s, hMenu, uIDItem, uFlags);
    if (!item)
        return 0;
    // Without a buffer the result is the text length, not counting the terminator, so a caller can
    // size its buffer first.
    if (!lpString)
        return int(item->text.size());
    if (nMaxCount <= 0)
        return 0;
    // nMaxCount includes the terminator. For the text "Open" and a limit of 3, "Op" is copied and
    // 2 returned.
    const size_t n = std::min(item->text.size(), size_t(nMaxCount - 1));
    std::memcpy(lpString, item->text.data(), n);
    lpString[n] = '\0';
    return int(n);
}

DWORD CheckMenuItem(HMENU hMenu, UINT uIDCheckItem, UINT uCheck)
{
    MenuState& s = State();
    std::lock_guard lock(s.mutex);
    auto* item = Item(s, hMenu, uIDCheckItem, uCheck & MF_BYPOSITION);
    if (!item)
        return DWORD(-1);
    const DWORD old = item->flags & MF_CHECKED;
    // Replaces the check bit and leaves the others alone; the caller gets the earlier bit, or -1
    // for a missing item.
    item->flags = (item->flags & ~MF_CHECKED) | (uCheck & MF_CHECKED);
    return old;
}

BOOL EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable)
{
    MenuState& s = State();
    std::lock_guard lock(s.mutex);
    auto* item = Item(s, hMenu, uIDEnableItem, uEnable & MF_BYPOSITION);
    if (!item)
        return BOOL(-1);
    const BOOL old = BOOL(item->flags & (MF_GRAYED | MF_DISABLED));
    // Both bits are cleared before the requested ones are set, so passing neither enables the
    // item.
    item->flags = (item->flags & ~(MF_GRAYED | MF_DISABLED)) | (uEnable & (MF_GRAYED | MF_DISABLED));
    return old;
}

// Returns at once instead of showing a menu. The choice comes from ChooseMenuItem and is not used
// up here, so later calls see it too until it is changed or reset.
BOOL TrackPopupMenu(HMENU hMenu, UINT uFlags, int x, int y, int, HWND hWnd, const RECT*)
{
    UINT chosen = 0;
    {
        MenuState& s = State();
        std::lock_guard lock(s.mutex);
        auto* items = Items(s, hMenu);
        if (!items || !IsWindow(hWnd))
            return FALSE;
        // The items are copied, so later changes to the menu do not alter the record. This happens
        // even when nothing is chosen.
        s.tracked.push_back(plat::test::TrackedMenu{*items, POINT{x, y}, uFlags, hWnd});
        if (s.chosen != 0)
            if (auto* item = Item(s, hMenu, s.chosen, MF_BYCOMMAND); item && !(item->flags & (MF_GRAYED | MF_DISABLED)))
                chosen = item->id;
    }
    // The caller wants the id as the result, with 0 for no choice, and no WM_COMMAND is posted.
    if (uFlags & TPM_RETURNCMD)
        return BOOL(chosen);
    if (chosen == 0)
        return FALSE;
    return PostMessage(hWnd, WM_COMMAND, MAKEWPARAM(WORD(chosen), 0), 0);
}

namespace plat::test {

std::vector<TrackedMenu> TrackedMenus()
{
    MenuState& s = State();
    std::lock_guard lock(s.mutex);
    return s.tracked;
}

// An id of 0 withdraws the choice.
void ChooseMenuItem(UINT id)
{
    MenuState& s = State();
    std::lock_guard lock(s.mutex);
    s.chosen = id;
}

int LiveMenuCount()
{
    MenuState& s = State();
    std::lock_guard lock(s.mutex);
    return int(s.menus.size());
}

} // namespace plat::test
