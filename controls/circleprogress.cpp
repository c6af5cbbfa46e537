/*
 * Paints a progress value as three layers, each covering part of the one before: a full disc, a
 * pie and a smaller inner disc. Colours come from the setters or from skin attributes, and
 * paintEvent() asks sweepDegrees() for the pie's angle.
 */
#include "controls/circleprogress.h"

#include <QPainter>

#include "ui/paintmanager.h"
#include "ui/uicontrols.h"

CCircleProgressUI::CCircleProgressUI(QWidget* parent) : QProgressBar(parent)
{
    setTextVisible(false);
    setRange(0, 100);
    setValue(0);
}

int CCircleProgressUI::sweepDegrees() const
{
    const int range = maximum() - minimum();
    if (range <= 0) return 0;
    const int degrees = static_cast<int>(static_cast<double>(value()) / range * 360.0);
    // A reset QProgressBar holds a value below its minimum: with 0..100, -1 gives -3 degrees,
    // raised here to 0.
    return std::clamp(degrees, 0, 360);
}

bool CCircleProgressUI::setUiAttribute(const QString& name, const QString& value)
{
    quint32 argb = 0;
    // A colour that doesn't parse falls through to the final return false, and the old colour
    // stays.
    if (name == "bkcolor" && uiParseColor(value, argb))
        m_bk = argb;
    else if (name == "forecolor" && uiParseColor(value, argb))
        m_fore = argb;
    else if (name == "innercolor" && uiParseColor(value, argb))
        m_inner = argb;
    else
        return false;
    return true;
}

void CCircleProgressUI::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    const QRectF r = rect();
    p.setBrush(uiColor(m_bk));
    p.drawEllipse(r);
    const int sweep = sweepDegrees();
    if (sweep > 0) {
        // Start at the bottom and run clockwise (Qt counts angles anticlockwise in 1/16 degree).
        p.setBrush(uiColor(m_fore));
        p.drawPie(r, -90 * 16, -sweep * 16);
    }
    const CPaintManagerUI* pm = CPaintManagerUI::ManagerOf(this);
    const double inset = 10.0 * (pm ? pm->Scale() : 1.0);
    const QRectF inner = r.adjusted(inset, inset, -inset, -inset);
    // At scale 1 a control 20 pixels wide or less has no room for the inner disc.
    if (inner.width() > 0 && inner.height() > 0) {
        p.setBrush(uiColor(m_inner));
        p.drawEllipse(inner);
    }
}
