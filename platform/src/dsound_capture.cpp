// Sound capture: capture buffers over three devices. The ALSA device reads
// from the machine's capture device on a thread of its own; the file and null
// devices capture on the platform clock's time line, filling the buffer up to
// the clock's now whenever it is looked at.
#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include "dx_output.h"
#include "midi_backend.h"
#include "plat/dsound.h"
#include "plat/time.h"

namespace plat::dx {
namespace {

// Chosen once in DirectSoundCaptureCreate and handed to each buffer. The null and file kinds get a
// CClockSource, while alsa gets none and starts a CAlsaSource when capturing starts.
enum class CaptureKind { null, file, alsa };

// Where captured samples come from.
class CSource {
public:
    virtual ~CSource() = default;
};

// The samples a clock-driven device delivers, in the buffer's format.
class CClockSource : public CSource {
public:
    // Frames after the last ones read, into pDst.
    virtual void Read(BYTE* pDst, size_t nFrames) = 0;
    // Start calls this, so a clock-driven capture begins at the source's first frame each time.
    virtual void Rewind() = 0;
};

// Needs no position: it hands out the same silent byte for as many frames as the clock asks for.
class CNullSource final : public CClockSource {
public:
    explicit CNullSource(const WAVEFORMATEX& f) : m_format(f) {}
    void Read(BYTE* pDst, size_t nFrames) override
    {
        std::fill(pDst, pDst + nFrames * m_format.nBlockAlign, SilenceByte(m_format));
    }
    void Rewind() override {}

private:
    WAVEFORMATEX m_format;
};

// A WAV file's samples converted to the buffer's format (linear
// interpolation between the file's frames); silence after its end.
class CFileSource final : public CClockSource {
public:
    CFileSource(WavData data, const WAVEFORMATEX& f) : m_data(std::move(data)), m_format(f) {}
    void Read(BYTE* pDst, size_t nFrames) override
    {
        // The division is sound because ReadWavFile accepts a file only if ValidPcm holds, which
        // rules out a zero nBlockAlign.
        const size_t fileFrames = m_data.samples.size() / m_data.format.nBlockAlign;
        // File frames per buffer frame. A 22050 Hz file captured at 44100 Hz gives 0.5, so buffer
        // frame 3 falls at file position 1.5, halfway between file frames 1 and 2.
        const double step = double(m_data.format.nSamplesPerSec) / double(m_format.nSamplesPerSec);
        for (size_t i = 0; i < nFrames; i++, m_nFrame++) {
            BYTE* frame = pDst + i * m_format.nBlockAlign;
            // Computed from the frame count rather than by adding step repeatedly, so rounding
            // errors do not pile up over a long capture.
            double pos = double(m_nFrame) * step;
            size_t at = size_t(pos);
            // A file with no frames also ends up here at once, so fileFrames - 1 below cannot wrap
            // around.
            if (at >= fileFrames) {
                std::fill(frame, frame + m_format.nBlockAlign, SilenceByte(m_format));
                continue;
            }
            // The last file frame has no successor, so it is blended with itself.
            size_t next = std::min(at + 1, fileFrames - 1);
            float l0, r0, l1, r1;
            ReadFrame(m_data.samples.data(), m_data.format, at, l0, r0);
            ReadFrame(m_data.samples.data(), m_data.format, next, l1, r1);
            float frac = float(pos - double(at));
            WriteFrame(frame, m_format, l0 + (l1 - l0) * frac, r0 + (r1 - r0) * frac);
        }
    }
    void Rewind() override { m_nFrame = 0; }

private:
    WavData m_data;
    WAVEFORMATEX m_format;
    // Counts buffer frames since Rewind, not file frames. It carries on from one Read to the next,
    // and through the silence after the file's end.
    ULONGLONG m_nFrame = 0;
};

class CCaptureBuffer;

// The machine's capture device, read on a thread of its own while capturing.
class CAlsaSource final : public CSource {
public:
    // Joins the thread first, since destroying a std::thread that is still joinable terminates the
    // program.
    ~CAlsaSource() override { Stop(); }
    // FALSE when the device cannot be opened in the format.
    bool Start(CCaptureBuffer* pBuffer, const WAVEFORMATEX& f);
    // The flag is cleared before the join so that Run leaves its loop after the read in progress.
    // The handle is closed after the join because Run reads from it. Calling this again does
    // nothing, as the thread is no longer joinable and the handle is null.
    void Stop()
    {
        m_bRun = false;
        if (m_thread.joinable())
            m_thread.join();
        if (m_pcm)
            snd_pcm_close(m_pcm);
        m_pcm = nullptr;
    }

private:
    void Run(CCaptureBuffer* pBuffer, size_t blockAlign);

    snd_pcm_t* m_pcm = nullptr;
    // Atomic because Stop clears it on the caller's thread while Run tests it on its own.
    std::atomic<bool> m_bRun{false};
    std::thread m_thread;
};

// One ring of bytes filled in two ways: clock-driven sources are pulled by Update when a method
// looks at the buffer, and the ALSA thread pushes through Deliver. Both end in Store. m_mutex
// guards the position, the flags and the bytes written there.
class CCaptureBuffer final : public CUnknown<IDirectSoundCaptureBuffer> {
public:
    CCaptureBuffer(size_t nBytes, const WAVEFORMATEX& f, CaptureKind kind, std::unique_ptr<CClockSource> clockSource)
        : m_mem(nBytes, SilenceByte(f)), m_format(f), m_kind(kind), m_clockSource(std::move(clockSource))
    {
    }

    HRESULT GetStatus(LPDWORD pdwStatus) override
    {
        if (!pdwStatus)
            return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> lock(m_mutex);
        // DeviceVanished takes the output's mutex while this buffer's is held. Code holding the
        // output's mutex must therefore not call into a capture buffer, or the two could deadlock.
        if (DeviceVanished())
            return DSERR_NODRIVER;
        // Catching up comes before the flags are read, because a capture that does not loop may
        // reach its end in this very call.
        Update();
        *pdwStatus = (m_bCapturing ? DSCBSTATUS_CAPTURING : 0) | (m_bCapturing && m_bLooping ? DSCBSTATUS_LOOPING : 0);
        return DS_OK;
    }

    HRESULT GetCurrentPosition(LPDWORD pdwCapture, LPDWORD pdwRead) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (DeviceVanished())
            return DSERR_NODRIVER;
        Update();
        // Both cursors report the same place. After a full capture that did not loop, with a size
        // of whole frames, the position is back at 0: 8000 bytes written into 8000 give 8000 %
        // 8000.
        DWORD pos = DWORD(m_nWritten % m_mem.size());
        if (pdwCapture)
            *pdwCapture = pos;
        if (pdwRead)
            *pdwRead = pos;
        return DS_OK;
    }

    HRESULT GetFormat(LPWAVEFORMATEX pwfx, DWORD cb, LPDWORD pcbWritten) override
    {
        return CopyFormat(m_format, pwfx, cb, pcbWritten);
    }

    HRESULT Start(DWORD dwFlags) override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (DeviceVanished())
            return DSERR_NODRIVER;
        // A capture whose time has run out since the last call is ended here, so the test below
        // lets it start again instead of taking it for one still running.
        Update();
        if (m_bCapturing)
            return DS_OK;
        m_bLooping = (dwFlags & DSCBSTART_LOOPING) != 0;
        m_nWritten = 0;
        // Set before the device's thread exists: Deliver returns false while this is false, and
        // the thread would then quit on its first chunk.
        m_bCapturing = true;
        if (m_kind != CaptureKind::alsa) {
            m_clockSource->Rewind();
            // Time zero for Update, which works out the bytes due from the time passed since this
            // moment.
            m_startUs = ClockMicros();
            return DS_OK;
        }
        // The device's thread delivers under the lock.
        auto alsa = std::make_unique<CAlsaSource>();
        lock.unlock();
        bool ok = alsa->Start(this, m_format);
        lock.lock();
        if (!ok) {
            // Undone so that a later Start tries the device again rather than returning early as
            // already capturing.
            m_bCapturing = false;
            return DSERR_NODRIVER;
        }
        m_alsa = std::move(alsa);
        return DS_OK;
    }

    HRESULT Stop() override
    {
        std::unique_ptr<CAlsaSource> alsa;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Takes in what was captured up to this moment before the flag stops further updates.
            Update();
            m_bCapturing = false;
            // Moved into a local that outlives the inner scope, so the source is destroyed after
            // the mutex is released.
            alsa = std::move(m_alsa);
        }
        // Joined without the lock: its thread delivers under it.
        alsa.reset();
        return DS_OK;
    }

    HRESULT Lock(DWORD dwOffset, DWORD dwBytes, LPVOID* pp1, LPDWORD pn1, LPVOID* pp2, LPDWORD pn2,
                 DWORD dwFlags) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (DeviceVanished())
            return DSERR_NODRIVER;
        // Brings clock-driven samples up to now, so the caller finds current data behind the
        // returned pointers. They point into m_mem, whose size does not change after construction.
        Update();
        return LockBytes(m_mem, dwOffset, dwBytes, dwFlags & DSCBLOCK_ENTIREBUFFER, pp1, pn1, pp2, pn2);
    }

    HRESULT Unlock(LPVOID p1, DWORD n1, LPVOID p2, DWORD n2) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return UnlockBytes(m_mem, p1, n1, p2, n2);
    }

    // From the ALSA thread: FALSE once the buffer is full (not looping) or
    // capturing stopped.
    bool Deliver(const BYTE* pFrames, size_t nBytes)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_bCapturing)
            return false;
        return Store(pFrames, nBytes, nullptr);
    }

private:
    // Ends the device's thread before the members go, since that thread holds a plain pointer to
    // this buffer.
    ~CCaptureBuffer() override { Stop(); }

    // Clock-driven devices: captures up to the platform clock's now.
    void Update()
    {
        // An ALSA buffer has no clock source and leaves here; its data comes through Deliver.
        // Callers hold m_mutex.
        if (!m_bCapturing || !m_clockSource)
            return;
        // Bytes due since Start. The division comes before nBlockAlign so that the result is whole
        // frames: 500000 microseconds at 22050 Hz make 11025 frames, or 22050 bytes with a block
        // align of 2.
        const ULONGLONG due =
            (ClockMicros() - m_startUs) * ULONGLONG(m_format.nSamplesPerSec) / 1000000 * m_format.nBlockAlign;
        if (due > m_nWritten)
            Store(nullptr, size_t(due - m_nWritten), m_clockSource.get());
    }

    // Writes nBytes at the capture position, from pFrames or the source;
    // FALSE when capturing ended.
    bool Store(const BYTE* pFrames, size_t nBytes, CClockSource* pSource)
    {
        const size_t size = m_mem.size();
        const size_t align = m_format.nBlockAlign;
        // Each pass fills one unbroken stretch. With size 1000, position 900 and 300 bytes of
        // 4-byte frames, the first pass writes 100 bytes up to the end and a looping buffer gets
        // the other 200 from offset 0.
        while (nBytes >= align && m_bCapturing) {
            size_t at = size_t(m_nWritten % size);
            size_t n = std::min(nBytes, size - at);
            // Cut to whole frames, because a source reads frames and a partial one would shift
            // those after it.
            n -= n % align;
            if (n == 0)
                break;
            if (pSource)
                pSource->Read(m_mem.data() + at, n / align);
            else {
                std::copy(pFrames, pFrames + n, m_mem.data() + at);
                pFrames += n;
            }
            m_nWritten += n;
            nBytes -= n;
            // Full means as many whole frames as fit: 1001 bytes with 4-byte frames are full at
            // 1000.
            if (!m_bLooping && m_nWritten >= size - size % align)
                m_bCapturing = false;
        }
        return m_bCapturing;
    }

    std::mutex m_mutex;
    std::vector<BYTE> m_mem;
    WAVEFORMATEX m_format;
    CaptureKind m_kind;
    std::unique_ptr<CClockSource> m_clockSource;
    std::unique_ptr<CAlsaSource> m_alsa;
    bool m_bCapturing = false;
    bool m_bLooping = false;
    // Not wrapped at the buffer's size: Update compares it with the total due, and the offset is
    // taken from it by remainder.
    ULONGLONG m_nWritten = 0; // bytes since Start
    ULONGLONG m_startUs = 0;
};

// Opens the device first and starts the thread last, so a failure leaves no thread and a null
// handle for Stop to skip.
bool CAlsaSource::Start(CCaptureBuffer* pBuffer, const WAVEFORMATEX& f)
{
    if (snd_pcm_open(&m_pcm, "default", SND_PCM_STREAM_CAPTURE, 0) < 0) {
        m_pcm = nullptr;
        return false;
    }
    // Two cases are enough, as CreateCaptureBuffer admits only 8 and 16 bit samples through
    // ValidPcm.
    snd_pcm_format_t format = f.wBitsPerSample == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
    // The 1 lets ALSA resample when the device lacks the rate; 100000 is the wanted latency in
    // microseconds, a tenth of a second.
    if (snd_pcm_set_params(m_pcm, format, SND_PCM_ACCESS_RW_INTERLEAVED, f.nChannels, f.nSamplesPerSec, 1, 100000) <
        0) {
        snd_pcm_close(m_pcm);
        m_pcm = nullptr;
        return false;
    }
    // Must come before the thread is created, or Run could find it false and return without
    // reading.
    m_bRun = true;
    m_thread = std::thread(&CAlsaSource::Run, this, pBuffer, size_t(f.nBlockAlign));
    return true;
}

void CAlsaSource::Run(CCaptureBuffer* pBuffer, size_t blockAlign)
{
    std::vector<BYTE> chunk(1024 * blockAlign);
    while (m_bRun) {
        // Blocks until frames arrive and returns a count of frames, not bytes, which is why it is
        // multiplied by blockAlign below.
        snd_pcm_sframes_t n = snd_pcm_readi(m_pcm, chunk.data(), 1024);
        if (n < 0) {
            // An overrun is recovered from; a device that went ends capturing.
            if (snd_pcm_recover(m_pcm, int(n), 1) < 0)
                break;
            // The failed read brought no frames, so the loop reads again after recovery.
            continue;
        }
        if (!pBuffer->Deliver(chunk.data(), size_t(n) * blockAlign))
            break;
    }
    m_bRun = false;
}

class CDirectSoundCapture final : public CUnknown<IDirectSoundCapture> {
public:
    CDirectSoundCapture(CaptureKind kind, std::string file) : m_kind(kind), m_file(std::move(file)) {}

    HRESULT CreateCaptureBuffer(LPCDSCBUFFERDESC pDesc, LPDIRECTSOUNDCAPTUREBUFFER* ppBuffer, LPUNKNOWN pOuter) override
    {
        if (!ppBuffer || pOuter || !pDesc || pDesc->dwSize != sizeof(DSCBUFFERDESC))
            return DSERR_INVALIDPARAM;
        *ppBuffer = nullptr;
        const LPWAVEFORMATEX f = pDesc->lpwfxFormat;
        if (!f || pDesc->dwBufferBytes < DSBSIZE_MIN || pDesc->dwBufferBytes > DSBSIZE_MAX)
            return DSERR_INVALIDPARAM;
        if (!ValidPcm(*f))
            return DSERR_BADFORMAT;
        if (DeviceVanished())
            return DSERR_NODRIVER;
        // A private copy, with cbSize zeroed because just the plain PCM fields are kept.
        WAVEFORMATEX format = *f;
        format.cbSize = 0;
        std::unique_ptr<CClockSource> source;
        if (m_kind == CaptureKind::file) {
            WavData data;
            // The file is read whole for each buffer created, so a missing or unusable file shows
            // up here and not in DirectSoundCaptureCreate.
            if (!ReadWavFile(m_file, data))
                return DSERR_NODRIVER;
            source = std::make_unique<CFileSource>(std::move(data), format);
        } else if (m_kind == CaptureKind::null) {
            source = std::make_unique<CNullSource>(format);
        }
        *ppBuffer = new CCaptureBuffer(pDesc->dwBufferBytes, format, m_kind, std::move(source));
        return DS_OK;
    }

private:
    CaptureKind m_kind;
    std::string m_file;
};

} // namespace
} // namespace plat::dx

using namespace plat::dx;

HRESULT DirectSoundCaptureCreate(LPCGUID pcGuidDevice, LPDIRECTSOUNDCAPTURE* ppDSC, LPUNKNOWN pUnkOuter)
{
    // Only the default device can be asked for: a device GUID, even a valid one, is refused.
    if (!ppDSC || pUnkOuter || pcGuidDevice)
        return DSERR_INVALIDPARAM;
    *ppDSC = nullptr;
    if (DeviceVanished())
        return DSERR_NODRIVER;
    std::string mode = plat::midi::Setting("directx", "capture", "auto");
    std::string file = plat::midi::Setting("directx", "capture_file", "");
    CaptureKind kind;
    if (mode == "auto")
        kind = plat::audio::Exists("/dev/snd") ? CaptureKind::alsa : !file.empty() ? CaptureKind::file : CaptureKind::null;
    else if (mode == "alsa")
        kind = CaptureKind::alsa;
    else if (mode == "file")
        kind = CaptureKind::file;
    else if (mode == "null")
        kind = CaptureKind::null;
    else
        return DSERR_NODRIVER;
    if (kind == CaptureKind::alsa) {
        snd_pcm_t* pcm = nullptr;
        // A trial opening, closed again at once, so that a missing device is reported now.
        // Non-blocking mode makes a busy device fail instead of waiting for it.
        if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK) < 0)
            return DSERR_NODRIVER;
        snd_pcm_close(pcm);
    }
    *ppDSC = new CDirectSoundCapture(kind, file);
    return DS_OK;
}

HRESULT DirectSoundCaptureEnumerate(LPDSENUMCALLBACK pCallback, LPVOID pContext)
{
    if (!pCallback)
        return DSERR_INVALIDPARAM;
    // Reports a single device with a null GUID, the value DirectSoundCaptureCreate accepts. The
    // callback's answer does not matter, as nothing follows.
    pCallback(nullptr, "Primary Sound Capture Driver", "", pContext);
    return DS_OK;
}
