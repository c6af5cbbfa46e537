#pragma once
// Work that nothing on screen needs yet (the hidden sections of a page), done when the event loop
// has nothing else to do: one job per turn, so a click or a paint waits for one job at most and
// never for the whole queue. The queue stays shut until it is opened (the window's start-up is
// complete), so that start-up paints come first. A job's work must also be reachable on demand:
// whoever needs it before the queue got to it builds it then, and the job finds it done.
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <deque>
#include <functional>

class CIdleQueue : public QObject {
    Q_OBJECT
public:
    explicit CIdleQueue(QObject* parent = nullptr);

    // Queues a job; it is dropped when `context` has gone by the time its turn comes.
    void post(QObject* context, std::function<void()> job);
    // From now on the jobs run, the first once the loop is idle.
    void open();
    int pending() const { return int(m_jobs.size()); }
    // Drops every queued job (the window is closing).
    void clear();

private:
    void schedule();
    void runOne();

    struct Job {
        QPointer<QObject> context;
        std::function<void()> run;
    };
    std::deque<Job> m_jobs;
    QTimer m_turn;
    bool m_open = false;
};
