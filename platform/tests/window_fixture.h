// A window class whose procedure logs every message, for the window tests.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

#include "plat/input.h"
#include "plat/scrollbar.h"
#include "plat/window.h"

namespace wtest {

// One logged message. A pointer passed in lParam is kept as a number, so what it pointed at may be
// gone when a test reads the entry.
struct Entry {
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

// Answers a message instead of DefWindowProc when it returns a value.
using Handler = std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)>;

inline std::vector<Entry> g_log;
inline Handler g_handler;
inline constexpr const char* kClass = "PlatTestWindow";

// Logs before it asks the handler, so a message sent from inside the handler appears after the one
// that caused it. An empty optional falls through to DefWindowProc.
inline LRESULT CALLBACK LoggingProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    g_log.push_back(Entry{h, m, w, l});
    if (g_handler)
        if (auto r = g_handler(h, m, w, l))
            return *r;
    return DefWindowProc(h, m, w, l);
}

class WindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_log.clear();
        g_handler = nullptr;
        WNDCLASS wc{};
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = LoggingProc;
        wc.lpszClassName = kClass;
        // The class outlives a single test, so it is registered just when the lookup fails.
        if (!GetClassInfo(nullptr, kClass, &wc)) {
            ASSERT_NE(RegisterClass(&wc), 0);
        }
    }
    // Handlers often capture locals of the test body by reference, so they must not outlast it.
    void TearDown() override { g_handler = nullptr; }

    static HWND Make(DWORD style, HWND parent = nullptr, RECT r = {0, 0, 100, 100}, int id = 0)
    {
        // Turns the edges of r into a size: {200, 0, 300, 100} is 100 wide. For a child window the
        // menu argument carries its id.
        return CreateWindowEx(0, kClass, "", style, r.left, r.top, r.right - r.left, r.bottom - r.top, parent,
                              reinterpret_cast<HMENU>(intptr_t(id)), nullptr, nullptr);
    }
    // The messages a window got, in order (all windows with NULL).
    static std::vector<UINT> Messages(HWND h = nullptr)
    {
        std::vector<UINT> out;
        for (const Entry& e : g_log)
            if (!h || e.hwnd == h)
                out.push_back(e.msg);
        return out;
    }
    static int Count(HWND h, UINT msg)
    {
        int n = 0;
        for (const Entry& e : g_log)
            n += e.hwnd == h && e.msg == msg;
        return n;
    }
    // Searches from the newest entry backwards. The pointer leads into g_log, so it is good only
    // until the log grows or is cleared; null means no such message.
    static const Entry* Last(HWND h, UINT msg)
    {
        for (auto it = g_log.rbegin(); it != g_log.rend(); ++it)
            if (it->hwnd == h && it->msg == msg)
                return &*it;
        return nullptr;
    }
};

} // namespace wtest
