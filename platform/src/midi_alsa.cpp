// The alsa back-end: ALSA sequencer ports as output and input devices, where
// /dev/snd/seq exists. Each open device is a sequencer client of its own with
// one port connected to the chosen port; input is read on a thread of the
// device.
//
// midi.ini:  [alsa]  client=NAME (the client name other programs see)
#include <alsa/asoundlib.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "midi_backend.h"
#include "plat/msgbox.h"

namespace plat::midi {
namespace {

const char kSeqDevice[] = "/dev/snd/seq";

// What a device needs to reach its port later. The name is held as a string of its own because
// Enumerate reuses one port info record for each port; synth selects MOD_SWSYNTH over MOD_MIDIPORT
// in an output's caps.
struct PortAddr {
    int client;
    int port;
    std::string name;
    bool synth;
};

std::string ClientName()
{
    // Read again at each SeqLink::Open, so a changed setting shows on the next open. A null or
    // empty application name leads on to the literal.
    std::string name = Setting("alsa", "client", "");
    if (name.empty()) {
        LPCSTR app = GetAppName();
        name = app && *app ? app : "Virlan";
    }
    return name;
}

// Expects the negative codes alsa-lib returns. A full pool or a call that would block becomes
// MIDIERR_NOTREADY, a missing port or device MMSYSERR_NODRIVER, and codes not listed
// MMSYSERR_ERROR.
MMRESULT FromErrno(int err)
{
    if (err == -EAGAIN || err == -EWOULDBLOCK || err == -ENOSPC)
        return MIDIERR_NOTREADY;
    if (err == -ENODEV || err == -ENOENT || err == -ENXIO)
        return MMSYSERR_NODRIVER;
    if (err == -ENOMEM)
        return MMSYSERR_NOMEM;
    return MMSYSERR_ERROR;
}

// A sequencer client with one port connected to (or from) a port.
class SeqLink {
public:
    ~SeqLink() { Close(); }

    // Needs a closed link, since the handles are overwritten. A failure after the client exists
    // goes through Close, so the link ends up either fully open or empty.
    MMRESULT Open(const PortAddr& to, bool output)
    {
        int err = snd_seq_open(&m_seq, "default", output ? SND_SEQ_OPEN_OUTPUT : SND_SEQ_OPEN_INPUT, 0);
        if (err < 0) {
            m_seq = nullptr;
            return FromErrno(err);
        }
        snd_seq_set_client_name(m_seq, ClientName().c_str());
        // Capabilities say what other clients may do with the port: they read from an output's
        // port and write to an input's port.
        unsigned caps = output ? SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ
                               : SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
        m_port = snd_seq_create_simple_port(m_seq, output ? "out" : "in", caps,
                                            SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
        if (m_port >= 0)
            err = output ? snd_seq_connect_to(m_seq, m_port, to.client, to.port)
                         : snd_seq_connect_from(m_seq, m_port, to.client, to.port);
        else
            err = m_port;
        // The codec buffer holds 256 bytes, so a longer exclusive message leaves as several
        // events: 600 bytes go as 256, 256 and 88.
        if (err >= 0)
            err = snd_midi_event_new(256, &m_codec);
        if (err < 0) {
            Close();
            return FromErrno(err);
        }
        // Turns running status off in the decoder. Otherwise a repeated 90 would be left out, and
        // Run would drop the message because its first byte is below 0x80.
        snd_midi_event_no_status(m_codec, 1);
        return MMSYSERR_NOERROR;
    }

    void Close()
    {
        if (m_codec)
            snd_midi_event_free(m_codec);
        // Clearing both pointers makes a second Close, or the destructor after Close, do nothing.
        m_codec = nullptr;
        if (m_seq)
            snd_seq_close(m_seq);
        m_seq = nullptr;
    }

    MMRESULT Send(const BYTE* bytes, size_t n)
    {
        if (!m_seq)
            return MMSYSERR_INVALHANDLE;
        // Drops a partial message left by an earlier call, so the bytes of each Send have to begin
        // with a status byte.
        snd_midi_event_reset_encode(m_codec);
        size_t i = 0;
        while (i < n) {
            snd_seq_event_t ev;
            snd_seq_ev_clear(&ev);
            long used = snd_midi_event_encode(m_codec, bytes + i, long(n - i), &ev);
            if (used <= 0)
                return MMSYSERR_INVALPARAM;
            i += size_t(used);
            // The bytes ran out before a message was complete; i has reached n, and the loop ends
            // without sending them.
            if (ev.type == SND_SEQ_EVENT_NONE)
                continue;
            // Sends from this port to its subscribers, among them the port connected in Open, and
            // past the sequencer queues, so no scheduling delays it.
            snd_seq_ev_set_source(&ev, m_port);
            snd_seq_ev_set_subs(&ev);
            snd_seq_ev_set_direct(&ev);
            int err = snd_seq_event_output_direct(m_seq, &ev);
            if (err < 0)
                return FromErrno(err);
        }
        return MMSYSERR_NOERROR;
    }

    snd_seq_t* Seq() const { return m_seq; }
    snd_midi_event_t* Codec() const { return m_codec; }

private:
    snd_seq_t* m_seq = nullptr;
    snd_midi_event_t* m_codec = nullptr;
    int m_port = -1;
};

class AlsaOut : public OutDevice {
public:
    explicit AlsaOut(PortAddr addr) : m_addr(std::move(addr)) {}
    MMRESULT GetCaps(MIDIOUTCAPS& caps) override
    {
        caps = MIDIOUTCAPS{};
        caps.vDriverVersion = 0x0100;
        SetCapsName(caps.szPname, m_addr.name);
        caps.wTechnology = m_addr.synth ? MOD_SWSYNTH : MOD_MIDIPORT;
        caps.wChannelMask = 0xFFFF;
        return MMSYSERR_NOERROR;
    }
    MMRESULT Open() override { return m_link.Open(m_addr, true); }
    MMRESULT Close() override
    {
        m_link.Close();
        return MMSYSERR_NOERROR;
    }
    MMRESULT Send(DWORD dwMsg) override
    {
        BYTE bytes[3] = {BYTE(dwMsg), BYTE(dwMsg >> 8), BYTE(dwMsg >> 16)};
        // Length 0, a data byte in the status position, counts as success with nothing sent.
        // 0x00643C90 goes out as 90 3C 64.
        int n = ShortMsgLength(dwMsg);
        return n ? m_link.Send(bytes, size_t(n)) : MMSYSERR_NOERROR;
    }
    MMRESULT SendLong(const BYTE* pData, size_t cb) override { return m_link.Send(pData, cb); }

private:
    PortAddr m_addr;
    SeqLink m_link;
};

class AlsaIn : public InDevice {
public:
    explicit AlsaIn(PortAddr addr) : m_addr(std::move(addr)) {}
    // Destroying a joinable std::thread ends the program, so the thread has to be dealt with
    // before the members go.
    ~AlsaIn() override { Close(); }
    MMRESULT GetCaps(MIDIINCAPS& caps) override
    {
        caps = MIDIINCAPS{};
        caps.vDriverVersion = 0x0100;
        SetCapsName(caps.szPname, m_addr.name);
        return MMSYSERR_NOERROR;
    }
    MMRESULT Open(InputSink sink) override
    {
        // The link comes first because Run takes its sequencer handle and codec from it.
        MMRESULT r = m_link.Open(m_addr, false);
        if (r != MMSYSERR_NOERROR)
            return r;
        // Cleared before the thread starts; after an earlier Close the flag is still set, and Run
        // would return at once.
        m_stop = false;
        m_thread = std::thread([this, sink = std::move(sink)] { Run(sink); });
        return MMSYSERR_NOERROR;
    }
    MMRESULT Close() override
    {
        // Run looks at the flag after each poll of at most 50 ms, so a join waits about that long
        // plus any running delivery.
        m_stop = true;
        if (m_thread.joinable()) {
            if (m_thread.get_id() == std::this_thread::get_id())
                m_thread.detach();
            else
                m_thread.join();
        }
        m_link.Close();
        return MMSYSERR_NOERROR;
    }

private:
    void Run(const InputSink& sink)
    {
        snd_seq_t* seq = m_link.Seq();
        int n = snd_seq_poll_descriptors_count(seq, POLLIN);
        std::vector<pollfd> fds(size_t(n > 0 ? n : 1));
        snd_seq_poll_descriptors(seq, fds.data(), unsigned(fds.size()), POLLIN);
        while (!m_stop) {
            if (::poll(fds.data(), fds.size(), 50) <= 0)
                continue;
            snd_seq_event_t* ev = nullptr;
            while (!m_stop && snd_seq_event_input(seq, &ev) >= 0 && ev) {
                BYTE bytes[16];
                // Events that have no MIDI byte form give a negative length and fail the test
                // below.
                long len = snd_midi_event_decode(m_link.Codec(), bytes, sizeof bytes, ev);
                // Short messages only; exclusive input is not offered.
                if (len > 0 && len <= 3 && bytes[0] >= 0x80)
                    sink(DWORD(bytes[0]) | (len > 1 ? DWORD(bytes[1]) << 8 : 0) | (len > 2 ? DWORD(bytes[2]) << 16 : 0));
                // The client is in blocking mode, so reading again with nothing buffered could
                // wait without looking at m_stop. The 0 asks only about the library's own buffer;
                // events still in the kernel wake the next poll.
                if (snd_seq_event_input_pending(seq, 0) <= 0)
                    break;
            }
        }
    }

    PortAddr m_addr;
    SeqLink m_link;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

class AlsaBackend : public Backend {
public:
    void Enumerate(std::vector<std::shared_ptr<OutDevice>>& outs, std::vector<std::shared_ptr<InDevice>>& ins,
                   std::string& status) override
    {
        if (::access(kSeqDevice, R_OK | W_OK) != 0) {
            status = std::string("no ") + kSeqDevice;
            return;
        }
        // This client serves the queries only. Each device opens its own client later, so a port
        // that is gone by then makes that device's Open fail.
        snd_seq_t* seq = nullptr;
        if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0) {
            status = "the ALSA sequencer cannot be opened";
            return;
        }
        int self = snd_seq_client_id(seq);
        snd_seq_client_info_t* cinfo;
        snd_seq_port_info_t* pinfo;
        snd_seq_client_info_alloca(&cinfo);
        snd_seq_port_info_alloca(&pinfo);
        // The query moves to the next higher number, so -1 starts at the first client; the port
        // loop works the same way.
        snd_seq_client_info_set_client(cinfo, -1);
        while (snd_seq_query_next_client(seq, cinfo) >= 0) {
            int client = snd_seq_client_info_get_client(cinfo);
            if (client == SND_SEQ_CLIENT_SYSTEM || client == self)
                continue;
            snd_seq_port_info_set_client(pinfo, client);
            snd_seq_port_info_set_port(pinfo, -1);
            while (snd_seq_query_next_port(seq, pinfo) >= 0) {
                unsigned caps = snd_seq_port_info_get_capability(pinfo);
                unsigned type = snd_seq_port_info_get_type(pinfo);
                if (caps & SND_SEQ_PORT_CAP_NO_EXPORT)
                    continue;
                PortAddr addr{client, snd_seq_port_info_get_port(pinfo), snd_seq_port_info_get_name(pinfo),
                              (type & (SND_SEQ_PORT_TYPE_SYNTHESIZER | SND_SEQ_PORT_TYPE_SOFTWARE)) != 0};
                // A port must allow both the transfer and subscribing to it. One that does so in
                // both directions becomes an output and an input.
                const unsigned out = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
                const unsigned in = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
                if ((caps & out) == out)
                    outs.push_back(std::make_shared<AlsaOut>(addr));
                if ((caps & in) == in)
                    ins.push_back(std::make_shared<AlsaIn>(addr));
            }
        }
        snd_seq_close(seq);
        if (outs.empty() && ins.empty())
            status = "no sequencer ports";
    }
};

} // namespace

std::unique_ptr<Backend> MakeAlsaBackend() { return std::make_unique<AlsaBackend>(); }

} // namespace plat::midi
