#include "controls/selectpanel.h"

#include <QBackingStore>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QVBoxLayout>

#include "controls/devicekeybutton.h"
#include "ui/notify.h"
#include "ui/paintmanager.h"

namespace {
// Whether two rectangles share at least one pixel (an empty rectangle shares none). QRect's own
// test treats a rectangle of zero height but some width as a line that can intersect.
bool overlaps(const QRect& a, const QRect& b)
{
    const int left = std::max(a.x(), b.x()), right = std::min(a.x() + a.width(), b.x() + b.width());
    const int top = std::max(a.y(), b.y()), bottom = std::min(a.y() + a.height(), b.y() + b.height());
    return left < right && top < bottom;
}
}  // namespace

CSelectPanelUI::CSelectPanelUI(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void CSelectPanelUI::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    if (event->button() != Qt::LeftButton || !isEnabled()) return;
    m_pressed = true;
    m_anchor = event->position().toPoint();
    m_current = m_anchor;
}

void CSelectPanelUI::mouseMoveEvent(QMouseEvent* event)
{
    QWidget::mouseMoveEvent(event);
    if (m_pressed) m_dragging = true;
    if (!m_dragging) return;
    m_current = event->position().toPoint();
    const int left = std::min(m_anchor.x(), m_current.x()), right = std::max(m_anchor.x(), m_current.x());
    const int top = std::min(m_anchor.y(), m_current.y()), bottom = std::max(m_anchor.y(), m_current.y());
    m_selection = QRect(left, top, right - left, bottom - top);
    update();
}

void CSelectPanelUI::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton) return;
    m_pressed = false;
    if (!m_dragging) return;
    m_dragging = false;
    m_anchor = m_current;
    // Only the panel's own keys; a band of zero width or height, or one that merely touches a key's
    // edge, selects nothing.
    for (QObject* child : children()) {
        auto* key = qobject_cast<CDeviceKeyButtonUI*>(child);
        if (!key) continue;
        key->setSelected(overlaps(m_selection, key->geometry()) ? 1 : 0);
        key->update();
    }
    update();
    if (CPaintManagerUI* pm = CPaintManagerUI::ManagerOf(this)) pm->SendNotify(this, UiNotify::kClickSelectEnd);
}

bool CSelectPanelUI::event(QEvent* event)
{
    switch (event->type()) {
        case QEvent::ChildAdded:
        case QEvent::ChildRemoved:
            m_pairLights = true;
            break;
        case QEvent::Show:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::ParentChange:
        case QEvent::PaletteChange:
        case QEvent::StyleChange:
        case QEvent::ScreenChangeInternal:
            forgetBackdrop();
            break;
        default:
            break;
    }
    return QWidget::event(event);
}

void CSelectPanelUI::forgetBackdrop()
{
    m_backdrop = QImage();
    if (testAttribute(Qt::WA_OpaquePaintEvent)) {
        setAttribute(Qt::WA_OpaquePaintEvent, false);
        update();
    }
}

void CSelectPanelUI::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    if (m_pairLights) {
        m_pairLights = false;
        CDeviceKeyButtonUI::pairLightOverlays(this);
    }
    QPainter p(this);
    const QRect inWindow(mapTo(window(), QPoint(0, 0)), size());
    if (!m_backdrop.isNull()) {
        p.drawImage(QPoint(0, 0), m_backdrop);
        // Moved within the window with the page around it: take the backdrop afresh.
        if (inWindow != m_backdropAt || window()->size() != m_windowSize) forgetBackdrop();
    } else if (QBackingStore* store = backingStore()) {
        // When painting on screen, the widgets behind have just painted the panel's area: keep
        // what they drew (only when all of it was repainted, at a device pixel ratio of 1).
        auto* image = dynamic_cast<QImage*>(store->paintDevice());
        const QRect& inStore = inWindow;
        if (image && p.paintEngine() && p.paintEngine()->paintDevice() == image && image->devicePixelRatio() == 1.0 &&
            event->region().contains(rect()) && image->rect().contains(inStore)) {
            m_backdrop = image->copy(inStore);
            m_backdropAt = inWindow;
            m_windowSize = window()->size();
            setAttribute(Qt::WA_OpaquePaintEvent, true);
        }
    }
    if (!m_dragging || m_selection.isEmpty()) return;
    // A translucent band while dragging, so the user sees what will be chosen.
    p.setPen(QPen(QColor(0x3D, 0xD6, 0xC4, 220), 1, Qt::DashLine));
    p.setBrush(QColor(0x3D, 0xD6, 0xC4, 40));
    p.drawRect(m_selection.adjusted(0, 0, -1, -1));
}
