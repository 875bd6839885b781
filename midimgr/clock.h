// The clock master: the heart beat of the MIDI manager. This part holds
// the list of data objects (parents before their children) and the block
// sizes for new objects.
//
// Threads: every operation takes pexa::ObjectLock(); the tick takes it for
// its whole run, so an object is never changed or deleted under it.
#pragma once

#include "midimgr/golvindata.h"
#include "plat/collections.h"

class ClkMaster {
public:
    explicit ClkMaster(UINT wPeriod = 5);
    virtual ~ClkMaster();
    ClkMaster(const ClkMaster&) = delete;
    ClkMaster& operator=(const ClkMaster&) = delete;

    // uType's low byte: 'P' play, 'R' record, 'W' wave; anything else gives
    // NULL, as does a grow size above 65535. uFlags bit 0 adds private data
    // variety 1. Out of memory: the message and NULL.
    CGolvinData* MakeObject(UINT uType, HWND hPostWnd, UINT uGrowSize, UINT uFlags, CGolvinData* pParent);
    // Children are detached first; the object is stopped, rewound and freed.
    void DeleteObject(CGolvinData* pObj);
    BOOL IsObject(const void* pObj);
    BOOL IsPlayObject(const void* pObj);
    BOOL IsRecObject(const void* pObj);
    // Orders the list so that parents come before their children; FALSE
    // when the new list cannot be built.
    BOOL SortObjects();
    int GetObjectCount();
    CGolvinData* GetObjectAt(int nIndex);

    // Below 32 bytes the default, above 65536 bytes 65536; for objects made
    // afterwards.
    void SetPlayBlockSize(DWORD dwBytes);
    void SetRecBlockSize(DWORD dwBytes);

    CPtrArray m_pObjArray;
    DWORD dwPlayBlockSize = 10240;
    DWORD dwRecBlockSize = 61440;
    UINT wDelay;
};
