/*
 * Keeps hover and selection as flags on the row widgets, set by the protected event handlers and
 * read through the public getters. Everything else the handlers learn leaves the row as a
 * notification, not as a Qt signal.
 */
#pragma once
// Rows of our own lists: the cloud share row (hover frame, activation, context menu) and the macro
// action row of the macro editor (two texts and a delay edit).
#include <QPointer>
#include <QWidget>

class QLineEdit;

class CCloudShareListItemUI : public QWidget {
    Q_OBJECT
public:
    explicit CCloudShareListItemUI(QWidget* parent = nullptr);
    static QString ClassName() { return QStringLiteral("CloudShareListItemUI"); }
    bool isHot() const { return m_hot; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_hot = false;
};

// The content is built in the constructor, so the parts can be asked for right after creation,
// before the row has a window.
class CComboEditContainerElementUI : public QWidget {
    Q_OBJECT
public:
    explicit CComboEditContainerElementUI(QWidget* parent = nullptr);
    static QString ClassName() { return QStringLiteral("ComboEditContainerElement"); }

    QWidget* text1() const { return m_text1; }
    QWidget* text2() const { return m_text2; }
    QLineEdit* delayEdit() const;
    bool isSelected() const { return m_selected; }
    // Changes the look and the flag only; it sends no notification.
    void setSelected(bool selected);
    bool isHot() const { return m_hot; }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void notify(const QString& type, qintptr wParam = 0, qintptr lParam = 0);

    // QPointer turns null when the widget is destroyed elsewhere, so the getters then return null
    // and not a dangling address.
    QPointer<QWidget> m_content;
    QPointer<QWidget> m_text1, m_text2, m_delay;
    // Goes from false to true once and is never reset, so moving the row to another window does
    // not attach its controls again.
    bool m_attached = false;
    bool m_selected = false;
    bool m_hot = false;
};
