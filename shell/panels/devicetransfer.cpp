/*
 * Runs one piece of work at a time on a worker thread. Progress and result are queued back to this
 * object's thread, so widgets, m_busy and the done callback are used only there, provided start
 * and wait are called from it.
 */
#include "shell/panels/devicetransfer.h"

#include <QCoreApplication>
#include <QProgressBar>
#include <QWidget>

#include "platform/threadname.h"

CDeviceTransfer::CDeviceTransfer(QObject* parent) : QObject(parent) {}

CDeviceTransfer::~CDeviceTransfer()
{
    // The worker uses this object, and destroying a joinable std::thread would end the program.
    if (m_thread.joinable()) m_thread.join();
}

void CDeviceTransfer::setProgressControls(QWidget* overlay, QWidget* circle)
{
    m_overlay = overlay;
    m_circle = circle;
}

void CDeviceTransfer::showProgress(bool shown, int percent)
{
    if (auto* bar = qobject_cast<QProgressBar*>(m_circle.data())) bar->setValue(percent);
    if (m_overlay) {
        m_overlay->setVisible(shown);
        if (shown) m_overlay->raise();
    }
}

bool CDeviceTransfer::start(Work work, std::function<void(int)> done)
{
    if (m_busy) return false;
    if (m_thread.joinable()) m_thread.join();  // the previous one has ended: only its thread is left
    m_busy = true;
    showProgress(true, 0);
    m_thread = std::thread([this, work = std::move(work), done = std::move(done)] {
        nameThisThread("kst-transfer");
        auto step = [this](int percent) {
            QMetaObject::invokeMethod(
                this, [this, percent] { showProgress(true, percent); }, Qt::QueuedConnection);
        };
        const int result = work(step);
        QMetaObject::invokeMethod(
            this,
            [this, result, done] {
                // Cleared before done runs, so that done may itself start the next transfer.
                m_busy = false;
                showProgress(false, 100);
                if (done) done(result);
                emit finished(result);
            },
            Qt::QueuedConnection);
    });
    return true;
}

void CDeviceTransfer::wait()
{
    // After the join m_busy is still set if the queued result has not run yet.
    if (m_thread.joinable()) m_thread.join();
    // The result was queued to this thread: deliver it now.
    if (m_busy) QCoreApplication::sendPostedEvents(this);
}
