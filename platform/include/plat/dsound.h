// Sound buffers and sound capture: the sound module's objects (DirectSound).
//
// Output: one process-wide stream mixes every playing secondary buffer and
// every active software-synthesizer port (plat/dmusic.h). It goes to the
// machine's audio output (the sound server or ALSA) where there is one;
// otherwise, or with audio=file, into a 16-bit stereo WAV file rendered on the
// platform clock's time line, so that sounds started on the test clock land
// at their test-clock times. The stream is open while a DirectSound object or
// an active port exists; each opening starts the file anew.
//
// Capture: ALSA capture where the machine has a sound device; otherwise the
// file device (the samples of a WAV file, converted to the buffer's format)
// or the null device (silence). The file and null devices capture on the
// platform clock's time line.
//
// midi.ini:  [directx]  audio=auto|file|<FluidSynth driver>  rate=44100
//                       wav=FILE (default: directx.wav in the platform root)
//                       capture=auto|alsa|file|null  capture_file=FILE
// auto capture: ALSA when /dev/snd exists, else the file device when
// capture_file is set, else the null device.
//
// Threads: every function and method may be called from any thread; they
// share the output's one lock. Objects are reference-counted (plat/unknwn.h).
#pragma once

#include "plat/mmreg.h"
#include "plat/unknwn.h"

inline constexpr HRESULT DS_OK = S_OK;
inline constexpr HRESULT DSERR_ALLOCATED = HRESULT(0x8878000Au);
inline constexpr HRESULT DSERR_INVALIDCALL = HRESULT(0x88780032u);
inline constexpr HRESULT DSERR_PRIOLEVELNEEDED = HRESULT(0x88780046u);
inline constexpr HRESULT DSERR_BADFORMAT = HRESULT(0x88780064u);
inline constexpr HRESULT DSERR_NODRIVER = HRESULT(0x88780078u);
inline constexpr HRESULT DSERR_BUFFERLOST = HRESULT(0x88780096u);
inline constexpr HRESULT DSERR_INVALIDPARAM = E_INVALIDARG;
inline constexpr HRESULT DSERR_OUTOFMEMORY = E_OUTOFMEMORY;

// Cooperative levels.
inline constexpr DWORD DSSCL_NORMAL = 1;
inline constexpr DWORD DSSCL_PRIORITY = 2;
inline constexpr DWORD DSSCL_EXCLUSIVE = 3;

// Buffer description flags.
inline constexpr DWORD DSBCAPS_PRIMARYBUFFER = 0x00000001;
inline constexpr DWORD DSBCAPS_STATIC = 0x00000002;
inline constexpr DWORD DSBCAPS_LOCSOFTWARE = 0x00000008;
inline constexpr DWORD DSBCAPS_GLOBALFOCUS = 0x00008000;

inline constexpr DWORD DSBSIZE_MIN = 4;
inline constexpr DWORD DSBSIZE_MAX = 0x0FFFFFFF;

inline constexpr DWORD DSBPLAY_LOOPING = 0x00000001;
inline constexpr DWORD DSBSTATUS_PLAYING = 0x00000001;
inline constexpr DWORD DSBSTATUS_BUFFERLOST = 0x00000002;
inline constexpr DWORD DSBSTATUS_LOOPING = 0x00000004;
inline constexpr DWORD DSBLOCK_ENTIREBUFFER = 0x00000002;

inline constexpr DWORD DSCBSTART_LOOPING = 0x00000001;
inline constexpr DWORD DSCBSTATUS_CAPTURING = 0x00000001;
inline constexpr DWORD DSCBSTATUS_LOOPING = 0x00000002;
inline constexpr DWORD DSCBLOCK_ENTIREBUFFER = 0x00000001;

// A buffer's description. dwSize is sizeof(DSBUFFERDESC) (the record holds a
// native pointer). A primary buffer has no size and no format; a secondary
// buffer holds dwBufferBytes (DSBSIZE_MIN..DSBSIZE_MAX) of PCM in *lpwfxFormat
// (mono or stereo, 8 or 16 bits, block align channels * bits / 8).
struct DSBUFFERDESC {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwReserved;
    LPWAVEFORMATEX lpwfxFormat;
    GUID guid3DAlgorithm;
};
using LPDSBUFFERDESC = DSBUFFERDESC*;
using LPCDSBUFFERDESC = const DSBUFFERDESC*;

// A capture buffer's description: dwBufferBytes of PCM in *lpwfxFormat (as
// above); dwSize is sizeof(DSCBUFFERDESC).
struct DSCBUFFERDESC {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwReserved;
    LPWAVEFORMATEX lpwfxFormat;
};
using LPCDSCBUFFERDESC = const DSCBUFFERDESC*;

// A buffer. Its samples are the caller's to fill through Lock and Unlock; a
// duplicate shares them but has its own position and state. A buffer that is
// not looping stops at its end with its position back at 0; Stop keeps the
// position. A lost buffer (its memory taken by the system) refuses Lock and
// Play until Restore succeeds, and must then be filled again.
struct IDirectSoundBuffer : IUnknown {
    virtual HRESULT GetStatus(LPDWORD pdwStatus) = 0;
    // pdwPlay and pdwWrite may be NULL; both answer the byte position.
    virtual HRESULT GetCurrentPosition(LPDWORD pdwCurrentPlayCursor, LPDWORD pdwCurrentWriteCursor) = 0;
    virtual HRESULT GetFormat(LPWAVEFORMATEX pwfxFormat, DWORD dwSizeAllocated, LPDWORD pdwSizeWritten) = 0;
    // Primary buffers only, and only at DSSCL_PRIORITY or above.
    virtual HRESULT SetFormat(LPCWAVEFORMATEX pcfxFormat) = 0;
    // dwBytes from dwOffset, in two parts when the range wraps past the end
    // (the second part NULL/0 otherwise; ppvAudioPtr2 may be NULL when it
    // does not wrap). DSBLOCK_ENTIREBUFFER takes the whole buffer.
    virtual HRESULT Lock(DWORD dwOffset, DWORD dwBytes, LPVOID* ppvAudioPtr1, LPDWORD pdwAudioBytes1,
                         LPVOID* ppvAudioPtr2, LPDWORD pdwAudioBytes2, DWORD dwFlags) = 0;
    virtual HRESULT Unlock(LPVOID pvAudioPtr1, DWORD dwAudioBytes1, LPVOID pvAudioPtr2, DWORD dwAudioBytes2) = 0;
    virtual HRESULT Play(DWORD dwReserved1, DWORD dwPriority, DWORD dwFlags) = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT SetCurrentPosition(DWORD dwNewPosition) = 0;
    // DS_OK once the buffer is usable again; DSERR_BUFFERLOST while the
    // system keeps its memory.
    virtual HRESULT Restore() = 0;
};
using LPDIRECTSOUNDBUFFER = IDirectSoundBuffer*;

struct IDirectSound : IUnknown {
    virtual HRESULT CreateSoundBuffer(LPCDSBUFFERDESC pcDSBufferDesc, LPDIRECTSOUNDBUFFER* ppDSBuffer,
                                      LPUNKNOWN pUnkOuter) = 0;
    virtual HRESULT DuplicateSoundBuffer(LPDIRECTSOUNDBUFFER pDSBufferOriginal,
                                         LPDIRECTSOUNDBUFFER* ppDSBufferDuplicate) = 0;
    // hwnd must be a window.
    virtual HRESULT SetCooperativeLevel(HWND hwnd, DWORD dwLevel) = 0;
};
using LPDIRECTSOUND = IDirectSound*;

// A capture buffer: Start fills it from the capture device from the start;
// without DSCBSTART_LOOPING capturing ends by itself when it is full.
struct IDirectSoundCaptureBuffer : IUnknown {
    virtual HRESULT GetStatus(LPDWORD pdwStatus) = 0;
    virtual HRESULT GetCurrentPosition(LPDWORD pdwCapturePosition, LPDWORD pdwReadPosition) = 0;
    virtual HRESULT GetFormat(LPWAVEFORMATEX pwfxFormat, DWORD dwSizeAllocated, LPDWORD pdwSizeWritten) = 0;
    virtual HRESULT Start(DWORD dwFlags) = 0;
    virtual HRESULT Stop() = 0;
    // As IDirectSoundBuffer::Lock (DSCBLOCK_ENTIREBUFFER takes the whole buffer).
    virtual HRESULT Lock(DWORD dwOffset, DWORD dwBytes, LPVOID* ppvAudioPtr1, LPDWORD pdwAudioBytes1,
                         LPVOID* ppvAudioPtr2, LPDWORD pdwAudioBytes2, DWORD dwFlags) = 0;
    virtual HRESULT Unlock(LPVOID pvAudioPtr1, DWORD dwAudioBytes1, LPVOID pvAudioPtr2, DWORD dwAudioBytes2) = 0;
};
using LPDIRECTSOUNDCAPTUREBUFFER = IDirectSoundCaptureBuffer*;

struct IDirectSoundCapture : IUnknown {
    virtual HRESULT CreateCaptureBuffer(LPCDSCBUFFERDESC pcDSCBufferDesc, LPDIRECTSOUNDCAPTUREBUFFER* ppDSCBuffer,
                                        LPUNKNOWN pUnkOuter) = 0;
};
using LPDIRECTSOUNDCAPTURE = IDirectSoundCapture*;

// Device enumeration: lpGuid NULL is the default device.
using LPDSENUMCALLBACK = BOOL (*)(LPGUID lpGuid, LPCSTR lpcstrDescription, LPCSTR lpcstrModule, LPVOID lpContext);

// The default device only: pcGuidDevice must be NULL. DSERR_NODRIVER when the
// output (or capture device) cannot be opened.
HRESULT DirectSoundCreate(LPCGUID pcGuidDevice, LPDIRECTSOUND* ppDS, LPUNKNOWN pUnkOuter);
HRESULT DirectSoundEnumerate(LPDSENUMCALLBACK pDSEnumCallback, LPVOID pContext);
HRESULT DirectSoundCaptureCreate(LPCGUID pcGuidDevice, LPDIRECTSOUNDCAPTURE* ppDSC, LPUNKNOWN pUnkOuter);
HRESULT DirectSoundCaptureEnumerate(LPDSENUMCALLBACK pDSEnumCallback, LPVOID pContext);

// The sound module and its four entry points, as a library of the platform
// offered them to whoever loaded it by name.
struct DSOUND_MODULE {
    decltype(&DirectSoundCreate) pfnDirectSoundCreate;
    decltype(&DirectSoundEnumerate) pfnDirectSoundEnumerate;
    decltype(&DirectSoundCaptureCreate) pfnDirectSoundCaptureCreate;
    decltype(&DirectSoundCaptureEnumerate) pfnDirectSoundCaptureEnumerate;
};

namespace plat {
// FALSE (all members NULL) when the machine has no sound module; a member is
// NULL for an entry point the module lacks.
BOOL LoadSoundModule(DSOUND_MODULE* pModule);
} // namespace plat

namespace plat::test {

// Faults of the sound and music modules (plat/dmusic.h); reset before every test.
struct DirectXFaults {
    bool noSoundModule = false;       // LoadSoundModule fails
    bool noDirectSoundCreate = false; // the module lacks "DirectSoundCreate"
    bool noCaptureCreate = false;     // the module lacks "DirectSoundCaptureCreate"
    bool failDirectMusic = false;     // DirectMusicCreate fails
    bool failLoader = false;          // DirectMusicLoaderCreate fails
    int restoreFailures = 0;          // Restore of a lost buffer answers DSERR_BUFFERLOST this often first
};
void SetDirectXFaults(const DirectXFaults& faults);

// Every secondary buffer is lost; what it held is gone.
void LoseSoundBuffers();
// The sound device goes away (TRUE) or comes back: while it is gone buffers
// are lost and cannot be restored, nothing new is created, capture buffers
// fail and ports refuse to play.
void SetSoundDeviceVanished(bool bVanished);
// The secondary buffers playing now (of the file output: at the platform
// clock's now).
int PlayingSoundBuffers();
// File output: renders up to the platform clock's now and writes the header,
// so the file can be read while the output stays open.
void FlushSoundOutput();

} // namespace plat::test
