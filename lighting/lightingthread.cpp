#include <chrono>
#include <condition_variable>
#include <thread>

#include "lighting/lightinghost.h"
#include "lighting/lightingloop.h"
#include "platform/debugout.h"

namespace {
class SteadyLightingClock : public ILightingClock {
public:
    uint64_t nowMs() override
    {
        using namespace std::chrono;
        return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }
};
}  // namespace

std::shared_ptr<ILightingClock> steadyLightingClock()
{
    static const std::shared_ptr<ILightingClock> clock = std::make_shared<SteadyLightingClock>();
    return clock;
}

struct LightingThread::Impl {
    Impl(ILightingHost& h, std::shared_ptr<ILightingClock> c) : loop(h), clock(std::move(c)) {}

    void run()
    {
        for (;;) {
            const int waitMs = loop.runPass(clock->nowMs());
            std::unique_lock lock(mutex);
            if (!stopRequested && !wakeRequested)
                wakeCv.wait_for(lock, std::chrono::milliseconds(waitMs),
                                [&] { return stopRequested || wakeRequested; });
            wakeRequested = false;
            if (stopRequested) break;
            ++wakeUps;
        }
        debugOut("MS灯光线程设定退出");
        std::lock_guard lock(mutex);
        finished = true;
        doneCv.notify_all();
    }

    LightingLoop loop;
    std::shared_ptr<ILightingClock> clock;
    std::thread thread;
    std::mutex mutex;
    std::condition_variable wakeCv, doneCv;
    bool stopRequested = false;
    bool wakeRequested = false;
    bool finished = true;
    std::atomic<uint64_t> wakeUps{0};
};

LightingThread::LightingThread(ILightingHost& host, std::shared_ptr<ILightingClock> clock)
    : m(std::make_unique<Impl>(host, clock ? std::move(clock) : steadyLightingClock()))
{
}

LightingThread::~LightingThread()
{
    stop();
    if (m->thread.joinable()) m->thread.join();  // a timed-out thread ends once its host call returns
}

bool LightingThread::start()
{
    std::lock_guard lock(m->mutex);
    if (!m->finished) return false;
    if (m->thread.joinable()) m->thread.join();  // an earlier run that has ended
    m->stopRequested = false;
    m->wakeRequested = false;
    m->finished = false;
    m->thread = std::thread([impl = m.get()] { impl->run(); });
    return true;
}

LightingThread::StopResult LightingThread::stop(int timeoutMs)
{
    std::unique_lock lock(m->mutex);
    if (m->finished && !m->thread.joinable()) return StopResult::NotRunning;
    m->stopRequested = true;
    m->wakeCv.notify_all();
    const bool ended =
        m->doneCv.wait_for(lock, std::chrono::milliseconds(std::max(0, timeoutMs)), [&] { return m->finished; });
    lock.unlock();
    if (!ended) {
        debugOut("线程退出：：对象处于非激发状态，超时\n");
        return StopResult::TimedOut;
    }
    if (m->thread.joinable()) m->thread.join();
    debugOut("线程退出：：对象处于激发状态\n");
    return StopResult::Ended;
}

bool LightingThread::running() const
{
    std::lock_guard lock(m->mutex);
    return !m->finished;
}

void LightingThread::wake()
{
    std::lock_guard lock(m->mutex);
    m->wakeRequested = true;
    m->wakeCv.notify_all();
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
    return m->wakeUps.load();
}
