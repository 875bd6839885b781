// The sound module: DirectSound objects and their buffers, mixed by the one
// output (dx_output.h). Capture is in dsound_capture.cpp.
#include <algorithm>
#include <cmath>
#include <memory>

#include "dx_output.h"
#include "plat/dsound.h"
#include "plat/testhooks.h"
#include "plat/time.h"
#include "plat/window.h"

namespace plat::dx {
namespace {

// Restore takes this mutex while holding the output's, so code that holds this one must not go on
// to lock the output. ResetForTest takes the two one after the other for that reason.
std::mutex g_faultMutex;
test::DirectXFaults g_faults;

void ResetForTest()
{
    {
        std::lock_guard<std::mutex> lock(g_faultMutex);
        g_faults = test::DirectXFaults{};
    }
    COutput& out = COutput::Get();
    std::lock_guard<std::mutex> lock(out.m_mutex);
    out.m_bVanished = false;
}
// The comma expression registers the hook during static initialization; the value itself carries
// no information.
const bool g_resetAdded = (test::AddResetHook(ResetForTest), true);

// Samples that duplicates share.
using Samples = std::shared_ptr<std::vector<BYTE>>;

// A secondary buffer that is also a voice of the output. The play position and flags belong to
// each object, while the samples may be shared with duplicates. The output's mutex guards the
// playing state: the interface methods that touch it take CCaughtUp, and the Voice methods expect
// the mutex to be held already.
class CSoundBuffer final : public CUnknown<IDirectSoundBuffer>, public Voice {
public:
    // Secondary buffers only; the primary buffer is CPrimaryBuffer.
    CSoundBuffer(Samples samples, const WAVEFORMATEX& format, bool bLost)
        : m_samples(std::move(samples)), m_format(format), m_nFrames(m_samples->size() / format.nBlockAlign),
          m_bLost(bLost)
    {
        // Taking the lock here would deadlock, since CreateSoundBuffer and DuplicateSoundBuffer
        // construct the buffer under theirs.
        COutput::Get().AddVoice(this); // the creator holds the mutex
    }

    HRESULT GetStatus(LPDWORD pdwStatus) override
    {
        if (!pdwStatus)
            return DSERR_INVALIDPARAM;
        CCaughtUp lock;
        *pdwStatus = (m_bPlaying ? DSBSTATUS_PLAYING : 0) | (m_bPlaying && m_bLooping ? DSBSTATUS_LOOPING : 0) |
                     (m_bLost ? DSBSTATUS_BUFFERLOST : 0);
        return DS_OK;
    }

    HRESULT GetCurrentPosition(LPDWORD pdwPlay, LPDWORD pdwWrite) override
    {
        CCaughtUp lock;
        // The fraction is dropped before scaling to bytes: frame 100.6 with 4-byte frames gives
        // 400. A looping position can stand past the end until the next Mix wraps it, hence the
        // cap at the buffer's size. Play and write positions are reported as equal.
        DWORD pos = DWORD(std::min<double>(std::floor(m_pos), double(m_nFrames))) * m_format.nBlockAlign;
        if (pdwPlay)
            *pdwPlay = pos;
        if (pdwWrite)
            *pdwWrite = pos;
        return DS_OK;
    }

    HRESULT GetFormat(LPWAVEFORMATEX pwfx, DWORD cb, LPDWORD pcbWritten) override
    {
        return CopyFormat(m_format, pwfx, cb, pcbWritten);
    }

    HRESULT SetFormat(LPCWAVEFORMATEX) override { return DSERR_INVALIDCALL; }

    HRESULT Lock(DWORD dwOffset, DWORD dwBytes, LPVOID* pp1, LPDWORD pn1, LPVOID* pp2, LPDWORD pn2,
                 DWORD dwFlags) override
    {
        CCaughtUp lock;
        if (m_bLost)
            return DSERR_BUFFERLOST;
        return LockBytes(*m_samples, dwOffset, dwBytes, dwFlags & DSBLOCK_ENTIREBUFFER, pp1, pn1, pp2, pn2);
    }

    HRESULT Unlock(LPVOID p1, DWORD n1, LPVOID p2, DWORD n2) override
    {
        return UnlockBytes(*m_samples, p1, n1, p2, n2);
    }

    // Continues from the current position rather than the start. On a buffer that is already
    // playing, it changes only the looping flag.
    HRESULT Play(DWORD, DWORD, DWORD dwFlags) override
    {
        CCaughtUp lock;
        if (m_bLost)
            return DSERR_BUFFERLOST;
        m_bPlaying = m_nFrames > 0;
        m_bLooping = (dwFlags & DSBPLAY_LOOPING) != 0;
        return DS_OK;
    }

    HRESULT Stop() override
    {
        CCaughtUp lock;
        // The position is kept, so a later Play resumes here; a buffer that runs out in Mix goes
        // back to 0 instead.
        m_bPlaying = false;
        return DS_OK;
    }

    HRESULT SetCurrentPosition(DWORD dwNewPosition) override
    {
        CCaughtUp lock;
        if (dwNewPosition >= m_samples->size())
            return DSERR_INVALIDPARAM;
        // Integer division rounds down to a whole frame: offset 10 with 4-byte frames becomes
        // frame 2.
        m_pos = double(dwNewPosition / m_format.nBlockAlign);
        return DS_OK;
    }

    HRESULT Restore() override
    {
        CCaughtUp lock;
        if (!m_bLost)
            return DS_OK;
        // The order matters: a planned restore failure is used up only when the buffer is lost and
        // the device is present.
        if (lock.out.m_bVanished || RestoreShouldFail())
            return DSERR_BUFFERLOST;
        // Only the flag is cleared. The samples still hold the noise written by Lose, and the
        // application has to refill them.
        m_bLost = false;
        return DS_OK;
    }

    // Voice, with the output's mutex held.
    void Mix(float* pOut, int n, int rate) override
    {
        if (!m_bPlaying || m_nFrames == 0)
            return;
        const BYTE* data = m_samples->data();
        const double step = double(m_format.nSamplesPerSec) / double(rate);
        for (int i = 0; i < n; i++) {
            // A one-shot buffer that has run out rewinds and leaves the rest of pOut untouched.
            if (m_pos >= double(m_nFrames)) {
                if (!m_bLooping) {
                    m_bPlaying = false;
                    m_pos = 0;
                    return;
                }
                // fmod keeps the fraction, so the loop stays in time: with 100 frames, 100.5
                // becomes 0.5. It also copes with a step longer than the whole buffer.
                m_pos = std::fmod(m_pos, double(m_nFrames));
            }
            size_t at = size_t(m_pos);
            // The last frame blends into the first when looping, and otherwise into itself, so
            // nothing is read past the end.
            size_t next = at + 1 < m_nFrames ? at + 1 : (m_bLooping ? 0 : at);
            float frac = float(m_pos - double(at));
            float l0, r0, l1, r1;
            ReadFrame(data, m_format, at, l0, r0);
            ReadFrame(data, m_format, next, l1, r1);
            pOut[2 * i] += l0 + (l1 - l0) * frac;
            pOut[2 * i + 1] += r0 + (r1 - r0) * frac;
            m_pos += step;
        }
        // Without this check, a buffer ending exactly with this block would count as playing until
        // the next Mix.
        if (!m_bLooping && m_pos >= double(m_nFrames)) {
            m_bPlaying = false;
            m_pos = 0;
        }
    }

    bool IsPlaying() const override { return m_bPlaying; }

    void Lose() override
    {
        m_bLost = true;
        m_bPlaying = false;
        // What the buffer held is gone: it reads as noise until refilled.
        BYTE x = 0x5A;
        // The sequence starts from the same seed each time (0x99, 0xCC, 0x63 and so on), so
        // duplicates that overwrite their shared samples in turn all write the same bytes.
        for (BYTE& b : *m_samples)
            b = x = BYTE(x * 13 + 7);
    }

    // The copy shares the samples, so writing to one changes both, but it starts stopped at
    // position 0. It takes over the lost state, and each object then needs its own Restore.
    HRESULT Duplicate(LPDIRECTSOUNDBUFFER* ppDup)
    {
        // The creator holds the mutex.
        *ppDup = new CSoundBuffer(m_samples, m_format, m_bLost);
        return DS_OK;
    }

private:
    ~CSoundBuffer() override
    {
        // The output holds a plain pointer to this voice, which has to go before the members do.
        // The last Release must therefore not happen with the output's mutex held.
        CCaughtUp lock;
        lock.out.RemoveVoice(this);
    }

    // Has to stay declared before m_nFrames, whose initializer reads its size.
    Samples m_samples;
    WAVEFORMATEX m_format;
    size_t m_nFrames;
    double m_pos = 0; // in frames, fractional while resampling
    bool m_bPlaying = false;
    bool m_bLooping = false;
    bool m_bLost;
};

class CDirectSound final : public CUnknown<IDirectSound> {
public:
    HRESULT CreateSoundBuffer(LPCDSBUFFERDESC pDesc, LPDIRECTSOUNDBUFFER* ppBuffer, LPUNKNOWN pOuter) override;

    HRESULT DuplicateSoundBuffer(LPDIRECTSOUNDBUFFER pOriginal, LPDIRECTSOUNDBUFFER* ppDup) override
    {
        if (!ppDup)
            return DSERR_INVALIDPARAM;
        *ppDup = nullptr;
        // The cast gives null both for a null pointer and for a primary buffer, which cannot be
        // duplicated.
        auto* original = dynamic_cast<CSoundBuffer*>(pOriginal);
        if (!original)
            return DSERR_INVALIDCALL;
        CCaughtUp lock;
        if (lock.out.m_bVanished)
            return DSERR_NODRIVER;
        return original->Duplicate(ppDup);
    }

    HRESULT SetCooperativeLevel(HWND hwnd, DWORD dwLevel) override
    {
        // The window is only checked, not kept.
        if (!IsWindow(hwnd) || dwLevel < DSSCL_NORMAL || dwLevel > DSSCL_EXCLUSIVE)
            return DSERR_INVALIDPARAM;
        m_dwLevel = dwLevel;
        return DS_OK;
    }

    HRESULT Open()
    {
        // Remembered so that the destructor gives back the output only if it was acquired.
        m_bOpen = SUCCEEDED(COutput::Get().Acquire());
        return m_bOpen ? DS_OK : DSERR_NODRIVER;
    }

    // The primary buffer's format (the output mixes at its own rate).
    WAVEFORMATEX m_primary = {WAVE_FORMAT_PCM, 2, 22050, 88200, 4, 16, 0};
    // Zero until SetCooperativeLevel succeeds, and CreateSoundBuffer refuses to work until then.
    // Atomic because it is read without a lock.
    std::atomic<DWORD> m_dwLevel{0};

private:
    ~CDirectSound() override
    {
        if (m_bOpen)
            COutput::Get().Release();
    }

    bool m_bOpen = false;
};

// The primary buffer: only its object's format, which a priority-level
// object sets. It keeps its object alive.
class CPrimaryBuffer final : public CUnknown<IDirectSoundBuffer> {
public:
    explicit CPrimaryBuffer(CDirectSound* pOwner) : m_pOwner(pOwner) { m_pOwner->AddRef(); }
    // Play and Stop keep no state, so the status stays 0 even after Play.
    HRESULT GetStatus(LPDWORD p) override { return p ? (*p = 0, DS_OK) : DSERR_INVALIDPARAM; }
    HRESULT GetCurrentPosition(LPDWORD a, LPDWORD b) override
    {
        if (a)
            *a = 0;
        if (b)
            *b = 0;
        return DS_OK;
    }
    HRESULT GetFormat(LPWAVEFORMATEX pwfx, DWORD cb, LPDWORD pcb) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return CopyFormat(m_pOwner->m_primary, pwfx, cb, pcb);
    }
    HRESULT SetFormat(LPCWAVEFORMATEX pcfx) override
    {
        if (m_pOwner->m_dwLevel < DSSCL_PRIORITY)
            return DSERR_PRIOLEVELNEEDED;
        // The byte rate has to agree with the other fields, as in 22050 * 4 = 88200.
        if (!pcfx || !ValidPcm(*pcfx) || pcfx->nAvgBytesPerSec != pcfx->nSamplesPerSec * pcfx->nBlockAlign)
            return DSERR_BADFORMAT;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pOwner->m_primary = *pcfx;
        m_pOwner->m_primary.cbSize = 0;
        return DS_OK;
    }
    HRESULT Lock(DWORD, DWORD, LPVOID*, LPDWORD, LPVOID*, LPDWORD, DWORD) override { return DSERR_PRIOLEVELNEEDED; }
    HRESULT Unlock(LPVOID, DWORD, LPVOID, DWORD) override { return DSERR_INVALIDCALL; }
    HRESULT Play(DWORD, DWORD, DWORD) override { return DS_OK; }
    HRESULT Stop() override { return DS_OK; }
    HRESULT SetCurrentPosition(DWORD) override { return DSERR_INVALIDCALL; }
    HRESULT Restore() override { return DS_OK; }

private:
    ~CPrimaryBuffer() override { m_pOwner->Release(); }
    CDirectSound* m_pOwner;
    // Static because several primary buffers can share one owner's m_primary, which a mutex in
    // each object would not protect.
    static inline std::mutex m_mutex;
};

HRESULT CDirectSound::CreateSoundBuffer(LPCDSBUFFERDESC pDesc, LPDIRECTSOUNDBUFFER* ppBuffer, LPUNKNOWN pOuter)
{
    if (!ppBuffer || pOuter || !pDesc || pDesc->dwSize != sizeof(DSBUFFERDESC))
        return DSERR_INVALIDPARAM;
    *ppBuffer = nullptr;
    if (m_dwLevel == 0)
        return DSERR_PRIOLEVELNEEDED;
    // The primary buffer takes neither size nor format from the caller; its format is set later
    // through SetFormat.
    if (pDesc->dwFlags & DSBCAPS_PRIMARYBUFFER) {
        if (pDesc->dwBufferBytes != 0 || pDesc->lpwfxFormat)
            return DSERR_INVALIDPARAM;
        *ppBuffer = new CPrimaryBuffer(this);
        return DS_OK;
    }
    const LPWAVEFORMATEX f = pDesc->lpwfxFormat;
    if (!f || pDesc->dwBufferBytes < DSBSIZE_MIN || pDesc->dwBufferBytes > DSBSIZE_MAX)
        return DSERR_INVALIDPARAM;
    // Checked before nBlockAlign serves as a divisor below.
    if (!ValidPcm(*f))
        return DSERR_BADFORMAT;
    // Whole frames only.
    size_t bytes = pDesc->dwBufferBytes - pDesc->dwBufferBytes % f->nBlockAlign;
    // With 4-byte frames, 1003 bytes are cut to 1000; a size below one frame is cut to nothing and
    // refused.
    if (bytes == 0)
        return DSERR_INVALIDPARAM;
    // Held until the new buffer has added itself to the output's voices.
    CCaughtUp lock;
    if (lock.out.m_bVanished)
        return DSERR_NODRIVER;
    auto samples = std::make_shared<std::vector<BYTE>>(bytes, SilenceByte(*f));
    WAVEFORMATEX format = *f;
    // The copy is a bare WAVEFORMATEX, so it must not announce extra bytes after it.
    format.cbSize = 0;
    *ppBuffer = new CSoundBuffer(std::move(samples), format, false);
    return DS_OK;
}

} // namespace

test::DirectXFaults CurrentFaults()
{
    std::lock_guard<std::mutex> lock(g_faultMutex);
    return g_faults;
}

// Counts down with each call: set to 2, the next two calls return true and the third returns
// false.
bool RestoreShouldFail()
{
    std::lock_guard<std::mutex> lock(g_faultMutex);
    if (g_faults.restoreFailures <= 0)
        return false;
    g_faults.restoreFailures--;
    return true;
}

} // namespace plat::dx

using namespace plat::dx;

HRESULT DirectSoundCreate(LPCGUID pcGuidDevice, LPDIRECTSOUND* ppDS, LPUNKNOWN pUnkOuter)
{
    // Only the default device, given as a null GUID, is accepted; it is also the one
    // DirectSoundEnumerate reports.
    if (!ppDS || pUnkOuter || pcGuidDevice)
        return DSERR_INVALIDPARAM;
    *ppDS = nullptr;
    auto* ds = new CDirectSound;
    if (HRESULT hr = ds->Open(); FAILED(hr)) {
        // The destructor is private, so the object is disposed of through its reference count.
        ds->Release();
        return hr;
    }
    *ppDS = ds;
    return DS_OK;
}

HRESULT DirectSoundEnumerate(LPDSENUMCALLBACK pCallback, LPVOID pContext)
{
    if (!pCallback)
        return DSERR_INVALIDPARAM;
    pCallback(nullptr, "Primary Sound Driver", "", pContext);
    return DS_OK;
}

BOOL plat::LoadSoundModule(DSOUND_MODULE* pModule)
{
    if (!pModule)
        return FALSE;
    *pModule = DSOUND_MODULE{};
    // One snapshot, so that faults changed meanwhile cannot give a mixed result.
    test::DirectXFaults faults = CurrentFaults();
    if (faults.noSoundModule)
        return FALSE;
    pModule->pfnDirectSoundCreate = faults.noDirectSoundCreate ? nullptr : &DirectSoundCreate;
    pModule->pfnDirectSoundEnumerate = &DirectSoundEnumerate;
    pModule->pfnDirectSoundCaptureCreate = faults.noCaptureCreate ? nullptr : &DirectSoundCaptureCreate;
    pModule->pfnDirectSoundCaptureEnumerate = &DirectSoundCaptureEnumerate;
    return TRUE;
}

void plat::test::SetDirectXFaults(const DirectXFaults& faults)
{
    std::lock_guard<std::mutex> lock(g_faultMutex);
    g_faults = faults;
}

// The device itself stays, so Restore can succeed afterwards, unlike after
// SetSoundDeviceVanished(true).
void plat::test::LoseSoundBuffers()
{
    CCaughtUp lock;
    for (Voice* v : lock.out.Voices())
        v->Lose();
}

void plat::test::SetSoundDeviceVanished(bool bVanished)
{
    CCaughtUp lock;
    // Bringing the device back does not revive the buffers: each stays lost until its own Restore.
    lock.out.m_bVanished = bVanished;
    if (bVanished)
        for (Voice* v : lock.out.Voices())
            v->Lose();
}

// Primary buffers are not voices and so are not counted, even after Play.
int plat::test::PlayingSoundBuffers()
{
    CCaughtUp lock;
    const std::vector<Voice*>& voices = lock.out.Voices();
    return int(std::count_if(voices.begin(), voices.end(), [](Voice* v) { return v->IsPlaying(); }));
}

void plat::test::FlushSoundOutput()
{
    CCaughtUp lock;
    lock.out.FlushFile();
}
