#include "ui/idlequeue.h"

#include <utility>

CIdleQueue::CIdleQueue(QObject* parent) : QObject(parent)
{
    // A zero-interval timer fires once the events already waiting (input, paints) are handled.
    m_turn.setSingleShot(true);
    m_turn.setInterval(0);
    connect(&m_turn, &QTimer::timeout, this, &CIdleQueue::runOne);
}

void CIdleQueue::post(QObject* context, std::function<void()> job)
{
    if (!job) return;
    m_jobs.push_back({context, std::move(job)});
    schedule();
}

void CIdleQueue::open()
{
    m_open = true;
    schedule();
}

void CIdleQueue::schedule()
{
    if (m_open && !m_jobs.empty() && !m_turn.isActive()) m_turn.start();
}

void CIdleQueue::runOne()
{
    while (!m_jobs.empty()) {
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        if (!job.context) continue;  // its owner has gone: nothing to do, no turn spent
        job.run();
        break;
    }
    schedule();
}

void CIdleQueue::clear()
{
    m_turn.stop();
    m_jobs.clear();
}
