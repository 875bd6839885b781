#include "midimgr/wave/waveedit.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

constexpr DWORD kFadeFrames = 20;
constexpr DWORD kBlendFrames = 10;

// An image locked for one edit, with the whole frames that lie inside both
// the header's data size and the block.
class CFrames {
public:
    explicit CFrames(HWAVE hWave) : m_lock(hWave)
    {
        LPWAVETOP top = m_lock.Top();
        if (!top || top->wBlockAlign == 0 || top->dwDataSize > m_lock.Size() - WAVETOP_SIZE)
            return;
        m_pTop = top;
        m_dwCount = top->dwDataSize / top->wBlockAlign;
    }

    bool Valid() const { return m_pTop != nullptr; }
    bool InRange(DWORD first, DWORD last) const { return m_pTop && first <= last && last < m_dwCount; }
    LPWAVETOP Top() const { return m_pTop; }
    DWORD Count() const { return m_dwCount; }
    WORD Align() const { return m_pTop->wBlockAlign; }
    WORD Channels() const { return m_pTop->wChannels; }
    BYTE* Frame(DWORD i) const { return m_lock.Samples() + size_t(i) * m_pTop->wBlockAlign; }

    // The header after the samples shrank to dwDataSize bytes.
    void SetDataSize(DWORD dwDataSize)
    {
        m_pTop->dwDataSize = dwDataSize;
        m_pTop->dwFileLen = dwDataSize + 36;
    }

private:
    wave::CWaveLock m_lock;
    LPWAVETOP m_pTop = nullptr;
    DWORD m_dwCount = 0;
};

// Bytes per sample of a frame layout: 1 or 2, or 0 for one we do not edit.
int SampleBytes(WORD wBlockAlign, WORD wChannels)
{
    if (wChannels == 0)
        return 0;
    if (wBlockAlign == wChannels)
        return 1;
    if (wBlockAlign == 2 * wChannels)
        return 2;
    return 0;
}

int LoadSample(const BYTE* p, int width)
{
    if (width == 1)
        return int(*p) - 128;
    int16_t s;
    std::memcpy(&s, p, 2);
    return s;
}

// Stores a sample, clipped to its range.
void StoreSample(BYTE* p, int width, long long s)
{
    if (width == 1) {
        *p = BYTE(std::clamp(s, -128LL, 127LL) + 128);
        return;
    }
    int16_t v = int16_t(std::clamp(s, -32768LL, 32767LL));
    std::memcpy(p, &v, 2);
}

// Every sample of the frame times g / full, truncated toward zero.
void ScaleFrame(BYTE* pFrame, WORD wChannels, int width, int g, int full)
{
    for (WORD c = 0; c < wChannels; c++) {
        BYTE* p = pFrame + c * width;
        StoreSample(p, width, LoadSample(p, width) * g / full);
    }
}

// pDest += pSource, sample by sample. The fades before a blend keep the two
// gains below 1 together, so the sums stay in range; they clip if not.
void AddFrame(BYTE* pDest, const BYTE* pSource, WORD wChannels, int width)
{
    for (WORD c = 0; c < wChannels; c++)
        StoreSample(pDest + c * width, width,
                    LoadSample(pDest + c * width, width) + LoadSample(pSource + c * width, width));
}

// step -1 fades out backwards, +1 fades in forwards.
void Fade(BYTE* pFrom, DWORD dwAvailable, WORD wBlockAlign, WORD wChannels, int step)
{
    int width = SampleBytes(wBlockAlign, wChannels);
    if (!pFrom || width == 0)
        return;
    DWORD m = std::min(dwAvailable, kFadeFrames);
    int full = wBlockAlign == 1 ? 127 : 32767;
    for (DWORD k = 0; k < m; k++) {
        int g = int(DWORD(full) * k / m);
        ScaleFrame(pFrom + std::ptrdiff_t(step) * std::ptrdiff_t(k) * wBlockAlign, wChannels, width, g, full);
    }
}

// A cut of frames a..b with material on both sides: what lies just inside
// the removed range fades in under the end of what comes before the cut and
// fades out under the start of what follows it.
void BlendWaveCut(const CFrames& img, DWORD a, DWORD b)
{
    // min(2a, 20, 2 after, b - a + 1) / 2, without doubling large counts.
    DWORD after = img.Count() - b - 1;
    DWORD c = std::min({a, kBlendFrames, after, (b - a + 1) / 2});
    WORD align = img.Align(), channels = img.Channels();
    FadeOutFrames(img.Frame(a - 1 + c), a + c, align, channels);
    FadeInFrames(img.Frame(b + 1 - c), after + c, align, channels);
    int width = SampleBytes(align, channels);
    if (width == 0)
        return;
    for (DWORD k = 0; k < c; k++) {
        AddFrame(img.Frame(a - 1 - k), img.Frame(b - k), channels, width);
        AddFrame(img.Frame(b + 1 + k), img.Frame(a + k), channels, width);
    }
}

bool SameFormat(const WAVETOP& x, const WAVETOP& y)
{
    return x.wEncodingTag == WAVE_FORMAT_PCM && y.wEncodingTag == WAVE_FORMAT_PCM && x.wChannels == y.wChannels &&
           x.dwSamplingRate == y.dwSamplingRate && x.dwBytesPerSecond == y.dwBytesPerSecond &&
           x.wBlockAlign == y.wBlockAlign && x.wBitsPerSample == y.wBitsPerSample;
}

} // namespace

void FadeOutFrames(BYTE* pLast, DWORD dwAvailable, WORD wBlockAlign, WORD wChannels)
{
    Fade(pLast, dwAvailable, wBlockAlign, wChannels, -1);
}

void FadeInFrames(BYTE* pFirst, DWORD dwAvailable, WORD wBlockAlign, WORD wChannels)
{
    Fade(pFirst, dwAvailable, wBlockAlign, wChannels, +1);
}

DWORD GetWaveFrameCount(HWAVE hWave) { return CFrames(hWave).Count(); }

BOOL DeleteWaveFrames(HWAVE hWave, DWORD dwFirst, DWORD dwLast)
{
    CFrames img(hWave);
    if (!img.InRange(dwFirst, dwLast))
        return FALSE;
    DWORD a = dwFirst, b = dwLast;
    DWORD after = img.Count() - b - 1;
    WORD align = img.Align(), channels = img.Channels();
    if (a == 0)
        FadeInFrames(img.Frame(b + 1), after, align, channels);
    else if (after == 0)
        FadeOutFrames(img.Frame(a - 1), a, align, channels);
    else
        BlendWaveCut(img, a, b);
    // Bytes of a partial frame at the end move along with the frames.
    DWORD tail = img.Top()->dwDataSize - (b + 1) * align;
    std::memmove(img.Frame(a), img.Frame(b + 1), tail);
    img.SetDataSize(img.Top()->dwDataSize - (b - a + 1) * align);
    return TRUE;
}

BOOL KeepWaveFrames(HWAVE hWave, DWORD dwFirst, DWORD dwLast)
{
    CFrames img(hWave);
    if (!img.InRange(dwFirst, dwLast))
        return FALSE;
    DWORD kept = dwLast - dwFirst + 1;
    WORD align = img.Align(), channels = img.Channels();
    FadeInFrames(img.Frame(dwFirst), kept, align, channels);
    FadeOutFrames(img.Frame(dwLast), kept, align, channels);
    std::memmove(img.Frame(0), img.Frame(dwFirst), size_t(kept) * align);
    img.SetDataSize(kept * align);
    return TRUE;
}

HWAVE ScaleWaveVolume(HWAVE hWave, int nKind, WORD wLevel)
{
    if (nKind != 0 || !CFrames(hWave).Valid())
        return nullptr;
    HWAVE hScaled = CopyWaveImage(hWave);
    if (!hScaled)
        return nullptr;
    CFrames img(hScaled);
    const WAVETOP& top = *img.Top();
    int code = top.wBitsPerSample + 256 * top.wChannels;
    bool known = code == 264 || code == 272 || code == 520 || code == 528;
    int width = top.wBitsPerSample / 8;
    if (!known || top.wBlockAlign != top.wChannels * width)
        return hScaled;
    size_t samples = size_t(img.Count()) * top.wChannels;
    BYTE* p = img.Frame(0);
    for (size_t i = 0; i < samples; i++, p += width)
        StoreSample(p, width, (long long)LoadSample(p, width) * wLevel / 100);
    return hScaled;
}

HWAVE CopyWaveFrames(HWAVE hWave, DWORD dwFirst, DWORD dwLast)
{
    WAVEFORMATEX format;
    if (!CFrames(hWave).InRange(dwFirst, dwLast) || !GetWaveFormat(hWave, &format))
        return nullptr;
    HWAVE hCopy = CreateWaveImage(&format, dwLast - dwFirst + 1);
    if (!hCopy)
        return nullptr;
    if (!CopyFramesBetweenImages(hCopy, 0, dwLast - dwFirst, hWave, dwFirst, dwLast)) {
        GlobalFree(wave::ToGlobal(hCopy));
        return nullptr;
    }
    return hCopy;
}

BOOL CopyFramesBetweenImages(HWAVE hDest, DWORD dwFirst, DWORD dwLast, HWAVE hSource, DWORD dwSourceFirst,
                             DWORD dwSourceLast)
{
    CFrames dest(hDest);
    CFrames source(hSource);
    if (!dest.Valid() || !source.Valid() || !SameFormat(*dest.Top(), *source.Top()))
        return FALSE;
    if (!dest.InRange(dwFirst, dwLast) || !source.InRange(dwSourceFirst, dwSourceLast) ||
        dwLast - dwFirst != dwSourceLast - dwSourceFirst)
        return FALSE;
    // One image may be both: the ranges may overlap.
    std::memmove(dest.Frame(dwFirst), source.Frame(dwSourceFirst), size_t(dwLast - dwFirst + 1) * dest.Align());
    return TRUE;
}
