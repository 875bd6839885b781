/*
 * Routes commands and update requests through message maps, from a class's own map to those of its
 * bases. OnCmdMsg finds an entry and either calls it or just reports that it exists;
 * CCmdUI::DoUpdate uses both modes to set a user-interface item's state. FindMessageEntry does the
 * lookup for other messages.
 */
#include "plat/cmdtarget.h"

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap()
{
    // A zero nMessage ends an entry list, so even this empty map needs its terminator for the
    // search loops.
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr}};
    static const AFX_MSGMAP map = {nullptr, &entries[0]};
    return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // The nearest map is searched first, so a derived class's entry wins over its base's.
    for (const AFX_MSGMAP* pMap = GetMessageMap(); pMap; pMap = pMap->pfnGetBaseMap ? pMap->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = pMap->lpEntries; e->nMessage; ++e) {
            if (e->nMessage != WM_COMMAND || e->nCode != UINT(nCode) || nID < e->nID || nID > e->nLastID)
                continue;
            // With pHandlerInfo the caller asks who would handle the command, so the handler is
            // not run.
            if (pHandlerInfo) {
                pHandlerInfo->pTarget = this;
                return TRUE;
            }
            e->pfn(this, nID, 0, reinterpret_cast<LPARAM>(pExtra));
            return TRUE;
        }
    }
    return FALSE;
}

const AFX_MSGMAP_ENTRY* CCmdTarget::FindMessageEntry(UINT nMessage) const
{
    // Commands need an ID and a code to pick an entry, so they go through OnCmdMsg.
    if (nMessage == WM_COMMAND)
        return nullptr;
    for (const AFX_MSGMAP* pMap = GetMessageMap(); pMap; pMap = pMap->pfnGetBaseMap ? pMap->pfnGetBaseMap() : nullptr)
        for (const AFX_MSGMAP_ENTRY* e = pMap->lpEntries; e->nMessage; ++e)
            if (e->nMessage == nMessage)
                return e;
    return nullptr;
}

void CCmdUI::Enable(BOOL bOn)
{
    m_bEnabled = bOn;
    m_bEnableChanged = TRUE;
}

void CCmdUI::SetCheck(int nCheck) { m_nCheck = nCheck; }

BOOL CCmdUI::DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHndler)
{
    // Cleared before routing, so an Enable call made during it is noticed and not overwritten
    // below.
    m_bEnableChanged = FALSE;
    const BOOL bHandled = pTarget && pTarget->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this, nullptr);
    if (!bHandled && bDisableIfNoHndler && !m_bEnableChanged) {
        // A command that nobody would carry out is shown disabled.
        AFX_CMDHANDLERINFO info{nullptr};
        Enable(pTarget && pTarget->OnCmdMsg(m_nID, CN_COMMAND, this, &info));
    }
    return bHandled;
}
