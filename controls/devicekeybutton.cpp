#include "controls/devicekeybutton.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QStyleOptionButton>
#include <QTextOption>
#include <algorithm>

#include "controls/selectpanel.h"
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

CDeviceKeyButtonUI::~CDeviceKeyButtonUI()
{
    unpair();
}

void CDeviceKeyButtonUI::setLight(quint32 colour, int level, bool lit)
{
    m_lightColour = colour & 0xFFFFFF;
    m_lightLevel = std::clamp(level, 0, 255);
    m_lit = lit;
}

void CDeviceKeyButtonUI::repaintLight()
{
    if (m_drawnBy)
        m_drawnBy->noteLightChanged();
    else
        noteLightChanged();
}

void CDeviceKeyButtonUI::noteChanged()
{
    if (auto* panel = m_panelSlot >= 0 ? qobject_cast<CSelectPanelUI*>(parentWidget()) : nullptr)
        panel->keyChanged(this);
    else
        update();
}

void CDeviceKeyButtonUI::noteLightChanged()
{
    auto* panel = qobject_cast<CSelectPanelUI*>(parentWidget());
    if (panel && m_panelSlot >= 0) {
        panel->update(geometry());
        return;
    }
    if (panel) panel->lightsChanged();
    update();
}

bool CDeviceKeyButtonUI::isLightOverlay() const
{
    // Only the light, drawn over the whole button: nothing of a key of its own.
    return !m_lightImage.isEmpty() && !m_lightImage.contains(QLatin1Char('=')) && m_normalImage.isEmpty() &&
           m_keySetImage.isEmpty() && text().isEmpty();
}

void CDeviceKeyButtonUI::pairLightOverlays(QWidget* panel)
{
    if (!panel) return;
    CDeviceKeyButtonUI* previous = nullptr;
    for (QObject* child : panel->children()) {
        if (!child->isWidgetType()) continue;
        auto* key = qobject_cast<CDeviceKeyButtonUI*>(child);
        // The overlay must follow its key directly: nothing may lie between the two.
        if (key && previous && !key->m_drawnBy && !previous->m_overlay && !previous->m_drawnBy &&
            key->isLightOverlay() && !previous->isLightOverlay() && key->geometry() == previous->geometry() &&
            !key->isHidden() && !previous->isHidden()) {
            previous->m_overlay = key;
            key->m_drawnBy = previous;
            key->setUpdatesEnabled(false);
            previous->update();
        }
        previous = key;
    }
}

void CDeviceKeyButtonUI::unpair()
{
    // Whatever ends a pair may allow another (or the same again): the panel looks at its next paint.
    if (auto* panel = qobject_cast<CSelectPanelUI*>(parentWidget())) panel->pairLightsAgain();
    if (CDeviceKeyButtonUI* overlay = m_overlay) {
        m_overlay = nullptr;
        overlay->m_drawnBy = nullptr;
        overlay->setUpdatesEnabled(true);  // paints itself again
        update();
    }
    if (CDeviceKeyButtonUI* key = m_drawnBy) {
        m_drawnBy = nullptr;
        key->m_overlay = nullptr;
        key->update();
        setUpdatesEnabled(true);
    }
}

bool CDeviceKeyButtonUI::event(QEvent* event)
{
    switch (event->type()) {
        // The pair holds only while both lie on the same spot and show; the panel pairs them
        // again when it next paints.
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::ParentChange:
            unpair();
            break;
        default:
            break;
    }
    // A key that takes the focus (arrows, Tab) is its picture's stop of the Tab chain.
    if (event->type() == QEvent::FocusIn)
        if (auto* panel = qobject_cast<CSelectPanelUI*>(parentWidget())) panel->setFocusStop(this);
    const bool handled = QPushButton::event(event);
    if (m_panelSlot >= 0) {
        // Drawn by the panel, the key's own repaints go nowhere: whatever may change its look has
        // the panel look at it again.
        switch (event->type()) {
            case QEvent::HoverEnter:
            case QEvent::HoverLeave:
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::MouseMove:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::FocusIn:
            case QEvent::FocusOut:
            case QEvent::EnabledChange:
            case QEvent::FontChange:
            case QEvent::PaletteChange:
            case QEvent::StyleChange:
            case QEvent::LanguageChange:
                noteChanged();
                break;
            default:
                break;
        }
    }
    return handled;
}

void CDeviceKeyButtonUI::tintLight(quint32 colour, int level)
{
    // The image's shape filled with the light colour at the light's level, into a buffer kept
    // from frame to frame. Premultiplied, every channel scales with the mask's alpha: one table
    // per colour maps each alpha to its pixel.
    if (m_tinted.size() != m_lightMask.size())
        m_tinted = QImage(m_lightMask.size(), QImage::Format_ARGB32_Premultiplied);
    const uint red = colour & 0xFF, green = (colour >> 8) & 0xFF, blue = (colour >> 16) & 0xFF, strength = uint(level);
    QRgb byAlpha[256];
    for (uint alpha = 0; alpha < 256; ++alpha) {
        const uint a = alpha * strength;  // 0 .. 255 * 255
        byAlpha[alpha] = qRgba(int((red * a + 32512) / 65025), int((green * a + 32512) / 65025),
                               int((blue * a + 32512) / 65025), int((a + 127) / 255));
    }
    const int width = m_lightMask.width(), height = m_lightMask.height();
    for (int y = 0; y < height; ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(m_lightMask.constScanLine(y));
        auto* out = reinterpret_cast<QRgb*>(m_tinted.scanLine(y));
        for (int x = 0; x < width; ++x) out[x] = byAlpha[qAlpha(in[x])];
    }
}

void CDeviceKeyButtonUI::drawLight(QPainter& p, const QRect& area, const CDeviceKeyButtonUI& source)
{
    if (!source.m_lit || source.m_lightImage.isEmpty() || source.m_lightLevel <= 0 || area.isEmpty()) return;
    if (source.m_lightImage.contains(QLatin1Char('='))) {
        // A placed or faded image: the general drawing.
        uiDrawImage(p, area, source.m_lightImage, UiImageDraw{fromBgr(source.m_lightColour), source.m_lightLevel});
        return;
    }
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QSize pixels = (QSizeF(area.size()) * dpr).toSize();
    if (m_lightMaskOf != source.m_lightImage || m_lightMaskSize != pixels) {
        m_lightMaskOf = source.m_lightImage;
        m_lightMaskSize = pixels;
        m_lightMask = uiRenderImage(CResourceManager::GetInstance().ResolveImage(source.m_lightImage), pixels)
                          .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        m_tinted = QImage();
    }
    if (m_lightMask.isNull()) return;
    const quint32 tint = source.m_lightColour | quint32(source.m_lightLevel) << 24;
    if (m_tinted.isNull() || m_tint != tint) {
        m_tint = tint;
        tintLight(source.m_lightColour, source.m_lightLevel);
    }
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.drawImage(QRectF(area), m_tinted, QRectF(m_tinted.rect()));
    p.restore();
}

void CDeviceKeyButtonUI::setDefaultMark(int value)
{
    if (value == m_defaultMark) return;
    m_defaultMark = value;
    noteChanged();
}

void CDeviceKeyButtonUI::setKeyStateTwo(int value)
{
    if (value == m_keyStateTwo) return;
    m_keyStateTwo = value;
    noteChanged();
}

void CDeviceKeyButtonUI::setKeyStateThree(int value)
{
    if (value == m_keyStateThree) return;
    m_keyStateThree = value;
    noteChanged();
}

void CDeviceKeyButtonUI::setImageRect(int left, int top, int right, int bottom)
{
    ++m_faceGeneration;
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
    noteChanged();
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
    ++m_faceGeneration;
    unpair();  // what it shows decides whether it pairs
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

// A label wider than its key ("Num Enter", the media keys) is broken at its spaces when the key
// has room for the lines, else drawn smaller (down to two thirds), and elided only past that.
void CDeviceKeyButtonUI::layoutLabel(const QSize& room)
{
    m_labelText = text();
    m_labelFont = font();
    m_labelRoom = room;
    const qreal width = std::max(1, room.width() - 2), height = std::max(1, room.height() - 2);
    QString shown = m_labelText;
    QFont f = m_labelFont;
    qreal textWidth = -1;  // one line
    const qreal base = f.pixelSize() > 0 ? f.pixelSize() : f.pointSizeF();
    auto setSize = [&f](qreal size) {
        if (f.pixelSize() > 0)
            f.setPixelSize(std::max(1, int(size)));
        else
            f.setPointSizeF(std::max<qreal>(1, size));
    };
    auto fits = [&](const QFont& font) {
        const QFontMetricsF m(font);
        if (m.horizontalAdvance(shown) <= width) {
            textWidth = -1;
            return true;
        }
        // Broken at its spaces and after a slash ("Play/Pause"): every piece must fit the width
        // and the lines the height.
        QString breakable = shown;
        breakable.replace(QLatin1Char('/'), QStringLiteral("/\u200B"));
        const QStringList words = breakable.split(QRegularExpression(QStringLiteral("[ \u200B]")), Qt::SkipEmptyParts);
        if (words.size() < 2) return false;
        for (const QString& w : words)
            if (m.horizontalAdvance(w) > width) return false;
        if (m.lineSpacing() * words.size() > height) return false;
        shown = breakable;
        textWidth = width;
        return true;
    };
    bool done = fits(f);
    for (qreal size = base - 1; !done && size >= base * 2 / 3; size -= 1) {
        setSize(size);
        done = fits(f);
    }
    if (!done) {
        setSize(std::max<qreal>(1, base * 2 / 3));
        shown = QFontMetrics(f).elidedText(m_labelText, Qt::ElideRight, int(width));
        textWidth = -1;
    }
    m_labelDrawFont = f;
    m_label.setText(shown);
    m_label.setTextFormat(Qt::PlainText);
    m_label.setTextWidth(textWidth);
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WordWrap);
    m_label.setTextOption(option);
    m_label.prepare(QTransform(), m_labelDrawFont);
}

void CDeviceKeyButtonUI::paintEvent(QPaintEvent*)
{
    if (m_drawnBy) return;  // the key under this light draws it
    QPainter p(this);
    if (!m_lightImage.isEmpty()) {
        paintKey(p);  // its own light lies between the key image and the marks
        if (m_overlay) drawLight(p, rect(), *m_overlay);
        return;
    }
    p.drawImage(QPoint(0, 0), face());
    if (m_overlay) drawLight(p, rect(), *m_overlay);
}

const QImage& CDeviceKeyButtonUI::face()
{
    // The key itself changes seldom; the light over it on every preview frame. The key is drawn
    // once into an image kept until something it shows changes.
    const qreal dpr = devicePixelRatioF();
    const FaceState now{isEnabled(),
                        isDown(),
                        underMouse(),
                        m_lit,
                        hasFocus(),
                        m_defaultMark,
                        m_selected,
                        m_faceGeneration,
                        size(),
                        dpr,
                        text(),
                        font(),
                        palette().color(QPalette::ButtonText).rgba()};
    if (m_face.isNull() || !(now == m_faceState)) {
        m_faceState = now;
        m_face = QImage((QSizeF(size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        m_face.setDevicePixelRatio(dpr);
        m_face.fill(Qt::transparent);
        QPainter fp(&m_face);
        paintKey(fp, false);
    }
    return m_face;
}

void CDeviceKeyButtonUI::paintKey(QPainter& p, bool ownLight)
{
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
    if (ownLight) drawLight(p, all, *this);
    if (m_defaultMark == 0 && !m_keySetImage.isEmpty()) uiDrawImage(p, all, m_keySetImage);
    if (!text().isEmpty()) {
        // The label is laid out once and redrawn as is on every preview frame.
        if (m_labelText != text() || m_labelFont != font() || m_labelRoom != all.size()) layoutLabel(all.size());
        const QSizeF size = m_label.size();
        p.setPen(palette().color(QPalette::ButtonText));
        p.setFont(m_labelDrawFont);
        p.drawStaticText(QPointF((all.width() - size.width()) / 2.0, (all.height() - size.height()) / 2.0), m_label);
    }
    if (m_selected) {
        // The keys chosen by the rubber band carry a thin accent frame.
        QPen pen(QColor(0x3D, 0xD6, 0xC4), 1.5);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(all).adjusted(1, 1, -1, -1), 3, 3);
    }
    if (hasFocus()) {
        // The keyboard's focus (keys take it only from the keyboard): a light frame with a dark
        // edge inside, seen over any key image and any light. Part of the key's face, so the
        // panel drawing the key keeps it in its picture.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(0x10, 0x14, 0x18), 1));
        p.drawRoundedRect(QRectF(all).adjusted(3.5, 3.5, -3.5, -3.5), 3, 3);
        p.setPen(QPen(QColor(0xFF, 0xFF, 0xFF), 2));
        p.drawRoundedRect(QRectF(all).adjusted(2, 2, -2, -2), 4, 4);
    }
}

void CDeviceKeyButtonUI::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (isEnabled() && rect().contains(event->position().toPoint())) {
        setDown(true);
        if (CPaintManagerUI* pm = CPaintManagerUI::ManagerOf(this)) pm->SendNotify(this, QStringLiteral("dbclick"));
        noteChanged();
        return;
    }
    QPushButton::mouseDoubleClickEvent(event);
}
