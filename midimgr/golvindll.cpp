#include "midimgr/golvindll.h"

#include <algorithm>
#include <cstdio>

#include "plat/encoding.h"

CGolvinDLL::CGolvinDLL()
{
    // The texts are converted once here, so that the clock's thread never
    // converts (or allocates) when it records an error.
    char text[256];
    for (int code : {0, GPE_FAULT, GPE_SHARED, GPE_CLOSED, GPE_BADPORT, GPE_COLLISION}) {
        pexa::PortErrorText(code, FALSE, text, sizeof text);
        pexa::PortErrorText(code, TRUE, text, sizeof text);
    }
    for (int op = GPO_CAPS; op <= GPO_LONG; op++)
        pexa::OperationName(op);
}

CGolvinDLL::~CGolvinDLL() { DeletePorts(); }

void CGolvinDLL::CountPorts(BOOL bSynthGM, BOOL bSynthOwn)
{
    m_nSystemOut = int(std::min<UINT>(midiOutGetNumDevs(), GOLVIN_MAX_SYSTEM_OUT));
    m_ExtraKinds.clear();
    if (m_nSystemOut > 0)
        m_ExtraKinds.push_back(GPK_SYSTEM); // the mapper
    if (bSynthGM)
        m_ExtraKinds.push_back(GPK_SYNTH_GM);
    if (bSynthOwn)
        m_ExtraKinds.push_back(GPK_SYNTH_OWN);
    m_nExtraPorts = int(m_ExtraKinds.size());
    m_nOutPorts = m_nSystemOut + m_nExtraPorts;
    m_nInPorts = int(std::min<UINT>(midiInGetNumDevs(), GOLVIN_MAX_IN));
}

void CGolvinDLL::MakePorts()
{
    // Every port the count allows has its place (no fixed table to overrun).
    m_OutPorts.resize(size_t(m_nOutPorts));
    m_InPorts.resize(size_t(m_nInPorts));
    for (int n = 0; n < m_nOutPorts; n++) {
        if (m_OutPorts[size_t(n)])
            continue;
        std::unique_ptr<CGolvinOutCaps> port;
        if (n < m_nSystemOut) {
            port = std::make_unique<CGolvinOutCaps>(this, UINT(n), WORD(n), GPK_SYSTEM);
        } else {
            const int kind = m_ExtraKinds[size_t(n - m_nSystemOut)];
            const WORD id = kind == GPK_SYSTEM ? GPD_MAPPER : WORD((kind << 8) | n);
            port = std::make_unique<CGolvinOutCaps>(this, UINT(n), id, kind);
        }
        if (port->ReadCaps())
            m_OutPorts[size_t(n)] = std::move(port);
    }
    for (int n = 0; n < m_nInPorts; n++) {
        if (m_InPorts[size_t(n)])
            continue;
        auto port = std::make_unique<CGolvinInCaps>(this, UINT(n));
        if (port->ReadCaps())
            m_InPorts[size_t(n)] = std::move(port);
    }
}

void CGolvinDLL::DeletePorts()
{
    // Each close undoes one connection; the last one really closes.
    for (auto& port : m_OutPorts)
        for (int n = 0; port && port->IsOpen() && n <= 0xFFFF; n++)
            if (port->Close(0) != GPE_SHARED)
                break;
    for (auto& port : m_InPorts)
        for (int n = 0; port && port->IsOpen() && n <= 0xFFFF; n++)
            if (port->Close(0) != GPE_SHARED)
                break;
    m_OutPorts.clear();
    m_InPorts.clear();
}

CGolvinOutCaps* CGolvinDLL::GetOutPort(int nPort) const
{
    return nPort >= 0 && size_t(nPort) < m_OutPorts.size() ? m_OutPorts[size_t(nPort)].get() : nullptr;
}

CGolvinInCaps* CGolvinDLL::GetInPort(int nPort) const
{
    return nPort >= 0 && size_t(nPort) < m_InPorts.size() ? m_InPorts[size_t(nPort)].get() : nullptr;
}

int CGolvinDLL::MidiOut(DWORD dwMsg, int nPort, int nMode, CGolvinMidiTable* pTable)
{
    if (CGolvinOutCaps* port = GetOutPort(nPort)) {
        if (m_bStopOutput)
            return 0;
        return port->Send(dwMsg, nMode, pTable);
    }
    if (nPort == -1)
        return SendToAll(dwMsg, nMode);
    if (nPort == GOLVIN_WAVE_PORT)
        return SendToWavePath(dwMsg);
    RecordLibraryError(GPO_SHORT, GPE_BADPORT, nPort);
    return -1;
}

int CGolvinDLL::SendToAll(DWORD dwMsg, int nMode)
{
    const bool validMode = nMode >= 0 && nMode <= 3;
    const int mode = nMode == 1 ? 3 : nMode;
    bool failed = false;
    for (auto& port : m_OutPorts) {
        if (!port || !port->IsOpen() || m_bStopOutput)
            continue;
        if (port->Send(dwMsg, mode, nullptr) == -1)
            failed = true;
    }
    return failed || !validMode ? -1 : 0;
}

int CGolvinDLL::SendToWavePath(DWORD dwMsg)
{
    if (m_Sdx.bLoaded && m_Sdx.SdxWaveMidiOut && m_Sdx.SdxWaveMidiOut(dwMsg))
        return 0;
    RecordLibraryError(GPO_SHORT, GPE_BADPORT, GOLVIN_WAVE_PORT);
    return -1;
}

int CGolvinDLL::MidiOutEx(const BYTE* pData, DWORD cb, int nPort)
{
    CGolvinOutCaps* port = GetOutPort(nPort);
    if (port == nullptr)
        return -1;
    if (m_bStopOutput)
        return 0;
    if (port->m_nKind != GPK_SYSTEM)
        return 0; // virtual ports take no exclusive messages
    return port->SendLong(pData, cb);
}

void CGolvinDLL::Thru(DWORD dwMsg, int nInPort)
{
    if (m_bForbidThru)
        return;
    CGolvinInCaps* in = GetInPort(nInPort);
    if (in == nullptr)
        return;
    const tagTHRU_SETTING thru = in->GetThru();
    if (thru.nOutPort == -1)
        return;
    if (thru.nOutPort < 0 || thru.nOutPort >= m_nOutPorts) {
        RecordLibraryError(GPO_SHORT, GPE_BADPORT, thru.nOutPort);
        return;
    }
    DWORD msg = dwMsg;
    const BYTE status = BYTE(msg);
    if (status < 0xF0) {
        if (thru.nChannel != -1)
            msg = (msg & ~0x0Fu) | DWORD(thru.nChannel & 0x0F);
        if (status >= 0x80 && status <= 0x9F) {
            int key = int((msg >> 8) & 0x7F);
            if (thru.nSplitKey != -1)
                key = key < thru.nSplitKey ? thru.bLowKey : thru.bHighKey;
            if (thru.nKeyOffset != 0)
                key = std::clamp(key + thru.nKeyOffset, 0, 127);
            msg = (msg & 0xFFFF00FF) | DWORD(key & 0x7F) << 8;
        }
    }
    MidiOut(msg, thru.nOutPort, 3, nullptr);
}

int CGolvinDLL::SetVelocityCurve(int nPort, const WORD* pwCurve)
{
    CGolvinOutCaps* port = GetOutPort(nPort);
    return port && port->SetVelocityCurve(pwCurve) ? 1 : 0;
}

void CGolvinDLL::SettingThru(int nInPort, int nOutPort, int nChannel, int nOffset, int nSplit, BYTE bHigh,
                             BYTE bLow)
{
    if (CGolvinInCaps* in = GetInPort(nInPort))
        in->SetThru(tagTHRU_SETTING{nOutPort, nChannel, nOffset, nSplit, bHigh, bLow});
}

void CGolvinDLL::RecordLibraryError(int nOp, int nCode, int nPort)
{
    m_nLibLastOp = nOp;
    m_nLibLastError = nCode;
    m_nErrorTotal++;
    char text[256], name[32];
    pexa::PortErrorText(nCode, FALSE, text, sizeof text);
    std::snprintf(name, sizeof name, "No %d", nPort);
    ShowPortError(pexa::OperationName(nOp), name, text);
}

void CGolvinDLL::ShowPortError(LPCSTR pszOp, LPCSTR pszName, LPCSTR pszError)
{
    std::lock_guard<std::mutex> lock(m_textMutex);
    std::snprintf(m_szText, sizeof m_szText, "%s (%s)\r\n%s", pszOp, pszName, pszError);
}

void CGolvinDLL::GetText(LPSTR psz, size_t cch) const
{
    if (cch == 0)
        return;
    std::lock_guard<std::mutex> lock(m_textMutex);
    std::snprintf(psz, cch, "%s", m_szText);
}
