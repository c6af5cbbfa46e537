/*
 * Draws a strip of level lines, keeps a hosted widget in step with its host's size and visibility,
 * and stores chart settings from layout attributes.
 */
#include "controls/othercontrols.h"

#include <QPainter>

CAudioRecordUI::CAudioRecordUI(QWidget* parent) : QLabel(parent)
{
    // A ramp from 0 to 255, followed by zeros.
    for (int i = 0; i < 500; ++i) m_levels[static_cast<size_t>(i)] = i < 256 ? i : 0;
}

void CAudioRecordUI::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setPen(Qt::black);
    const int h = height();
    // Each level takes two pixels of width, so a strip 200 wide shows the first 100 levels.
    for (int i = 0; i < 500 && 2 * i < width(); ++i) {
        // 8192 stands for the full height. Multiplying before dividing keeps small levels from
        // vanishing: at height 64, level 128 gives 1, while 128 / 8192 alone would be 0.
        const int top = h - m_levels[static_cast<size_t>(i)] * h / 8192;
        p.drawLine(2 * i, top, 2 * i, h - 1);
    }
}

void CWndUI::attach(QWidget* hosted)
{
    m_hosted = hosted;
    if (!hosted) return;
    // setParent hides the widget, so visibility is set afterwards; if this control is still
    // hidden, showEvent shows the widget later. The control also becomes its Qt owner.
    hosted->setParent(this);
    hosted->setGeometry(rect());
    hosted->setVisible(isVisible());
}

void CWndUI::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_hosted) m_hosted->setGeometry(rect());
}

void CWndUI::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_hosted) m_hosted->show();
}

void CWndUI::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (m_hosted) m_hosted->hide();
}

bool CChartViewUI::setUiAttribute(const QString& name, const QString& value)
{
    // Only the exact text histpgram selects the histogram; any other value gives the pie.
    if (name == "view")
        m_view = value == "histpgram" ? View::Histogram : View::Pie;
    else if (name == "shadowimage")
        m_shadowImage = value;
    else if (name == "shadowimageheight")
        m_shadowImageHeight = value.toInt();
    else if (name == "pillarimage")
        m_pillarImage = value;
    else if (name == "pillarimagewidth")
        m_pillarImageWidth = value.toInt();
    else if (name == "showhtml")
        m_showHtml = value == "true";
    else if (name == "showtext")
        m_showText = value == "true";
    else if (name == "font")
        m_font = value.isEmpty() ? -1 : value.toInt();
    else
        return false;
    return true;
}
