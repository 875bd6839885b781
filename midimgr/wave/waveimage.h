// Wave images: a RIFF/WAVE file image held whole in one global memory block,
// the 44-byte header first and the PCM samples after it, so that a block can
// be written to disk or handed to another library unchanged.
//
// This header and waveimage.cpp are shared: they are built into the MIDI
// manager and into the synthesizer back-end alike. The editing operations
// are in waveedit.h, the ".wav" file reader and writer in wavefile.h.
//
// Operations lock an image's block for the duration of one call and unlock it
// again. Whoever holds a handle owns the block and frees it with
// GlobalFree(wave::ToGlobal(h)). None of the operations is thread-safe
// against another thread editing the same image.
#pragma once

#include <bit>
#include <cstddef>

#include "midimgr/wave/hwave.h"
#include "plat/memory.h"
#include "plat/mmreg.h"

static_assert(std::endian::native == std::endian::little, "wave images are little-endian in memory");

// The header at the start of every image. The block may be longer than
// 44 + dwDataSize (the in-place cuts shorten the header, not the block); the
// header governs.
struct WAVETOP {
    char szRiff[4]; // "RIFF"
    DWORD dwFileLen; // dwDataSize + 36
    char szWave[4]; // "WAVE"
    char szFmt[4]; // "fmt "
    DWORD dwFmtSize; // 16
    WORD wEncodingTag; // WAVE_FORMAT_PCM
    WORD wChannels; // 1 mono, 2 stereo (left sample first)
    DWORD dwSamplingRate; // frames per second
    DWORD dwBytesPerSecond; // dwSamplingRate * wBlockAlign
    WORD wBlockAlign; // bytes per frame: wChannels * wBitsPerSample / 8
    WORD wBitsPerSample; // 8 (unsigned, 128 is silence) or 16 (signed)
    char szData[4]; // "data"
    DWORD dwDataSize; // bytes of samples from offset 44
};
using LPWAVETOP = WAVETOP*;
static_assert(sizeof(WAVETOP) == 44);
static_assert(offsetof(WAVETOP, dwFmtSize) == 16);
static_assert(offsetof(WAVETOP, wEncodingTag) == 20);
static_assert(offsetof(WAVETOP, dwSamplingRate) == 24);
static_assert(offsetof(WAVETOP, wBlockAlign) == 32);
static_assert(offsetof(WAVETOP, szData) == 36);
static_assert(offsetof(WAVETOP, dwDataSize) == 40);

inline constexpr DWORD WAVETOP_SIZE = sizeof(WAVETOP);

// A new image of dwFrames frames of silence in the given format (extra size
// ignored), in a shareable block the caller owns. NULL when pFormat is NULL,
// its block align is 0, the image would not fit the 32-bit sizes of the
// header, or memory fails.
HWAVE CreateWaveImage(LPCWAVEFORMATEX pFormat, DWORD dwFrames);
// A new shareable block of the same size holding the same bytes; NULL for
// NULL or when memory fails.
HWAVE CopyWaveImage(HWAVE hWave);
// The header's format fields, extra size 0. FALSE for NULL, a NULL record or
// a block too short for the header.
BOOL GetWaveFormat(HWAVE hWave, LPWAVEFORMATEX pFormat);
// The header's dwDataSize; 0 for NULL or a block too short for the header.
DWORD GetWaveDataSize(HWAVE hWave);

namespace wave {

inline HGLOBAL ToGlobal(HWAVE h) { return plat::MakeHandle<HGLOBAL>(plat::HandleId(h)); }
inline HWAVE ToWave(HGLOBAL h) { return plat::MakeHandle<HWAVE>(plat::HandleId(h)); }

// Fills a header: the tags, a format chunk of 16 bytes with the record's
// fields, dwDataSize and the RIFF length that goes with it.
void InitWaveTop(LPWAVETOP pTop, const WAVEFORMATEX& format, DWORD dwDataSize);

// Why an image or a wave file is refused.
enum class WaveError {
    None,
    ReadFailed, // the file could not be opened or read whole
    TooLarge, // larger than the 32-bit sizes of a RIFF file allow
    Truncated, // shorter than its headers, or than the RIFF size says
    NotRiff,
    NotWave,
    ChunkPastEnd, // a chunk's size runs past the end of the file
    NoFormat,
    DuplicateFormat,
    FormatTooShort, // a format chunk shorter than 16 bytes
    NotPcm,
    Extensible, // WAVE_FORMAT_EXTENSIBLE
    BadChannels, // neither mono nor stereo
    BadBits, // neither 8 nor 16 bits
    BadBlockAlign, // not channels * bits / 8
    ZeroRate,
    NoData,
    DuplicateData,
    DataPastEnd, // an image whose header claims more samples than its block holds
};

// A short English description of the error, for logs and tool output.
const char* WaveErrorText(WaveError e);

// The format rules every image and accepted file obeys: PCM, mono or stereo,
// 8 or 16 bits, block align channels * bits / 8, a rate above 0.
WaveError CheckPcmFormat(WORD wTag, WORD wChannels, DWORD dwRate, WORD wBlockAlign, WORD wBits);

// Checks an image in memory before its samples are used: the header's tags,
// the format rules, and the samples inside the block.
WaveError CheckImage(const void* pBlock, size_t nBlockSize);
WaveError CheckImage(HWAVE hWave);

// Locks an image's block for one operation and unlocks it on the way out.
class CWaveLock {
public:
    explicit CWaveLock(HWAVE hWave)
        : m_hMem(ToGlobal(hWave)), m_pBytes(hWave ? static_cast<BYTE*>(GlobalLock(m_hMem)) : nullptr),
          m_nSize(m_pBytes ? GlobalSize(m_hMem) : 0)
    {
    }
    ~CWaveLock()
    {
        if (m_pBytes)
            GlobalUnlock(m_hMem);
    }
    CWaveLock(const CWaveLock&) = delete;
    CWaveLock& operator=(const CWaveLock&) = delete;

    BYTE* Bytes() const { return m_pBytes; }
    size_t Size() const { return m_nSize; }
    // The header, or NULL when the block is missing or too short for one.
    LPWAVETOP Top() const { return m_nSize >= WAVETOP_SIZE ? reinterpret_cast<LPWAVETOP>(m_pBytes) : nullptr; }
    BYTE* Samples() const { return m_pBytes + WAVETOP_SIZE; }

private:
    HGLOBAL m_hMem;
    BYTE* m_pBytes;
    size_t m_nSize;
};

} // namespace wave
