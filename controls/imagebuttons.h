#pragma once
// Buttons with a picture drawn over them: the hand-image button (hover reported as
// "msenter"/"msleave"), the select button that shows a draggable window of a larger picture, and
// the macro record button.
#include <QPoint>
#include <QPushButton>
#include <QRect>

#include "ui/notify.h"

class CHandImgButtonUI : public QPushButton, public IUIAttributes {
    Q_OBJECT
public:
    explicit CHandImgButtonUI(QWidget* parent = nullptr);
    static QString ClassName() { return QStringLiteral("HandImgButton"); }

    void setHandImage(const QString& description);
    QString handImage() const { return m_handImage; }
    bool isHot() const { return m_hot; }

    bool setUiAttribute(const QString& name, const QString& value) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString m_handImage, m_deleteNormalImage, m_deleteHotImage;
    bool m_hot = false;
};

class CHandImgSelectButtonUI : public QPushButton, public IUIAttributes {
    Q_OBJECT
public:
    explicit CHandImgSelectButtonUI(QWidget* parent = nullptr);
    static QString ClassName() { return QStringLiteral("HandImgSelectButton"); }

    // Sets the picture; the window starts at its top-left corner, the control's size.
    void setHandImage(const QString& description);
    QString handImage() const { return m_handImage; }
    QSize imageSize() const { return m_imageSize; }
    // The window into the picture as left, top, right (exclusive), bottom (exclusive).
    QRect sourceWindow() const { return m_source; }
    QString drawnDescription() const { return m_drawn; }
    bool isDragging() const { return m_dragging; }
    // One drag step to a new mouse point (what mouse moves do while dragging).
    void dragTo(const QPoint& point);

    bool setUiAttribute(const QString& name, const QString& value) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuildDrawn();

    QString m_handImage;
    QSize m_imageSize;
    QRect m_source;  // stored as QRect(left, top, width, height)
    QString m_drawn;
    bool m_dragging = false;
    QPoint m_last;
};

class CRedioMacroButtonUI : public QPushButton, public IUIAttributes {
    Q_OBJECT
public:
    explicit CRedioMacroButtonUI(QWidget* parent = nullptr) : QPushButton(parent) {}
    static QString ClassName() { return QStringLiteral("RedioMacroButton"); }
    QString redioImage() const { return m_redioImage; }
    bool setUiAttribute(const QString& name, const QString& value) override
    {
        if (name != "redioimage") return false;
        m_redioImage = value;
        return true;
    }

private:
    QString m_redioImage;
};
