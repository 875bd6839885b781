// ".wav" files: RIFF/WAVE PCM read whole into an image, written as the
// 44-byte header and the samples.
//
// A file from outside is hostile input. The reader walks the RIFF chunks
// through a cursor that knows where the bytes end: every chunk size is
// checked against the bytes present before it is used, unknown chunks
// ("LIST", "fact", "cue "...) are skipped with their pad byte, and only PCM
// mono or stereo of 8 or 16 bits is taken.
#pragma once

#include <cstddef>

#include "midimgr/wave/waveimage.h"

namespace wave {

// Where a wave file keeps its format and samples.
struct WaveLayout {
    WAVEFORMATEX format; // extra size 0
    size_t nDataOffset; // of the first sample
    DWORD dwDataSize; // whole frames only: a partial last frame is dropped
};

// Finds the format and the samples of the wave file in p[0..n).
WaveError ParseWaveFile(const BYTE* p, size_t n, WaveLayout* pLayout);

// Reads a whole file into a new shareable image the caller owns; NULL with
// the cause in *pError (ReadFailed when the file cannot be opened or read
// whole). Threads: the UI thread, like every file operation.
HWAVE ReadWaveFile(LPCSTR lpszPath, WaveError* pError = nullptr);

// Writes the image as the 44-byte header and its samples. FALSE, with no file
// made, when the image fails its check; a file that cannot be created or
// written throws CFileException.
BOOL WriteWaveFile(LPCSTR lpszPath, HWAVE hWave);

} // namespace wave

// The MIDI manager's header check of a file read whole into lpImage: TRUE
// when the file is a wave file we take, after its bytes have been turned in
// place into an image (the 44-byte header, then the samples). The cause of a
// refusal goes to *pError; the bytes are then unchanged.
BOOL CheckWaveHeader(LPVOID lpImage, DWORD dwLength, wave::WaveError* pError = nullptr);
