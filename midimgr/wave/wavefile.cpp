#include "midimgr/wave/wavefile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "plat/file.h"

namespace {

using wave::WaveError;

constexpr uint64_t kMaxFileSize = 0xFFFFFFFFull;

// Little-endian reads from a buffer whose end it knows. Callers check
// Remaining() before every read.
class CRiffCursor {
public:
    CRiffCursor(const BYTE* p, size_t n, size_t base = 0) : m_p(p), m_n(n), m_base(base) {}

    size_t Remaining() const { return m_n - m_pos; }
    // Offset of the cursor's position in the whole file.
    size_t FileOffset() const { return m_base + m_pos; }
    bool Tag(const char* tag) const { return std::memcmp(m_p + m_pos, tag, 4) == 0; }
    WORD Word(size_t at) const { return WORD(m_p[m_pos + at] | m_p[m_pos + at + 1] << 8); }
    DWORD Dword(size_t at) const { return Word(at) | DWORD(Word(at + 2)) << 16; }
    void Skip(size_t n) { m_pos += std::min(n, Remaining()); }
    // A cursor over the next n bytes (at most what remains).
    CRiffCursor Sub(size_t n) const { return CRiffCursor(m_p + m_pos, std::min(n, Remaining()), FileOffset()); }

private:
    const BYTE* m_p;
    size_t m_n;
    size_t m_base;
    size_t m_pos = 0;
};

WaveError ReadFormat(CRiffCursor chunk, WAVEFORMATEX& f)
{
    if (chunk.Remaining() < 16)
        return WaveError::FormatTooShort;
    f.wFormatTag = chunk.Word(0);
    f.nChannels = chunk.Word(2);
    f.nSamplesPerSec = chunk.Dword(4);
    f.nAvgBytesPerSec = chunk.Dword(8);
    f.nBlockAlign = chunk.Word(12);
    f.wBitsPerSample = chunk.Word(14);
    f.cbSize = 0;
    return WaveError::None;
}

} // namespace

namespace wave {

WaveError ParseWaveFile(const BYTE* p, size_t n, WaveLayout* pLayout)
{
    if (n > kMaxFileSize)
        return WaveError::TooLarge;
    if (!p || n < 12)
        return WaveError::Truncated;
    CRiffCursor file(p, n);
    if (!file.Tag("RIFF"))
        return WaveError::NotRiff;
    DWORD riffSize = file.Dword(4);
    file.Skip(8);
    if (!file.Tag("WAVE"))
        return WaveError::NotWave;
    if (riffSize < 4 || riffSize > file.Remaining())
        return WaveError::Truncated;
    // Bytes after the RIFF form are not ours to read.
    CRiffCursor form = file.Sub(riffSize);
    form.Skip(4);

    bool haveFormat = false, haveData = false;
    WaveLayout layout{};
    while (form.Remaining() >= 8) {
        DWORD size = form.Dword(4);
        bool isFormat = form.Tag("fmt "), isData = form.Tag("data");
        form.Skip(8);
        if (size > form.Remaining())
            return WaveError::ChunkPastEnd;
        if (isFormat) {
            if (haveFormat)
                return WaveError::DuplicateFormat;
            WaveError e = ReadFormat(form.Sub(size), layout.format);
            if (e != WaveError::None)
                return e;
            haveFormat = true;
        } else if (isData) {
            if (haveData)
                return WaveError::DuplicateData;
            layout.nDataOffset = form.FileOffset();
            layout.dwDataSize = size;
            haveData = true;
        }
        // An odd-sized chunk is followed by a pad byte, which a last chunk
        // may lack.
        form.Skip(size_t(size) + (size & 1));
    }
    if (!haveFormat)
        return WaveError::NoFormat;
    const WAVEFORMATEX& f = layout.format;
    WaveError e = CheckPcmFormat(f.wFormatTag, f.nChannels, f.nSamplesPerSec, f.nBlockAlign, f.wBitsPerSample);
    if (e != WaveError::None)
        return e;
    if (!haveData)
        return WaveError::NoData;
    layout.dwDataSize -= layout.dwDataSize % f.nBlockAlign;
    if (pLayout)
        *pLayout = layout;
    return WaveError::None;
}

HWAVE ReadWaveFile(LPCSTR lpszPath, WaveError* pError)
{
    WaveError e = WaveError::ReadFailed;
    HGLOBAL hMem = nullptr;
    try {
        CFile file;
        if (lpszPath && file.Open(lpszPath, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary)) {
            ULONGLONG length = file.GetLength();
            if (length > kMaxFileSize) {
                e = WaveError::TooLarge;
            } else if ((hMem = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_SHARE, size_t(length)))) {
                CWaveLock lock(ToWave(hMem));
                size_t got = 0;
                while (got < length) {
                    UINT n = file.Read(lock.Bytes() + got, UINT(std::min<ULONGLONG>(length - got, 0x40000000)));
                    if (n == 0)
                        break;
                    got += n;
                }
                if (got == length && CheckWaveHeader(lock.Bytes(), DWORD(length), &e))
                    e = WaveError::None;
            }
        }
    } catch (const CFileException&) {
        e = WaveError::ReadFailed;
    }
    if (e != WaveError::None && hMem) {
        GlobalFree(hMem);
        hMem = nullptr;
    }
    if (pError)
        *pError = e;
    if (!hMem)
        return nullptr;
    // The image needs only its header and samples; extra chunks go.
    GlobalReAlloc(hMem, WAVETOP_SIZE + GetWaveDataSize(ToWave(hMem)), GMEM_MOVEABLE);
    return ToWave(hMem);
}

BOOL WriteWaveFile(LPCSTR lpszPath, HWAVE hWave)
{
    CWaveLock lock(hWave);
    if (CheckImage(lock.Bytes(), lock.Size()) != WaveError::None)
        return FALSE;
    WAVEFORMATEX format;
    GetWaveFormat(hWave, &format);
    WAVETOP top;
    InitWaveTop(&top, format, lock.Top()->dwDataSize);
    CFile file(lpszPath, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary);
    file.Write(&top, sizeof top);
    // Data sizes of images fit a DWORD; CFile writes at most a UINT at once.
    file.Write(lock.Samples(), top.dwDataSize);
    file.Close();
    return TRUE;
}

} // namespace wave

BOOL CheckWaveHeader(LPVOID lpImage, DWORD dwLength, wave::WaveError* pError)
{
    BYTE* p = static_cast<BYTE*>(lpImage);
    wave::WaveLayout layout;
    wave::WaveError e = wave::ParseWaveFile(p, p ? dwLength : 0, &layout);
    if (pError)
        *pError = e;
    if (e != wave::WaveError::None)
        return FALSE;
    // The file holds its RIFF header, a format chunk of at least 24 bytes and
    // the data chunk's 8 bytes besides the samples, so the image fits.
    std::memmove(p + WAVETOP_SIZE, p + layout.nDataOffset, layout.dwDataSize);
    WAVETOP top;
    wave::InitWaveTop(&top, layout.format, layout.dwDataSize);
    std::memcpy(p, &top, sizeof top);
    return TRUE;
}
