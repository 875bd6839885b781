// The exports: each hands its call to the library's one state.
#include "dxback/sondix.h"

#include "dxback/sondixapp.h"

using sdx::App;

// App() builds the state on the first call and returns that same object afterwards, so all these
// exports share one port and one set of sounds.
SDX_API BOOL SdxInit() { return App().Init(); }
// Succeeds also when SdxInit was not called; after it SdxInit may be called again.
SDX_API BOOL SdxExit() { return App().Exit(); }
// Returns FALSE until SdxInit has made the music objects.
SDX_API BOOL SdxOpen(int bOwnSet) { return App().Open(bOwnSet); }
SDX_API BOOL SdxClose() { return App().Close(); }
SDX_API BOOL SdxMidiOut(DWORD dwMsg) { return App().MidiOut(dwMsg); }
SDX_API BOOL SdxWaveMidiOut(DWORD dwMsg) { return App().WaveMidiOut(dwMsg); }
// A null hWave takes the note's sound away.
SDX_API BOOL SdxSetWaveHandle(int nNote, HWAVE hWave) { return App().SetWaveHandle(nNote, hWave); }
SDX_API BOOL SdxWaveOneShot(HWAVE hWave, int nLevel) { return App().WaveOneShot(hWave, nLevel); }
SDX_API BOOL SdxWaveStopOneShot() { return App().WaveStopOneShot(); }
SDX_API BOOL SdxCheckSDX(tagSDX_CHECKDATA* pCheck) { return App().CheckSDX(pCheck); }
SDX_API BOOL SdxSetDSInit(HWND hWnd) { return App().SetDSInit(hWnd); }
// The second arguments are not used.
SDX_API BOOL SdxWaveStatePlay(int* pbPlaying, int) { return App().WaveStatePlay(pbPlaying); }
SDX_API BOOL SdxWaveStartRecord(HWAVE hTemplate) { return App().WaveStartRecord(hTemplate); }
SDX_API BOOL SdxWaveStopRecord() { return App().WaveStopRecord(); }
SDX_API BOOL SdxWaveStateRecord(int* pbRecording, int) { return App().WaveStateRecord(pbRecording); }
// The library keeps the image: the next SdxWaveStartRecord frees it, so a caller that needs it
// longer must copy it.
SDX_API HWAVE SdxGetRecordHWAVE() { return App().GetRecordHWAVE(); }
SDX_API BOOL SdxSetCallbackDelay(int nMs) { return App().SetCallbackDelay(nMs); }
SDX_API BOOL SdxGetCurrentPortLatencyTime(DWORD* pdwMs) { return App().GetCurrentPortLatencyTime(pdwMs); }
