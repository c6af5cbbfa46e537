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

bool CTileLayout::hasHeightForWidth() const
{
    return true;
}

int CTileLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

QSize CTileLayout::sizeHint() const
{
    // As wide as the widest row can be: every visible item on one row.
    int width = 0;
    for (const QLayoutItem* item : m_items)
        if (!item->isEmpty()) width += item->sizeHint().width() + (width ? spacing() : 0);
    const QMargins m = contentsMargins();
    width += m.left() + m.right();
    return {width, heightForWidth(width)};
}

QSize CTileLayout::minimumSize() const
{
    QSize size;
    for (const QLayoutItem* item : m_items)
        if (!item->isEmpty()) size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void CTileLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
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
