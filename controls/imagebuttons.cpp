/*
 * Paints a picture over ordinary push buttons and reports hover to the paint manager that holds
 * them. The plain variant draws its description as given and keeps a hot flag. The select variant
 * keeps a window into its picture: a left press starts a drag, mouse moves shift the window, and
 * rebuildDrawn turns the window into the description text that paintEvent draws. Dragging and
 * resizing work only while m_imageSize is valid, so setHandImage must have found a picture first.
 */
#include "controls/imagebuttons.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

#include "ui/imagedraw.h"
#include "ui/paintmanager.h"
#include "ui/resourcemanager.h"

namespace {
// A widget for which no paint manager is found sends nothing.
void notify(QWidget* w, const QString& type)
{
    if (CPaintManagerUI* pm = CPaintManagerUI::ManagerOf(w)) pm->SendNotify(w, type);
}
}  // namespace

// ---------------------------------------------------------------------------------------------
CHandImgButtonUI::CHandImgButtonUI(QWidget* parent) : QPushButton(parent)
{
    setAttribute(Qt::WA_Hover, true);
}

void CHandImgButtonUI::setHandImage(const QString& description)
{
    m_handImage = description;
    update();
}

bool CHandImgButtonUI::setUiAttribute(const QString& name, const QString& value)
{
    if (name == "handimage")
        m_handImage = value;
    else if (name == "deletenormalimage")
        m_deleteNormalImage = value;
    else if (name == "deletehotimage")
        m_deleteHotImage = value;
    else
        return false;
    return true;
}

void CHandImgButtonUI::paintEvent(QPaintEvent* event)
{
    // The base paints first and finishes with its own painter; only then is a second one opened on
    // the widget, which puts the picture on top of the button.
    QPushButton::paintEvent(event);
    if (m_handImage.isEmpty()) return;
    QPainter p(this);
    uiDrawImage(p, rect(), m_handImage);
}

void CHandImgButtonUI::enterEvent(QEnterEvent* event)
{
    QPushButton::enterEvent(event);
    if (!isEnabled()) return;
    // The flag changes before the notification goes out, so a receiver that asks isHot() gets the
    // new state.
    m_hot = true;
    update();
    notify(this, UiNotify::kMouseEnter);
}

void CHandImgButtonUI::leaveEvent(QEvent* event)
{
    QPushButton::leaveEvent(event);
    if (!isEnabled()) return;
    m_hot = false;
    update();
    notify(this, UiNotify::kMouseLeave);
}

// ---------------------------------------------------------------------------------------------
CHandImgSelectButtonUI::CHandImgSelectButtonUI(QWidget* parent) : QPushButton(parent)
{
    setAttribute(Qt::WA_Hover, true);
}

bool CHandImgSelectButtonUI::setUiAttribute(const QString& name, const QString& value)
{
    if (name != "handimage") return false;  // "cursor" and the rest are the button's
    setHandImage(value);
    return true;
}

void CHandImgSelectButtonUI::setHandImage(const QString& description)
{
    m_handImage = description;
    const QString path = CResourceManager::GetInstance().ResolveImage(description);
    m_imageSize = uiImageSize(path);
    if (!m_imageSize.isValid()) {
        // Without a picture there is no window to show.
        m_imageSize = QSize();
        m_source = QRect();
        m_drawn.clear();
        update();
        return;
    }
    // A new picture puts the window back at the top-left corner with the control's present size;
    // resizeEvent follows later size changes.
    m_source = QRect(0, 0, width(), height());
    rebuildDrawn();
}

// Chooses the description to draw. A picture larger than the control in either direction is cut to
// the window: a 100 by 80 control with its window at 20,0 yields source='20,0,120,80'. Right and
// bottom are summed from corner and size because QRect::right() is one less than that sum. A
// picture that fits keeps its own description.
void CHandImgSelectButtonUI::rebuildDrawn()
{
    if (!m_imageSize.isValid()) {
        m_drawn.clear();
        return;
    }
    if (m_imageSize.width() > width() || m_imageSize.height() > height()) {
        // When the description yields no file value, the whole text is taken as the file.
        const QString file = CResourceManager::ImageDescriptionValue(m_handImage, QStringLiteral("file"));
        m_drawn = QStringLiteral("file='%1' source='%2,%3,%4,%5'")
                      .arg(file.isEmpty() ? m_handImage : file)
                      .arg(m_source.left())
                      .arg(m_source.top())
                      .arg(m_source.left() + m_source.width())
                      .arg(m_source.top() + m_source.height());
    } else {
        m_drawn = m_handImage;
    }
    update();
}

void CHandImgSelectButtonUI::dragTo(const QPoint& point)
{
    if (!m_dragging || !m_imageSize.isValid()) return;
    int left = m_source.left(), top = m_source.top();
    int right = left + m_source.width(), bottom = top + m_source.height();
    // Moves one axis of the window against the mouse, so the picture follows the pointer. Both
    // ends shift by the same amount, which keeps the window's size. With lo 30 and hi 130, a delta
    // of 10 gives 20 and 120, while a delta of 50 stops at the near edge with 0 and 100.
    auto step = [](int& lo, int& hi, int delta, int limit) {
        if (delta < 0) {
            // The mouse went back by d: reveal more of the far side until the window's edge reaches it.
            const int d = -delta;
            if (hi < limit) {
                lo += d;
                hi += d;
            }
        } else if (delta > 0 && lo > 0) {
            if (delta >= lo) {
                hi -= lo;
                lo = 0;
            } else {
                lo -= delta;
                hi -= delta;
            }
        }
    };
    step(left, right, point.x() - m_last.x(), m_imageSize.width());
    step(top, bottom, point.y() - m_last.y(), m_imageSize.height());
    m_source = QRect(left, top, right - left, bottom - top);
    // Stored even when the window did not move, so mouse travel past the near edge is not saved up
    // and turning back takes effect at once.
    m_last = point;
    rebuildDrawn();
}

void CHandImgSelectButtonUI::paintEvent(QPaintEvent* event)
{
    QPushButton::paintEvent(event);
    if (m_drawn.isEmpty()) return;
    QPainter p(this);
    uiDrawImage(p, rect(), m_drawn);
}

void CHandImgSelectButtonUI::mousePressEvent(QMouseEvent* event)
{
    QPushButton::mousePressEvent(event);
    if (event->button() == Qt::LeftButton && isEnabled() && rect().contains(event->position().toPoint())) {
        m_last = event->position().toPoint();
        m_dragging = true;
    }
}

void CHandImgSelectButtonUI::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt reports the second press of a quick pair as a double click, so a drag has to be able to
    // start from here too.
    QPushButton::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton && isEnabled() && rect().contains(event->position().toPoint())) {
        setDown(true);
        m_last = event->position().toPoint();
        m_dragging = true;
    }
}

void CHandImgSelectButtonUI::mouseMoveEvent(QMouseEvent* event)
{
    QPushButton::mouseMoveEvent(event);
    if (m_dragging) dragTo(event->position().toPoint());
}

void CHandImgSelectButtonUI::mouseReleaseEvent(QMouseEvent* event)
{
    // The base runs first, so a handler of clicked() still finds isDragging() true.
    QPushButton::mouseReleaseEvent(event);
    m_dragging = false;
}

void CHandImgSelectButtonUI::enterEvent(QEnterEvent* event)
{
    QPushButton::enterEvent(event);
    if (isEnabled()) notify(this, UiNotify::kMouseEnter);
}

void CHandImgSelectButtonUI::leaveEvent(QEvent* event)
{
    QPushButton::leaveEvent(event);
    if (isEnabled()) notify(this, UiNotify::kMouseLeave);
}

void CHandImgSelectButtonUI::resizeEvent(QResizeEvent* event)
{
    QPushButton::resizeEvent(event);
    // The window keeps the control's size.
    if (m_imageSize.isValid() && m_source.size() != size()) {
        m_source.setSize(size());
        rebuildDrawn();
    }
}
