#pragma once
// Runs the UI event loop until a condition holds or the time runs out; the condition's last value.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <functional>

inline bool waitFor(const std::function<bool()>& condition, int timeoutMs = 8000)
{
    QElapsedTimer t;
    t.start();
    while (!condition() && t.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return condition();
}
