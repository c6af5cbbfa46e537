#include <chrono>

#include "lighting/lightinghost.h"
#include "lighting/lightingloop.h"
#include "lighting/passthread.h"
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
    Impl(ILightingHost& h, std::shared_ptr<ILightingClock> c)
        : loop(h), clock(std::move(c)), thread([this] { return loop.runPass(clock->nowMs()); }, "MS灯光线程设定退出")
    {
    }
    LightingLoop loop;
    std::shared_ptr<ILightingClock> clock;
    PassThread thread;
};

LightingThread::LightingThread(ILightingHost& host, std::shared_ptr<ILightingClock> clock)
    : m(std::make_unique<Impl>(host, clock ? std::move(clock) : steadyLightingClock()))
{
}

LightingThread::~LightingThread() = default;  // the pass thread stops and waits first

bool LightingThread::start()
{
    return m->thread.start();
}

LightingThread::StopResult LightingThread::stop(int timeoutMs)
{
    const StopResult r = m->thread.stop(timeoutMs);
    if (r == StopResult::Ended) debugOut("线程退出：：对象处于激发状态\n");
    if (r == StopResult::TimedOut) debugOut("线程退出：：对象处于非激发状态，超时\n");
    return r;
}

bool LightingThread::running() const
{
    return m->thread.running();
}
void LightingThread::wake()
{
    m->thread.wake();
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
    return m->thread.wakeUps();
}
