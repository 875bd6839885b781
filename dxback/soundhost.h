// The back-end's sound objects: the host of the DirectSound object and the
// sounds made from wave samples, each a set of buffers that share one image's
// samples so that several plays of one sound overlap.
//
// None of these is thread-safe: the library's lock guards the sounds it keeps.
#pragma once

#include <memory>
#include <random>
#include <vector>

#include "plat/dsound.h"

namespace sdx {

// The buffers a sound has.
inline constexpr int kSoundBuffers = 8;

// A read cursor over sample bytes in memory.
class CWaveDataReader {
public:
    CWaveDataReader(const BYTE* pData, DWORD dwBytes, const WAVEFORMATEX& format)
        : m_pData(pData), m_dwBytes(dwBytes), m_format(format)
    {
    }
    void Rewind() { m_dwPos = 0; }
    // Up to dwBytes from the cursor into pDest; the bytes read.
    DWORD Read(BYTE* pDest, DWORD dwBytes);
    const WAVEFORMATEX& Format() const { return m_format; }
    DWORD Size() const { return m_dwBytes; }

private:
    const BYTE* m_pData;
    DWORD m_dwBytes;
    DWORD m_dwPos = 0;
    WAVEFORMATEX m_format;
};

// N buffers sharing one image's samples (the caller keeps the samples alive
// and unchanged while the sound lives: they are read again after a loss).
class CMultiSound {
public:
    CMultiSound(const BYTE* pData, DWORD dwBytes, const WAVEFORMATEX& format) : m_reader(pData, dwBytes, format) {}
    ~CMultiSound();
    CMultiSound(const CMultiSound&) = delete;
    CMultiSound& operator=(const CMultiSound&) = delete;

    // The first buffer, its duplicates, filled and rewound; FALSE when any
    // part fails (nothing is kept then).
    BOOL Create(LPDIRECTSOUND pDS, int nBuffers);
    // Plays once, on the first buffer that is not playing or, when all
    // play, on one chosen at random (which then goes on playing as it was).
    // The level is not applied.
    BOOL Play(int nLevel);
    void Stop();
    void Rewind();
    BOOL IsPlaying();

private:
    BOOL Fill();
    // A lost buffer is restored (retrying while the system keeps it, for
    // as long as a device that is there would need), refilled and every
    // buffer rewound; FALSE when it stays lost.
    BOOL Restore(LPDIRECTSOUNDBUFFER pBuffer);
    LPDIRECTSOUNDBUFFER FreeBuffer();

    CWaveDataReader m_reader;
    std::vector<LPDIRECTSOUNDBUFFER> m_buffers;
    std::minstd_rand m_random;
};

// The DirectSound object of the sound module, for one window.
class CSoundHost {
public:
    explicit CSoundHost(decltype(&DirectSoundCreate) pfnCreate) : m_pfnCreate(pfnCreate) {}
    ~CSoundHost() { Release(); }
    CSoundHost(const CSoundHost&) = delete;
    CSoundHost& operator=(const CSoundHost&) = delete;

    // A new DirectSound object for the default device at the priority level
    // for hWnd, with the primary format set; FALSE (and no object) on failure.
    BOOL Init(HWND hWnd);
    // PCM, 2 channels, 22050 Hz, 16 bits.
    BOOL SetPrimaryFormat();
    // A sound of kSoundBuffers buffers; NULL without a DirectSound object or
    // when making it fails.
    std::unique_ptr<CMultiSound> CreateSound(const BYTE* pData, DWORD dwBytes, const WAVEFORMATEX& format);
    void Release();
    LPDIRECTSOUND DirectSound() const { return m_pDS; }

private:
    decltype(&DirectSoundCreate) m_pfnCreate;
    LPDIRECTSOUND m_pDS = nullptr;
};

} // namespace sdx
