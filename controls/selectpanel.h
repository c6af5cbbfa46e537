#pragma once
// The device picture's panel: dragging a rubber band over it selects the key buttons it touches.
#include <QHash>
#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <vector>

class CDeviceKeyButtonUI;

// One row of a lit key: out = kept + colour * share / 255 per channel, rounded down. colour is
// 0x00BBGGRR; kept must leave room for the light (the key dimmed by 255 - share).
void blendLightRow(QRgb* out, const QRgb* kept, const uchar* share, int width, quint32 colour);
// out = kept + light, pixel by pixel, for parts that cannot overflow into each other.
void addLightRow(QRgb* out, const QRgb* kept, const QRgb* light, int width);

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
    void pairLightsAgain();
    // A key the panel draws may look different: it is looked at again when the panel next paints.
    void keyChanged(CDeviceKeyButtonUI* key);
    // A light lying on one of its keys changed. Once lights have changed in kMovingAfterPaints
    // paints the panel draws its lit keys itself (a picture that is only coloured now and then is
    // left to the keys, without the memory for a kept picture).
    void lightsChanged() { m_lightsChanged = true; }
    static constexpr int kMovingAfterPaints = 3;
    // How many keys (with the light lying on them) the panel now draws from its kept picture.
    int keysDrawnByPanel() const { return int(m_drawn.size()); }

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
    // While the backdrop is known, every key with a plain light lying on it is drawn by the panel:
    // its face over the backdrop is kept, and a preview frame only blends each changed light into
    // the panel's kept picture and copies that to the screen, instead of painting ~250 widgets.
    struct DrawnKey {
        QPointer<CDeviceKeyButtonUI> key;
        QRect rect;
        bool faceStale = true;
        qint64 faceKey = 0;  // the key image the kept "under" was made from
        QImage under;        // backdrop and key, opaque
        int mask = -1;       // the light's shape at the key's size (in m_masks)
        // The key dimmed by the light's share at keptLevel.
        int keptLevel = -1;
        QImage kept;
        quint64 shown = ~0ull;  // the light that the picture now shows
    };
    void drawKeysFromPicture();
    void stopDrawingKeys();
    void refreshDrawnKey(DrawnKey& drawn);
    QImage m_picture;  // backdrop and the keys drawn by the panel
    std::vector<DrawnKey> m_drawn;
    bool m_redoDrawnKeys = true;
    bool m_lightsMove = false, m_lightsChanged = false;
    int m_paintsWithLightChanges = 0;
    // Light shapes (Alpha8) by image and size; their share of each pixel by shape and level; the
    // light's part of each pixel by shape, level and colour (the last few frames' colours).
    std::vector<QImage> m_masks;
    QHash<QString, int> m_maskIndex;
    QHash<quint64, QImage> m_shares;
    QHash<quint64, QImage> m_lights;
    static constexpr qsizetype kMaxKeptLights = 64;
    static constexpr qsizetype kMaxKeptShares = 64;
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
