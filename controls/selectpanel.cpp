#include "controls/selectpanel.h"

#include <QBackingStore>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QSet>
#include <QWindow>
#include <cstring>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <QVBoxLayout>

#include "controls/devicekeybutton.h"
#include "platform/sharedmemory.h"
#include "ui/imagedraw.h"
#include "ui/notify.h"
#include "ui/paintmanager.h"
#include "ui/resourcemanager.h"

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

void blendLightRow(QRgb* out, const QRgb* kept, const uchar* share, int width, quint32 colour)
{
    // out = kept + colour * share / 255 per channel (rounded down); kept has room for it.
    const uint red = colour & 0xFF, green = (colour >> 8) & 0xFF, blue = (colour >> 16) & 0xFF;
    int x = 0;
#if defined(__SSE2__)
    // Four pixels at a time: each share byte spread over its pixel's channels in 16-bit lanes,
    // multiplied by the colour and divided by 255 as (v + 1 + (v >> 8)) >> 8, exact for v <= 255 * 255.
    const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi16(1);
    const __m128i tint =
        _mm_set_epi16(0, short(red), short(green), short(blue), 0, short(red), short(green), short(blue));
    for (; x + 4 <= width; x += 4) {
        quint32 four;
        std::memcpy(&four, share + x, 4);
        __m128i spread = _mm_cvtsi32_si128(int(four));
        spread = _mm_unpacklo_epi8(spread, spread);
        spread = _mm_unpacklo_epi16(spread, spread);
        __m128i low = _mm_mullo_epi16(_mm_unpacklo_epi8(spread, zero), tint);
        __m128i high = _mm_mullo_epi16(_mm_unpackhi_epi8(spread, zero), tint);
        low = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(low, _mm_srli_epi16(low, 8)), one), 8);
        high = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(high, _mm_srli_epi16(high, 8)), one), 8);
        const __m128i base = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kept + x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_adds_epu8(base, _mm_packus_epi16(low, high)));
    }
#endif
    for (; x < width; ++x) {
        const uint s = share[x];
        out[x] = kept[x] + ((red * s / 255) << 16 | (green * s / 255) << 8 | (blue * s / 255));
    }
}

void lightShareTable(QRgb* table, quint32 colour)
{
    const uint red = colour & 0xFF, green = (colour >> 8) & 0xFF, blue = (colour >> 16) & 0xFF;
    for (uint s = 0; s < 256; ++s) table[s] = (red * s / 255) << 16 | (green * s / 255) << 8 | (blue * s / 255);
}

void addLightRow(QRgb* out, const QRgb* kept, const QRgb* light, int width)
{
    int x = 0;
#if defined(__SSE2__)
    for (; x + 4 <= width; x += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                         _mm_add_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(kept + x)),
                                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(light + x))));
#endif
    for (; x < width; ++x) out[x] = kept[x] + light[x];
}

void dimKeyRow(QRgb* out, const QRgb* key, const uchar* share, int width)
{
    int x = 0;
#if defined(__SSE2__)
    // The factor (255 - share) spread over each pixel's channels in 16-bit lanes; the product
    // is divided by 255 as (v + 1 + (v >> 8)) >> 8, exact for v <= 255 * 255.
    const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi16(1), full = _mm_set1_epi8(char(0xFF));
    const __m128i opaque = _mm_set1_epi32(int(0xFF000000u));
    for (; x + 4 <= width; x += 4) {
        quint32 four;
        std::memcpy(&four, share + x, 4);
        __m128i rest = _mm_sub_epi8(full, _mm_cvtsi32_si128(int(four)));
        rest = _mm_unpacklo_epi8(rest, rest);
        rest = _mm_unpacklo_epi16(rest, rest);
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(key + x));
        __m128i low = _mm_mullo_epi16(_mm_unpacklo_epi8(pixels, zero), _mm_unpacklo_epi8(rest, zero));
        __m128i high = _mm_mullo_epi16(_mm_unpackhi_epi8(pixels, zero), _mm_unpackhi_epi8(rest, zero));
        low = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(low, _mm_srli_epi16(low, 8)), one), 8);
        high = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(high, _mm_srli_epi16(high, 8)), one), 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_or_si128(_mm_packus_epi16(low, high), opaque));
    }
#endif
    for (; x < width; ++x) {
        const uint rest = 255 - uint(share[x]);
        const QRgb u = key[x];
        out[x] = 0xFF000000u | (uint(qRed(u)) * rest / 255) << 16 | (uint(qGreen(u)) * rest / 255) << 8 |
                 (uint(qBlue(u)) * rest / 255);
    }
}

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
        key->noteChanged();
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
        case QEvent::ChildPolished:
            // A key shown for the first time (built after the panel showed, or shown again).
            // Without a stop yet (keys being built and shown one by one), once they all are.
            if (auto* key = qobject_cast<CDeviceKeyButtonUI*>(static_cast<QChildEvent*>(event)->child())) {
                if (m_focusStop)
                    key->setFocusPolicy(key == m_focusStop ? Qt::TabFocus : Qt::NoFocus);
                else if (!std::exchange(m_arrangeQueued, true))
                    QMetaObject::invokeMethod(
                        this,
                        [this] {
                            m_arrangeQueued = false;
                            arrangeKeyFocus();
                        },
                        Qt::QueuedConnection);
            }
            break;
        case QEvent::LayoutRequest:
            // A key's text or size hint changed (a key drawn by the panel cannot repaint itself).
            for (DrawnKey& drawn : m_drawn) drawn.faceStale = true;
            if (!m_drawn.empty()) update();
            break;
        case QEvent::Show:
            arrangeKeyFocus();
            forgetBackdrop();
            break;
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

bool CSelectPanelUI::takesFocus(const CDeviceKeyButtonUI* key)
{
    // A light lying on a key, or one that lets clicks through, is part of the picture, not a key.
    // Keys built while the panel shows are not shown yet: only a key hidden on purpose is left out.
    const bool hidden = key && key->isHidden() && key->testAttribute(Qt::WA_WState_ExplicitShowHide);
    return key && !hidden && key->isEnabled() && !key->drawsOnlyLight() &&
           !key->testAttribute(Qt::WA_TransparentForMouseEvents);
}

QList<QAbstractButton*> CSelectPanelUI::pictureKeys() const
{
    QList<QAbstractButton*> keys;
    for (QObject* child : children()) {
        auto* key = qobject_cast<CDeviceKeyButtonUI*>(child);
        if (takesFocus(key)) keys.append(key);
    }
    return keys;
}

QAbstractButton* CSelectPanelUI::focusStop() const
{
    return m_focusStop;
}

void CSelectPanelUI::setFocusStop(QAbstractButton* button)
{
    auto* key = qobject_cast<CDeviceKeyButtonUI*>(button);
    if (!key || key->parentWidget() != this || !takesFocus(key) || key == m_focusStop) return;
    if (m_focusStop) m_focusStop->setFocusPolicy(Qt::NoFocus);
    m_focusStop = key;
    key->setFocusPolicy(Qt::TabFocus);
    placeInTabChain(key);
}

void CSelectPanelUI::placeInTabChain(QWidget* key)
{
    // Keys built after the window (the deferred pictures) lie at the end of its Tab chain: the
    // stop goes right after the panel, where the picture is. Qt orders only widgets that take
    // the focus, so the panel does for this moment.
    const Qt::FocusPolicy own = focusPolicy();
    setFocusPolicy(Qt::TabFocus);
    QWidget::setTabOrder(this, key);
    setFocusPolicy(own);
}

void CSelectPanelUI::arrangeKeyFocus()
{
    if (!takesFocus(m_focusStop) || m_focusStop->parentWidget() != this) {
        m_focusStop = nullptr;
        for (QObject* child : children())
            if (auto* key = qobject_cast<CDeviceKeyButtonUI*>(child); takesFocus(key)) {
                m_focusStop = key;
                break;
            }
    }
    for (QObject* child : children())
        if (auto* key = qobject_cast<CDeviceKeyButtonUI*>(child))
            key->setFocusPolicy(key == m_focusStop ? Qt::TabFocus : Qt::NoFocus);
    if (m_focusStop) placeInTabChain(m_focusStop);
}

void CSelectPanelUI::pairLightsAgain()
{
    m_pairLights = true;
    update();
}

void CSelectPanelUI::keyChanged(CDeviceKeyButtonUI* key)
{
    const int slot = key ? key->m_panelSlot : -1;
    if (slot < 0 || size_t(slot) >= m_drawn.size() || m_drawn[size_t(slot)].key != key) return;
    m_drawn[size_t(slot)].faceStale = true;
    update(m_drawn[size_t(slot)].rect);
}

void CSelectPanelUI::drawKeysFromPicture()
{
    m_redoDrawnKeys = false;
    std::vector<DrawnKey> next;
    QSet<CDeviceKeyButtonUI*> taken;
    for (QObject* child : m_lightsMove ? children() : QObjectList()) {
        auto* key = qobject_cast<CDeviceKeyButtonUI*>(child);
        if (!key || key->isHidden()) continue;
        // A key without a light of its own under a plain light image, or a plain light on its own,
        // lying inside the panel; anything else keeps painting itself.
        const bool alone = key->isLightOverlay() && !key->drawingKey();
        const CDeviceKeyButtonUI* light = alone ? key : key->drawnOverlay();
        if (!light || (!alone && !key->m_lightImage.isEmpty()) || light->m_lightImage.contains(QLatin1Char('=')) ||
            key->geometry().isEmpty() || !rect().contains(key->geometry()))
            continue;
        // A light on its own lies above what it overlaps; drawn by the panel it would lie beneath.
        if (alone && overlapsOtherChild(key)) continue;
        DrawnKey drawn;
        drawn.key = key;
        drawn.overlay = light;
        drawn.rect = key->geometry();
        next.push_back(std::move(drawn));
        taken.insert(key);
    }
    for (DrawnKey& drawn : m_drawn)
        if (drawn.key && !taken.contains(drawn.key)) {
            drawn.key->m_panelSlot = -1;
            drawn.key->setUpdatesEnabled(true);
        }
    m_drawn = std::move(next);
    m_selfPainted.clear();
    for (QObject* child : children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        auto* key = qobject_cast<CDeviceKeyButtonUI*>(child);
        const bool drawn = key && (taken.contains(key) || (key->drawingKey() && taken.contains(key->drawingKey())));
        if (widget && !drawn) m_selfPainted.emplace_back(widget);
    }
    m_rowKeys.assign(m_drawn.empty() ? 0 : size_t(height()), {});
    for (size_t i = 0; i < m_drawn.size(); ++i) {
        m_drawn[i].key->m_panelSlot = int(i);
        m_drawn[i].key->setUpdatesEnabled(false);
        for (int y = m_drawn[i].rect.top(); y <= m_drawn[i].rect.bottom(); ++y) m_rowKeys[size_t(y)].push_back(int(i));
    }
    m_kept = m_drawn.empty() ? QImage() : m_backdrop.convertToFormat(QImage::Format_RGB32);
    m_picture = QImage();
}

void CSelectPanelUI::stopDrawingKeys()
{
    for (DrawnKey& drawn : m_drawn)
        if (drawn.key) {
            drawn.key->m_panelSlot = -1;
            drawn.key->setUpdatesEnabled(true);  // repaints it
        }
    m_drawn.clear();
    m_rowKeys.clear();
    m_selfPainted.clear();
    m_kept = QImage();
    m_picture = QImage();
    m_redoDrawnKeys = true;
}

void CSelectPanelUI::refreshDrawnKey(DrawnKey& drawn)
{
    // Called for every key of a frame: the key widget is only looked at when its look changed.
    if (drawn.faceStale) {
        CDeviceKeyButtonUI* key = drawn.key;
        if (!key || (key != drawn.overlay && key->drawnOverlay() != drawn.overlay))
            return;  // sorted out at the next paint
        drawn.faceStale = false;
        const QImage& face = key->face();
        if (drawn.under.isNull() || face.cacheKey() != drawn.faceKey) {
            drawn.faceKey = face.cacheKey();
            drawn.under = m_backdrop.copy(drawn.rect).convertToFormat(QImage::Format_RGB32);
            QPainter under(&drawn.under);
            under.drawImage(QPoint(0, 0), face);
            drawn.keptLevel = -1;
            drawn.shown = ~0ull;
        }
    }
    const CDeviceKeyButtonUI* light = drawn.overlay;
    if (!light) return;
    const int level = light->m_lightLevel;
    const bool on = light->m_lit && level > 0 && !light->m_lightImage.isEmpty();
    const quint64 shown = on ? quint64(light->m_lightColour) | quint64(level) << 24 : 1ull << 40;
    if (shown == drawn.shown) return;
    drawn.shown = shown;
    const QRect& r = drawn.rect;
    if (on && drawn.mask < 0) {
        const QString id = QStringLiteral("%1|%2x%3").arg(light->m_lightImage).arg(r.width()).arg(r.height());
        auto known = m_maskIndex.constFind(id);
        if (known == m_maskIndex.constEnd()) {
            m_masks.push_back(uiRenderImage(CResourceManager::GetInstance().ResolveImage(light->m_lightImage), r.size())
                                  .convertToFormat(QImage::Format_Alpha8));
            known = m_maskIndex.insert(id, int(m_masks.size() - 1));
        }
        drawn.mask = known.value();
    }
    // Rows are reached through plain pointers: scanLine() checks for sharing on every call.
    uchar* kept = m_kept.bits() + r.y() * m_kept.bytesPerLine() + 4 * r.x();
    const qsizetype keptStride = m_kept.bytesPerLine();
    if (!on || m_masks[size_t(drawn.mask)].size() != r.size()) {
        drawn.light = QImage();
        drawn.share = QImage();
        if (drawn.keptLevel != 0) {
            drawn.keptLevel = 0;
            for (int y = 0; y < r.height(); ++y)
                std::memcpy(kept + y * keptStride, drawn.under.constScanLine(y), size_t(4 * r.width()));
        }
        return;
    }
    // The light over the key: light * share + key * (1 - share), where share is the light
    // image's alpha at the light's level. Keys of one size share the share, and keys lit alike
    // (most effects light many keys in one colour) share the light's part of each pixel; what
    // is left per key is the key dimmed by the share, kept while the level stays, and one add
    // per pixel when the picture is put together. Both parts round down, so no channel
    // overflows into the next.
    const quint64 shareId = quint64(drawn.mask) << 8 | quint64(level);
    auto share = m_shares.constFind(shareId);
    if (share == m_shares.constEnd()) {
        if (m_shares.size() >= kMaxKeptShares) m_shares.clear();  // a breathing effect walks all levels
        const QImage& mask = m_masks[size_t(drawn.mask)];
        QImage made(r.size(), QImage::Format_Alpha8);
        for (int y = 0; y < r.height(); ++y) {
            const uchar* in = mask.constScanLine(y);
            uchar* out = made.scanLine(y);
            for (int x = 0; x < r.width(); ++x) out[x] = uchar((uint(in[x]) * uint(level) + 127) / 255);
        }
        share = m_shares.insert(shareId, made);
    }
    if (drawn.keptLevel != level) {
        drawn.keptLevel = level;
        for (int y = 0; y < r.height(); ++y)
            dimKeyRow(reinterpret_cast<QRgb*>(kept + y * keptStride),
                      reinterpret_cast<const QRgb*>(drawn.under.constScanLine(y)), share->constScanLine(y), r.width());
    }
    const quint64 lightId = shareId << 24 | quint64(light->m_lightColour & 0xFFFFFF);
    auto lit = m_lights.constFind(lightId);
    if (lit == m_lights.constEnd() && !std::exchange(m_lightAsked[lightId], true)) {
        // A light asked for once in a paint is blended as the picture is put together; only a
        // light that several keys show (most effects light many keys alike) is kept.
        drawn.light = QImage();
        drawn.share = share.value();
        drawn.colour = light->m_lightColour & 0xFFFFFF;
        return;
    }
    drawn.share = QImage();
    if (lit == m_lights.constEnd()) {
        if (m_lights.size() >= kMaxKeptLights) m_lights.clear();
        if (m_tableColour != (light->m_lightColour & 0xFFFFFF)) {
            m_tableColour = light->m_lightColour & 0xFFFFFF;
            lightShareTable(m_lightTable.data(), m_tableColour);
        }
        QImage made(r.size(), QImage::Format_RGB32);
        for (int y = 0; y < r.height(); ++y) {
            const uchar* shares = share->constScanLine(y);
            auto* out = reinterpret_cast<QRgb*>(made.scanLine(y));
            for (int x = 0; x < r.width(); ++x) out[x] = m_lightTable[shares[x]];
        }
        lit = m_lights.insert(lightId, made);
    }
    drawn.light = lit.value();  // shared, so it outlives the cache being cleared
}

void CSelectPanelUI::composePicture(uchar* out, qsizetype stride, const QRegion& region) const
{
    // Row by row, so each row is copied and lit while it is in the cache.
    const uchar* kept = m_kept.constBits();
    const qsizetype keptStride = m_kept.bytesPerLine();
    for (const QRect& part : region) {
        const QRect rr = part & m_kept.rect();
        if (rr.isEmpty()) continue;
        const int left = rr.left(), right = rr.right() + 1;
        for (int y = rr.top(); y <= rr.bottom(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(out + y * stride);
            std::memcpy(row + left, kept + y * keptStride + 4 * left, size_t(4 * rr.width()));
            if (size_t(y) >= m_rowKeys.size()) continue;
            for (int index : m_rowKeys[size_t(y)]) {
                const DrawnKey& drawn = m_drawn[size_t(index)];
                if (drawn.light.isNull() && drawn.share.isNull()) continue;
                const int from = std::max(left, drawn.rect.left()), to = std::min(right, drawn.rect.right() + 1);
                if (from >= to) continue;
                lightKeyRow(row + from, row + from, drawn, y - drawn.rect.top(), from - drawn.rect.left(), to - from);
            }
        }
    }
}

void CSelectPanelUI::lightKeyRow(QRgb* out, const QRgb* kept, const DrawnKey& drawn, int line, int skip, int width)
{
    if (!drawn.light.isNull())
        addLightRow(out, kept, reinterpret_cast<const QRgb*>(drawn.light.constScanLine(line)) + skip, width);
    else if (!drawn.share.isNull())
        blendLightRow(out, kept, drawn.share.constScanLine(line) + skip, width, drawn.colour);
    else if (out != kept)
        std::memcpy(out, kept, size_t(4 * width));
}

bool CSelectPanelUI::coveredWithin(const QRect& area) const
{
    for (const QPointer<QWidget>& child : m_selfPainted) {
        if (!child || !child->isVisible() || !child->updatesEnabled() || child->isWindow()) continue;
        const QRect over = child->geometry() & area;
        if (over.isEmpty()) continue;
        for (const DrawnKey& drawn : m_drawn)
            if (drawn.rect.intersects(over)) return true;
    }
    // Up to the window: what lies later among a widget's siblings is stacked above it. A native
    // window on the way shows the store through its own window, not the top one's.
    QRect inParent = area;
    for (const QWidget* w = this; !w->isWindow(); w = w->parentWidget()) {
        const QWidget* parent = w->parentWidget();
        if (!parent || w->internalWinId()) return true;
        inParent.translate(w->pos());
        if (!parent->rect().contains(inParent)) return true;
        const QObjectList& siblings = parent->children();
        for (qsizetype i = siblings.indexOf(const_cast<QWidget*>(w)) + 1; i > 0 && i < siblings.size(); ++i) {
            const auto* sibling = qobject_cast<const QWidget*>(siblings[i]);
            if (sibling && !sibling->isWindow() && sibling->isVisible() && sibling->geometry().intersects(inParent))
                return true;
        }
    }
    return false;
}

bool CSelectPanelUI::storeShowsWrites(const QImage& store)
{
    if (s_directPresent == DirectPresent::Always) return true;
    // The X11 store in memory shared with the display server shows its pixels as they are when
    // flushed. Any other store may need the paint's start to take them: the X11 store without
    // shared memory sends only what was painted, Wayland's swaps buffers.
    if (store.constBits() != m_storeBits) {
        m_storeBits = store.constBits();
        m_storeShowsWrites =
            QGuiApplication::platformName() == QLatin1String("xcb") && isSharedMapping(store.constBits());
    }
    return m_storeShowsWrites;
}

bool CSelectPanelUI::overlapsOtherChild(const QWidget* w) const
{
    for (QObject* child : children()) {
        const auto* other = qobject_cast<const QWidget*>(child);
        if (other && other != w && !other->isHidden() && !other->isWindow() &&
            other->geometry().intersects(w->geometry()))
            return true;
    }
    return false;
}

bool CSelectPanelUI::drawsLightOf(const QWidget* w) const
{
    return drawsLightOf(qobject_cast<const CDeviceKeyButtonUI*>(w));
}

bool CSelectPanelUI::drawsLightOf(const CDeviceKeyButtonUI* button) const
{
    if (!button || button->parentWidget() != this) return false;
    const CDeviceKeyButtonUI* key = button->drawingKey() ? button->drawingKey() : button;
    const int slot = key->m_panelSlot;
    return slot >= 0 && size_t(slot) < m_drawn.size() && m_drawn[size_t(slot)].overlay == button;
}

bool CSelectPanelUI::presentLights(const QRect& changed)
{
    if (m_backdrop.isNull() || !m_lightsMove || m_redoDrawnKeys || m_pairLights || m_drawn.empty() || m_dragging ||
        !isVisible() || !updatesEnabled())
        return false;
    QWidget* top = window();
    QWindow* handle = top->windowHandle();
    if (!handle || !handle->isExposed() || handle->surfaceType() != QSurface::RasterSurface) return false;
    const QRect inWindow(mapTo(top, QPoint(0, 0)), size());
    if (inWindow != m_backdropAt || top->size() != m_windowSize) return false;
    QBackingStore* store = backingStore();
    auto* image = store ? dynamic_cast<QImage*>(store->paintDevice()) : nullptr;
    if (!image || image->devicePixelRatio() != 1.0 || !image->rect().contains(inWindow) ||
        (image->format() != QImage::Format_RGB32 && image->format() != QImage::Format_ARGB32_Premultiplied) ||
        !storeShowsWrites(*image))
        return false;
    const QRect area = changed & rect();
    if (area.isEmpty()) return true;
    if (coveredWithin(area)) return false;

    // Only the drawn keys' own rectangles are written: everything else in the store is as the
    // last paint left it.
    m_lightAsked.clear();
    for (DrawnKey& drawn : m_drawn)
        if (area.intersects(drawn.rect)) refreshDrawnKey(drawn);
    const qsizetype stride = image->bytesPerLine(), keptStride = m_kept.bytesPerLine();
    uchar* origin = const_cast<uchar*>(image->constBits()) + inWindow.y() * stride + 4 * inWindow.x();
    for (const DrawnKey& drawn : m_drawn) {
        const QRect part = drawn.rect & area;
        if (part.isEmpty()) continue;
        // Rows through plain pointers, key by key (a frame writes ~6000 rows).
        const uchar* kept = m_kept.constBits() + part.y() * keptStride + 4 * part.x();
        uchar* out = origin + part.y() * stride + 4 * part.x();
        const int line = part.y() - drawn.rect.y(), skip = part.x() - drawn.rect.x(), width = part.width();
        const QImage& with = drawn.light.isNull() ? drawn.share : drawn.light;
        const qsizetype withStride = with.bytesPerLine();
        const uchar* from = with.isNull() ? nullptr : with.constBits() + line * withStride;
        for (int y = 0; y < part.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(out + y * stride);
            const auto* keptRow = reinterpret_cast<const QRgb*>(kept + y * keptStride);
            if (!drawn.light.isNull())
                addLightRow(row, keptRow, reinterpret_cast<const QRgb*>(from + y * withStride) + skip, width);
            else if (from)
                blendLightRow(row, keptRow, from + y * withStride + skip, width, drawn.colour);
            else
                std::memcpy(row, keptRow, size_t(4 * width));
        }
    }
    store->flush(QRegion(area.translated(inWindow.topLeft())), handle);
    return true;
}

void CSelectPanelUI::forgetBackdrop()
{
    stopDrawingKeys();
    m_backdrop = QImage();
    if (testAttribute(Qt::WA_OpaquePaintEvent)) {
        setAttribute(Qt::WA_OpaquePaintEvent, false);
        update();
    }
}

QImage* CSelectPanelUI::directStore(QPainter& p, const QRect& inWindow) const
{
    // Only the plain case: the painter draws into the window's backing store image, one pixel per
    // pixel, offset by the panel's place in the window and nothing else.
    QBackingStore* store = backingStore();
    auto* image = store ? dynamic_cast<QImage*>(store->paintDevice()) : nullptr;
    if (!image || !p.paintEngine() || p.paintEngine()->paintDevice() != image || image->devicePixelRatio() != 1.0)
        return nullptr;
    if (image->format() != QImage::Format_RGB32 && image->format() != QImage::Format_ARGB32_Premultiplied)
        return nullptr;
    if (!image->rect().contains(inWindow) ||
        p.deviceTransform() != QTransform::fromTranslate(inWindow.x(), inWindow.y()))
        return nullptr;
    return image;
}

void CSelectPanelUI::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    if (m_pairLights) {
        m_pairLights = false;
        m_redoDrawnKeys = true;
        CDeviceKeyButtonUI::pairLightOverlays(this);
    }
    QPainter p(this);
    const QRect inWindow(mapTo(window(), QPoint(0, 0)), size());
    if (!m_backdrop.isNull()) {
        if (inWindow != m_backdropAt || window()->size() != m_windowSize) {
            // Moved within the window with the page around it: take the backdrop afresh.
            p.drawImage(QPoint(0, 0), m_backdrop);
            forgetBackdrop();
        } else {
            if (std::exchange(m_lightsChanged, false) && !m_lightsMove &&
                ++m_paintsWithLightChanges >= kMovingAfterPaints) {
                m_lightsMove = true;
                m_redoDrawnKeys = true;
            }
            if (m_redoDrawnKeys) drawKeysFromPicture();
            m_lightAsked.clear();
            const QRegion& region = event->region();
            for (DrawnKey& drawn : m_drawn)
                if (region.intersects(drawn.rect)) refreshDrawnKey(drawn);
            if (m_drawn.empty()) {
                // Without keys of its own to draw the panel shows the backdrop as it is.
                for (const QRect& r : region) {
                    const QRect part = r & m_backdrop.rect();
                    if (!part.isEmpty()) p.drawImage(part.topLeft(), m_backdrop, part);
                }
            } else if (QImage* store = directStore(p, inWindow)) {
                // Painting on screen: the picture goes straight into the backing store, within
                // what this paint may cover. The store's own pixels are written in place (no
                // detach: they are the window system's buffer).
                QRegion allowed = region & rect();
                const QRegion system = p.paintEngine()->systemClip();
                if (!system.isEmpty()) allowed &= system.translated(-inWindow.topLeft());
                uchar* origin =
                    const_cast<uchar*>(store->constBits()) + inWindow.y() * store->bytesPerLine() + 4 * inWindow.x();
                composePicture(origin, store->bytesPerLine(), allowed);
            } else {
                if (m_picture.size() != m_kept.size()) m_picture = QImage(m_kept.size(), QImage::Format_RGB32);
                composePicture(m_picture.bits(), m_picture.bytesPerLine(), region & rect());
                for (const QRect& r : region) {
                    const QRect part = r & m_picture.rect();
                    if (!part.isEmpty()) p.drawImage(part.topLeft(), m_picture, part);
                }
            }
        }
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
