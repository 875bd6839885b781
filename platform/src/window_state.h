// The window system's process-wide state, shared by its sources.
//
// One mutex guards everything below. It is held only while state is read or
// changed, never while a window procedure, hook or provider runs: each public
// operation copies what it needs, unlocks, and calls out.
#pragma once

#include <compare>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "plat/input.h"
#include "plat/scrollbar.h"
#include "plat/window.h"

namespace plat::win {

struct WindowClass {
    std::string name;
    ATOM atom = 0;
    WNDCLASS wc{};
    int windows = 0; // windows of the class alive
};

struct ScrollBar {
    int nMin = 0;
    int nMax = 0;
    UINT nPage = 0;
    int nPos = 0;
    int nTrackPos = 0;
    UINT arrows = ESB_ENABLE_BOTH;
};

struct Window {
    DWORD id = 0;
    DWORD thread = 0;
    std::shared_ptr<WindowClass> cls;
    WNDPROC proc = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    LONG_PTR childId = 0;
    HINSTANCE instance = nullptr;
    DWORD parent = 0; // WS_CHILD windows; top-level windows have the desktop
    DWORD owner = 0;
    std::vector<DWORD> children; // z-order, top first
    RECT rect{};                 // in the parent's client coordinates
    RECT client{};               // the client area in window coordinates
    std::string text;
    LONG_PTR userData = 0;
    std::vector<BYTE> extra;
    void* object = nullptr;
    bool destroying = false;
    // Painting.
    bool hasUpdate = false;
    bool erase = false;
    RECT update{}; // client coordinates
    std::shared_ptr<WindowSurface> surface;
    ScrollBar bars[2];
};

struct SentMessage {
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    DWORD sender;
    LRESULT result = 0;
    bool done = false;
};

// Posted messages in order. Grows to the largest backlog seen and keeps that
// room, so a steady stream of posts (the clock's notices) allocates nothing.
class MessageRing {
public:
    size_t Size() const { return m_count; }
    MSG& At(size_t i) { return m_slots[(m_head + i) % m_slots.size()]; }
    void Push(const MSG& msg);
    // Puts a message before every other (a translated character).
    void PushFront(const MSG& msg);
    void Erase(size_t i);
    void Clear()
    {
        m_head = 0;
        m_count = 0;
    }
    // Drops every message for the window.
    void EraseWindow(HWND hWnd);

private:
    void Grow();

    std::vector<MSG> m_slots;
    size_t m_head = 0;
    size_t m_count = 0;
};

struct TimerKey {
    DWORD hwnd; // 0 for a thread timer
    UINT_PTR id;
    auto operator<=>(const TimerKey&) const = default;
};

struct Timer {
    DWORD thread = 0;
    UINT elapseMs = 0;
    TIMERPROC proc = nullptr;
    ULONGLONG due = 0; // ClockMicros
};

struct Queue {
    DWORD thread = 0;
    int fd = -1; // eventfd that wakes the thread
    MessageRing posted;
    std::deque<std::shared_ptr<SentMessage>> sent;
    bool quit = false;
    int quitCode = 0;
    std::set<std::pair<ULONGLONG, TimerKey>> timersByDue;
};

struct Cursor {
    CursorShape shape;
};

struct Hook {
    int idHook;
    HOOKPROC proc;
};

struct InputState {
    DWORD capture = 0;
    DWORD focus = 0;
    DWORD active = 0;
    DWORD foreground = 0;
    POINT cursorPos{};
    bool clipped = false;
    RECT clip{};
    HCURSOR current = nullptr;
    DWORD barTracking = 0; // the window whose scroll bar holds the mouse
    BYTE keys[256]{}; // bit 7 down, bit 0 toggled, bit 1 pressed since the last async read
};

struct State {
    std::mutex mutex;
    std::unordered_map<DWORD, std::shared_ptr<Window>> windows;
    DWORD nextWindowId;
    DWORD desktop;
    std::vector<std::shared_ptr<WindowClass>> classes;
    ATOM nextAtom = 0xC000;
    std::unordered_map<DWORD, std::unique_ptr<Queue>> queues;
    std::map<TimerKey, Timer> timers;
    UINT_PTR nextTimerId = 0x1000;
    std::map<DWORD, Hook> hooks; // ids grow: a higher id is newer
    DWORD nextHookId = 0x100;
    std::unordered_map<DWORD, Cursor> cursors;
    DWORD nextCursorId = 0x30000;
    std::map<WORD, DWORD> stockCursors;
    InputState input;
    WindowDCProvider dc{};
    bool haveDC = false;

    State();
};

// The state; made once and never destroyed, so that threads ending at process
// exit can still leave their queues.
State& S();
using Lock = std::unique_lock<std::mutex>;

inline HWND H(DWORD id) { return plat::MakeHandle<HWND>(id); }
inline DWORD Id(HWND h) { return plat::HandleId(h); }

// Everything below runs with the lock held, unless it says otherwise.
// Any window, the desktop included; NULL when not there.
Window* Find(DWORD id);
// A window other than the desktop (also while it is being destroyed).
Window* FindWnd(HWND h);
// The top-level window a window belongs to (itself when top-level).
Window* RootOf(Window& w);

// The calling thread's queue, made on first use.
Queue& OwnQueue();
Queue* QueueOf(DWORD thread);
void Wake(Queue& q);
// Removes everything queued or timed for a window that is going away.
void ForgetWindowMessages(Window& w);
// Input state that points at a window that is going away.
void ForgetWindowInput(DWORD id);
// Empties every queue (pending sends answer 0), drops the timers.
void ResetMessages();
void ResetInput();

// Screen position of a window's client origin.
POINT ClientOrigin(const Window& w);
// The client origin in the parent's client coordinates (WM_MOVE).
inline POINT ParentClientOrigin(const Window& w) { return POINT{w.rect.left + w.client.left, w.rect.top + w.client.top}; }
RECT ScreenRect(const Window& w);
// Recomputes w.client from the style and the window size.
void RecalcClient(Window& w);
SIZE ClientSize(const Window& w);
bool IsVisibleLocked(const Window& w);

// Painting helpers.
void InvalidateLocked(Window& w, const RECT* pClient, bool erase);
void InvalidateTreeLocked(Window& w);
// Gives an existing surface the client size (keeping the shared pixels).
void ResizeSurfaceLocked(Window& w);
std::shared_ptr<WindowSurface> SurfaceLocked(Window& w);

// Not under the lock: calls the window's procedure on this thread (0 when
// the window is gone). Everything else delivers through SendMessage.
LRESULT CallProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
// Not under the lock: re-reads the client size after a frame change and sends
// WM_SIZE (and WM_MOVE) when it changed.
void FrameChanged(HWND hWnd, POINT oldOrigin, SIZE oldSize);

// Rectangle arithmetic.
inline bool IsEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }
RECT Intersect(const RECT& a, const RECT& b);
RECT Union(const RECT& a, const RECT& b);
inline RECT Offset(RECT r, int dx, int dy) { return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }
inline bool Contains(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

} // namespace plat::win
