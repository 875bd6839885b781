/*
 * Plays wave samples through DirectSound. CSoundHost owns the DirectSound object and hands it to
 * each CMultiSound it makes, which loads the samples into a first buffer and duplicates that
 * buffer so that plays can overlap. Play picks a buffer, regains its memory if that was lost, and
 * starts it from its current position. Fill and Restore call each other, since regained memory
 * holds no samples until the reader supplies them again.
 */
#include "dxback/soundhost.h"

#include <algorithm>
#include <cstring>

#include "plat/time.h"

namespace sdx {
namespace {

// A lost buffer is tried again every 10 ms; a device that keeps its memory
// for longer than this is taken as gone, so a caller is not held for good.
constexpr int kRestoreTries = 50;

} // namespace

DWORD CWaveDataReader::Read(BYTE* pDest, DWORD dwBytes)
{
    // The subtraction cannot wrap because the cursor never passes the end: at 900 of 1000 bytes a
    // request for 400 copies 100, and the next one returns 0.
    DWORD n = std::min(dwBytes, m_dwBytes - m_dwPos);
    if (n)
        std::memcpy(pDest, m_pData + m_dwPos, n);
    m_dwPos += n;
    return n;
}

CMultiSound::~CMultiSound()
{
    for (LPDIRECTSOUNDBUFFER b : m_buffers)
        b->Release();
}

BOOL CMultiSound::Create(LPDIRECTSOUND pDS, int nBuffers)
{
    if (!pDS || nBuffers < 1)
        return FALSE;
    WAVEFORMATEX format = m_reader.Format();
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = 0;
    desc.dwBufferBytes = m_reader.Size();
    desc.lpwfxFormat = &format;
    LPDIRECTSOUNDBUFFER first = nullptr;
    if (FAILED(pDS->CreateSoundBuffer(&desc, &first, nullptr)))
        return FALSE;
    m_buffers.push_back(first);
    for (int i = 1; i < nBuffers; i++) {
        LPDIRECTSOUNDBUFFER dup = nullptr;
        if (FAILED(pDS->DuplicateSoundBuffer(first, &dup))) {
            for (LPDIRECTSOUNDBUFFER b : m_buffers)
                b->Release();
            // The destructor releases whatever the vector holds, so pointers released here must
            // leave it.
            m_buffers.clear();
            return FALSE;
        }
        m_buffers.push_back(dup);
    }
    Fill();
    Rewind();
    return TRUE;
}

BOOL CMultiSound::Fill()
{
    LPDIRECTSOUNDBUFFER first = m_buffers.front();
    DWORD status = 0;
    if (SUCCEEDED(first->GetStatus(&status)) && (status & DSBSTATUS_BUFFERLOST) && !Restore(first))
        return FALSE;
    LPVOID p1 = nullptr;
    LPVOID p2 = nullptr;
    DWORD n1 = 0;
    DWORD n2 = 0;
    if (FAILED(first->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER)))
        return FALSE;
    BYTE* dest = static_cast<BYTE*>(p1);
    // An earlier fill leaves the cursor at the end; without this a refill would read nothing and
    // write only silence.
    m_reader.Rewind();
    DWORD read = m_reader.Read(dest, n1);
    // 8-bit PCM is unsigned with its midpoint at 128, while 16-bit samples are signed and rest at
    // 0.
    const BYTE silence = m_reader.Format().wBitsPerSample == 8 ? 128 : 0;
    std::memset(dest + read, silence, n1 - read);
    first->Unlock(p1, n1, p2, n2);
    return TRUE;
}

BOOL CMultiSound::Restore(LPDIRECTSOUNDBUFFER pBuffer)
{
    DWORD status = 0;
    if (FAILED(pBuffer->GetStatus(&status)) || !(status & DSBSTATUS_BUFFERLOST))
        return TRUE;
    HRESULT hr = pBuffer->Restore();
    // Blocks the calling thread for at most 49 sleeps, about 490 ms; any error other than a lost
    // buffer ends the loop at once.
    for (int tries = 1; hr == DSERR_BUFFERLOST && tries < kRestoreTries; tries++) {
        Sleep(10);
        hr = pBuffer->Restore();
    }
    if (FAILED(hr))
        return FALSE;
    // The duplicates share the first buffer's memory: refilling it refills
    // them, but the first may be lost as well.
    if (pBuffer != m_buffers.front()) {
        DWORD firstStatus = 0;
        if (SUCCEEDED(m_buffers.front()->GetStatus(&firstStatus)) && (firstStatus & DSBSTATUS_BUFFERLOST) &&
            !Restore(m_buffers.front()))
            return FALSE;
    }
    BOOL filled = Fill();
    Rewind();
    return filled;
}

LPDIRECTSOUNDBUFFER CMultiSound::FreeBuffer()
{
    for (LPDIRECTSOUNDBUFFER b : m_buffers) {
        DWORD status = 0;
        if (SUCCEEDED(b->GetStatus(&status)) && !(status & DSBSTATUS_PLAYING))
            return b;
    }
    return m_buffers[size_t(m_random() % m_buffers.size())];
}

BOOL CMultiSound::Play(int)
{
    if (m_buffers.empty())
        return FALSE;
    LPDIRECTSOUNDBUFFER b = FreeBuffer();
    if (!Restore(b))
        return FALSE;
    return SUCCEEDED(b->Play(0, 0, 0));
}

// Stopping keeps each buffer's position, so without a Rewind the next play goes on from the
// middle.
void CMultiSound::Stop()
{
    for (LPDIRECTSOUNDBUFFER b : m_buffers)
        b->Stop();
}

void CMultiSound::Rewind()
{
    for (LPDIRECTSOUNDBUFFER b : m_buffers)
        b->SetCurrentPosition(0);
}

BOOL CMultiSound::IsPlaying()
{
    return std::any_of(m_buffers.begin(), m_buffers.end(), [](LPDIRECTSOUNDBUFFER b) {
        DWORD status = 0;
        return SUCCEEDED(b->GetStatus(&status)) && (status & DSBSTATUS_PLAYING);
    });
}

BOOL CSoundHost::Init(HWND hWnd)
{
    Release();
    if (!m_pfnCreate || FAILED(m_pfnCreate(nullptr, &m_pDS, nullptr)))
        return FALSE;
    // DirectSound lets the primary format be set only at priority level or above, so the level
    // comes first.
    if (FAILED(m_pDS->SetCooperativeLevel(hWnd, DSSCL_PRIORITY)) || !SetPrimaryFormat()) {
        Release();
        return FALSE;
    }
    return TRUE;
}

BOOL CSoundHost::SetPrimaryFormat()
{
    if (!m_pDS)
        return FALSE;
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    // A primary buffer's description must carry no size and no format; the zeroed structure
    // provides that, and SetFormat follows separately.
    desc.dwFlags = DSBCAPS_PRIMARYBUFFER;
    LPDIRECTSOUNDBUFFER primary = nullptr;
    if (FAILED(m_pDS->CreateSoundBuffer(&desc, &primary, nullptr)))
        return FALSE;
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = 22050;
    format.wBitsPerSample = 16;
    // 2 channels of 16 bits give 4 bytes a frame, hence 88200 bytes a second.
    format.nBlockAlign = WORD(format.nChannels * format.wBitsPerSample / 8);
    format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
    HRESULT hr = primary->SetFormat(&format);
    primary->Release();
    return SUCCEEDED(hr);
}

std::unique_ptr<CMultiSound> CSoundHost::CreateSound(const BYTE* pData, DWORD dwBytes, const WAVEFORMATEX& format)
{
    if (!m_pDS)
        return nullptr;
    auto sound = std::make_unique<CMultiSound>(pData, dwBytes, format);
    if (!sound->Create(m_pDS, kSoundBuffers))
        return nullptr;
    return sound;
}

void CSoundHost::Release()
{
    if (m_pDS)
        m_pDS->Release();
    m_pDS = nullptr;
}

} // namespace sdx
