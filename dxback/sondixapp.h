// The library's one state: the music synthesizer port with its collection,
// the sound host with the per-note sounds, the one-shot sound, the queues of
// delayed sounds, and the recording.
//
// Threads: the manager calls MidiOut and WaveMidiOut from its clock thread
// as well as from the user-interface thread; the timer dialog runs on the
// thread that called Init; the rest comes from the user-interface thread.
// m_mutex guards the note tables, the one-shot sound, both queues and the
// delay, which the timer and the clock thread reach; m_portMutex guards the
// port and what belongs to it, which Open and Close replace while the clock
// thread may be sending. Neither is held while the other is taken.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dxback/soundhost.h"
#include "midimgr/backends.h"
#include "plat/dmusic.h"

namespace sdx {

class CSdxTimerDlg;

inline constexpr int kNotes = 128;

class CSondixApp {
public:
    CSondixApp();
    // At unload: the release steps of Exit, the recording image and the
    // timer dialog.
    ~CSondixApp();
    CSondixApp(const CSondixApp&) = delete;
    CSondixApp& operator=(const CSondixApp&) = delete;

    BOOL Init();
    BOOL Exit();
    BOOL Open(int bOwnSet);
    BOOL Close();
    BOOL MidiOut(DWORD dwMsg);
    BOOL WaveMidiOut(DWORD dwMsg);
    BOOL SetWaveHandle(int nNote, HWAVE hWave);
    BOOL WaveOneShot(HWAVE hWave, int nLevel);
    BOOL WaveStopOneShot();
    BOOL CheckSDX(tagSDX_CHECKDATA* pCheck);
    BOOL SetDSInit(HWND hWnd);
    BOOL WaveStatePlay(int* pbPlaying);
    BOOL WaveStartRecord(HWAVE hTemplate);
    BOOL WaveStopRecord();
    BOOL WaveStateRecord(int* pbRecording);
    HWAVE GetRecordHWAVE();
    BOOL SetCallbackDelay(int nMs);
    BOOL GetCurrentPortLatencyTime(DWORD* pdwMs);

    // The timer dialog's tick: the due sounds of both queues play.
    void OnTimer();

private:
    struct NoteEntry {
        BYTE bNote;
        DWORD dwDue;
    };
    struct OneShotEntry {
        HWAVE hWave; // the back-end's own copy
        WORD wLevel;
        DWORD dwDue;
    };
    // A sound of its own copy of an image, locked while the sound lives.
    struct Tone {
        HWAVE hWave = nullptr;
        BYTE* pBytes = nullptr;
        std::unique_ptr<CMultiSound> pSound;
    };

    void ReleaseAll();
    // Unloads the instruments and closes the port; FALSE when it cannot be
    // deactivated (it stays). With m_portMutex held.
    BOOL ClosePort();
    std::string CollectionPath(int bOwnSet) const;
    // A copy of an image, NULL when copying fails or the copy is no sound
    // image (its header, format or size).
    static HWAVE CheckedCopy(HWAVE hWave);
    // Takes an image copy (NULL allowed) as the tone, locked, and makes its
    // sound; FALSE (the copy freed) when that fails. m_mutex held.
    BOOL MakeTone(HWAVE hCopy, Tone& tone);
    static void FreeTone(Tone& tone);
    // Replaces the one-shot sound by a copy's and plays it. m_mutex held.
    BOOL PlayOneShotLocked(HWAVE hCopy, int nLevel);
    void FreeRecording();

    std::atomic<bool> m_bInit{false};
    tagSDX_CHECKDATA m_check{};

    // The music synthesizer.
    std::mutex m_portMutex;
    IDirectMusic* m_pDirectMusic = nullptr;
    IDirectMusicLoader* m_pLoader = nullptr;
    IDirectMusicBuffer* m_pBuffer = nullptr;
    IDirectMusicPort* m_pPort = nullptr;
    IReferenceClock* m_pClock = nullptr;
    IDirectMusicCollection* m_pCollection = nullptr;
    std::vector<IDirectMusicDownloadedInstrument*> m_instruments;

    // The sound module.
    BOOL m_bSoundModule = FALSE;
    DSOUND_MODULE m_dsound{};
    std::unique_ptr<CSoundHost> m_pHost;
    LPDIRECTSOUNDCAPTURE m_pCapture = nullptr;

    // Sounds, under m_mutex.
    std::mutex m_mutex;
    Tone m_notes[kNotes];
    Tone m_oneShot;
    int m_nDelay = 0;
    std::vector<NoteEntry> m_noteQueue;
    std::vector<OneShotEntry> m_oneShotQueue;

    // Recording (user-interface thread).
    HWAVE m_hRecord = nullptr; // the template's copy while recording, then the recorded image
    BYTE* m_pRecord = nullptr; // m_hRecord locked
    LPDIRECTSOUNDCAPTUREBUFFER m_pCaptureBuffer = nullptr;
    DWORD m_dwCaptureSize = 0;
    WAVEFORMATEX m_captureFormat{};
    DWORD m_dwReadOffset = 0;
    bool m_bRecordStarted = false; // a start not yet stopped

    std::unique_ptr<CSdxTimerDlg> m_pTimerDlg;
};

CSondixApp& App();

} // namespace sdx
