/*
 * Runs a frameless window from building its layout to closing it. Create is separate from the
 * constructor because it asks virtual methods of the derived class for the layout file; it builds
 * the controls, hands the root to m_pm and sends the first notification. Clicks then arrive in
 * Notify. ShowModal waits in a nested event loop whose address in m_loop also marks the run as
 * active, and Close, closeEvent and Escape end the run through that pointer.
 */
#include "ui/windowimplbase.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include "ui/resourcemanager.h"
#include "ui/uicontrols.h"

WindowImplBase::WindowImplBase(QWidget* owner) : QWidget(owner, Qt::Window | Qt::FramelessWindowHint)
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    m_pm.SetHostWindow(this);
    m_pm.AddNotifier(this);
}

WindowImplBase::~WindowImplBase()
{
    if (m_loop) m_loop->exit(0);
}

bool WindowImplBase::Create(const QString& title, bool toolWindow, QSize size)
{
    setWindowTitle(title);
    setObjectName(GetWindowClassName());
    if (toolWindow) setWindowFlag(Qt::Tool, true);
    CDialogBuilder builder;
    QWidget* root = builder.Create(GetSkinFile(), &m_pm, this, nullptr);
    if (!root) return false;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(root);
    m_pm.SetRoot(root);
    m_captionHeight = builder.CaptionHeight();
    // The caller's size wins, then the layout's, then 400 x 300. It is kept unscaled so that
    // SetDPI can start from it again.
    m_designSize = size.isValid() && !size.isEmpty() ? size : builder.WindowSize();
    if (!m_designSize.isValid() || m_designSize.isEmpty()) m_designSize = QSize(400, 300);
    const QSize minimum = builder.MinimumSize();
    if (minimum.isValid() && !minimum.isEmpty()) setMinimumSize(minimum);
    resize(m_designSize * m_pm.Scale());
    root->setFont(
        CResourceManager::GetInstance().GetFont(CResourceManager::GetInstance().GetDefaultFontId(), m_pm.Scale()));
    // By now the root and the size are set, so InitWindow can look up controls; "windowinit"
    // follows it.
    InitWindow();
    m_pm.SendNotify(root, UiNotify::kWindowInit);
    return true;
}

void WindowImplBase::SetDPI(int dpi)
{
    if (dpi <= 0 || dpi == m_pm.GetDPI()) return;
    m_pm.SetDPI(dpi);
    if (QWidget* root = m_pm.GetRoot())
        root->setFont(
            CResourceManager::GetInstance().GetFont(CResourceManager::GetInstance().GetDefaultFontId(), m_pm.Scale()));
    // Scaling starts from the design size, not the current one, so repeated changes do not add up:
    // 400 x 300 becomes 600 x 450 at 144 DPI and returns exactly at 96.
    if (m_designSize.isValid()) resize(m_designSize * m_pm.Scale());
}

void WindowImplBase::CenterWindow()
{
    QRect area;
    if (QWidget* owner = parentWidget(); owner && owner->isVisible())
        area = owner->window()->frameGeometry();
    else if (QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    if (area.isEmpty()) return;
    QRect r = frameGeometry();
    r.moveCenter(area.center());
    move(r.topLeft());
}

int WindowImplBase::ShowModal()
{
    if (m_loop) return 0;  // already running: a second request does nothing
    m_result = 0;
    // With an owner only its windows are blocked; without one the whole application is.
    setWindowModality(parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
    show();
    raise();
    activateWindow();
    QEventLoop loop;
    m_loop = &loop;
    loop.exec(QEventLoop::DialogExec);
    m_loop = nullptr;
    return m_result;
}

void WindowImplBase::Close(int result)
{
    m_result = result;
    hide();
    // exit() only asks the loop to stop, so OnFinalMessage still runs before ShowModal returns
    // m_result, which is why the result is stored first.
    if (m_loop) m_loop->exit(result);
    OnFinalMessage();
}

void WindowImplBase::OnLanguageChanged()
{
    m_pm.ReloadText();
    update();
}

void WindowImplBase::Notify(TNotifyUI& msg)
{
    if (msg.type != UiNotify::kClick) return;
    const QString name = msg.senderName.toLower();
    if (name == "closebtn")
        Close(0);
    else if (name == "minbtn")
        showMinimized();
    else if (name == "maxbtn")
        showMaximized();
    else if (name == "restorebtn")
        showNormal();
}

QWidget* WindowImplBase::CreateControl(const QString& tag)
{
    Q_UNUSED(tag);
    return nullptr;
}

bool WindowImplBase::inCaption(const QPoint& pos) const
{
    if (m_captionHeight <= 0) return false;
    // A caption 30 high at scale 1.5 covers y from 0 to 44.
    if (pos.y() >= static_cast<int>(m_captionHeight * m_pm.Scale())) return false;
    // Only the caption's background drags; its buttons and edits keep their clicks.
    QWidget* child = childAt(pos);
    while (child && child != this) {
        // The walk goes up through the parents, so a label inside a button counts as the button.
        // Buttons are tested by class too, since one may take no focus.
        if (child->focusPolicy() != Qt::NoFocus || qobject_cast<const QAbstractButton*>(child)) return false;
        child = child->parentWidget();
    }
    return true;
}

void WindowImplBase::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && inCaption(event->position().toPoint())) {
        // The window system moves the window if it can; the manual drag below is the fallback.
        if (windowHandle() && windowHandle()->startSystemMove()) return;
        m_dragging = true;
        // Pressing at (500, 310) in a window at (400, 300) stores (100, 10); moving to (520, 330)
        // then puts the window at (420, 320).
        m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
        return;
    }
    QWidget::mousePressEvent(event);
}

void WindowImplBase::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging) {
        move(event->globalPosition().toPoint() - m_dragOffset);
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void WindowImplBase::mouseReleaseEvent(QMouseEvent* event)
{
    m_dragging = false;
    QWidget::mouseReleaseEvent(event);
}

void WindowImplBase::closeEvent(QCloseEvent* event)
{
    // The window manager's close acts like the close button of the layout.
    if (isVisible()) {
        // Close hides the window first, so a close event that follows it skips this block and
        // OnFinalMessage is not called twice.
        m_result = 0;
        if (m_loop) m_loop->exit(0);
        OnFinalMessage();
    }
    event->accept();
}

void WindowImplBase::keyPressEvent(QKeyEvent* event)
{
    // Escape closes the window only during a modal run, with result 0; otherwise the key gets Qt's
    // normal handling.
    if (event->key() == Qt::Key_Escape && m_loop) {
        Close(0);
        return;
    }
    QWidget::keyPressEvent(event);
}

void WindowImplBase::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
}
