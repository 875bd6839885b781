// A window that records the MIDI manager's notices with the clock's time.
#pragma once

#include <functional>
#include <vector>

#include "midimgr/gate.h"
#include "plat/time.h"
#include "plat/window.h"

namespace pexatest {

struct Notice {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    DWORD timeMs;
    bool operator==(const Notice&) const = default;
};

class NoticeWindow {
public:
    NoticeWindow()
    {
        WNDCLASS wc{};
        wc.lpfnWndProc = Proc;
        wc.lpszClassName = "PexaNoticeWindow";
        RegisterClass(&wc); // once per process; later calls fail harmlessly
        s_self = this;
        m_hWnd = CreateWindowEx(0, "PexaNoticeWindow", "", WS_OVERLAPPED | WS_VSCROLL | WS_VISIBLE, 0, 0, 200, 200, nullptr,
                                nullptr, nullptr, nullptr);
    }
    ~NoticeWindow()
    {
        DestroyWindow(m_hWnd);
        s_self = nullptr;
    }
    HWND Handle() const { return m_hWnd; }
    // Dispatches what is queued; the notices land in notices.
    void Pump() { plat::test::PumpMessages(); }
    // The notices of one message number.
    std::vector<Notice> Of(UINT msg) const
    {
        std::vector<Notice> r;
        for (const Notice& n : notices)
            if (n.msg == msg)
                r.push_back(n);
        return r;
    }

    std::vector<Notice> notices;
    // Runs for each recorded notice (as a host reacts to it).
    std::function<void(const Notice&)> onNotice;

private:
    static LRESULT CALLBACK Proc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
    {
        if (s_self && uMsg >= WM_USER) {
            Notice n{uMsg, wParam, lParam, timeGetTime()};
            s_self->notices.push_back(n);
            if (s_self->onNotice)
                s_self->onNotice(n);
            return 0;
        }
        return DefWindowProc(hWnd, uMsg, wParam, lParam);
    }

    static inline NoticeWindow* s_self = nullptr;
    HWND m_hWnd;
};

} // namespace pexatest
