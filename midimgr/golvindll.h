// The library object of the MIDI manager: what exists once per process, the
// port tables, the library's settings, its text buffer and error total, and
// the bindings to the synthesizer back-end.
//
// Every short message that leaves the manager goes through MidiOut.
// Threads: the settings, the error total and the text buffer may be read and
// written from any thread; ports are made and deleted on the host's thread
// while no clock runs.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "midimgr/golvin.h"
#include "midimgr/ports.h"

// Output ports: at most 96 system devices, then the mapper and the virtual ports.
inline constexpr int GOLVIN_MAX_SYSTEM_OUT = 96;
inline constexpr int GOLVIN_MAX_IN = 16;
// The wave path's port number.
inline constexpr int GOLVIN_WAVE_PORT = 254;

// The synthesizer back-end's functions as the load binds them; NULL when
// missing. Bound before the ports are made and left alone while they live.
struct tagSONDIX_BINDING {
    BOOL bLoaded = FALSE;
    BOOL (*SdxOpen)(int bOwnSet) = nullptr;
    BOOL (*SdxClose)() = nullptr;
    BOOL (*SdxMidiOut)(DWORD dwMsg) = nullptr;
    BOOL (*SdxWaveMidiOut)(DWORD dwMsg) = nullptr;
};

class CGolvinDLL : public pexa::CPortOutput {
public:
    CGolvinDLL();
    ~CGolvinDLL() override;
    CGolvinDLL(const CGolvinDLL&) = delete;
    CGolvinDLL& operator=(const CGolvinDLL&) = delete;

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

private:
    int SendToAll(DWORD dwMsg, int nMode);
    int SendToWavePath(DWORD dwMsg);

    int m_nOutPorts = 0;
    int m_nExtraPorts = 0;
    int m_nInPorts = 0;
    int m_nSystemOut = 0;
    std::vector<int> m_ExtraKinds; // in port order after the system ports
    std::vector<std::unique_ptr<CGolvinOutCaps>> m_OutPorts;
    std::vector<std::unique_ptr<CGolvinInCaps>> m_InPorts;

    mutable std::mutex m_textMutex;
    char m_szText[256] = {};
};

namespace pexa {
// Where the input ports' callbacks deliver: the process's clock (PutMidiIn).
void DeliverMidiIn(int nPort, DWORD dwMsg);
} // namespace pexa
