/*
 * Plays MIDI messages through a DirectMusic port and wave images through DirectSound, and records
 * wave images through DirectSound capture. Init makes the objects, SetDSInit gives the sound host
 * its window and opens the capture device, and Open makes the port and downloads the instruments
 * that MidiOut plays. With a delay set, WaveMidiOut and WaveOneShot only queue a due time, and
 * OnTimer starts the sounds. m_portMutex guards the music objects; m_mutex guards the note sounds,
 * the one-shot, both queues and the delay. The recording members are under neither, so the
 * recording calls belong on one thread.
 */
#include "dxback/sondixapp.h"

#include <algorithm>
#include <cstring>

#include "dxback/sondix.h"
#include "dxback/timerdlg.h"
#include "midimgr/wave/waveimage.h"
#include "plat/encoding.h"
#include "plat/module.h"
#include "plat/registry.h"
#include "plat/time.h"

namespace sdx {
namespace {

// Init and Open compare this with the port's whole description, so a longer name that merely
// begins with it does not match.
constexpr const char* kSynthName = "Microsoft Synthesizer";
constexpr const char* kOwnCollection = "quibdata.dls";
// Room for the one short message that MidiOut packs before it plays and flushes the buffer.
constexpr DWORD kMusicBufferBytes = 32;
constexpr DWORD kOwnSetVoices = 64;
// Bits 8..30 of a patch: the bank. Bank 0 holds the GM instruments and, with
// bit 31, the GM drum kits.
constexpr DWORD kBankBits = 0x7FFFFF00u;
// The level note sounds are played at (not applied, as for one-shots).
constexpr int kNoteLevel = 127;

// Clearing the pointer lets the teardown paths run twice, and lets later null tests see that the
// object is gone.
template <class T>
void ReleaseInterface(T*& p)
{
    if (p)
        p->Release();
    p = nullptr;
}

// A due time has come (the tick count wraps after 49.7 days).
bool Due(DWORD dwNow, DWORD dwDue) { return LONG(dwNow - dwDue) >= 0; }

// The folder of this library's file (CP932), with a separator at the end.
std::string OwnFolder()
{
    HMODULE self = nullptr;
    // The address of a function in this library finds the library's own module rather than the
    // program's. The reference count is left alone, so there is nothing to free afterwards.
    if (!GetModuleHandleEx(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCSTR>(&OwnFolder), &self))
        return std::string();
    char path[4096];
    DWORD n = GetModuleFileName(self, path, sizeof path);
    // A count that fills the buffer means the path was cut off, so it is refused like a failure.
    if (n == 0 || n >= sizeof path)
        return std::string();
    std::string folder = plat::FolderOf(path);
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

// The registry value "GMFilePath" of the music module (CP932); empty when
// it is missing.
std::string RegisteredGmPath()
{
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\DirectMusic", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return std::string();
    char value[MAX_PATH + 1] = {};
    DWORD type = 0;
    DWORD cb = MAX_PATH;
    // A value longer than the buffer makes the query fail, and the caller then falls back to the
    // default collection.
    LONG r = RegQueryValueEx(key, "GMFilePath", nullptr, &type, reinterpret_cast<BYTE*>(value), &cb);
    RegCloseKey(key);
    if (r != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ))
        return std::string();
    // cb now holds the stored size, which may or may not count a terminator: five characters
    // stored with their null give cb 6 and a string of length 5.
    return std::string(value, strnlen(value, cb));
}

} // namespace

// The local static is built once, on the first call, even when two threads arrive together.
CSondixApp& App()
{
    static CSondixApp app;
    return app;
}

CSondixApp::CSondixApp()
{
    // The platform's global memory is set up before this object, so that at
    // the process's end it is still there when the recording image goes.
    plat::GlobalBlockCount();
}

// Does not ask whether Exit ran, since each release accepts what is already gone. The recorded
// image is freed here and not in ReleaseAll, so it outlives Exit.
CSondixApp::~CSondixApp()
{
    ReleaseAll();
    FreeRecording();
    if (m_pTimerDlg) {
        // From another thread the window cannot be destroyed; the object
        // leaves it, so no message reaches code that is unloaded.
        m_pTimerDlg->DestroyWindow();
        m_pTimerDlg.reset();
    }
}

// Returns TRUE even when sound or music is missing; what was found goes into m_check. Only a
// second call without an Exit between gives FALSE.
BOOL CSondixApp::Init()
{
    if (m_bInit)
        return FALSE;
    m_check = tagSDX_CHECKDATA{};

    m_bSoundModule = plat::LoadSoundModule(&m_dsound);
    m_check.nDSoundLoaded = m_bSoundModule ? 1 : 0;
    if (m_bSoundModule && m_dsound.pfnDirectSoundCreate) {
        m_pHost = std::make_unique<CSoundHost>(m_dsound.pfnDirectSoundCreate);
        std::lock_guard<std::mutex> lock(m_mutex);
        for (Tone& t : m_notes)
            FreeTone(t);
        m_check.nSoundHost = 1;
    }

    {
        std::lock_guard<std::mutex> lock(m_portMutex);
        m_instruments.clear();
        bool ready = false;
        // Each object is made only if the one before it succeeded, and Open refuses to work until
        // all three exist.
        if (SUCCEEDED(DirectMusicCreate(&m_pDirectMusic))) {
            // DirectSound is made later, for a window (SetDSInit).
            m_pDirectMusic->SetDirectSound(m_pHost ? m_pHost->DirectSound() : nullptr, nullptr);
            if (SUCCEEDED(DirectMusicLoaderCreate(&m_pLoader))) {
                DMUS_BUFFERDESC desc{};
                desc.dwSize = sizeof desc;
                desc.guidBufferFormat = GUID_NULL;
                desc.cbBuffer = kMusicBufferBytes;
                ready = SUCCEEDED(m_pDirectMusic->CreateMusicBuffer(&desc, &m_pBuffer, nullptr));
            }
        }
        m_check.nDMusicReady = ready ? 1 : 0;
        if (ready) {
            DMUS_PORTCAPS caps{};
            caps.dwSize = sizeof caps;
            // Past the last port EnumPort returns S_FALSE, which is a success code, so the loop
            // must compare with S_OK; SUCCEEDED would never end it.
            for (DWORD i = 0; m_pDirectMusic->EnumPort(i, &caps) == S_OK; i++) {
                if (caps.dwClass == DMUS_PC_INPUTCLASS) {
                    m_check.wDMusicInPorts++;
                } else if (caps.dwClass == DMUS_PC_OUTPUTCLASS) {
                    m_check.wDMusicOutPorts++;
                    if (std::strncmp(caps.szDescription, kSynthName, DMUS_MAX_DESCRIPTION) == 0)
                        m_check.nMsSynthesizer = 1;
                    if (caps.dwFlags & DMUS_PC_SOFTWARESYNTH)
                        m_check.nSoftSynth = 1;
                }
            }
        }
    }

    if (!m_pTimerDlg) {
        auto dlg = std::make_unique<CSdxTimerDlg>();
        // A window that cannot be created does not fail Init; m_pTimerDlg then stays null.
        if (dlg->Create())
            m_pTimerDlg = std::move(dlg);
    }
    m_bInit = true;
    return TRUE;
}

// Releases things before what they were made from: the port before the music object, the sounds
// before the host, the capture buffer before the capture device. The two mutexes are taken one
// after the other, never together.
void CSondixApp::ReleaseAll()
{
    {
        std::lock_guard<std::mutex> lock(m_portMutex);
        // ClosePort keeps a port that will not deactivate, but here everything goes, so its
        // reference is dropped anyway.
        if (!ClosePort())
            ReleaseInterface(m_pPort);
        ReleaseInterface(m_pBuffer);
        ReleaseInterface(m_pLoader);
        ReleaseInterface(m_pDirectMusic);
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (Tone& t : m_notes)
            FreeTone(t);
        FreeTone(m_oneShot);
        // Queued one-shots own their wave copies and must free them; queued notes hold only a note
        // number, so clearing that queue is enough.
        for (OneShotEntry& e : m_oneShotQueue)
            GlobalFree(wave::ToGlobal(e.hWave));
        m_oneShotQueue.clear();
        m_noteQueue.clear();
    }
    ReleaseInterface(m_pCaptureBuffer);
    m_bRecordStarted = false;
    ReleaseInterface(m_pCapture);
    m_pHost.reset();
    m_dsound = DSOUND_MODULE{};
    m_bSoundModule = FALSE;
}

// Call it on the thread that called Init, because a window can only be destroyed by the thread
// that made it.
BOOL CSondixApp::Exit()
{
    if (m_bInit) {
        ReleaseAll();
        m_bInit = false;
    }
    if (m_pTimerDlg) {
        m_pTimerDlg->DestroyWindow();
        m_pTimerDlg.reset();
    }
    return TRUE;
}

// Tries the library's own collection if asked for, then the registered one, then the platform's
// default. A missing own file is no error: the search simply goes on.
std::string CSondixApp::CollectionPath(int bOwnSet) const
{
    if (bOwnSet) {
        std::string folder = OwnFolder();
        std::string own = folder.empty() ? std::string() : plat::FindFileNoCase(folder, kOwnCollection);
        if (!own.empty())
            return own;
    }
    // The collection the machine registered, else its General MIDI one.
    std::string gm = RegisteredGmPath();
    return gm.empty() ? plat::DefaultMusicCollection() : gm;
}

// Picks the port, closes any earlier one, makes and activates the new one, then downloads the
// collection's instruments to it. The synthesizer is looked for before ClosePort, so when it is
// missing an open port is left as it was.
BOOL CSondixApp::Open(int bOwnSet)
{
    std::lock_guard<std::mutex> lock(m_portMutex);
    if (!m_pDirectMusic || !m_pLoader || !m_pBuffer)
        return FALSE;
    // The software synthesizer described "Microsoft Synthesizer".
    DMUS_PORTCAPS caps{};
    caps.dwSize = sizeof caps;
    bool found = false;
    for (DWORD i = 0; m_pDirectMusic->EnumPort(i, &caps) == S_OK; i++) {
        if (caps.dwClass == DMUS_PC_OUTPUTCLASS && (caps.dwFlags & DMUS_PC_SOFTWARESYNTH) &&
            std::strncmp(caps.szDescription, kSynthName, DMUS_MAX_DESCRIPTION) == 0) {
            found = true;
            break;
        }
    }
    // Without it nothing can play: the manager must not take the port as open.
    if (!found)
        return FALSE;
    // A port open already goes with what was downloaded to it, so that the
    // instrument table starts empty again.
    if (!ClosePort())
        return FALSE;

    DMUS_PORTPARAMS params{};
    params.dwSize = sizeof params;
    // Only the fields flagged here are taken from the structure. The voice count is flagged for
    // the own set alone; otherwise the port chooses its own.
    params.dwValidParams = DMUS_PORTPARAMS_CHANNELGROUPS | DMUS_PORTPARAMS_EFFECTS;
    // One group holds the 16 MIDI channels; MidiOut addresses it as group 1.
    params.dwChannelGroups = 1;
    params.dwEffectFlags = DMUS_EFFECT_NONE;
    if (bOwnSet) {
        params.dwValidParams |= DMUS_PORTPARAMS_VOICES;
        params.dwVoices = kOwnSetVoices;
    }
    if (FAILED(m_pDirectMusic->CreatePort(caps.guidPort, &params, &m_pPort, nullptr)))
        return FALSE;
    if (FAILED(m_pPort->Activate(TRUE)))
        return FALSE;
    DMUS_PORTCAPS portCaps{};
    portCaps.dwSize = sizeof portCaps;
    if (FAILED(m_pPort->GetCaps(&portCaps)))
        return FALSE;

    const std::string path = CollectionPath(bOwnSet);
    HRESULT hr = m_pLoader->LoadObjectFromFile(CLSID_DirectMusicCollection, IID_IDirectMusicCollection, path.c_str(),
                                               reinterpret_cast<void**>(&m_pCollection));
    if (FAILED(hr))
        return FALSE;
    if (hr == S_OK) {
        DWORD patch = 0;
        for (DWORD i = 0; m_pCollection->EnumInstrument(i, &patch, nullptr, 0) == S_OK; i++) {
            // Outside the own set only bank 0 is downloaded. Patch 0x00000005 passes, and so does
            // drum kit 0x80000000 because bit 31 is not in the mask; 0x00000105 leaves 0x100 and
            // is skipped.
            if (!bOwnSet && (patch & kBankBits) != 0)
                continue;
            IDirectMusicInstrument* instrument = nullptr;
            if (FAILED(m_pCollection->GetInstrument(patch, &instrument)))
                return FALSE;
            DMUS_NOTERANGE range{0, 127};
            IDirectMusicDownloadedInstrument* downloaded = nullptr;
            hr = m_pPort->DownloadInstrument(instrument, &downloaded, &range, 1);
            // Released before the result is tested, so a failed download does not leak it. Only
            // the downloaded object is kept, because ClosePort needs it to unload the instrument.
            instrument->Release();
            if (FAILED(hr))
                return FALSE;
            // The table grows with the collection rather than stopping at a size.
            m_instruments.push_back(downloaded);
        }
    }
    // The result is not checked: without a clock MidiOut stamps its messages with time 0.
    m_pPort->GetLatencyClock(&m_pClock);
    return TRUE;
}

// Takes no lock itself, so the caller must hold m_portMutex. Instruments are unloaded while the
// port still exists. If deactivation fails, m_pPort stays set with an empty table, and a later
// call tries again. No port counts as success.
BOOL CSondixApp::ClosePort()
{
    if (!m_pPort)
        return TRUE;
    for (IDirectMusicDownloadedInstrument*& d : m_instruments) {
        m_pPort->UnloadInstrument(d);
        ReleaseInterface(d);
    }
    m_instruments.clear();
    ReleaseInterface(m_pCollection);
    ReleaseInterface(m_pClock);
    // A port that cannot be deactivated stays.
    if (FAILED(m_pPort->Activate(FALSE)))
        return FALSE;
    ReleaseInterface(m_pPort);
    return TRUE;
}

BOOL CSondixApp::Close()
{
    // Waits for a MidiOut running on the clock thread, so the port does not vanish under it.
    std::lock_guard<std::mutex> lock(m_portMutex);
    return ClosePort();
}

// Stamps the message with the port's present time, so it is due at once. With no port open the
// message is dropped and the call still succeeds.
BOOL CSondixApp::MidiOut(DWORD dwMsg)
{
    std::lock_guard<std::mutex> lock(m_portMutex);
    if (!m_pBuffer)
        return FALSE;
    REFERENCE_TIME now = 0;
    if (m_pClock && FAILED(m_pClock->GetTime(&now)))
        return FALSE;
    if (FAILED(m_pBuffer->PackStructured(now, 1, dwMsg)))
        return FALSE;
    // A port that refuses the buffer (its device gone) fails the send, so
    // that the manager reopens it.
    HRESULT played = m_pPort ? m_pPort->PlayBuffer(m_pBuffer) : S_OK;
    // Flushed even after a refused play; otherwise the old message would go out again with the
    // next one.
    HRESULT flushed = m_pBuffer->Flush();
    return SUCCEEDED(played) && SUCCEEDED(flushed);
}

BOOL CSondixApp::WaveMidiOut(DWORD dwMsg)
{
    // The status is in the lowest byte, then the two data bytes: 0x00643C90 gives status 0x90,
    // note 60 and velocity 100.
    const BYTE status = BYTE(dwMsg);
    const BYTE note = BYTE((dwMsg >> 8) & 0x7F);
    const BYTE data2 = BYTE((dwMsg >> 16) & 0x7F);
    if (status < 0x80)
        return TRUE;
    std::lock_guard<std::mutex> lock(m_mutex);
    // The channel bits are masked off, so all 16 channels share one table of note sounds.
    switch (status & 0xF0) {
    case 0x90:
        // Velocity 0 is MIDI's other form of note-off. Like a real note-off it is ignored here, so
        // a started sound runs on. Any other velocity plays at the same level.
        if (data2 == 0 || !m_notes[note].pSound)
            return TRUE;
        if (m_nDelay == 0)
            return m_notes[note].pSound->Play(kNoteLevel);
        // The sum may wrap: at tick 0xFFFFFFF0 a delay of 32 gives 0x10. Due takes the signed
        // difference, -32, and still waits.
        m_noteQueue.push_back({note, GetTickCount() + DWORD(m_nDelay)});
        return TRUE;
    case 0xB0:
        // For a controller message this byte is the controller number, and 123 is All Notes Off.
        // Waiting notes are dropped along with the sounding ones; the one-shot is left alone.
        if (note == 123) {
            m_noteQueue.clear();
            for (Tone& t : m_notes)
                if (t.pSound) {
                    t.pSound->Stop();
                    t.pSound->Rewind();
                }
        }
        return TRUE;
    default: return TRUE;
    }
}

// Checks the copy rather than the original, so what was checked is exactly what gets played. The
// caller owns the result; null means the copy or the check failed.
HWAVE CSondixApp::CheckedCopy(HWAVE hWave)
{
    HWAVE copy = CopyWaveImage(hWave);
    if (copy && wave::CheckImage(copy) != wave::WaveError::None) {
        GlobalFree(wave::ToGlobal(copy));
        copy = nullptr;
    }
    return copy;
}

// Takes over hCopy whatever happens: on success the tone holds it, on failure FreeTone frees it.
// The tone must be empty on entry, or its old image would be lost.
BOOL CSondixApp::MakeTone(HWAVE hCopy, Tone& tone)
{
    tone.hWave = hCopy;
    if (!hCopy)
        return FALSE;
    // The image stays locked until FreeTone, as the sound is made from its samples, which start
    // WAVETOP_SIZE bytes in.
    tone.pBytes = static_cast<BYTE*>(GlobalLock(wave::ToGlobal(hCopy)));
    WAVEFORMATEX format{};
    if (m_pHost && tone.pBytes && GetWaveFormat(hCopy, &format))
        tone.pSound = m_pHost->CreateSound(tone.pBytes + WAVETOP_SIZE, GetWaveDataSize(hCopy), format);
    if (!tone.pSound) {
        FreeTone(tone);
        return FALSE;
    }
    return TRUE;
}

// The sound goes before the memory it was made from. The tone is left empty, so freeing it again
// does nothing. The caller holds m_mutex.
void CSondixApp::FreeTone(Tone& tone)
{
    if (tone.pSound) {
        if (tone.pSound->IsPlaying())
            tone.pSound->Stop();
        tone.pSound.reset();
    }
    if (tone.hWave) {
        if (tone.pBytes)
            GlobalUnlock(wave::ToGlobal(tone.hWave));
        GlobalFree(wave::ToGlobal(tone.hWave));
    }
    tone.hWave = nullptr;
    tone.pBytes = nullptr;
}

BOOL CSondixApp::SetWaveHandle(int nNote, HWAVE hWave)
{
    // The note tables hold notes 0..127 only.
    if (nNote < 0 || nNote >= kNotes)
        return FALSE;
    std::lock_guard<std::mutex> lock(m_mutex);
    Tone& tone = m_notes[nNote];
    // The old sound goes first, so a new image that proves unusable leaves the note silent.
    FreeTone(tone);
    if (!hWave)
        return TRUE;
    return MakeTone(CheckedCopy(hWave), tone);
}

// The caller must hold m_mutex, which cannot be locked twice by one thread. Takes over hCopy.
// There is one one-shot, so a new one cuts off the one playing.
BOOL CSondixApp::PlayOneShotLocked(HWAVE hCopy, int nLevel)
{
    FreeTone(m_oneShot);
    return MakeTone(hCopy, m_oneShot) && m_oneShot.pSound->Play(nLevel);
}

BOOL CSondixApp::WaveOneShot(HWAVE hWave, int nLevel)
{
    // The sound plays from a copy of its own, so the caller may free or
    // change its image at any time (also before a delayed sound is due).
    HWAVE copy = CheckedCopy(hWave);
    if (!copy)
        return FALSE;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_nDelay != 0) {
        // The queue now owns the copy, until OnTimer plays it or WaveStopOneShot or ReleaseAll
        // frees it. TRUE means only that it was queued.
        m_oneShotQueue.push_back({copy, WORD(nLevel), GetTickCount() + DWORD(m_nDelay)});
        return TRUE;
    }
    return PlayOneShotLocked(copy, nLevel);
}

BOOL CSondixApp::WaveStopOneShot()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    FreeTone(m_oneShot);
    // One-shots still waiting must go too, or they would start after the stop.
    for (OneShotEntry& e : m_oneShotQueue)
        GlobalFree(wave::ToGlobal(e.hWave));
    m_oneShotQueue.clear();
    return TRUE;
}

void CSondixApp::OnTimer()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Read once, so both queues are judged against the same moment.
    const DWORD now = GetTickCount();
    // The predicate itself starts the sound; erase_if asks it once for each entry, so no sound
    // starts twice.
    std::erase_if(m_noteQueue, [&](const NoteEntry& e) {
        if (!Due(now, e.dwDue))
            return false;
        // The note's sound may have been taken away by SetWaveHandle since it was queued.
        if (m_notes[e.bNote].pSound)
            m_notes[e.bNote].pSound->Play(kNoteLevel);
        return true;
    });
    std::erase_if(m_oneShotQueue, [&](const OneShotEntry& e) {
        if (!Due(now, e.dwDue))
            return false;
        // The handle passes to m_oneShot, so the entry is erased without freeing it. If two are
        // due in one call, the later replaces the earlier.
        PlayOneShotLocked(e.hWave, e.wLevel);
        return true;
    });
}

// Hands out what the last Init found; opening a port or closing it does not change these values.
BOOL CSondixApp::CheckSDX(tagSDX_CHECKDATA* pCheck)
{
    if (!pCheck)
        return FALSE;
    *pCheck = m_check;
    return TRUE;
}

BOOL CSondixApp::SetDSInit(HWND hWnd)
{
    if (!m_pHost)
        return FALSE;
    {
        // Sounds are made from the host's object under the same lock.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_pHost->Init(hWnd))
            return FALSE;
    }
    // Capture is optional: if the device cannot be made the call still succeeds, and
    // WaveStartRecord fails later. A repeated call replaces the old device.
    if (m_dsound.pfnDirectSoundCaptureCreate) {
        ReleaseInterface(m_pCapture);
        m_dsound.pfnDirectSoundCaptureCreate(nullptr, &m_pCapture, nullptr);
    }
    return TRUE;
}

// Tells of the one-shot only; one still waiting in the queue counts as not playing.
BOOL CSondixApp::WaveStatePlay(int* pbPlaying)
{
    if (!pbPlaying)
        return FALSE;
    std::lock_guard<std::mutex> lock(m_mutex);
    *pbPlaying = m_oneShot.pSound && m_oneShot.pSound->IsPlaying() ? 1 : 0;
    return TRUE;
}

void CSondixApp::FreeRecording()
{
    if (m_hRecord) {
        // m_pRecord is set only while this code holds a lock on the image. The finished recording
        // is stored unlocked, so it must not be unlocked here.
        if (m_pRecord)
            GlobalUnlock(wave::ToGlobal(m_hRecord));
        GlobalFree(wave::ToGlobal(m_hRecord));
    }
    m_hRecord = nullptr;
    m_pRecord = nullptr;
}

// The template supplies the format and the length of the recording. The previous recording is
// dropped first, even if this start then fails.
BOOL CSondixApp::WaveStartRecord(HWAVE hTemplate)
{
    FreeRecording();
    if (wave::CheckImage(hTemplate) != wave::WaveError::None)
        return FALSE;
    m_hRecord = CopyWaveImage(hTemplate);
    if (!m_hRecord)
        return FALSE;
    m_pRecord = static_cast<BYTE*>(GlobalLock(wave::ToGlobal(m_hRecord)));
    ReleaseInterface(m_pCaptureBuffer);
    m_bRecordStarted = false;
    m_dwCaptureSize = GetWaveDataSize(hTemplate);
    GetWaveFormat(hTemplate, &m_captureFormat);
    // No extra format bytes follow the structure, so none may be announced.
    m_captureFormat.cbSize = 0;
    if (!m_pCapture)
        return FALSE;
    DSCBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = 0;
    desc.dwBufferBytes = m_dwCaptureSize;
    desc.lpwfxFormat = &m_captureFormat;
    if (FAILED(m_pCapture->CreateCaptureBuffer(&desc, &m_pCaptureBuffer, nullptr)))
        return FALSE;
    m_dwReadOffset = 0;
    // Without the looping flag, capture ends by itself when the buffer is full.
    if (FAILED(m_pCaptureBuffer->Start(0)))
        return FALSE;
    m_bRecordStarted = true;
    return TRUE;
}

// Copies the capture buffer into a new image, which then replaces the template's copy. The image
// has the template's length, also when recording was stopped early.
BOOL CSondixApp::WaveStopRecord()
{
    if (!m_pCaptureBuffer)
        return FALSE;
    // Stopping twice records nothing new: the recorded image stays.
    if (!m_bRecordStarted)
        return FALSE;
    m_bRecordStarted = false;
    m_pCaptureBuffer->Stop();
    LPVOID p1 = nullptr;
    LPVOID p2 = nullptr;
    DWORD n1 = 0;
    DWORD n2 = 0;
    if (FAILED(m_pCaptureBuffer->Lock(m_dwReadOffset, m_dwCaptureSize, &p1, &n1, &p2, &n2, 0))) {
        // A device that went leaves no recording.
        FreeRecording();
        return FALSE;
    }
    // Integer division drops a broken last frame: 1002 bytes at 4 per frame give 250 frames, so
    // 1000 bytes are copied.
    const DWORD frames = m_dwCaptureSize / m_captureFormat.nBlockAlign;
    HWAVE recorded = CreateWaveImage(&m_captureFormat, frames);
    if (recorded) {
        // Whole frames only: a size that is no multiple of the frame would
        // write past the new image.
        DWORD bytes = std::min(n1, frames * m_captureFormat.nBlockAlign);
        wave::CWaveLock image(recorded);
        std::memcpy(image.Samples(), p1, bytes);
    }
    FreeRecording();
    m_hRecord = recorded;
    m_pCaptureBuffer->Unlock(p1, n1, p2, n2);
    // Locking the whole buffer brings the offset back to where it was: (0 + 1002) % 1002 is 0. The
    // test avoids dividing by a zero size.
    m_dwReadOffset = m_dwCaptureSize ? (m_dwReadOffset + n1 + n2) % m_dwCaptureSize : 0;
    return recorded ? TRUE : FALSE;
}

// Without a capture buffer, or when its status cannot be read, *pbRecording keeps the caller's
// value and the result is still TRUE.
BOOL CSondixApp::WaveStateRecord(int* pbRecording)
{
    if (!pbRecording)
        return FALSE;
    if (m_pCaptureBuffer) {
        DWORD status = 0;
        if (SUCCEEDED(m_pCaptureBuffer->GetStatus(&status)))
            *pbRecording = (status & DSCBSTATUS_CAPTURING) ? 1 : 0;
    }
    return TRUE;
}

// Until WaveStopRecord has succeeded this is the copy of the template, not a recording.
HWAVE CSondixApp::GetRecordHWAVE() { return m_hRecord; }

// Counts for sounds sent from now on; those already queued keep their due time.
BOOL CSondixApp::SetCallbackDelay(int nMs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A negative delay would put sounds far into the future.
    m_nDelay = std::max(0, nMs);
    return TRUE;
}

// Asks the open port for its write latency in milliseconds; *pdwMs is written only on success.
BOOL CSondixApp::GetCurrentPortLatencyTime(DWORD* pdwMs)
{
    std::lock_guard<std::mutex> lock(m_portMutex);
    if (!pdwMs || !m_pPort)
        return FALSE;
    IKsControl* control = nullptr;
    if (FAILED(m_pPort->QueryInterface(IID_IKsControl, reinterpret_cast<void**>(&control))))
        return FALSE;
    KSPROPERTY property{};
    property.Set = GUID_DMUS_PROP_WriteLatency;
    property.Id = 0;
    property.Flags = KSPROPERTY_TYPE_GET;
    DWORD ms = 0;
    ULONG returned = 0;
    HRESULT hr = control->KsProperty(&property, sizeof property, &ms, sizeof ms, &returned);
    // Released before the result is tested, so both outcomes give the reference back.
    control->Release();
    if (FAILED(hr))
        return FALSE;
    *pdwMs = ms;
    return TRUE;
}

} // namespace sdx
