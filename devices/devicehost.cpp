/*
 * Keeps the preview's repaint period for all threads and implements the device host whose time is
 * moved by hand. Timers are stored as absolute due times on that clock, and advance() delivers
 * them to the device, running posted calls in between. One mutex guards the host's records, and it
 * is released before any callback runs.
 */
#include "devices/devicehost.h"

#include <atomic>

#include "devices/usbdevice.h"

namespace {
// Relaxed access is enough because the number stands alone: no other data is published along with
// it.
std::atomic<int> g_previewFramePeriodMs{kPreviewFramePeriodMs};
}

int previewFramePeriodMs()
{
    return g_previewFramePeriodMs.load(std::memory_order_relaxed);
}

void setPreviewUniform(bool uniform)
{
    g_previewFramePeriodMs.store(uniform ? kUniformPreviewFramePeriodMs : kPreviewFramePeriodMs,
                                 std::memory_order_relaxed);
}

void CSteppedDeviceHost::armTimer(int id, int milliseconds)
{
    std::lock_guard lock(m_mutex);
    // There is one entry per id, so arming again replaces the old due time. A negative delay
    // counts as 0 and fires at the next advance(), even advance(0).
    m_due[id] = m_now + uint64_t(milliseconds < 0 ? 0 : milliseconds);
}

void CSteppedDeviceHost::killTimer(int id)
{
    std::lock_guard lock(m_mutex);
    m_due.erase(id);
}

void CSteppedDeviceHost::sendMessage(int message, intptr_t wParam, intptr_t lParam)
{
    std::lock_guard lock(m_mutex);
    m_messages.push_back({message, wParam, lParam});
}

void CSteppedDeviceHost::postToUi(std::function<void()> call)
{
    std::lock_guard lock(m_mutex);
    m_posted.push_back(std::move(call));
}

void CSteppedDeviceHost::setOptionShown(bool shown)
{
    std::lock_guard lock(m_mutex);
    m_shown = shown;
}

bool CSteppedDeviceHost::isOptionShown() const
{
    std::lock_guard lock(m_mutex);
    return m_shown;
}

void CSteppedDeviceHost::runPosted()
{
    for (;;) {
        std::vector<std::function<void()>> calls;
        {
            // The queue is emptied under the lock but run without it, so a call can post another
            // one; the loop picks that up in the same pass.
            std::lock_guard lock(m_mutex);
            calls.swap(m_posted);
        }
        if (calls.empty()) return;
        for (auto& c : calls) c();
    }
}

// The clock stops at each due time before it reaches the end. A timer that re-arms itself for 16
// ms, first due at 16, fires at 16, 32 and 48 in advance(48) from 0, which returns 3.
int CSteppedDeviceHost::advance(int milliseconds)
{
    int fired = 0;
    uint64_t end;
    {
        std::lock_guard lock(m_mutex);
        end = m_now + uint64_t(milliseconds < 0 ? 0 : milliseconds);
    }
    runPosted();
    for (;;) {
        int id = -1;
        {
            std::lock_guard lock(m_mutex);
            uint64_t best = end + 1;
            for (const auto& [timer, due] : m_due) {
                // The strict comparison and the map's order make the lowest id go first when due
                // times are equal.
                if (due <= end && due < best) {
                    best = due;
                    id = timer;
                }
            }
            if (id < 0) {
                m_now = end;
                break;
            }
            m_now = best;
            // Erased before the callback, so that a re-arm from within onTimer is kept.
            m_due.erase(id);
            m_fired.push_back(id);
        }
        ++fired;
        // The lock must be free here: onTimer may call armTimer, and a std::mutex cannot be locked
        // twice by one thread.
        if (m_device) m_device->onTimer(id);
        runPosted();
    }
    runPosted();
    return fired;
}

uint64_t CSteppedDeviceHost::now() const
{
    std::lock_guard lock(m_mutex);
    return m_now;
}

bool CSteppedDeviceHost::isArmed(int id) const
{
    std::lock_guard lock(m_mutex);
    return m_due.count(id) != 0;
}

int CSteppedDeviceHost::dueIn(int id) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_due.find(id);
    return it == m_due.end() ? -1 : int(it->second - m_now);
}

std::vector<CSteppedDeviceHost::Message> CSteppedDeviceHost::messages() const
{
    std::lock_guard lock(m_mutex);
    return m_messages;
}

std::vector<int> CSteppedDeviceHost::firedTimers() const
{
    std::lock_guard lock(m_mutex);
    return m_fired;
}

// The clock, armed timers and posted calls stay as they are.
void CSteppedDeviceHost::clearRecords()
{
    std::lock_guard lock(m_mutex);
    m_messages.clear();
    m_fired.clear();
}
