/*
 * Holds what the manager's parts share in this process: the lock, the message texts, the boxes
 * that show them and the pointer to the MIDI ports. The coded errors run through ShowCoded, which
 * converts the UTF-8 format before filling in the number.
 */
#include "midimgr/golvin.h"

#include <atomic>

#include "midimgr/maintdlg.h"
#include "plat/cstring.h"
#include "plat/encoding.h"
#include "plat/msgbox.h"

namespace pexa {

ObjectMutex& ObjectLock()
{
    static ObjectMutex lock;
    return lock;
}

LPCSTR StringResource(UINT uID)
{
    switch (uID) {
    case 1026: return AnsiText("このアプリケーションは、バージョン %d.00 以上の Golvin.DLL を要求しています。");
    case 2304: return "5.00";
    case 2305: return "14";
    default: return "";
    }
}

LPCSTR Caption()
{
    // Built on the first call from strings 2304 and 2305, giving "Golvin32 ver 5.00 14"; being
    // static, it keeps the returned pointer valid afterwards.
    static const CString caption = [] {
        CString text;
        text.Format("%s ver %s %s", "Golvin32", StringResource(2304), StringResource(2305));
        return text;
    }();
    return caption;
}

static void ShowCoded(const char* utf8Format, int nCode)
{
    CString text;
    text.Format(AnsiText(utf8Format), nCode);
    MessageBox(nullptr, text, Caption(), MB_SYSTEMMODAL);
}

void ShowMemoryAccessError(int nCode) { ShowCoded("メモリへのアクセスに失敗しました。（ ｴﾗｰ No %04d ）", nCode); }

void ShowNoPlayTable() { MessageBox(nullptr, AnsiText("演奏テーブルがありません"), Caption(), MB_SYSTEMMODAL); }

void ShowDataAccessError(int nCode) { ShowCoded("演奏データへのアクセスに失敗しました。（ ｴﾗｰ No %04d ）", nCode); }

void ShowOutOfMemory() { MessageBox(nullptr, AnsiText("メモリが足りません。（Golvin.DLL）"), Caption(), MB_OK); }

void ShowInformation(LPCSTR pszText) { ShowInformationText(pszText, FALSE); }

void ShowErrorInformation(LPCSTR pszText) { ShowInformationText(pszText, TRUE); }

// Atomic, so a sender can read it without the object lock; nothing here deletes the object.
static std::atomic<CPortOutput*> g_ports{nullptr};

void SetPortOutput(CPortOutput* pPorts) { g_ports = pPorts; }

CPortOutput* GetPortOutput() { return g_ports; }

} // namespace pexa
