#pragma once
// A colour palette: hues from left to right; from the top white to the pure hue at the middle,
// then down to black. A click, a drag or the arrow keys choose a colour; "colorchanged" is sent
// when a choice ends (the button is released, a key is pressed), not while dragging.
#include <QImage>
#include <QPointF>
#include <QWidget>

class CColorPaletteUI : public QWidget {
    Q_OBJECT
public:
    explicit CColorPaletteUI(QWidget* parent = nullptr);
    static QString ClassName() { return QStringLiteral("ColorPalette"); }

    // The chosen colour, 0xAARRGGBB with alpha 0xFF.
    quint32 colour() const { return m_colour; }
    // Shows a colour (the nearest point of the palette) without a notification.
    void setColour(quint32 argb);
    // The palette's colour at a point of a w x h palette.
    static quint32 colourAt(double x, double y, int w, int h);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void pick(const QPointF& at);
    void notifyChanged();

    QImage m_image;
    QPointF m_at;  // as a share of the width and height
    quint32 m_colour = 0xFFFF0000u;
    bool m_dragging = false;
};
