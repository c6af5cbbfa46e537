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

namespace {
constexpr int kRingGap = 3;  // pixels between the control and the ring
const QColor kRingColour(0x3D, 0xD6, 0xC4);

// Text fields show their focus by their border and caret.
bool showsOwnFocus(const QWidget* w)
{
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
           qobject_cast<const QPlainTextEdit*>(w);
}
}  // namespace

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
    if (m_target) m_target->removeEventFilter(this);
    m_target = target;
    if (!target || !target->parentWidget()) {
        hide();
        return;
    }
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
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
}

CKeyboardAccess::CKeyboardAccess(QObject* parent) : QObject(parent) {}

CKeyboardAccess* CKeyboardAccess::install()
{
    static QPointer<CKeyboardAccess> instance;
    if (!instance && qApp) {
        instance = new CKeyboardAccess(qApp);
        qApp->installEventFilter(instance);
    }
    return instance;
}

void CKeyboardAccess::focusChanged(QWidget* now, Qt::FocusReason reason)
{
    const bool fromKeyboard = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                              reason == Qt::ShortcutFocusReason || reason == Qt::OtherFocusReason;
    const bool keep = reason == Qt::ActiveWindowFocusReason && m_ring && m_ring->isVisible();
    if (!now || showsOwnFocus(now) || !(fromKeyboard || keep) || qobject_cast<CFocusRing*>(now)) {
        if (m_ring) m_ring->track(nullptr);
        return;
    }
    if (!m_ring) m_ring = new CFocusRing(now->parentWidget());
    m_ring->track(now);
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
            if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) break;
            if (key->modifiers() & ~Qt::KeypadModifier) break;
            auto* button = qobject_cast<QAbstractButton*>(watched);
            if (!button || button != QApplication::focusWidget() || !button->isEnabled()) break;
            // Buttons of a dialog with a default button keep Qt's own handling.
            if (auto* push = qobject_cast<QPushButton*>(button); push && (push->autoDefault() || push->isDefault()))
                break;
            button->animateClick();
            return true;
        }
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}
