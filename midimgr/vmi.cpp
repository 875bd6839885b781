// The exported functions of the MIDI manager: the library, its ports and its
// clock. In bridge mode most of them hand their arguments to the bridge's
// function of the same role and answer what it answers.
#include "midimgr/vmi.h"

#include <algorithm>
#include <cstring>

#include "midimgr/clock.h"
#include "midimgr/golvindll.h"
#include "midimgr/maintdlg.h"
#include "midimgr/maintdump.h"
#include "midimgr/vmiexport.h"
#include "plat/msgbox.h"

using pexa::App;
using pexa::Bridge;

namespace {

// Copies a name into a caller's buffer of cch bytes, always terminated.
void CopyName(LPSTR pszName, UINT cch, LPCSTR pszFrom)
{
    // A caller that wants only the state of a port passes no buffer, and then nothing is written.
    if (pszName == nullptr || cch == 0)
        return;
    // One byte is kept for the terminator: a buffer of 4 takes "Gol" from "Golvin". The test above
    // makes sure cch - 1 cannot wrap below zero.
    const size_t n = std::min<size_t>(std::strlen(pszFrom), cch - 1);
    std::memcpy(pszName, pszFrom, n);
    pszName[n] = '\0';
}

// The port queries share their results: -1 without the port, else 1 open
// and 0 closed; VMI_NOTLOADED before the load.
template <class Port, class Fill>
int PortInfo(Port* port, Fill fill)
{
    // The caller has already looked up the port, and before the load that gives no usable answer,
    // so this test has to come before the one for a missing port.
    if (!App().IsLoaded())
        return VMI_NOTLOADED;
    if (port == nullptr)
        return -1;
    // Runs for a closed port too; the caller gets the data either way and learns the state from
    // the result.
    fill(*port);
    return port->IsOpen() ? 1 : 0;
}

// The number is passed on as a signed one, so 0xFFFFFFFF arrives as -1. Whether a port exists is
// left to the lookup, and the helpers treat a null result as a missing port.
CGolvinOutCaps* OutPort(UINT uPort) { return App().GetOutPort(int(uPort)); }
CGolvinInCaps* InPort(UINT uPort) { return App().GetInPort(int(uPort)); }

// Connecting and checking: missing without the port.
template <class Port, class Op>
int PortOp(Port* port, int missing, Op op)
{
    // What a missing port means differs by use: connecting and disconnecting pass -1 as a failure,
    // while checking passes 0.
    if (!App().IsLoaded())
        return VMI_NOTLOADED;
    return port ? op(*port) : missing;
}

} // namespace

namespace pexa {

// Null outside bridge mode, so callers can fetch and test it in one condition. The table is a
// member of the application object and must not be freed.
tagTHK32_BINDING* Bridge()
{
    CGolvinDLL& app = App();
    return app.IsBridge() ? &app.m_Thk : nullptr;
}

// May be null, so the functions below test it and do nothing without a clock.
ClkMaster* Clock() { return App().GetClock(); }

CGolvinData* Object(void* pObj)
{
    // Handles come from outside as untyped pointers. The clock is asked whether it knows this one
    // before the cast, so a stale or foreign pointer becomes null and is not used as an object.
    // Without a clock no handle counts as one.
    ClkMaster* clock = Clock();
    return clock && clock->IsObject(pObj) ? static_cast<CGolvinData*>(pObj) : nullptr;
}

} // namespace pexa

// ---- library and registration -----------------------------------------------

int vmiMidiLoadGolvin(int bHook) { return App().Load(bHook); }

void vmiMidiSetLoadSondixFlag(int bFlag) { App().m_bLoadSondix = bFlag; }

int vmiMidiHelloGolvin(UINT uFlags, LPCSTR pszProfile, int nVersion)
{
    return App().Hello(uFlags, pszProfile, nVersion);
}

int vmiMidiHelloGolvin(LPCSTR pszProfile, int nVersion)
{
    // The short form makes no connections, which the flag says to the full one.
    return vmiMidiHelloGolvin(VMI_NOCONNECTIONS, pszProfile, nVersion);
}

int vmiMidiByeGolvin(UINT uFlags, LPCSTR pszProfile) { return App().Bye(uFlags, pszProfile); }

int vmiMidiByeGolvin(LPCSTR pszProfile) { return vmiMidiByeGolvin(0, pszProfile); }

int vmiMidiDlg() { return MessageBox(nullptr, "Golvin.dll", pexa::Caption(), MB_OK); }

void vmiMidiOnIdle() {}

// ---- maintenance -------------------------------------------------------------

int vmiMaintenanceDialog()
{
    // The bridge is asked before the load test, so in bridge mode the answer for an unloaded
    // library is the bridge's as well.
    if (tagTHK32_BINDING* thk = Bridge())
        return thk->thk32MaintenanceDialog();
    if (!App().IsLoaded())
        return VMI_NOTLOADED;
    return pexa::OpenMaintenanceDialog();
}

void vmiMidiCheck(int nCode, void* pBuffer)
{
    // Returning the call's void result is allowed in a void function; it leaves at once, so the
    // local path below cannot run too. The other void functions use the same form.
    if (tagTHK32_BINDING* thk = Bridge())
        return thk->thk32MidiCheck(nCode, pBuffer);
    // Unlike its neighbours this one has no load test and passes the request on in any state.
    pexa::MidiCheck(nCode, pBuffer);
}

// ---- output ports ------------------------------------------------------------

int vmiMidiGetOutdevNum()
{
    // Counted here even in bridge mode, since the manager's own list also has the virtual ports,
    // which the partner does not know.
    CGolvinDLL& app = App();
    return app.IsLoaded() ? app.GetOutPortCount() : VMI_NOTLOADED;
}

int vmiMidiGetOutdevNumEx(WORD* pwTotal, WORD* pwExtra)
{
    CGolvinDLL& app = App();
    if (!app.IsLoaded())
        return VMI_NOTLOADED;
    // Either pointer may be null. Before the load neither is written, so callers must look at the
    // result first.
    if (pwTotal)
        *pwTotal = WORD(app.GetOutPortCount());
    if (pwExtra)
        *pwExtra = WORD(app.GetExtraPortCount());
    return app.GetOutPortCount();
}

int vmiMidiGetOutdevInfo(UINT uPort, LPSTR pszName, UINT cch)
{
    // As with the count, the details of output ports come from the local list in both modes. The
    // forms that follow differ only in what they copy out.
    return PortInfo(OutPort(uPort), [&](CGolvinOutCaps& port) { CopyName(pszName, cch, port.Name()); });
}

int vmiMidiGetOutdevInfo(UINT uPort, MIDIOUTCAPSA* pCaps)
{
    return PortInfo(OutPort(uPort), [&](CGolvinOutCaps& port) {
        if (pCaps)
            *pCaps = port.m_Caps;
    });
}

int vmiMidiGetOutdevInfo(UINT uPort, HMIDIOUT* phMidiOut)
{
    return PortInfo(OutPort(uPort), [&](CGolvinOutCaps& port) {
        if (phMidiOut)
            *phMidiOut = port.GetPortHandle();
    });
}

int vmiMidiGetOutdevInfo(UINT uPort, UINT* puMidiOut)
{
    return PortInfo(OutPort(uPort), [&](CGolvinOutCaps& port) {
        // The same handle as a plain number, for callers that cannot hold the handle type.
        if (puMidiOut)
            *puMidiOut = plat::HandleId(port.GetPortHandle());
    });
}

int vmiMidiGetOutdevInfoEx(UINT uPort, WORD* pwKind)
{
    return PortInfo(OutPort(uPort), [&](CGolvinOutCaps& port) {
        if (pwKind)
            *pwKind = WORD(port.m_nKind);
    });
}

int vmiMidiOutdevConnect(UINT uPort)
{
    CGolvinDLL& app = App();
    if (tagTHK32_BINDING* thk = Bridge()) {
        // The partner has the system ports and the mapper; the virtual ports
        // are opened here as well.
        const int r = thk->thk32MidiOutdevConnect(uPort);
        // Less or equal, since the mapper adds one number to the system ports: with three of them,
        // 0 to 3 end here with the bridge's answer. From 4 on that answer is dropped and the port
        // is opened below.
        if (uPort <= UINT(app.GetSystemOutCount()))
            return r;
    }
    return PortOp(OutPort(uPort), -1, [](CGolvinOutCaps& p) { return p.Open(0); });
}

int vmiMidiOutdevDisconnect(UINT uPort)
{
    CGolvinDLL& app = App();
    if (tagTHK32_BINDING* thk = Bridge()) {
        // Split the same way as connecting; the two must agree, or a virtual port opened here
        // would stay open.
        const int r = thk->thk32MidiOutdevDisconnect(uPort);
        if (uPort <= UINT(app.GetSystemOutCount()))
            return r;
    }
    return PortOp(OutPort(uPort), -1, [](CGolvinOutCaps& p) { return p.Close(0); });
}

int vmiMidiOutdevCheck(UINT uPort)
{
    // In bridge mode the partner answers for all port numbers, without the local step that
    // connecting has.
    if (tagTHK32_BINDING* thk = Bridge())
        return thk->thk32MidiOutdevCheck(uPort);
    return PortOp(OutPort(uPort), 0, [](CGolvinOutCaps& p) { return p.Check(); });
}

int vmiMidiSetVelocityCurve(int nPort, const WORD* pwCurve)
{
    if (tagTHK32_BINDING* thk = Bridge())
        return thk->thk32MidiSetVelocityCurve(nPort, pwCurve);
    CGolvinDLL& app = App();
    return app.IsLoaded() ? app.SetVelocityCurve(nPort, pwCurve) : VMI_NOTLOADED;
}

void vmiMidiOut(DWORD dwMsg, int nPort)
{
    if (tagTHK32_BINDING* thk = Bridge())
        return thk->thk32MidiOut1(dwMsg, nPort);
    CGolvinDLL& app = App();
    // Nothing can be reported from here, so a message sent before the load is dropped.
    if (app.IsLoaded())
        app.MidiOut(dwMsg, nPort, 0, nullptr);
}

void vmiMidiOut(BYTE bStatus, BYTE bData1, BYTE bData2, int nPort)
{
    if (tagTHK32_BINDING* thk = Bridge())
        return thk->thk32MidiOut2(bStatus, bData1, bData2, nPort);
    CGolvinDLL& app = App();
    // Packs the bytes as a short MIDI message, status lowest: 0x90, 0x3C, 0x64 become 0x00643C90.
    // The top byte stays 0.
    if (app.IsLoaded())
        app.MidiOut(DWORD(bStatus) | DWORD(bData1) << 8 | DWORD(bData2) << 16, nPort, 0, nullptr);
}

void vmiMidiOut(void* pObj, DWORD dwMsg, int nPort)
{
    if (tagTHK32_BINDING* thk = Bridge())
        return thk->thk32MidiOut3(pObj, dwMsg, nPort);
    // The object's table of that port records it (a number without a table
    // is sent without one); a handle that is no object sends as NULL does.
    if (CGolvinData* obj = pexa::Object(pObj))
        obj->SendThroughTable(dwMsg, nPort, 0);
    else
        vmiMidiOut(dwMsg, nPort);
}

void vmiMidiOut(void* pObj, BYTE bStatus, BYTE bData1, BYTE bData2, int nPort)
{
    if (tagTHK32_BINDING* thk = Bridge())
        return thk->thk32MidiOut4(pObj, bStatus, bData1, bData2, nPort);
    // Goes through the form above, so the object's table sees the message however it was sent. The
    // bridge was already ruled out here.
    vmiMidiOut(pObj, DWORD(bStatus) | DWORD(bData1) << 8 | DWORD(bData2) << 16, nPort);
}

void vmiMidiOutEx(const BYTE* pData, DWORD cb, int nPort)
{
    if (tagTHK32_BINDING* thk = Bridge())
        return thk->thk32MidiOutEx(pData, cb, nPort);
    CGolvinDLL& app = App();
    if (app.IsLoaded())
        app.MidiOutEx(pData, cb, nPort);
}

// ---- input ports -------------------------------------------------------------

int vmiMidiGetIndevNum()
{
    // Input ports are asked of the bridge throughout, the count and the details included, where
    // output ports keep a local list.
    if (tagTHK32_BINDING* thk = Bridge())
        return thk->thk32MidiGetIndevNum();
    CGolvinDLL& app = App();
    return app.IsLoaded() ? app.GetInPortCount() : VMI_NOTLOADED;
}

int vmiMidiGetIndevInfo(UINT uPort, LPSTR pszName, UINT cch)
{
    if (tagTHK32_BINDING* thk = Bridge())
        return thk->thk32MidiGetIndevInfo1(uPort, pszName, cch);
    return PortInfo(InPort(uPort), [&](CGolvinInCaps& port) { CopyName(pszName, cch, port.Name()); });
}

int vmiMidiGetIndevInfo(UINT uPort, MIDIINCAPSA* pCaps)
{
    if (tagTHK32_BINDING* thk = Bridge()) {
        const int r = thk->thk32MidiGetIndevInfo2(uPort, pCaps);
        if (pCaps) {
            // The partner fills the 16-bit record, whose driver version has
            // two bytes: everything after it moves up by two.
            auto* b = reinterpret_cast<BYTE*>(pCaps);
            // Name and support field, 32 + 4 bytes, end at byte 44, the size of the full record.
            // Source and target overlap, which is why this is memmove and not memcpy.
            std::memmove(b + 8, b + 6, 36);
            // Has to follow the move, since until then these two bytes hold the start of the name.
            // Cleared, they are the upper half of the widened driver version: 0x0100 stays 0x0100.
            b[6] = b[7] = 0;
        }
        return r;
    }
    return PortInfo(InPort(uPort), [&](CGolvinInCaps& port) {
        if (pCaps)
            *pCaps = port.m_Caps;
    });
}

int vmiMidiGetIndevInfo(UINT uPort, HMIDIIN* phMidiIn)
{
    if (tagTHK32_BINDING* thk = Bridge())
        return thk->thk32MidiGetIndevInfo3(uPort, phMidiIn);
    return PortInfo(InPort(uPort), [&](CGolvinInCaps& port) {
        if (phMidiIn)
            *phMidiIn = port.GetHandle();
    });
}

int vmiMidiGetIndevInfo(UINT uPort, UINT* puMidiIn)
{
    if (tagTHK32_BINDING* thk = Bridge()) {
        // The partner writes a whole handle: it goes through one of its own size.
        HMIDIIN h = nullptr;
        const int r = thk->thk32MidiGetIndevInfo3(uPort, &h);
        // The local handle starts as null, so if the partner writes nothing the caller gets the
        // number of a null handle and not a random one.
        if (puMidiIn)
            *puMidiIn = plat::HandleId(h);
        return r;
    }
    return PortInfo(InPort(uPort), [&](CGolvinInCaps& port) {
        if (puMidiIn)
            *puMidiIn = plat::HandleId(port.GetHandle());
    });
}

int vmiMidiIndevConnect(UINT uPort)
{
    if (tagTHK32_BINDING* thk = Bridge())
        return thk->thk32MidiIndevConnect(uPort);
    return PortOp(InPort(uPort), -1, [](CGolvinInCaps& p) { return p.Open(0); });
}

int vmiMidiIndevDisconnect(UINT uPort)
{
    if (tagTHK32_BINDING* thk = Bridge())
        return thk->thk32MidiIndevDisconnect(uPort);
    return PortOp(InPort(uPort), -1, [](CGolvinInCaps& p) { return p.Close(0); });
}

int vmiMidiIndevCheck(UINT uPort)
{
    if (tagTHK32_BINDING* thk = Bridge())
        return thk->thk32MidiIndevCheck(uPort);
    // A missing input port counts as not in order, 0, and not as an error.
    return PortOp(InPort(uPort), 0, [](CGolvinInCaps& p) { return p.Check(); });
}

void vmiMidiSettingThru(int nInDev, int nOutDev, int nChannel, int nOffset, int nSplit, BYTE bHigh, BYTE bLow)
{
    if (tagTHK32_BINDING* thk = Bridge())
        return thk->thk32MidiSettingThru(nInDev, nOutDev, nChannel, nOffset, nSplit, bHigh, bLow);
    CGolvinDLL& app = App();
    // The settings are passed on as they come, without a range check at this level; before the
    // load they are lost and have to be sent again.
    if (app.IsLoaded())
        app.SettingThru(nInDev, nOutDev, nChannel, nOffset, nSplit, bHigh, bLow);
}

// ---- clock -------------------------------------------------------------------

void vmiMidiClockStart()
{
    if (tagTHK32_BINDING* thk = Bridge())
        return thk->thk32MidiClockStart();
    if (ClkMaster* clock = pexa::Clock())
        clock->SetMode(0);
}

void vmiMidiClockStop()
{
    if (tagTHK32_BINDING* thk = Bridge())
        return thk->thk32MidiClockStop();
    if (ClkMaster* clock = pexa::Clock())
        clock->StopTimer();
}

void vmiMidiClockWork()
{
    if (tagTHK32_BINDING* thk = Bridge())
        return thk->thk32MidiClockWork();
    if (ClkMaster* clock = pexa::Clock()) {
        // The time base is reset before the clock is let run, so the first pass does not count the
        // time that went by while it was idle.
        clock->ResetSystemTime();
        clock->SetRunning(TRUE);
    }
}

void vmiMidiClockIdle()
{
    if (tagTHK32_BINDING* thk = Bridge())
        return thk->thk32MidiClockIdle();
    if (ClkMaster* clock = pexa::Clock()) {
        // The flag goes down first and then the call waits for the work under way to end. In the
        // other order new work could begin after the wait. It therefore blocks, and when it
        // returns the clock has come to rest.
        clock->SetRunning(FALSE);
        clock->WaitIdle();
    }
}

void vmiMidiSetPBlockSizP(DWORD cb)
{
    if (tagTHK32_BINDING* thk = Bridge())
        return thk->thk32MidiSetPBlockSizP(cb);
    // The size goes straight to the clock, so a call made before there is one has no effect and is
    // not remembered. The same holds for the recording size and the info windows below.
    if (ClkMaster* clock = pexa::Clock())
        clock->SetPlayBlockSize(cb);
}

void vmiMidiSetPBlockSizR(DWORD cb)
{
    if (tagTHK32_BINDING* thk = Bridge())
        return thk->thk32MidiSetPBlockSizR(cb);
    if (ClkMaster* clock = pexa::Clock())
        clock->SetRecBlockSize(cb);
}

void vmiMidiRegistInfoWnd(HWND hWnd, UINT uFlags)
{
    if (tagTHK32_BINDING* thk = Bridge())
        return thk->thk32MidiRegistInfoWnd(hWnd, uFlags);
    if (ClkMaster* clock = pexa::Clock())
        clock->RegistInfoWnd(hWnd, uFlags);
}

void vmiMidiEraseInfoWnd(HWND hWnd)
{
    if (tagTHK32_BINDING* thk = Bridge())
        return thk->thk32MidiEraseInfoWnd(hWnd);
    if (ClkMaster* clock = pexa::Clock())
        clock->EraseInfoWnd(hWnd);
}
