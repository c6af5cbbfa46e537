#pragma once
// The device picture's panel: dragging a rubber band over it selects the key buttons it touches.
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>

class CSelectPanelUI : public QWidget {
    Q_OBJECT
public:
    explicit CSelectPanelUI(QWidget* parent = nullptr);
    static QString ClassName() { return QStringLiteral("SelectPanel"); }

    bool isPressed() const { return m_pressed; }
    bool isDragging() const { return m_dragging; }
    // The last band (kept until the next one), as left, top and exclusive right, bottom.
    QRect selectionRect() const { return m_selection; }
    // The keys and light overlays are paired again at the next paint (a child changed).
    void pairLightsAgain() { m_pairLights = true; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    // What lies behind the panel (the backgrounds of the page and window), kept from the last full
    // paint: while it is known the panel paints it itself and the widgets behind it are not
    // repainted on every preview frame.
    void forgetBackdrop();
    QImage m_backdrop;
    bool m_pairLights = true;
    QRect m_backdropAt;  // where the panel lay in its window then, and the window's size
    QSize m_windowSize;

    bool m_pressed = false;
    bool m_dragging = false;
    QPoint m_anchor;
    QPoint m_current;
    QRect m_selection;
};
