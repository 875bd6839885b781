/*
 * Hands messages from other threads to a sink, in order, on one worker thread. Push queues under
 * m_mutex and wakes Run, which calls the sink with the lock released, so a sink can push more
 * without deadlocking. Messages pushed before Start or after Stop are dropped.
 */
#include <chrono>

#include "midi_backend.h"

namespace plat::midi {

QueuedInput::~QueuedInput() { Stop(); }

void QueuedInput::Start(InputSink sink)
{
    Stop();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sink = std::move(sink);
    m_queue.clear();
    m_running = true;
    unsigned gen = ++m_generation;
    m_thread = std::thread([this, gen] { Run(gen); });
}

void QueuedInput::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_running && !m_thread.joinable())
            return;
        m_running = false;
        m_queue.clear();
    }
    m_cv.notify_all();
    if (m_thread.joinable()) {
        // Closed from inside a delivery: that delivery ends by itself.
        if (m_thread.get_id() == std::this_thread::get_id())
            m_thread.detach();
        else
            m_thread.join();
    }
}

void QueuedInput::Push(DWORD dwMsg)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_running)
            return;
        m_queue.push_back(dwMsg);
    }
    m_cv.notify_all();
}

bool QueuedInput::WaitIdle(DWORD timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                         [this] { return m_queue.empty() && !m_delivering; });
}

void QueuedInput::Run(unsigned gen)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_cv.wait(lock, [this, gen] { return !m_running || gen != m_generation || !m_queue.empty(); });
        // After a Stop and Start from inside the sink m_running is true again; the old thread
        // leaves because its gen, say 1, no longer matches 2.
        if (!m_running || gen != m_generation)
            return;
        DWORD msg = m_queue.front();
        m_queue.pop_front();
        m_delivering = true;
        // Copied because a restart may replace m_sink while the delivery runs unlocked.
        InputSink sink = m_sink;
        lock.unlock();
        sink(msg);
        lock.lock();
        m_delivering = false;
        m_cv.notify_all();
    }
}

} // namespace plat::midi
