/*
 * Runs a caller's function on its own thread and lets the owner ask it to end within a bounded
 * wait. The thread and the object share a heap-allocated state holding the stop flag, a finished
 * flag, and the mutex and condition variable that announce the end. Because the thread holds its
 * own reference, a stop that times out can drop the object's reference while the thread still uses
 * that state.
 */
#include "devices/workerthread.h"

#include "platform/debugout.h"

CWorkerThread::~CWorkerThread()
{
    stop();
    for (auto& t : m_late)
        if (t.joinable()) t.join();
}

bool CWorkerThread::start(std::function<void(const std::atomic<bool>& stop)> body, std::string exitLine)
{
    if (running()) return false;
    // A body that ended by itself leaves its thread joinable, and assigning over a joinable
    // std::thread terminates the process.
    if (m_thread.joinable()) m_thread.join();
    auto state = std::make_shared<State>();
    m_state = state;
    m_thread = std::thread([state, body = std::move(body), exitLine = std::move(exitLine)] {
        body(state->stop);
        debugOut(exitLine);
        // Setting the flag under the mutex keeps the notification from falling between the
        // waiter's check and its sleep.
        std::lock_guard lock(state->mutex);
        state->finished = true;
        state->ended.notify_all();
    });
    return true;
}

bool CWorkerThread::running() const
{
    if (!m_state || !m_thread.joinable()) return false;
    std::lock_guard lock(m_state->mutex);
    return !m_state->finished;
}

CWorkerThread::StopResult CWorkerThread::stop(int timeoutMs, const std::function<void()>& wake)
{
    if (!m_state || !m_thread.joinable()) return StopResult::NotRunning;
    m_state->stop = true;
    if (wake) wake();
    bool finished;
    {
        std::unique_lock lock(m_state->mutex);
        finished =
            m_state->ended.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_state->finished; });
    }
    if (finished) {
        m_thread.join();
        debugOut("线程退出：：对象处于激发状态\n");
        m_state.reset();
        return StopResult::Ended;
    }
    debugOut("线程退出：：对象处于非激发状态，超时\n");
    // Parking the thread frees m_thread for another start; the destructor joins it later, without
    // a time limit.
    m_late.push_back(std::move(m_thread));
    m_state.reset();
    return StopResult::TimedOut;
}
