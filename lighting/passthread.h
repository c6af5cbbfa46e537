#pragma once
// A worker thread that runs one pass at a time and sleeps as long as the pass asks, until it is
// woken or stopped: nothing runs between passes. The lighting threads and the synchronised
// lighting worker are built on it.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "lighting/lightinghost.h"

class PassThread {
public:
    // pass: one pass of the worker; returns the milliseconds to sleep before the next one.
    // exitLine: written to the diagnostics when the thread ends.
    PassThread(std::function<int()> pass, std::string exitLine);
    ~PassThread();  // stops and waits for the thread
    PassThread(const PassThread&) = delete;
    PassThread& operator=(const PassThread&) = delete;

    bool start();  // false when it already runs
    // Asks the thread to end and waits at most timeoutMs; a thread still inside a pass then ends
    // on its own as soon as the pass returns (the destructor waits for that).
    LightingThread::StopResult stop(int timeoutMs);
    bool running() const;
    void wake();  // run the next pass now
    uint64_t wakeUps() const { return m_wakeUps.load(); }

private:
    void run();

    std::function<int()> m_pass;
    std::string m_exitLine;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_wakeCv, m_doneCv;
    bool m_stopRequested = false, m_wakeRequested = false, m_finished = true;
    std::atomic<uint64_t> m_wakeUps{0};
};
