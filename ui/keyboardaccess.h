#pragma once
// Keyboard use of the skinned window, for the whole application:
//  - the control that holds the keyboard focus gets a visible ring (the skin's own painting of
//    buttons shows no focus), whenever the focus came from the keyboard;
//  - Enter and Return press the focused button, like Space (Qt does that only in dialogs).
// Arrows move between the options of one group (the device list) through Qt's own rule for
// grouped buttons. Installed once, after the QApplication exists.
#include <QPointer>
#include <QWidget>

class CFocusRing : public QWidget {
    Q_OBJECT
public:
    explicit CFocusRing(QWidget* parent = nullptr);
    // Puts the ring around `target` (nullptr hides it) and follows its moves and resizes.
    void track(QWidget* target);
    QWidget* target() const { return m_target; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    QPointer<QWidget> m_target;
};

class CKeyboardAccess : public QObject {
    Q_OBJECT
public:
    // Installs the filter on the application; later calls return the same object.
    static CKeyboardAccess* install();
    // The ring currently shown (or hidden) around the focus.
    CFocusRing* ring() const { return m_ring; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit CKeyboardAccess(QObject* parent);
    void focusChanged(QWidget* now, Qt::FocusReason reason);
    QPointer<CFocusRing> m_ring;
};
