/*
 * Turns an image description into pixels on a painter. uiDrawImage resolves the path, reads the
 * optional dest, source and fade values, asks uiRenderImage for a picture of the wanted size,
 * tints it if asked and draws it. Natural sizes and rendered pictures stay in static caches keyed
 * by path, or by path and size; the file is not looked at again on a hit, so a changed file keeps
 * its old picture until its entry is dropped. The caches have no lock, so calls must stay on one
 * thread.
 */
#include "ui/imagedraw.h"

#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

#include "ui/dialogbuilder.h"
#include "ui/resourcemanager.h"

namespace {
bool isSvg(const QString& path)
{
    return path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive);
}

bool parseRect(const QString& text, QRect& out)
{
    int v[4];
    if (!uiParseInts(text, 4, v)) return false;
    // Right and bottom are exclusive in the text but inclusive in this QRect constructor, hence
    // the -1: "10,20,110,60" gives 100 x 40 at (10,20).
    out = QRect(QPoint(v[0], v[1]), QPoint(v[2] - 1, v[3] - 1));
    return out.isValid();
}
}  // namespace

QSize uiImageSize(const QString& path)
{
    if (path.isEmpty()) return {};
    static QHash<QString, QSize> sizes;
    auto hit = sizes.constFind(path);
    if (hit != sizes.constEnd()) return hit.value();
    QSize size;
    if (isSvg(path)) {
        QSvgRenderer r(path);
        if (r.isValid()) size = r.defaultSize();
    } else {
        size = QImage(path).size();
    }
    if (sizes.size() > 4096) sizes.clear();
    sizes.insert(path, size);
    return size;
}

namespace {
// Rendered images by file and size, dropped all at once past a budget (a full-window background at
// 1.5x is about 9 MB; the key artwork is small).
struct RenderCache {
    QHash<QString, QImage> images;
    qint64 bytes = 0;
    static constexpr qint64 kBudget = 32ll * 1024 * 1024;
    void insert(const QString& key, const QImage& img)
    {
        // With 30 MB held, a 9 MB image empties the cache first and becomes its only entry; an
        // image above the whole budget is still stored. Insert only after a miss: storing a key
        // twice would count its bytes twice.
        if (bytes + img.sizeInBytes() > kBudget) {
            images.clear();
            bytes = 0;
        }
        images.insert(key, img);
        bytes += img.sizeInBytes();
    }
};
RenderCache& renderCache()
{
    static RenderCache cache;
    return cache;
}
}  // namespace

QImage uiRenderImage(const QString& path, const QSize& size)
{
    if (path.isEmpty() || size.isEmpty() || size.width() > 16384 || size.height() > 16384) return {};
    const QString key =
        path + QLatin1Char('@') + QString::number(size.width()) + QLatin1Char('x') + QString::number(size.height());
    auto& cache = renderCache();
    auto hit = cache.images.constFind(key);
    if (hit != cache.images.constEnd()) return hit.value();
    QImage out;
    if (isSvg(path)) {
        QSvgRenderer r(path);
        if (!r.isValid()) return {};
        out = QImage(size, QImage::Format_ARGB32_Premultiplied);
        out.fill(Qt::transparent);
        QPainter p(&out);
        r.render(&p, QRectF(QPointF(0, 0), QSizeF(size)));
    } else {
        QImage img(path);
        if (img.isNull()) return {};
        out = img.size() == size ? img.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                 : img.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                       .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    cache.insert(key, out);
    return out;
}

bool uiDrawImage(QPainter& painter, const QRect& area, const QString& description, const UiImageDraw& how)
{
    const QString path = CResourceManager::GetInstance().ResolveImage(description);
    if (path.isEmpty() || area.isEmpty()) return false;
    QRect dest = area;
    QRect rel;
    if (parseRect(CResourceManager::ImageDescriptionValue(description, QStringLiteral("dest")), rel))
        dest = rel.translated(area.topLeft());
    QRect source;
    const bool hasSource =
        parseRect(CResourceManager::ImageDescriptionValue(description, QStringLiteral("source")), source);
    int alpha = how.alpha;
    const QString fade = CResourceManager::ImageDescriptionValue(description, QStringLiteral("fade"));
    // The fade multiplies the caller's alpha: 128 with fade 128 gives 128 * 128 / 255 = 64. Text
    // that is not a number reads as 0, so nothing is drawn.
    if (!fade.isEmpty()) alpha = alpha * std::clamp(fade.toInt(), 0, 255) / 255;
    if (alpha <= 0) return false;

    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    QImage img;
    QRectF from;
    if (hasSource) {
        // A part of the image in image pixels: render the whole image at its natural size.
        const QSize natural = uiImageSize(path);
        if (!natural.isValid()) return false;
        img = uiRenderImage(path, natural);
        from = QRectF(source.intersected(QRect(QPoint(0, 0), natural)));
        if (from.isEmpty()) return false;
    } else {
        // Rendered in device pixels: a 100 x 20 dest at ratio 1.5 becomes a 150 x 30 image, drawn
        // back into 100 x 20 logical units.
        img = uiRenderImage(path, (QSizeF(dest.size()) * dpr).toSize());
        from = QRectF(img.rect());
    }
    if (img.isNull()) return false;
    if (how.tint.isValid()) {
        QImage tinted(img.size(), QImage::Format_ARGB32_Premultiplied);
        tinted.fill(Qt::transparent);
        QPainter tp(&tinted);
        tp.drawImage(0, 0, img);
        // SourceIn keeps the alpha already painted and replaces only the colour, so the tint's own
        // alpha plays no part. Working on a second image leaves the cached one unchanged.
        tp.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tp.fillRect(tinted.rect(), QColor(how.tint.red(), how.tint.green(), how.tint.blue()));
        tp.end();
        img = tinted;
    }
    painter.save();
    painter.setOpacity(painter.opacity() * alpha / 255.0);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(QRectF(dest), img, from);
    painter.restore();
    return true;
}
