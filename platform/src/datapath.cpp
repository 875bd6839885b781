/*
 * Loads data from a file or web address in the background and hands it to a property object piece
 * by piece. Open resolves the path and starts a worker thread, which appends bytes to a shared
 * DataPathTransfer and posts messages to a hidden window. That window's procedure calls Deliver,
 * which reports through OnDataAvailable and OnStopBinding, and a handler fetches the bytes with
 * Read. Close cancels the worker and joins it; it runs before a new transfer starts and on
 * destruction.
 */
#include "plat/datapath.h"

#include <curl/curl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "plat/window.h"

namespace plat {

namespace {

constexpr UINT kMsgData = WM_USER + 0x3A0; // wParam: bytes arrived so far
constexpr UINT kMsgDone = WM_USER + 0x3A1; // the transfer has ended
constexpr size_t kChunk = 64 * 1024;

// 64 << 20 is 67108864 bytes. It is atomic because workers read it while another thread may set
// it; a change also reaches running transfers, as Append reads it for each block.
std::atomic<size_t> g_nSizeLimit{size_t(64) << 20};

} // namespace

void SetDataPathSizeLimit(size_t nBytes) { g_nSizeLimit = nBytes; }
size_t GetDataPathSizeLimit() { return g_nSizeLimit; }

// Shared by the worker and the property; the worker only appends and posts.
struct DataPathTransfer {
    // Guards data, nTotal, hr and error. hWnd is set before the worker starts and cancelled is
    // atomic, so those two do without it.
    std::mutex lock;
    std::string data;   // arrived and not yet read
    size_t nTotal = 0;  // arrived in all
    HRESULT hr = S_OK;
    std::string error;
    std::atomic<bool> cancelled{false};
    HWND hWnd = nullptr;
    std::thread worker;

    // false when the limit is passed or the transfer was cancelled.
    bool Append(const char* p, size_t n)
    {
        if (cancelled)
            return false;
        {
            std::lock_guard<std::mutex> g(lock);
            // A total equal to the limit still passes.
            if (nTotal + n > g_nSizeLimit) {
                hr = INET_E_DOWNLOAD_FAILURE;
                error = "the download is larger than the size limit";
                return false;
            }
            data.append(p, n);
            nTotal += n;
        }
        // Posted once the bytes are in data and the lock is free, so the receiver can read them at
        // once. This thread alone changes nTotal, so it can be read here without the lock.
        PostMessage(hWnd, kMsgData, WPARAM(nTotal), 0);
        return true;
    }
    void Fail(HRESULT h, const std::string& why)
    {
        std::lock_guard<std::mutex> g(lock);
        // The first failure wins: a later one may just follow from it, like curl's write error
        // after Append refuses a block.
        if (hr == S_OK) {
            hr = h;
            error = why;
        }
    }
    void Finish()
    {
        // Close sets cancelled and then joins the worker, so it needs no end message.
        if (!cancelled)
            PostMessage(hWnd, kMsgDone, 0, 0);
    }
};

namespace {

bool StartsNoCase(const CString& s, LPCSTR prefix)
{
    const int n = int(std::strlen(prefix));
    return s.GetLength() >= n && s.Left(n).CompareNoCase(prefix) == 0;
}

bool IsWeb(const CString& s) { return StartsNoCase(s, "http://") || StartsNoCase(s, "https://"); }

// "scheme:" with at least two letters (a one-letter scheme is a drive).
bool HasScheme(const CString& s)
{
    int i = 0;
    while (i < s.GetLength() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '+' || s[i] == '-' || s[i] == '.'))
        ++i;
    // The loop stops at the first character that cannot be in a scheme, and that must be the
    // colon.
    return i >= 2 && i < s.GetLength() && s[i] == ':' && std::isalpha(static_cast<unsigned char>(s[0]));
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

void ReadFileWorker(const std::shared_ptr<DataPathTransfer>& t, std::string path)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    struct stat st {};
    // fstat looks at the opened file, not at the path again, so the check holds for the file being
    // read. Folders and devices are refused.
    if (!f || fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
        if (f)
            std::fclose(f);
        t->Fail(INET_E_DATA_NOT_AVAILABLE, "cannot read " + path);
        t->Finish();
        return;
    }
    std::string buf(kChunk, '\0');
    for (;;) {
        const size_t n = std::fread(buf.data(), 1, buf.size(), f);
        // Append has already stored the reason, or the transfer was cancelled, so there is no
        // failure to add.
        if (n > 0 && !t->Append(buf.data(), n))
            break;
        // A short read means the end or an error, and ferror tells them apart.
        if (n < buf.size()) {
            if (std::ferror(f))
                t->Fail(INET_E_DOWNLOAD_FAILURE, "reading " + path + " failed");
            break;
        }
    }
    std::fclose(f);
    t->Finish();
}

size_t CurlWrite(char* p, size_t size, size_t n, void* user)
{
    auto* t = static_cast<DataPathTransfer*>(user);
    // Returning less than was offered makes curl stop the transfer with a write error.
    return t->Append(p, size * n) ? size * n : 0;
}

int CurlProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    // Nonzero aborts the transfer. curl also calls this while no data arrives, so Close need not
    // wait for the next block.
    return static_cast<DataPathTransfer*>(user)->cancelled ? 1 : 0;
}

void WebWorker(const std::shared_ptr<DataPathTransfer>& t, std::string url)
{
    static std::once_flag once;
    // Several workers may start at once, and curl's global setup has to be done before a handle is
    // made.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    CURL* c = curl_easy_init();
    if (!c) {
        t->Fail(E_OUTOFMEMORY, "no transfer handle");
        t->Finish();
        return;
    }
    char err[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // Holds for redirects too, so a web address cannot lead on to a local file.
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    // Turns HTTP status 400 and above into a failure instead of delivering the error page as data.
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    // Keeps curl in this worker thread from using signals, which concern the whole process.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
    // A stalled transfer (under 1 byte/s for a minute) ends.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
    // Refuses early when the server announces too large a size; Append covers a size that is not
    // announced.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(g_nSizeLimit.load()));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &CurlWrite);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &CurlProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, t.get());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, err);
    const CURLcode rc = curl_easy_perform(c);
    // Cancelling makes curl return an error too, which is no failure to report. err stays empty
    // when curl has no detail, hence the general text.
    if (rc != CURLE_OK && !t->cancelled)
        t->Fail(INET_E_DOWNLOAD_FAILURE, *err ? std::string(err) : std::string(curl_easy_strerror(rc)));
    curl_easy_cleanup(c);
    t->Finish();
}

LRESULT CALLBACK NotifyProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    // Runs on the thread that owns the window, which brings the worker's news over from its own
    // thread. Until Open has stored the pointer, messages are dropped.
    if (nMsg == kMsgData || nMsg == kMsgDone) {
        if (auto* p = reinterpret_cast<CDataPathProperty*>(GetWindowLongPtr(hWnd, GWLP_USERDATA)))
            p->Deliver(nMsg, wParam);
        return 0;
    }
    return DefWindowProc(hWnd, nMsg, wParam, lParam);
}

LPCSTR NotifyClass()
{
    // The static's initializer runs once, so the class is registered a single time however many
    // properties open.
    static const char* name = [] {
        WNDCLASS wc{};
        wc.lpfnWndProc = &NotifyProc;
        wc.lpszClassName = "PlatDataPathNotify";
        RegisterClass(&wc);
        return "PlatDataPathNotify";
    }();
    return name;
}

} // namespace

CString LocalPathOfAddress(LPCSTR lpszAddress)
{
    const CString s(lpszAddress ? lpszAddress : "");
    // A plain path comes back unchanged, without percent decoding; another scheme gives an empty
    // string, which Open reports as unsupported.
    if (!StartsNoCase(s, "file:"))
        return HasScheme(s) ? CString() : s;
    CString rest = s.Mid(5);
    if (rest.Left(2) == "//") {
        rest = rest.Mid(2);
        const int slash = rest.Find('/');
        const CString host = slash < 0 ? rest : rest.Left(slash);
        // Another host means a file on another machine, which is not opened.
        if (host.GetLength() && host.CompareNoCase("localhost") != 0)
            return CString();
        rest = slash < 0 ? CString() : rest.Mid(slash);
    }
    // Query and fragment are no part of a file's name.
    for (char c : {'?', '#'}) {
        // Cut before decoding, so %3F can still stand for a question mark in the name:
        // /tmp/a%20b?x becomes /tmp/a b.
        const int at = rest.Find(c);
        if (at >= 0)
            rest = rest.Left(at);
    }
    std::string out;
    for (int i = 0; i < rest.GetLength(); ++i) {
        const char c = rest[i];
        // An escape that is incomplete or not hexadecimal is copied as it stands.
        if (c == '%' && i + 2 < rest.GetLength()) {
            const int hi = HexDigit(rest[i + 1]), lo = HexDigit(rest[i + 2]);
            if (hi >= 0 && lo >= 0) {
                const char d = char(hi * 16 + lo);
                if (d == '\0')
                    return CString(); // a NUL would cut the name short
                out += d;
                i += 2;
                continue;
            }
        }
        out += c;
    }
    return CString(std::string_view(out));
}

CString ResolveDataPath(LPCSTR lpszBase, LPCSTR lpszSrc)
{
    const CString src(lpszSrc ? lpszSrc : "");
    const CString base(lpszBase ? lpszBase : "");
    if (base.GetLength() == 0 || HasScheme(src) || (src.GetLength() && (src[0] == '/' || src[0] == '\\')))
        return src;
    CString folder = base;
    if (HasScheme(base) || base.Right(1) != "/") {
        // An address names a page: its folder holds the relative path.
        if (HasScheme(base)) {
            // Drops the page name after the last slash. A plain folder just gets a slash instead,
            // so a.bin under /data becomes /data/a.bin.
            const int slash = folder.ReverseFind('/');
            folder = slash < 0 ? folder + "/" : folder.Left(slash + 1);
        } else {
            folder += "/";
        }
    }
    return folder + src;
}

} // namespace plat

// ---- The property ----------------------------------------------------------------

IMPLEMENT_DYNAMIC(CDataPathProperty, CCmdTarget)

CDataPathProperty::CDataPathProperty(COleControl* pControl) : m_pControl(pControl) {}

CDataPathProperty::~CDataPathProperty()
{
    // The worker posts to the window, so it is stopped before the window goes.
    Close();
    if (m_hWndNotify)
        DestroyWindow(m_hWndNotify);
}

BOOL CDataPathProperty::Open(LPCSTR lpszPath)
{
    SetPath(lpszPath);
    return Open();
}

BOOL CDataPathProperty::Open()
{
    // Ends an earlier transfer first. The qualified name runs this class's version even if a
    // derived class has its own.
    CDataPathProperty::ResetData();
    if (m_strPath.GetLength() == 0)
        return FALSE;
    CString base;
    if (m_pControl && m_pControl->GetClientSite())
        base = m_pControl->GetClientSite()->GetBaseURL();
    const CString where = plat::ResolveDataPath(base, m_strPath);
    if (!m_hWndNotify) {
        m_hWndNotify = CreateWindowEx(0, plat::NotifyClass(), "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
        if (!m_hWndNotify)
            return FALSE;
        // Set before the worker starts, so its messages find the property.
        SetWindowLongPtr(m_hWndNotify, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    auto t = std::make_shared<plat::DataPathTransfer>();
    t->hWnd = m_hWndNotify;
    if (plat::IsWeb(where)) {
        // The worker gets its own shared reference, which keeps the transfer alive while the
        // thread uses it.
        t->worker = std::thread(&plat::WebWorker, t, std::string(static_cast<LPCSTR>(where)));
    } else {
        const CString local = plat::LocalPathOfAddress(where);
        if (local.GetLength() == 0) {
            // Other schemes are never fetched: the failure still arrives as a
            // notification, as a refused transfer would.
            t->Fail(INET_E_UNKNOWN_PROTOCOL, std::string("unsupported address: ") + static_cast<LPCSTR>(where));
            PostMessage(m_hWndNotify, plat::kMsgDone, 0, 0);
        } else {
            t->worker = std::thread(&plat::ReadFileWorker, t, std::string(static_cast<LPCSTR>(local)));
        }
    }
    m_transfer = std::move(t);
    return TRUE;
}

void CDataPathProperty::Close()
{
    if (!m_transfer)
        return;
    m_transfer->cancelled = true;
    // Blocks until the worker ends; destroying a std::thread that is still joinable would
    // terminate the program.
    if (m_transfer->worker.joinable())
        m_transfer->worker.join();
    m_transfer.reset();
    // Notifications of the cancelled transfer that are still queued find no
    // transfer and are dropped.
}

void CDataPathProperty::ResetData()
{
    Close();
    m_bDone = FALSE;
    m_bFirst = TRUE;
    m_hrResult = S_OK;
    m_strError = "";
}

UINT CDataPathProperty::Read(void* lpBuf, UINT nCount)
{
    if (!m_transfer || !lpBuf)
        return 0;
    std::lock_guard<std::mutex> g(m_transfer->lock);
    // Takes what has arrived and does not wait, so 0 can mean no data yet as well as the end.
    // Bytes handed out leave the buffer.
    const size_t n = std::min<size_t>(nCount, m_transfer->data.size());
    std::memcpy(lpBuf, m_transfer->data.data(), n);
    m_transfer->data.erase(0, n);
    return UINT(n);
}

void CDataPathProperty::Deliver(UINT nMsg, WPARAM wParam)
{
    if (!m_transfer || m_bDone)
        return;
    // Keeps the transfer while a handler opens another one.
    std::shared_ptr<plat::DataPathTransfer> t = m_transfer;
    if (nMsg == plat::kMsgData) {
        DWORD flags = m_bFirst ? BSCF_FIRSTDATANOTIFICATION : BSCF_INTERMEDIATEDATANOTIFICATION;
        m_bFirst = FALSE;
        OnDataAvailable(DWORD(std::min<size_t>(wParam, 0xFFFFFFFFu)), flags);
        return;
    }
    // The end message is the worker's last act, so this wait is short. A refused address has no
    // worker to join.
    if (t->worker.joinable())
        t->worker.join();
    HRESULT hr;
    std::string error;
    size_t total;
    {
        std::lock_guard<std::mutex> g(t->lock);
        hr = t->hr;
        error = t->error;
        total = t->nTotal;
    }
    // The result is stored before the callbacks, so a handler can already read it.
    m_bDone = TRUE;
    m_hrResult = hr;
    m_strError = error.c_str();
    if (SUCCEEDED(hr)) {
        // With no block reported before, as for an empty file, this one call is both first and
        // last.
        DWORD flags = BSCF_LASTDATANOTIFICATION | (m_bFirst ? BSCF_FIRSTDATANOTIFICATION : 0);
        m_bFirst = FALSE;
        OnDataAvailable(DWORD(std::min<size_t>(total, 0xFFFFFFFFu)), flags);
    }
    // The data handler may have closed this transfer or opened another; its end is then no longer
    // reported.
    if (m_transfer == t)
        OnStopBinding(hr, error.c_str());
}

// The defaults ignore the news; the bytes stay in the buffer for Read.
void CDataPathProperty::OnDataAvailable(DWORD, DWORD) {}
void CDataPathProperty::OnStopBinding(HRESULT, LPCSTR) {}

BOOL PX_DataPath(CPropExchange* pPX, LPCSTR pszPropName, CDataPathProperty& dataPathProp)
{
    if (!pPX->IsLoading()) {
        pPX->Bag().Write(pszPropName, VARIANT::Str(dataPathProp.GetPath()));
        return TRUE;
    }
    const VARIANT* v = pPX->Bag().Read(pszPropName);
    VARIANT s;
    // A value that cannot become a string fails the load before the property is changed; a missing
    // value counts as an empty path.
    if (v && FAILED(VariantChangeType(&s, v, VT_BSTR)))
        return FALSE;
    const CString path = v ? s.bstrVal : CString();
    // Empty before and after leaves nothing to do. An unchanged path that is not empty goes on and
    // is loaded again.
    if (path == dataPathProp.GetPath() && path.GetLength() == 0)
        return TRUE;
    dataPathProp.SetPath(path);
    if (path.GetLength() && !dataPathProp.Open())
        return FALSE;
    return TRUE;
}
