// The playback document's immediate MIDI: ports, per-part channel set-up,
// controller resets, GM System On, the device initialisation and the note
// preview.
#include <algorithm>

#include "plat/input.h"
#include "plat/msgbox.h"
#include "plat/time.h"
#include "playback/qo_performer.h"
#include "playback/qo_playdoc.h"

namespace {

// Opens and closes the MIDI ports and sends messages straight to the open output port, outside the
// running play. Channels taken from the score pass through SwapChannel, which exchanges channel 9
// with m_nRhythmChannel, before they go into a status byte. The senders do nothing while
// m_nOutPort is negative, so a port must be connected first, and their delays block the calling
// thread. The note preview holds one message at a time in m_dwPreviewMsg, and CheckPreviewNoteOff
// must be called regularly to end it.
constexpr const char* kNotConnected = "そのデバイスは接続されていません";
// Indexed by accompaniment track. Channels count from 0, so track 0 is on channel 9, the General
// MIDI drum channel.
constexpr BYTE kAccompanimentChannels[5] = {9, 12, 13, 14, 15};
constexpr BYTE kRhythmStaff = 2, kRhythmStaff2 = 3, kAccompanimentStaff = 4;

// Programs count from 0. The gaps fall on sounds that die away by themselves, such as 45
// (pizzicato strings) or 55 (orchestra hit) in General MIDI.
bool IsSustainedProgram(int p)
{
    return (p >= 16 && p <= 23) || (p >= 40 && p <= 44) || (p >= 48 && p <= 54) || (p >= 56 && p <= 103) ||
           (p >= 109 && p <= 111);
}

} // namespace

void CQoPlayDoc::BusyWait(DWORD dwMs)
{
    // The unsigned difference stays right when the tick counter wraps: a start of 0xFFFFFFF0 and a
    // present count of 0x10 give 32. A wait of 0 returns without sleeping.
    const DWORD dwStart = GetTickCount();
    while (GetTickCount() - dwStart < dwMs)
        Sleep(1);
}

int CQoPlayDoc::SwapChannel(int nChannel) const
{
    // The exchange is its own inverse. With m_nRhythmChannel at 3, channel 9 becomes 3, 3 becomes
    // 9 and the others stay, so two score channels never end up on one output channel.
    if (m_nRhythmChannel == 9)
        return nChannel;
    if (nChannel == 9)
        return m_nRhythmChannel;
    if (nChannel == m_nRhythmChannel)
        return 9;
    return nChannel;
}

BYTE CQoPlayDoc::MapOutStatus(BYTE byStatus) const
{
    // Only channel messages carry a channel in the low four bits; data bytes and system messages
    // must pass unchanged. With the rhythm channel at 3, 0x99 becomes 0x93.
    if (byStatus < 0x80 || byStatus >= 0xF0)
        return byStatus;
    return BYTE((byStatus & 0xF0) | SwapChannel(byStatus & 0x0F));
}

int CQoPlayDoc::GetPartOutChannel(int nPart) { return SwapChannel(GetScorePartChannel(nPart) & 0x0F); }

int CQoPlayDoc::GetAccompanimentChannel(int nTrack)
{
    return nTrack >= 0 && nTrack < 5 ? SwapChannel(kAccompanimentChannels[nTrack]) : -1;
}

// The part count of the first system on the first page decides for the whole score.
BOOL CQoPlayDoc::PartExists(int nPart) { return nPart >= 0 && nPart < GetPartCount(0, 0); }

void CQoPlayDoc::SendShort(BYTE byStatus, BYTE byData1, BYTE byData2)
{
    // The bytes go out as given, so the caller must already have swapped the channel.
    if (m_nOutPort < 0)
        return;
    vmiMidiOut(m_pMain, byStatus, byData1, byData2, m_nOutPort);
}

void CQoPlayDoc::SendControl(int nChannel, BYTE byController, BYTE byValue, DWORD dwDelayMs)
{
    if (m_nOutPort < 0)
        return;
    // The value is cut to seven bits, not limited: 130 goes out as 2.
    SendShort(BYTE(0xB0 | (nChannel & 0x0F)), byController, byValue & 0x7F);
    BusyWait(dwDelayMs);
}

// ---------------------------------------------------------------------------
// Ports

BOOL CQoPlayDoc::ConnectOutDevice(int nPort, BOOL bShowErrors)
{
    // One output is open at a time. The old port is closed before the new one is tried, so a
    // failure leaves none open; DisconnectOutDevice has then stored the old number, and
    // ReconnectOutDevice can go back to it.
    if (nPort < 0)
        return FALSE;
    if (nPort == m_nOutPort)
        return TRUE;
    if (m_nOutPort >= 0)
        DisconnectOutDevice();
    if (vmiMidiOutdevConnect(UINT(nPort)) != 0) {
        if (bShowErrors)
            ShowMessage("出力デバイスの接続ができませんでした", MB_SYSTEMMODAL);
        m_nOutPort = -1;
        return FALSE;
    }
    m_nOutPort = nPort;
    if (m_pMain)
        vmiMidiSetEventPara(int(VMI_PARA_PORT), m_pMain, DWORD(nPort), DWORD(-1));
    return TRUE;
}

BOOL CQoPlayDoc::ReconnectOutDevice(BOOL bShowErrors)
{
    // The port number is passed by value, so it holds even if closing another open port overwrites
    // m_nLastOutPort on the way.
    return m_nLastOutPort >= 0 && ConnectOutDevice(m_nLastOutPort, bShowErrors);
}

BOOL CQoPlayDoc::DisconnectOutDevice()
{
    if (m_nOutPort < 0)
        return FALSE;
    vmiMidiOutdevDisconnect(UINT(m_nOutPort));
    m_nLastOutPort = m_nOutPort;
    m_nOutPort = -1;
    return TRUE;
}

BOOL CQoPlayDoc::DisconnectOutDeviceIf(int nPort, BOOL bShowErrors)
{
    // The test for nPort >= 0 keeps -1 from matching the -1 that stands for no open port.
    if (nPort >= 0 && nPort == m_nOutPort)
        return DisconnectOutDevice();
    if (bShowErrors)
        ShowMessage(kNotConnected, MB_SYSTEMMODAL);
    return FALSE;
}

BOOL CQoPlayDoc::ConnectFirstOutDevice()
{
    const int n = vmiMidiGetOutdevNum();
    char name[MAXPNAMELEN];
    // Only the first device that answers is tried; if it can't be connected, the search doesn't go
    // on to the next.
    for (int i = 0; n != VMI_NOTLOADED && i < n; ++i)
        if (vmiMidiGetOutdevInfo(UINT(i), name, sizeof name) == 1)
            return ConnectOutDevice(i, TRUE);
    ShowMessage("デバイスがありません", MB_SYSTEMMODAL);
    return FALSE;
}

BOOL CQoPlayDoc::ConnectInDevice(int nPort, BOOL bShowErrors)
{
    // Keeps the same order as ConnectOutDevice: the old input is closed and remembered first, and
    // the main object is pointed at the new one only after it has opened.
    if (nPort < 0)
        return FALSE;
    if (nPort == m_nInPort)
        return TRUE;
    if (m_nInPort >= 0)
        DisconnectInDevice();
    if (vmiMidiIndevConnect(UINT(nPort)) != 0) {
        if (bShowErrors)
            ShowMessage("入力デバイスの接続ができませんでした", MB_SYSTEMMODAL);
        m_nInPort = -1;
        return FALSE;
    }
    m_nInPort = nPort;
    vmiMidiSelectIndev(m_pMain, nPort);
    return TRUE;
}

BOOL CQoPlayDoc::ReconnectInDevice(BOOL bShowErrors)
{
    return m_nLastInPort >= 0 && ConnectInDevice(m_nLastInPort, bShowErrors);
}

BOOL CQoPlayDoc::DisconnectInDevice()
{
    if (m_nInPort < 0)
        return FALSE;
    vmiMidiIndevDisconnect(UINT(m_nInPort));
    m_nLastInPort = m_nInPort;
    m_nInPort = -1;
    return TRUE;
}

BOOL CQoPlayDoc::DisconnectInDeviceIf(int nPort, BOOL bShowErrors)
{
    if (nPort >= 0 && nPort == m_nInPort)
        return DisconnectInDevice();
    if (bShowErrors)
        ShowMessage(kNotConnected, MB_SYSTEMMODAL);
    return FALSE;
}

int CQoPlayDoc::ConnectAllInDevices()
{
    const int n = vmiMidiGetIndevNum();
    if (n == VMI_NOTLOADED || n < 0)
        return 0;
    char name[MAXPNAMELEN];
    for (int i = 0; i < n; ++i)
        if (vmiMidiGetIndevInfo(UINT(i), name, sizeof name) == 0 && vmiMidiIndevConnect(UINT(i)) == 0)
            m_arOpenedInPorts.push_back(i);
    // This is the number of devices present. The ones that really opened are listed in
    // m_arOpenedInPorts, and m_nInPort is not touched.
    return n;
}

void CQoPlayDoc::GroupOutDevices(CArrayTulv& ports, std::vector<int>& portNumbers, CArrayTulv& fm,
                                 std::vector<int>& fmNumbers, CArrayTulv& others, std::vector<int>& otherNumbers,
                                 CArrayTulv& mappers, std::vector<int>& mapperNumbers)
{
    // lists[k] and numbers[k] belong together: entry i of a device list has its port number in
    // entry i of the number list.
    CArrayTulv* lists[4] = {&ports, &fm, &others, &mappers};
    std::vector<int>* numbers[4] = {&portNumbers, &fmNumbers, &otherNumbers, &mapperNumbers};
    for (int k = 0; k < 4; ++k) {
        lists[k]->RemoveAll();
        numbers[k]->clear();
    }
    const int n = vmiMidiGetOutdevNum();
    for (int i = 0; n != VMI_NOTLOADED && i < n; ++i) {
        MIDIOUTCAPS caps{};
        if (vmiMidiGetOutdevInfo(UINT(i), &caps) == -1)
            continue;
        // A technology not tested below stays in group 2, the others.
        int k = 2;
        if (caps.wTechnology == MOD_MIDIPORT)
            k = 0;
        else if (caps.wTechnology == MOD_SQSYNTH || caps.wTechnology == MOD_FMSYNTH)
            k = 1;
        else if (caps.wTechnology == MOD_MAPPER)
            k = 3;
        // The number is stored only if the device was added; otherwise the two lists would slip
        // against each other.
        if (lists[k]->Add(&caps, int(sizeof caps)) >= 0)
            numbers[k]->push_back(i);
    }
}

// ---------------------------------------------------------------------------
// Channel set-up

void CQoPlayDoc::SendPartVolume(int nPart, int nValue, DWORD dwDelayMs)
{
    if (!PartExists(nPart))
        return;
    if (GetScorePartStaffKind(nPart) == kAccompanimentStaff) {
        // An accompaniment part sounds on five channels, so the volume goes to each of them, drums
        // included.
        for (int k = 0; k < 5; ++k)
            SendControl(GetAccompanimentChannel(k), 7, BYTE(nValue), dwDelayMs);
        return;
    }
    SendControl(GetPartOutChannel(nPart), 7, BYTE(nValue), dwDelayMs);
}

void CQoPlayDoc::SendPartExpression(int nPart, int nValue, DWORD dwDelayMs)
{
    if (PartExists(nPart))
        SendControl(GetPartOutChannel(nPart), 11, BYTE(nValue), dwDelayMs);
}

void CQoPlayDoc::SendPartCoarseTune(int nPart, int nValue, DWORD dwDelayMs)
{
    if (!PartExists(nPart))
        return;
    const BYTE byKind = GetScorePartStaffKind(nPart);
    // Rhythm staves are left untuned, since on a drum channel the key chooses the instrument.
    if (byKind == kRhythmStaff || byKind == kRhythmStaff2)
        return;
    auto tune = [&](int nChannel) {
        // Controllers 101 and 100 select registered parameter 0/2, channel coarse tuning. They
        // must go before controller 6, which sets whatever parameter was selected last. Only the
        // last message waits.
        SendControl(nChannel, 101, 0, 0);
        SendControl(nChannel, 100, 2, 0);
        SendControl(nChannel, 6, BYTE((nValue - 64) & 0x7F), dwDelayMs);
    };
    if (byKind == kAccompanimentStaff) {
        // Starts at 1 because track 0 is the drum channel.
        for (int k = 1; k < 5; ++k)
            tune(GetAccompanimentChannel(k));
        return;
    }
    tune(GetPartOutChannel(nPart));
}

void CQoPlayDoc::SendPartProgram(int nPart, int nProgram, DWORD dwDelayMs)
{
    if (!PartExists(nPart) || m_nOutPort < 0)
        return;
    // A part of this staff kind gets a program change only while Ctrl and Shift are both held
    // down; the high bit means the key is down now.
    if (GetScorePartStaffKind(nPart) == kRhythmStaff &&
        !((GetAsyncKeyState(VK_CONTROL) & 0x8000) && (GetAsyncKeyState(VK_SHIFT) & 0x8000)))
        return;
    SendShort(BYTE(0xC0 | GetPartOutChannel(nPart)), BYTE(nProgram & 0x7F), 0);
    BusyWait(dwDelayMs);
}

int CQoPlayDoc::MarkSustainedProgram(int nPart, int nProgram)
{
    if (!PartExists(nPart))
        return -1;
    // Kept under the channel the sequence's steps carry (before the rhythm
    // swap), where the generator looks it up.
    const int nChannel = GetScorePartChannel(nPart);
    // The channel is not masked here as it is in GetPartOutChannel: one above 15 leaves the table
    // alone and is returned unswapped.
    if (nChannel <= 15)
        m_bySustained[nChannel] = IsSustainedProgram(nProgram) ? 1 : 0;
    return nChannel <= 15 ? SwapChannel(nChannel) : nChannel;
}

void CQoPlayDoc::SendAllNotesOff(DWORD dwDelayMs, int nChannel)
{
    // nChannel is an output channel, and a negative one means all sixteen. The delay counts for
    // each channel, so 2 ms blocks for at least 32 ms in all.
    for (int ch = 0; ch < 16; ++ch)
        if (nChannel < 0 || ch == nChannel)
            SendControl(ch, 123, 0, dwDelayMs);
}

void CQoPlayDoc::SendResetControllers(DWORD dwDelayMs, int nChannel)
{
    for (int ch = 0; ch < 16; ++ch)
        if (nChannel < 0 || ch == nChannel) {
            SendControl(ch, 121, 0, dwDelayMs);
            // The sustain pedal is also released by itself, which covers a device that doesn't act
            // on controller 121.
            SendControl(ch, 64, 0, dwDelayMs);
        }
}

void CQoPlayDoc::SendAllPartPrograms()
{
    for (int t = 0; t < GetPartCount(0, 0); ++t)
        SendPartProgram(t, GetScorePartProgram(t), 2);
}

void CQoPlayDoc::MarkAllSustainedPrograms()
{
    for (int t = 0; t < GetPartCount(0, 0); ++t)
        MarkSustainedProgram(t, GetScorePartProgram(t));
}

void CQoPlayDoc::SendGMSystemOn(DWORD dwDelayMs)
{
    if (m_nOutPort < 0)
        return;
    static const BYTE kGMOn[6] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
    // A system exclusive message goes out in one piece here, as SendShort carries three bytes at
    // most.
    vmiMidiOutEx(kGMOn, sizeof kGMOn, m_nOutPort);
    BusyWait(dwDelayMs);
}

void CQoPlayDoc::SendDeviceInit(BOOL bWait)
{
    if (m_nOutPort < 0)
        return;
    const BYTE init[12] = {0xF0, m_byInitMaker, 0x00, 0x10, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF7};
    vmiMidiOutEx(init, sizeof init, m_nOutPort);
    // With bWait the call blocks for two and a half seconds; without it the next message may reach
    // the device while it is still busy.
    if (bWait)
        BusyWait(2500);
}

// ---------------------------------------------------------------------------
// Waves and note preview

void CQoPlayDoc::SetDrumWave(int nKey, HWAVE hWave)
{
    if (nKey < 0 || nKey > 127)
        return;
    // The handle is kept here for the preview's own tests and given to the manager as well, so
    // both must change together.
    m_hDrumWaves[nKey] = hWave;
    vmiWaveSetWaveTone(WORD(nKey), hWave);
}

void CQoPlayDoc::ClearDrumWaves()
{
    for (int k = 0; k < 128; ++k) {
        m_hDrumWaves[k] = nullptr;
        vmiWaveSetWaveTone(WORD(k), nullptr);
    }
    vmiWaveSetWaveNumber(0);
}

void CQoPlayDoc::PlayWaveOneShot(HWAVE hWave, WORD wLevel, DWORD dwDurationMs)
{
    vmiWaveOneShot(hWave, wLevel);
    // The length takes effect through CheckPreviewNoteOff, and only while m_dwPreviewMsg is set.
    m_dwPreviewStart = GetTickCount();
    m_dwPreviewLength = dwDurationMs;
}

void CQoPlayDoc::StopWaveOneShot() { vmiWaveStopOneShot(); }

void CQoPlayDoc::PreviewNote(int nPage, int nSystem, int nPart, int nMeasure, int nSymbol, int nKind)
{
    if (m_nOutPort < 0 || !m_bNotePreview || !m_bPreviewArmed)
        return;
    if (!((nKind >= 1 && nKind <= 13) || (nKind >= 25 && nKind <= 29)))
        return;
    // One preview is let through for each call of CheckPreviewNoteOff, which arms it again. The
    // flag is spent before the pitch is looked up, so a symbol without a pitch uses it up too.
    m_bPreviewArmed = FALSE;
    int nProgram = 0, nKey = 0;
    if (!m_pPerformer->GetNotePitch(nPage, nSystem, nPart, nMeasure, nSymbol, nProgram, nKey, TRUE))
        return;
    // The key indexes the drum map and the wave table below, so it must be within 0 to 127 first.
    nKey = std::clamp(nKey, 0, 127);
    int nChannel = GetScorePartChannel(nPart) & 0x0F;
    // The drum map is chosen by the score's channel, before the swap. After it, score channel 9
    // has become m_nRhythmChannel, which is what the wave test compares with.
    if (nChannel == 9 && m_bDrumKeyMap && m_pDrumKeyMap)
        nKey = m_pDrumKeyMap[nKey] & 0x7F;
    nChannel = SwapChannel(nChannel);
    if (m_dwPreviewMsg)
        PreviewNoteOff();
    const BYTE byKind = GetScorePartStaffKind(nPart);
    if (byKind != kRhythmStaff && byKind != kRhythmStaff2)
        SendShort(BYTE(0xC0 | nChannel), BYTE(nProgram & 0x7F), 0);
    if (m_bWaveTones && nChannel == m_nRhythmChannel && m_hDrumWaves[nKey]) {
        PlayWaveOneShot(m_hDrumWaves[nKey], 100, 1000);
        // This message is not sent. It marks the preview as sounding and lets PreviewNoteOff find
        // the key whose wave it must stop.
        m_dwPreviewMsg = DWORD(0x90 | nChannel) | DWORD(nKey) << 8;
        return;
    }
    PreviewNoteOn(nKey, nChannel, 88, 400);
}

void CQoPlayDoc::PreviewNoteOn(int nKey, int nChannel, int nVelocity, DWORD dwDurationMs)
{
    if (m_nOutPort < 0)
        return;
    // Packed as status, key and velocity from the low byte up: key 60 on channel 0 at velocity 88
    // gives 0x00583C90. A note still sounding is not ended here; callers must do that first.
    m_dwPreviewMsg = DWORD(0x90 | (nChannel & 0x0F)) | DWORD(nKey & 0x7F) << 8 | DWORD(nVelocity & 0x7F) << 16;
    vmiMidiOut(m_dwPreviewMsg, m_nOutPort);
    m_dwPreviewStart = GetTickCount();
    m_dwPreviewLength = dwDurationMs;
}

void CQoPlayDoc::PreviewNoteOff()
{
    if (m_nOutPort >= 0 && m_dwPreviewMsg) {
        const int nChannel = int(m_dwPreviewMsg & 0x0F);
        const int nKey = int((m_dwPreviewMsg >> 8) & 0x7F);
        // The same test as in PreviewNote decides between wave and MIDI. For MIDI only the status
        // changes, so 0x00583C90 is ended by 0x00583C80.
        if (m_bWaveTones && nChannel == m_nRhythmChannel && m_hDrumWaves[nKey])
            vmiWaveStopOneShot();
        else
            vmiMidiOut((m_dwPreviewMsg & ~0xF0u) | 0x80, m_nOutPort);
    }
    // Cleared even when the port has been closed, so the preview doesn't stay marked as sounding.
    m_dwPreviewMsg = 0;
}

void CQoPlayDoc::CheckPreviewNoteOff()
{
    m_bPreviewArmed = TRUE;
    if (m_dwPreviewMsg && GetTickCount() - m_dwPreviewStart >= m_dwPreviewLength)
        PreviewNoteOff();
}
