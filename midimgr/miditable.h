// The MIDI state behind one port, as a data object (or the port itself)
// has sent it: controllers, programs, bends and the notes now sounding.
#pragma once

#include "plat/types.h"

struct tagMIDI_CHANNEL_STATE {
    BYTE bControl[128]; // 0xFF until set
    WORD wFlgCtrl;      // a controller changed
    BYTE bProgChange;   // 0xFF until set
    WORD wPitchBend;    // 14 bits; 0xFFFF until set
};

class CGolvinMidiTable {
public:
    explicit CGolvinMidiTable(void* pUsedObj = nullptr) : UsedObj(pUsedObj) { Reset(); }

    // Every byte of the message is masked before it indexes a table.
    void Record(DWORD dwMsg);
    void Reset();

    WORD wFlgUsed = 0;      // a message went through
    void* UsedObj;          // the owning object (its parent when it has one), or the port
    tagMIDI_CHANNEL_STATE m_Channel[16];
    WORD wFlgProg = 0;
    WORD wFlgBend = 0;
    BYTE m_bSounding[16][128]; // note-ons not yet ended, per note
    BYTE m_bVelocity[16][128]; // the last note-on velocity, per note
};
