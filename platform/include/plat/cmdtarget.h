// Command targets and message maps.
//
// A class that receives messages or commands declares a message map
// (DECLARE_MESSAGE_MAP in the class, BEGIN_MESSAGE_MAP ... END_MESSAGE_MAP in
// its source), as in the class library: each entry names a message (or a
// command id) and the member that handles it, and a class's map chains to its
// base class's. Every entry carries a small function, instantiated from the
// entry's macro, that unpacks the message's parameters and calls the member
// through a pointer of the exact handler type: a handler whose signature does
// not match its entry does not compile. Lookup walks the maps from the
// object's class to CCmdTarget; the first entry that matches wins.
//
// Window-message entries (ON_WM_PAINT, ON_MESSAGE...) live in plat/wnd.h;
// this header has the machinery and the command entries.
//
// Command targets belong to the user-interface thread.
#pragma once

#include "plat/object.h"
#include "plat/window.h"

class CCmdTarget;
class CCmdUI;

// Handler of one entry: unpacks the parameters and calls the member. nID is
// the command id for command entries.
using AFX_PMSG_THUNK = LRESULT (*)(CCmdTarget* pTarget, UINT nID, WPARAM wParam, LPARAM lParam);

struct AFX_MSGMAP_ENTRY {
    UINT nMessage; // the window message, WM_COMMAND for commands; 0 ends the map
    UINT nCode;    // the notification code of a command entry
    UINT nID;      // command entries: the first id of the range
    UINT nLastID;  // ... and the last
    AFX_PMSG_THUNK pfn;
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

// Which object would handle a command (OnCmdMsg with a handler record only
// looks).
struct AFX_CMDHANDLERINFO {
    CCmdTarget* pTarget;
};

// Notification codes of OnCmdMsg: a command from a menu, an accelerator or a
// control's click.
inline constexpr int CN_COMMAND = 0;
// OnCmdMsg asks the update handler of a command; pExtra is the CCmdUI.
inline constexpr int CN_UPDATE_COMMAND_UI = -1;

#define afx_msg

class CCmdTarget : public CObject {
    DECLARE_DYNAMIC(CCmdTarget)
public:
    CCmdTarget() = default;

    // Looks for a command entry (nCode CN_COMMAND for ON_COMMAND) in this
    // object's maps and calls it; TRUE when one handled the command. With
    // pHandlerInfo it only reports the target. Derived classes route further
    // (a view to its document, a frame to its active view first).
    virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo);

    // The first entry of this object's maps for a window message, or NULL.
    const AFX_MSGMAP_ENTRY* FindMessageEntry(UINT nMessage) const;

protected:
    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;
};

#define DECLARE_MESSAGE_MAP()                         \
protected:                                            \
    static const AFX_MSGMAP* GetThisMessageMap();     \
    const AFX_MSGMAP* GetMessageMap() const override;

// Inside a map, ThisClass names the class and TheBaseClass its base.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                        \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const AFX_MSGMAP* theClass::GetThisMessageMap()                                   \
    {                                                                                 \
        using ThisClass [[maybe_unused]] = theClass;                                  \
        using TheBaseClass = baseClass;                                               \
        static const AFX_MSGMAP_ENTRY _messageEntries[] = {

#define END_MESSAGE_MAP()                                                                          \
    {0, 0, 0, 0, nullptr}};                                                                            \
    static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]};      \
    return &messageMap;                                                                                \
    }

namespace plat::afx {

// The member is taken through a pointer of the handler type the entry
// expects; the conversion fails to compile for any other signature.
template <class T, auto pmf>
LRESULT Cmd_v(CCmdTarget* p, UINT, WPARAM, LPARAM)
{
    void (T::*f)() = pmf;
    (static_cast<T*>(p)->*f)();
    return TRUE;
}

template <class T, auto pmf>
LRESULT Cmd_vID(CCmdTarget* p, UINT nID, WPARAM, LPARAM)
{
    void (T::*f)(UINT) = pmf;
    (static_cast<T*>(p)->*f)(nID);
    return TRUE;
}

template <class T, auto pmf>
LRESULT Cmd_ui(CCmdTarget* p, UINT, WPARAM, LPARAM l)
{
    void (T::*f)(CCmdUI*) = pmf;
    (static_cast<T*>(p)->*f)(reinterpret_cast<CCmdUI*>(l));
    return TRUE;
}

} // namespace plat::afx

// The state of one user-interface item of a command (a tool bar button),
// which the command's update handler sets.
class CCmdUI {
public:
    virtual ~CCmdUI() = default;
    UINT m_nID = 0;
    UINT m_nIndex = 0;
    virtual void Enable(BOOL bOn = TRUE);
    // 0 released, 1 pressed (checked), 2 indeterminate.
    virtual void SetCheck(int nCheck = 1);
    // Asks pTarget's update handler; without one, and with
    // bDisableIfNoHndler, the item is enabled only when some target carries
    // the command out. TRUE when a handler ran.
    BOOL DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHndler);

    BOOL m_bEnabled = TRUE;
    BOOL m_bEnableChanged = FALSE;
    int m_nCheck = 0;
};

// void memberFxn(CCmdUI* pCmdUI)
#define ON_UPDATE_COMMAND_UI(id, memberFxn)                              \
    {WM_COMMAND, UINT(CN_UPDATE_COMMAND_UI), UINT(id), UINT(id),         \
     &::plat::afx::Cmd_ui<ThisClass, &ThisClass::memberFxn>},

// void memberFxn()
#define ON_COMMAND(id, memberFxn) \
    {WM_COMMAND, UINT(CN_COMMAND), UINT(id), UINT(id), &::plat::afx::Cmd_v<ThisClass, &ThisClass::memberFxn>},
// void memberFxn(UINT nID)
#define ON_COMMAND_RANGE(id, idLast, memberFxn)           \
    {WM_COMMAND, UINT(CN_COMMAND), UINT(id), UINT(idLast), \
     &::plat::afx::Cmd_vID<ThisClass, &ThisClass::memberFxn>},
