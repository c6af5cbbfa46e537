#pragma once
// A device transfer started from the window (applying a profile, resetting, saving to the device):
// it runs on a worker thread while the window shows the circle progress ("setting_progress"), so
// the window keeps painting and answering; a device that stops answering costs the link's
// time-outs, after which the result comes back like any other. One transfer at a time.
#include <QObject>
#include <QPointer>
#include <functional>
#include <thread>

class QWidget;

class CDeviceTransfer : public QObject {
    Q_OBJECT
public:
    // `step(percent)` may be called by the work from its thread to move the progress.
    using Work = std::function<int(const std::function<void(int)>& step)>;

    explicit CDeviceTransfer(QObject* parent = nullptr);
    ~CDeviceTransfer() override;

    // The overlay shown while a transfer runs and its circle (either may be null).
    void setProgressControls(QWidget* overlay, QWidget* circle);

    // Starts `work` on the worker thread; `done(result)` runs on the UI thread afterwards. False
    // (and nothing started) while another transfer runs.
    bool start(Work work, std::function<void(int)> done);
    bool busy() const { return m_busy; }
    // Waits for a running transfer to end (shutdown, tests).
    void wait();

signals:
    // On the UI thread once a transfer has ended and its `done` has run.
    void finished(int result);

private:
    void showProgress(bool shown, int percent);

    QPointer<QWidget> m_overlay;
    QPointer<QWidget> m_circle;
    std::thread m_thread;
    bool m_busy = false;
};
