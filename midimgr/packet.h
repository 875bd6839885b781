// The one packet format of the MIDI manager, as hosts build and read it.
//
// A packet is a head dword, an event dword (a short packet) or a count and
// that many event dwords (a long packet), then the object's caller bytes
// (Data_Grow, wGrowSize of them) and its private data. Packets follow each
// other without padding, so they may be unaligned: the manager reads and
// writes them through LoadDword/StoreDword.
#pragma once

#include <cstring>

#include "plat/types.h"

struct tagMIDI_DATAPACK {
    DWORD Data_Deltatime : 28; // ticks of the object's timebase since the previous packet
    DWORD Data_Status : 4;     // MDP_* bits >> 28
    DWORD Data_Event;          // status, data 1, data 2, port; long: count in bits 0-15
};
static_assert(sizeof(tagMIDI_DATAPACK) == 8);

// Head bits.
inline constexpr DWORD MDP_LONG = 0x80000000;     // long packet
inline constexpr DWORD MDP_STEPSTOP = 0x40000000; // step play stops in front of it
inline constexpr DWORD MDP_SYNC = 0x20000000;     // sync marker
inline constexpr DWORD MDP_RESERVED = 0x10000000; // cleared when stored
inline constexpr DWORD MDP_DELTA = 0x0FFFFFFF;

// Port byte of the wave path.
inline constexpr BYTE MDP_WAVEPORT = 0xFE;

// Packet kinds.
inline constexpr int MDK_SHORT = 0x8001;     // also a meta packet other than FF 2F and FF 70
inline constexpr int MDK_LONG = 0x8002;
inline constexpr int MDK_END = 0x8021;       // FF 2F
inline constexpr int MDK_ENDCLOSED = 0x8022; // an end packet offered to a closed store
inline constexpr int MDK_TRANSPORT = 0x8070; // FF 70

// Private data variety 1 (objects made with flag bit 0).
struct tagPRIVATE_VARIETY1 {
    DWORD dwRecHead;   // the head as stored; history mode rewrites it
    BYTE bRecVelocity; // 0xFF = none
    BYTE bReserved[3];
};
static_assert(sizeof(tagPRIVATE_VARIETY1) == 8);

// Behind the last packet of a block and at the end of the written data:
// kTerminator and a link, kNoLink or the number of the block that follows.
inline constexpr DWORD kTerminator = 0x7FFFFFFF;
inline constexpr DWORD kNoLink = 0xFFFFFFFF;

inline DWORD LoadDword(const BYTE* p)
{
    DWORD v;
    std::memcpy(&v, p, 4);
    return v;
}

inline void StoreDword(BYTE* p, DWORD v) { std::memcpy(p, &v, 4); }

// The event bytes of a short packet or event dword.
inline BYTE EventStatus(DWORD ev) { return BYTE(ev); }
inline BYTE EventData1(DWORD ev) { return BYTE(ev >> 8); }
inline BYTE EventData2(DWORD ev) { return BYTE(ev >> 16); }
inline BYTE EventPort(DWORD ev) { return BYTE(ev >> 24); }

// Head and event bytes of a packet: 8, or 8 + 4 n for a long packet.
inline DWORD PacketEventSize(const BYTE* p)
{
    DWORD head = LoadDword(p);
    return (head & MDP_LONG) ? 8 + 4 * (LoadDword(p + 4) & 0xFFFF) : 8;
}

// The kind of a packet (MDK_*).
inline int PacketKind(const BYTE* p)
{
    if (LoadDword(p) & MDP_LONG)
        return MDK_LONG;
    DWORD ev = LoadDword(p + 4);
    if (EventStatus(ev) == 0xFF) {
        if (EventData1(ev) == 0x2F)
            return MDK_END;
        if (EventData1(ev) == 0x70)
            return MDK_TRANSPORT;
    }
    return MDK_SHORT;
}
