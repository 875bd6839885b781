// The playing and recording steps that the clock runs on data objects.
#include <algorithm>

#include "midimgr/clock.h"
#include "midimgr/golvin.h"
#include "midimgr/golvindata.h"

using pexa::Guard;
using pexa::ObjectLock;

namespace {

constexpr int kRunawayLimit = 10000;       // packets per call before the object counts as runaway
constexpr DWORD kStepAdvanceLimit = 1000000; // packets one step advance may output
// Replaces the event's own port byte in EventOut when the output is a wave output.
constexpr int kWavePort = 254;

DWORD ClampByte(int v, int lo, int hi) { return DWORD(std::clamp(v, lo, hi)); }

} // namespace

DWORD CGolvinData::SystemTime() const { return m_pClock ? m_pClock->dwSystemTime.load() : 0; }

// A packet is its events, then wGrowSize further bytes, then a tagPRIVATE_VARIETY1 record if bit 0
// of fPrivateData is set, then the field Variety2 finds. Without that bit the result is null,
// which callers have to test.
BYTE* CGolvinData::Variety1(BYTE* p) const
{
    return (fPrivateData & 1) ? p + PacketEventSize(p) + wGrowSize : nullptr;
}

BYTE* CGolvinData::Variety2(BYTE* p) const
{
    return p + PacketEventSize(p) + wGrowSize + ((fPrivateData & 1) ? sizeof(tagPRIVATE_VARIETY1) : 0);
}

// Takes the packet just handled and gives the one after it. hpPoint[1] of a section is its last
// packet, not one past it, so reaching hpOutTblEnd means p itself closes the section. Null means
// nothing can follow yet; Output then resumes from hpOutBoundary or from a section added later.
BYTE* CGolvinData::NextToPlay(BYTE* p)
{
    if (p == hpOutTblEnd) {
        if (wOutTblNo + 1 < GetSectionCount()) {
            const tagPTTBL_ENTRY* next = GetSection(++wOutTblNo);
            hpOutTblEnd = next->hpPoint[1];
            hpOutBoundary = nullptr;
            return next->hpPoint[0];
        }
        // The last section ends at the last packet stored while the object is
        // still being built: wait at the write position, so that packets
        // appended to the section later play on.
        if (hpStockBottom != nullptr && p + PacketSize(p) == hpStockBottom)
            hpOutBoundary = hpStockBottom;
        return nullptr;
    }
    return NextPacket(p, hpOutBoundary);
}

// Leaves bSyncSw as it is, so markers go on counting across a loop.
BYTE* CGolvinData::LoopToStart()
{
    // The host may have emptied the play table: then the object stays ended.
    const tagPTTBL_ENTRY* s0 = GetSection(0);
    if (s0 == nullptr)
        return nullptr;
    wStatus &= ~GOS_ENDED;
    wOutTblNo = 0;
    hpOutTblEnd = s0->hpPoint[1];
    hpOutBoundary = nullptr;
    dwEventCounter = 0;
    return s0->hpPoint[0];
}

// Works in two directions on the packet's variety 1 record. Outside step play it reads the
// recorded velocity into the lock of each channel, which EventOut then applies. In step play it
// writes the time and velocity at which the step was really played, for objects without a parent.
void CGolvinData::LogStepTime(BYTE* p)
{
    BYTE* v1 = Variety1(p);
    if (v1 == nullptr)
        return;
    tagPRIVATE_VARIETY1 rec;
    std::memcpy(&rec, v1, sizeof rec);
    if (!(wStatus & GOS_STEPPLAY)) {
        std::fill(std::begin(m_bVelocityLock), std::end(m_bVelocityLock), BYTE(rec.bRecVelocity & 0x7F));
        return;
    }
    if (m_pParent != nullptr)
        return;
    // Output clears dwStepLogCounter after each packet, so further packets of the same clock tick
    // come out as zero here and keep the record they have.
    const ULONGLONG elapsedUs = ULONGLONG(dwStepLogCounter) * ClockPeriod() * 1000;
    if (elapsedUs == 0)
        return;
    const ULONGLONG std = std::max<DWORD>(dwStdInterval, 1);
    // The part below one timebase tick is carried. With a 5 ms clock, a dwStdInterval of 5208 and
    // no carry, 10 clock ticks are 50000 us, or 9 ticks and 3128 us over; the same again brings
    // the carry to 6256, so 10 ticks are written and 1048 stays.
    const DWORD rest = DWORD(elapsedUs % std);
    m_dwHistoryA += rest;
    m_dwHistoryB += rest;
    const DWORD oldDelta = rec.dwRecHead & MDP_DELTA;
    rec.dwRecHead &= ~MDP_DELTA;
    ULONGLONG ticks = elapsedUs / std;
    if (ticks > 0 || oldDelta == 0) {
        if (m_dwHistoryA >= std) {
            m_dwHistoryA -= DWORD(std);
            ticks++;
        }
        rec.dwRecHead |= DWORD(std::min<ULONGLONG>(ticks, MDP_DELTA));
    } else {
        // Less than a tick passed although the record asks for a wait: the old delta is kept, less
        // the whole ticks gathered in m_dwHistoryB.
        const DWORD owed = DWORD(m_dwHistoryB / std);
        if (oldDelta >= owed) {
            rec.dwRecHead |= oldDelta - owed;
            m_dwHistoryA = 0;
        }
        m_dwHistoryB = m_dwHistoryA;
    }
    rec.bRecVelocity = m_bVelocityLock[0];
    std::memcpy(v1, &rec, sizeof rec);
}

// The end event just sets GOS_ENDED; Output and RecordIn act on the flag once the packet is done.
// A relative tempo is ignored while a parent is started.
void CGolvinData::MetaEvent(DWORD dwEvent)
{
    const BYTE type = EventData1(dwEvent);
    const BYTE value = EventData2(dwEvent);
    const bool parentStarted = m_pParent && (m_pParent->wStatus & GOS_STARTED);
    switch (type) {
    case 0x2F:
        wStatus |= GOS_ENDED;
        break;
    case 0x70:
        if (value == 1) {
            Stop(FALSE, TRUE);
        } else if (value == 2) {
            // The children count this object's markers from here on, so that
            // they wait at their next marker for this object's next one.
            ForEachChild([this](CGolvinData* c) {
                c->Start(TRUE, TRUE);
                c->bSyncSw = bSyncSw;
            });
        } else if (value == 3) {
            ForEachChild([](CGolvinData* c) { c->Stop(TRUE, TRUE); });
        }
        break;
    case 0x71:
        if (!parentStarted)
            SetRelTempo(value);
        break;
    default:
        break;
    }
}

int CGolvinData::EventOut(DWORD dwEvent, int nPortMode, bool bWave)
{
    DWORD status = EventStatus(dwEvent);
    DWORD d1 = EventData1(dwEvent);
    DWORD d2 = EventData2(dwEvent);
    if (d1 == 0xFF)
        d1 = 0;
    if (d2 == 0xFF)
        d2 = 0;
    // Stored before the locks, offsets and rates below, so MidiMsg shows the event as it stands in
    // the packet, apart from 0xFF data bytes turned to 0.
    MidiMsg = status | d1 << 8 | d2 << 16;
    d1 &= 0x7F;
    d2 &= 0x7F;
    const int ch = int(status & 0x0F);
    switch (status & 0xF0) {
    case 0x90:
        // Velocity 0 on a note-on means note-off and must stay 0. A lock takes precedence over an
        // offset, and the offset result is held at 1 or more so that a quiet note does not turn
        // into a note-off.
        if (d2 > 0) {
            if (m_bVelocityLock[ch] != 0xFF)
                d2 = m_bVelocityLock[ch] & 0x7F;
            else if (m_nVelocityOffset[ch] != 0)
                d2 = ClampByte(int(d2) + m_nVelocityOffset[ch], 1, 127);
        }
        // Note-on and note-off need the same key offset, or the note-off would miss the sounding
        // key.
        [[fallthrough]];
    case 0x80:
        if (m_nKeyOffset[ch] != 0)
            d1 = ClampByte(int(d1) + m_nKeyOffset[ch], 0, 127);
        break;
    case 0xB0:
        // The rate is a percentage and -1 means none: value 100 at rate 50 gives 50, at rate 200
        // it gives 127.
        if (m_nControlRate[d1] != -1)
            d2 = ClampByte(int(((long long)m_nControlRate[d1] * d2) / 100), 0, 127);
        break;
    default:
        break;
    }
    const DWORD msg = status | d1 << 8 | d2 << 16;
    // The port byte is a full byte: ports 16 and above are ports like the others.
    const int port = bWave ? kWavePort : int(EventPort(dwEvent));
    return SendThroughTable(msg, port, nPortMode);
}

int CGolvinData::DataOut(int nMode) { return Output(nMode, false); }

int CGolvinData::WaveDataOut(int nMode)
{
    // Output takes the same lock again while it is held here, so the lock has to stay re-entrant.
    Guard lock(ObjectLock());
    if (m_pParent && (m_pParent->wStatus & (GOS_STEPPLAY | GOS_HISTORY)))
        return 1;
    return Output(nMode, true);
}

// Plays packets from hpOutTop until one has to be waited for, and returns how many were handled.
// Bit 0x8000 of nMode asks for a single packet; any of the low 12 bits selects port mode 1. If a
// port refuses an event with -10, hpOutTop does not move and the packet is tried again at the next
// call.
int CGolvinData::Output(int nMode, bool bWave)
{
    Guard lock(ObjectLock());
    const bool single = (nMode & 0x8000) != 0;
    const int portMode = (nMode & 0x0FFF) ? 1 : 0;
    wStatus &= ~GOS_CAUGHTUP;
    // The last call ran out of packets. Either the write position was noted in hpOutBoundary, or a
    // section may have been added to the play table since.
    if (hpOutTop == nullptr) {
        if (hpOutBoundary != nullptr) {
            hpOutTop = Resume(hpOutBoundary);
        } else if (wOutTblNo + 1 < GetSectionCount()) {
            const tagPTTBL_ENTRY* next = GetSection(++wOutTblNo);
            hpOutTop = next->hpPoint[0];
            hpOutTblEnd = next->hpPoint[1];
        }
        if (hpOutTop == nullptr) {
            wStatus |= GOS_CAUGHTUP;
            return 0;
        }
    }
    int handled = 0;
    for (;;) {
        BYTE* p = hpOutTop;
        if (p == hpStockBottom) {
            wStatus |= GOS_CAUGHTUP;
            return handled;
        }
        const DWORD head = LoadDword(p);

        // Sync marker: count it, and let children waiting for it go on.
        const bool marker = (head & MDP_SYNC) != 0;
        if (marker) {
            bSyncSw++;
            ForEachChild([](CGolvinData* c) {
                if (!c->IsPlaying())
                    return;
                // Playing children drop the rest of their wait and go on at once. Other children
                // get the marker bit set in the packet they are waiting at.
                if (c->IsPlayType()) {
                    c->dwIntervalNum = 0;
                    if (c->dwIntervalCounter > 0)
                        c->dwIntervalCounter = 0;
                } else if (c->hpOutTop && c->hpOutTop != c->hpStockBottom) {
                    StoreDword(c->hpOutTop, LoadDword(c->hpOutTop) | MDP_SYNC);
                }
            });
        }
        // A child waits at its markers for its parent.
        const bool parentRuns = m_pParent && !(m_pParent->wStatus & GOS_STOPPED);
        // Taking the count back lets the same marker be counted afresh at the next try. With
        // parent and child both at 1, the child's marker makes 2, falls back to 1 and waits until
        // the parent has reached 2.
        if (parentRuns && m_pParent->bSyncSw < bSyncSw) {
            if (marker)
                bSyncSw--;
            dwIntervalCounter = 0xFFFFFFFF; // this tick does not count
            return handled;
        }
        // The marker count this object should have. A child still below its parent's count fails
        // the test after the output and plays on without waits until its own marker catches up.
        int expected = parentRuns ? m_pParent->bSyncSw : bSyncSw;

        // Step stop: the object stops in front of the packet.
        if ((wStatus & GOS_STEPPLAY) && m_pParent == nullptr && (head & MDP_STEPSTOP) && bStepSw == 0) {
            if (marker)
                bSyncSw--; // counted when the packet is output after the start
            bStepSw = 1;
            DeltaTime = 0;
            wStatus |= GOS_STOPPED;
            wIntervalNumMod = 0;
            return handled;
        }
        // Has to come before dwStepLogCounter is cleared, which it reads, and before the events go
        // out, which use the velocity locks it sets.
        if (wStatus & GOS_HISTORY)
            LogStepTime(p);
        dwStepLogCounter = 0;
        StoreDword(Variety2(p), SystemTime());

        if (head & MDP_LONG) {
            const DWORD n = LoadDword(p + 4) & 0xFFFF;
            for (DWORD k = 0; k < n; k++) {
                const DWORD ev = LoadDword(p + 8 + 4 * k);
                const BYTE status = EventStatus(ev);
                if (status < 0x80 || status == 0xF0 || status == 0xF7)
                    continue;
                if (status == 0xFF) {
                    if (EventData1(ev) == 0x51) {
                        // The tempo dword follows, when the packet holds one.
                        if (k + 1 < n && !(m_pParent && (m_pParent->wStatus & GOS_STARTED)))
                            SetTempo(LoadDword(p + 8 + 4 * (k + 1)), 0, TRUE);
                        // The tempo dword is skipped even when a started parent makes it ignored;
                        // otherwise it could be taken for an event.
                        k++;
                    } else {
                        MetaEvent(ev);
                    }
                    continue;
                }
                if (EventOut(ev, portMode, false) == -10)
                    return handled; // the packet stays current; its events go again
            }
        } else {
            const DWORD ev = LoadDword(p + 4);
            const BYTE status = EventStatus(ev);
            if (status == 0xFF) {
                MetaEvent(ev);
            } else if (status >= 0x80 && status != 0xF0 && status != 0xF7) {
                // System messages keep their own port even in wave output.
                if (EventOut(ev, portMode, bWave && status < 0xF0) == -10)
                    return handled;
            }
        }

        // hpAfterTop stays at the first packet of the run while hpAfterBottom moves along, so the
        // two enclose what has been handled. Section number and end are kept with it because
        // output may move to another section meanwhile.
        if (hpAfterTop == nullptr) {
            hpAfterTop = p;
            hpAfterBoundary = nullptr;
            wAfterTblNo = wOutTblNo;
            hpAfterTblEnd = hpOutTblEnd;
        }
        dwEventCounter++;
        hpAfterBottom = p;
        if (++handled > kRunawayLimit) {
            // Nothing but zero deltas: stop before the tick never ends.
            Stop(TRUE, TRUE);
            Rewind(TRUE, TRUE);
            return handled;
        }

        BYTE* next;
        if (wStatus & GOS_ENDED) {
            if (single)
                return handled;
            if (!(wStatus & GOS_LOOP)) {
                bSyncSw = -1;
                ForEachChild([](CGolvinData* c) {
                    c->bSyncSw = -1;
                    c->Stop(TRUE, TRUE);
                });
                return handled;
            }
            next = LoopToStart();
            // Matching the object's own count makes the test below hold, so the first packet's
            // delta is waited for after the loop.
            expected = bSyncSw;
        } else {
            next = NextToPlay(p);
        }
        hpOutTop = next;
        if (next == nullptr) {
            DeltaTime = 0;
            if (!single)
                return handled;
        } else {
            // A delta is the wait in front of its own packet, so it is read from the next one.
            // Playing back history, the recorded delta replaces it.
            DeltaTime = LoadDword(next) & MDP_DELTA;
            if ((wStatus & GOS_HISTORY) && !(wStatus & GOS_STEPPLAY))
                if (const BYTE* v1 = Variety1(next))
                    DeltaTime = LoadDword(v1) & MDP_DELTA;
        }
        const bool stopped = (wStatus & GOS_STOPPED) != 0;
        if (DeltaTime > 0 || stopped || single) {
            if (bStepSw == 1)
                bStepSw = 0;
            if (bSyncSw == -1 || bSyncSw == expected || single) {
                if (IsPlayType())
                    ComputeWait(DeltaTime);
                // A wait shorter than one clock period comes to 0 clock ticks, and the next packet
                // then goes out in this same call.
                if (!(dwIntervalNum == 0 && !stopped && !single))
                    return handled;
            }
        }
        if (next == nullptr)
            return handled;
    }
}

// Fills the next empty slot with a note. Message 0 instead handles one meta or long packet per
// call and returns 0 on reaching a slot, where a note is needed.
int CGolvinData::RecordIn(int nPort, DWORD dwMsg)
{
    Guard lock(ObjectLock());
    (void)nPort;
    wStatus &= ~GOS_CAUGHTUP;
    if (hpOutTop == nullptr)
        return 0;
    bool restarted = false;
    while (hpOutTop != hpStockBottom) {
        BYTE* p = hpOutTop;
        const DWORD head = LoadDword(p);
        bool success = false;
        if (head & MDP_LONG) {
            if (dwMsg == 0) {
                success = true;
                dwStepLogCounter = 0;
            }
        } else {
            const DWORD ev = LoadDword(p + 4);
            if (EventStatus(ev) == 0xFF) {
                if (EventData1(ev) == 0x2F) {
                    hpAfterBottom = p;
                    wStatus |= GOS_ENDED;
                } else {
                    MetaEvent(ev);
                    if (dwMsg == 0) {
                        success = true;
                        dwStepLogCounter = 0;
                    }
                }
            } else {
                // A slot: it waits for a note.
                const BYTE status = BYTE(dwMsg);
                if (dwMsg == 0 || status < 0x80 || status > 0x9F)
                    return 0;
                const ULONGLONG periodUs = ULONGLONG(ClockPeriod()) * 1000;
                const ULONGLONG elapsedUs = ULONGLONG(dwIntervalCounter) * periodUs;
                const ULONGLONG std = std::max<DWORD>(dwStdInterval, 1);
                // m_qwRecordedUs is the time already written as deltas, so what division drops is
                // made up later. At 5208 us a tick, notes 100 ms apart from the start get 19, 19,
                // 19, 19 and then 20 ticks.
                const ULONGLONG ticks = elapsedUs > m_qwRecordedUs ? (elapsedUs - m_qwRecordedUs) / std : 0;
                m_qwRecordedUs += std * ticks;
                dwIntervalNum = DWORD(m_qwRecordedUs);
                // Undoes the relative tempo that playing applies. At 60 the divisor is 64 and
                // ticks pass unchanged; at 124 it is 128, so 19 ticks give 9 with 64 carried, and
                // the next 19 give 10.
                const ULONGLONG h = wIntervalNumMod + 64 * ticks;
                const DWORD rel = DWORD(bRelTempo) + 4;
                const DWORD delta = DWORD(std::min<ULONGLONG>(h / rel, MDP_DELTA));
                wIntervalNumMod = DWORD(h % rel);
                // The other head bits stay, among them a sync marker that the parent's Output may
                // have set.
                StoreDword(p, (head & ~MDP_DELTA) | delta);
                StoreDword(p + 4, dwMsg);
                MidiMsg = dwMsg;
                dwStepLogCounter = 0;
                DeltaTime = delta;
                success = true;
            }
        }
        if (!(wStatus & GOS_ENDED)) {
            dwEventCounter++;
            hpAfterBottom = p;
            if (hpAfterTop == nullptr) {
                hpAfterTop = p;
                hpAfterBoundary = nullptr;
                wAfterTblNo = wOutTblNo;
                hpAfterTblEnd = hpOutTblEnd;
            }
        }
        if (wStatus & GOS_ENDED) {
            // One pass round the loop per call at most, so a layout without
            // slots cannot keep the caller here.
            if (!(wStatus & GOS_LOOP) || restarted)
                return success;
            restarted = true;
            hpOutTop = LoopToStart();
        } else {
            hpOutTop = NextToPlay(p);
            if (hpOutTop == nullptr)
                return success;
        }
        if (success)
            return 1;
    }
    wStatus |= GOS_CAUGHTUP;
    return 0;
}

int CGolvinData::StepAdvance(int nMode)
{
    Guard lock(ObjectLock());
    // The lock does not hold back a nested call on the same thread; the guard does.
    if (m_nStepGuard || dwStockCounter == 0)
        return 0;
    m_nStepGuard = 1;
    DWORD total = 0;
    for (;;) {
        dwIntervalCounter = 0;
        dwIntervalNum = 0;
        wStatus |= GOS_STARTED;
        const int n = IsRecType() ? 0 : (m_bType == 'W' ? WaveDataOut(nMode) : DataOut(nMode));
        total += DWORD(std::max(n, 0));
        if (wStatus & (GOS_ENDED | GOS_CAUGHTUP | GOS_STOPPED))
            break;
        // A port that keeps refusing (or a loop without step stops) must not
        // hold the caller here.
        if (n <= 0 || total > kStepAdvanceLimit)
            break;
    }
    dwIntervalCounter = 0;
    dwIntervalNum = 0;
    wIntervalNumMod = 0;
    // With GOS_STOPPED gone and bStepSw at 1, the packet Output stopped in front of passes at the
    // next output, and its timing starts from zero.
    wStatus = (wStatus | GOS_STARTED) & ~GOS_STOPPED;
    m_nStepGuard = 0;
    return 1;
}
