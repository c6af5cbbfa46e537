#include "ui/tilelayout.h"

#include <QWidget>

#include <algorithm>

CTileLayout::CTileLayout(QWidget* parent) : QLayout(parent) {}

CTileLayout::~CTileLayout()
{
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void CTileLayout::addItem(QLayoutItem* item)
{
    m_items.append(item);
}

int CTileLayout::count() const
{
    return int(m_items.size());
}

QLayoutItem* CTileLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem* CTileLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

Qt::Orientations CTileLayout::expandingDirections() const
{
    return {};
}

// The height is not given as height-for-width: a page switch would then make room for the
// tallest height-for-width of all its pages, shown or not. The rows are counted at the width the
// tiles have (a fixed width when the layout gives one) and asked again when that width changes.
bool CTileLayout::hasHeightForWidth() const
{
    return false;
}

int CTileLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

int CTileLayout::layoutWidth() const
{
    const QWidget* owner = parentWidget();
    if (!owner) return 0;
    if (owner->maximumWidth() < QWIDGETSIZE_MAX) return owner->maximumWidth();
    if (m_width > 0) return m_width;
    for (const QWidget* w = owner->parentWidget(); w; w = w->parentWidget())
        if (w->maximumWidth() < QWIDGETSIZE_MAX) return w->maximumWidth();
    return owner->width();
}

QSize CTileLayout::sizeHint() const
{
    const int width = layoutWidth();
    return {width, heightForWidth(width)};
}

QSize CTileLayout::minimumSize() const
{
    QSize size;
    for (const QLayoutItem* item : m_items)
        if (!item->isEmpty()) size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    size += QSize(m.left() + m.right(), m.top() + m.bottom());
    return {size.width(), std::max(size.height(), heightForWidth(layoutWidth()))};
}

void CTileLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
    if (rect.width() != m_width) {
        const bool changed = m_width > 0 && heightForWidth(rect.width()) != heightForWidth(m_width);
        m_width = rect.width();
        if (changed) invalidate();
    }
}

int CTileLayout::arrange(const QRect& rect, bool place) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    const int gap = std::max(0, spacing());
    int x = area.x();
    int y = area.y();
    int rowHeight = 0;
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty()) continue;  // hidden
        const QSize size = item->sizeHint();
        if (x > area.x() && x + size.width() > area.right() + 1) {
            x = area.x();
            y += rowHeight + gap;
            rowHeight = 0;
        }
        if (place) item->setGeometry(QRect(QPoint(x, y), size));
        x += size.width() + gap;
        rowHeight = std::max(rowHeight, size.height());
    }
    const QMargins m = contentsMargins();
    return y + rowHeight - rect.y() + m.bottom();
}

CTabLayoutUI::CTabLayoutUI(QWidget* parent) : QStackedWidget(parent)
{
    connect(this, &QStackedWidget::currentChanged, this, [this] { updateGeometry(); });
}

QSize CTabLayoutUI::sizeHint() const
{
    const QWidget* page = currentWidget();
    if (!page) return {};
    return page->sizeHint().expandedTo(page->minimumSize()).boundedTo(page->maximumSize());
}

QSize CTabLayoutUI::minimumSizeHint() const
{
    const QWidget* page = currentWidget();
    if (!page) return {};
    QSize size = page->minimumSizeHint();
    // A page of fixed or set minimum size keeps it.
    if (page->minimumWidth() > 0) size.setWidth(page->minimumWidth());
    if (page->minimumHeight() > 0) size.setHeight(page->minimumHeight());
    return size.boundedTo(page->maximumSize());
}

// Qt asks the page stack's own layout for a height for a width, and that layout answers for its
// tallest page: the switch answers with its current page's size instead.
bool CTabLayoutUI::hasHeightForWidth() const
{
    return false;
}

int CTabLayoutUI::heightForWidth(int width) const
{
    const QWidget* page = currentWidget();
    return page && page->hasHeightForWidth() ? page->heightForWidth(width) : -1;
}
