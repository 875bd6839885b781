#include "midimgr/clock.h"

#include <algorithm>
#include <new>
#include <thread>

#include "midimgr/golvin.h"
#include "midimgr/golvindll.h"

namespace {

constexpr ULONGLONG kNoStepPlay = ULONGLONG(DWORD(-1)) << 32;

// The clock input callbacks deliver to, and the callbacks inside it: a clock
// going away waits until none is.
std::atomic<ClkMaster*> g_processClock{nullptr};
std::atomic<int> g_inputCallbacks{0};

} // namespace

namespace pexa {

void DeliverMidiIn(int nPort, DWORD dwMsg)
{
    g_inputCallbacks.fetch_add(1);
    if (ClkMaster* clock = g_processClock.load())
        clock->PutMidiIn(nPort, dwMsg);
    g_inputCallbacks.fetch_sub(1);
}

} // namespace pexa

ClkMaster* ClkMaster::ProcessClock() { return g_processClock.load(); }

ClkMaster::ClkMaster(UINT wPeriod) : wDelay(wPeriod ? wPeriod : 5), m_qwStepPlay(kNoStepPlay)
{
    for (int i = 0; i < 256; i++) {
        m_dwMidiInMsg[i].store(0, std::memory_order_relaxed);
        m_nMidiInPort[i].store(-1, std::memory_order_relaxed);
    }
    ClkMaster* none = nullptr;
    g_processClock.compare_exchange_strong(none, this);
}

ClkMaster::~ClkMaster()
{
    ClkMaster* self = this;
    if (g_processClock.compare_exchange_strong(self, nullptr))
        while (g_inputCallbacks.load() != 0)
            std::this_thread::yield();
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

void ClkMaster::PutMidiIn(int nPort, DWORD dwMsg)
{
    dwMidiInCount.fetch_add(1);
    if (m_bMidiInBusy.exchange(1, std::memory_order_acquire))
        return; // another callback is inside: dropped
    const int slot = nMidiInSetPo.load(std::memory_order_relaxed);
    if (m_nMidiInPort[slot].load(std::memory_order_acquire) == -1) {
        // The message first, the port last: the tick reads the port first.
        m_dwMidiInMsg[slot].store(dwMsg, std::memory_order_relaxed);
        m_nMidiInPort[slot].store(nPort, std::memory_order_release);
        nMidiInSetPo.store(slot == 255 ? 0 : slot + 1, std::memory_order_relaxed);
        const BYTE status = BYTE(dwMsg);
        if (bMidiInEnable.load() && status < 0xF0) {
            pexa::Guard lock(pexa::ObjectLock());
            for (int i = 0; i < m_pObjArray.GetSize(); i++) {
                auto* o = static_cast<CGolvinData*>(m_pObjArray.GetAt(i));
                // -1 takes input from any port.
                if (o->IsRecType() && o->IsPlaying() && (o->nInDev == -1 || o->nInDev == nPort) &&
                    o->RecordIn(nPort, dwMsg))
                    PostObjectNotice(o, 'R');
            }
            if ((status & 0xF0) == 0x90 && ((dwMsg >> 16) & 0x7F) > 0)
                m_qwStepPlay.store(ULONGLONG(DWORD(nPort)) << 32 | dwMsg);
        }
    }
    m_bMidiInBusy.store(0, std::memory_order_release);
}

BOOL ClkMaster::PostObjectNotice(CGolvinData* pObj, WPARAM wLetter)
{
    if (pObj->hPostWnd == nullptr)
        return FALSE;
    if (wLetter == 'P' && (pObj->wPostedFlg & 1))
        return FALSE;
    if (pexa::PostNotice(pObj->hPostWnd, WM_VMI_OBJNOTIFY, wLetter, LPARAM(pObj))) {
        pObj->wPostedFlg |= 1;
        return TRUE;
    }
    wPostErrCount.fetch_add(1);
    return FALSE;
}
