/*
 * Runs the pass callback in a loop on its own thread and sleeps on m_wakeCv between passes. One
 * mutex guards the stop, wake and finished flags; it is not held while the pass runs, so the pass
 * itself may call wake(). stop() raises its flag and waits on m_doneCv until run() reports its
 * end, after which start() can begin a new run.
 */
#include "lighting/passthread.h"

#include <algorithm>
#include <chrono>

#include "platform/debugout.h"
#include "platform/threadname.h"

PassThread::PassThread(std::function<int()> pass, std::string exitLine)
    : m_pass(std::move(pass)), m_exitLine(std::move(exitLine))
{
}

PassThread::~PassThread()
{
    stop(1000);
    if (m_thread.joinable()) m_thread.join();
}

void PassThread::run()
{
    for (;;) {
        const int waitMs = m_pass();
        std::unique_lock lock(m_mutex);
        // A wake or stop that arrived during the pass left its flag set, so the sleep is skipped
        // and the request is not lost.
        if (!m_stopRequested && !m_wakeRequested)
            m_wakeCv.wait_for(lock, std::chrono::milliseconds(std::max(1, waitMs)),
                              [&] { return m_stopRequested || m_wakeRequested; });
        m_wakeRequested = false;
        if (m_stopRequested) break;
        ++m_wakeUps;
    }
    debugOut(m_exitLine);
    std::lock_guard lock(m_mutex);
    m_finished = true;
    m_doneCv.notify_all();
}

bool PassThread::start()
{
    std::lock_guard lock(m_mutex);
    if (!m_finished) return false;
    // Joining under the lock cannot deadlock, because run() needs the mutex no more once
    // m_finished is set.
    if (m_thread.joinable()) m_thread.join();  // an earlier run that has ended
    m_stopRequested = false;
    m_wakeRequested = false;
    m_finished = false;
    m_thread = std::thread([this] {
        nameThisThread("kst-lighting");
        run();
    });
    return true;
}

LightingThread::StopResult PassThread::stop(int timeoutMs)
{
    std::unique_lock lock(m_mutex);
    if (m_finished && !m_thread.joinable()) return LightingThread::StopResult::NotRunning;
    m_stopRequested = true;
    m_wakeCv.notify_all();
    const bool ended =
        m_doneCv.wait_for(lock, std::chrono::milliseconds(std::max(0, timeoutMs)), [&] { return m_finished; });
    lock.unlock();
    // After a timeout the thread stays joinable, so a later stop() or the destructor can still
    // join it.
    if (!ended) return LightingThread::StopResult::TimedOut;
    if (m_thread.joinable()) m_thread.join();
    return LightingThread::StopResult::Ended;
}

bool PassThread::running() const
{
    std::lock_guard lock(m_mutex);
    return !m_finished;
}

void PassThread::wake()
{
    std::lock_guard lock(m_mutex);
    m_wakeRequested = true;
    m_wakeCv.notify_all();
}
