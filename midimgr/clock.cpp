#include "midimgr/clock.h"

#include <algorithm>
#include <new>

#include "midimgr/golvin.h"

ClkMaster::ClkMaster(UINT wPeriod) : wDelay(wPeriod ? wPeriod : 5) {}

ClkMaster::~ClkMaster()
{
    pexa::Guard lock(pexa::ObjectLock());
    while (m_pObjArray.GetSize() > 0)
        DeleteObject(static_cast<CGolvinData*>(m_pObjArray.GetAt(m_pObjArray.GetSize() - 1)));
}

CGolvinData* ClkMaster::MakeObject(UINT uType, HWND hPostWnd, UINT uGrowSize, UINT uFlags, CGolvinData* pParent)
{
    const BYTE type = BYTE(uType);
    DWORD size;
    if (type == 'P' || type == 'W')
        size = dwPlayBlockSize;
    else if (type == 'R')
        size = dwRecBlockSize;
    else
        return nullptr;
    if (uGrowSize > 0xFFFF)
        return nullptr;
    pexa::Guard lock(pexa::ObjectLock());
    pexa::CPortOutput* ports = pexa::GetPortOutput();
    CGolvinData* obj = nullptr;
    try {
        obj = new CGolvinData(this, type, size, ports ? ports->GetOutPortCount() : 0,
                              ports ? ports->GetInPortCount() : 0);
        m_pObjArray.Add(obj);
    } catch (const std::bad_alloc&) {
        delete obj;
        pexa::ShowOutOfMemory();
        return nullptr;
    } catch (const CMemoryException&) {
        delete obj;
        pexa::ShowOutOfMemory();
        return nullptr;
    }
    obj->SetGrowSize(WORD(uGrowSize));
    obj->hPostWnd = hPostWnd;
    if (pParent)
        obj->SetParent(pParent);
    obj->SetPrivateData((uFlags & 1) != 0);
    return obj;
}

void ClkMaster::DeleteObject(CGolvinData* pObj)
{
    if (pObj == nullptr)
        return;
    pexa::Guard lock(pexa::ObjectLock());
    if (!IsObject(pObj))
        return;
    for (int i = 0; i < m_pObjArray.GetSize(); i++) {
        auto* o = static_cast<CGolvinData*>(m_pObjArray.GetAt(i));
        if (o->m_pParent == pObj)
            o->SetParent(nullptr);
    }
    for (int i = m_pObjArray.GetSize() - 1; i >= 0; i--)
        if (m_pObjArray.GetAt(i) == pObj)
            m_pObjArray.RemoveAt(i);
    pObj->Stop(FALSE, FALSE);
    pObj->Rewind(FALSE, FALSE);
    delete pObj;
}

BOOL ClkMaster::IsObject(const void* pObj)
{
    if (pObj == nullptr)
        return FALSE;
    pexa::Guard lock(pexa::ObjectLock());
    for (int i = 0; i < m_pObjArray.GetSize(); i++)
        if (m_pObjArray.GetAt(i) == pObj)
            return TRUE;
    return FALSE;
}

BOOL ClkMaster::IsPlayObject(const void* pObj)
{
    pexa::Guard lock(pexa::ObjectLock());
    return IsObject(pObj) && static_cast<const CGolvinData*>(pObj)->IsPlayType();
}

BOOL ClkMaster::IsRecObject(const void* pObj)
{
    pexa::Guard lock(pexa::ObjectLock());
    return IsObject(pObj) && static_cast<const CGolvinData*>(pObj)->IsRecType();
}

BOOL ClkMaster::SortObjects()
{
    pexa::Guard lock(pexa::ObjectLock());
    try {
        std::vector<CGolvinData*> rest;
        for (int i = 0; i < m_pObjArray.GetSize(); i++)
            rest.push_back(static_cast<CGolvinData*>(m_pObjArray.GetAt(i)));
        CPtrArray sorted;
        while (!rest.empty()) {
            // The outermost ancestor still waiting goes first, so every
            // parent lands before its children (grandchildren too).
            CGolvinData* take = rest.front();
            for (CGolvinData* a = take->m_pParent; a; a = a->m_pParent)
                if (std::find(rest.begin(), rest.end(), a) != rest.end())
                    take = a;
            rest.erase(std::find(rest.begin(), rest.end(), take));
            sorted.Add(take);
        }
        m_pObjArray.Copy(sorted);
        return TRUE;
    } catch (const std::bad_alloc&) {
        return FALSE;
    } catch (const CMemoryException&) {
        return FALSE;
    }
}

int ClkMaster::GetObjectCount()
{
    pexa::Guard lock(pexa::ObjectLock());
    return m_pObjArray.GetSize();
}

CGolvinData* ClkMaster::GetObjectAt(int nIndex)
{
    pexa::Guard lock(pexa::ObjectLock());
    return nIndex >= 0 && nIndex < m_pObjArray.GetSize() ? static_cast<CGolvinData*>(m_pObjArray.GetAt(nIndex))
                                                         : nullptr;
}

static DWORD ClampBlockSize(DWORD dwBytes, DWORD dwDefault)
{
    if (dwBytes < 32)
        return dwDefault;
    return std::min<DWORD>(dwBytes, 65536);
}

void ClkMaster::SetPlayBlockSize(DWORD dwBytes)
{
    pexa::Guard lock(pexa::ObjectLock());
    dwPlayBlockSize = ClampBlockSize(dwBytes, 10240);
}

void ClkMaster::SetRecBlockSize(DWORD dwBytes)
{
    pexa::Guard lock(pexa::ObjectLock());
    dwRecBlockSize = ClampBlockSize(dwBytes, 61440);
}
