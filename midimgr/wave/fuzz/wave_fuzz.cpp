// Fuzz target of the RIFF reader: any bytes are either refused, untouched,
// or turned into an image that passes its own check, reads again unchanged
// as a file, and takes every edit without leaving its block.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "midimgr/wave/waveedit.h"
#include "midimgr/wave/wavefile.h"

namespace {

void Require(bool ok)
{
    if (!ok)
        std::abort();
}

void FreeWave(HWAVE h) { GlobalFree(wave::ToGlobal(h)); }

// Edits an image made of these bytes, with frame ranges chosen by the input.
void Edit(const std::vector<BYTE>& image, const uint8_t* data, size_t size)
{
    HGLOBAL hMem = GlobalAlloc(GMEM_MOVEABLE, image.size());
    Require(hMem != nullptr);
    std::memcpy(GlobalLock(hMem), image.data(), image.size());
    GlobalUnlock(hMem);
    HWAVE w = wave::ToWave(hMem);
    DWORD frames = GetWaveFrameCount(w);
    if (frames > 0) {
        DWORD a = (size > 0 ? data[size - 1] : 0) % frames;
        DWORD b = a + (size > 1 ? data[size - 2] : 0) % (frames - a);
        if (HWAVE louder = ScaleWaveVolume(w, 0, WORD(size > 2 ? data[size - 3] * 3 : 120)))
            FreeWave(louder);
        if (HWAVE part = CopyWaveFrames(w, a, b)) {
            Require(GetWaveFrameCount(part) == b - a + 1);
            FreeWave(part);
        }
        Require(DeleteWaveFrames(w, a, b));
        DWORD left = GetWaveFrameCount(w);
        Require(left == frames - (b - a + 1));
        if (left > 0)
            Require(KeepWaveFrames(w, left / 3, left - 1 - left / 3));
    }
    GlobalFree(hMem);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<BYTE> input(data, data + size);
    std::vector<BYTE> bytes = input;
    if (!CheckWaveHeader(bytes.data(), DWORD(size))) {
        Require(bytes == input); // a refusal changes nothing
        return 0;
    }
    Require(wave::CheckImage(bytes.data(), size) == wave::WaveError::None);
    WAVETOP top;
    std::memcpy(&top, bytes.data(), sizeof top);
    Require(top.dwDataSize % top.wBlockAlign == 0 && top.dwFileLen == top.dwDataSize + 36);
    std::vector<BYTE> image(bytes.begin(), bytes.begin() + WAVETOP_SIZE + top.dwDataSize);

    std::vector<BYTE> again = image;
    Require(CheckWaveHeader(again.data(), DWORD(again.size())) && again == image);
    Edit(image, data, size);
    return 0;
}
