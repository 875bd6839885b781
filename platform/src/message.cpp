// Message queues, sending and posting, the message loop and window timers.
//
// Each thread's queue has an eventfd: a post, a call sent from another thread
// or a timer set from another thread writes to it, and a waiting GetMessage
// (or a cross-thread SendMessage) sleeps in poll() on it until then or until
// its next timer falls due.
#include <atomic>
#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "plat/time.h"
#include "window_state.h"

namespace plat::win {

namespace {

// Ids start at 1, so 0 in t_threadId can mean that the thread has none yet.
std::atomic<DWORD> g_nextThreadId{1};
thread_local DWORD t_threadId = 0;

// A thread's queue goes with the thread.
struct QueueGuard {
    ~QueueGuard();
};

// Takes down a thread's queue; the caller holds the state lock. Threads waiting in SendMessage
// have no time limit, so their pending calls are marked done and they are woken, or they would
// sleep forever. Erasing the map entry comes last because it destroys q.
void RemoveQueue(DWORD thread)
{
    State& s = S();
    auto it = s.queues.find(thread);
    if (it == s.queues.end())
        return;
    Queue& q = *it->second;
    for (auto& sm : q.sent) {
        sm->done = true;
        if (Queue* sender = QueueOf(sm->sender))
            Wake(*sender);
    }
    for (auto& [due, key] : q.timersByDue)
        s.timers.erase(key);
    ::close(q.fd);
    s.queues.erase(it);
}

QueueGuard::~QueueGuard()
{
    Lock lock(S().mutex);
    // t_threadId is already set here, since OwnQueue asks for the thread id before it creates the
    // guard.
    RemoveQueue(t_threadId);
}

// Sleeps until the queue's eventfd is written or timeoutMs passes (-1: no
// limit), then clears it.
void WaitOn(int fd, int timeoutMs)
{
    pollfd p{fd, POLLIN, 0};
    int r;
    do {
        r = ::poll(&p, 1, timeoutMs);
    } while (r < 0 && errno == EINTR);
    eventfd_t v;
    // Reading resets the counter to zero, so several wake-ups collapse into one. The descriptor is
    // non-blocking, so this also returns after a timeout, when there is nothing to read.
    eventfd_read(fd, &v);
}

// Stamps the message with the current time and cursor position. The cursor is shared state, so
// callers hold the lock.
MSG MakeMsg(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    return MSG{hWnd, uMsg, wParam, lParam, timeGetTime(), S().input.cursorPos};
}

bool Post(Queue& q, const MSG& msg)
{
    // A full queue refuses the message, and the caller of PostMessage sees FALSE.
    if (q.posted.Size() >= USER_POSTMESSAGE_LIMIT)
        return false;
    q.posted.Push(msg);
    // The calling thread is running, not asleep in WaitOn, so its own queue needs no wake-up.
    if (q.thread != GetCurrentThreadId())
        Wake(q);
    return true;
}

// Runs the calls other threads sent to this thread's windows.
void RunSentMessages()
{
    DWORD me = GetCurrentThreadId();
    for (;;) {
        std::shared_ptr<SentMessage> sm;
        bool mine;
        {
            Lock lock(S().mutex);
            Queue* q = QueueOf(me);
            if (!q || q->sent.empty())
                return;
            sm = q->sent.front();
            // Removed before the call, because the window procedure may itself send or peek and
            // get back here, which would run the same call twice.
            q->sent.pop_front();
            Window* w = FindWnd(sm->hwnd);
            // The window may have been destroyed since the call was queued; the sender then gets
            // 0.
            mine = w && w->thread == me;
        }
        // Runs without the lock, since a window procedure is free to call back into the functions
        // here that take it.
        LRESULT r = mine ? CallProc(sm->hwnd, sm->msg, sm->wParam, sm->lParam) : 0;
        Lock lock(S().mutex);
        sm->result = r;
        // Set together with the result under the lock, so a sender that sees done also sees the
        // result.
        sm->done = true;
        if (Queue* sender = QueueOf(sm->sender))
            Wake(*sender);
    }
}

// A range of 0 to 0 means no filter; otherwise both ends are included.
bool InFilter(UINT msg, UINT min, UINT max) { return (min == 0 && max == 0) || (msg >= min && msg <= max); }

// A null filter accepts everything, and -1 accepts just messages that have no window.
bool WindowMatches(HWND filter, HWND hwnd)
{
    if (!filter)
        return true;
    if (filter == reinterpret_cast<HWND>(intptr_t(-1)))
        return hwnd == nullptr;
    return filter == hwnd;
}

// The first window of the thread that needs painting, parents first.
Window* FindPaint(Window& w, DWORD thread, HWND filter)
{
    // The desktop is a starting point and is not painted itself. A hidden window ends the search
    // of its whole subtree, while a window of another thread is passed over but its children are
    // still searched.
    if (w.id != S().desktop) {
        if (!(w.style & WS_VISIBLE))
            return nullptr;
        if (w.thread == thread && w.hasUpdate && WindowMatches(filter, H(w.id)))
            return &w;
    }
    for (DWORD c : w.children)
        if (Window* cw = Find(c))
            if (Window* hit = FindPaint(*cw, thread, filter))
                return hit;
    return nullptr;
}

void Restart(Queue& q, const TimerKey& key, Timer& t, ULONGLONG now)
{
    // The set is ordered by due time, so the old entry has to be erased before t.due changes and
    // inserted again afterwards.
    q.timersByDue.erase({t.due, key});
    ULONGLONG period = ULONGLONG(t.elapseMs) * 1000u;
    if (now >= t.due)
        t.due += period * ((now - t.due) / period + 1);
    else
        t.due = now + period;
    q.timersByDue.insert({t.due, key});
}

// The next message for the calling thread, taken with bRemove.
bool Take(MSG* out, HWND hWnd, UINT min, UINT max, bool bRemove)
{
    // Has to come before the lock, because it takes the lock itself and runs window procedures.
    // After it the order of priority is posted messages, quit, paint, then timers.
    RunSentMessages();
    Lock lock(S().mutex);
    State& s = S();
    Queue& q = OwnQueue();
    for (size_t i = 0; i < q.posted.Size(); ++i) {
        MSG& m = q.posted.At(i);
        if (InFilter(m.message, min, max) && WindowMatches(hWnd, m.hwnd)) {
            *out = m;
            if (bRemove)
                q.posted.Erase(i);
            return true;
        }
    }
    bool threadMessages = !hWnd || hWnd == reinterpret_cast<HWND>(intptr_t(-1));
    // Quit is a flag, not a queued message, so it appears once no matching posted message is left.
    // The message range does not hold it back, but a filter on one window does.
    if (q.quit && threadMessages) {
        *out = MakeMsg(nullptr, WM_QUIT, WPARAM(q.quitCode), 0);
        if (bRemove)
            q.quit = false;
        return true;
    }
    if (InFilter(WM_PAINT, min, max)) {
        // The message is made up from the window's update state and nothing is cleared here, so it
        // returns on each call until the window no longer needs painting.
        if (Window* w = FindPaint(*Find(s.desktop), q.thread, hWnd)) {
            *out = MakeMsg(H(w->id), WM_PAINT, 0, 0);
            return true;
        }
    }
    if (InFilter(WM_TIMER, min, max) && !q.timersByDue.empty()) {
        ULONGLONG now = plat::ClockMicros();
        for (auto& [due, key] : q.timersByDue) {
            // Entries are sorted by due time, so the rest lie in the future as well.
            if (due > now)
                break;
            HWND th = key.hwnd ? H(key.hwnd) : nullptr;
            if (!WindowMatches(hWnd, th))
                continue;
            TimerKey k = key; // the set entry goes away on restart
            Timer& t = s.timers[k];
            *out = MakeMsg(th, WM_TIMER, k.id, reinterpret_cast<LPARAM>(t.proc));
            if (bRemove)
                Restart(q, k, t, now);
            return true;
        }
    }
    return false;
}

// How long GetMessage may sleep: until the first timer due in the future
// (-1: none). On the test clock only a short real wait, since the clock moves
// by hand.
int TimerWait(const Queue& q)
{
    ULONGLONG now = plat::ClockMicros();
    for (auto& [due, key] : q.timersByDue) {
        // Take has just passed over the timers already due because of its filter; waiting zero
        // time for them would make GetMessage spin.
        if (due <= now)
            continue;
        if (plat::test::UsingTestClock())
            return 5;
        // Rounded up so the sleep does not end before the timer is due: 1500 microseconds become 2
        // ms.
        ULONGLONG ms = (due - now + 999) / 1000;
        return ms > 0x7FFFFFFF ? 0x7FFFFFFF : int(ms);
    }
    return -1;
}

} // namespace

// Doubles the ring, starting at 64 slots. Messages are copied in queue order, so the head can go
// back to slot 0.
void MessageRing::Grow()
{
    std::vector<MSG> bigger;
    bigger.reserve(m_slots.empty() ? 64 : m_slots.size() * 2);
    for (size_t i = 0; i < m_count; ++i)
        bigger.push_back(At(i));
    bigger.resize(bigger.capacity());
    m_slots.swap(bigger);
    m_head = 0;
}

void MessageRing::Push(const MSG& msg)
{
    // This test also covers the empty ring, where the modulo below would divide by zero.
    if (m_count == m_slots.size())
        Grow();
    // With 64 slots, the head at 60 and 10 messages, the new one goes to slot 6.
    m_slots[(m_head + m_count) % m_slots.size()] = msg;
    ++m_count;
}

void MessageRing::PushFront(const MSG& msg)
{
    if (m_count == m_slots.size())
        Grow();
    // Adding the size before subtracting 1 avoids unsigned wrap: head 0 of 64 slots becomes 63.
    m_head = (m_head + m_slots.size() - 1) % m_slots.size();
    m_slots[m_head] = msg;
    ++m_count;
}

// Needs i below m_count. With 10 messages, erasing index 2 moves two messages instead of seven.
void MessageRing::Erase(size_t i)
{
    // The shorter side moves: taking the head costs nothing.
    if (i < m_count / 2) {
        for (size_t j = i; j > 0; --j)
            At(j) = At(j - 1);
        m_head = (m_head + 1) % m_slots.size();
    } else {
        for (size_t j = i; j + 1 < m_count; ++j)
            At(j) = At(j + 1);
    }
    --m_count;
}

// Compacts in a single pass and keeps the order of the remaining messages.
void MessageRing::EraseWindow(HWND hWnd)
{
    size_t kept = 0;
    for (size_t i = 0; i < m_count; ++i) {
        if (At(i).hwnd != hWnd) {
            if (kept != i)
                At(kept) = At(i);
            ++kept;
        }
    }
    m_count = kept;
}

// Null means the thread has no queue yet or has ended. The pointer is good only under the state
// lock, as the owning thread may remove its queue on exit.
Queue* QueueOf(DWORD thread)
{
    auto& qs = S().queues;
    auto it = qs.find(thread);
    return it == qs.end() ? nullptr : it->second.get();
}

// Creates the calling thread's queue on first need; the caller holds the lock.
Queue& OwnQueue()
{
    DWORD me = GetCurrentThreadId();
    if (Queue* q = QueueOf(me))
        return *q;
    // Constructed when control first gets here, so threads that never needed a queue have nothing
    // to clean up at exit.
    static thread_local QueueGuard guard;
    (void)guard;
    auto q = std::make_unique<Queue>();
    q->thread = me;
    q->fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    Queue& ref = *q;
    S().queues.emplace(me, std::move(q));
    return ref;
}

void Wake(Queue& q)
{
    if (q.fd >= 0)
        eventfd_write(q.fd, 1);
}

// Drops a window's posted messages and timers. Calls sent to it stay queued, and RunSentMessages
// answers them with 0 once the window is gone.
void ForgetWindowMessages(Window& w)
{
    State& s = S();
    Queue* q = QueueOf(w.thread);
    if (q)
        q->posted.EraseWindow(H(w.id));
    // Relies on timer keys being sorted by window first, so that one window's timers are
    // neighbours.
    for (auto it = s.timers.lower_bound(TimerKey{w.id, 0}); it != s.timers.end() && it->first.hwnd == w.id;) {
        // Goes first because the due time needed to find the set entry is stored in the timer
        // about to be erased.
        if (q)
            q->timersByDue.erase({it->second.due, it->first});
        it = s.timers.erase(it);
    }
}

// Empties the queues but keeps them and their descriptors, which live threads go on using. Waiting
// senders are released as in RemoveQueue.
void ResetMessages()
{
    State& s = S();
    for (auto& [thread, q] : s.queues) {
        q->posted.Clear();
        for (auto& sm : q->sent) {
            sm->done = true;
            if (Queue* sender = QueueOf(sm->sender))
                Wake(*sender);
        }
        q->sent.clear();
        q->quit = false;
        q->quitCode = 0;
        q->timersByDue.clear();
    }
    s.timers.clear();
}

} // namespace plat::win

using namespace plat::win;

DWORD GetCurrentThreadId()
{
    if (!t_threadId)
        t_threadId = g_nextThreadId.fetch_add(1);
    return t_threadId;
}

// Calls the procedure directly when the window belongs to this thread. Otherwise it queues the
// call for the owning thread and waits for the answer. A missing window, or an owner without a
// queue, gives 0.
LRESULT SendMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    DWORD me = GetCurrentThreadId();
    std::shared_ptr<SentMessage> sm;
    {
        Lock lock(S().mutex);
        Window* w = FindWnd(hWnd);
        if (!w)
            return 0;
        if (w->thread != me) {
            Queue* target = QueueOf(w->thread);
            if (!target)
                return 0;
            // The sender needs a queue before the call is visible, or the target would find
            // nothing to wake when it is done.
            OwnQueue();
            sm = std::make_shared<SentMessage>(SentMessage{hWnd, uMsg, wParam, lParam, me});
            target->sent.push_back(sm);
            Wake(*target);
        }
    }
    if (!sm)
        return CallProc(hWnd, uMsg, wParam, lParam);
    for (;;) {
        // Serving incoming calls while waiting keeps two threads that send to each other from
        // blocking each other.
        RunSentMessages();
        int fd;
        {
            Lock lock(S().mutex);
            if (sm->done)
                return sm->result;
            fd = OwnQueue().fd;
        }
        // A wake-up that arrives after the lock is released is not lost: the counter stays above
        // zero and poll returns at once.
        WaitOn(fd, -1);
    }
}

BOOL PostMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    Lock lock(S().mutex);
    if (!hWnd)
        return Post(OwnQueue(), MakeMsg(nullptr, uMsg, wParam, lParam));
    Window* w = FindWnd(hWnd);
    if (!w)
        return FALSE;
    Queue* q = QueueOf(w->thread);
    return q && Post(*q, MakeMsg(hWnd, uMsg, wParam, lParam));
}

BOOL PostThreadMessage(DWORD idThread, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    Lock lock(S().mutex);
    // A thread gets a queue when it first uses one, so posting to it earlier fails.
    Queue* q = QueueOf(idThread);
    return q && Post(*q, MakeMsg(nullptr, uMsg, wParam, lParam));
}

void PostQuitMessage(int nExitCode)
{
    Lock lock(S().mutex);
    Queue& q = OwnQueue();
    // Take delivers this after the matching posted messages. A second call replaces the exit code.
    q.quit = true;
    q.quitCode = nExitCode;
}

BOOL PeekMessage(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg)
{
    MSG msg;
    if (!Take(&msg, hWnd, wMsgFilterMin, wMsgFilterMax, (wRemoveMsg & PM_REMOVE) != 0))
        return FALSE;
    if (lpMsg)
        *lpMsg = msg;
    return TRUE;
}

BOOL GetMessage(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax)
{
    if (!lpMsg)
        return -1;
    if (hWnd && hWnd != reinterpret_cast<HWND>(intptr_t(-1)) && !IsWindow(hWnd))
        return -1;
    for (;;) {
        // Returns 0 for WM_QUIT, which ends the usual loop, and -1 above for bad arguments, so
        // callers must tell the two apart.
        if (Take(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, true))
            return lpMsg->message != WM_QUIT;
        int fd, timeout;
        {
            Lock lock(S().mutex);
            Queue& q = OwnQueue();
            fd = q.fd;
            timeout = TimerWait(q);
        }
        WaitOn(fd, timeout);
    }
}

BOOL TranslateMessage(const MSG* lpMsg)
{
    if (!lpMsg || lpMsg->message < WM_KEYFIRST || lpMsg->message > WM_KEYLAST)
        return FALSE;
    // Other keyboard messages count as translated but yield no character.
    if (lpMsg->message != WM_KEYDOWN)
        return TRUE;
    int vk = int(lpMsg->wParam);
    int ch = 0;
    if (vk >= 'A' && vk <= 'Z') {
        // Shift and Caps Lock cancel each other: with both active, 'A' (65) becomes 'a' (97).
        bool upper = ((GetKeyState(VK_SHIFT) & 0x8000) != 0) != ((GetKeyState(VK_CAPITAL) & 1) != 0);
        ch = upper ? vk : vk + ('a' - 'A');
    } else if ((vk >= '0' && vk <= '9') || vk == VK_SPACE || vk == VK_BACK || vk == VK_TAB || vk == VK_RETURN ||
               vk == VK_ESCAPE) {
        ch = vk;
    }
    if (ch) {
        // The character comes next, before input that followed the key.
        Lock lock(S().mutex);
        Window* w = FindWnd(lpMsg->hwnd);
        Queue* q = w ? QueueOf(w->thread) : &OwnQueue();
        // With a full queue the character is dropped, yet the result is still TRUE.
        if (q && q->posted.Size() < USER_POSTMESSAGE_LIMIT)
            q->posted.PushFront(MakeMsg(lpMsg->hwnd, WM_CHAR, WPARAM(ch), lpMsg->lParam));
    }
    return TRUE;
}

LRESULT DispatchMessage(const MSG* lpMsg)
{
    if (!lpMsg)
        return 0;
    if (lpMsg->message == WM_TIMER && lpMsg->lParam) {
        TIMERPROC proc = reinterpret_cast<TIMERPROC>(lpMsg->lParam);
        {
            // Only a live timer's own procedure is called: a posted WM_TIMER
            // cannot make this call an address of its choosing.
            Lock lock(S().mutex);
            auto it = S().timers.find(TimerKey{Id(lpMsg->hwnd), lpMsg->wParam});
            if (it == S().timers.end() || it->second.proc != proc)
                return 0;
        }
        // Called after the lock is released, so the procedure can set or kill timers.
        proc(lpMsg->hwnd, WM_TIMER, lpMsg->wParam, GetTickCount());
        return 0;
    }
    if (!lpMsg->hwnd)
        return 0;
    {
        Lock lock(S().mutex);
        Window* w = FindWnd(lpMsg->hwnd);
        // Window procedures run on their own thread, so a message for another thread's window is
        // dropped.
        if (!w || w->thread != GetCurrentThreadId())
            return 0;
    }
    return CallProc(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

// Creates a timer, or restarts the one with the same key. A window timer goes to the queue of the
// window's thread, whoever sets it.
UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc)
{
    Lock lock(S().mutex);
    State& s = S();
    DWORD me = GetCurrentThreadId();
    TimerKey key{0, nIDEvent};
    DWORD thread = me;
    if (hWnd) {
        Window* w = FindWnd(hWnd);
        if (!w)
            return 0;
        key.hwnd = w->id;
        thread = w->thread;
    } else {
        auto it = s.timers.find(key);
        // Without a window, an id is reused only if it names a timer of this thread; otherwise a
        // free number is picked, skipping those in use.
        if (!nIDEvent || it == s.timers.end() || it->second.thread != me) {
            do {
                key.id = s.nextTimerId++;
                if (s.nextTimerId >= 0x7FFFFFFF)
                    s.nextTimerId = 0x1000;
            } while (s.timers.count(key));
        }
    }
    Queue* q = thread == me ? &OwnQueue() : QueueOf(thread);
    if (!q)
        return 0;
    // The old entry is found by its due time, so it must go before t.due is overwritten.
    if (auto it = s.timers.find(key); it != s.timers.end())
        q->timersByDue.erase({it->second.due, key});
    Timer& t = s.timers[key];
    t.thread = thread;
    t.elapseMs = std::min<UINT>(uElapse ? uElapse : USER_TIMER_MINIMUM, 0x7FFFFFFF);
    t.proc = lpTimerFunc;
    t.due = plat::ClockMicros() + ULONGLONG(t.elapseMs) * 1000u;
    q->timersByDue.insert({t.due, key});
    // The owner may be asleep with a timeout worked out before this timer existed; waking it makes
    // it compute a new one.
    if (thread != me)
        Wake(*q);
    // 0 would signal failure, so a window timer with id 0 reports 1. Its key keeps the 0, which is
    // the id KillTimer needs.
    return hWnd ? (key.id ? key.id : 1) : key.id;
}

BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent)
{
    Lock lock(S().mutex);
    State& s = S();
    auto it = s.timers.find(TimerKey{Id(hWnd), uIDEvent});
    if (it == s.timers.end())
        return FALSE;
    // The timer's own thread names the queue, so a timer can be killed from another thread.
    if (Queue* q = QueueOf(it->second.thread))
        q->timersByDue.erase({it->second.due, it->first});
    s.timers.erase(it);
    return TRUE;
}

namespace plat::test {

int PumpMessages(HWND hWnd)
{
    int n = 0;
    MSG msg;
    // The limit ends the loop even if messages keep coming, such as WM_PAINT for a window whose
    // procedure does not clear its update state. WM_QUIT is consumed but not counted.
    while (n < 100000 && PeekMessage(&msg, hWnd, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT)
            break;
        TranslateMessage(&msg);
        DispatchMessage(&msg);
        ++n;
    }
    return n;
}

} // namespace plat::test
