/*
 * Mixes synths and voices into one shared stereo output, and holds the PCM helpers that sound
 * buffers use. The first Acquire opens either a live FluidSynth audio driver, whose thread pulls
 * the mix through LiveCallback, or a WAV file, which is rendered up to the timeline's now when
 * CatchUp or FlushFile is called. The last Release closes it. Both routes go through Render, which
 * walks lists shared with the driver's thread, so m_mutex has to be held around it.
 */
#include "dx_output.h"

#include <algorithm>
#include <cstring>
#include <fstream>

#include "midi_backend.h"
#include "plat/root.h"

namespace plat::dx {
namespace {

// What a file output renders after its last client goes, so sounds end.
constexpr int kTailMs = 1500;
// The largest number of frames rendered at once; it sizes the stack buffers in RenderFileTo and
// LiveCallback.
constexpr int kChunk = 1024;

// Built byte by byte, so the result depends neither on the machine's byte order nor on alignment.
DWORD Le32(const BYTE* p) { return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24; }
WORD Le16(const BYTE* p) { return WORD(p[0] | p[1] << 8); }

} // namespace

// Other code leans on this: a valid format has a nonzero block align and rate, both used as
// divisors, and just one or two channels of 8 or 16 bits.
bool ValidPcm(const WAVEFORMATEX& f)
{
    return f.wFormatTag == WAVE_FORMAT_PCM && (f.nChannels == 1 || f.nChannels == 2) &&
           (f.wBitsPerSample == 8 || f.wBitsPerSample == 16) && f.nBlockAlign == f.nChannels * f.wBitsPerSample / 8 &&
           f.nSamplesPerSec >= 100 && f.nSamplesPerSec <= 200000;
}

// Gives samples from -1 up to just under 1. 8-bit PCM is unsigned around 128, so byte 192 becomes
// 0.5; 16-bit is signed. A mono sample goes to both sides.
void ReadFrame(const BYTE* p, const WAVEFORMATEX& f, size_t i, float& l, float& r)
{
    const BYTE* s = p + i * f.nBlockAlign;
    if (f.wBitsPerSample == 8) {
        l = float(int(s[0]) - 128) / 128.0f;
        r = f.nChannels == 2 ? float(int(s[1]) - 128) / 128.0f : l;
    } else {
        l = float(int16_t(Le16(s))) / 32768.0f;
        r = f.nChannels == 2 ? float(int16_t(Le16(s + 2))) / 32768.0f : l;
    }
}

void WriteFrame(BYTE* p, const WAVEFORMATEX& f, float l, float r)
{
    float v[2] = {l, r};
    // Averaged rather than summed, so two equal sides keep their level.
    if (f.nChannels == 1)
        v[0] = (l + r) / 2;
    for (int c = 0; c < f.nChannels; c++) {
        int16_t s = audio::ToS16(v[c]);
        if (f.wBitsPerSample == 8) {
            // Keeps the high byte and moves it to the unsigned range: -32768 becomes 0, 0 becomes
            // 128 and 32767 becomes 255.
            p[c] = BYTE((s >> 8) + 128);
        } else {
            p[2 * c] = BYTE(s & 0xFF);
            p[2 * c + 1] = BYTE((uint16_t(s) >> 8) & 0xFF);
        }
    }
}

BYTE SilenceByte(const WAVEFORMATEX& f) { return f.wBitsPerSample == 8 ? 128 : 0; }

HRESULT LockBytes(std::vector<BYTE>& mem, DWORD off, DWORD bytes, bool bWhole, LPVOID* pp1, LPDWORD pn1, LPVOID* pp2,
                  LPDWORD pn2)
{
    const DWORD size = DWORD(mem.size());
    if (bWhole) {
        off = 0;
        bytes = size;
    }
    // Offset and length are checked apart, since their sum may pass the end: that is a lock that
    // wraps.
    if (!pp1 || !pn1 || off >= size || bytes == 0 || bytes > size)
        return DSERR_INVALIDPARAM;
    // With 1000 bytes, offset 900 and length 300, the first part is 100 bytes at 900 and the
    // second is 200 at the start.
    DWORD first = std::min(bytes, size - off);
    // A wrapping lock needs somewhere to put its second part, while one that fits may leave both
    // second pointers null.
    if (first < bytes && (!pp2 || !pn2))
        return DSERR_INVALIDPARAM;
    *pp1 = mem.data() + off;
    *pn1 = first;
    if (pp2)
        *pp2 = first < bytes ? mem.data() : nullptr;
    if (pn2)
        *pn2 = bytes - first;
    return DS_OK;
}

HRESULT UnlockBytes(const std::vector<BYTE>& mem, LPVOID p1, DWORD n1, LPVOID p2, DWORD n2)
{
    // A null part is fine if its length is 0, as LockBytes gives for a lock that does not wrap.
    // The pointer is placed inside the memory first, so the subtraction for the remaining room
    // cannot go negative.
    auto inside = [&](LPVOID p, DWORD n) {
        if (!p)
            return n == 0;
        const BYTE* b = static_cast<const BYTE*>(p);
        return b >= mem.data() && b <= mem.data() + mem.size() && n <= mem.size() - size_t(b - mem.data());
    };
    return inside(p1, n1) && inside(p2, n2) ? DS_OK : DSERR_INVALIDPARAM;
}

// Locks the output's mutex, which is not recursive, so it must not be called with that mutex held.
bool DeviceVanished()
{
    COutput& out = COutput::Get();
    std::lock_guard<std::mutex> lock(out.m_mutex);
    return out.m_bVanished;
}

HRESULT CopyFormat(const WAVEFORMATEX& format, LPWAVEFORMATEX pwfx, DWORD cbAllocated, LPDWORD pcbWritten)
{
    // A null pwfx is allowed, so a caller can ask for the size alone.
    if (pwfx) {
        if (cbAllocated < sizeof(WAVEFORMATEX))
            return DSERR_INVALIDPARAM;
        *pwfx = format;
    }
    if (pcbWritten)
        *pcbWritten = sizeof(WAVEFORMATEX);
    return DS_OK;
}

bool ReadWavFile(const std::string& path, WavData& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::vector<BYTE> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0)
        return false;
    bool haveFormat = false;
    size_t pos = 12;
    while (b.size() - pos >= 8) {
        const BYTE* chunk = b.data() + pos;
        DWORD size = Le32(chunk + 4);
        // Compared with the room left instead of adding to pos, so a huge size cannot overflow the
        // test.
        if (size > b.size() - pos - 8)
            return false;
        const BYTE* body = chunk + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (size < 16)
                return false;
            out.format.wFormatTag = Le16(body);
            out.format.nChannels = Le16(body + 2);
            out.format.nSamplesPerSec = Le32(body + 4);
            out.format.nAvgBytesPerSec = Le32(body + 8);
            out.format.nBlockAlign = Le16(body + 12);
            out.format.wBitsPerSample = Le16(body + 14);
            out.format.cbSize = 0;
            if (!ValidPcm(out.format))
                return false;
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // Samples cannot be cut into frames before the format is known, so a data chunk ahead
            // of the format is refused.
            if (!haveFormat)
                return false;
            // Drops a trailing partial frame: 1003 bytes of 4-byte frames keep 1000.
            size_t whole = size - size % out.format.nBlockAlign;
            out.samples.assign(body, body + whole);
            return true;
        }
        // Chunks are padded to an even length, so one of 5 bytes moves on by 14: 8 of header, 5 of
        // body and 1 of padding.
        pos += 8 + size + (size & 1);
        // A missing final pad byte can put pos one past the end, where the unsigned subtraction in
        // the loop condition would wrap.
        if (pos > b.size())
            break;
    }
    return false;
}

COutput& COutput::Get()
{
    // Allocated and not deleted, so it stays usable while other static objects are destroyed at
    // exit.
    static COutput* output = new COutput;
    return *output;
}

HRESULT COutput::Acquire()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_bVanished)
        return DSERR_NODRIVER;
    // Later clients share the output already open, with the rate and latency set by the first.
    if (m_nClients++ > 0)
        return DS_OK;
    m_rate = std::clamp(midi::SettingInt("directx", "rate", 44100), 8000, 96000);
    m_dwLatencyMs = 0;
    std::string driver = audio::AudioDriver("directx");
    if (!driver.empty()) {
        audio::QuietFluidLog();
        m_pDriverSettings = new_fluid_settings();
        if (m_pDriverSettings) {
            fluid_settings_setstr(m_pDriverSettings, "audio.driver", driver.c_str());
            fluid_settings_setnum(m_pDriverSettings, "synth.sample-rate", double(m_rate));
            // The driver's thread may call back straight away; it then waits in LiveCallback until
            // this method gives up the mutex.
            m_pDriver = new_fluid_audio_driver2(m_pDriverSettings, LiveCallback, this);
        }
        if (m_pDriver) {
            int periods = 0, size = 0;
            fluid_settings_getint(m_pDriverSettings, "audio.periods", &periods);
            fluid_settings_getint(m_pDriverSettings, "audio.period-size", &size);
            // The whole driver queue in milliseconds, rounded down: 16 periods of 64 frames at
            // 44100 Hz give 23.
            m_dwLatencyMs = DWORD(ULONGLONG(std::max(0, periods)) * ULONGLONG(std::max(0, size)) * 1000 / ULONGLONG(m_rate));
            return DS_OK;
        }
        // No live driver could be made, so its settings are dropped and the WAV file below is used
        // instead.
        if (m_pDriverSettings)
            delete_fluid_settings(m_pDriverSettings);
        m_pDriverSettings = nullptr;
    }
    std::string path = midi::Setting("directx", "wav", "");
    if (path.empty())
        path = GetPlatformRoot() + "/directx.wav";
    if (!m_wav.Open(path, m_rate)) {
        // Takes back the count from above, so the next Acquire tries to open an output again.
        m_nClients--;
        return DSERR_NODRIVER;
    }
    m_timeline.Start(m_rate);
    return DS_OK;
}

void COutput::Release()
{
    fluid_audio_driver_t* driver = nullptr;
    fluid_settings_t* settings = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A call with no clients is ignored, so the count does not fall below zero.
        if (m_nClients == 0 || --m_nClients > 0)
            return;
        if (m_wav.IsOpen()) {
            // The tail is rendered at once, without waiting for the time to pass: 66150 frames at
            // 44100 Hz.
            RenderFileTo(m_timeline.FramesNow() + ULONGLONG(m_rate) * kTailMs / 1000);
            m_wav.Close();
        }
        driver = m_pDriver;
        settings = m_pDriverSettings;
        // Cleared while still locked, so an Acquire that comes in during the deletion below starts
        // from a clean state.
        m_pDriver = nullptr;
        m_pDriverSettings = nullptr;
    }
    // The driver's thread takes the mutex: it is joined without it.
    if (driver)
        delete_fluid_audio_driver(driver);
    // Deleted after the driver, which was created from these settings and needs them while it
    // lives.
    if (settings)
        delete_fluid_settings(settings);
}

// Takes no lock itself, so the caller must hold m_mutex. With a live driver no file is open and
// nothing happens.
void COutput::CatchUp()
{
    if (m_wav.IsOpen())
        RenderFileTo(m_timeline.FramesNow());
}

void COutput::FlushFile()
{
    CatchUp();
    m_wav.Flush();
}

// Adding a synth twice has no effect, as Render would otherwise advance and mix it twice per
// chunk.
void COutput::AddSynth(fluid_synth_t* pSynth)
{
    if (std::find(m_synths.begin(), m_synths.end(), pSynth) == m_synths.end())
        m_synths.push_back(pSynth);
}

void COutput::RemoveSynth(fluid_synth_t* pSynth) { std::erase(m_synths, pSynth); }

// Unlike AddSynth this does not look for duplicates: a voice added twice is mixed twice, and
// RemoveVoice takes out both entries.
void COutput::AddVoice(Voice* pVoice) { m_voices.push_back(pVoice); }

void COutput::RemoveVoice(Voice* pVoice) { std::erase(m_voices, pVoice); }

// pOut takes 2 * n floats, left and right in turn. Voice::Mix runs here under m_mutex, so it must
// not call methods that lock it.
void COutput::Render(float* pOut, int n)
{
    std::fill(pOut, pOut + 2 * n, 0.0f);
    if (!m_synths.empty()) {
        m_scratch.resize(2 * size_t(n));
        for (fluid_synth_t* synth : m_synths) {
            // FluidSynth overwrites its target, so it writes to the scratch buffer and is then
            // added. Offsets 0 and 1 with a step of 2 interleave the two sides.
            fluid_synth_write_float(synth, n, m_scratch.data(), 0, 2, m_scratch.data(), 1, 2);
            for (int i = 0; i < 2 * n; i++)
                pOut[i] += m_scratch[size_t(i)];
        }
    }
    for (Voice* voice : m_voices)
        voice->Mix(pOut, n, m_rate);
}

// The file's own frame count is the position, so a target already reached renders nothing and
// repeated calls continue where the last one ended.
void COutput::RenderFileTo(ULONGLONG frames)
{
    float mix[2 * kChunk];
    int16_t pcm[2 * kChunk];
    while (m_wav.Frames() < frames) {
        int n = int(std::min<ULONGLONG>(frames - m_wav.Frames(), kChunk));
        Render(mix, n);
        for (int i = 0; i < 2 * n; i++)
            pcm[i] = audio::ToS16(mix[i]);
        m_wav.Write(pcm, size_t(n));
    }
}

int COutput::LiveCallback(void* pData, int len, int, float*[], int nout, float* out[])
{
    auto* self = static_cast<COutput*>(pData);
    std::lock_guard<std::mutex> lock(self->m_mutex);
    float mix[2 * kChunk];
    // The driver may ask for more than the stack buffer holds: 2500 frames are rendered as 1024,
    // 1024 and 452.
    for (int done = 0; done < len;) {
        int n = std::min(len - done, kChunk);
        self->Render(mix, n);
        for (int i = 0; i < n; i++) {
            // The mix is split into one array per side; with a single output just the left side is
            // passed on.
            if (nout >= 1)
                out[0][done + i] = mix[2 * i];
            if (nout >= 2)
                out[1][done + i] = mix[2 * i + 1];
        }
        done += n;
    }
    return FLUID_OK;
}

} // namespace plat::dx
