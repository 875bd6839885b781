// The capture back-end: outputs that record every message with the time it
// arrived (and can append it to a text log), inputs that deliver injected
// messages from their own thread, and faults for the error paths.
//
// midi.ini:  [capture]  outputs=1  inputs=1  log=FILE
//            output0=NAME[,TECHNOLOGY[,MID[,PID[,VERSION]]]]  (VERSION as 1.2)
//            input0=NAME[,MID[,PID[,VERSION]]]
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "midi_backend.h"
#include "plat/time.h"

namespace plat::midi {
namespace {

// The configurable part of a device's caps. The initial values stand for fields missing from the
// end of the setting.
struct CapsFields {
    std::string name;
    WORD technology = MOD_MIDIPORT;
    WORD mid = 0;
    WORD pid = 0;
    // Major version in the high byte, minor in the low byte: 0x0100 is 1.0.
    MMVERSION version = 0x0100;
};

// Empty fields between commas are kept, so "a,,b" gives three parts. An empty string gives none,
// and a trailing comma adds none. Blanks are not trimmed.
std::vector<std::string> SplitCommas(const std::string& s)
{
    std::vector<std::string> parts;
    std::stringstream in(s);
    std::string part;
    while (std::getline(in, part, ','))
        parts.push_back(part);
    return parts;
}

// Both numbers are decimal and cut to a byte: "1.2" gives 0x0102, "1.10" gives 0x010A and "3"
// gives 0x0300. Text without a leading number gives 1.0.
MMVERSION ParseVersion(const std::string& s)
{
    unsigned major = 0, minor = 0;
    if (std::sscanf(s.c_str(), "%u.%u", &major, &minor) < 1)
        return 0x0100;
    return MMVERSION(((major & 0xFF) << 8) | (minor & 0xFF));
}

// Fields go by position, and i advances only past those present. For an output "Port,1,2,3,1.2"
// means technology 1, mid 2, pid 3 and version 0x0102; an input has no technology field, so the
// same values are written "Port,2,3,1.2". A field that is present but empty reads as 0, not as the
// default.
CapsFields ReadCaps(const char* key, const std::string& def, bool output)
{
    CapsFields f;
    auto parts = SplitCommas(Setting("capture", key, def.c_str()));
    f.name = parts.empty() ? def : parts[0];
    size_t i = 1;
    if (output && parts.size() > i)
        f.technology = WORD(std::atoi(parts[i++].c_str()));
    if (parts.size() > i)
        f.mid = WORD(std::atoi(parts[i++].c_str()));
    if (parts.size() > i)
        f.pid = WORD(std::atoi(parts[i++].c_str()));
    if (parts.size() > i)
        f.version = ParseVersion(parts[i]);
    return f;
}

// The text log shared by the back-end's outputs: "time device bytes".
class CaptureLog {
public:
    explicit CaptureLog(std::string path) : m_path(std::move(path)) {}
    ~CaptureLog()
    {
        if (m_file)
            std::fclose(m_file);
    }
    // An empty path turns the log off. The file is opened for appending at the first line, so it
    // is not created before then, and a failed open is tried again at the next line. A note on
    // output 0 reads like "1234 out0 90 3C 64".
    void Line(DWORD timeMs, UINT device, const std::string& what)
    {
        if (m_path.empty())
            return;
        // Each output holds only its own mutex when it calls, so the shared file needs this one.
        // The order is device mutex first, then this.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_file)
            m_file = std::fopen(m_path.c_str(), "a");
        if (!m_file)
            return;
        std::fprintf(m_file, "%u out%u %s\n", unsigned(timeMs), unsigned(device), what.c_str());
        // Flushed per line so that the lines written so far survive if the process ends abruptly.
        std::fflush(m_file);
    }

private:
    std::string m_path;
    std::mutex m_mutex;
    FILE* m_file = nullptr;
};

// The fault counters of one device, used up as they fire.
struct Faults : test::CaptureFaults {
    // vanished is not used up; it holds until SetFaults changes it. The counters are: with
    // failOpens at 2, two opens return MMSYSERR_ALLOCATED and the third succeeds.
    MMRESULT Open()
    {
        if (vanished)
            return MMSYSERR_NODRIVER;
        if (failOpens > 0) {
            failOpens--;
            return MMSYSERR_ALLOCATED;
        }
        return MMSYSERR_NOERROR;
    }
    // vanished is not tested here, so a device that disappeared while open can still be closed.
    MMRESULT Close()
    {
        if (failCloses > 0) {
            failCloses--;
            return MMSYSERR_ERROR;
        }
        return MMSYSERR_NOERROR;
    }
    // Serves short and long messages from the same counters. With notReady and sendErrors both 1,
    // the first send returns MIDIERR_NOTREADY, the second MMSYSERR_ERROR, and the third goes
    // through.
    MMRESULT Send()
    {
        if (vanished)
            return MMSYSERR_NODRIVER;
        if (notReady > 0) {
            notReady--;
            return MIDIERR_NOTREADY;
        }
        if (sendErrors > 0) {
            sendErrors--;
            return MMSYSERR_ERROR;
        }
        return MMSYSERR_NOERROR;
    }
};

// The fields both capability records share.
template <class Caps>
MMRESULT FillCaps(Caps& caps, const CapsFields& f, const Faults& faults)
{
    // A vanished device leaves through here before the record is cleared or filled.
    if (faults.vanished)
        return MMSYSERR_NODRIVER;
    caps = Caps{};
    caps.wMid = f.mid;
    caps.wPid = f.pid;
    caps.vDriverVersion = f.version;
    SetCapsName(caps.szPname, f.name);
    return MMSYSERR_NOERROR;
}

std::string Hex(const BYTE* p, size_t n)
{
    std::string s;
    // Room for a blank, two digits and the terminator.
    char buf[4];
    for (size_t i = 0; i < n; i++) {
        std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", p[i]);
        s += buf;
    }
    return s;
}

// m_mutex guards the faults and the events, because the test controls may be called from another
// thread than the device calls.
class CaptureOut : public OutDevice, public CaptureControl {
public:
    CaptureOut(CapsFields f, std::shared_ptr<CaptureLog> log) : m_fields(std::move(f)), m_log(std::move(log)) {}

    CaptureControl* Capture() override { return this; }

    MMRESULT GetCaps(MIDIOUTCAPS& caps) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        MMRESULT r = FillCaps(caps, m_fields, m_faults);
        caps.wTechnology = m_fields.technology;
        caps.wChannelMask = 0xFFFF;
        return r;
    }
    MMRESULT Open() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Only a successful open is recorded; Close and the sends treat their faults the same way,
        // so Events shows what the device accepted.
        MMRESULT r = m_faults.Open();
        if (r == MMSYSERR_NOERROR)
            Record(test::CaptureEvent::open, 0, {});
        return r;
    }
    MMRESULT Close() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        MMRESULT r = m_faults.Close();
        if (r == MMSYSERR_NOERROR)
            Record(test::CaptureEvent::close, 0, {});
        return r;
    }
    MMRESULT Send(DWORD dwMsg) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (MMRESULT r = m_faults.Send(); r != MMSYSERR_NOERROR)
            return r;
        Record(test::CaptureEvent::shortMsg, dwMsg, {});
        BYTE bytes[4] = {BYTE(dwMsg), BYTE(dwMsg >> 8), BYTE(dwMsg >> 16), BYTE(dwMsg >> 24)};
        int n = ShortMsgLength(dwMsg);
        // The event keeps the whole dwMsg, while the log gets only the bytes the status calls for,
        // or the first byte alone when the length is 0. back() is the event just recorded, as the
        // lock is still held, so both carry the same time.
        m_log->Line(m_events.back().timeMs, m_nDevice, Hex(bytes, size_t(n ? n : 1)));
        return MMSYSERR_NOERROR;
    }
    MMRESULT SendLong(const BYTE* pData, size_t cb) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (MMRESULT r = m_faults.Send(); r != MMSYSERR_NOERROR)
            return r;
        // Copies the bytes, so the event does not depend on the caller's buffer afterwards.
        Record(test::CaptureEvent::longMsg, 0, std::vector<BYTE>(pData, pData + cb));
        m_log->Line(m_events.back().timeMs, m_nDevice, Hex(pData, cb));
        return MMSYSERR_NOERROR;
    }
    MMRESULT Reset() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Only vanished makes a reset fail; the send counters are left as they are. The reset is
        // recorded as a single event.
        if (m_faults.vanished)
            return MMSYSERR_NODRIVER;
        Record(test::CaptureEvent::reset, 0, {});
        m_log->Line(m_events.back().timeMs, m_nDevice, "reset");
        return MMSYSERR_NOERROR;
    }

    std::vector<test::CaptureEvent> Events() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }
    void ClearEvents() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.clear();
    }
    void SetFaults(const test::CaptureFaults& faults) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Assigns just the base part, which holds all the fault fields. Counts not yet used up are
        // replaced, not added to.
        static_cast<test::CaptureFaults&>(m_faults) = faults;
    }

private:
    // Call with m_mutex held. One clock reading gives both times, so they agree: 1234567 us is
    // stored with 1234 ms. The millisecond value is a DWORD and wraps after about 49.7 days.
    void Record(test::CaptureEvent::Kind kind, DWORD msg, std::vector<BYTE> data)
    {
        const ULONGLONG us = plat::ClockMicros();
        m_events.push_back(test::CaptureEvent{kind, DWORD(us / 1000), msg, std::move(data), us});
    }

    CapsFields m_fields;
    std::shared_ptr<CaptureLog> m_log;
    std::mutex m_mutex;
    Faults m_faults;
    std::vector<test::CaptureEvent> m_events;
};

class CaptureIn : public InDevice, public CaptureControl {
public:
    explicit CaptureIn(CapsFields f) : m_fields(std::move(f)) {}

    CaptureControl* Capture() override { return this; }

    MMRESULT GetCaps(MIDIINCAPS& caps) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return FillCaps(caps, m_fields, m_faults);
    }
    MMRESULT Open(InputSink sink) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (MMRESULT r = m_faults.Open(); r != MMSYSERR_NOERROR)
                return r;
        }
        // Started with m_mutex released, because Start may first wait for an earlier thread, whose
        // sink could be calling into this device.
        m_input.Start(std::move(sink));
        return MMSYSERR_NOERROR;
    }
    MMRESULT Close() override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // A failed close returns before Stop, so the input goes on delivering and Close can be
            // called again.
            if (MMRESULT r = m_faults.Close(); r != MMSYSERR_NOERROR)
                return r;
        }
        // Stop waits for a running delivery. If m_mutex were held, a sink calling GetCaps here
        // would deadlock.
        m_input.Stop();
        return MMSYSERR_NOERROR;
    }

    std::vector<test::CaptureEvent> Events() override { return {}; }
    void ClearEvents() override {}
    void SetFaults(const test::CaptureFaults& faults) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        static_cast<test::CaptureFaults&>(m_faults) = faults;
    }
    // Returns true even while the device is closed, when Push drops the message.
    bool Inject(DWORD dwMsg) override
    {
        m_input.Push(dwMsg);
        return true;
    }
    bool WaitIdle(DWORD timeoutMs) override { return m_input.WaitIdle(timeoutMs); }

private:
    CapsFields m_fields;
    std::mutex m_mutex;
    Faults m_faults;
    QueuedInput m_input;
};

class CaptureBackend : public Backend {
public:
    void Enumerate(std::vector<std::shared_ptr<OutDevice>>& outs, std::vector<std::shared_ptr<InDevice>>& ins,
                   std::string& status) override
    {
        // The outputs of one enumeration share this log, and the file closes when the last of them
        // is destroyed.
        auto log = std::make_shared<CaptureLog>(Setting("capture", "log", ""));
        int nOut = std::clamp(SettingInt("capture", "outputs", 1), 0, 256);
        int nIn = std::clamp(SettingInt("capture", "inputs", 1), 0, 256);
        for (int i = 0; i < nOut; i++) {
            // Keys count from 0 but default names from 1: output0 is "Capture Out 1" unless the
            // setting names it.
            std::string key = "output" + std::to_string(i);
            outs.push_back(std::make_shared<CaptureOut>(
                ReadCaps(key.c_str(), "Capture Out " + std::to_string(i + 1), true), log));
        }
        for (int i = 0; i < nIn; i++) {
            std::string key = "input" + std::to_string(i);
            ins.push_back(
                std::make_shared<CaptureIn>(ReadCaps(key.c_str(), "Capture In " + std::to_string(i + 1), false)));
        }
        if (nOut == 0 && nIn == 0)
            status = "no devices configured ([capture] outputs=, inputs=)";
    }
};

} // namespace

std::unique_ptr<Backend> MakeCaptureBackend() { return std::make_unique<CaptureBackend>(); }

} // namespace plat::midi
