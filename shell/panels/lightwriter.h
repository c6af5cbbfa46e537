#pragma once
// The light panels' device writes, off the UI thread. One worker thread sends them in order; a
// write still waiting for its turn is replaced by a newer one for the same device, so a slider
// dragged while the device is busy sends only its latest value. The thread sleeps while there is
// nothing to send.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

class CLightWriter {
public:
    // Runs on the worker; returns the link result (1 = done).
    using Job = std::function<int()>;

    CLightWriter() = default;
    ~CLightWriter();
    CLightWriter(const CLightWriter&) = delete;
    CLightWriter& operator=(const CLightWriter&) = delete;

    // Queues `job` for the device `key`, replacing one of that device still waiting.
    void post(const void* key, Job job);
    // Waits until everything queued has been sent.
    void drain();
    // Sends what is queued and ends the worker (shutdown); later posts run at once on the caller.
    void finish();

    // Called on the worker with each job's result (the default reports failures on the debug
    // output).
    std::function<void(int result)> onResult;
    // Counts, for tests and benchmarks.
    uint64_t sent() const;
    uint64_t replaced() const;

private:
    void run();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::vector<std::pair<const void*, Job>> m_queue;
    std::thread m_thread;
    bool m_running = false;  // a job is being sent
    bool m_stop = false;
    bool m_finished = false;
    uint64_t m_sent = 0;
    uint64_t m_replaced = 0;
};
