/*
 * Exercises the message queue of a thread, sends and posts between threads, and timers. Posted
 * messages wait for a pump or a GetMessage loop, while a send runs the window procedure directly
 * on the window's own thread. Many tests drive a test clock by hand, so that due times are exact;
 * those with worker threads and the last timer test let real time pass. The fixture's log shows
 * what arrived and in which order, and handlers set by a test supply the answers.
 */
#include <atomic>
#include <chrono>
#include <thread>

#include "plat/time.h"
#include "window_fixture.h"

using namespace wtest;

using WindowMessages = WindowTest;
using WindowTimers = WindowTest;

// Two posts are already waiting when the send is made, and it still runs before them. Both kinds
// are then issued from inside a procedure.
TEST_F(WindowMessages, SendRunsAtOncePostWaitsItsTurn)
{
    HWND w = Make(WS_OVERLAPPED);
    g_handler = [&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (m == WM_USER + 1) {
            SendMessage(h, WM_USER + 2, 0, 0); // nested: runs inside this one
            PostMessage(h, WM_USER + 3, 0, 0); // behind what is queued
        }
        return m == WM_USER + 9 ? std::optional<LRESULT>(77) : std::nullopt;
    };
    g_log.clear();
    PostMessage(w, WM_USER + 1, 0, 0);
    PostMessage(w, WM_USER + 5, 0, 0);
    EXPECT_EQ(SendMessage(w, WM_USER + 9, 0, 0), 77);
    EXPECT_EQ(Messages(), (std::vector<UINT>{WM_USER + 9}));
    // The dispatched ones are WM_USER + 1, + 5 and + 3.
    EXPECT_EQ(plat::test::PumpMessages(), 3); // the nested send is not a dispatch
    EXPECT_EQ(Messages(), (std::vector<UINT>{WM_USER + 9, WM_USER + 1, WM_USER + 2, WM_USER + 5, WM_USER + 3}));
}

// Takes messages out of the queue in another order than they were posted, by filtering on window
// and number.
TEST_F(WindowMessages, PeekFiltersByWindowAndNumber)
{
    plat::test::UseTestClock(true, 1234);
    HWND w = Make(WS_OVERLAPPED);
    HWND w2 = Make(WS_OVERLAPPED);
    PostMessage(w, 0x500, 1, 2);
    PostMessage(nullptr, 0x501, 0, 0); // a thread message
    PostMessage(w2, 0x502, 0, 0);
    MSG m;
    ASSERT_TRUE(PeekMessage(&m, w2, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.message, 0x502u);
    ASSERT_TRUE(PeekMessage(&m, w2, 0, 0, PM_NOREMOVE)); // still there
    EXPECT_EQ(m.message, 0x502u);
    // A window value of -1 asks for messages that belong to no window, so the older post to w is
    // passed over.
    ASSERT_TRUE(PeekMessage(&m, reinterpret_cast<HWND>(intptr_t(-1)), 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, 0x501u);
    EXPECT_EQ(m.hwnd, nullptr);
    ASSERT_TRUE(PeekMessage(&m, nullptr, 0x502, 0x502, PM_REMOVE));
    EXPECT_EQ(m.hwnd, w2);
    ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.hwnd, w);
    EXPECT_EQ(m.wParam, 1u);
    EXPECT_EQ(m.lParam, 2);
    // The time stamp comes from the test clock, which has stood at 1234 since the start.
    EXPECT_EQ(m.time, 1234u);
    EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
}

// Makes a post, a quit, a paint and a timer pending together, created in nearly the reverse order,
// and checks the rank in which PeekMessage hands them out.
TEST_F(WindowMessages, PostedThenQuitThenPaintThenTimer)
{
    plat::test::UseTestClock(true, 0);
    HWND w = Make(WS_OVERLAPPED | WS_VISIBLE);
    // Takes out what creating and showing the window left in the queue, so that the order below
    // starts from a known state.
    plat::test::PumpMessages();
    SetTimer(w, 1, 10, nullptr);
    plat::test::AdvanceTestClock(10);
    InvalidateRect(w, nullptr, FALSE);
    PostQuitMessage(7);
    PostMessage(w, WM_USER, 0, 0);
    MSG m;
    EXPECT_FALSE(PeekMessage(&m, w, WM_QUIT, WM_QUIT, PM_NOREMOVE)); // WM_QUIT has no window
    std::vector<UINT> order;
    // The limit of 4 is needed because WM_PAINT comes back until the window is validated, which
    // would keep this loop running.
    for (int i = 0; i < 4 && PeekMessage(&m, nullptr, 0, 0, PM_REMOVE); ++i) {
        order.push_back(m.message);
        if (m.message == WM_QUIT) {
            EXPECT_EQ(m.wParam, 7u);
        }
    }
    // WM_PAINT stays until the window is validated.
    EXPECT_EQ(order, (std::vector<UINT>{WM_USER, WM_QUIT, WM_PAINT, WM_PAINT}));
    ValidateRect(w, nullptr);
    ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
    // The timer had been due all along, but stood behind the paint.
    EXPECT_EQ(m.message, WM_TIMER);
    EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));

    PostQuitMessage(0);
    // GetMessage returns FALSE for WM_QUIT, but the queue stays usable: the post after it is
    // fetched as normal. A handle that is no window gives -1, so a loop must test for more than
    // nonzero.
    EXPECT_EQ(GetMessage(&m, nullptr, 0, 0), FALSE);
    PostMessage(w, WM_USER, 0, 0);
    EXPECT_EQ(GetMessage(&m, nullptr, 0, 0), TRUE);
    EXPECT_EQ(GetMessage(&m, plat::MakeHandle<HWND>(0x7000000), 0, 0), -1);
}

TEST_F(WindowMessages, PostFailsForAGoneWindowOrAFullQueue)
{
    HWND w = Make(WS_OVERLAPPED);
    for (UINT i = 0; i < USER_POSTMESSAGE_LIMIT; ++i)
        ASSERT_TRUE(PostMessage(w, WM_USER, i, 0));
    // The queue holds exactly USER_POSTMESSAGE_LIMIT messages, and one more is refused, not put in
    // place of an older one.
    EXPECT_FALSE(PostMessage(w, WM_USER, 0, 0));
    EXPECT_EQ(plat::test::PumpMessages(), int(USER_POSTMESSAGE_LIMIT));
    // The posts were numbered from 0, so the last accepted one carries the limit less 1. The
    // refused post carried 0 and would show here if it had been queued.
    EXPECT_EQ(Last(w, WM_USER)->wParam, USER_POSTMESSAGE_LIMIT - 1);
    EXPECT_TRUE(PostMessage(w, WM_USER, 0, 0));
    EXPECT_TRUE(PostThreadMessage(GetCurrentThreadId(), WM_USER, 0, 0));
    EXPECT_FALSE(PostThreadMessage(0x7FFFFFF0, WM_USER, 0, 0));
    DestroyWindow(w);
    EXPECT_FALSE(PostMessage(w, WM_USER, 0, 0));
}

// Four threads post 80000 messages in total to one window. Order is promised for each poster by
// itself, not between posters, so each has its own counter.
TEST_F(WindowMessages, PostsFromManyThreadsArriveInOrderWhileTheLoopSleeps)
{
    constexpr int kThreads = 4;
    constexpr int kEach = 20000; // more than a queue holds: posters retry
    HWND w = Make(WS_OVERLAPPED);
    int next[kThreads] = {};
    bool ordered = true;
    int received = 0;
    // Runs on the thread that owns the window, so its counters need no lock although the posts
    // come from other threads.
    g_handler = [&](HWND, UINT m, WPARAM wp, LPARAM lp) -> std::optional<LRESULT> {
        if (m != WM_USER)
            return std::nullopt;
        // wp names the poster and lp is its running number, which must be the next one expected
        // from it.
        ordered = ordered && lp == next[wp];
        next[wp] = int(lp) + 1;
        ++received;
        return 0;
    };
    DWORD ui = GetCurrentThreadId();
    std::atomic<bool> done{false};
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        // Takes t by value, since the loop variable changes while the threads run.
        posters.emplace_back([w, t] {
            for (int i = 0; i < kEach; ++i)
                while (!PostMessage(w, WM_USER, WPARAM(t), i))
                    std::this_thread::yield();
        });
    }
    // Ends the loop if the posts never all arrive, instead of hanging.
    std::thread watchdog([&] {
        // Waits up to 2000 times 10 ms, about 20 seconds, and looks at done after each sleep so
        // that a normal run ends soon.
        for (int i = 0; i < 2000 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!done)
            PostThreadMessage(ui, WM_QUIT, 0, 0);
    });
    MSG m;
    // The count is tested first, so the loop does not go to sleep again after the last message. A
    // WM_QUIT from the watchdog makes GetMessage return 0.
    while (received < kThreads * kEach && GetMessage(&m, nullptr, 0, 0) > 0)
        DispatchMessage(&m);
    done = true;
    for (auto& t : posters)
        t.join();
    watchdog.join();
    EXPECT_EQ(received, kThreads * kEach);
    EXPECT_TRUE(ordered);
    g_log.clear();
}

namespace {

HWND g_uiWindow;
std::atomic<DWORD> g_workerRanOn{0};

// Answers with the UI window's reply plus 1, so the result proves that the nested send went
// through: 41 + 1 = 42.
LRESULT CALLBACK WorkerProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (m == WM_USER + 1) {
        g_workerRanOn = GetCurrentThreadId();
        // Sends back to the waiting UI thread, which must answer meanwhile.
        return SendMessage(g_uiWindow, WM_USER + 2, 0, 0) + 1;
    }
    return DefWindowProc(h, m, w, l);
}

} // namespace

// The UI thread sends to a window of the worker, whose procedure sends back while the first call
// still waits. Both must finish without a deadlock, each on the thread that owns the window.
TEST_F(WindowMessages, SendFromAnotherThreadRunsOnTheWindowsThread)
{
    WNDCLASS wc{};
    wc.lpfnWndProc = WorkerProc;
    wc.lpszClassName = "PlatTestWorker";
    // The class stays registered for the process, so a repeated run must not register it again.
    if (!GetClassInfo(nullptr, wc.lpszClassName, &wc)) {
        ASSERT_NE(RegisterClass(&wc), 0);
    }
    g_uiWindow = Make(WS_OVERLAPPED);
    DWORD ui = GetCurrentThreadId();
    DWORD ranOn = 0;
    // Answers the send from the worker and notes the thread it ran on, which must be the UI thread
    // although the worker made the call.
    g_handler = [&](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (m != WM_USER + 2)
            return std::nullopt;
        ranOn = GetCurrentThreadId();
        return 41;
    };
    std::atomic<HWND> theirs{nullptr};
    std::atomic<bool> stop{false};
    std::atomic<DWORD> workerId{0};
    std::thread worker([&] {
        workerId = GetCurrentThreadId();
        // The window belongs to the thread that creates it, so it is made here and not on the UI
        // thread.
        theirs = CreateWindowEx(0, "PlatTestWorker", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
        while (!stop) {
            plat::test::PumpMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Ends without destroying its window.
    });
    // The handle is published through an atomic; until it is set there is no window to send to.
    while (!theirs)
        std::this_thread::yield();
    EXPECT_EQ(SendMessage(theirs, WM_USER + 1, 0, 0), 42);
    EXPECT_EQ(ranOn, ui);
    EXPECT_EQ(g_workerRanOn, workerId);
    stop = true;
    worker.join();

    // The window outlives its thread, but nothing reaches it any more.
    EXPECT_TRUE(IsWindow(theirs));
    EXPECT_EQ(SendMessage(theirs, WM_USER + 1, 0, 0), 0);
    EXPECT_FALSE(PostMessage(theirs, WM_USER, 0, 0));
    EXPECT_FALSE(DestroyWindow(theirs)); // not this thread's
}

// A timer keeps to its own grid of due times and has at most one message pending. It starts at
// 1000 with a period of 100.
TEST_F(WindowTimers, DueOnceAndNotRepeatedWhilePending)
{
    plat::test::UseTestClock(true, 1000);
    HWND w = Make(WS_OVERLAPPED);
    EXPECT_EQ(SetTimer(w, 7, 100, nullptr), 7u);
    plat::test::AdvanceTestClock(99);
    EXPECT_EQ(plat::test::PumpMessages(), 0);
    plat::test::AdvanceTestClock(1);
    EXPECT_EQ(plat::test::PumpMessages(), 1);
    EXPECT_EQ(Last(w, WM_TIMER)->wParam, 7u);

    // The clock reaches 1450, past the due times 1200, 1300 and 1400, which merge into one
    // message.
    plat::test::AdvanceTestClock(350); // three periods late
    MSG m;
    ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE));
    ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.message, WM_TIMER);
    ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)); // one, not three
    plat::test::AdvanceTestClock(49);                         // 1499: due at 1500
    EXPECT_EQ(plat::test::PumpMessages(), 0);
    plat::test::AdvanceTestClock(1);
    // The next message comes at 1500, on the old grid, and not 100 after the late one was taken at
    // 1450.
    EXPECT_EQ(plat::test::PumpMessages(), 1);

    // Setting an existing id replaces its period: from 1500 the timer is next due at 1530.
    EXPECT_EQ(SetTimer(w, 7, 30, nullptr), 7u); // restarts from now
    plat::test::AdvanceTestClock(29);
    EXPECT_EQ(plat::test::PumpMessages(), 0);
    plat::test::AdvanceTestClock(1);
    EXPECT_EQ(plat::test::PumpMessages(), 1);

    EXPECT_TRUE(KillTimer(w, 7));
    EXPECT_FALSE(KillTimer(w, 7));
    plat::test::AdvanceTestClock(1000);
    EXPECT_EQ(plat::test::PumpMessages(), 0);

    // The return value 1 just reports success for id 0; the message still carries 0.
    EXPECT_EQ(SetTimer(w, 0, 0, nullptr), 1u); // period 0 means the minimum
    plat::test::AdvanceTestClock(USER_TIMER_MINIMUM);
    EXPECT_EQ(plat::test::PumpMessages(), 1);
    EXPECT_EQ(Last(w, WM_TIMER)->wParam, 0u);
}

namespace {

// What a timer procedure was called with. The message number is left out, and time is the tick
// value passed to the procedure.
struct TimerCall {
    HWND hwnd;
    UINT_PTR id;
    DWORD time;
};
std::vector<TimerCall> g_timerCalls;
bool g_forgedCalled;

void CALLBACK RecordTimer(HWND h, UINT, UINT_PTR id, DWORD time) { g_timerCalls.push_back({h, id, time}); }
void CALLBACK Forged(HWND, UINT, UINT_PTR, DWORD) { g_forgedCalled = true; }

} // namespace

// A timer without a window gets an id from SetTimer, and its procedure is called when the message
// is dispatched.
TEST_F(WindowTimers, ThreadTimersAndTimerProcedures)
{
    plat::test::UseTestClock(true, 500);
    g_timerCalls.clear();
    g_forgedCalled = false;
    UINT_PTR id = SetTimer(nullptr, 0, 30, RecordTimer);
    ASSERT_NE(id, 0u);
    plat::test::AdvanceTestClock(30);
    EXPECT_EQ(plat::test::PumpMessages(), 1);
    ASSERT_EQ(g_timerCalls.size(), 1u);
    EXPECT_EQ(g_timerCalls[0].hwnd, nullptr);
    EXPECT_EQ(g_timerCalls[0].id, id);
    // Started at 500 with a period of 30.
    EXPECT_EQ(g_timerCalls[0].time, 530u);
    EXPECT_EQ(SetTimer(nullptr, id, 50, RecordTimer), id); // its own timer restarts

    HWND w = Make(WS_OVERLAPPED);
    SetTimer(w, 3, 20, RecordTimer);
    // The clock is now at 550. The window's timer is due, but the thread timer restarted at 530
    // with a period of 50 waits until 580, so just one call is added.
    plat::test::AdvanceTestClock(20);
    plat::test::PumpMessages();
    ASSERT_EQ(g_timerCalls.size(), 2u);
    EXPECT_EQ(g_timerCalls[1].hwnd, w);
    EXPECT_EQ(Count(w, WM_TIMER), 0); // the procedure took it

    // A posted WM_TIMER cannot name a procedure of its own.
    PostMessage(w, WM_TIMER, 3, reinterpret_cast<LPARAM>(&Forged));
    plat::test::PumpMessages();
    EXPECT_FALSE(g_forgedCalled);
    EXPECT_TRUE(KillTimer(nullptr, id));
}

// GetMessage must wake for a timer when nothing is posted to the queue.
TEST_F(WindowTimers, GetMessageSleepsUntilATimerIsDue)
{
    HWND w = Make(WS_OVERLAPPED);
    SetTimer(w, 1, 30, nullptr);
    ULONGLONG start = plat::ClockMicros();
    MSG m;
    ASSERT_EQ(GetMessage(&m, nullptr, 0, 0), TRUE);
    EXPECT_EQ(m.message, WM_TIMER);
    // The clock counts microseconds, so this asks for at least 29 of the 30 milliseconds and
    // leaves 1 for rounding.
    EXPECT_GE(plat::ClockMicros() - start, 29000u);
}
