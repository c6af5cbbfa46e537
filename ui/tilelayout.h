#pragma once
// Children placed left to right, wrapping onto a new row when the next one does not fit: the
// visible ones only, so a group of options whose members come and go keeps no holes.
#include <QLayout>
#include <QList>

class CTileLayout : public QLayout {
public:
    explicit CTileLayout(QWidget* parent = nullptr);
    ~CTileLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Places the items in `rect` (or only measures) and returns the height used.
    int arrange(const QRect& rect, bool place) const;
    int layoutWidth() const;

    QList<QLayoutItem*> m_items;
    int m_width = 0;  // the width the tiles were last placed in
};

#include <QStackedWidget>

// Pages of which one is shown: the layout around them makes room for the page on screen, not
// for the largest page, so a tall hidden page never squeezes its neighbours.
class CTabLayoutUI : public QStackedWidget {
public:
    explicit CTabLayoutUI(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
};
