/*
 * Folds a stream of short MIDI messages into the state they leave behind: the last controller,
 * program and bend values per channel, and a count of open note-ons per note. Reset fills in
 * out-of-range markers, so a value not yet sent differs from one sent as 0.
 */
#include "midimgr/miditable.h"

#include <cstring>

void CGolvinMidiTable::Reset()
{
    for (auto& ch : m_Channel) {
        std::memset(ch.bControl, 0xFF, sizeof ch.bControl);
        ch.wFlgCtrl = 0;
        ch.bProgChange = 0xFF;
        ch.wPitchBend = 0xFFFF;
    }
    wFlgUsed = 0;
    wFlgProg = 0;
    wFlgBend = 0;
    std::memset(m_bSounding, 0, sizeof m_bSounding);
    std::memset(m_bVelocity, 0, sizeof m_bVelocity);
}

void CGolvinMidiTable::Record(DWORD dwMsg)
{
    const BYTE status = BYTE(dwMsg);
    if (status < 0x80)
        return;
    wFlgUsed = 1;
    if (status >= 0xF0)
        return;
    const int ch = status & 0x0F;
    const BYTE d1 = BYTE((dwMsg >> 8) & 0x7F);
    const BYTE d2 = BYTE((dwMsg >> 16) & 0x7F);
    tagMIDI_CHANNEL_STATE& c = m_Channel[ch];
    switch (status & 0xF0) {
    case 0xB0:
        c.bControl[d1] = d2;
        c.wFlgCtrl = 1;
        break;
    case 0xC0:
        c.bProgChange = d1;
        wFlgProg = 1;
        break;
    case 0xE0:
        // Data bytes 0x00 and 0x40 give 0x40 << 7 = 0x2000, the centre position.
        c.wPitchBend = WORD((d2 << 7) | d1);
        wFlgBend = 1;
        break;
    case 0x90:
        if (d2 > 0) {
            if (m_bSounding[ch][d1] < 0xFF)
                m_bSounding[ch][d1]++;
            m_bVelocity[ch][d1] = d2;
            break;
        }
        [[fallthrough]];
    case 0x80:
        // Note-ons with velocity 0 land here too; an unmatched note-off stays at 0 instead of
        // wrapping to 255.
        if (m_bSounding[ch][d1] > 0)
            m_bSounding[ch][d1]--;
        break;
    default:
        break;
    }
}
