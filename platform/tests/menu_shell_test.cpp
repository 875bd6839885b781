// Popup menus as tracked and chosen by tests; opening web addresses.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "plat/menu.h"
#include "plat/shellapi.h"
#include "test_support.h"

namespace {

// A window to own the tracked menus and receive their WM_COMMAND. The destructor removes it even
// when an ASSERT leaves the test early.
struct ProcWindow {
    ProcWindow()
    {
        WNDCLASS wc{};
        wc.lpfnWndProc = DefWindowProc;
        wc.lpszClassName = "menu-test";
        RegisterClass(&wc);
        hWnd = CreateWindowEx(0, "menu-test", "", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    }
    ~ProcWindow() { DestroyWindow(hWnd); }
    HWND hWnd;
};

// ShellExecute returns a number dressed as a handle: above 32 means success, other values are
// error codes.
int Result(HINSTANCE h) { return int(reinterpret_cast<uintptr_t>(h)); }

} // namespace

TEST(Menu, ItemsStatesAndTracking)
{
    ProcWindow w;
    HMENU h = CreatePopupMenu();
    ASSERT_TRUE(AppendMenu(h, MF_STRING | MF_CHECKED, 10, "one"));
    ASSERT_TRUE(AppendMenu(h, MF_SEPARATOR, 0, nullptr));
    ASSERT_TRUE(AppendMenu(h, MF_STRING | MF_GRAYED, 11, "two"));
    EXPECT_EQ(GetMenuItemCount(h), 3);
    // A separator has the ID 0, while a position behind the last item gives -1.
    EXPECT_EQ(GetMenuItemID(h, 1), 0u);
    EXPECT_EQ(GetMenuItemID(h, 3), UINT(-1));
    EXPECT_EQ(GetMenuState(h, 10, MF_BYCOMMAND), MF_CHECKED);
    EXPECT_EQ(GetMenuState(h, 1, MF_BYPOSITION), MF_SEPARATOR);
    EXPECT_EQ(GetMenuState(h, 99, MF_BYCOMMAND), UINT(-1));
    // Room for two characters and the terminator, so "one" is cut to "on" and the returned length
    // is 2.
    char buf[3];
    EXPECT_EQ(GetMenuString(h, 10, buf, sizeof buf, MF_BYCOMMAND), 2);
    EXPECT_STREQ(buf, "on");
    // Returns the state from before the change; the next line reads the new one.
    EXPECT_EQ(CheckMenuItem(h, 10, MF_UNCHECKED), DWORD(MF_CHECKED));
    EXPECT_EQ(GetMenuState(h, 10, MF_BYCOMMAND), 0u);

    // Nothing chosen; a grayed item cannot be chosen; an enabled one is
    // posted, or answered with TPM_RETURNCMD.
    EXPECT_FALSE(TrackPopupMenu(h, TPM_RIGHTBUTTON, 5, 6, 0, w.hWnd, nullptr));
    // The choice stays in force for the three calls that follow. The first returns 0 because item
    // 11 is grayed, the second returns its ID once it is enabled, and the third posts it to the
    // window.
    plat::test::ChooseMenuItem(11);
    EXPECT_FALSE(TrackPopupMenu(h, TPM_RETURNCMD, 5, 6, 0, w.hWnd, nullptr));
    EnableMenuItem(h, 11, MF_ENABLED);
    EXPECT_EQ(TrackPopupMenu(h, TPM_RETURNCMD, 5, 6, 0, w.hWnd, nullptr), 11);
    EXPECT_TRUE(TrackPopupMenu(h, TPM_RIGHTBUTTON, 5, 6, 0, w.hWnd, nullptr));
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, w.hWnd, WM_COMMAND, WM_COMMAND, PM_REMOVE));
    EXPECT_EQ(msg.wParam, WPARAM(11));

    const auto tracked = plat::test::TrackedMenus();
    // One record for each TrackPopupMenu call, including those that chose nothing.
    ASSERT_EQ(tracked.size(), 4u);
    EXPECT_EQ(tracked[0].items.size(), 3u);
    EXPECT_EQ(tracked[0].items[2].text, "two");
    // Still grayed although the item was enabled later: a record is a copy of the menu as it was
    // at the time of the call.
    EXPECT_EQ(tracked[0].items[2].flags, MF_GRAYED);
    EXPECT_EQ(tracked[0].pt.x, 5);
    EXPECT_EQ(tracked[0].flags, TPM_RIGHTBUTTON);
    EXPECT_EQ(tracked[0].hWnd, w.hWnd);

    EXPECT_EQ(plat::test::LiveMenuCount(), 1);
    EXPECT_TRUE(DestroyMenu(h));
    // A destroyed menu is unknown from here on, so each call has to report failure in its own way:
    // FALSE, or -1 for the count.
    EXPECT_FALSE(DestroyMenu(h));
    EXPECT_EQ(GetMenuItemCount(h), -1);
    EXPECT_FALSE(AppendMenu(h, MF_STRING, 1, "x"));
}

TEST(ShellOpen, OnlyWebAddressesAreOpened)
{
    struct Case {
        const char* verb;
        const char* file;
        int result; // 33: opened
    };
    const Case cases[] = {
        {"open", "https://example.com/score", 33},
        {nullptr, "HTTP://example.com", 33},
        {"open", "mailto:someone@example.com", SE_ERR_ACCESSDENIED},
        {"open", "file:///etc/passwd", SE_ERR_ACCESSDENIED},
        {"open", "/home/user/score.qdf", SE_ERR_ACCESSDENIED},
        {"open", "C:\\score.qdf", SE_ERR_ACCESSDENIED},
        {"open", "javascript:alert(1)", SE_ERR_ACCESSDENIED},
        {"open", "https://", SE_ERR_ACCESSDENIED},
        {"open", "https:///etc", SE_ERR_ACCESSDENIED},
        {"open", "mailto:", SE_ERR_ACCESSDENIED},
        {"open", "https://example.com/a b", SE_ERR_ACCESSDENIED},
        {"open", "https://example.com/\n--help", SE_ERR_ACCESSDENIED},
        {"open", "-https://example.com", SE_ERR_ACCESSDENIED},
        {"open", "", SE_ERR_ACCESSDENIED},
        {"open", nullptr, SE_ERR_ACCESSDENIED},
        {"print", "https://example.com", SE_ERR_NOASSOC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file ? c.file : "(null)");
        EXPECT_EQ(Result(ShellExecute(nullptr, c.verb, c.file, nullptr, nullptr, SW_SHOWDEFAULT)), c.result);
    }
    // Extra parameters are refused even with a good address, so nothing but the address can reach
    // the opener.
    EXPECT_EQ(Result(ShellExecute(nullptr, "open", "https://example.com", "--new", nullptr, SW_SHOWDEFAULT)),
              SE_ERR_NOASSOC);
    // Only the accepted addresses are recorded, in order and with their spelling unchanged.
    EXPECT_EQ(plat::test::ShellOpens(),
              (std::vector<std::string>{"https://example.com/score", "HTTP://example.com"}));
}

TEST(ShellOpen, TheAddressReachesTheOpenerAsOneArgumentUnread)
{
    // An opener that writes its argument count and first argument.
    const std::string script = plat::test::TempPath("opener.sh");
    const std::string out = plat::test::TempPath("opened.txt");
    {
        std::ofstream f(script);
        // Writes to a temporary name and renames it when done, so the loop below sees either no
        // file or the complete text.
        f << "#!/bin/sh\nprintf '%s\\n%s\\n' \"$#\" \"$1\" > \"" << out << ".tmp\" && mv \"" << out << ".tmp\" \""
          << out << "\"\n";
    }
    chmod(script.c_str(), 0700);
    plat::test::SetShellOpener(script.c_str());
    // Full of characters that a shell would act on, but without blanks. If a shell read the
    // address on its way, the text or the argument count would differ.
    const char* url = "https://example.com/a;touch${IFS}pwned&b=$(id)`id`'\"";
    EXPECT_EQ(Result(ShellExecute(nullptr, "open", url, nullptr, nullptr, SW_SHOWDEFAULT)), 33);
    std::string text;
    // The opener runs as a process of its own and may finish after ShellExecute returns, so its
    // output is polled for about 5 seconds at most.
    for (int i = 0; i < 500 && text.empty(); ++i) {
        std::ifstream f(out);
        std::stringstream ss;
        ss << f.rdbuf();
        text = ss.str();
        if (text.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(text, std::string("1\n") + url + "\n");
    // With an opener set, the address goes to that program and is not added to the recorded list.
    EXPECT_TRUE(plat::test::ShellOpens().empty());

    // An opener that cannot be started.
    plat::test::SetShellOpener(plat::test::TempPath("no-such-opener").c_str());
    EXPECT_EQ(Result(ShellExecute(nullptr, "open", "https://example.com", nullptr, nullptr, SW_SHOWDEFAULT)),
              SE_ERR_FNF);
}
