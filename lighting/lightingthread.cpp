#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "lighting/lightinghost.h"
#include "lighting/lightingloop.h"
#include "lighting/passthread.h"
#include "platform/debugout.h"
#include "platform/threadname.h"

namespace {
class SteadyLightingClock : public ILightingClock {
public:
    uint64_t nowMs() override
    {
        using namespace std::chrono;
        return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }
};

const char* const kExitLine = "MS灯光线程设定退出";

// One device's loop as the shared lighting worker sees it. Every field is guarded by the
// worker's lock.
struct LoopSlot {
    LightingLoop* loop = nullptr;
    // Gives the loop a thread of its own (see kOwnThreadPassMs); called under the worker's lock.
    std::function<void()> moveToOwnThread;
    uint64_t dueMs = 0;   // next pass, on the steady clock
    int64_t leadMs = 0;   // the loop's clock runs this far ahead of the steady one (negative: behind)
    int lastWaitMs = 0;   // what its last pass asked to sleep
    bool listed = false;  // the worker runs its passes
    bool woken = false;
    bool inPass = false;
    bool dropAfterPass = false;  // stopped while inside a pass
    bool ownThread = false;      // moved to a thread of its own for good
    int slowPasses = 0;          // long passes in a row
    uint64_t passes = 0;
};

// Runs the lighting loops of every device on one thread. Each device's loop still keeps its
// own timing (it is run when its pass is due, with the clock it asked for), but the devices'
// passes that come due together cost one wake-up instead of one each: with four devices the
// streamed frames of the mouse, the mouse pad and the headset wake the program once per frame
// period. A loop whose effect starts anew has its second frame moved (by at most half a period,
// once) onto the beat of another loop running at the same pace; its clock is shifted by as
// much, so the frames that follow keep their period exactly.
//
// Passes that take long (a device slow to take its frames, or one that stopped answering) would
// hold the other devices' frames back: that loop moves to a thread of its own for good.
class SharedLightingWorker {
public:
    // A loop whose passes take longer than this twice in a row (a device slow to take its
    // frames; a single long pass may be the machine's doing), or once much longer (a device that
    // does not answer), moves to a thread of its own.
    static constexpr int kOwnThreadPassMs = 8;
    static constexpr int kOwnThreadAtOnceMs = 100;

    static SharedLightingWorker& instance()
    {
        static SharedLightingWorker worker;
        return worker;
    }

    ~SharedLightingWorker()
    {
        {
            std::lock_guard lock(m_mutex);
            m_quit = true;
            m_cv.notify_all();
        }
        if (m_thread.joinable()) m_thread.join();
    }

    // False when the loop already runs (or is still inside the pass it was stopped in).
    bool add(LoopSlot& s)
    {
        std::lock_guard lock(m_mutex);
        if (s.listed || s.inPass || s.ownThread) return false;
        s.listed = true;
        s.dropAfterPass = false;
        s.woken = true;
        m_slots.push_back(&s);
        if (!m_thread.joinable())
            m_thread = std::thread([this] {
                nameThisThread("kst-lighting");
                run();
            });
        m_cv.notify_all();
        return true;
    }

    enum class Removed { Ended, InPass, NotListed, OwnThread };
    // Takes the loop off the worker, waiting at most timeoutMs for a pass under way; a loop
    // still inside its pass then leaves as soon as the pass returns.
    Removed remove(LoopSlot& s, int timeoutMs)
    {
        std::unique_lock lock(m_mutex);
        if (!s.listed && !s.inPass) return s.ownThread ? Removed::OwnThread : Removed::NotListed;
        if (!m_doneCv.wait_for(lock, std::chrono::milliseconds(std::max(0, timeoutMs)), [&] { return !s.inPass; })) {
            s.dropAfterPass = true;
            return Removed::InPass;
        }
        if (s.ownThread) return Removed::OwnThread;  // its last pass was slow
        unlist(s);
        debugOut(kExitLine);
        return Removed::Ended;
    }

    // Waits for a pass under way and takes the loop off for good (the loop is going away).
    void release(LoopSlot& s)
    {
        std::unique_lock lock(m_mutex);
        m_doneCv.wait(lock, [&] { return !s.inPass; });
        if (s.listed) unlist(s);
    }

    void wake(LoopSlot& s)
    {
        std::lock_guard lock(m_mutex);
        s.woken = true;
        m_cv.notify_all();
    }

    bool running(const LoopSlot& s) const
    {
        std::lock_guard lock(m_mutex);
        return s.listed || s.inPass;
    }
    bool ownThread(const LoopSlot& s) const
    {
        std::lock_guard lock(m_mutex);
        return s.ownThread;
    }
    uint64_t passes(const LoopSlot& s) const
    {
        std::lock_guard lock(m_mutex);
        return s.passes;
    }

private:
    static uint64_t nowMs()
    {
        using namespace std::chrono;
        return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }

    void unlist(LoopSlot& s)
    {
        m_slots.erase(std::remove(m_slots.begin(), m_slots.end(), &s), m_slots.end());
        s.listed = false;
        s.woken = false;
    }

    // The loop has just started its effect and asked to sleep `period` until its next frame:
    // that frame is moved onto the beat of another loop at the same pace, by at most half a
    // period, and the loop's clock with it.
    void joinBeat(LoopSlot& s, uint64_t passEnd, int period)
    {
        if (period <= 1) return;
        for (const LoopSlot* other : m_slots) {
            if (other == &s || other->inPass || std::abs(other->lastWaitMs - period) > 1) continue;
            const int64_t p = period;
            const int64_t apart = ((int64_t(other->dueMs) - int64_t(s.dueMs)) % p + p) % p;
            // Later by `apart`, or earlier by p - apart: whichever keeps the loop's clock nearer
            // the steady one; never before the pass just run.
            int64_t delay = std::llabs(s.leadMs - apart) <= std::llabs(s.leadMs - (apart - p)) ? apart : apart - p;
            if (int64_t(s.dueMs) + delay < int64_t(passEnd)) delay = apart;
            s.dueMs = uint64_t(int64_t(s.dueMs) + delay);
            s.leadMs -= delay;
            return;
        }
    }

    void run()
    {
        std::unique_lock lock(m_mutex);
        struct Pass {
            LoopSlot* slot;
            int64_t lead;
            int wait = 0;
            uint64_t startMs = 0;
            uint64_t tookMs = 0;
            bool started = false;
        };
        std::vector<Pass> batch;
        while (!m_quit) {
            const uint64_t now = nowMs();
            uint64_t earliest = std::numeric_limits<uint64_t>::max();
            for (const LoopSlot* s : m_slots) earliest = std::min(earliest, s->woken ? now : s->dueMs);
            if (earliest > now) {
                if (earliest == std::numeric_limits<uint64_t>::max())
                    m_cv.wait(lock);
                else
                    m_cv.wait_until(lock, std::chrono::steady_clock::time_point(std::chrono::milliseconds(earliest)));
                continue;
            }
            batch.clear();
            for (LoopSlot* s : m_slots)
                if (s->woken || s->dueMs <= now) {
                    s->woken = false;
                    s->inPass = true;
                    batch.push_back({s, s->leadMs});
                }
            lock.unlock();
            for (Pass& p : batch) {
                const uint64_t before = p.slot->loop->starts();
                p.startMs = nowMs();
                p.wait = std::max(1, p.slot->loop->runPass(uint64_t(int64_t(p.startMs) + p.lead)));
                p.tookMs = nowMs() - p.startMs;
                p.started = p.slot->loop->starts() != before;
            }
            lock.lock();
            const uint64_t end = nowMs();
            for (Pass& p : batch) {
                LoopSlot& s = *p.slot;
                s.inPass = false;
                ++s.passes;
                s.lastWaitMs = p.wait;
                if (s.dropAfterPass) {
                    unlist(s);
                    debugOut(kExitLine);
                    continue;
                }
                // The wait counts from the time the pass was given: loops due together stay together.
                s.dueMs = p.startMs + uint64_t(p.wait);
                s.slowPasses = p.tookMs > uint64_t(kOwnThreadPassMs) ? s.slowPasses + 1 : 0;
                if ((s.slowPasses >= 2 || p.tookMs > uint64_t(kOwnThreadAtOnceMs)) && s.moveToOwnThread) {
                    unlist(s);
                    s.ownThread = true;
                    s.moveToOwnThread();
                    continue;
                }
            }
            // Once every loop of the batch has its next pass (several may start together).
            for (const Pass& p : batch)
                if (p.started && p.slot->listed) joinBeat(*p.slot, end, p.wait);
            m_doneCv.notify_all();
        }
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_cv, m_doneCv;
    std::vector<LoopSlot*> m_slots;
    std::thread m_thread;
    bool m_quit = false;
};
}  // namespace

std::shared_ptr<ILightingClock> steadyLightingClock()
{
    static const std::shared_ptr<ILightingClock> clock = std::make_shared<SteadyLightingClock>();
    return clock;
}

// On the steady clock a device's loop runs on the worker shared by every device; with a clock
// of its own (tests) it has a thread of its own from the start.
struct LightingThread::Impl {
    Impl(ILightingHost& h, std::shared_ptr<ILightingClock> c)
        : loop(h),
          clock(std::move(c)),
          shared(clock == steadyLightingClock()),
          own([this] { return loop.runPass(uint64_t(int64_t(clock->nowMs()) + slot.leadMs)); }, kExitLine)
    {
        slot.loop = &loop;
        if (shared) slot.moveToOwnThread = [this] { own.start(); };
    }
    ~Impl()
    {
        if (shared) SharedLightingWorker::instance().release(slot);
        // own stops and waits for its thread as it is destroyed (it is the last member).
    }
    bool onOwnThread() const { return !shared || SharedLightingWorker::instance().ownThread(slot); }

    LightingLoop loop;
    std::shared_ptr<ILightingClock> clock;
    const bool shared;
    LoopSlot slot;
    PassThread own;
};

LightingThread::LightingThread(ILightingHost& host, std::shared_ptr<ILightingClock> clock)
    : m(std::make_unique<Impl>(host, clock ? std::move(clock) : steadyLightingClock()))
{
}

LightingThread::~LightingThread() = default;  // the loop leaves its thread (waiting for a pass) first

bool LightingThread::start()
{
    if (m->onOwnThread()) return m->own.start();
    return SharedLightingWorker::instance().add(m->slot);
}

LightingThread::StopResult LightingThread::stop(int timeoutMs)
{
    StopResult r = StopResult::NotRunning;
    if (m->onOwnThread()) {
        r = m->own.stop(timeoutMs);
    } else {
        switch (SharedLightingWorker::instance().remove(m->slot, timeoutMs)) {
            case SharedLightingWorker::Removed::Ended:
                r = StopResult::Ended;
                break;
            case SharedLightingWorker::Removed::InPass:
                r = StopResult::TimedOut;
                break;
            case SharedLightingWorker::Removed::NotListed:
                break;
            case SharedLightingWorker::Removed::OwnThread:
                r = m->own.stop(timeoutMs);
                break;
        }
    }
    if (r == StopResult::Ended) debugOut("线程退出：：对象处于激发状态\n");
    if (r == StopResult::TimedOut) debugOut("线程退出：：对象处于非激发状态，超时\n");
    return r;
}

bool LightingThread::running() const
{
    if (m->onOwnThread()) return m->own.running();
    return SharedLightingWorker::instance().running(m->slot);
}
void LightingThread::wake()
{
    if (m->onOwnThread())
        m->own.wake();
    else
        SharedLightingWorker::instance().wake(m->slot);
}

void LightingThread::resetPreview()
{
    m->loop.requestReset();
    wake();
}

void LightingThread::onKeyEvent(int led, int phase)
{
    m->loop.postKeyEvent(led, phase);
}
void LightingThread::onButtonEvent()
{
    m->loop.postButtonEvent();
}
void LightingThread::setAudioSpectrum(const uint32_t* levels, int count, int limit)
{
    m->loop.postAudioSpectrum(levels, count, limit);
}
void LightingThread::setAudioLevels(const uint8_t* values, int count)
{
    m->loop.postAudioLevels(values, count);
}
void LightingThread::seedRandom(uint32_t seed)
{
    m->loop.seedRandom(seed);
}
uint64_t LightingThread::framesRendered() const
{
    return m->loop.framesRendered();
}
uint64_t LightingThread::framesSent() const
{
    return m->loop.framesSent();
}
uint64_t LightingThread::wakeUps() const
{
    const uint64_t shared = m->shared ? SharedLightingWorker::instance().passes(m->slot) : 0;
    return shared + m->own.wakeUps();
}
