// The MIDI ports: one output port per system device, the mapper and the
// virtual ports of the software synthesizer, one input port per system
// input device. Each port counts its connections, records its errors for the
// maintenance dialog, retries and reopens after errors, and keeps a MIDI
// table of what it was sent.
//
// Threads: the host's thread opens, closes and sends (mode 0, exclusive
// messages); the clock's thread sends (modes 1 and 3). m_bUseFORE and
// m_bUseBACK keep them apart as the port protocol has it; a per-port mutex,
// held only around one device call and the fields it touches and never
// across a wait, keeps the fields themselves whole.
#pragma once

#include <atomic>
#include <mutex>

#include "midimgr/miditable.h"
#include "midimgr/vmi.h"
#include "plat/mmsystem.h"
#include "plat/object.h"

class CGolvinDLL;

// Operation codes (string resources 1-5 name them).
inline constexpr int GPO_CAPS = 0;
inline constexpr int GPO_OPEN = 2;
inline constexpr int GPO_CLOSE = 3;
inline constexpr int GPO_SHORT = 4;
inline constexpr int GPO_LONG = 5;

inline constexpr WORD GPD_MAPPER = 0xFFFF; // device id of the mapper
inline constexpr UINT GPN_NONE = 0xFFFF;   // m_nDev of a port whose capabilities cannot be read
// Handles of open virtual ports: a range the device layer never hands out.
inline constexpr DWORD GPH_VIRTUAL = 0x7FFF0000;

namespace pexa {
// The name of an operation code (CP932); "" for codes without one.
LPCSTR OperationName(int nOp);
// The text of a port error code into pszText (CP932, always terminated).
void PortErrorText(int nCode, BOOL bInput, LPSTR pszText, size_t cchText);
} // namespace pexa

// What the output and input ports share: their error record.
class CGolvinPort : public CObject {
public:
    explicit CGolvinPort(CGolvinDLL* pDLL) : m_pDLL(pDLL) {}

    // A nonzero code becomes the last error (with its operation), counts for
    // the port and the library, and with bShow goes to the library's text
    // buffer with the port's name. Output ports record for kind 0 only.
    void RecordError(int nOp, int nCode, BOOL bShow);
    // Resets the last operation, error and error count.
    void ResetErrors();
    virtual BOOL IsInput() const = 0;
    virtual LPCSTR Name() const = 0;
    // Flags bit 0 keeps the errors and the table at the first open and the
    // library's error total at the last close. 0 or an error code.
    virtual int Open(UINT uFlags) = 0;
    virtual int Close(UINT uFlags) = 0;
    virtual BOOL IsOpen() const = 0;
    // The capability text that names the port in saved connections.
    virtual void CapsText(LPSTR psz, size_t cch) const = 0;
    // 1 when the port is open or can be opened (and is closed again).
    int Check();

    int GetErrorCount() const;
    int GetLastError() const;
    int GetLastOperation() const;
    int GetConnectCount() const;
    // Copies of the texts (CP932, terminated).
    void GetOperationName(LPSTR psz, size_t cch) const;
    void GetErrorText(LPSTR psz, size_t cch) const;

    UINT m_nDev = GPN_NONE;       // the port number
    WORD m_wDevId = 0;            // the device id
    int m_nKind = GPK_SYSTEM;

protected:
    virtual BOOL RecordsErrors() const { return TRUE; }
    // After reading the capabilities: FALSE (the number left empty) on an error.
    BOOL CapsRead(MMRESULT r);

    CGolvinDLL* m_pDLL;
    mutable std::mutex m_mutex;
    int m_nLastOp = GPO_CAPS;
    int m_nLastError = 0;
    int m_nErrorCount = 0;
    int m_nConnect = 0;
    char m_szOpName[128] = {};
    char m_szErrText[256] = {};
};

class CGolvinOutCaps : public CGolvinPort {
public:
    CGolvinOutCaps(CGolvinDLL* pDLL, UINT nPort, WORD wDevId, int nKind);
    ~CGolvinOutCaps() override;

    // Reads the capabilities; FALSE (m_nDev becomes GPN_NONE) when they cannot be read.
    BOOL ReadCaps();
    int Open(UINT uFlags) override;
    int Close(UINT uFlags) override;
    // One short message in a mode of CGolvinDLL::MidiOut (0 host, 1 and 3
    // clock, 2 clock unless errors were recorded) with the sending object's
    // table of this port (or NULL). 0 or an error code.
    int Send(DWORD dwMsg, int nMode, CGolvinMidiTable* pTable);
    // An exclusive message (host's thread). 0 or an error code.
    int SendLong(const BYTE* pData, DWORD cb);
    // 127 values 1..127; FALSE (nothing changes) otherwise.
    BOOL SetVelocityCurve(const WORD* pwCurve);

    BOOL IsInput() const override { return FALSE; }
    LPCSTR Name() const override { return m_Caps.szPname; }
    BOOL IsOpen() const override;
    // The device handle of a system port or the mapper (NULL when closed or virtual).
    HMIDIOUT GetHandle() const;
    // The handle hosts see: the device's, for an open virtual port an id of
    // its own (GPH_VIRTUAL plus the port number); NULL when closed.
    HMIDIOUT GetPortHandle() const;
    // "MIDIOUT:name VerX.Y    MID/m PID/p Type[...]" into psz (terminated).
    void CapsText(LPSTR psz, size_t cch) const override;
    // A copy of the port's own table.
    void GetTable(CGolvinMidiTable& table) const;
    BYTE GetVelocity(int v) const;

    MIDIOUTCAPS m_Caps{};
    std::atomic<int> m_bUseFORE{0}; // the host's thread is sending
    std::atomic<int> m_bUseBACK{0}; // the clock's thread records and recovers after its send

private:
    BOOL RecordsErrors() const override { return m_nKind == GPK_SYSTEM; }
    // Under m_mutex: the send itself, with the curve applied; the port's
    // table records a message that went out.
    int RawSendLocked(DWORD dwMsg, CGolvinMidiTable* pTable);
    int RawSend(DWORD dwMsg, CGolvinMidiTable* pTable);
    // After a failed send: not ready waits 1 ms, anything else reopens.
    void HandleSendError(int nError);
    void Reopen();
    // Up to nTries closes of hDevice, 500 ms and a reset after each failure.
    int CloseDevice(HMIDIOUT hDevice, int nTries);
    // Up to two opens 500 ms apart; the new handle or NULL with the error.
    int OpenDevice(HMIDIOUT& hDevice);
    int SdxOpen();
    int SdxClose();
    void ClearAfterClose();
    void WaitWhileRecovering();

    HMIDIOUT m_hMidiOut = nullptr; // system devices and the mapper
    BOOL m_bVirtualOpen = FALSE;   // a virtual port's handle is the port itself
    CGolvinMidiTable m_Table;
    BYTE m_bCurve[127];
};

// Thru settings of an input port.
struct tagTHRU_SETTING {
    int nOutPort = -1;  // -1 none
    int nChannel = -1;  // -1 keeps the channel
    int nKeyOffset = 0;
    int nSplitKey = -1; // -1 none
    BYTE bHighKey = 60;
    BYTE bLowKey = 60;
};

class CGolvinInCaps : public CGolvinPort {
public:
    CGolvinInCaps(CGolvinDLL* pDLL, UINT nPort);
    ~CGolvinInCaps() override;

    BOOL ReadCaps();
    // Open, Close and Check must not be called while holding
    // pexa::ObjectLock() (closing waits for a running input callback, which
    // may be waiting for the lock).
    int Open(UINT uFlags) override;
    int Close(UINT uFlags) override;

    BOOL IsInput() const override { return TRUE; }
    LPCSTR Name() const override { return m_Caps.szPname; }
    BOOL IsOpen() const override;
    HMIDIIN GetHandle() const;
    // "MIDIIN:name VerX.Y    MID/m PID/p" into psz (terminated).
    void CapsText(LPSTR psz, size_t cch) const override;
    void SetThru(const tagTHRU_SETTING& thru);
    tagTHRU_SETTING GetThru() const;

    MIDIINCAPS m_Caps{};

private:
    HMIDIIN m_hMidiIn = nullptr;
    tagTHRU_SETTING m_Thru;
    CGolvinMidiTable m_Table;
};
