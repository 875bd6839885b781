// A control's data-path property: the asynchronous download of the file an
// address names. Local paths and file: addresses are read from disk,
// http: and https: through libcurl (certificates and host names verified,
// redirects only to http and https); every other scheme is refused. A
// download larger than the size limit fails. The bytes are only ever data.
//
// The transfer runs on a worker thread; its notifications (OnDataAvailable
// with the size so far and the BSCF flags, OnStopBinding at the end) are
// delivered on the thread that opened it, from its message loop. Read
// answers bytes that have arrived and not yet been read.
#pragma once

#include <memory>

#include "plat/olectl.h"

inline constexpr DWORD BSCF_FIRSTDATANOTIFICATION = 0x1;
inline constexpr DWORD BSCF_INTERMEDIATEDATANOTIFICATION = 0x2;
inline constexpr DWORD BSCF_LASTDATANOTIFICATION = 0x4;

namespace plat {
struct DataPathTransfer;
// The largest download a data path accepts (64 MiB unless set).
void SetDataPathSizeLimit(size_t nBytes);
size_t GetDataPathSizeLimit();
} // namespace plat

class CDataPathProperty : public CCmdTarget {
    DECLARE_DYNAMIC(CDataPathProperty)
public:
    explicit CDataPathProperty(COleControl* pControl = nullptr);
    ~CDataPathProperty() override;

    void SetControl(COleControl* pControl) { m_pControl = pControl; }
    COleControl* GetControl() const { return m_pControl; }
    void SetPath(LPCSTR lpszPath) { m_strPath = lpszPath; }
    CString GetPath() const { return m_strPath; }

    // Starts downloading the path (resolved against the control site's base
    // address); a transfer still running is cancelled first. FALSE when the
    // path is empty or cannot name anything (the notifications then do not
    // come); an unreachable or refused source ends in OnStopBinding.
    BOOL Open();
    // SetPath and Open.
    BOOL Open(LPCSTR lpszPath);
    // Cancels the transfer; no notification follows.
    void Close();
    // Drops what has arrived (Close, and the state of the last transfer).
    virtual void ResetData();
    // Up to nCount bytes that have arrived and not yet been read; 0 when
    // none are waiting.
    UINT Read(void* lpBuf, UINT nCount);
    // The transfer has ended (successfully or not).
    BOOL IsDone() const { return m_bDone; }
    HRESULT GetResult() const { return m_hrResult; }
    CString GetError() const { return m_strError; }

    // Delivery of the worker's messages (the platform's window procedure).
    void Deliver(UINT nMsg, WPARAM wParam);

protected:
    virtual void OnDataAvailable(DWORD dwSize, DWORD bscfFlag);
    // hr is S_OK after the last data, else the failure; lpszError says why.
    virtual void OnStopBinding(HRESULT hr, LPCSTR lpszError);

private:
    COleControl* m_pControl;
    CString m_strPath;
    std::shared_ptr<plat::DataPathTransfer> m_transfer;
    HWND m_hWndNotify = nullptr;
    BOOL m_bDone = FALSE;
    BOOL m_bFirst = TRUE;
    HRESULT m_hrResult = S_OK;
    CString m_strError;
};

namespace plat {
// The path or address src resolved against base ("" base: as it stands):
// relative paths join a folder or an address's folder.
CString ResolveDataPath(LPCSTR lpszBase, LPCSTR lpszSrc);
// The local file a file: address or a plain path names (percent escapes
// decoded); "" for other schemes or a file: address of another host.
CString LocalPathOfAddress(LPCSTR lpszAddress);
} // namespace plat
