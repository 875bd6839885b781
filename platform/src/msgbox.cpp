/*
 * Replaces message boxes with a log, so no call waits for a user. MessageBox records its
 * arguments, optionally echoes them to stderr, and answers with a preset reply or the first button
 * of the requested type. One mutex guards all the shared state; it is not recursive, so a function
 * holding it must not call another one here.
 */
#include "plat/msgbox.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "plat/encoding.h"

namespace {

struct MessageBoxState {
    std::mutex mutex;
    std::vector<plat::MessageBoxRecord> log;
    std::string appName;
    // 0 means no preset, and the answer then depends on the box type.
    int reply = 0;
    bool echo = false;
};

MessageBoxState& State()
{
    static MessageBoxState state;
    return state;
}

int FirstButton(UINT uType)
{
    switch (uType & MB_TYPEMASK) {
    case MB_ABORTRETRYIGNORE:
        return IDABORT;
    case MB_YESNOCANCEL:
    case MB_YESNO:
        return IDYES;
    case MB_RETRYCANCEL:
        return IDRETRY;
    // Covers MB_OK and MB_OKCANCEL, which both start with OK.
    default:
        return IDOK;
    }
}

} // namespace

int MessageBox(HWND, LPCSTR lpText, LPCSTR lpCaption, UINT uType)
{
    MessageBoxState& s = State();
    std::lock_guard lock(s.mutex);
    plat::MessageBoxRecord rec{lpText ? lpText : "", lpCaption ? lpCaption : "", uType};
    if (s.echo) {
        std::string caption = plat::Cp932ToUtf8(rec.caption);
        std::fprintf(stderr, "%s%s%s\n", caption.c_str(), caption.empty() ? "" : ": ",
                     plat::Cp932ToUtf8(rec.text).c_str());
    }
    s.log.push_back(std::move(rec));
    return s.reply ? s.reply : FirstButton(uType);
}

int AfxMessageBox(LPCSTR lpszText, UINT nType, UINT)
{
    // Copied before MessageBox runs; GetAppName has released the mutex by then.
    std::string caption = plat::GetAppName();
    return MessageBox(nullptr, lpszText, caption.c_str(), nType);
}

namespace plat {

void SetAppName(LPCSTR lpszName)
{
    MessageBoxState& s = State();
    std::lock_guard lock(s.mutex);
    s.appName = lpszName ? lpszName : "";
}

LPCSTR GetAppName()
{
    MessageBoxState& s = State();
    std::lock_guard lock(s.mutex);
    // Points into the shared string, so it must be used before the next SetAppName.
    return s.appName.c_str();
}

void SetMessageBoxEcho(bool on)
{
    MessageBoxState& s = State();
    std::lock_guard lock(s.mutex);
    s.echo = on;
}

namespace test {

std::vector<MessageBoxRecord> MessageBoxes()
{
    MessageBoxState& s = State();
    std::lock_guard lock(s.mutex);
    return s.log;
}

void ClearMessageBoxes()
{
    MessageBoxState& s = State();
    std::lock_guard lock(s.mutex);
    s.log.clear();
}

void SetMessageBoxReply(int reply)
{
    MessageBoxState& s = State();
    std::lock_guard lock(s.mutex);
    s.reply = reply;
}

} // namespace test

} // namespace plat
