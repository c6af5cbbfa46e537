#pragma once
// The device picture's panel: dragging a rubber band over it selects the key buttons it touches.
// By keyboard it is one stop of the Tab chain, its keys reached with the arrows.
#include <QHash>
#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <array>
#include <vector>

#include "ui/keyboardaccess.h"

class CDeviceKeyButtonUI;
class QPainter;

// One row of a lit key: out = kept + colour * share / 255 per channel, rounded down; out may be
// kept. colour is 0x00BBGGRR; kept must leave room for the light (the key dimmed by 255 - share).
void blendLightRow(QRgb* out, const QRgb* kept, const uchar* share, int width, quint32 colour);
// The light's part of a pixel for each of the 256 shares: colour * share / 255 per channel,
// rounded down. colour is 0x00BBGGRR.
void lightShareTable(QRgb* table, quint32 colour);
// out = kept + light, pixel by pixel, for parts that cannot overflow into each other; out may
// be kept.
void addLightRow(QRgb* out, const QRgb* kept, const QRgb* light, int width);
// One row of a key under a light: out = key * (255 - share) / 255 per channel, rounded down, opaque.
void dimKeyRow(QRgb* out, const QRgb* key, const uchar* share, int width);

class CSelectPanelUI : public QWidget, public IKeyPicture {
    Q_OBJECT
public:
    explicit CSelectPanelUI(QWidget* parent = nullptr);
    static QString ClassName() { return QStringLiteral("SelectPanel"); }

    // Keyboard use: the keys a user can move to, and the one Tab stops at (the last focused, at
    // first the panel's first key). The other keys stay out of the Tab chain.
    QList<QAbstractButton*> pictureKeys() const override;
    void setFocusStop(QAbstractButton* key) override;
    QAbstractButton* focusStop() const;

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
    // Puts the lights of the keys the panel draws within changed (panel coordinates) on screen at
    // once: the keys' rows are written into the window's backing store and flushed, without a
    // paint of the window. Returns false when that cannot be done (the panel does not draw its
    // keys yet, something else lies over them, the window's store does not show what is written
    // into it between paints); the caller then asks for a repaint.
    bool presentLights(const QRect& changed);
    // Whether w is a light the panel now draws itself (over its key, or on its own).
    bool drawsLightOf(const QWidget* w) const;
    bool drawsLightOf(const CDeviceKeyButtonUI* button) const;
    // Whether frames go to the backing store outside paints: Auto where a flush shows what the
    // store holds (the X11 shared-memory store); tests may ask for Always.
    enum class DirectPresent { Auto, Always };
    static void setDirectPresent(DirectPresent mode) { s_directPresent = mode; }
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
    // Keeps every key but the focus stop out of the Tab chain (the skin gives each button a stop).
    void arrangeKeyFocus();
    // Whether the key can be the panel's focus stop: shown, enabled and pressable.
    static bool takesFocus(const CDeviceKeyButtonUI* key);
    QPointer<CDeviceKeyButtonUI> m_focusStop;
    bool m_arrangeQueued = false;
    void placeInTabChain(QWidget* key);
    // While the backdrop is known, every key with a plain light lying on it is drawn by the panel:
    // its face over the backdrop is kept, and a preview frame only adds each key's light to the
    // kept picture row by row, straight into the window's backing store when it can, instead of
    // painting ~250 widgets.
    struct DrawnKey {
        QPointer<CDeviceKeyButtonUI> key;
        // The light lying on it. Any change of the pair has the keys sorted out again before the
        // next paint looks at them, so a plain pointer does.
        const CDeviceKeyButtonUI* overlay = nullptr;
        QRect rect;
        bool faceStale = true;
        qint64 faceKey = 0;  // the key image the kept "under" was made from
        QImage under;        // backdrop and key, opaque
        int mask = -1;       // the light's shape at the key's size (in m_masks)
        // The level of the light that m_kept holds the key dimmed for (0: the key as it is, -1:
        // not made yet).
        int keptLevel = -1;
        // The light's part of each pixel when kept, else the share to blend the colour with (both
        // null: no light to add).
        QImage light, share;
        quint32 colour = 0;
        quint64 shown = ~0ull;  // the light that keptLevel and light stand for
    };
    void drawKeysFromPicture();
    void stopDrawingKeys();
    void refreshDrawnKey(DrawnKey& drawn);
    // Whether another child of the panel that shows lies on w.
    bool overlapsOtherChild(const QWidget* w) const;
    // One row of a drawn key: its kept row (backdrop and key, dimmed under the light) with the
    // light added, columns skip to skip + width of the key's line. out may be kept.
    static void lightKeyRow(QRgb* out, const QRgb* kept, const DrawnKey& drawn, int line, int skip, int width);
    // Whether something the panel does not draw lies over its drawn keys within area: a child that
    // paints itself, a widget stacked above the panel or one of its parents, a parent that cuts
    // the panel off, or a native window of its own between the panel and the window.
    bool coveredWithin(const QRect& area) const;
    // Whether a frame written into store between paints reaches the screen with a flush.
    bool storeShowsWrites(const QImage& store);
    // Writes the panel's picture within the region to out (a row of the panel's width at stride
    // bytes): the kept picture with each lit key's light added.
    void composePicture(uchar* out, qsizetype stride, const QRegion& region) const;
    // The backing store image this paint writes to, when the picture can go there directly.
    QImage* directStore(QPainter& p, const QRect& inWindow) const;
    // The backdrop with every key the panel draws, dimmed under its light; gaps and unlit keys are
    // as they look.
    QImage m_kept;
    QImage m_picture;  // the composed picture, for paints that do not go to the backing store
    std::vector<DrawnKey> m_drawn;
    std::vector<std::vector<int>> m_rowKeys;  // per panel row, the drawn keys lying on it
    // The children that are not drawn keys or their lights: they paint themselves.
    std::vector<QPointer<QWidget>> m_selfPainted;
    const void* m_storeBits = nullptr;  // the store storeShowsWrites last looked at, and its answer
    bool m_storeShowsWrites = false;
    static inline DirectPresent s_directPresent = DirectPresent::Auto;
    bool m_redoDrawnKeys = true;
    bool m_lightsMove = false, m_lightsChanged = false;
    int m_paintsWithLightChanges = 0;
    // Light shapes (Alpha8) by image and size; their share of each pixel by shape and level; the
    // light's part of each pixel by shape, level and colour (the last few frames' colours).
    std::vector<QImage> m_masks;
    QHash<QString, int> m_maskIndex;
    QHash<quint64, QImage> m_shares;
    QHash<quint64, QImage> m_lights;
    QHash<quint64, bool> m_lightAsked;  // lights asked for in this paint
    static constexpr qsizetype kMaxKeptLights = 64;
    std::array<QRgb, 256> m_lightTable{};  // lightShareTable of the last colour made
    quint32 m_tableColour = 0xFFFFFFFFu;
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
