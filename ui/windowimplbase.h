#pragma once
// Base of every skinned window: a frameless top-level widget built from a layout of the skin,
// with its own paint manager, its Notify, the builder callback for window-local tags, dragging by
// the caption strip, modal runs with a result, and the standard title-bar buttons.
#include <QPointer>
#include <QWidget>

#include "ui/dialogbuilder.h"
#include "ui/notify.h"
#include "ui/paintmanager.h"

class QEventLoop;

class WindowImplBase : public QWidget, public INotifyUI, public IDialogBuilderCallback {
    Q_OBJECT
public:
    explicit WindowImplBase(QWidget* owner = nullptr);
    ~WindowImplBase() override;

    // The layout file of the window, relative to the skin folder.
    virtual QString GetSkinFile() const = 0;
    virtual QString GetWindowClassName() const = 0;

    // Builds the window from its layout. `size` empty = the layout's design size. Calls InitWindow,
    // then sends "windowinit". False when the layout cannot be built.
    bool Create(const QString& title, bool toolWindow = false, QSize size = {});
    void CenterWindow();
    // Runs the window modally until Close; returns the value given to Close (0 when closed otherwise).
    int ShowModal();
    void Close(int result = 0);
    bool IsModalRunning() const { return m_loop != nullptr; }
    int Result() const { return m_result; }

    CPaintManagerUI& PaintManager() { return m_pm; }
    QWidget* FindControl(const QString& name) const { return m_pm.FindControl(name); }
    template <typename T>
    T* FindControl(const QString& name) const
    {
        return m_pm.FindControl<T>(name);
    }

    // Applies a DPI to the window: its design size and every control scale by DPI / 96.
    void SetDPI(int dpi);
    int GetDPI() const { return m_pm.GetDPI(); }

    // Called by the language change (message 3089 of the shell): texts are already reloaded by the
    // resource manager; windows repaint and may refresh texts they compose themselves.
    virtual void OnLanguageChanged();

    void Notify(TNotifyUI& msg) override;
    QWidget* CreateControl(const QString& tag) override;

protected:
    virtual void InitWindow() {}
    // Called once the window is closed and its modal run (if any) has ended.
    virtual void OnFinalMessage() {}

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

    CPaintManagerUI m_pm;
    QSize m_designSize;
    int m_captionHeight = 0;

private:
    bool inCaption(const QPoint& pos) const;

    QEventLoop* m_loop = nullptr;
    int m_result = 0;
    bool m_dragging = false;
    QPoint m_dragOffset;
};
