/*
 * Turns mouse, key and hover input on list rows into notifications sent through the paint manager
 * found for the row. The cloud share row has an empty layout and draws its own hover frame. The
 * macro action row loads its content from an XML layout in its constructor, keeps pointers to the
 * named parts, and attaches the inner controls to a manager later, when one can be found. Without
 * a manager the rows still track their state but report nothing.
 */
#include "controls/listrows.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>

#include "ui/dialogbuilder.h"
#include "ui/notify.h"
#include "ui/paintmanager.h"

// ---------------------------------------------------------------------------------------------
CCloudShareListItemUI::CCloudShareListItemUI(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_Hover, true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void CCloudShareListItemUI::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    if (!isEnabled()) return;
    m_hot = true;
    update();
}

void CCloudShareListItemUI::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    // Cleared without asking isEnabled(), so a row that was disabled under the mouse does not keep
    // its frame.
    m_hot = false;
    update();
}

void CCloudShareListItemUI::mouseDoubleClickEvent(QMouseEvent* event)
{
    QWidget::mouseDoubleClickEvent(event);
    if (isEnabled())
        if (CPaintManagerUI* pm = CPaintManagerUI::ManagerOf(this)) pm->SendNotify(this, UiNotify::kItemActivate);
}

// The two notification parameters carry the position in global screen coordinates, not in those of
// the row.
void CCloudShareListItemUI::contextMenuEvent(QContextMenuEvent* event)
{
    if (contextMenuPolicy() == Qt::NoContextMenu) return;
    if (CPaintManagerUI* pm = CPaintManagerUI::ManagerOf(this))
        pm->SendNotify(this, UiNotify::kMenu, event->globalPos().x(), event->globalPos().y());
}

void CCloudShareListItemUI::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    if (!m_hot) return;
    QPainter p(this);
    p.setPen(QColor(0x3D, 0xD6, 0xC4, 160));
    // A one pixel pen draws the right and bottom lines of drawRect one pixel beyond the given
    // size. Shrinking by one keeps them inside: a 100 by 30 row gets its lines at columns 0 and 99
    // and rows 0 and 29.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

// ---------------------------------------------------------------------------------------------
CComboEditContainerElementUI::CComboEditContainerElementUI(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_Hover, true);
    // Key presses reach a widget only while it has the focus, so keyPressEvent depends on this; a
    // click gives the focus, the Tab key does not.
    setFocusPolicy(Qt::ClickFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    CDialogBuilder builder;
    // If the layout yields no widget, the part pointers stay null and the row remains empty, so
    // callers of text1(), text2() and delayEdit() must expect null.
    m_content = builder.Create(QStringLiteral("XML/CustomControlXML/ComboEditElementItem.xml"), nullptr, nullptr, this);
    if (m_content) {
        layout->addWidget(m_content);
        // findChild searches only below the widget it is called on, so the root itself has to be
        // compared by name first.
        m_text1 = m_content->objectName() == "text1" ? m_content.data() : m_content->findChild<QWidget*>("text1");
        m_text2 = m_content->findChild<QWidget*>(QStringLiteral("text2"));
        m_delay = m_content->findChild<QWidget*>(QStringLiteral("delay_edit"));
    }
}

QLineEdit* CComboEditContainerElementUI::delayEdit() const
{
    // Null when the part is absent, and also when the layout gave that name to something other
    // than a line edit.
    return qobject_cast<QLineEdit*>(m_delay);
}

void CComboEditContainerElementUI::setSelected(bool selected)
{
    if (m_selected == selected) return;
    m_selected = selected;
    // Style sheet rules can select on this dynamic property, but Qt does not apply them again when
    // it changes; unpolish and polish force that. The early return above spares the work when
    // nothing changed.
    setProperty("selected", selected);
    style()->unpolish(this);
    style()->polish(this);
    update();
}

void CComboEditContainerElementUI::notify(const QString& type, qintptr wParam, qintptr lParam)
{
    if (CPaintManagerUI* pm = CPaintManagerUI::ManagerOf(this)) pm->SendNotify(this, type, wParam, lParam);
}

bool CComboEditContainerElementUI::event(QEvent* event)
{
    // The row's inner controls report through the window that holds the row, once it has one.
    if (!m_attached && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) && m_content) {
        // With no manager yet, the flag stays false and the next parent change or show tries
        // again. Once found, the flag is set before the loop, so the controls are attached a
        // single time. findChildren covers all levels below m_content but not m_content itself.
        if (CPaintManagerUI* pm = CPaintManagerUI::ManagerOf(this)) {
            m_attached = true;
            for (QWidget* w : m_content->findChildren<QWidget*>()) pm->AttachControl(w);
        }
    }
    return QWidget::event(event);
}

void CComboEditContainerElementUI::keyPressEvent(QKeyEvent* event)
{
    // Qt has separate codes for the main Return key and the keypad Enter. One press sends
    // activation first and then the return notification, and skipping the base handler keeps the
    // key from travelling on to the parent.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && isEnabled()) {
        notify(UiNotify::kItemActivate);
        notify(UiNotify::kReturn);
        return;
    }
    QWidget::keyPressEvent(event);
}

void CComboEditContainerElementUI::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    if (!isEnabled() || event->button() != Qt::LeftButton) return;
    // Ctrl toggles this row, and a plain click selects it. Other rows are not touched here, so
    // clearing their selection is up to the receiver of the notifications.
    if (event->modifiers() & Qt::ControlModifier)
        setSelected(!m_selected);
    else
        setSelected(true);
}

void CComboEditContainerElementUI::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    if (isEnabled() && event->button() == Qt::LeftButton) notify(UiNotify::kItemClick);
}

void CComboEditContainerElementUI::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt's base handler forwards to mousePressEvent, so the selection rule runs again before the
    // activation is sent. As releases report clicks, a left double click gives click, activation,
    // click.
    QWidget::mouseDoubleClickEvent(event);
    if (isEnabled()) notify(UiNotify::kItemActivate);
}

void CComboEditContainerElementUI::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    if (isEnabled()) m_hot = true;
    update();
}

void CComboEditContainerElementUI::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_hot = false;
    update();
}

void CComboEditContainerElementUI::contextMenuEvent(QContextMenuEvent* event)
{
    if (contextMenuPolicy() == Qt::NoContextMenu) return;
    notify(UiNotify::kMenu, event->globalPos().x(), event->globalPos().y());
}
