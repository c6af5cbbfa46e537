/*
 * Follows keyboard focus through one event filter on the application. A FocusIn goes to
 * focusChanged, which moves a single ring widget to the focused control or hides it; a KeyPress on
 * the focused button either moves within a key picture or clicks the button. The ring is a sibling
 * laid over its target and watches it with a filter of its own, so it stays in place when the
 * target moves, resizes, shows or hides.
 */
#include "ui/keyboardaccess.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <cstdlib>
#include <tuple>

namespace {
constexpr int kRingGap = 3;  // pixels between the control and the ring
const QColor kRingColour(0x3D, 0xD6, 0xC4);

IKeyPicture* pictureOf(const QWidget* key)
{
    // Only the direct parent is asked, so the keys must be immediate children of the picture.
    // IKeyPicture is no QObject, which rules out qobject_cast.
    return key ? dynamic_cast<IKeyPicture*>(key->parentWidget()) : nullptr;
}

// Text fields show their focus by their border and caret, the keys of a picture by a mark of
// their own.
bool showsOwnFocus(const QWidget* w)
{
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
           qobject_cast<const QPlainTextEdit*>(w) || pictureOf(w);
}

bool isArrow(int key)
{
    return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
}
}  // namespace

int nearestKeyInDirection(const QRect& from, const QList<QRect>& keys, int arrow)
{
    if (!isArrow(arrow)) return -1;
    const bool horizontal = arrow == Qt::Key_Left || arrow == Qt::Key_Right;
    const int sign = arrow == Qt::Key_Right || arrow == Qt::Key_Down ? 1 : -1;
    // Centres and distances doubled, so that odd sizes need no rounding.
    auto along = [&](const QRect& r) { return horizontal ? 2 * r.x() + r.width() : 2 * r.y() + r.height(); };
    auto across = [&](const QRect& r) { return horizontal ? 2 * r.y() + r.height() : 2 * r.x() + r.width(); };
    auto low = [&](const QRect& r) { return horizontal ? r.y() : r.x(); };
    auto high = [&](const QRect& r) { return horizontal ? r.y() + r.height() : r.x() + r.width(); };
    int best = -1;
    std::tuple<bool, qint64, qint64> bestScore;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const QRect& key = keys[i];
        const qint64 ahead = qint64(sign) * (along(key) - along(from));
        // This also drops the starting key itself, whose distance is 0, so callers may pass the
        // full list.
        if (ahead <= 0 || key.isEmpty()) continue;
        // Keys sharing part of the row (column) come first, then keys beside it within 45 degrees
        // of the arrow; among them the one nearest that way, a key beside the row counting its
        // distance from the row twice; then the one most in line.
        const int overlap = std::min(high(key), high(from)) - std::max(low(key), low(from));
        const qint64 gap = 2 * std::max(0, -overlap), aside = std::llabs(across(key) - across(from));
        if (overlap <= 0 && aside > ahead) continue;  // beside the row and outside the arrow's sweep
        // Tuples compare left to right and false sorts before true. From (0,0) 20 x 20 with Right,
        // a key at (30,0) of that size scores (false, 60, 0) and one at (24,22) scores (true, 48 +
        // 8, 44); the first wins although 56 is less than 60. On equal scores the earlier key
        // stays.
        const std::tuple<bool, qint64, qint64> score{overlap <= 0, ahead + 2 * gap, aside};
        if (best < 0 || score < bestScore) {
            best = int(i);
            bestScore = score;
        }
    }
    return best;
}

CFocusRing::CFocusRing(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("keyboard_focus_ring"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
}

void CFocusRing::track(QWidget* target)
{
    // The old target must lose the filter first, or its moves would still arrive here. m_target is
    // null by itself if that widget was deleted.
    if (m_target) m_target->removeEventFilter(this);
    m_target = target;
    if (!target || !target->parentWidget()) {
        hide();
        return;
    }
    // The ring has to share the target's parent, because place() uses the target's geometry in
    // parent coordinates. setParent hides a widget; place() shows it again.
    if (parentWidget() != target->parentWidget()) setParent(target->parentWidget());
    target->installEventFilter(this);
    place();
}

void CFocusRing::place()
{
    if (!m_target || !m_target->isVisible()) {
        hide();
        return;
    }
    // A 100 x 30 control at (10,10) gets a ring widget of 106 x 36 at (7,7).
    setGeometry(m_target->geometry().adjusted(-kRingGap, -kRingGap, kRingGap, kRingGap));
    show();
    raise();
    update();
}

bool CFocusRing::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_target) {
        switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::Hide:
                place();
                break;
            default:
                break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CFocusRing::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kRingColour, 2));
    p.setBrush(Qt::NoBrush);
    // Inset by half the 2-pixel pen, so the stroke is not cut at the widget's edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
}

CKeyboardAccess::CKeyboardAccess(QObject* parent) : QObject(parent) {}

CKeyboardAccess* CKeyboardAccess::install()
{
    static QPointer<CKeyboardAccess> instance;
    // Before the application object exists this returns null and a later call can still install.
    // The QPointer clears when the application deletes its child.
    if (!instance && qApp) {
        instance = new CKeyboardAccess(qApp);
        qApp->installEventFilter(instance);
    }
    return instance;
}

void CKeyboardAccess::focusChanged(QWidget* now, Qt::FocusReason reason)
{
    // setFocus() without an argument uses OtherFocusReason, so focus set by the program shows the
    // ring as well; a mouse click hides it.
    const bool fromKeyboard = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                              reason == Qt::ShortcutFocusReason || reason == Qt::OtherFocusReason;
    // Coming back to the window restores focus with this reason; the ring stays only if it was
    // showing before.
    const bool keep = reason == Qt::ActiveWindowFocusReason && m_ring && m_ring->isVisible();
    if (!now || showsOwnFocus(now) || !(fromKeyboard || keep) || qobject_cast<CFocusRing*>(now)) {
        if (m_ring) m_ring->track(nullptr);
        return;
    }
    // The ring dies with its parent when that is deleted, which clears m_ring, so a new one may be
    // needed here.
    if (!m_ring) m_ring = new CFocusRing(now->parentWidget());
    m_ring->track(now);
}

bool CKeyboardAccess::moveInPicture(QAbstractButton* key, int arrow)
{
    IKeyPicture* picture = pictureOf(key);
    if (!picture) return false;
    const QList<QAbstractButton*> keys = picture->pictureKeys();
    QList<QRect> places;
    places.reserve(keys.size());
    for (const QAbstractButton* k : keys) places.append(k->geometry());
    // At the picture's edge the focus stays where it is.
    const int next = nearestKeyInDirection(key->geometry(), places, arrow);
    if (next >= 0) {
        picture->setFocusStop(keys[next]);
        keys[next]->setFocus(Qt::OtherFocusReason);
    }
    // True even when no key lies that way, so the arrow is consumed and Qt's own handling cannot
    // move the focus out of the picture.
    return true;
}

bool CKeyboardAccess::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
        case QEvent::FocusIn: {
            auto* w = qobject_cast<QWidget*>(watched);
            if (w && w == QApplication::focusWidget()) focusChanged(w, static_cast<QFocusEvent*>(event)->reason());
            break;
        }
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            // Any other modifier leaves the key to Qt. The keypad flag is let through because the
            // keypad's Enter carries it.
            if (key->modifiers() & ~Qt::KeypadModifier) break;
            auto* button = qobject_cast<QAbstractButton*>(watched);
            if (!button || button != QApplication::focusWidget()) break;
            if (isArrow(key->key()) && moveInPicture(button, key->key())) return true;
            if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) break;
            if (!button->isEnabled()) break;
            // Buttons of a dialog with a default button keep Qt's own handling.
            if (auto* push = qobject_cast<QPushButton*>(button); push && (push->autoDefault() || push->isDefault()))
                break;
            // animateClick shows the button pressed and emits clicked after a short delay, so the
            // click's handlers run after this filter has returned.
            button->animateClick();
            return true;
        }
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}
