/*
 * Drives system MIDI devices and the virtual ports of the software synthesizer through one set of
 * open, send and close calls, and records errors per port. A short message enters Send, which
 * takes the host's or the clock's path by mode, then RawSendLocked, which masks it, applies the
 * velocity curve and enters it in the port's table once it went out. A failed send goes to
 * HandleSendError, which sleeps or reopens the port. Threads share the handle, connection count,
 * table and error fields under m_mutex, which must be released before RecordError because that
 * locks it too. Each successful Open needs its own Close, and only the last Close reaches the
 * device.
 */
#include "midimgr/ports.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "midimgr/golvindll.h"
#include "plat/encoding.h"
#include "plat/memory.h"
#include "plat/time.h"

namespace {

constexpr DWORD kRecoveryWaitMs = 5000; // the host waits this long for the clock's recovery
constexpr DWORD kRetryWaitMs = 500;     // between open and close attempts
constexpr int kCloseTries = 20;
constexpr int kOpenTries = 2;
constexpr int kSendTries = 3;

// Copies a text into a field, cut to fit and always terminated.
void CopyText(char* dst, size_t cch, const char* src)
{
    // With no bytes there is no room even for the terminator, so the field is left alone.
    if (cch == 0)
        return;
    // A null source reads as an empty text, since %s must not be given a null pointer.
    std::snprintf(dst, cch, "%s", src ? src : "");
}

// Waits up to dwMs while the flag is set (a sleep of 1 ms at a time, so the
// test clock moves as a busy wait would).
void WaitWhileSet(const std::atomic<int>& flag, DWORD dwMs)
{
    // The unsigned difference stays right when the millisecond counter wraps: a start of
    // 0xFFFFFFF0 and a reading of 0x10 give 0x20, so 32 ms have passed. The caller is not told
    // whether the flag fell or the time ran out.
    const DWORD start = timeGetTime();
    while (flag.load() && timeGetTime() - start < dwMs)
        Sleep(1);
}

const char* VirtualName(int nKind)
{
    switch (nKind) {
    case 1: return "Microsoft Synthesizer";
    case 2: return "VEMKA Tenrausho";
    case 3: return "DirectMusic Selected";
    case 4: return "DirectMusic Loaded DLS";
    case 5: return "DirectSound Wave";
    case 6: return "VEMKA Software Synthesizer GM";
    case 7: return "VEMKA SS Tenrau";
    default: return "";
    }
}

const char* TechnologyText(WORD wTechnology)
{
    switch (wTechnology) {
    case MOD_MIDIPORT: return "OUT_PORT,";
    case MOD_SQSYNTH: return "SQ_SYNTH,";
    case MOD_FMSYNTH: return "FM_SYNTH,";
    case MOD_MAPPER: return "MAPPER,";
    default: return ",";
    }
}

// Data bytes are seven bits: a larger one would read as a status byte.
DWORD MaskShortMsg(DWORD dwMsg)
{
    // The status byte stays whole and the top byte is dropped: 0x12C5BC90 becomes 0x00453C90. The
    // mask also keeps a velocity within 127, which RawSendLocked relies on when it indexes the
    // curve.
    return (dwMsg & 0xFF) | (dwMsg & 0x7F00) | (dwMsg & 0x7F0000);
}

// The part of the capability texts both kinds of port share.
template <class Caps>
int CapsTextStart(LPSTR psz, size_t cch, const char* kind, const Caps& caps)
{
    // The high byte of the version is the major number and the low byte the minor one, so 0x0105
    // prints as Ver1.5. The result is the length the full text needs, even when it was cut.
    return std::snprintf(psz, cch, "%s:%s Ver%d.%d    MID/%d PID/%d", kind, caps.szPname,
                         int((caps.vDriverVersion >> 8) & 0xFF), int(caps.vDriverVersion & 0xFF), int(caps.wMid),
                         int(caps.wPid));
}

// Reads a device's capabilities into caps; the error, or 0.
template <class Caps>
MMRESULT ReadDeviceCaps(MMRESULT (*get)(UINT_PTR, Caps*, UINT), UINT uDevice, Caps& caps)
{
    // Cleared first, so that after a failed read the name is empty and not left from before.
    caps = Caps{};
    MMRESULT r = get(uDevice, &caps, sizeof caps);
    // The last byte is forced to zero so that whoever reads the name as a string finds an end,
    // whatever the driver wrote.
    caps.szPname[MAXPNAMELEN - 1] = '\0';
    return r;
}

// The system calls this while an input device is started. The instance value is the port number
// that CGolvinInCaps::Open passed, and the first parameter is the packed short message. Invalid
// short messages (MIM_ERROR) are delivered like valid ones; other notices are ignored.
void CALLBACK InputProc(HMIDIIN, UINT wMsg, DWORD_PTR dwInstance, DWORD_PTR dwParam1, DWORD_PTR)
{
    if (wMsg == MIM_DATA || wMsg == MIM_ERROR)
        pexa::DeliverMidiIn(int(dwInstance), DWORD(dwParam1));
}

} // namespace

namespace pexa {

LPCSTR OperationName(int nOp)
{
    switch (nOp) {
    case GPO_OPEN: return AnsiText("オープン");
    case GPO_CLOSE: return AnsiText("クローズ");
    case GPO_SHORT: return AnsiText("MIDI出力");
    case GPO_LONG: return AnsiText("MIDIエクスクルーシブ出力");
    default: return "";
    }
}

void PortErrorText(int nCode, BOOL bInput, LPSTR pszText, size_t cchText)
{
    const char* text = nullptr;
    // The ports' own codes are looked up first. Whatever is left is taken as a system error, whose
    // text comes from the input or the output function depending on the port.
    switch (nCode) {
    case 0: text = AnsiText("エラーはありません"); break;
    case GPE_COLLISION: text = AnsiText("フォアグランドとバックグランドが衝突しそうになりました"); break;
    case GPE_BADPORT: text = AnsiText("無効はデバイスＮｏです"); break;
    case GPE_CLOSED: text = AnsiText("接続されていません"); break;
    case GPE_SHARED:
        text = bInput ? AnsiText("他で使われています") : AnsiText("Golvin の管理下で他でも使われているデバイスです");
        break;
    case GPE_FAULT: text = AnsiText("状態が異常です"); break;
    default: break;
    }
    if (text) {
        CopyText(pszText, cchText, text);
        return;
    }
    char system[MAXERRORLENGTH] = {};
    MMRESULT r = bInput ? midiInGetErrorText(MMRESULT(nCode), system, sizeof system)
                        : midiOutGetErrorText(MMRESULT(nCode), system, sizeof system);
    // A code without a system text still shows its number, as "MMSYSERR n".
    if (r != MMSYSERR_NOERROR || system[0] == '\0')
        std::snprintf(system, sizeof system, "MMSYSERR %d", nCode);
    CopyText(pszText, cchText, system);
}

} // namespace pexa

// ---- the error record ------------------------------------------------------

void CGolvinPort::RecordError(int nOp, int nCode, BOOL bShow)
{
    // Zero means success, so callers can pass a result on without testing it first.
    if (nCode == 0 || !RecordsErrors())
        return;
    char text[256];
    // The text is built before the lock is taken and shown after it is released, so the mutex
    // covers the field updates alone. A caller that already holds m_mutex would deadlock here,
    // because the mutex is not recursive.
    pexa::PortErrorText(nCode, IsInput(), text, sizeof text);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_nLastOp = nOp;
        m_nLastError = nCode;
        m_nErrorCount++;
        CopyText(m_szOpName, sizeof m_szOpName, pexa::OperationName(nOp));
        CopyText(m_szErrText, sizeof m_szErrText, text);
    }
    m_pDLL->m_nErrorTotal++;
    if (bShow)
        m_pDLL->ShowPortError(pexa::OperationName(nOp), Name(), text);
}

BOOL CGolvinPort::CapsRead(MMRESULT r)
{
    if (r == MMSYSERR_NOERROR)
        return TRUE;
    RecordError(GPO_CAPS, int(r), FALSE);
    m_nDev = GPN_NONE;
    return FALSE;
}

void CGolvinPort::ResetErrors()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_nLastOp = GPO_CAPS;
    m_nLastError = 0;
    m_nErrorCount = 0;
    m_szOpName[0] = '\0';
    m_szErrText[0] = '\0';
}

int CGolvinPort::GetErrorCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nErrorCount;
}

int CGolvinPort::GetLastError() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nLastError;
}

int CGolvinPort::GetLastOperation() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nLastOp;
}

int CGolvinPort::GetConnectCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nConnect;
}

void CGolvinPort::GetOperationName(LPSTR psz, size_t cch) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    CopyText(psz, cch, m_szOpName);
}

void CGolvinPort::GetErrorText(LPSTR psz, size_t cch) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    CopyText(psz, cch, m_szErrText);
}

// ---- output ports ----------------------------------------------------------

CGolvinOutCaps::CGolvinOutCaps(CGolvinDLL* pDLL, UINT nPort, WORD wDevId, int nKind) : CGolvinPort(pDLL)
{
    m_nDev = nPort;
    m_wDevId = wDevId;
    m_nKind = nKind;
    m_Table.UsedObj = this;
    // The curve starts as the identity: velocity v sits at index v - 1 and maps to itself, 1 at
    // index 0 and 127 at index 126. Velocity 0 has no entry.
    for (int v = 1; v <= 127; v++)
        m_bCurve[v - 1] = BYTE(v);
}

CGolvinOutCaps::~CGolvinOutCaps()
{
    // A close that kept failing left the device open: let it go now.
    if (m_hMidiOut)
        midiOutClose(m_hMidiOut);
}

BOOL CGolvinOutCaps::ReadCaps()
{
    // A virtual port has no device to ask, so its capabilities are filled in here and the read
    // cannot fail.
    if (m_nKind != GPK_SYSTEM) {
        m_Caps = MIDIOUTCAPS{};
        std::snprintf(m_Caps.szPname, sizeof m_Caps.szPname, "%s", VirtualName(m_nKind));
        m_Caps.wTechnology = MOD_SYNTH;
        m_Caps.wVoices = 24;
        m_Caps.wNotes = 24;
        m_Caps.wChannelMask = 5;
        return TRUE;
    }
    // The stored id has 16 bits while MIDI_MAPPER is a full UINT of ones. Without the translation
    // the mapper's 0xFFFF would ask for device number 65535.
    return CapsRead(ReadDeviceCaps(midiOutGetDevCaps, m_wDevId == GPD_MAPPER ? MIDI_MAPPER : m_wDevId, m_Caps));
}

void CGolvinOutCaps::CapsText(LPSTR psz, size_t cch) const
{
    const int n = CapsTextStart(psz, cch, "MIDIOUT", m_Caps);
    // If n reached cch the text was already cut and psz + n would lie outside the buffer: with cch
    // 32 and n 40 nothing is appended. Otherwise the rest, terminator included, has cch - n bytes.
    if (n >= 0 && size_t(n) < cch)
        std::snprintf(psz + n, cch - size_t(n), " Type[%s]", TechnologyText(m_Caps.wTechnology));
}

BOOL CGolvinOutCaps::IsOpen() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_hMidiOut != nullptr || m_bVirtualOpen;
}

HMIDIOUT CGolvinOutCaps::GetHandle() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_hMidiOut;
}

HMIDIOUT CGolvinOutCaps::GetPortHandle() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A virtual port has no device handle, so one is made from its number: port 3 gives
    // 0x7FFF0003.
    if (m_bVirtualOpen)
        return plat::MakeHandle<HMIDIOUT>(GPH_VIRTUAL + m_nDev);
    return m_hMidiOut;
}

void CGolvinOutCaps::GetTable(CGolvinMidiTable& table) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    table = m_Table;
}

BYTE CGolvinOutCaps::GetVelocity(int v) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return v >= 1 && v <= 127 ? m_bCurve[v - 1] : 0;
}

BOOL CGolvinOutCaps::SetVelocityCurve(const WORD* pwCurve)
{
    if (pwCurve == nullptr)
        return FALSE;
    // The whole curve is checked before the first write, so one bad value at the end leaves the
    // old curve intact. Zero is refused because a note-on with velocity 0 means note-off, and a
    // played note would turn into a release.
    for (int i = 0; i < 127; i++)
        if (pwCurve[i] == 0 || pwCurve[i] > 127)
            return FALSE;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (int i = 0; i < 127; i++)
        m_bCurve[i] = BYTE(pwCurve[i]);
    return TRUE;
}

int CGolvinOutCaps::RawSendLocked(DWORD dwMsg, CGolvinMidiTable* pTable)
{
    // The port's table takes over the user of the sender's table. A null table, as Close passes
    // for its own messages, leaves the user as it was.
    if (pTable && m_Table.UsedObj != pTable->UsedObj)
        m_Table.UsedObj = pTable->UsedObj;
    DWORD msg = MaskShortMsg(dwMsg);
    // The curve applies to note-on messages on any channel. Velocity 0 passes unchanged because it
    // is a note-off and has no curve entry. With 80 stored for velocity 100, 0x00643C90 goes out
    // as 0x00503C90.
    if ((msg & 0xF0) == 0x90) {
        const BYTE v = BYTE(msg >> 16);
        if (v > 0)
            msg = (msg & 0xFF00FFFF) | DWORD(m_bCurve[v - 1]) << 16;
    }
    int r;
    const tagSONDIX_BINDING& sdx = m_pDLL->m_Sdx;
    switch (m_nKind) {
    case GPK_SYSTEM:
        r = int(midiOutShortMsg(m_hMidiOut, msg));
        break;
    case 1:
    case 2:
    case 3:
    case 4:
    case 6:
    case 7:
        // The synthesizer's functions answer nonzero for success, so the result is turned round to
        // 0 for success and 1 for failure. A library that is not loaded or lacks the function also
        // gives 1.
        r = sdx.bLoaded && sdx.SdxMidiOut && sdx.SdxMidiOut(msg) ? 0 : 1;
        break;
    case 5:
        r = sdx.bLoaded && sdx.SdxWaveMidiOut && sdx.SdxWaveMidiOut(msg) ? 0 : 1;
        break;
    default:
        r = int(MMSYSERR_INVALHANDLE);
        break;
    }
    // Recorded after masking and the curve, so the table holds what the device received and not
    // what the caller asked for. A failed message leaves no trace in it.
    if (r == 0)
        m_Table.Record(msg);
    return r;
}

int CGolvinOutCaps::RawSend(DWORD dwMsg, CGolvinMidiTable* pTable)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return RawSendLocked(dwMsg, pTable);
}

void CGolvinOutCaps::WaitWhileRecovering() { WaitWhileSet(m_bUseBACK, kRecoveryWaitMs); }

// Mode 0 may block: it waits for the clock's recovery and tries up to three times. The clock's
// modes try once and give up with GPE_COLLISION while the host is sending. The two flags steer the
// threads; the mutex taken inside RawSend is what keeps their device calls from overlapping.
int CGolvinOutCaps::Send(DWORD dwMsg, int nMode, CGolvinMidiTable* pTable)
{
    switch (nMode) {
    case 0: {
        WaitWhileRecovering();
        if (!IsOpen()) {
            RecordError(GPO_SHORT, GPE_CLOSED, TRUE);
            return GPE_CLOSED;
        }
        m_bUseFORE = 1;
        int r = 0;
        for (int t = 0; t < kSendTries; t++) {
            r = RawSend(dwMsg, pTable);
            RecordError(GPO_SHORT, r, TRUE);
            if (r == 0)
                break;
            // Recovery also follows the third failure, so the port may be usable again for the
            // next message although this one is given up.
            HandleSendError(r);
        }
        m_bUseFORE = 0;
        return r;
    }
    case 2:
        // Once the port has recorded an error, mode 2 drops the message and answers 0. Otherwise
        // it goes on like modes 1 and 3. Virtual ports record no errors, so their count never
        // stops it.
        if (GetErrorCount() > 0)
            return 0;
        [[fallthrough]];
    case 1:
    case 3: {
        if (m_bUseFORE) {
            RecordError(GPO_SHORT, GPE_COLLISION, FALSE);
            return GPE_COLLISION;
        }
        if (!IsOpen())
            return GPE_CLOSED;
        const int r = RawSend(dwMsg, pTable);
        // Raised before the recovery because Reopen can leave the port without a device for a
        // while; host sends wait on this flag before they test IsOpen.
        m_bUseBACK = 1;
        RecordError(GPO_SHORT, r, FALSE);
        if (r != 0)
            HandleSendError(r);
        m_bUseBACK = 0;
        return r;
    }
    default:
        return GPE_FAULT;
    }
}

void CGolvinOutCaps::HandleSendError(int nError)
{
    // A device that is not ready is merely busy, so its handle is kept and a short pause is
    // enough.
    if (nError == int(MIDIERR_NOTREADY))
        Sleep(1);
    else
        Reopen();
}

int CGolvinOutCaps::CloseDevice(HMIDIOUT hDevice, int nTries)
{
    int r = 0;
    // The pause also follows the last failure, so 20 failing tries sleep 10 seconds in total. No
    // lock may be held here, as RecordError takes it and the sleeps are long.
    for (int t = 0; t < nTries; t++) {
        r = int(midiOutClose(hDevice));
        RecordError(GPO_CLOSE, r, TRUE);
        if (r == 0)
            return 0;
        Sleep(kRetryWaitMs);
        // A device refuses to close while it still has buffers queued; a reset gives them back, so
        // the next try can succeed.
        if (m_pDLL->m_bResetOnClose)
            midiOutReset(hDevice);
    }
    return r;
}

int CGolvinOutCaps::OpenDevice(HMIDIOUT& hDevice)
{
    hDevice = nullptr;
    int r = 0;
    for (int t = 0; t < kOpenTries; t++) {
        r = int(midiOutOpen(&hDevice, m_wDevId == GPD_MAPPER ? MIDI_MAPPER : UINT(m_wDevId), 0, 0, CALLBACK_NULL));
        RecordError(GPO_OPEN, r, TRUE);
        if (r == 0)
            return 0;
        // No pause after the last try: two failures cost 500 ms, not a second.
        if (t + 1 < kOpenTries)
            Sleep(kRetryWaitMs);
    }
    // A failed open may have written to the handle, so it is cleared again before the caller sees
    // it.
    hDevice = nullptr;
    return r;
}

int CGolvinOutCaps::SdxOpen()
{
    const tagSONDIX_BINDING& sdx = m_pDLL->m_Sdx;
    if (sdx.bLoaded && sdx.SdxOpen && !sdx.SdxOpen(m_nKind == GPK_SYNTH_OWN ? 1 : 0))
        return 1;
    return 0;
}

int CGolvinOutCaps::SdxClose()
{
    const tagSONDIX_BINDING& sdx = m_pDLL->m_Sdx;
    // This code differs from the 1 of a refused close, so that Close can tell that there is
    // nothing to close and leave the port marked closed.
    if (!sdx.bLoaded || !sdx.SdxClose)
        return int(MMSYSERR_INVALHANDLE);
    return sdx.SdxClose() ? 0 : 1;
}

void CGolvinOutCaps::ClearAfterClose()
{
    {
        // The block ends the lock before ResetErrors, which takes the same mutex. The connection
        // count is left alone, since during a recovery the hosts are still connected.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_hMidiOut = nullptr;
        m_bVirtualOpen = FALSE;
        m_Table.Reset();
        m_Table.UsedObj = this;
    }
    ResetErrors();
}

void CGolvinOutCaps::Reopen()
{
    if (GetConnectCount() == 0)
        return; // closed by the host meanwhile: nothing to recover
    if (m_nKind == GPK_SYSTEM) {
        // When the close keeps failing, the old handle stays in the port and a new open is tried
        // all the same; the test further down then closes the surplus device.
        if (HMIDIOUT h = GetHandle(); h != nullptr && CloseDevice(h, kCloseTries) == 0)
            ClearAfterClose();
        HMIDIOUT h = nullptr;
        // If the old device was closed but no new one opened, the port keeps its connections
        // without a device. Send then answers GPE_CLOSED and Close answers GPE_FAULT.
        if (OpenDevice(h) != 0)
            return;
        std::lock_guard<std::mutex> lock(m_mutex);
        // Keep it only while the port is still connected and has no device.
        if (m_nConnect > 0 && m_hMidiOut == nullptr)
            std::swap(m_hMidiOut, h);
        // After the swap h is null, so this closes just a device that the port did not take,
        // because the host closed the port meanwhile or the old handle is still there.
        if (h)
            midiOutClose(h);
        return;
    }
    if (SdxClose() == 0)
        ClearAfterClose();
    {
        // ClearAfterClose has lowered the flag, so it is raised again for the hosts that are still
        // connected.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bVirtualOpen = TRUE;
    }
    SdxOpen();
}

int CGolvinOutCaps::Open(UINT uFlags)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A port that is already open gains a connection and nothing else: the device, table and
        // error record stay as they are, whatever the flags.
        if (m_hMidiOut != nullptr || m_bVirtualOpen) {
            m_nConnect++;
            return 0;
        }
        if (!(uFlags & 1)) {
            m_Table.Reset();
            m_Table.UsedObj = this;
        }
    }
    if (!(uFlags & 1))
        ResetErrors();
    int r;
    if (m_nKind == GPK_SYSTEM) {
        // The device is opened outside the lock because a failed try sleeps; the handle is stored
        // under the lock once it is valid.
        HMIDIOUT h = nullptr;
        r = OpenDevice(h);
        if (r == 0) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_hMidiOut = h;
        }
    } else {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_bVirtualOpen = TRUE;
        }
        r = SdxOpen();
        if (r != 0) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_bVirtualOpen = FALSE;
        }
    }
    // Failed opens are not counted, so they must not be matched by a Close.
    if (r == 0) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_nConnect++;
    }
    return r;
}

int CGolvinOutCaps::Close(UINT uFlags)
{
    if (!IsOpen()) {
        // A count without a device is what a failed Reopen leaves behind. It is told apart from a
        // port that nobody opened.
        if (GetConnectCount() > 0)
            return GPE_FAULT;
        RecordError(GPO_CLOSE, GPE_CLOSED, FALSE);
        return GPE_CLOSED;
    }
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // With three connections the first two closes bring the count to 2 and then 1, both
        // answering GPE_SHARED, and the third closes the device. GPE_SHARED thus means that the
        // connection was given up while the device stays open for others.
        if (m_nConnect >= 2) {
            m_nConnect--;
            // Unlocked by hand because RecordError takes the same mutex.
            lock.unlock();
            RecordError(GPO_CLOSE, GPE_SHARED, FALSE);
            return GPE_SHARED;
        }
    }
    HMIDIOUT h;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Controller 123 is All Notes Off: channel index 2 gets 0x00007BB2. It must go out before
        // the handle is taken from the port, since RawSendLocked sends through m_hMidiOut, and it
        // uses the locked form because the mutex is already held. Failures are ignored here.
        if (m_pDLL->m_bAllNotesOff)
            for (DWORD ch = 0; ch < 16; ch++)
                RawSendLocked(0xB0 | ch | (123u << 8), nullptr);
        // From here the clock sees a closed port.
        h = std::exchange(m_hMidiOut, nullptr);
        m_bVirtualOpen = FALSE;
    }
    if (m_pDLL->m_bWaitOnClose)
        Sleep(kRetryWaitMs);
    const int r = m_nKind == GPK_SYSTEM ? CloseDevice(h, kCloseTries) : SdxClose();
    int errors;
    {
        // The error count is read after the close so that it includes the errors of the close
        // tries themselves.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_nConnect = 0;
        errors = m_nErrorCount;
        // A close that failed gives the port its handle back with no connections, so a later Open
        // finds it open and counts from 1, and the destructor can still release it. An invalid
        // handle has nothing behind it, so the port stays closed.
        if (r != 0 && r != int(MMSYSERR_INVALHANDLE)) {
            m_hMidiOut = h;
            m_bVirtualOpen = m_nKind != GPK_SYSTEM;
        }
    }
    // The port's errors leave the library's total, while its own record remains readable until the
    // next first open without bit 0.
    if (!(uFlags & 1))
        m_pDLL->m_nErrorTotal -= errors;
    return r;
}

int CGolvinPort::Check()
{
    if (IsOpen())
        return 1;
    // Bit 0 on both calls keeps the trial from wiping the port's table and error record or
    // lowering the library's total. Errors of the trial itself are still recorded.
    if (Open(1) != 0)
        return 0;
    Close(1);
    return 1;
}

int CGolvinOutCaps::SendLong(const BYTE* pData, DWORD cb)
{
    WaitWhileRecovering();
    if (!IsOpen()) {
        RecordError(GPO_LONG, GPE_CLOSED, TRUE);
        return GPE_CLOSED;
    }
    // A block must start with 0xF0, or with 0xF7 for a continued or escaped one. The open test
    // comes first, so a closed port answers GPE_CLOSED even for bad data.
    if (pData == nullptr || cb == 0 || (pData[0] != 0xF0 && pData[0] != 0xF7))
        return GPE_FAULT;
    // The message ends at the first 0xF7 after the first byte, and what follows is not sent: F0 41
    // 10 F7 90 gives a length of 4. The search starts at 1 so that a leading 0xF7 is not taken for
    // the end. Without an end byte the whole block goes out.
    DWORD length = cb;
    for (DWORD i = 1; i < cb; i++)
        if (pData[i] == 0xF7) {
            length = i + 1;
            break;
        }
    HGLOBAL hMem = GlobalAlloc(GMEM_DDESHARE | GMEM_ZEROINIT, length);
    auto* buffer = hMem ? static_cast<BYTE*>(GlobalLock(hMem)) : nullptr;
    if (buffer == nullptr) {
        if (hMem)
            GlobalFree(hMem);
        return int(MMSYSERR_NOMEM);
    }
    std::memcpy(buffer, pData, length);
    m_bUseFORE = 1;
    int r = 0;
    for (int t = 0; t < kSendTries; t++) {
        // Each try gets a fresh header, since done or prepared flags left from a failed try would
        // mislead the next one.
        MIDIHDR hdr{};
        hdr.lpData = reinterpret_cast<LPSTR>(buffer);
        hdr.dwBufferLength = length;
        hdr.dwBytesRecorded = length;
        // Read again on each try because HandleSendError may have reopened the port under another
        // handle. One try uses the same handle from preparing to unpreparing.
        const HMIDIOUT h = GetHandle();
        r = int(midiOutPrepareHeader(h, &hdr, sizeof hdr));
        RecordError(GPO_LONG, r, TRUE);
        if (r == 0) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                r = int(midiOutLongMsg(h, &hdr, sizeof hdr));
            }
            RecordError(GPO_LONG, r, TRUE);
            // The driver sets MHDR_DONE when it has finished with the buffer. The wait lies
            // outside the lock, so the clock's short messages are not held up by the mutex for up
            // to 5 seconds.
            const DWORD start = timeGetTime();
            while (r == 0 && !(hdr.dwFlags & MHDR_DONE) && timeGetTime() - start < kRecoveryWaitMs)
                Sleep(1);
        }
        const int u = int(midiOutUnprepareHeader(h, &hdr, sizeof hdr));
        RecordError(GPO_LONG, u, TRUE);
        // Done only when the message went out and the header came back.
        if (r == 0)
            r = u;
        if (r == 0)
            break;
        HandleSendError(r);
    }
    m_bUseFORE = 0;
    // The device layer sends long messages at once: the header is done and
    // the block no longer in use once unpreparing has been tried.
    GlobalUnlock(hMem);
    GlobalFree(hMem);
    return r;
}

// ---- input ports -----------------------------------------------------------

CGolvinInCaps::CGolvinInCaps(CGolvinDLL* pDLL, UINT nPort) : CGolvinPort(pDLL)
{
    // For input ports the port number is also the system's device id.
    m_nDev = nPort;
    m_wDevId = WORD(nPort);
    m_Table.UsedObj = this;
}

CGolvinInCaps::~CGolvinInCaps()
{
    if (m_hMidiIn)
        midiInClose(m_hMidiIn);
}

BOOL CGolvinInCaps::ReadCaps()
{
    return CapsRead(ReadDeviceCaps(midiInGetDevCaps, m_wDevId, m_Caps));
}

void CGolvinInCaps::CapsText(LPSTR psz, size_t cch) const { CapsTextStart(psz, cch, "MIDIIN", m_Caps); }

BOOL CGolvinInCaps::IsOpen() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_hMidiIn != nullptr;
}

HMIDIIN CGolvinInCaps::GetHandle() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_hMidiIn;
}

void CGolvinInCaps::SetThru(const tagTHRU_SETTING& thru)
{
    // The settings are copied as a whole under the lock, so a reader never gets the output port of
    // one setting with the channel of another.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_Thru = thru;
}

tagTHRU_SETTING CGolvinInCaps::GetThru() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_Thru;
}

int CGolvinInCaps::Open(UINT uFlags)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_hMidiIn != nullptr) {
            m_nConnect++;
            return 0;
        }
        if (!(uFlags & 1)) {
            m_Table.Reset();
            m_Table.UsedObj = this;
        }
    }
    if (!(uFlags & 1))
        ResetErrors();
    HMIDIIN h = nullptr;
    int r = 0;
    for (int t = 0; t < kOpenTries; t++) {
        // The port number travels as the instance value, and InputProc passes it on to
        // DeliverMidiIn with each message.
        r = int(midiInOpen(&h, m_wDevId, DWORD_PTR(&InputProc), DWORD_PTR(m_nDev), CALLBACK_FUNCTION));
        RecordError(GPO_OPEN, r, TRUE);
        if (r == 0)
            break;
        if (t + 1 < kOpenTries)
            Sleep(kRetryWaitMs);
    }
    if (r != 0)
        return r;
    r = int(midiInStart(h));
    RecordError(GPO_OPEN, r, TRUE);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hMidiIn = h;
    m_nConnect++;
    return r;
}

int CGolvinInCaps::Close(UINT uFlags)
{
    HMIDIIN h;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_hMidiIn == nullptr) {
            // Read before the unlock, because the count may change as soon as the mutex is free.
            const BOOL counted = m_nConnect > 0;
            lock.unlock();
            if (counted)
                return GPE_FAULT;
            RecordError(GPO_CLOSE, GPE_CLOSED, FALSE);
            return GPE_CLOSED;
        }
        if (m_nConnect >= 2) {
            m_nConnect--;
            lock.unlock();
            RecordError(GPO_CLOSE, GPE_SHARED, FALSE);
            return GPE_SHARED;
        }
        // Taking the handle out under the lock makes the port look closed at once. Stopping and
        // closing then run without the mutex, so an input callback that needs it can finish.
        h = std::exchange(m_hMidiIn, nullptr);
    }
    RecordError(GPO_CLOSE, int(midiInStop(h)), FALSE);
    if (m_pDLL->m_bWaitOnClose)
        Sleep(kRetryWaitMs);
    int r = 0;
    // Unlike output closes, these tries follow each other without a pause; the optional reset
    // returns queued buffers between them.
    for (int t = 0; t < kCloseTries; t++) {
        r = int(midiInClose(h));
        RecordError(GPO_CLOSE, r, TRUE);
        if (r == 0)
            break;
        if (m_pDLL->m_bResetOnClose)
            midiInReset(h);
    }
    int errors;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_nConnect = 0;
        errors = m_nErrorCount;
        // The handle goes back after a failed close, so that the next Open reuses it or the
        // destructor closes it.
        if (r != 0)
            m_hMidiIn = h;
    }
    if (!(uFlags & 1))
        m_pDLL->m_nErrorTotal -= errors;
    return r;
}

