// The music module: DirectMusic ports over FluidSynth, collections over
// SoundFont 2 and DLS files, playing into the one sound output.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>

#include "dx_output.h"
#include "midi_backend.h"
#include "plat/dmusic.h"
#include "plat/encoding.h"
#include "plat/testhooks.h"
#include "plat/time.h"

namespace plat::dx {
namespace {

constexpr GUID kSynthPortGuid = {0x7A1E0110, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};
constexpr DWORD kEventBytes = 24; // a structured event: its header and the message, 8-byte aligned
constexpr int kMaxVoices = 256;
// Bounds the memory of the message log; later messages still play but are no longer recorded.
constexpr size_t kMaxLoggedMessages = 100000;

// The ports the module lists, the instruments downloaded and the messages
// played, for tests.
std::mutex g_testMutex;
std::vector<DMUS_PORTCAPS> g_ports;
// Tells a list that a test set to empty, meaning no ports at all, from no list set, which gives
// the default port.
bool g_portsSet = false;
struct Download {
    // Serves only to match entries to their port and is never followed.
    const void* pPort;
    int nId;
    DWORD dwPatch;
};
std::vector<Download> g_downloads;
std::vector<DWORD> g_played;

// Downloads are left alone: the ports remove their own entries when they unload an instrument or
// are destroyed.
void ResetForTest()
{
    std::lock_guard<std::mutex> lock(g_testMutex);
    g_ports.clear();
    g_portsSet = false;
    g_played.clear();
}
const bool g_resetAdded = (test::AddResetHook(ResetForTest), true);

std::vector<DMUS_PORTCAPS> Ports()
{
    std::lock_guard<std::mutex> lock(g_testMutex);
    return g_portsSet ? g_ports : test::DefaultDirectMusicPorts();
}

// A configured rate outside 8000 to 96000 is pulled to the nearer end, so 4000 becomes 8000.
int ConfiguredRate() { return std::clamp(midi::SettingInt("directx", "rate", 44100), 8000, 96000); }

// Patches name instruments as the music module does. FluidSynth numbers a
// SoundFont's banks as the file does (the bank select's MSB; 128 holds drum
// kits) and a DLS file's by its bank word (MSB in bits 8..14, LSB in 0..6),
// with drum kits in 128 as well.
DWORD PatchOf(int bank, int program, bool bDls)
{
    if (bank == 128)
        return DMUS_PATCH_DRUM | DWORD(program & 0x7F);
    // For program 5, SoundFont bank 130 splits into MSB 2 and LSB 1, giving 0x020105. DLS bank
    // 0x0102 has MSB 1 and LSB 2, giving 0x010205.
    DWORD msb = bDls ? DWORD(bank >> 8) & 0x7F : DWORD(bank) & 0x7F;
    DWORD lsb = bDls ? DWORD(bank) & 0x7F : DWORD(bank >> 7) & 0x7F;
    return msb << 16 | lsb << 8 | DWORD(program & 0x7F);
}

// A downloadable-sounds collection, rather than a SoundFont.
bool IsDls(const std::string& path)
{
    // A RIFF file names its form type at offset 8, after the tag and the size. A file shorter than
    // 12 bytes fails the read and counts as no DLS.
    char head[12] = {};
    std::ifstream in(path, std::ios::binary);
    return in.read(head, sizeof head) && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "DLS ", 4) == 0;
}

// Keeps both namings of an instrument: callers look it up by dwPatch, while FluidSynth selects it
// by the bank and program of the file.
struct InstrumentEntry {
    DWORD dwPatch;
    int nBank; // the SoundFont's
    int nProgram;
    std::string name;
};

// Holds only the path and the list of instruments. The sound data is loaded by each port from that
// path on the first download.
class CCollection final : public CUnknown<IDirectMusicCollection> {
public:
    CCollection(std::string path, std::vector<InstrumentEntry> entries)
        : m_path(std::move(path)), m_entries(std::move(entries))
    {
    }
    HRESULT GetInstrument(DWORD dwPatch, IDirectMusicInstrument** ppInstrument) override;
    HRESULT EnumInstrument(DWORD dwIndex, DWORD* pdwPatch, LPSTR pszName, DWORD dwNameLen) override
    {
        if (!pdwPatch)
            return E_POINTER;
        // S_FALSE marks the end of the list, so a caller counts up from 0 until it appears.
        if (dwIndex >= m_entries.size())
            return S_FALSE;
        const InstrumentEntry& e = m_entries[dwIndex];
        *pdwPatch = e.dwPatch;
        if (pszName && dwNameLen > 0) {
            // The name is cut to leave room for the terminator: "Piano" with a length of 4 arrives
            // as "Pia".
            size_t n = std::min<size_t>(e.name.size(), dwNameLen - 1);
            std::memcpy(pszName, e.name.data(), n);
            pszName[n] = '\0';
        }
        return S_OK;
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    std::vector<InstrumentEntry> m_entries;
};

class CInstrument final : public CUnknown<IDirectMusicInstrument> {
public:
    CInstrument(CCollection* pCollection, InstrumentEntry entry) : m_pCollection(pCollection), m_entry(std::move(entry))
    {
        // Path() reads from the collection, so the instrument keeps it alive even if the caller
        // has released it.
        m_pCollection->AddRef();
    }
    HRESULT GetPatch(DWORD* pdwPatch) override
    {
        if (!pdwPatch)
            return E_POINTER;
        *pdwPatch = m_entry.dwPatch;
        return S_OK;
    }
    const std::string& Path() const { return m_pCollection->Path(); }
    const InstrumentEntry& Entry() const { return m_entry; }

private:
    ~CInstrument() override { m_pCollection->Release(); }
    CCollection* m_pCollection;
    InstrumentEntry m_entry;
};

HRESULT CCollection::GetInstrument(DWORD dwPatch, IDirectMusicInstrument** ppInstrument)
{
    if (!ppInstrument)
        return E_POINTER;
    *ppInstrument = nullptr;
    // If two entries share a patch, the first in file order is returned. Each call makes a new
    // instrument object.
    for (const InstrumentEntry& e : m_entries)
        if (e.dwPatch == dwPatch) {
            *ppInstrument = new CInstrument(this, e);
            return S_OK;
        }
    return DMUS_E_NOT_FOUND;
}

class CLoader final : public CUnknown<IDirectMusicLoader> {
public:
    HRESULT LoadObjectFromFile(REFGUID rguidClassID, REFIID iidInterfaceID, LPCSTR pszFilePath,
                               void** ppObject) override
    {
        if (!ppObject)
            return E_POINTER;
        *ppObject = nullptr;
        if (!(rguidClassID == CLSID_DirectMusicCollection) || !(iidInterfaceID == IID_IDirectMusicCollection))
            return E_NOINTERFACE;
        // Callers pass paths in code page 932, while the file functions here take UTF-8. A null
        // path becomes an empty one.
        const std::string path = pszFilePath ? Cp932ToUtf8(pszFilePath) : std::string();
        if (!audio::Exists(path))
            return DMUS_E_LOADER_FAILEDOPEN;
        // The instruments are listed from a synthesizer that loads the file once.
        fluid_settings_t* settings = audio::NewSynthSettings(ConfiguredRate(), 0.2, 16);
        if (!settings)
            return E_OUTOFMEMORY;
        fluid_synth_t* synth = new_fluid_synth(settings);
        // A synthesizer that could not be made is treated like a failed load, and both end as
        // DMUS_E_NOTADLSCOL after the clean-up.
        int id = synth ? fluid_synth_sfload(synth, path.c_str(), 0) : FLUID_FAILED;
        std::vector<InstrumentEntry> entries;
        // Decides how PatchOf splits the bank numbers below.
        const bool dls = IsDls(path);
        if (id != FLUID_FAILED) {
            fluid_sfont_t* sfont = fluid_synth_get_sfont_by_id(synth, id);
            fluid_sfont_iteration_start(sfont);
            while (fluid_preset_t* preset = fluid_sfont_iteration_next(sfont)) {
                int bank = fluid_preset_get_banknum(preset);
                int program = fluid_preset_get_num(preset);
                const char* name = fluid_preset_get_name(preset);
                // The name belongs to the loaded font and is copied, because the synthesizer is
                // deleted before the entries are used.
                entries.push_back({PatchOf(bank, program, dls), bank, program, name ? name : ""});
            }
        }
        // The synthesizer uses the settings, so it has to go first.
        if (synth)
            delete_fluid_synth(synth);
        delete_fluid_settings(settings);
        if (id == FLUID_FAILED)
            return DMUS_E_NOTADLSCOL;
        *ppObject = static_cast<IDirectMusicCollection*>(new CCollection(path, std::move(entries)));
        return S_OK;
    }
};

class CReferenceClock final : public CUnknown<IReferenceClock> {
public:
    // REFERENCE_TIME counts units of 100 ns, ten to a microsecond: 1,500 microseconds become
    // 15,000.
    HRESULT GetTime(REFERENCE_TIME* pTime) override
    {
        if (!pTime)
            return E_POINTER;
        *pTime = REFERENCE_TIME(ClockMicros() * 10);
        return S_OK;
    }
};

// A list of timed messages that a port plays. The events are kept as a vector; the byte size given
// at creation only limits how many fit.
class CMusicBuffer final : public CUnknown<IDirectMusicBuffer> {
public:
    explicit CMusicBuffer(DWORD cb) : m_cb(cb) {}
    HRESULT Flush() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.clear();
        return S_OK;
    }
    HRESULT PackStructured(REFERENCE_TIME rt, DWORD dwChannelGroup, DWORD dwChannelMessage) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A buffer of 100 bytes takes four events, 96 bytes; a fifth would need 120 and is
        // refused, leaving the contents as they were.
        if ((m_events.size() + 1) * kEventBytes > m_cb)
            return DMUS_E_BUFFER_FULL;
        m_events.push_back({rt, dwChannelGroup, dwChannelMessage});
        return S_OK;
    }
    HRESULT GetUsedBytes(LPDWORD pcb) override
    {
        if (!pcb)
            return E_POINTER;
        std::lock_guard<std::mutex> lock(m_mutex);
        *pcb = DWORD(m_events.size()) * kEventBytes;
        return S_OK;
    }

    struct Event {
        REFERENCE_TIME rt;
        DWORD dwGroup;
        DWORD dwMsg;
    };
    // Returns a copy, so a port can play the events without holding this buffer's mutex.
    std::vector<Event> Events()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }

private:
    std::mutex m_mutex;
    DWORD m_cb;
    std::vector<Event> m_events;
};

class CPort;

// The handle a caller needs to unload an instrument. It keeps the port alive, and letting go of it
// does not unload anything: that takes UnloadInstrument or the end of the port.
class CDownloadedInstrument final : public CUnknown<IDirectMusicDownloadedInstrument> {
public:
    CDownloadedInstrument(CPort* pPort, int nId);
    CPort* Port() const { return m_pPort; }
    int Id() const { return m_nId; }

private:
    ~CDownloadedInstrument() override;
    CPort* m_pPort;
    int m_nId;
};

// A port: a synthesizer that plays the instruments downloaded to it. Its own
// state has its own mutex; the synthesizer's program and event changes are
// made with the output's mutex held, so a file output renders them in time.
class CPort final : public CUnknown<IDirectMusicPort> {
public:
    CPort(const DMUS_PORTCAPS& caps, int nVoices) : m_caps(caps), m_nVoices(nVoices) {}

    // Must succeed before the port is used. If it fails, the destructor frees whatever part was
    // made.
    HRESULT Init()
    {
        m_settings = audio::NewSynthSettings(ConfiguredRate(),
                                             std::atof(midi::Setting("directx", "gain", "0.5").c_str()), m_nVoices);
        m_synth = m_settings ? new_fluid_synth(m_settings) : nullptr;
        return m_synth ? S_OK : E_OUTOFMEMORY;
    }

    HRESULT QueryInterface(REFIID riid, void** ppv) override;

    // Messages of channel group 1 are applied at once, in the order they were packed; the time
    // stamps are not consulted, nor are other groups played.
    HRESULT PlayBuffer(IDirectMusicBuffer* pBuffer) override
    {
        // Null and buffers of another class both fail the cast and are refused.
        auto* buffer = dynamic_cast<CMusicBuffer*>(pBuffer);
        if (!buffer)
            return E_POINTER;
        std::vector<CMusicBuffer::Event> events = buffer->Events();
        // The port's mutex is taken before the output's, here as in Activate and SelectAll. Taking
        // them the other way round somewhere could deadlock.
        std::lock_guard<std::mutex> portLock(m_mutex);
        if (!m_bActive)
            return DMUS_E_SYNTHINACTIVE;
        CCaughtUp lock;
        if (lock.out.m_bVanished)
            return DMUS_E_DRIVER_FAILED;
        for (const CMusicBuffer::Event& e : events)
            if (e.dwGroup == 1)
                Apply(e.dwMsg);
        return S_OK;
    }

    HRESULT DownloadInstrument(IDirectMusicInstrument* pInstrument, IDirectMusicDownloadedInstrument** ppDownloaded,
                               DMUS_NOTERANGE*, DWORD) override
    {
        auto* instrument = dynamic_cast<CInstrument*>(pInstrument);
        if (!instrument || !ppDownloaded)
            return E_POINTER;
        *ppDownloaded = nullptr;
        std::lock_guard<std::mutex> portLock(m_mutex);
        // Each file is loaded once per port, and its other instruments share that id.
        auto font = m_fonts.find(instrument->Path());
        int sfid;
        if (font != m_fonts.end()) {
            sfid = font->second;
        } else {
            // FluidSynth serialises a load against the output's rendering itself.
            sfid = fluid_synth_sfload(m_synth, instrument->Path().c_str(), 0);
            if (sfid == FLUID_FAILED)
                return DMUS_E_NOTADLSCOL;
            m_fonts[instrument->Path()] = sfid;
        }
        const InstrumentEntry& e = instrument->Entry();
        // Ids start at 1 and are not reused within a port, so an old handle cannot unload a later
        // download.
        int id = ++m_nLastId;
        m_downloads.push_back({id, e.dwPatch, sfid, e.nBank, e.nProgram, instrument->Path()});
        {
            // The test mutex is the innermost one: no other lock is taken while it is held.
            std::lock_guard<std::mutex> lock(g_testMutex);
            g_downloads.push_back({this, id, e.dwPatch});
        }
        // A channel may have asked for this patch before it was downloaded; selecting again gives
        // it the instrument now.
        SelectAll();
        *ppDownloaded = new CDownloadedInstrument(this, id);
        return S_OK;
    }

    HRESULT UnloadInstrument(IDirectMusicDownloadedInstrument* pDownloaded) override
    {
        auto* downloaded = dynamic_cast<CDownloadedInstrument*>(pDownloaded);
        // A handle from another port is refused, since its id could match a different download
        // here.
        if (!downloaded || downloaded->Port() != this)
            return E_POINTER;
        std::lock_guard<std::mutex> portLock(m_mutex);
        auto it = std::find_if(m_downloads.begin(), m_downloads.end(),
                               [&](const Held& h) { return h.nId == downloaded->Id(); });
        // Unloading the same handle twice is no error and returns S_FALSE.
        if (it == m_downloads.end())
            return S_FALSE;
        // Copied because the entry it belongs to is erased next, while the path is still needed to
        // decide about the file.
        std::string path = it->path;
        m_downloads.erase(it);
        Forget(downloaded->Id());
        // Channels are moved off the instrument before its file may be unloaded. They fall back to
        // an earlier download of the same patch if there is one.
        SelectAll();
        // The file stays loaded as long as another download on this port comes from it.
        if (std::none_of(m_downloads.begin(), m_downloads.end(), [&](const Held& h) { return h.path == path; })) {
            fluid_synth_sfunload(m_synth, m_fonts[path], 0);
            m_fonts.erase(path);
        }
        return S_OK;
    }

    HRESULT GetLatencyClock(IReferenceClock** ppClock) override
    {
        if (!ppClock)
            return E_POINTER;
        *ppClock = new CReferenceClock;
        return S_OK;
    }

    HRESULT GetCaps(LPDMUS_PORTCAPS pCaps) override
    {
        if (!pCaps || pCaps->dwSize != sizeof(DMUS_PORTCAPS))
            return E_INVALIDARG;
        *pCaps = m_caps;
        return S_OK;
    }

    // Puts the synthesizer into the shared output or takes it out. A call that changes nothing
    // returns S_FALSE, so each Acquire is matched by one Release.
    HRESULT Activate(BOOL fActive) override
    {
        std::lock_guard<std::mutex> portLock(m_mutex);
        if (bool(fActive) == m_bActive)
            return S_FALSE;
        COutput& out = COutput::Get();
        if (fActive) {
            // The output is acquired before the synthesizer joins it; on failure the port stays
            // inactive and nothing needs undoing.
            if (FAILED(out.Acquire()))
                return DMUS_E_DRIVER_FAILED;
            CCaughtUp lock;
            out.AddSynth(m_synth);
            m_bActive = true;
            return S_OK;
        }
        {
            CCaughtUp lock;
            // Channel -1 means all channels. Notes are cut so that none is left sounding if the
            // port is activated again.
            fluid_synth_all_sounds_off(m_synth, -1);
            out.RemoveSynth(m_synth);
            m_bActive = false;
        }
        // Called after the inner scope has ended, so the output's mutex is no longer held.
        out.Release();
        return S_OK;
    }

private:
    ~CPort() override
    {
        // The output must stop rendering the synthesizer before it is deleted below. Activate
        // takes the port's mutex, so the destructor must not hold it here.
        if (m_bActive)
            Activate(FALSE);
        {
            std::lock_guard<std::mutex> lock(g_testMutex);
            std::erase_if(g_downloads, [&](const Download& d) { return d.pPort == this; });
        }
        if (m_synth)
            delete_fluid_synth(m_synth);
        if (m_settings)
            delete_fluid_settings(m_settings);
    }

    void Forget(int nId)
    {
        std::lock_guard<std::mutex> lock(g_testMutex);
        std::erase_if(g_downloads, [&](const Download& d) { return d.pPort == this && d.nId == nId; });
    }

    // One short message, with the output's mutex held. Bank selects and
    // program changes choose among the downloaded instruments only.
    void Apply(DWORD dwMsg)
    {
        {
            std::lock_guard<std::mutex> lock(g_testMutex);
            if (g_played.size() < kMaxLoggedMessages)
                g_played.push_back(dwMsg);
        }
        // The status is the low byte and the data bytes follow: 0x00643C90 is a note-on for
        // channel 0, key 60, velocity 100. Data bytes are cut to 7 bits, as MIDI defines them.
        const BYTE status = BYTE(dwMsg);
        const int ch = status & 0x0F;
        const int d1 = (dwMsg >> 8) & 0x7F;
        const int d2 = (dwMsg >> 16) & 0x7F;
        switch (status & 0xF0) {
        case 0x80: fluid_synth_noteoff(m_synth, ch, d1); break;
        case 0x90: fluid_synth_noteon(m_synth, ch, d1, d2); break; // velocity 0 is a note-off
        case 0xA0: fluid_synth_key_pressure(m_synth, ch, d1, d2); break;
        case 0xB0:
            // Controllers 0 and 32 select the bank. They are only stored, and not passed to
            // FluidSynth, until a program change makes Select look up the full patch.
            if (d1 == 0)
                m_channels[ch].msb = d2;
            else if (d1 == 32)
                m_channels[ch].lsb = d2;
            else
                fluid_synth_cc(m_synth, ch, d1, d2);
            break;
        case 0xC0:
            m_channels[ch].program = d1;
            Select(ch);
            break;
        case 0xD0: fluid_synth_channel_pressure(m_synth, ch, d1); break;
        // The bend is a 14-bit value with the low 7 bits first: data bytes 0x00 and 0x40 give
        // 8192, the centre.
        case 0xE0: fluid_synth_pitch_bend(m_synth, ch, d1 | (d2 << 7)); break;
        case 0xF0:
            // Of the system messages only the reset acts. It clears the synthesizer's channels, so
            // the stored banks and programs are cleared as well and the instruments chosen anew.
            if (status == 0xFF) {
                fluid_synth_system_reset(m_synth);
                for (Channel& c : m_channels)
                    c = Channel{};
                SelectAllLocked();
            }
            break;
        default: break; // a data byte is no message
        }
    }

    // The downloaded instrument a channel's bank and program name, or none.
    void Select(int ch)
    {
        const Channel& c = m_channels[size_t(ch)];
        // Channel 9, counted from 0, is the drum channel, where the stored bank plays no part.
        // Elsewhere MSB 1, LSB 2 and program 5 give 0x010205, the same form that PatchOf makes.
        DWORD patch = ch == 9 ? DMUS_PATCH_DRUM | DWORD(c.program) : DWORD(c.msb) << 16 | DWORD(c.lsb) << 8 | DWORD(c.program);
        // The last download of a patch wins.
        for (auto it = m_downloads.rbegin(); it != m_downloads.rend(); ++it)
            if (it->dwPatch == patch) {
                // Selecting by font id as well keeps two files with the same bank and program
                // apart.
                fluid_synth_program_select(m_synth, ch, it->sfid, it->nBank, it->nProgram);
                return;
            }
        // With no matching download the channel has no instrument and stays silent, instead of
        // keeping its previous one.
        fluid_synth_unset_program(m_synth, ch);
    }

    // The caller must hold the output's mutex. Apply runs with it already held and so uses this
    // version, since locking it again in SelectAll would deadlock.
    void SelectAllLocked()
    {
        for (int ch = 0; ch < 16; ch++)
            Select(ch);
    }

    void SelectAll()
    {
        CCaughtUp lock;
        SelectAllLocked();
    }

    // One download. Several may share a file, and a patch may appear more than once, in which case
    // the newest is used.
    struct Held {
        int nId;
        DWORD dwPatch;
        int sfid;
        int nBank;
        int nProgram;
        std::string path;
    };
    struct Channel {
        int msb = 0;
        int lsb = 0;
        int program = 0;
    };

    std::mutex m_mutex;
    DMUS_PORTCAPS m_caps;
    int m_nVoices;
    fluid_settings_t* m_settings = nullptr;
    fluid_synth_t* m_synth = nullptr;
    bool m_bActive = false;
    int m_nLastId = 0;
    std::vector<Held> m_downloads;
    std::map<std::string, int> m_fonts; // loaded files and their ids
    Channel m_channels[16];
};

CDownloadedInstrument::CDownloadedInstrument(CPort* pPort, int nId) : m_pPort(pPort), m_nId(nId)
{
    m_pPort->AddRef();
}

CDownloadedInstrument::~CDownloadedInstrument() { m_pPort->Release(); }

// The port's property interface.
class CPortControl final : public CUnknown<IKsControl> {
public:
    // The port is kept alive for as long as its property object is in use.
    explicit CPortControl(CPort* pPort) : m_pPort(pPort) { m_pPort->AddRef(); }
    // Only one property is answered, the write latency with id 0, and only for reading. Other
    // sets, ids and requests give E_NOTIMPL, and a wrong size gives E_INVALIDARG.
    HRESULT KsProperty(KSPROPERTY* pProperty, ULONG ulPropertyLength, LPVOID pData, ULONG ulDataLength,
                       ULONG* pBytesReturned) override
    {
        if (!pProperty || ulPropertyLength < sizeof(KSPROPERTY))
            return E_INVALIDARG;
        if (!(pProperty->Set == GUID_DMUS_PROP_WriteLatency) || pProperty->Id != 0)
            return E_NOTIMPL;
        if (!(pProperty->Flags & KSPROPERTY_TYPE_GET))
            return E_NOTIMPL;
        if (!pData || ulDataLength < sizeof(DWORD))
            return E_INVALIDARG;
        COutput& out = COutput::Get();
        DWORD ms;
        {
            // The latency belongs to the shared output and is read under its mutex; the caller's
            // memory is written after the lock is released.
            std::lock_guard<std::mutex> lock(out.m_mutex);
            ms = out.LatencyMs();
        }
        std::memcpy(pData, &ms, sizeof ms);
        if (pBytesReturned)
            *pBytesReturned = sizeof ms;
        return S_OK;
    }

private:
    ~CPortControl() override { m_pPort->Release(); }
    CPort* m_pPort;
};

HRESULT CPort::QueryInterface(REFIID riid, void** ppv)
{
    // IKsControl is served by a separate object, made anew for each query; other interfaces are
    // left to the base class.
    if (ppv && riid == IID_IKsControl) {
        *ppv = static_cast<IKsControl*>(new CPortControl(this));
        return S_OK;
    }
    return CUnknown<IDirectMusicPort>::QueryInterface(riid, ppv);
}

class CDirectMusic final : public CUnknown<IDirectMusic> {
public:
    HRESULT EnumPort(DWORD dwIndex, LPDMUS_PORTCAPS pCaps) override
    {
        if (!pCaps || pCaps->dwSize != sizeof(DMUS_PORTCAPS))
            return E_INVALIDARG;
        std::vector<DMUS_PORTCAPS> ports = Ports();
        // S_FALSE ends the enumeration, also when a test has set an empty list.
        if (dwIndex >= ports.size())
            return S_FALSE;
        *pCaps = ports[dwIndex];
        return S_OK;
    }

    HRESULT CreateMusicBuffer(LPDMUS_BUFFERDESC pDesc, IDirectMusicBuffer** ppBuffer, LPUNKNOWN pOuter) override
    {
        if (!ppBuffer)
            return E_POINTER;
        *ppBuffer = nullptr;
        // Aggregation and formats other than GUID_NULL are refused, and so is a buffer too small
        // for a single event.
        if (!pDesc || pOuter || pDesc->dwSize != sizeof(DMUS_BUFFERDESC) || !(pDesc->guidBufferFormat == GUID_NULL) ||
            pDesc->cbBuffer < kEventBytes)
            return E_INVALIDARG;
        *ppBuffer = new CMusicBuffer(pDesc->cbBuffer);
        return S_OK;
    }

    HRESULT CreatePort(REFCLSID rclsidPort, LPDMUS_PORTPARAMS pParams, IDirectMusicPort** ppPort,
                       LPUNKNOWN pOuter) override
    {
        if (!ppPort)
            return E_POINTER;
        *ppPort = nullptr;
        if (!pParams || pOuter || pParams->dwSize != sizeof(DMUS_PORTPARAMS))
            return E_INVALIDARG;
        std::vector<DMUS_PORTCAPS> ports = Ports();
        // GUID_NULL asks for the default, which is the first software synthesizer in the list that
        // is an output. Any other id must match exactly.
        auto it = std::find_if(ports.begin(), ports.end(), [&](const DMUS_PORTCAPS& c) {
            return rclsidPort == GUID_NULL ? c.dwClass == DMUS_PC_OUTPUTCLASS && (c.dwFlags & DMUS_PC_SOFTWARESYNTH)
                                           : c.guidPort == rclsidPort;
        });
        if (it == ports.end())
            return E_NOINTERFACE;
        // Only software synthesizers can be made here.
        if (it->dwClass != DMUS_PC_OUTPUTCLASS || !(it->dwFlags & DMUS_PC_SOFTWARESYNTH))
            return E_NOTIMPL;
        HRESULT result = S_OK;
        int voices = kMaxVoices;
        // Requests are fitted to what the port can do and written back to pParams, with S_FALSE
        // telling the caller to look: 300 voices become 256. Without the flag the port gets 256
        // voices and that number is reported.
        if (pParams->dwValidParams & DMUS_PORTPARAMS_VOICES) {
            voices = int(std::clamp<DWORD>(pParams->dwVoices, 1, kMaxVoices));
            if (DWORD(voices) != pParams->dwVoices)
                result = S_FALSE;
        }
        if ((pParams->dwValidParams & DMUS_PORTPARAMS_CHANNELGROUPS) && pParams->dwChannelGroups != 1) {
            pParams->dwChannelGroups = 1;
            result = S_FALSE;
        }
        pParams->dwVoices = DWORD(voices);
        auto* port = new CPort(*it, voices);
        if (HRESULT hr = port->Init(); FAILED(hr)) {
            // Releasing the half-made port lets its destructor free the settings if they were
            // created.
            port->Release();
            return hr;
        }
        *ppPort = port;
        return result;
    }

    HRESULT SetDirectSound(LPDIRECTSOUND pDirectSound, HWND) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The new object is referenced before the old one is released, so passing the same object
        // again cannot destroy it in between.
        if (pDirectSound)
            pDirectSound->AddRef();
        if (m_pDirectSound)
            m_pDirectSound->Release();
        m_pDirectSound = pDirectSound;
        return S_OK;
    }

private:
    ~CDirectMusic() override
    {
        if (m_pDirectSound)
            m_pDirectSound->Release();
    }
    std::mutex m_mutex;
    LPDIRECTSOUND m_pDirectSound = nullptr;
};

} // namespace
} // namespace plat::dx

using namespace plat::dx;

HRESULT DirectMusicCreate(IDirectMusic** ppDirectMusic)
{
    if (!ppDirectMusic)
        return E_POINTER;
    *ppDirectMusic = nullptr;
    // The fault switch lets a caller meet the failure path; the out pointer is already null by
    // then.
    if (CurrentFaults().failDirectMusic)
        return E_FAIL;
    *ppDirectMusic = new CDirectMusic;
    return S_OK;
}

HRESULT DirectMusicLoaderCreate(IDirectMusicLoader** ppLoader)
{
    if (!ppLoader)
        return E_POINTER;
    *ppLoader = nullptr;
    if (CurrentFaults().failLoader)
        return E_FAIL;
    *ppLoader = new CLoader;
    return S_OK;
}

// Converted to code page 932, the form in which LoadObjectFromFile expects its path.
std::string plat::DefaultMusicCollection() { return plat::Utf8ToCp932(plat::audio::FindGmSoundFont()); }

void plat::test::SetDirectMusicPorts(const std::vector<DMUS_PORTCAPS>& ports)
{
    std::lock_guard<std::mutex> lock(g_testMutex);
    g_ports = ports;
    // The size is filled in for the test, since EnumPort copies the entry over the caller's
    // structure, size field included.
    for (DMUS_PORTCAPS& c : g_ports)
        c.dwSize = sizeof(DMUS_PORTCAPS);
    g_portsSet = true;
}

// Also the list that Ports falls back on. The software synthesizer flag and the output class are
// what CreatePort requires of a port it can make.
std::vector<DMUS_PORTCAPS> plat::test::DefaultDirectMusicPorts()
{
    DMUS_PORTCAPS caps{};
    caps.dwSize = sizeof caps;
    caps.dwFlags = DMUS_PC_DLS | DMUS_PC_DLS2 | DMUS_PC_SOFTWARESYNTH | DMUS_PC_DIRECTSOUND;
    caps.guidPort = kSynthPortGuid;
    caps.dwClass = DMUS_PC_OUTPUTCLASS;
    caps.dwType = DMUS_PORT_USER_MODE_SYNTH;
    caps.dwMaxChannelGroups = 1;
    caps.dwMaxVoices = kMaxVoices;
    caps.dwMaxAudioChannels = 2;
    std::strcpy(caps.szDescription, "Microsoft Synthesizer");
    return {caps};
}

// In order of download across all ports; a patch downloaded twice appears twice.
std::vector<DWORD> plat::test::DownloadedPatches()
{
    std::lock_guard<std::mutex> lock(g_testMutex);
    std::vector<DWORD> patches;
    for (const Download& d : g_downloads)
        patches.push_back(d.dwPatch);
    return patches;
}

// Holds the messages as applied, from all ports together, up to the log's limit. Messages of other
// channel groups never reach it.
std::vector<DWORD> plat::test::PlayedMusicMessages()
{
    std::lock_guard<std::mutex> lock(g_testMutex);
    return g_played;
}
