/*
 * Turns points of a colour field into colours and lets the user pick one by mouse or arrow keys.
 * Both inputs go through pick(), which sets the marker and the colour together; notifyChanged()
 * follows once the choice ends. The marker is kept as a share of the size, so it holds its place
 * when the widget is resized, while the field itself is painted from an image rebuilt for the new
 * size.
 */
#include "controls/colorpalette.h"

#include <QColor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "ui/notify.h"
#include "ui/paintmanager.h"

CColorPaletteUI::CColorPaletteUI(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::CrossCursor);
    // Puts the marker on the default colour: pure red lies at the left edge, halfway down.
    setColour(m_colour);
}

quint32 CColorPaletteUI::colourAt(double x, double y, int w, int h)
{
    // Both divisors below, w - 1 and half, would be zero for a side of one pixel.
    if (w <= 1 || h <= 1) return 0xFF000000u;
    // Stops at 359 degrees, since 360 would be the red of the left edge again.
    const double hue = std::clamp(x / (w - 1), 0.0, 1.0) * 359.0;
    const double half = (h - 1) / 2.0;
    double sat = 1.0, val = 1.0;
    // With h = 101, half is 50: y = 25 gives saturation 0.5 at full value, y = 75 full saturation
    // at value 0.5.
    if (y <= half)
        sat = std::clamp(y / half, 0.0, 1.0);
    else
        val = std::clamp(1.0 - (y - half) / half, 0.0, 1.0);
    const QColor c = QColor::fromHsvF(float(hue / 360.0), float(sat), float(val));
    return 0xFF000000u | (quint32(c.red()) << 16) | (quint32(c.green()) << 8) | quint32(c.blue());
}

// The exact RGB is kept even where the palette lacks it, as with greys; only the marker is
// approximate.
void CColorPaletteUI::setColour(quint32 argb)
{
    m_colour = 0xFF000000u | (argb & 0xFFFFFFu);
    const QColor c(int((argb >> 16) & 0xFF), int((argb >> 8) & 0xFF), int(argb & 0xFF));
    // Qt reports a hue of -1 for greys, which have none; they go to the left edge.
    const double hue = c.hsvHueF() < 0 ? 0.0 : c.hsvHueF();
    const double sat = c.hsvSaturationF(), val = c.valueF();
    // Pale colours lie in the upper half, dark ones in the lower.
    const double y = sat < 0.999 ? sat * 0.5 : 0.5 + (1.0 - val) * 0.5;
    m_at = QPointF(hue, y);
    update();
}

void CColorPaletteUI::resizeEvent(QResizeEvent*)
{
    m_image = QImage();
}

void CColorPaletteUI::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int w = width(), h = height();
    if (m_image.size() != QSize(w, h) && w > 0 && h > 0) {
        m_image = QImage(w, h, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y) {
            auto* line = reinterpret_cast<QRgb*>(m_image.scanLine(y));
            for (int x = 0; x < w; ++x) line[x] = QRgb(colourAt(x, y, w, h));
        }
    }
    p.drawImage(0, 0, m_image);
    const QPointF at(m_at.x() * (w - 1), m_at.y() * (h - 1));
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 2));
    p.drawEllipse(at, 5, 5);
    p.setPen(QPen(Qt::black, 1));
    p.drawEllipse(at, 6.5, 6.5);
    if (hasFocus()) {
        p.setPen(QPen(palette().highlight().color(), 1, Qt::DotLine));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void CColorPaletteUI::pick(const QPointF& pos)
{
    // At least 2, so that the divisions by w - 1 and h - 1 hold and colourAt() doesn't fall back
    // to black.
    const int w = std::max(2, width()), h = std::max(2, height());
    // A drag may leave the widget; the choice then follows along the nearest edge.
    const double x = std::clamp(pos.x(), 0.0, double(w - 1)), y = std::clamp(pos.y(), 0.0, double(h - 1));
    m_at = QPointF(x / (w - 1), y / (h - 1));
    m_colour = colourAt(x, y, w, h);
    update();
}

void CColorPaletteUI::notifyChanged()
{
    if (CPaintManagerUI* pm = CPaintManagerUI::ManagerOf(this)) pm->SendNotify(this, UiNotify::kColorChanged);
}

void CColorPaletteUI::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !isEnabled()) return;
    m_dragging = true;
    pick(event->position());
}

void CColorPaletteUI::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging) pick(event->position());
}

void CColorPaletteUI::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_dragging || event->button() != Qt::LeftButton) return;
    m_dragging = false;
    pick(event->position());
    notifyChanged();
}

void CColorPaletteUI::keyPressEvent(QKeyEvent* event)
{
    // 36 presses cross the palette from edge to edge.
    const double step = 1.0 / 36;
    QPointF at = m_at;
    switch (event->key()) {
        case Qt::Key_Left:
            at.rx() -= step;
            break;
        case Qt::Key_Right:
            at.rx() += step;
            break;
        case Qt::Key_Up:
            at.ry() -= step;
            break;
        case Qt::Key_Down:
            at.ry() += step;
            break;
        default:
            QWidget::keyPressEvent(event);
            return;
    }
    at = QPointF(std::clamp(at.x(), 0.0, 1.0), std::clamp(at.y(), 0.0, 1.0));
    // pick() takes pixels and divides by the same width and height less one, so fractional
    // positions survive and steps aren't lost on a small palette.
    pick(QPointF(at.x() * (std::max(2, width()) - 1), at.y() * (std::max(2, height()) - 1)));
    notifyChanged();
}
