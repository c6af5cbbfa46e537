#pragma once
// A progress drawn as a ring: the background disc, a pie of the value's share starting at the
// bottom and running clockwise, and an inner disc that leaves a ring 10 pixels wide.
#include <QProgressBar>

#include "ui/notify.h"

class CCircleProgressUI : public QProgressBar, public IUIAttributes {
    Q_OBJECT
public:
    explicit CCircleProgressUI(QWidget* parent = nullptr);
    static QString ClassName() { return QStringLiteral("CircleProgress"); }

    // Colours 0xAARRGGBB: background disc, value pie, and the inner disc (opaque white unless the
    // skin gives another).
    void setBkColor(quint32 argb)
    {
        m_bk = argb;
        update();
    }
    void setForeColor(quint32 argb)
    {
        m_fore = argb;
        update();
    }
    void setInnerColor(quint32 argb)
    {
        m_inner = argb;
        update();
    }
    quint32 bkColor() const { return m_bk; }
    quint32 foreColor() const { return m_fore; }
    quint32 innerColor() const { return m_inner; }

    // Degrees of the value pie: value / (maximum - minimum) * 360, truncated and kept within 0..360;
    // 0 when the range is empty.
    int sweepDegrees() const;

    bool setUiAttribute(const QString& name, const QString& value) override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    quint32 m_bk = 0xFF2A2F3A;
    quint32 m_fore = 0xFF3DD6C4;
    quint32 m_inner = 0xFFFFFFFF;
};
