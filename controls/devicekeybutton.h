#pragma once
// One key or LED on a device picture. Shows the key's label image (the state images, which the key
// pages replace to show an assignment), its live light colour over it, and a mark when the key's
// assignment differs from its default.
#include <QFont>
#include <QImage>
#include <QPointer>
#include <QPushButton>
#include <QRect>
#include <QStaticText>

#include "ui/notify.h"

class CDeviceKeyButtonUI : public QPushButton, public IUIAttributes {
    Q_OBJECT
public:
    explicit CDeviceKeyButtonUI(QWidget* parent = nullptr);
    ~CDeviceKeyButtonUI() override;

    static QString ClassName() { return QStringLiteral("DeviceKeyButton"); }

    // Light: colour 0x00BBGGRR (red in the low byte), level 0..255 (the LED's alpha), lit or not.
    // Stores only; the caller repaints the picture once per frame (repaintLight()).
    void setLight(quint32 colour, int level, bool lit);
    // Asks for the light to be redrawn: by the key it lies on when that key draws it.
    void repaintLight();
    quint32 lightColour() const { return m_lightColour; }
    // Only a light over another key, no key of its own: a picture to assistive technology.
    bool drawsOnlyLight() const { return isLightOverlay(); }
    int lightLevel() const { return m_lightLevel; }
    bool isLit() const { return m_lit; }

    // 0 draws the key-set mark. These three repaint only when the value changes.
    void setDefaultMark(int value);
    int defaultMark() const { return m_defaultMark; }
    void setKeyStateTwo(int value);
    int keyStateTwo() const { return m_keyStateTwo; }
    void setKeyStateThree(int value);
    int keyStateThree() const { return m_keyStateThree; }

    // The label as last drawn: its lines (broken at spaces and after slashes, elided at worst) and
    // its size, which fits the key.
    QString labelShown() const { return m_label.text(); }
    QSizeF labelSize() const { return m_label.size(); }

    // Chosen by the last rubber band of the select panel.
    void setSelected(int selected) { m_selected = selected; }
    int isSelected() const { return m_selected; }

    // Colour 0x00BBGGRR keyed out of the state image; 0 = off.
    void setTransparentColor(quint32 colour)
    {
        m_transparentColour = colour;
        ++m_faceGeneration;
    }
    quint32 transparentColor() const { return m_transparentColour; }
    void setCentred(int centred)
    {
        m_centred = centred;
        ++m_faceGeneration;
    }
    int centred() const { return m_centred; }
    // Rectangle given as left, top, right, bottom (exclusive). Empty clears the placement.
    void setImageRect(const QRect& ltrbRect);
    void setImageRect(int left, int top, int right, int bottom);
    // The image rectangle as left, top, right, bottom, and the "dest='l,t,r,b'" placement.
    QRect imageRect() const { return m_imageRect; }
    QString imagePlacement() const { return m_imagePlacement; }

    QString lightImage() const { return m_lightImage; }
    QString keySetImage() const { return m_keySetImage; }
    QString stateImage(const QString& which) const;
    void setStateImage(const QString& which, const QString& description);

    bool setUiAttribute(const QString& name, const QString& value) override;

    // A light overlay lying exactly on the key before it (the key picture's "light_N" over
    // "key_N") is drawn by that key as the last layer of the key's own painting: a preview frame
    // then repaints one widget per key instead of two. The overlay keeps its name, geometry and
    // visibility but is no longer painted by itself. Pairs the direct children of `panel`.
    static void pairLightOverlays(QWidget* panel);
    // The overlay this key draws, or the key that draws this overlay (null when unpaired).
    CDeviceKeyButtonUI* drawnOverlay() const { return m_overlay; }
    CDeviceKeyButtonUI* drawingKey() const { return m_drawnBy; }
    // Whether the select panel under this key draws it (with its light) from its kept picture.
    bool drawnByPanel() const { return m_panelSlot >= 0; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    friend class CSelectPanelUI;
    // Something the key shows has changed: repaint it, or have the panel drawing it do so.
    void noteChanged();
    // Only the light lying on it changed.
    void noteLightChanged();
    // The key's own drawing without any light (neither an overlay's nor its own), redrawn only when
    // something it shows has changed.
    const QImage& face();
    QString currentStateImage(QColor& fill) const;
    bool isLightOverlay() const;
    void unpair();
    // Draws `source`'s light (its image tinted with its colour at its level) over `area`.
    void drawLight(QPainter& p, const QRect& area, const CDeviceKeyButtonUI& source);
    void tintLight(quint32 colour, int level);
    // Everything but a light overlay it draws; its own light too unless ownLight is false.
    void paintKey(QPainter& p, bool ownLight = true);

    QString m_lightImage, m_keySetImage, m_keyUnsetImage;
    QString m_normalImage, m_hotImage, m_pushedImage, m_disabledImage;
    quint32 m_lightColour = 255;
    int m_lightLevel = 200;
    bool m_lit = true;
    int m_defaultMark = 1;
    int m_keyStateTwo = 1;
    int m_keyStateThree = 0;
    int m_selected = 0;
    quint32 m_transparentColour = 0;
    int m_centred = 0;
    QRect m_imageRect;  // left, top, right, bottom stored as QRect(l, t, r-l, b-t)
    QString m_imagePlacement;
    QStaticText m_label;
    QString m_labelText;
    QFont m_labelFont;      // the font asked for
    QFont m_labelDrawFont;  // what the label is drawn in: smaller when it had to shrink to fit
    QSize m_labelRoom;
    void layoutLabel(const QSize& room);
    QPointer<CDeviceKeyButtonUI> m_overlay;  // the light overlay this key draws
    QPointer<CDeviceKeyButtonUI> m_drawnBy;  // the key that draws this overlay
    // The light image rendered at the drawn size, and the tinted copy reused frame after frame.
    QString m_lightMaskOf;
    QSize m_lightMaskSize;
    QImage m_lightMask, m_tinted;
    quint32 m_tint = 0;  // colour and level (top byte) of m_tinted
    // What the kept key image shows; setters of images and placement bump the generation.
    struct FaceState {
        bool enabled, down, hover, lit, focus;
        int mark, selected;
        quint64 generation;
        QSize size;
        qreal dpr;
        QString text;
        QFont font;
        QRgb ink;
        bool operator==(const FaceState&) const = default;
    };
    FaceState m_faceState{};
    quint64 m_faceGeneration = 0;
    QImage m_face;
    int m_panelSlot = -1;  // the panel's entry for this key while the panel draws it
};
