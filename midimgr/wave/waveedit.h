// Editing wave images in place: frame counts, cuts with fades, volume and
// frame copies. Frames are numbered from 0; a frame is wBlockAlign bytes, one
// sample per channel.
//
// Every operation checks its image first (a header inside the block, a block
// align above 0, the samples inside the block) and its frame ranges
// (first <= last < frame count); a failed check gives FALSE, NULL or 0 and
// leaves the image as it was. Samples are faded and scaled only in the
// formats of the system (PCM, 8 or 16 bits, mono or stereo); cuts of other
// formats move the bytes without fades.
#pragma once

#include "midimgr/wave/waveimage.h"

// dwDataSize / wBlockAlign; 0 for NULL or an image that fails its check.
DWORD GetWaveFrameCount(HWAVE hWave);

// Removes frames first..last in place. The cut is softened: a cut at the
// start fades in what follows, a cut at the end fades out what stays before
// it, and a cut in the middle blends up to 10 frames of the removed material
// under each side of the join.
BOOL DeleteWaveFrames(HWAVE hWave, DWORD dwFirst, DWORD dwLast);
// Keeps only frames first..last in place, faded in and out, moved to the
// start.
BOOL KeepWaveFrames(HWAVE hWave, DWORD dwFirst, DWORD dwLast);

// A new image (a copy of the argument) with every sample scaled. Kind 0
// takes the level in percent; each sample becomes s * level / 100, clipped
// to its range. Other kinds give NULL, as do a failed check and failing
// memory. Formats other than 8 or 16 bits, mono or stereo, stay unchanged.
HWAVE ScaleWaveVolume(HWAVE hWave, int nKind, WORD wLevel);

// A new image of the same format holding frames first..last.
HWAVE CopyWaveFrames(HWAVE hWave, DWORD dwFirst, DWORD dwLast);
// Copies source frames into destination frames first..last. FALSE, with
// nothing copied, when either image is not PCM, the formats differ, a range
// is reversed or lies beyond its image, or the two ranges differ in length.
BOOL CopyFramesBetweenImages(HWAVE hDest, DWORD dwFirst, DWORD dwLast, HWAVE hSource, DWORD dwSourceFirst,
                             DWORD dwSourceLast);

// Fades over min(available, 20) frames. FadeOutFrames goes backwards from
// pLast, which becomes silent: the frame k places before it is multiplied by
// k / m. FadeInFrames is its mirror, forwards from pFirst. The sample width
// is wBlockAlign / wChannels; widths other than 1 and 2 bytes are left alone.
void FadeOutFrames(BYTE* pLast, DWORD dwAvailable, WORD wBlockAlign, WORD wChannels);
void FadeInFrames(BYTE* pFirst, DWORD dwAvailable, WORD wBlockAlign, WORD wChannels);
