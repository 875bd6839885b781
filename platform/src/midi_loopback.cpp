// The loopback back-end: output N's messages arrive on input N, delivered
// from the input's own thread. Exclusive messages are not passed on.
//
// midi.ini:  [loopback]  pairs=1
#include <algorithm>

#include "midi_backend.h"

namespace plat::midi {
namespace {

// Its test controls: injected messages arrive as the paired output's would,
// and tests can wait until they have been delivered.
class LoopbackIn : public InDevice, public CaptureControl {
public:
    explicit LoopbackIn(int n) : m_n(n) {}
    CaptureControl* Capture() override { return this; }
    // The input keeps no record and has no faults to simulate, so these three controls have no
    // effect.
    std::vector<test::CaptureEvent> Events() override { return {}; }
    void ClearEvents() override {}
    void SetFaults(const test::CaptureFaults&) override {}
    // Takes the same queue as Push, so injected messages and those of the paired output arrive in
    // the order they were queued. It returns true even when the input is closed and the message is
    // dropped.
    bool Inject(DWORD dwMsg) override
    {
        m_input.Push(dwMsg);
        return true;
    }
    bool WaitIdle(DWORD timeoutMs) override { return m_input.WaitIdle(timeoutMs); }
    MMRESULT GetCaps(MIDIINCAPS& caps) override
    {
        caps = MIDIINCAPS{};
        caps.vDriverVersion = 0x0100;
        SetCapsName(caps.szPname, "Loopback In " + std::to_string(m_n));
        return MMSYSERR_NOERROR;
    }
    MMRESULT Open(InputSink sink) override
    {
        // Start begins with an empty queue, so nothing sent before the input was opened is
        // delivered.
        m_input.Start(std::move(sink));
        return MMSYSERR_NOERROR;
    }
    MMRESULT Close() override
    {
        // Waits for a running delivery unless called from within it.
        m_input.Stop();
        return MMSYSERR_NOERROR;
    }
    void Push(DWORD dwMsg) { m_input.Push(dwMsg); }

private:
    int m_n;
    QueuedInput m_input;
};

// Holds a reference to its input, so Send has a valid peer even after the device lists are gone.
class LoopbackOut : public OutDevice {
public:
    LoopbackOut(int n, std::shared_ptr<LoopbackIn> peer) : m_n(n), m_peer(std::move(peer)) {}
    MMRESULT GetCaps(MIDIOUTCAPS& caps) override
    {
        caps = MIDIOUTCAPS{};
        caps.vDriverVersion = 0x0100;
        SetCapsName(caps.szPname, "Loopback Out " + std::to_string(m_n));
        caps.wTechnology = MOD_MIDIPORT;
        caps.wChannelMask = 0xFFFF;
        return MMSYSERR_NOERROR;
    }
    MMRESULT Open() override { return MMSYSERR_NOERROR; }
    MMRESULT Close() override { return MMSYSERR_NOERROR; }
    MMRESULT Send(DWORD dwMsg) override
    {
        // Only queues the message; the sink runs on the input's thread, so the sender does not
        // wait for it. With the input closed the message is dropped and the send still succeeds.
        m_peer->Push(dwMsg);
        return MMSYSERR_NOERROR;
    }
    // Accepted and discarded, so a sender of exclusive messages sees no error.
    MMRESULT SendLong(const BYTE*, size_t) override { return MMSYSERR_NOERROR; }

private:
    int m_n;
    std::shared_ptr<LoopbackIn> m_peer;
};

class LoopbackBackend : public Backend {
public:
    void Enumerate(std::vector<std::shared_ptr<OutDevice>>& outs, std::vector<std::shared_ptr<InDevice>>& ins,
                   std::string& status) override
    {
        // Negative counts become 0, and more than 16 are cut to 16.
        int pairs = std::clamp(SettingInt("loopback", "pairs", 1), 0, 16);
        for (int i = 1; i <= pairs; i++) {
            // Output and input share this one object. With pairs at 2, "Loopback Out 2" feeds
            // "Loopback In 2" and never "Loopback In 1".
            auto in = std::make_shared<LoopbackIn>(i);
            outs.push_back(std::make_shared<LoopbackOut>(i, in));
            ins.push_back(in);
        }
        if (pairs == 0)
            status = "no pairs configured ([loopback] pairs=)";
    }
};

} // namespace

std::unique_ptr<Backend> MakeLoopbackBackend() { return std::make_unique<LoopbackBackend>(); }

} // namespace plat::midi
