// The device back-ends' side of the MIDI device table (not installed).
//
// A back-end offers output and input devices. The table in midi_table.cpp
// numbers them, hands out handles, serialises the calls on each device and
// is the only place that knows which back-ends exist.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "plat/mmsystem.h"

namespace plat::midi {

// A value of the MIDI settings: in-process overrides first, then the
// platform root's "midi.ini", then the default.
std::string Setting(const char* section, const char* key, const char* def = "");
int SettingInt(const char* section, const char* key, int def);

// Copies a UTF-8 name into a capability name field as CP932, cut to fit.
void SetCapsName(CHAR (&field)[MAXPNAMELEN], const std::string& utf8);

// Bytes a short message carries, by its status (0 for a data byte).
int ShortMsgLength(DWORD dwMsg);

// Test controls of a capture device (other back-ends have none).
class CaptureControl {
public:
    virtual ~CaptureControl() = default;
    virtual std::vector<test::CaptureEvent> Events() = 0;
    virtual void ClearEvents() = 0;
    virtual void SetFaults(const test::CaptureFaults& faults) = 0;
    // Input devices only.
    virtual bool Inject(DWORD) { return false; }
    virtual bool WaitIdle(DWORD) { return true; }
};

// Calls are serialised per device by the table; Open and Close alternate.
class OutDevice {
public:
    virtual ~OutDevice() = default;
    virtual CaptureControl* Capture() { return nullptr; }
    virtual MMRESULT GetCaps(MIDIOUTCAPS& caps) = 0;
    virtual MMRESULT Open() = 0;
    virtual MMRESULT Close() = 0;
    virtual MMRESULT Send(DWORD dwMsg) = 0;
    virtual MMRESULT SendLong(const BYTE* pData, size_t cb) = 0;
    // Turns every note off.
    virtual MMRESULT Reset();

    // The device's number in the table, set when the list is built.
    UINT m_nDevice = 0;
};

// Where an input device delivers; may be called from the device's thread.
using InputSink = std::function<void(DWORD dwMsg)>;

class InDevice {
public:
    virtual ~InDevice() = default;
    virtual CaptureControl* Capture() { return nullptr; }
    virtual MMRESULT GetCaps(MIDIINCAPS& caps) = 0;
    // Deliveries go to sink until Close returns.
    virtual MMRESULT Open(InputSink sink) = 0;
    // Stops the device's thread (waiting for a running delivery unless it
    // is called from that thread).
    virtual MMRESULT Close() = 0;

    UINT m_nDevice = 0;
};

class Backend {
public:
    virtual ~Backend() = default;
    // Adds the devices the back-end offers now; status says why there are
    // none when there are none.
    virtual void Enumerate(std::vector<std::shared_ptr<OutDevice>>& outs, std::vector<std::shared_ptr<InDevice>>& ins,
                           std::string& status) = 0;
};

// A thread that delivers queued messages to a sink, for back-ends whose
// input is made in-process (capture, loopback).
class QueuedInput {
public:
    ~QueuedInput();
    void Start(InputSink sink);
    void Stop();
    // Drops the message when not started.
    void Push(DWORD dwMsg);
    // TRUE once the queue is empty and no delivery runs (real time).
    bool WaitIdle(DWORD timeoutMs);

private:
    void Run(unsigned gen);

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<DWORD> m_queue;
    InputSink m_sink;
    bool m_running = false;
    bool m_delivering = false;
    unsigned m_generation = 0; // a thread left behind by a restart ends
    std::thread m_thread;
};

} // namespace plat::midi
