// The music synthesizer: the music module's objects (DirectMusic), over
// FluidSynth.
//
// The module offers a list of ports; by default one output-class software
// synthesizer described "Microsoft Synthesizer". A port made from it is a
// FluidSynth synthesizer of 16 channels per channel group that plays into the
// sound output of plat/dsound.h while it is active. It plays only instruments
// downloaded to it from a collection: a collection is a SoundFont 2 or DLS
// file, loaded by the loader from its full path. Instruments are named by
// patch: program in bits 0..6, bank LSB in bits 8..14, bank MSB in bits
// 16..22 and bit 31 for a drum kit (a SoundFont's bank 128). A channel whose
// bank and program name no downloaded instrument plays nothing; channel 10
// plays drum kits.
//
// Messages are packed into a music buffer and handed to the port, which plays
// them when it takes the buffer (the time stamps are not waited for).
//
// Threads: every function and method may be called from any thread; each
// object serialises its own calls. Descriptions and file paths are CP932.
#pragma once

#include <string>
#include <vector>

#include "plat/dsound.h"
#include "plat/unknwn.h"

using REFERENCE_TIME = LONGLONG; // 100 ns units

inline constexpr HRESULT DMUS_S_PARTIALLOAD = HRESULT(0x08781091u);
inline constexpr HRESULT DMUS_E_NOT_FOUND = HRESULT(0x88781161u);
inline constexpr HRESULT DMUS_E_INVALIDPATCH = HRESULT(0x88781113u);
inline constexpr HRESULT DMUS_E_BUFFER_FULL = HRESULT(0x88780133u);
inline constexpr HRESULT DMUS_E_SYNTHINACTIVE = HRESULT(0x88780192u);
inline constexpr HRESULT DMUS_E_ALREADY_ACTIVE = HRESULT(0x88780199u);
inline constexpr HRESULT DMUS_E_NOTADLSCOL = HRESULT(0x8878010Du);
inline constexpr HRESULT DMUS_E_LOADER_FAILEDOPEN = HRESULT(0x88781181u);
inline constexpr HRESULT DMUS_E_DRIVER_FAILED = HRESULT(0x88780101u);
inline constexpr HRESULT DMUS_E_NOT_INIT = HRESULT(0x88780198u);

inline constexpr DWORD DMUS_PC_INPUTCLASS = 0;
inline constexpr DWORD DMUS_PC_OUTPUTCLASS = 1;

inline constexpr DWORD DMUS_PC_DLS = 0x00000001;
inline constexpr DWORD DMUS_PC_EXTERNAL = 0x00000002;
inline constexpr DWORD DMUS_PC_SOFTWARESYNTH = 0x00000004;
inline constexpr DWORD DMUS_PC_GSINHARDWARE = 0x00000020;
inline constexpr DWORD DMUS_PC_DIRECTSOUND = 0x00000080;
inline constexpr DWORD DMUS_PC_DLS2 = 0x00000200;

inline constexpr DWORD DMUS_PORT_WINMM_DRIVER = 0;
inline constexpr DWORD DMUS_PORT_USER_MODE_SYNTH = 1;

inline constexpr int DMUS_MAX_DESCRIPTION = 128;

// A port as the module lists it.
struct DMUS_PORTCAPS {
    DWORD dwSize; // sizeof(DMUS_PORTCAPS)
    DWORD dwFlags; // DMUS_PC_...
    GUID guidPort;
    DWORD dwClass; // DMUS_PC_INPUTCLASS or DMUS_PC_OUTPUTCLASS
    DWORD dwType; // DMUS_PORT_...
    DWORD dwMemorySize;
    DWORD dwMaxChannelGroups;
    DWORD dwMaxVoices;
    DWORD dwMaxAudioChannels;
    DWORD dwEffectFlags;
    CHAR szDescription[DMUS_MAX_DESCRIPTION]; // CP932, terminated
};
using LPDMUS_PORTCAPS = DMUS_PORTCAPS*;

inline constexpr DWORD DMUS_PORTPARAMS_VOICES = 0x00000001;
inline constexpr DWORD DMUS_PORTPARAMS_CHANNELGROUPS = 0x00000002;
inline constexpr DWORD DMUS_PORTPARAMS_AUDIOCHANNELS = 0x00000004;
inline constexpr DWORD DMUS_PORTPARAMS_SAMPLERATE = 0x00000008;
inline constexpr DWORD DMUS_PORTPARAMS_EFFECTS = 0x00000020;
inline constexpr DWORD DMUS_EFFECT_NONE = 0;

// What a new port should be; fields count only when dwValidParams names them.
struct DMUS_PORTPARAMS {
    DWORD dwSize; // sizeof(DMUS_PORTPARAMS)
    DWORD dwValidParams;
    DWORD dwVoices; // default 256
    DWORD dwChannelGroups; // 1 (the only one offered)
    DWORD dwAudioChannels;
    DWORD dwSampleRate; // the sound output's rate is used
    DWORD dwEffectFlags;
    BOOL fShare;
};
using LPDMUS_PORTPARAMS = DMUS_PORTPARAMS*;

// A music buffer: guidBufferFormat GUID_NULL (the default format), cbBuffer
// bytes; each structured event takes 24 of them.
struct DMUS_BUFFERDESC {
    DWORD dwSize; // sizeof(DMUS_BUFFERDESC)
    DWORD dwFlags;
    GUID guidBufferFormat;
    DWORD cbBuffer;
};
using LPDMUS_BUFFERDESC = DMUS_BUFFERDESC*;

struct DMUS_NOTERANGE {
    DWORD dwLowNote;
    DWORD dwHighNote;
};
using LPDMUS_NOTERANGE = DMUS_NOTERANGE*;

inline constexpr DWORD DMUS_PATCH_DRUM = 0x80000000u;

// A property of a port (kernel-streaming style).
struct KSPROPERTY {
    GUID Set;
    ULONG Id;
    ULONG Flags;
};
inline constexpr ULONG KSPROPERTY_TYPE_GET = 0x00000001;
inline constexpr ULONG KSPROPERTY_TYPE_SET = 0x00000002;

// The port's write latency in milliseconds (item 0, a DWORD): how far ahead
// of the clock its output is mixed.
inline constexpr GUID GUID_DMUS_PROP_WriteLatency = {0x7A1E0100, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};

// A clock in 100 ns units on the platform clock.
struct IReferenceClock : IUnknown {
    virtual HRESULT GetTime(REFERENCE_TIME* pTime) = 0;
};

struct IDirectMusicBuffer : IUnknown {
    // Empties the buffer.
    virtual HRESULT Flush() = 0;
    // Adds a short message for the channel group; DMUS_E_BUFFER_FULL when
    // it does not fit.
    virtual HRESULT PackStructured(REFERENCE_TIME rt, DWORD dwChannelGroup, DWORD dwChannelMessage) = 0;
    virtual HRESULT GetUsedBytes(LPDWORD pcb) = 0;
};

struct IDirectMusicInstrument : IUnknown {
    virtual HRESULT GetPatch(DWORD* pdwPatch) = 0;
};

// An instrument as a port holds it until unloaded.
struct IDirectMusicDownloadedInstrument : IUnknown {};

struct IDirectMusicCollection : IUnknown {
    virtual HRESULT GetInstrument(DWORD dwPatch, IDirectMusicInstrument** ppInstrument) = 0;
    // S_FALSE past the last instrument; pwszName (CP932) may be NULL.
    virtual HRESULT EnumInstrument(DWORD dwIndex, DWORD* pdwPatch, LPSTR pszName, DWORD dwNameLen) = 0;
};

struct IKsControl : IUnknown {
    virtual HRESULT KsProperty(KSPROPERTY* pProperty, ULONG ulPropertyLength, LPVOID pPropertyData,
                               ULONG ulDataLength, ULONG* pBytesReturned) = 0;
};

// A port also answers IID_IKsControl.
struct IDirectMusicPort : IUnknown {
    virtual HRESULT PlayBuffer(IDirectMusicBuffer* pBuffer) = 0;
    // The whole instrument over the note range (an array of dwNumNoteRanges
    // ranges; NULL and 0 for every note).
    virtual HRESULT DownloadInstrument(IDirectMusicInstrument* pInstrument,
                                       IDirectMusicDownloadedInstrument** ppDownloadedInstrument,
                                       DMUS_NOTERANGE* pNoteRanges, DWORD dwNumNoteRanges) = 0;
    virtual HRESULT UnloadInstrument(IDirectMusicDownloadedInstrument* pDownloadedInstrument) = 0;
    virtual HRESULT GetLatencyClock(IReferenceClock** ppClock) = 0;
    virtual HRESULT GetCaps(LPDMUS_PORTCAPS pPortCaps) = 0;
    // An active port plays into the sound output; DMUS_E_DRIVER_FAILED when
    // the output cannot be opened.
    virtual HRESULT Activate(BOOL fActive) = 0;
};

struct IDirectMusic : IUnknown {
    // S_FALSE past the last port.
    virtual HRESULT EnumPort(DWORD dwIndex, LPDMUS_PORTCAPS pPortCaps) = 0;
    virtual HRESULT CreateMusicBuffer(LPDMUS_BUFFERDESC pBufferDesc, IDirectMusicBuffer** ppBuffer,
                                      LPUNKNOWN pUnkOuter) = 0;
    // Output-class software synthesizers only.
    virtual HRESULT CreatePort(REFCLSID rclsidPort, LPDMUS_PORTPARAMS pPortParams, IDirectMusicPort** ppPort,
                               LPUNKNOWN pUnkOuter) = 0;
    // Ports always play into the one sound output; the object is kept only.
    virtual HRESULT SetDirectSound(LPDIRECTSOUND pDirectSound, HWND hWnd) = 0;
};

struct IDirectMusicLoader : IUnknown {
    // rguidClassID CLSID_DirectMusicCollection, iidInterfaceID
    // IID_IDirectMusicCollection; pszFilePath a full path (CP932).
    virtual HRESULT LoadObjectFromFile(REFGUID rguidClassID, REFIID iidInterfaceID, LPCSTR pszFilePath,
                                       void** ppObject) = 0;
};

inline constexpr CLSID CLSID_DirectMusicCollection = {0x7A1E0101, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};
inline constexpr IID IID_IDirectMusicCollection = {0x7A1E0102, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};
inline constexpr IID IID_IKsControl = {0x7A1E0103, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};

// The music module's two classes (made by class id on the platform).
HRESULT DirectMusicCreate(IDirectMusic** ppDirectMusic);
HRESULT DirectMusicLoaderCreate(IDirectMusicLoader** ppLoader);

namespace plat {
// The machine's General MIDI collection (a CP932 path): the GM SoundFont
// Debian installs; empty when there is none.
std::string DefaultMusicCollection();
} // namespace plat

namespace plat::test {

// The ports the module lists (copied; dwSize filled in), until the next test.
void SetDirectMusicPorts(const std::vector<DMUS_PORTCAPS>& ports);
// The default list: one output-class software synthesizer described
// "Microsoft Synthesizer".
std::vector<DMUS_PORTCAPS> DefaultDirectMusicPorts();
// The patches downloaded to ports that exist now, in download order.
std::vector<DWORD> DownloadedPatches();
// Short messages ports have played, in order (kept until the next test).
std::vector<DWORD> PlayedMusicMessages();

} // namespace plat::test
