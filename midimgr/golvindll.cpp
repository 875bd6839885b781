/*
 * Runs the life of the MIDI library object and routes short messages to its output ports. Load
 * binds the optional back-ends and counts the ports, the first Hello makes the ports and, outside
 * bridge mode, the clock, and the last Bye saves the connections and unloads. Sending goes through
 * MidiOut, which picks one port, all open ports or the wave path; input messages come to it by way
 * of Thru, after their channel and key changes. Teardown keeps the order dialogs, clock, ports,
 * back-ends, since an earlier one may still call into a later one.
 */
#include "midimgr/golvindll.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "midimgr/clock.h"
#include "midimgr/gate.h"
#include "midimgr/maintdlg.h"
#include "plat/cstring.h"
#include "plat/encoding.h"
#include "plat/module.h"
#include "plat/msgbox.h"
#include "plat/profile.h"
#include "plat/testhooks.h"
#include "plat/version.h"

namespace {

// The name's first characters of a device whose own synthesizer stands in
// for the virtual GM port.
constexpr char kMicrosoftGS[] = "Microsoft GS";

void ResetAppForTest() { pexa::App().Reset(); }

// A host that ends without its last goodbye: the clock's timer stops before
// the platform's state goes, so no tick runs into it. The ports are left to
// the process's end.
void StopClockAtExit()
{
    if (ClkMaster* clock = pexa::App().GetClock()) {
        clock->StopTimer(); // the external mode, when on
        clock->StopTimer();
    }
}

// The comma expression registers the hook as a side effect of setting this constant, so it happens
// during static initialization.
const bool g_resetAdded = (plat::test::AddResetHook(ResetAppForTest), true);

} // namespace

namespace pexa {

CGolvinDLL& App()
{
    // Never destroyed: at the process's end the platform's state may already
    // be gone (StopClockAtExit stops what would still run).
    static CGolvinDLL* app = new CGolvinDLL;
    return *app;
}

BOOL IsProfileName(LPCSTR pszProfile)
{
    // With MAX_PATH at 260, a name of 259 characters passes and one of 260 does not, which leaves
    // room for the terminating zero.
    if (pszProfile == nullptr || *pszProfile == '\0' || std::strlen(pszProfile) >= MAX_PATH)
        return FALSE;
    // A name with a folder (or a drive) would write wherever the caller says.
    if (std::strpbrk(pszProfile, "/\\:") || !std::strcmp(pszProfile, ".") || !std::strcmp(pszProfile, ".."))
        return FALSE;
    return TRUE;
}

} // namespace pexa

CGolvinDLL::CGolvinDLL()
{
    // The texts are converted once here, so that the clock's thread never
    // converts (or allocates) when it records an error.
    char text[256];
    // The texts themselves are thrown away; only the calls matter. A code missing from this list
    // would be converted at its first error, possibly on the clock's thread.
    for (int code : {0, GPE_FAULT, GPE_SHARED, GPE_CLOSED, GPE_BADPORT, GPE_COLLISION}) {
        pexa::PortErrorText(code, FALSE, text, sizeof text);
        pexa::PortErrorText(code, TRUE, text, sizeof text);
    }
    for (int op = GPO_CAPS; op <= GPO_LONG; op++)
        pexa::OperationName(op);
}

CGolvinDLL::~CGolvinDLL()
{
    if (m_pClock) {
        // No tick may run into a library that is going away.
        m_pClock->StopTimer();
        // release gives up the pointer without deleting, so the clock's destructor does not run
        // here.
        m_pClock.release();
    }
    DeletePorts();
    if (pexa::GetPortOutput() == this)
        pexa::SetPortOutput(nullptr);
}

// ---- loading and registration ------------------------------------------------

int CGolvinDLL::Load(int bHook)
{
    m_bHookRequest = bHook;
    // A repeated Load skips this whole block; only the bridge's load call at the end runs again.
    if (!m_bLoaded) {
        DeletePorts();
        m_Env = tagGOLVIN_ENV{};
        OSVERSIONINFO version{};
        version.dwOSVersionInfoSize = sizeof version;
        GetVersionEx(&version);
        m_Env.bNT4 = version.dwPlatformId == VER_PLATFORM_WIN32_NT && version.dwMajorVersion == 4;
        m_Env.bWin9x = version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS;
        const std::string folder = pexa::ModuleFolder();
        m_Env.bHaveDls = !plat::FindFileNoCase(folder, "quibdata.dls").empty();
        m_Env.bHaveWdf = !plat::FindFileNoCase(folder, "quibdata.wdf").empty();
        // A back-end that cannot be had is no error: the manager works without it.
        if (!m_Env.bNT4) {
            if (m_bLoadSondix == 1 && pexa::DirectXVersionPasses())
                pexa::LoadSondix(folder, m_Sdx);
            if (m_Env.bWin9x)
                pexa::LoadBridge(folder, m_Thk);
        }
        if (m_Sdx.bLoaded) {
            if (m_Sdx.SdxInit)
                m_Sdx.SdxInit();
            tagSDX_CHECKDATA check{};
            if (m_Sdx.SdxCheckSDX)
                m_Sdx.SdxCheckSDX(&check);
            // Only the fields the manager reads are taken.
            m_Env.check.nDSoundLoaded = check.nDSoundLoaded;
            m_Env.check.nSoundHost = check.nSoundHost;
            m_Env.check.nDMusicReady = check.nDMusicReady;
            m_Env.check.wDMusicInPorts = check.wDMusicInPorts;
            m_Env.check.wDMusicOutPorts = check.wDMusicOutPorts;
            m_Env.check.nMsSynthesizer = check.nMsSynthesizer;
            m_Env.check.nSoftSynth = check.nSoftSynth;
        }
        m_Env.nMidiIn = midiInGetNumDevs();
        m_Env.nMidiOut = midiOutGetNumDevs();
        for (UINT i = 0; i < m_Env.nMidiOut; i++) {
            MIDIOUTCAPS caps{};
            // The comparison covers the 12 characters of the name without its terminating zero, so
            // longer names that begin this way match too.
            if (midiOutGetDevCaps(i, &caps, sizeof caps) == MMSYSERR_NOERROR &&
                std::strncmp(caps.szPname, kMicrosoftGS, sizeof kMicrosoftGS - 1) == 0)
                m_Env.bMicrosoftGS = TRUE;
        }
        const BOOL ready = m_Env.check.nDMusicReady == 1;
        // The GM port is offered only when no system device already fills that role, the own
        // synthesizer only when the DLS file is there; both need nDMusicReady to be 1.
        CountPorts(ready && !m_Env.bMicrosoftGS && m_Env.check.nMsSynthesizer == 1,
                   ready && m_Env.check.nSoftSynth == 1 && m_Env.bHaveDls);
        // The mapper is in this list as GPK_SYSTEM, so that entry is set whenever there is a
        // system output.
        for (int kind : m_ExtraKinds)
            m_Env.bExtraKind[kind] = TRUE;
        m_Env.nExtraKinds = m_nExtraPorts;
        // From here the settings return to their defaults, so a change made in the maintenance
        // dialog lasts until the next real load.
        m_wClockPeriod = 5;
        m_bShowErrors = 1;
        m_nErrorTotal = 0;
        m_nRegistrations = 0;
        m_OldVersions.clear();
        m_bResetOnClose = 1;
        m_bWaitOnClose = 1;
        m_bAllNotesOff = 0;
        m_bStopOutput = 0;
        m_bForbidThru = 0;
        m_wVer = VMI_VERSION;
        if (!IsBridge()) {
            pexa::ResetGate();
            if (m_bHookRequest)
                pexa::InstallMouseHook();
        }
        m_bLoaded = TRUE;
        // The bridge's partner reaches the back-end through it; a manager
        // without it still works.
        pexa::CreateRelayWindow();
    }
    return IsBridge() ? m_Thk.thk32MidiLoadGolvin(bHook) : 1;
}

int CGolvinDLL::Hello(UINT uFlags, LPCSTR pszProfile, int nVersion)
{
    if (!m_bLoaded)
        return VMI_NOTLOADED;
    m_nRegistrations++;
    // The client is counted before this test, so a refusal has to take the count back.
    if (nVersion > int(m_wVer)) {
        ShowTextNum(1026, nVersion, MB_TASKMODAL);
        m_nRegistrations--;
        return 0;
    }
    if (nVersion < int(m_wVer))
        m_OldVersions.push_back(nVersion);
    // Later clients share what the first one built; their open-all flag and their profile are not
    // used here.
    if (m_nRegistrations == 1) {
        ConstructObjects(uFlags & 0x7FFF, !IsBridge());
        if (!(uFlags & VMI_NOCONNECTIONS))
            RestoreConnections(pszProfile);
    }
    // The bridge's answer replaces the local count, which was raised all the same.
    if (IsBridge())
        return m_Thk.thk32MidiHelloGolvin(uFlags, pszProfile, nVersion);
    return m_nRegistrations;
}

int CGolvinDLL::Bye(UINT uFlags, LPCSTR pszProfile)
{
    if (!m_bLoaded)
        return VMI_NOTLOADED;
    // Ends a load that has no registrations; the bridge gets no goodbye call on this path.
    if (m_nRegistrations == 0) {
        Unload();
        return -1;
    }
    // With two clients the first Bye lowers the count to 1, closes the dialogs and returns 1; the
    // second reaches 0 and goes on to the full teardown.
    if (--m_nRegistrations > 0) {
        DestructObj(TRUE);
        if (IsBridge())
            m_Thk.thk32MidiByeGolvin(uFlags, pszProfile);
        return m_nRegistrations;
    }
    // Saving must come first: it asks each port whether it is open, and DestructObj deletes the
    // ports.
    if (!(uFlags & VMI_NOCONNECTIONS))
        SaveConnections(pszProfile);
    DestructObj(FALSE);
    // This call needs m_Thk, which Unload frees.
    if (IsBridge())
        m_Thk.thk32MidiByeGolvin(uFlags, pszProfile);
    Unload();
    return 0;
}

BOOL CGolvinDLL::ConstructObjects(UINT uFlags, BOOL bWithClock)
{
    try {
        MakePorts();
        pexa::SetPortOutput(this);
        // The ports and the output target are in place before the clock exists, because its ticks
        // send through them.
        if (bWithClock && !m_pClock) {
            m_pClock = std::make_unique<ClkMaster>(m_wClockPeriod);
            // Registered after the platform's timers exist, so it runs before
            // they are torn down.
            if (this == &pexa::App()) {
                // The static makes this registration happen once per process, however often the
                // clock is made again.
                static const bool atExit = std::atexit(StopClockAtExit) == 0;
                (void)atExit;
            }
        }
    } catch (const std::bad_alloc&) {
        // What was built before the failure stays; MakePorts fills only empty places, so a later
        // call can go on from there.
        pexa::ShowOutOfMemory();
        return FALSE;
    }
    if (uFlags & VMI_OPENALLPORTS)
        for (CGolvinPort* port : AllPorts())
            port->Open(0);
    if ((uFlags & VMI_CLOCKFLAG_FE) && m_pClock)
        m_pClock->m_wFlag_FE = 1;
    return TRUE;
}

void CGolvinDLL::DestructObj(BOOL bOnlyDialogs)
{
    // The dialogs go with any unregistration (while the clock they show is
    // still there); the relay window stays for the clients left, until the
    // unload. The clock goes (with its objects) before the ports it sends to.
    pexa::DestroyLibraryDialogs();
    if (bOnlyDialogs)
        return;
    m_pClock.reset();
    DeletePorts();
    if (pexa::GetPortOutput() == this)
        pexa::SetPortOutput(nullptr);
}

// After a normal last Bye the DestructObj call finds nothing left; it does the work when Bye meets
// no registrations or when Reset forces the unload.
void CGolvinDLL::Unload()
{
    // Everything that may call into a back-end goes before the back-ends.
    DestructObj(FALSE);
    if (IsBridge())
        pexa::FreeBridge(m_Thk);
    else if (m_bHookRequest)
        pexa::RemoveMouseHook();
    if (m_Sdx.bLoaded) {
        if (m_Sdx.SdxExit)
            m_Sdx.SdxExit();
        pexa::FreeSondix(m_Sdx);
    }
    pexa::DestroyRelayWindow();
    m_bLoaded = FALSE;
}

std::vector<CGolvinPort*> CGolvinDLL::AllPorts() const
{
    // Empty places are skipped, so a position in this list is not a port number.
    std::vector<CGolvinPort*> ports;
    for (auto& port : m_OutPorts)
        if (port)
            ports.push_back(port.get());
    for (auto& port : m_InPorts)
        if (port)
            ports.push_back(port.get());
    return ports;
}

void CGolvinDLL::RestoreConnections(LPCSTR pszProfile)
{
    if (!pexa::IsProfileName(pszProfile))
        return;
    char key[256];
    for (CGolvinPort* port : AllPorts()) {
        port->CapsText(key, sizeof key);
        // The default of -1 stands for a missing key; like a saved 0 it leaves the port closed.
        if (int(GetPrivateProfileInt(pexa::Caption(), key, -1, pszProfile)) == 1)
            port->Open(0);
    }
}

void CGolvinDLL::SaveConnections(LPCSTR pszProfile)
{
    if (!pexa::IsProfileName(pszProfile))
        return;
    char key[256];
    // A port with errors keeps what was saved before.
    for (CGolvinPort* port : AllPorts()) {
        if (port->GetErrorCount() > 0)
            continue;
        port->CapsText(key, sizeof key);
        WritePrivateProfileString(pexa::Caption(), key, port->IsOpen() ? "1" : "0", pszProfile);
    }
}

void CGolvinDLL::Reset()
{
    // The timer is stopped first so that no tick runs while the objects are deleted, from the last
    // to the first. The loop relies on DeleteObject lowering the count.
    if (m_pClock) {
        m_pClock->StopTimer();
        m_pClock->StopTimer();
        // Objects left are deleted here, so the clock shows no notice.
        while (m_pClock->GetObjectCount() > 0)
            m_pClock->DeleteObject(m_pClock->GetObjectAt(m_pClock->GetObjectCount() - 1));
    }
    // Turns off the 500 ms pause for the closes during this unload; the default comes back on the
    // last line.
    m_bWaitOnClose = 0;
    if (m_bLoaded)
        Unload();
    // Covers objects made by ConstructObjects without a Load, where the Unload above is skipped.
    DestructObj(FALSE);
    pexa::DestroyRelayWindow();
    m_nRegistrations = 0;
    m_OldVersions.clear();
    m_bLoadSondix = 1;
    m_bHookRequest = 1;
    m_dwBackendDelay = 0;
    m_wWaveNumber = 0;
    m_hDSWnd = nullptr;
    m_szWavePath[0] = '\0';
    m_bWaitOnClose = 1;
}

// ---- texts -------------------------------------------------------------------

int CGolvinDLL::ShowText(LPCSTR pszText, UINT uType)
{
    if (uType & (MB_SYSTEMMODAL | MB_TASKMODAL))
        return MessageBox(nullptr, pszText, pexa::Caption(), uType);
    pexa::ShowInformation(pszText);
    return 0;
}

int CGolvinDLL::ShowTextNum(UINT uID, int nValue, UINT uType)
{
    CString text;
    // The string resource must hold a format for exactly one int, as only nValue is passed.
    text.Format(pexa::StringResource(uID), nValue);
    return ShowText(text, uType);
}

void CGolvinDLL::CountPorts(BOOL bSynthGM, BOOL bSynthOwn)
{
    // Example: two output devices and both synthesizers give system ports 0 and 1, the mapper 2,
    // the GM port 3 and the own synthesizer 4, so m_nOutPorts is 5. Without a device there is no
    // mapper and the virtual ports start at 0.
    m_nSystemOut = int(std::min<UINT>(midiOutGetNumDevs(), GOLVIN_MAX_SYSTEM_OUT));
    m_ExtraKinds.clear();
    if (m_nSystemOut > 0)
        m_ExtraKinds.push_back(GPK_SYSTEM); // the mapper
    if (bSynthGM)
        m_ExtraKinds.push_back(GPK_SYNTH_GM);
    if (bSynthOwn)
        m_ExtraKinds.push_back(GPK_SYNTH_OWN);
    m_nExtraPorts = int(m_ExtraKinds.size());
    m_nOutPorts = m_nSystemOut + m_nExtraPorts;
    m_nInPorts = int(std::min<UINT>(midiInGetNumDevs(), GOLVIN_MAX_IN));
}

void CGolvinDLL::MakePorts()
{
    // Every port the count allows has its place (no fixed table to overrun).
    m_OutPorts.resize(size_t(m_nOutPorts));
    m_InPorts.resize(size_t(m_nInPorts));
    for (int n = 0; n < m_nOutPorts; n++) {
        if (m_OutPorts[size_t(n)])
            continue;
        std::unique_ptr<CGolvinOutCaps> port;
        if (n < m_nSystemOut) {
            port = std::make_unique<CGolvinOutCaps>(this, UINT(n), WORD(n), GPK_SYSTEM);
        } else {
            const int kind = m_ExtraKinds[size_t(n - m_nSystemOut)];
            // The kind goes into the high byte and the port number into the low one: kind 1 on
            // port 3 gives 0x0103. One byte is enough, as n is at most 98.
            const WORD id = kind == GPK_SYSTEM ? GPD_MAPPER : WORD((kind << 8) | n);
            port = std::make_unique<CGolvinOutCaps>(this, UINT(n), id, kind);
        }
        // On failure the port is deleted at the end of this round and its place stays empty, so
        // the numbers of later ports do not shift.
        if (port->ReadCaps())
            m_OutPorts[size_t(n)] = std::move(port);
    }
    for (int n = 0; n < m_nInPorts; n++) {
        if (m_InPorts[size_t(n)])
            continue;
        auto port = std::make_unique<CGolvinInCaps>(this, UINT(n));
        if (port->ReadCaps())
            m_InPorts[size_t(n)] = std::move(port);
    }
}

// A port opened three times answers GPE_SHARED twice, and the third close ends the loop. Any other
// answer, an error included, ends it too, and the port is then deleted regardless. The bound of
// 65536 tries keeps the loop finite.
void CGolvinDLL::DeletePorts()
{
    // Each close undoes one connection; the last one really closes.
    for (CGolvinPort* port : AllPorts())
        for (int n = 0; port->IsOpen() && n <= 0xFFFF; n++)
            if (port->Close(0) != GPE_SHARED)
                break;
    m_OutPorts.clear();
    m_InPorts.clear();
}

CGolvinOutCaps* CGolvinDLL::GetOutPort(int nPort) const
{
    return nPort >= 0 && size_t(nPort) < m_OutPorts.size() ? m_OutPorts[size_t(nPort)].get() : nullptr;
}

CGolvinInCaps* CGolvinDLL::GetInPort(int nPort) const
{
    return nPort >= 0 && size_t(nPort) < m_InPorts.size() ? m_InPorts[size_t(nPort)].get() : nullptr;
}

// Real port numbers reach at most 98, so they cannot collide with -1 or 254. A stopped output
// answers 0 for an existing port: the sender sees success while the message is dropped.
int CGolvinDLL::MidiOut(DWORD dwMsg, int nPort, int nMode, CGolvinMidiTable* pTable)
{
    if (CGolvinOutCaps* port = GetOutPort(nPort)) {
        if (m_bStopOutput)
            return 0;
        return port->Send(dwMsg, nMode, pTable);
    }
    if (nPort == -1)
        return SendToAll(dwMsg, nMode);
    if (nPort == GOLVIN_WAVE_PORT)
        return SendToWavePath(dwMsg);
    RecordLibraryError(GPO_SHORT, GPE_BADPORT, nPort);
    return -1;
}

int CGolvinDLL::SendToAll(DWORD dwMsg, int nMode)
{
    // Mode 1 goes out as 3. A mode outside 0 to 3 is still sent to the open ports, but the result
    // is then -1.
    const bool validMode = nMode >= 0 && nMode <= 3;
    const int mode = nMode == 1 ? 3 : nMode;
    bool failed = false;
    for (auto& port : m_OutPorts) {
        if (!port || !port->IsOpen() || m_bStopOutput)
            continue;
        // Only -1 counts as a failure; another code, such as -10 from a busy port, leaves the
        // result at 0. One failing port does not keep the message from the rest.
        if (port->Send(dwMsg, mode, nullptr) == -1)
            failed = true;
    }
    return failed || !validMode ? -1 : 0;
}

int CGolvinDLL::SendToWavePath(DWORD dwMsg)
{
    // A missing back-end, a missing entry point and a refusal by the call all end in the same
    // recorded error.
    if (m_Sdx.bLoaded && m_Sdx.SdxWaveMidiOut && m_Sdx.SdxWaveMidiOut(dwMsg))
        return 0;
    RecordLibraryError(GPO_SHORT, GPE_BADPORT, GOLVIN_WAVE_PORT);
    return -1;
}

int CGolvinDLL::MidiOutEx(const BYTE* pData, DWORD cb, int nPort)
{
    CGolvinOutCaps* port = GetOutPort(nPort);
    if (port == nullptr)
        return -1;
    if (m_bStopOutput)
        return 0;
    // The mapper is of kind GPK_SYSTEM as well, so it passes this test.
    if (port->m_nKind != GPK_SYSTEM)
        return 0; // virtual ports take no exclusive messages
    return port->SendLong(pData, cb);
}

void CGolvinDLL::Thru(DWORD dwMsg, int nInPort)
{
    if (m_bForbidThru)
        return;
    CGolvinInCaps* in = GetInPort(nInPort);
    if (in == nullptr)
        return;
    const tagTHRU_SETTING thru = in->GetThru();
    // Here -1 means no thru, while MidiOut reads it as every open port, so this return must stay
    // ahead of the send.
    if (thru.nOutPort == -1)
        return;
    // 254 is refused as well, so thru does not reach the wave path.
    if (thru.nOutPort < 0 || thru.nOutPort >= m_nOutPorts) {
        RecordLibraryError(GPO_SHORT, GPE_BADPORT, thru.nOutPort);
        return;
    }
    // Example: 0x00643C90, a note-on for key 60, with channel 5, split 60, high key 38 and offset
    // 12. The status becomes 0x95, key 60 is not below the split and turns into 38, the offset
    // makes it 50, and 0x00643295 is sent.
    DWORD msg = dwMsg;
    const BYTE status = BYTE(msg);
    if (status < 0xF0) {
        if (thru.nChannel != -1)
            msg = (msg & ~0x0Fu) | DWORD(thru.nChannel & 0x0F);
        if (status >= 0x80 && status <= 0x9F) {
            int key = int((msg >> 8) & 0x7F);
            if (thru.nSplitKey != -1)
                key = key < thru.nSplitKey ? thru.bLowKey : thru.bHighKey;
            // The offset applies to the key that the split chose. Clamping keeps it a valid MIDI
            // key: 120 plus 12 gives 127.
            if (thru.nKeyOffset != 0)
                key = std::clamp(key + thru.nKeyOffset, 0, 127);
            msg = (msg & 0xFFFF00FF) | DWORD(key & 0x7F) << 8;
        }
    }
    MidiOut(msg, thru.nOutPort, 3, nullptr);
}

int CGolvinDLL::SetVelocityCurve(int nPort, const WORD* pwCurve)
{
    CGolvinOutCaps* port = GetOutPort(nPort);
    return port && port->SetVelocityCurve(pwCurve) ? 1 : 0;
}

void CGolvinDLL::SettingThru(int nInPort, int nOutPort, int nChannel, int nOffset, int nSplit, BYTE bHigh,
                             BYTE bLow)
{
    if (CGolvinInCaps* in = GetInPort(nInPort))
        in->SetThru(tagTHRU_SETTING{nOutPort, nChannel, nOffset, nSplit, bHigh, bLow});
}

// The port's number stands in for a name, as there is no port object to ask. The total goes up
// whatever m_bShowErrors says.
void CGolvinDLL::RecordLibraryError(int nOp, int nCode, int nPort)
{
    m_nLibLastOp = nOp;
    m_nLibLastError = nCode;
    m_nErrorTotal++;
    char text[256], name[32];
    pexa::PortErrorText(nCode, FALSE, text, sizeof text);
    std::snprintf(name, sizeof name, "No %d", nPort);
    ShowPortError(pexa::OperationName(nOp), name, text);
}

void CGolvinDLL::ShowPortError(LPCSTR pszOp, LPCSTR pszName, LPCSTR pszError)
{
    // GetText takes the same lock, so a reader on another thread gets a whole text.
    std::lock_guard<std::mutex> lock(m_textMutex);
    // A text longer than the buffer is cut (and stays terminated).
    if (std::snprintf(m_szText, sizeof m_szText, "%s (%s)\r\n%s", pszOp, pszName, pszError) < 0)
        m_szText[0] = '\0';
    // This only posts a message, so it does not wait for the window's thread while the lock is
    // held.
    pexa::CloseInformationWindow();
}

void CGolvinDLL::GetText(LPSTR psz, size_t cch) const
{
    if (cch == 0)
        return;
    std::lock_guard<std::mutex> lock(m_textMutex);
    std::snprintf(psz, cch, "%s", m_szText);
}
