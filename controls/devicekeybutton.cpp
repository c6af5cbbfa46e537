#include "controls/devicekeybutton.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>

#include "ui/imagedraw.h"
#include "ui/paintmanager.h"
#include "ui/resourcemanager.h"

namespace {
// Fill behind the state image while it is placed inside the key.
constexpr quint32 kFillPushed = 0xFF570101;
constexpr quint32 kFillHot = 0xFF012035;
constexpr quint32 kFillNormal = 0xFF171923;

QColor fromBgr(quint32 c)
{
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}
}  // namespace

CDeviceKeyButtonUI::CDeviceKeyButtonUI(QWidget* parent) : QPushButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover, true);
}

void CDeviceKeyButtonUI::setLight(quint32 colour, int level, bool lit)
{
    m_lightColour = colour & 0xFFFFFF;
    m_lightLevel = std::clamp(level, 0, 255);
    m_lit = lit;
}

void CDeviceKeyButtonUI::setDefaultMark(int value)
{
    if (value == m_defaultMark) return;
    m_defaultMark = value;
    update();
}

void CDeviceKeyButtonUI::setKeyStateTwo(int value)
{
    if (value == m_keyStateTwo) return;
    m_keyStateTwo = value;
    update();
}

void CDeviceKeyButtonUI::setKeyStateThree(int value)
{
    if (value == m_keyStateThree) return;
    m_keyStateThree = value;
    update();
}

void CDeviceKeyButtonUI::setImageRect(int left, int top, int right, int bottom)
{
    if (right - left <= 0 || bottom - top <= 0) {
        m_imagePlacement.clear();
        m_imageRect = QRect();
        return;
    }
    if (m_transparentColour != 0)
        m_imageRect = QRect(left, top, right - left, bottom - top);
    else
        m_imagePlacement = QStringLiteral("dest='%1,%2,%3,%4'").arg(left).arg(top).arg(right).arg(bottom);
}

void CDeviceKeyButtonUI::setImageRect(const QRect& r)
{
    setImageRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
}

QString CDeviceKeyButtonUI::stateImage(const QString& which) const
{
    const QString w = which.toLower();
    if (w == "normalimage") return m_normalImage;
    if (w == "hotimage") return m_hotImage;
    if (w == "pushedimage") return m_pushedImage;
    if (w == "disabledimage") return m_disabledImage;
    return {};
}

void CDeviceKeyButtonUI::setStateImage(const QString& which, const QString& description)
{
    setUiAttribute(which.toLower(), description);
    update();
}

bool CDeviceKeyButtonUI::setUiAttribute(const QString& name, const QString& value)
{
    if (name == "class") {
        // Style-sheet classes select the look, but the key draws all of itself: a styled
        // background under the key image would only cost time on every preview frame.
        setProperty("class", value);
        return true;
    }
    if (name == "lightimage")
        m_lightImage = value;
    else if (name == "keysetimage")
        m_keySetImage = value;
    else if (name == "keyunsetimage")
        m_keyUnsetImage = value;
    else if (name == "normalimage")
        m_normalImage = value;
    else if (name == "hotimage")
        m_hotImage = value;
    else if (name == "pushedimage")
        m_pushedImage = value;
    else if (name == "disabledimage")
        m_disabledImage = value;
    else
        return false;
    return true;
}

QString CDeviceKeyButtonUI::currentStateImage(QColor& fill) const
{
    if (isDown()) {
        fill = QColor::fromRgba(kFillPushed);
        return m_pushedImage;
    }
    if (underMouse()) {
        fill = QColor::fromRgba(kFillHot);
        return m_hotImage;
    }
    fill = QColor::fromRgba(kFillNormal);
    return m_normalImage;
}

void CDeviceKeyButtonUI::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QRect all = rect();
    const bool placed = m_imageRect.width() >= 1 || !m_imagePlacement.isEmpty();
    if (!isEnabled()) {
        if (!m_disabledImage.isEmpty())
            uiDrawImage(p, all, m_disabledImage);
        else
            uiDrawImage(p, all, m_normalImage, UiImageDraw{QColor(), 110});
    } else if (!placed) {
        // As a plain button: a state without its own image shows the normal one.
        QColor fill;
        const QString image = currentStateImage(fill);
        uiDrawImage(p, all, image.isEmpty() ? m_normalImage : image);
    } else {
        QColor fill;
        const QString image = currentStateImage(fill);
        if (!image.isEmpty()) {
            p.fillRect(all, fill);
            if (m_transparentColour == 0) {
                uiDrawImage(p, all, image + QLatin1Char(' ') + m_imagePlacement);
            } else {
                // Render into the image rectangle's size, then copy it without its one-pixel frame,
                // keying out the transparent colour.
                QImage buffer(m_imageRect.size(), QImage::Format_ARGB32);
                buffer.fill(Qt::transparent);
                {
                    QPainter bp(&buffer);
                    uiDrawImage(bp, buffer.rect(), image);
                }
                const QRgb key = fromBgr(m_transparentColour).rgb() & 0xFFFFFF;
                for (int y = 0; y < buffer.height(); ++y) {
                    auto* line = reinterpret_cast<QRgb*>(buffer.scanLine(y));
                    for (int x = 0; x < buffer.width(); ++x)
                        if ((line[x] & 0xFFFFFF) == key) line[x] = 0;
                }
                QRect dest;
                if (m_lit && height() > 100) {
                    dest = QRect(m_imageRect.left(), 30, m_imageRect.width(), height() - 60);
                } else {
                    if (m_centred) {
                        const int top = (height() - 57) / 2;
                        m_imageRect.setTop(top);
                        m_imageRect.setHeight(57);
                    }
                    dest = m_imageRect;
                }
                const QRect source(1, 1, std::max(0, buffer.width() - 2), std::max(0, buffer.height() - 2));
                if (!source.isEmpty()) p.drawImage(dest, buffer, source);
            }
        }
    }
    if (m_lit && !m_lightImage.isEmpty())
        uiDrawImage(p, all, m_lightImage, UiImageDraw{fromBgr(m_lightColour), m_lightLevel});
    if (m_defaultMark == 0 && !m_keySetImage.isEmpty()) uiDrawImage(p, all, m_keySetImage);
    if (!text().isEmpty()) {
        // The label is laid out once and redrawn as is on every preview frame.
        if (m_labelText != text() || m_labelFont != font()) {
            m_labelText = text();
            m_labelFont = font();
            m_label.setText(m_labelText);
            m_label.setTextFormat(Qt::PlainText);
            m_label.prepare(QTransform(), m_labelFont);
        }
        const QSizeF size = m_label.size();
        p.setPen(palette().color(QPalette::ButtonText));
        p.setFont(m_labelFont);
        p.drawStaticText(QPointF((all.width() - size.width()) / 2.0, (all.height() - size.height()) / 2.0), m_label);
    }
    if (m_selected) {
        // The keys chosen by the rubber band carry a thin accent frame.
        QPen pen(QColor(0x3D, 0xD6, 0xC4), 1.5);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(all).adjusted(1, 1, -1, -1), 3, 3);
    }
}

void CDeviceKeyButtonUI::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (isEnabled() && rect().contains(event->position().toPoint())) {
        setDown(true);
        if (CPaintManagerUI* pm = CPaintManagerUI::ManagerOf(this)) pm->SendNotify(this, QStringLiteral("dbclick"));
        update();
        return;
    }
    QPushButton::mouseDoubleClickEvent(event);
}
