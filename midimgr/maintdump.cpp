/*
 * Turns the state of the clock, its data objects, their packets and the port tables into text, and
 * steps playback by hand between message boxes. The dump functions append to a CDumpText, which
 * cuts the text at its capacity but goes on counting what was asked for. MidiCheck maps one number
 * to a wait, a dump or a stepping loop, and its text goes either into the caller's buffer or into
 * a box. Dumps that read object fields hold ObjectLock meanwhile. The stepping loops note the
 * timer mode, stop the timer and restart it in that mode at the end.
 */
#include "midimgr/maintdump.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "midimgr/clock.h"
#include "midimgr/golvindll.h"
#include "plat/encoding.h"
#include "plat/msgbox.h"
#include "plat/time.h"

namespace pexa {

namespace {

// Pointers print as the platform's segment:offset pair of their low 32 bits.
DWORD Hi(const void* p) { return (DWORD(uintptr_t(p)) >> 16) & 0xFFFF; }
// With Hi, 0x12345678 prints as 1234:5678. The upper half of a 64-bit address is dropped, so two
// different pointers can print alike.
DWORD Lo(const void* p) { return DWORD(uintptr_t(p)) & 0xFFFF; }
// The system's "%ld" of a 32-bit value.
int L(DWORD v) { return int(LONG(v)); }

// One short formatted piece (at most 63 bytes) appended to a text.
__attribute__((format(printf, 2, 3))) void AppendFormatted(std::string& text, const char* pszFormat, ...)
{
    char buf[64];
    va_list args;
    va_start(args, pszFormat);
    const int n = std::vsnprintf(buf, sizeof buf, pszFormat, args);
    va_end(args);
    // vsnprintf returns the length it wanted, not the length it wrote, so a cut piece must be
    // limited to the 63 bytes really in buf. A negative result appends nothing.
    if (n > 0)
        text.append(buf, std::min(size_t(n), sizeof buf - 1));
}

// Reads 16 bytes from values, which the caller must provide. The entry in row r and column c has
// index r * 16 + c, so row 3, column 12 is entry 60.
void AddRow(CDumpText& out, int nRow, const BYTE* values)
{
    out.Add("%d_ %3d %3d %3d %3d %3d %3d %3d %3d %3d %3d %3d %3d %3d %3d %3d %3d\r\n", nRow, values[0], values[1],
            values[2], values[3], values[4], values[5], values[6], values[7], values[8], values[9], values[10],
            values[11], values[12], values[13], values[14], values[15]);
}

void AddTable(CDumpText& out, const BYTE (&values)[128])
{
    for (int row = 0; row < 8; row++)
        AddRow(out, row, values + row * 16);
}

// Expects the caller to hold ObjectLock, as DumpObject does, because the cursor and the block
// behind it are read several times.
void DumpPacketAt(CGolvinData* obj, CDumpText& out)
{
    BYTE* p = obj->hpOutTop;
    // The output cursor may be null or may not stand on a packet; a dashed line then replaces the
    // fields, and nothing is read through the pointer.
    if (!p || !obj->HoldsPacket(p)) {
        out.Add("--------------------------------------------------\r\n");
        return;
    }
    const DWORD head = LoadDword(p);
    // The top four bits of the first dword are the status: 0x20000000 prints 2. The delta time is
    // masked out of the same dword.
    out.Add(" Data_Status        \t:\t%X \r\n", head >> 28);
    out.Add(" Data_Deltatime     \t:\t%d \r\n", L(head & MDP_DELTA));
    // Six bytes from the event dword on, as far as the block holds them.
    char bytes[64] = {};
    size_t len = 0;
    for (DWORD i = 0; i < 6; i++) {
        const BYTE* b = p + 4 + i;
        // Each byte is tested on its own, because a packet near the end of its block can have
        // fewer than six bytes behind this point. Those outside print as ** and are not read. Six
        // pieces of three characters fit easily into bytes.
        len += size_t(std::snprintf(bytes + len, sizeof bytes - len, obj->HoldsRange(b, 1) ? "%02X " : "** ",
                                    obj->HoldsRange(b, 1) ? *b : 0));
    }
    out.Add(" Data_Event         \t:\t%s\r\n", bytes);
    if (obj->wGrowSize == 0) {
        out.Add(" Data_Grow          \t:\t********\r\n");
        return;
    }
    // The grow bytes follow the event, whose size varies, so their place is worked out from the
    // packet. At most eight are shown. The buffer is used a second time, hence the reset of len
    // and of the first character.
    const BYTE* grow = p + PacketEventSize(p);
    len = 0;
    bytes[0] = '\0';
    for (DWORD i = 0; i < std::min<DWORD>(8, obj->wGrowSize); i++)
        len += size_t(std::snprintf(bytes + len, sizeof bytes - len, "%02X ", grow[i]));
    out.Add(" Data_Grow          \t:\t%s\r\n", bytes);
}

} // namespace

void CDumpText::Add(const char* pszFormat, ...)
{
    // One call can add at most 1023 bytes; a longer result is cut here before the capacity is
    // looked at.
    char buf[1024];
    va_list args;
    va_start(args, pszFormat);
    const int n = std::vsnprintf(buf, sizeof buf, pszFormat, args);
    va_end(args);
    if (n <= 0)
        return;
    // Counts the full length even if little or nothing of it is appended, so the total tells how
    // much room the whole text would have taken.
    m_nNeeded += size_t(n);
    // One byte of the capacity is kept for the terminator: with capacity 2048 and 2040 bytes
    // stored, 7 more fit. Comparing before subtracting keeps the unsigned difference from wrapping
    // when the text is full.
    const size_t room = m_nCapacity > m_text.size() + 1 ? m_nCapacity - m_text.size() - 1 : 0;
    m_text.append(buf, std::min({size_t(n), sizeof buf - 1, room}));
}

// Object numbers start at 1 and array positions at 0. A null clock or a number below 1 gives null,
// and DumpAll counts upwards until it gets null.
CGolvinData* ObjectNumber(ClkMaster* pClock, int n)
{
    return pClock && n >= 1 ? pClock->GetObjectAt(n - 1) : nullptr;
}

void DumpClockPointer(ClkMaster* pClock, CDumpText& out)
{
    // Only the address is printed and the clock is not read, so a null clock is allowed and no
    // lock is needed.
    out.Add(AnsiText("◆ClkMaster pointer = 0x%04X:%04X◆\r\n"), Hi(pClock), Lo(pClock));
}

void DumpClock(ClkMaster* c, CDumpText& out)
{
    if (!c)
        return;
    Guard lock(ObjectLock());
    // Ticks times the delay in milliseconds, as whole seconds: 30000 ticks at a delay of 5 give
    // 150. The product is formed in 64 bits, since a long run would overflow 32 bits before the
    // division.
    const DWORD seconds = DWORD(uint64_t(c->dwTimeoutCounter) * c->wDelay / 1000);
    out.Add(" dwTimeoutCounter  \t:\t%d(%d) \r\n", L(c->dwTimeoutCounter), L(seconds));
    out.Add(" wAjustCounter     \t:\t%d \r\n", int(c->wAjustCounter));
    out.Add(" wMaxAjustCount    \t:\t%d \r\n", int(c->wMaxAjustCount));
    out.Add(" dwSystemTime      \t:\t%d \r\n", L(c->dwSystemTime.load()));
    out.Add(" wNestCounter      \t:\t%d \r\n", c->wNestCounter.load());
    out.Add(" wMaxNestCount     \t:\t%d \r\n", c->wMaxNestCount.load());
    out.Add(" wDelay            \t:\t%d \r\n", int(c->wDelay));
    out.Add(" wResolusion       \t:\t%d \r\n\r\n", int(c->wResolusion));
    out.Add("\t%d DataObj \t Post %d InfoWnd\r\n", c->m_pObjArray.GetSize(), c->m_InfoWnd.GetSize());
    out.Add(" wTimeCounter1        \t:\t%d \r\n", int(c->wTimeCounter1));
    out.Add(" wTimeCounter2        \t:\t%d \r\n", int(c->wTimeCounter2));
    out.Add(" wPostErrCount        \t:\t%d \r\n", int(c->wPostErrCount.load()));
    out.Add(" dwMidiInCount        \t:\t%d \r\n", L(c->dwMidiInCount.load()));
    out.Add(" nMidiInSetPo - GetPo \t:\t%3d - %3d  \r\n", c->nMidiInSetPo.load(), c->nMidiInGetPo.load());
    out.Add(" StepPlayData         \t:\t%X \r\n", c->StepPlayData());
    out.Add(" nStepPlayDevno       \t:\t%d \r\n", c->StepPlayDevno());
    for (int i = 0; i < c->m_pObjArray.GetSize(); i++) {
        const auto* o = static_cast<const CGolvinData*>(c->m_pObjArray.GetAt(i));
        // Numbers the objects from 1, as ObjectNumber expects them, with the sync switch in
        // brackets. The loop ends once the text is full, because further entries would be dropped.
        out.Add("%d[%d] ", i + 1, o->bSyncSw);
        if (out.Overflowed())
            break;
    }
    out.Add("\r\n");
}

// The flags choose the sections, whose order is fixed by the code. A null object yields the line
// with a zero pointer whatever the flags are, so callers need not test for it.
void DumpObject(CGolvinData* o, UINT uFlags, CDumpText& out)
{
    if (!o) {
        out.Add(AnsiText("◆this pointer = 0x%04X:%04X◆\r\n"), 0u, 0u);
        return;
    }
    Guard lock(ObjectLock());
    if (uFlags & GDF_POINTER)
        out.Add(AnsiText("◆this pointer = 0x%04X:%04X◆\r\n"), Hi(o), Lo(o));
    if (uFlags & GDF_STATUS) {
        out.Add(" wStatus            \t:\t%04X \r\n", o->wStatus);
        out.Add(" bStepSw            \t:\t%d \r\n", o->bStepSw);
        out.Add(" bSyncSw            \t:\t%d \r\n", o->bSyncSw);
        out.Add(" fPrivateData       \t:\t%d \r\n", o->fPrivateData);
        out.Add(" DeltaTime          \t:\t%d \r\n", L(o->DeltaTime));
        // Prints the lowest byte first, which is the order of a MIDI message: 0x007F3C90 appears
        // as 90 3C 7F 00.
        out.Add(" MidiMsg            \t:\t%02X %02X %02X %02X \r\n", o->MidiMsg & 0xFF, (o->MidiMsg >> 8) & 0xFF,
                (o->MidiMsg >> 16) & 0xFF, o->MidiMsg >> 24);
    }
    if (uFlags & GDF_CURSORS) {
        const struct {
            const char* name;
            const BYTE* p;
        } cursors[] = {{"hpStockBottom", o->hpStockBottom}, {"hpOutTop", o->hpOutTop},
                       {"hpAfterTop", o->hpAfterTop},       {"hpAfterBottom", o->hpAfterBottom}};
        for (const auto& c : cursors)
            out.Add(" %-18s \t:\t0x%04X:%04X \r\n", c.name, Hi(c.p), Lo(c.p));
        out.Add(" wOutTblNo          \t:\t%d \r\n", o->wOutTblNo);
        out.Add(" wAfterTblNo        \t:\t%d \r\n", o->wAfterTblNo);
        out.Add(" hpOutTblEnd        \t:\t0x%04X:%04X \r\n", Hi(o->hpOutTblEnd), Lo(o->hpOutTblEnd));
        out.Add(" hpAfterTblEnd      \t:\t0x%04X:%04X \r\n", Hi(o->hpAfterTblEnd), Lo(o->hpAfterTblEnd));
        // Behind a block's terminator lies its link.
        DWORD behind = 0xEEEEEEEE;
        // The link is read only if all eight bytes lie in the object's memory and the first four
        // are the terminator. Otherwise the EEEEEEEE filler is printed, which marks that no link
        // was found.
        if (o->hpOutBoundary && o->HoldsRange(o->hpOutBoundary, 8) && LoadDword(o->hpOutBoundary) == kTerminator)
            behind = LoadDword(o->hpOutBoundary + 4);
        out.Add(" hpOutBoundary      \t:\t0x%04X:%04X (%08X) \r\n", Hi(o->hpOutBoundary), Lo(o->hpOutBoundary),
                behind);
    }
    if (uFlags & GDF_COUNTERS) {
        out.Add(" dwEventCounter     \t:\t%d \r\n", L(o->dwEventCounter));
        out.Add(" dwStockCounter     \t:\t%d \r\n", L(o->dwStockCounter));
    }
    if (uFlags & GDF_PACKET)
        DumpPacketAt(o, out);
    if (uFlags & GDF_TEMPO) {
        out.Add(" wTimebase          \t:\t%d \r\n", o->wTimebase);
        out.Add(" bRelTempo          \t:\t%d \r\n", o->bRelTempo);
        out.Add(AnsiText(" dwStdInterval      \t:\t%d［μSec］ \r\n"), L(o->dwStdInterval));
        out.Add(" dwIntervalNum      \t:\t%d \r\n", L(o->dwIntervalNum));
        out.Add(" wIntervalNumMod    \t:\t%d \r\n", L(o->wIntervalNumMod));
        out.Add(" dwIntervalCounter  \t:\t%d \r\n", L(o->dwIntervalCounter));
        out.Add(" dwStepLogCounter   \t:\t%d \r\n", L(o->dwStepLogCounter));
    }
    if (uFlags & GDF_SETUP) {
        out.Add(" wGrowSize          \t:\t%d \r\n", o->wGrowSize);
        out.Add(" wPrivateSize       \t:\t%d \r\n", o->wPrivateSize);
        out.Add(" hPostWnd           \t:\t0x%04X:%04X \r\n", Hi(o->hPostWnd), Lo(o->hPostWnd));
        out.Add(" pParent            \t:\t0x%04X:%04X \r\n", Hi(o->m_pParent), Lo(o->m_pParent));
        out.Add(" wPostedFlg         \t:\t%d \r\n", o->wPostedFlg);
        out.Add(" uiCallbackDelay    \t:\t%u \r\n", o->uiCallbackDelay);
        out.Add(" nInDev             \t:\t%d \r\n", o->nInDev);
    }
    if (uFlags & GDF_NAME)
        out.Add("--- %c%c%c%c ver %d---\r\n", o->m_szName[0], o->m_szName[1], o->m_szName[2], o->m_szName[3],
                o->m_bVersion);
    if (uFlags & GDF_PLAYTABLE) {
        out.Add("%s", AnsiText("      dwNo     ｜ nBlockNo  ｜  hpPoint \r\n"));
        out.Add("-----------------------------------------------------------\r\n");
        // Lists no more than the first 20 sections, which keeps a long play table from filling the
        // text.
        const int n = std::min(o->GetSectionCount(), 20);
        for (int i = 0; i < n; i++) {
            const tagPTTBL_ENTRY* e = o->GetSection(i);
            out.Add(AnsiText(" %5d ～ %-5d｜ %3d ～ %-3d｜ 0x%04X:%04X ～ 0x%04X:%04X  \r\n"), L(e->dwNo[0]),
                    L(e->dwNo[1]), e->nBlockNo[0], e->nBlockNo[1], Hi(e->hpPoint[0]), Lo(e->hpPoint[0]),
                    Hi(e->hpPoint[1]), Lo(e->hpPoint[1]));
        }
    }
}

// Shows one channel, 0 to 15, of the output table for nPort. A null object, a port without a table
// or a channel out of range gives the zero pointer line instead.
void DumpMidiTable(CGolvinData* o, int nPort, int nChannel, CDumpText& out)
{
    Guard lock(ObjectLock());
    CGolvinMidiTable* t = o ? o->GetOutTable(nPort) : nullptr;
    if (!t || nChannel < 0 || nChannel > 15) {
        out.Add(AnsiText("◆this pointer = 0x%04X:%04X◆\r\n"), 0u, 0u);
        return;
    }
    out.Add(AnsiText("◆this pointer = 0x%04X:%04X◆\r\n UsedObj : 0x%04X:%04X \r\n wFlgUsed : %d \t wFlgProg : %d \t "
                     "wFlgBend : %d \r\n\r\n"),
            Hi(t), Lo(t), Hi(t->UsedObj), Lo(t->UsedObj), t->wFlgUsed, t->wFlgProg, t->wFlgBend);
    out.Add(AnsiText("***** MIDI Table  Channell『 %d 』*****\r\n"), nChannel);
    const tagMIDI_CHANNEL_STATE& ch = t->m_Channel[nChannel];
    out.Add("note on table\r\n");
    AddTable(out, t->m_bSounding[nChannel]);
    out.Add(" bProgChange = %d \t wPitchBend = %d \r\n wFlgCtrl : %d \r\n", ch.bProgChange, ch.wPitchBend,
            ch.wFlgCtrl);
    out.Add("continuous controller\r\n");
    AddTable(out, ch.bControl);
    out.Add("velocity\r\n");
    AddTable(out, t->m_bVelocity[nChannel]);
}

// Changes the object it lists: playback is stopped and rewound, then GetEditData walks through the
// packets. Nothing here starts the object again, so a caller that wants it playing must do so.
std::vector<std::string> PacketList(CGolvinData* o, size_t nMaxLines)
{
    std::vector<std::string> lines;
    if (!o)
        return lines;
    o->Stop(TRUE, TRUE);
    o->Rewind(TRUE, TRUE);
    const DWORD total = o->GetPacketNum();
    const char* format = AnsiText("%4d <%8d>  %2X    %2X（%3d）   %2X（%3d）");
    // The bound is inclusive, which allows one pass more than GetPacketNum. n also counts packets
    // that are skipped below, so the printed numbers can have gaps: if packet 2 is skipped, the
    // list goes from 1 to 3.
    for (DWORD n = 0; n <= total && lines.size() < nMaxLines; n++) {
        UINT kind = 0;
        tagMIDI_DATAPACK* p = nullptr;
        const UINT letter = o->GetEditData(&kind, &p, nullptr, nullptr, nullptr, 1);
        // Only these three letters together with a packet pointer let the walk go on; any other
        // answer ends the list with the lines gathered so far.
        if ((letter != 'P' && letter != 'R' && letter != 'W') || !p)
            break;
        if (kind != MDK_SHORT && kind != MDK_END && kind != MDK_TRANSPORT)
            continue;
        const BYTE* b = reinterpret_cast<const BYTE*>(p);
        // The event is the second dword of the packet, behind the one with the delta time. Both
        // data bytes are printed twice, in hexadecimal and decimal, so 60 appears as 3C and 60.
        const DWORD ev = LoadDword(b + 4);
        char line[128];
        std::snprintf(line, sizeof line, format, int(n), L(LoadDword(b) & MDP_DELTA), EventStatus(ev),
                      EventData1(ev), EventData1(ev), EventData2(ev), EventData2(ev));
        lines.emplace_back(line);
    }
    return lines;
}

BOOL WritePacketMemory(ClkMaster* pClock, const char* pszPath)
{
    if (!pClock || !pszPath)
        return FALSE;
    // An existing file is emptied, and the open fails if the last part of the path is a symbolic
    // link.
    const int fd = ::open(pszPath, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return FALSE;
    std::string text;
    {
        // The whole text is built in memory under the lock and written after its release, so slow
        // file output does not hold up the threads that need the objects.
        Guard lock(ObjectLock());
        for (int i = 0; i < pClock->m_pObjArray.GetSize(); i++) {
            const auto* o = static_cast<const CGolvinData*>(pClock->m_pObjArray.GetAt(i));
            for (int b = 0; b < o->GetBlockCount(); b++) {
                const CGolvinMemBlock* block = o->GetBlock(b);
                const DWORD len = std::min<DWORD>(1024, block->m_dwSize);
                AppendFormatted(text, "CGolvinMemBlock %x\r\n", unsigned(DWORD(uintptr_t(block))));
                AppendFormatted(text, " m_wBlockNo %x\r\n", unsigned(block->m_wBlockNo));
                AppendFormatted(text, " m_dwSize %x\r\n", unsigned(block->m_dwSize));
                AppendFormatted(text, "dwCheckSize %x\r\n", unsigned(len));
                // A row starts with its offset when at is a multiple of 16 and ends after the
                // sixteenth byte. A length of 20 gives one full row and one of four bytes, which
                // the test after the loop closes.
                for (DWORD at = 0; at < len; at++) {
                    const unsigned v = block->m_hpTop[at];
                    if (at % 16 == 0)
                        AppendFormatted(text, " %08x %02x ", unsigned(at), v);
                    else
                        AppendFormatted(text, at % 16 == 15 ? "%02x \r\n" : "%02x ", v);
                }
                if (len % 16 != 0)
                    AppendFormatted(text, "\r\n"); // a short last row ends too
                AppendFormatted(text, "\r\n");
            }
        }
    }
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        // write may take less than it was given, so the loop moves on by what was accepted. A
        // result of zero or less gives up with FALSE and leaves a partly written file.
        const ssize_t n = ::write(fd, p, left);
        if (n <= 0) {
            ::close(fd);
            return FALSE;
        }
        p += n;
        left -= size_t(n);
    }
    // Some write errors are reported only at close, so its result counts too.
    return ::close(fd) == 0;
}

// Gives 1 for multimedia, 2 for external, and 0 for no timer or no clock. The stepping loops must
// call it before StopTimer and hand the value to SetClockTimerMode afterwards.
int ClockTimerMode(ClkMaster* pClock)
{
    return !pClock ? 0 : pClock->IsMultimedia() ? 1 : pClock->IsExternal() ? 2 : 0;
}

// Mode 2 becomes the argument 1 of StartTimer and any other mode but 0 becomes 0. Mode 0 does
// nothing; in particular it does not stop a running timer.
void SetClockTimerMode(ClkMaster* pClock, int nMode)
{
    if (pClock && nMode != 0)
        pClock->StartTimer(nMode == 2 ? 1 : 0);
}

BOOL RunUntilOutput(ClkMaster* pClock)
{
    if (!pClock)
        return FALSE;
    // The limit of 200 ticks makes the call return even if no output comes. The flag is cleared,
    // the tick run and the flag tested under one lock, which is released between passes so that
    // other threads get a turn.
    for (int i = 0; i < 200; i++) {
        Guard lock(ObjectLock());
        pClock->bOutputDone = FALSE;
        pClock->Tick();
        if (pClock->bOutputDone)
            return TRUE;
    }
    return FALSE;
}

} // namespace pexa

namespace pexa {

namespace {

// The dumps of every object, for the stepping boxes.
void DumpAll(ClkMaster* pClock, CDumpText& out)
{
    // Ends at the first number without an object or when the text is full. The play table is left
    // out to save room for the other objects.
    for (int n = 1; CGolvinData* o = ObjectNumber(pClock, n); n++) {
        DumpObject(o, GDF_ALL & ~GDF_PLAYTABLE, out);
        if (out.Overflowed())
            break;
    }
}

BOOL HasPacketsLeft(CGolvinData* o)
{
    Guard lock(ObjectLock());
    // The order matters: the cursor is tested for null and for a packet before PacketKind reads
    // through it. Standing on the end packet counts as nothing left.
    return o->IsPlaying() && o->hpOutTop && o->HoldsPacket(o->hpOutTop) && PacketKind(o->hpOutTop) != MDK_END;
}

// A developer's tool: the objects step by step, a box between the steps.
void StepAllObjects(ClkMaster* pClock, CGolvinData* o)
{
    ShowDataAccessError(1);
    const int mode = ClockTimerMode(pClock);
    pClock->StopTimer();
    pClock->StopTimer();
    o->Start(TRUE, TRUE);
    for (int guard = 0; guard < 100000 && HasPacketsLeft(o); guard++) {
        CDumpText text(GOLVIN_CHECK_TEXT);
        DumpAll(pClock, text);
        const int answer = MessageBox(nullptr, text.c_str(), Caption(), MB_ABORTRETRYIGNORE);
        // Retry ticks the clock until something is output, which can move the other objects too.
        // Abort stops the object and returns to the loop's test, while Ignore leaves at once.
        // Either way the object is stopped and the timer mode restored below.
        if (answer == IDRETRY)
            RunUntilOutput(pClock);
        else if (answer == IDABORT)
            o->Stop(TRUE, TRUE);
        else
            break;
    }
    o->Stop(TRUE, TRUE);
    SetClockTimerMode(pClock, mode);
}

void StepOneObject(ClkMaster* pClock, CGolvinData* o)
{
    const int mode = ClockTimerMode(pClock);
    pClock->StopTimer();
    pClock->StopTimer();
    // An object that is already playing goes on from where it stands; only an idle one is started.
    if (!o->IsPlaying())
        o->Start(TRUE, TRUE);
    BOOL ask = TRUE;
    for (int guard = 0; guard < 1000000 && HasPacketsLeft(o); guard++) {
        if (ask) {
            CDumpText text(GOLVIN_CHECK_TEXT);
            DumpObject(o, GDF_ALL & ~GDF_PLAYTABLE, text);
            const int answer = MessageBox(nullptr, text.c_str(), Caption(), MB_ABORTRETRYIGNORE);
            if (answer == IDABORT)
                break;
            // Ignore turns the boxes off and lets the remaining packets run through, up to the
            // loop's limit. Retry does one step and asks again.
            if (answer != IDRETRY)
                ask = FALSE;
        }
        {
            Guard lock(ObjectLock());
            // Drives this object directly instead of ticking the clock, so the others stay where
            // they are.
            o->DataOut(0x8000);
        }
        // Sent after the lock is released: SendMessage waits for the window's answer, and a
        // handler on another thread that needs the lock would otherwise block both.
        if (o->hPostWnd)
            SendMessage(o->hPostWnd, WM_VMI_OBJNOTIFY, 'P', reinterpret_cast<LPARAM>(o));
    }
    o->Stop(TRUE, TRUE);
    // The clock goes on as it was, so that nothing else stays stopped.
    SetClockTimerMode(pClock, mode);
}

void Wait(int nSeconds, const tagVMI_CHECK_WAIT* pWait)
{
    const DWORD start = timeGetTime();
    // The unsigned difference stays right when the millisecond counter wraps: from 0xFFFFFFF0 to
    // 0x10 is 32 ms. Without a callback the full time passes; with one, the wait ends within about
    // 10 ms of its refusal, apart from the callback's own time.
    while (timeGetTime() - start < DWORD(nSeconds) * 1000) {
        if (pWait && pWait->pfnGoOn && !pWait->pfnGoOn(pWait->pData))
            return;
        Sleep(10);
    }
}

} // namespace

// Codes 1 to 10 wait that many seconds, with pBuffer as the optional wait structure. Codes 100 to
// 999 describe the clock. From 1000 on, the thousands are the object number and the rest the
// request: 3099 dumps object 3 in full, and 2105 shows channel 5 of object 2 on port 1.
void MidiCheck(int nCode, void* pBuffer)
{
    if (nCode >= 1 && nCode <= 10) {
        Wait(nCode, static_cast<const tagVMI_CHECK_WAIT*>(pBuffer));
        return;
    }
    if (nCode < 100)
        return;
    CGolvinDLL& app = App();
    ClkMaster* clock = app.GetClock();
    CDumpText text(GOLVIN_CHECK_TEXT);
    CGolvinData* obj = nullptr;
    if (nCode < 1000) {
        DumpClockPointer(clock, text);
        if (nCode == 101)
            DumpClock(clock, text);
        text.Add("%d Task registed\r\n", app.GetRegistrationCount());
    } else {
        obj = ObjectNumber(clock, nCode / 1000);
        const int sub = nCode % 1000;
        // The stepping loops show their own boxes, so these codes return without touching pBuffer
        // or the clock's counters.
        if (sub == 50 || sub == 51) {
            if (obj)
                (sub == 50 ? StepAllObjects : StepOneObject)(clock, obj);
            return;
        }
        if (sub == 98)
            DumpObject(obj, obj ? GDF_PLAYTABLE : 0, text);
        else if (sub == 99)
            DumpObject(obj, GDF_ALL, text);
        else if (sub >= 100 && sub <= 115)
            DumpMidiTable(obj, 1, sub - 100, text);
    }
    if (pBuffer) {
        // The caller's buffer holds VMI_CHECK_BUFFER bytes: the text, its
        // terminator and, for an object, the object's pointer behind it.
        auto* out = static_cast<char*>(pBuffer);
        // With a code of 1000 or more, room is kept for the terminator and a pointer. The pointer
        // directly follows the text, not at a fixed place: 300 bytes of text put the terminator at
        // 300 and the pointer at 301. That address may be unaligned, hence the memcpy.
        const size_t room = VMI_CHECK_BUFFER - 1 - (nCode >= 1000 ? sizeof(void*) : 0);
        const size_t n = std::min(text.size(), room);
        std::memcpy(out, text.c_str(), n);
        out[n] = '\0';
        if (nCode >= 1000)
            std::memcpy(out + n + 1, &obj, sizeof obj);
        return;
    }
    text.Add("%s", AnsiText("\r\nm_wMaxNestCount と m_wMaxAjustCount と m_wPostErrCount は 0 にします\r\n"));
    // The total includes this line: four characters, a number five wide and a terminator make the
    // 10 that is added.
    text.Add("+++ %5d", int(text.Needed() + 10));
    MessageBox(nullptr, text.Overflowed() ? "stack buffer for check string overflow" : text.c_str(), Caption(),
               MB_OK);
    if (clock) {
        // Reached only when no buffer was given. The box is closed by then, so whatever was
        // counted while it stood open is cleared as well. The lock is not held while the box waits
        // for the user.
        Guard lock(ObjectLock());
        clock->wMaxNestCount = 0;
        clock->wMaxAjustCount = 0;
        clock->wPostErrCount = 0;
    }
}

} // namespace pexa
