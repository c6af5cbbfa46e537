#pragma once
// A worker thread that is asked to stop and waited for at most a bounded time. A thread that does
// not end in time is left to finish on its own (its body sees the stop request and every call it
// makes is bounded by the link time-outs); the destructor waits for it, so it never outlives the
// object whose work it does.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CWorkerThread {
public:
    CWorkerThread() = default;
    ~CWorkerThread();
    CWorkerThread(const CWorkerThread&) = delete;
    CWorkerThread& operator=(const CWorkerThread&) = delete;

    // Starts the body; it should return soon after stopRequested() becomes true. exitLine is
    // written to the debug output when the body ends. False when a thread already runs.
    bool start(std::function<void(const std::atomic<bool>& stop)> body, std::string exitLine);
    enum class StopResult { Ended, TimedOut, NotRunning };
    // Asks the body to end, calls wake (to end a wait the body may be in) and waits at most
    // timeoutMs, writing the outcome to the debug output.
    StopResult stop(int timeoutMs = 1000, const std::function<void()>& wake = {});
    bool running() const;

private:
    struct State {
        std::atomic<bool> stop{false};
        std::mutex mutex;
        std::condition_variable ended;
        bool finished = false;
    };
    std::shared_ptr<State> m_state;
    std::thread m_thread;
    std::vector<std::thread> m_late;  // threads that missed their stop time-out
};
