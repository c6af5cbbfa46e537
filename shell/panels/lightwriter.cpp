/*
 * Runs posted jobs one at a time on a thread that the first post starts. The queue, flags and
 * counters are guarded by m_mutex, which run releases while a job executes so that callers can
 * keep queueing. finish lets the queue run empty before it joins the thread.
 */
#include "shell/panels/lightwriter.h"

#include <string>

#include "platform/debugout.h"
#include "platform/threadname.h"

CLightWriter::~CLightWriter()
{
    finish();
}

void CLightWriter::post(const void* key, Job job)
{
    if (!job) return;
    {
        std::lock_guard lock(m_mutex);
        if (!m_finished) {
            for (auto& queued : m_queue) {
                if (queued.first == key) {
                    // The newer job takes over the old one's place: with A and B waiting, a second
                    // A still runs before B. A running job has already left the queue and is not
                    // replaced.
                    queued.second = std::move(job);  // only the latest value matters
                    ++m_replaced;
                    return;
                }
            }
            m_queue.emplace_back(key, std::move(job));
            if (!m_thread.joinable()) m_thread = std::thread([this] { run(); });
            m_wake.notify_one();
            return;
        }
    }
    // After shutdown: sent here and now.
    const int result = job();
    if (onResult) onResult(result);
}

void CLightWriter::run()
{
    nameThisThread("kst-lightwrite");
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
        if (m_queue.empty()) break;  // stopping with nothing left
        Job job = std::move(m_queue.front().second);
        m_queue.erase(m_queue.begin());
        m_running = true;
        lock.unlock();
        const int result = job();
        if (onResult)
            onResult(result);
        else if (result != 1)
            debugOut("lighting write failed: " + std::to_string(result));
        lock.lock();
        m_running = false;
        ++m_sent;
        if (m_queue.empty()) m_idle.notify_all();
    }
    m_idle.notify_all();
}

void CLightWriter::drain()
{
    std::unique_lock lock(m_mutex);
    // An empty queue is not enough, because the last job is taken out before it runs.
    m_idle.wait(lock, [this] { return m_queue.empty() && !m_running; });
}

void CLightWriter::finish()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_finished) return;
        // Set under the lock, so that no post can queue a job behind a worker that has ended.
        m_finished = true;
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

uint64_t CLightWriter::sent() const
{
    std::lock_guard lock(m_mutex);
    return m_sent;
}

uint64_t CLightWriter::replaced() const
{
    std::lock_guard lock(m_mutex);
    return m_replaced;
}
