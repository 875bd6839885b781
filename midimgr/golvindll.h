// The library object of the MIDI manager: what exists once per process, the
// loaded flag and the registrations, the port tables, the clock, the
// library's settings, its text buffer and error total, and the bindings to
// the synthesizer back-end and the bridge.
//
// Every short message that leaves the manager goes through MidiOut.
// Threads: the settings, the error total and the text buffer may be read and
// written from any thread; loading, registration, ports and the clock belong
// to the host's thread, and ports are made and deleted while no clock runs.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "midimgr/backends.h"
#include "midimgr/golvin.h"
#include "midimgr/ports.h"

class ClkMaster;

// Output ports: at most 96 system devices, then the mapper and the virtual ports.
inline constexpr int GOLVIN_MAX_SYSTEM_OUT = 96;
inline constexpr int GOLVIN_MAX_IN = 16;

// What the load found out about the machine.
struct tagGOLVIN_ENV {
    BOOL bNT4 = FALSE;     // Windows NT 4.0: no back-ends
    BOOL bWin9x = FALSE;   // the 9x family: the bridge is tried
    BOOL bHaveDls = FALSE; // "quibdata.dls" beside the library
    BOOL bHaveWdf = FALSE; // "quibdata.wdf" beside the library
    UINT nMidiIn = 0;
    UINT nMidiOut = 0;
    UINT nWaveIn = 0;  // no wave device layer yet: 0
    UINT nWaveOut = 0;
    BOOL bMicrosoftGS = FALSE; // a MIDI output is named "Microsoft GS..."
    tagSDX_CHECKDATA check{};  // the synthesizer back-end's availability record
    BOOL bExtraKind[GPK_COUNT] = {};
    int nExtraKinds = 0;
};

class CGolvinDLL : public pexa::CPortOutput {
public:
    CGolvinDLL();
    // Stops a clock that still runs (its objects are left) and closes the
    // ports. The process's own library object is never destroyed (pexa::App).
    ~CGolvinDLL() override;
    CGolvinDLL(const CGolvinDLL&) = delete;
    CGolvinDLL& operator=(const CGolvinDLL&) = delete;

    // ---- loading and registration (the host's thread) ----
    // Loads once: tests the system, binds the back-ends beside the library,
    // counts the ports, resets the posting gate and with bHook installs the
    // mouse hook. 1, or in bridge mode the bridge's answer.
    int Load(int bHook);
    // VMI_NOTLOADED, 0 (a newer version asked for: message 1026), or the
    // number of registrations. The first makes the ports and the clock and,
    // without VMI_NOCONNECTIONS, restores the saved connections.
    int Hello(UINT uFlags, LPCSTR pszProfile, int nVersion);
    // VMI_NOTLOADED, -1 (none registered: unloads), or the registrations
    // left; the last one saves the connections and unloads.
    int Bye(UINT uFlags, LPCSTR pszProfile);
    // Makes the ports (and with bWithClock the clock); uFlags 0x100 opens
    // every port, 0x800 sets the clock's m_wFlag_FE. FALSE out of memory.
    BOOL ConstructObjects(UINT uFlags, BOOL bWithClock);
    // bOnlyDialogs FALSE: the clock with its objects, then the ports.
    void DestructObj(BOOL bOnlyDialogs);
    // Frees the bridge (or removes the mouse hook) and the synthesizer
    // back-end, destroys everything and clears the loaded flag.
    void Unload();
    // Opens the ports saved as connected / saves each port's connection, in
    // the client's profile file (section the caption, key the capability
    // text); nothing without a usable file name.
    void RestoreConnections(LPCSTR pszProfile);
    void SaveConnections(LPCSTR pszProfile);

    BOOL IsLoaded() const { return m_bLoaded; }
    BOOL IsBridge() const { return m_Thk.hModule != nullptr; }
    int GetRegistrationCount() const { return m_nRegistrations; }
    // NULL before the first registration and after the last.
    ClkMaster* GetClock() const { return m_pClock.get(); }
    // The number of system output ports (the mapper and virtual ports follow).
    int GetSystemOutCount() const { return m_nSystemOut; }

    // ---- texts ----
    // System- or task-modal types as a message box (its answer), others in
    // the information window (0).
    int ShowText(LPCSTR pszText, UINT uType);
    // String resource uID formatted with one number, shown as ShowText.
    int ShowTextNum(UINT uID, int nValue, UINT uType);

    // Counts the ports from the platform's devices: min(outputs, 96) system
    // ports, the mapper when there is an output device, then the virtual
    // kinds asked for (1 and 2; the others are never offered); min(inputs, 16)
    // input ports.
    void CountPorts(BOOL bSynthGM, BOOL bSynthOwn);
    // Makes every counted port that has none yet; a port whose capabilities
    // cannot be read is dropped and its number left empty.
    void MakePorts();
    // Closes every port as often as it was opened and deletes it.
    void DeletePorts();

    int GetOutPortCount() override { return m_nOutPorts; }
    int GetInPortCount() override { return m_nInPorts; }
    int GetExtraPortCount() const { return m_nExtraPorts; }
    // NULL for a number without a port.
    CGolvinOutCaps* GetOutPort(int nPort) const;
    CGolvinInCaps* GetInPort(int nPort) const;

    // One short message. nPort 0 .. count-1 a port, -1 every open port,
    // 254 the wave path; nMode 0 host (waits, retries), 1 clock (refuses with
    // -10 while the host sends), 2 as 3 unless the port recorded errors, 3 as 1.
    // pTable: the sending object's table of that port. 0 or an error code.
    int MidiOut(DWORD dwMsg, int nPort, int nMode, CGolvinMidiTable* pTable) override;
    // An exclusive message (F0 ... F7, or F7 ...): the bytes up to the first
    // F7 within cb. 0 or an error code.
    int MidiOutEx(const BYTE* pData, DWORD cb, int nPort);
    // Routes an input message through its port's thru settings (the tick).
    void Thru(DWORD dwMsg, int nInPort) override;
    // 1, or 0 for a missing port or a value outside 1..127.
    int SetVelocityCurve(int nPort, const WORD* pwCurve);
    void SettingThru(int nInPort, int nOutPort, int nChannel, int nOffset, int nSplit, BYTE bHigh, BYTE bLow);

    // A port error at library level (no port): counted and shown.
    void RecordLibraryError(int nOp, int nCode, int nPort);
    // Writes "operation (name)\r\nerror text" into the text buffer.
    void ShowPortError(LPCSTR pszOp, LPCSTR pszName, LPCSTR pszError);
    // A copy of the text buffer (CP932).
    void GetText(LPSTR psz, size_t cch) const;

    // Settings (maintenance dialog).
    std::atomic<int> m_bResetOnClose{1};  // reset the device between close attempts
    std::atomic<int> m_bWaitOnClose{1};   // wait 500 ms before closing
    std::atomic<int> m_bAllNotesOff{0};   // all notes off before closing
    std::atomic<int> m_bStopOutput{0};    // MIDI output stopped
    std::atomic<int> m_bForbidThru{0};    // MIDI thru forbidden
    std::atomic<int> m_bShowErrors{1};

    std::atomic<int> m_nErrorTotal{0};
    // The last error recorded at library level.
    std::atomic<int> m_nLibLastOp{0};
    std::atomic<int> m_nLibLastError{0};

    tagSONDIX_BINDING m_Sdx;
    tagTHK32_BINDING m_Thk;
    tagGOLVIN_ENV m_Env;
    std::vector<int> m_OldVersions; // the versions of older clients that registered
    WORD m_wVer = VMI_VERSION;
    UINT m_wClockPeriod = 5;
    int m_bLoadSondix = 1; // read by the next load
    int m_bHookRequest = 1;
    DWORD m_dwBackendDelay = 0; // the last callback delay given to the back-end
    WORD m_wWaveNumber = 0;      // vmiWaveSetWaveTone's next note, 0..127
    HWND m_hDSWnd = nullptr;     // the window the back-end's sound was set up for
    char m_szWavePath[MAX_PATH] = {};

    // Unloads whatever is loaded, without notices or waits, and returns to the
    // state of library start (between tests).
    void Reset();

private:
    // Every output port, then every input port.
    std::vector<CGolvinPort*> AllPorts() const;
    int SendToAll(DWORD dwMsg, int nMode);
    int SendToWavePath(DWORD dwMsg);

    int m_nOutPorts = 0;
    int m_nExtraPorts = 0;
    int m_nInPorts = 0;
    int m_nSystemOut = 0;
    std::vector<int> m_ExtraKinds; // in port order after the system ports
    std::vector<std::unique_ptr<CGolvinOutCaps>> m_OutPorts;
    std::vector<std::unique_ptr<CGolvinInCaps>> m_InPorts;

    BOOL m_bLoaded = FALSE;
    // Every registration comes from this process, so the list is a count.
    int m_nRegistrations = 0;
    std::unique_ptr<ClkMaster> m_pClock;

    mutable std::mutex m_textMutex;
    char m_szText[256] = {};
};

namespace pexa {
// Where the input ports' callbacks deliver: the process's clock (PutMidiIn).
void DeliverMidiIn(int nPort, DWORD dwMsg);
// The library object of this process, which the exported functions use.
CGolvinDLL& App();
// TRUE for a profile file name the manager writes into: a plain file name
// (it lives in the platform's profile folder) shorter than MAX_PATH.
BOOL IsProfileName(LPCSTR pszProfile);
} // namespace pexa
