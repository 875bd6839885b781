// The sound and music modules' one output stream (not installed): every
// active synthesizer port and every playing sound buffer is mixed into it.
//
// Locking: one mutex (COutput::m_mutex) guards the output, its sources and the
// state of every sound buffer and port, so that the stream, the buffers' play
// positions and the synthesizers always agree. Whoever changes a source's
// state holds it and first calls CatchUp, so that a file output is rendered up
// to the moment of the change. Acquire and Release take it themselves.
#pragma once

#include <fluidsynth.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "audio_render.h"
#include "plat/dsound.h"

namespace plat::dx {

// PCM of one of the accepted forms: mono or stereo, 8 (unsigned) or 16 bits,
// block align channels * bits / 8, a rate within 100..200000.
bool ValidPcm(const WAVEFORMATEX& format);
// Frame i of samples in format as stereo floats (-1..1).
void ReadFrame(const BYTE* pSamples, const WAVEFORMATEX& format, size_t i, float& l, float& r);
// Writes one frame in format from stereo floats (mono takes their mean).
void WriteFrame(BYTE* pFrame, const WAVEFORMATEX& format, float l, float r);
// The byte that is silence in format.
BYTE SilenceByte(const WAVEFORMATEX& format);

// Lock and Unlock of a buffer's bytes: dwBytes from dwOffset (all with
// bWhole), in two parts when the range wraps past the end.
HRESULT LockBytes(std::vector<BYTE>& mem, DWORD dwOffset, DWORD dwBytes, bool bWhole, LPVOID* pp1, LPDWORD pn1,
                  LPVOID* pp2, LPDWORD pn2);
// DSERR_INVALIDPARAM for parts outside the buffer.
HRESULT UnlockBytes(const std::vector<BYTE>& mem, LPVOID p1, DWORD n1, LPVOID p2, DWORD n2);

// The samples of a RIFF/WAVE PCM file read through a bounded chunk walk.
struct WavData {
    WAVEFORMATEX format{};
    std::vector<BYTE> samples; // whole frames only
};
// FALSE for a file that cannot be read or is not PCM of an accepted form.
bool ReadWavFile(const std::string& path, WavData& out);

// A sound the output mixes. Mix runs with the output's mutex held.
class Voice {
public:
    virtual ~Voice() = default;
    // Adds n stereo frames (interleaved) at rate to pOut.
    virtual void Mix(float* pOut, int n, int rate) = 0;
    virtual bool IsPlaying() const = 0;
    // The system takes its memory: the sound stops and what it held is gone.
    virtual void Lose() = 0;
};

class COutput {
public:
    // Lives for the process (sound objects may outlive every static).
    static COutput& Get();

    // The first client opens the stream; DSERR_NODRIVER when it cannot be
    // opened or the device is gone.
    HRESULT Acquire();
    // The last client renders a short tail into a file output and closes it.
    void Release();

    // The rest with m_mutex held.
    void CatchUp();
    void AddSynth(fluid_synth_t* pSynth);
    void RemoveSynth(fluid_synth_t* pSynth);
    void AddVoice(Voice* pVoice);
    void RemoveVoice(Voice* pVoice);
    const std::vector<Voice*>& Voices() const { return m_voices; }
    int Rate() const { return m_rate; }
    // How far ahead of the clock the stream is mixed.
    DWORD LatencyMs() const { return m_dwLatencyMs; }
    void FlushFile();

    bool m_bVanished = false;
    std::mutex m_mutex;

private:
    COutput() = default;
    void Render(float* pOut, int n);
    void RenderFileTo(ULONGLONG frames);
    static int LiveCallback(void* pData, int len, int nfx, float* fx[], int nout, float* out[]);

    int m_nClients = 0;
    int m_rate = 44100;
    DWORD m_dwLatencyMs = 0;
    fluid_settings_t* m_pDriverSettings = nullptr;
    fluid_audio_driver_t* m_pDriver = nullptr;
    audio::CWavWriter m_wav;
    audio::CClockTimeline m_timeline;
    std::vector<fluid_synth_t*> m_synths;
    std::vector<Voice*> m_voices;
    std::vector<float> m_scratch;
};

// The output's mutex held, with a file output rendered up to now.
struct CCaughtUp {
    COutput& out = COutput::Get();
    std::lock_guard<std::mutex> lock{out.m_mutex};
    CCaughtUp() { out.CatchUp(); }
};

// TRUE while the sound device is gone (takes the output's mutex).
bool DeviceVanished();

// A buffer's format for GetFormat: pwfx may be NULL to ask for the size.
HRESULT CopyFormat(const WAVEFORMATEX& format, LPWAVEFORMATEX pwfx, DWORD cbAllocated, LPDWORD pcbWritten);

// Reference counting for the objects of the two modules.
template <class I>
class CUnknown : public I {
public:
    ULONG AddRef() override { return ++m_nRefs; }
    ULONG Release() override
    {
        ULONG n = --m_nRefs;
        if (n == 0)
            delete this;
        return n;
    }
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        if (riid == IID_IUnknown) {
            AddRef();
            *ppv = static_cast<IUnknown*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }

protected:
    virtual ~CUnknown() = default;

private:
    std::atomic<ULONG> m_nRefs{1};
};

// The faults tests set (plat/dsound.h).
test::DirectXFaults CurrentFaults();
// Counts one Restore of a lost buffer against the fault; TRUE: it fails.
bool RestoreShouldFail();

} // namespace plat::dx
