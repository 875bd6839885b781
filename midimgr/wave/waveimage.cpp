/*
 * Builds, copies, reads and checks wave images, each a 44-byte header and its samples in one
 * global block. Creation sizes the block in 64 bits, then has the shared header filler write the
 * tags and sizes. The accessors and the copy look no further than the block's length, so a caller
 * that needs a well-formed image runs the full check first. That check copies the header out,
 * tests tags and format rules, and last compares the claimed data size with the block.
 */
#include "midimgr/wave/waveimage.h"

#include <cstdint>
#include <cstring>

namespace {

// Zeroed memory is what makes a new 16-bit image silent without a fill.
constexpr UINT kImageFlags = GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_SHARE;

// The largest sample count whose image still has a 32-bit block and file size.
constexpr uint64_t kMaxDataSize = 0xFFFFFFFFull - WAVETOP_SIZE;

// Compares exactly four bytes, because the header's tags have no terminating zero.
bool Tag(const char (&field)[4], const char* tag) { return std::memcmp(field, tag, 4) == 0; }

} // namespace

HWAVE CreateWaveImage(LPCWAVEFORMATEX pFormat, DWORD dwFrames)
{
    if (!pFormat || pFormat->nBlockAlign == 0)
        return nullptr;
    // Widened before multiplying: 0x40000000 frames of 4 bytes make 2^32, which would wrap to 0 in
    // 32 bits and pass the limit below.
    uint64_t dataSize = uint64_t(dwFrames) * pFormat->nBlockAlign;
    if (dataSize > kMaxDataSize)
        return nullptr;
    HGLOBAL hMem = GlobalAlloc(kImageFlags, size_t(WAVETOP_SIZE + dataSize));
    if (!hMem)
        return nullptr;
    HWAVE hWave = wave::ToWave(hMem);
    wave::CWaveLock lock(hWave);
    wave::InitWaveTop(lock.Top(), *pFormat, DWORD(dataSize));
    // 8-bit samples are unsigned with their midpoint at 128, so zeroed bytes would be full
    // negative swing, not silence.
    if (pFormat->wBitsPerSample == 8)
        std::memset(lock.Samples(), 128, size_t(dataSize));
    return hWave;
}

// Copies by block size, not by dwDataSize, so bytes left behind the samples by an in-place cut
// come along too.
HWAVE CopyWaveImage(HWAVE hWave)
{
    wave::CWaveLock src(hWave);
    if (!src.Bytes())
        return nullptr;
    HGLOBAL hMem = GlobalAlloc(kImageFlags, src.Size());
    if (!hMem)
        return nullptr;
    HWAVE hCopy = wave::ToWave(hMem);
    wave::CWaveLock dst(hCopy);
    // memcpy needs valid pointers even for zero bytes, and an empty block may have no address to
    // give.
    if (src.Size())
        std::memcpy(dst.Bytes(), src.Bytes(), src.Size());
    return hCopy;
}

// Tags and format rules are not tested here; the fields come back as the header holds them.
BOOL GetWaveFormat(HWAVE hWave, LPWAVEFORMATEX pFormat)
{
    wave::CWaveLock lock(hWave);
    LPWAVETOP top = lock.Top();
    if (!top || !pFormat)
        return FALSE;
    pFormat->wFormatTag = top->wEncodingTag;
    pFormat->nChannels = top->wChannels;
    pFormat->nSamplesPerSec = top->dwSamplingRate;
    pFormat->nAvgBytesPerSec = top->dwBytesPerSecond;
    pFormat->nBlockAlign = top->wBlockAlign;
    pFormat->wBitsPerSample = top->wBitsPerSample;
    pFormat->cbSize = 0;
    return TRUE;
}

// This is the header's claim, not compared with the block's size.
DWORD GetWaveDataSize(HWAVE hWave)
{
    wave::CWaveLock lock(hWave);
    LPWAVETOP top = lock.Top();
    return top ? top->dwDataSize : 0;
}

namespace wave {

void InitWaveTop(LPWAVETOP pTop, const WAVEFORMATEX& format, DWORD dwDataSize)
{
    std::memcpy(pTop->szRiff, "RIFF", 4);
    // The RIFF length leaves out its own tag and size field, 8 of the 44 header bytes: 4000 bytes
    // of samples give 4036.
    pTop->dwFileLen = dwDataSize + 36;
    std::memcpy(pTop->szWave, "WAVE", 4);
    std::memcpy(pTop->szFmt, "fmt ", 4);
    pTop->dwFmtSize = 16;
    pTop->wEncodingTag = format.wFormatTag;
    pTop->wChannels = format.nChannels;
    pTop->dwSamplingRate = format.nSamplesPerSec;
    pTop->dwBytesPerSecond = format.nAvgBytesPerSec;
    pTop->wBlockAlign = format.nBlockAlign;
    pTop->wBitsPerSample = format.wBitsPerSample;
    std::memcpy(pTop->szData, "data", 4);
    pTop->dwDataSize = dwDataSize;
}

const char* WaveErrorText(WaveError e)
{
    switch (e) {
    case WaveError::None: return "no error";
    case WaveError::ReadFailed: return "the file could not be read";
    case WaveError::TooLarge: return "the file is larger than a RIFF file can be";
    case WaveError::Truncated: return "the file is shorter than its headers say";
    case WaveError::NotRiff: return "not a RIFF file";
    case WaveError::NotWave: return "a RIFF file, but not of form WAVE";
    case WaveError::ChunkPastEnd: return "a chunk runs past the end of the file";
    case WaveError::NoFormat: return "no format chunk";
    case WaveError::DuplicateFormat: return "more than one format chunk";
    case WaveError::FormatTooShort: return "the format chunk is shorter than 16 bytes";
    case WaveError::NotPcm: return "the samples are not PCM";
    case WaveError::Extensible: return "extensible format chunks are not supported";
    case WaveError::BadChannels: return "only mono and stereo are supported";
    case WaveError::BadBits: return "only 8 and 16 bits per sample are supported";
    case WaveError::BadBlockAlign: return "the block align does not match channels and bits";
    case WaveError::ZeroRate: return "the sampling rate is 0";
    case WaveError::NoData: return "no data chunk";
    case WaveError::DuplicateData: return "more than one data chunk";
    case WaveError::DataPastEnd: return "the samples run past the end of the image";
    }
    return "unknown error";
}

WaveError CheckPcmFormat(WORD wTag, WORD wChannels, DWORD dwRate, WORD wBlockAlign, WORD wBits)
{
    // Tested ahead of the PCM test, which would otherwise report this tag as NotPcm.
    if (wTag == WAVE_FORMAT_EXTENSIBLE)
        return WaveError::Extensible;
    if (wTag != WAVE_FORMAT_PCM)
        return WaveError::NotPcm;
    if (wChannels != 1 && wChannels != 2)
        return WaveError::BadChannels;
    if (wBits != 8 && wBits != 16)
        return WaveError::BadBits;
    // Channels and bits are already limited here, so the division is exact: 2 * 16 / 8 = 4. The
    // byte rate is not a parameter and stays unchecked.
    if (wBlockAlign != wChannels * wBits / 8)
        return WaveError::BadBlockAlign;
    if (dwRate == 0)
        return WaveError::ZeroRate;
    return WaveError::None;
}

WaveError CheckImage(const void* pBlock, size_t nBlockSize)
{
    if (!pBlock || nBlockSize < WAVETOP_SIZE)
        return WaveError::Truncated;
    WAVETOP top;
    // Working on a local copy means pBlock needs no particular alignment.
    std::memcpy(&top, pBlock, sizeof top);
    if (!Tag(top.szRiff, "RIFF"))
        return WaveError::NotRiff;
    if (!Tag(top.szWave, "WAVE"))
        return WaveError::NotWave;
    if (!Tag(top.szFmt, "fmt "))
        return WaveError::NoFormat;
    WaveError e = CheckPcmFormat(top.wEncodingTag, top.wChannels, top.dwSamplingRate, top.wBlockAlign,
                                 top.wBitsPerSample);
    if (e != WaveError::None)
        return e;
    if (!Tag(top.szData, "data"))
        return WaveError::NoData;
    // Subtracting cannot wrap, since the block was found to hold a header; adding 44 to a huge
    // dwDataSize could. A longer block passes.
    if (top.dwDataSize > nBlockSize - WAVETOP_SIZE)
        return WaveError::DataPastEnd;
    return WaveError::None;
}

// A NULL handle locks to no bytes and size 0, and so comes back as Truncated.
WaveError CheckImage(HWAVE hWave)
{
    CWaveLock lock(hWave);
    return CheckImage(lock.Bytes(), lock.Size());
}

} // namespace wave
