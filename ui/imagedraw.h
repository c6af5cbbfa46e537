#pragma once
// Drawing the skin's image descriptions: "file='x.svg' dest='l,t,r,b' source='l,t,r,b' fade='n'"
// or a plain relative path. Vector images are rendered at the size they are drawn, so they stay
// sharp at every scale; rendered images are cached.
#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

class QPainter;

// The image file rendered at `size` device pixels (an SVG is rendered at that size; a bitmap is
// scaled). Null when the file cannot be read.
QImage uiRenderImage(const QString& path, const QSize& size);
// The natural size of an image file (SVG: its default size). Invalid when unreadable.
QSize uiImageSize(const QString& path);

struct UiImageDraw {
    QColor tint;      // when valid, the image's shape is filled with this colour
    int alpha = 255;  // 0..255 overall opacity
};

// Draws a description into `area`: "dest" is relative to the area's top-left corner, "source" picks
// a part of the image (in image pixels), "fade" sets the opacity. False when nothing was drawn.
bool uiDrawImage(QPainter& painter, const QRect& area, const QString& description, const UiImageDraw& how = {});
