#pragma once
// Keyboard use of the skinned window, for the whole application:
//  - the control that holds the keyboard focus gets a visible ring (the skin's own painting of
//    buttons shows no focus), whenever the focus came from the keyboard;
//  - Enter and Return press the focused button, like Space (Qt does that only in dialogs).
// Arrows move between the options of one group (the device list) through Qt's own rule for
// grouped buttons, and between the keys of a key picture by where they lie. Installed once, after
// the QApplication exists.
#include <QList>
#include <QPointer>
#include <QRect>
#include <QWidget>

class QAbstractButton;

// A picture of freely placed keys (a device picture) is one stop of the Tab chain: only its
// current key takes the focus from Tab (the picture keeps the others out of the chain), the arrows
// move to the nearest key in their direction, Enter and Space press the focused key. Its keys draw
// their focus mark themselves (no ring is laid over the picture).
class IKeyPicture {
public:
    // The keys a user can move to: shown, enabled and pressable (not a light lying on a key).
    virtual QList<QAbstractButton*> pictureKeys() const = 0;
    // `key` is the picture's stop of the Tab chain from now on.
    virtual void setFocusStop(QAbstractButton* key) = 0;

protected:
    ~IKeyPicture() = default;
};

// Of `keys`, the index of the one an arrow (Qt::Key_Left/Right/Up/Down) leads to from `from`: the
// nearest whose centre lies beyond from's centre in that direction, a key of the same row (or
// column) before one beside it, which must lie within 45 degrees of the arrow; -1 when there is
// none.
int nearestKeyInDirection(const QRect& from, const QList<QRect>& keys, int arrow);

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
    // An arrow pressed on a key of a picture: the focus goes to the nearest key that way.
    bool moveInPicture(QAbstractButton* key, int arrow);
    QPointer<CFocusRing> m_ring;
};
