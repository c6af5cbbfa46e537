/*
 * Connects the widgets of one window to its notifiers and keeps their scaled look. AttachControl
 * translates Qt signals and filtered events into SendNotify calls, which pass a message to each
 * registered notifier. Geometry and font ids are recorded unscaled by SetDesign and applied by
 * ApplyDesign, so a new DPI is computed from the originals and rounding errors do not build up.
 * The event filter also paints colour and image backgrounds before the control paints itself.
 * Records keyed by widget pointer are removed when the widget is destroyed.
 */
#include "ui/paintmanager.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSlider>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTimer>

#include "ui/imagedraw.h"
#include "ui/resourcemanager.h"
#include "ui/tilelayout.h"
#include "ui/uicontrols.h"

namespace {
const char* const kManagerProperty = "ui_paintManager";

int scaled(int v, double s)
{
    // Halves round up: 5 at 1.5 is 7.5, and 7.5 + 0.5 gives 8. Negative values are returned
    // unscaled.
    return v < 0 ? v : static_cast<int>(v * s + 0.5);
}

// Options in an exclusive group report only the newly selected one; stand-alone options and check
// boxes report every change.
bool reportsToggle(const QAbstractButton* b, bool checked)
{
    return checked || !(b->group() && b->group()->exclusive());
}
bool takesText(const QWidget* w)
{
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w);
}
}  // namespace

CPaintManagerUI::CPaintManagerUI(QObject* parent) : QObject(parent)
{
    CResourceManager::GetInstance().RegisterManager(this);
}

CPaintManagerUI::~CPaintManagerUI()
{
    // Unregistered first, so that the resource manager no longer lists an object that is being
    // taken down.
    CResourceManager::GetInstance().UnregisterManager(this);
    // The timers are created without a parent, so nothing else deletes them.
    for (auto& perControl : m_timers)
        for (QTimer* t : perControl) delete t;
}

CPaintManagerUI* CPaintManagerUI::ManagerOf(const QWidget* w)
{
    // Climbs from the widget to the nearest ancestor that SetRoot marked, so any control inside a
    // window finds its manager, and a nested root hides the outer one.
    for (const QWidget* p = w; p; p = p->parentWidget()) {
        const QVariant v = p->property(kManagerProperty);
        // The property holds a QObject pointer, so the cast relies on SetRoot being the one that
        // stores it.
        if (v.isValid()) return static_cast<CPaintManagerUI*>(v.value<QObject*>());
    }
    return nullptr;
}

void CPaintManagerUI::SetRoot(QWidget* root)
{
    m_root = root;
    if (!root) return;
    root->setProperty(kManagerProperty, QVariant::fromValue<QObject*>(this));
    root->installEventFilter(this);
    noteBackground(root);
}

QWidget* CPaintManagerUI::FindControl(const QString& name) const
{
    // An empty name must stop here: findChild takes a null name as "any" and would return some
    // unrelated widget.
    if (!m_root || name.isEmpty()) return nullptr;
    // findChild looks only at descendants, so the root is compared separately.
    if (m_root->objectName() == name) return m_root;
    return m_root->findChild<QWidget*>(name);
}

void CPaintManagerUI::AddNotifier(INotifyUI* notifier)
{
    if (notifier && !m_notifiers.contains(notifier)) m_notifiers.append(notifier);
}

void CPaintManagerUI::RemoveNotifier(INotifyUI* notifier)
{
    m_notifiers.removeAll(notifier);
}

void CPaintManagerUI::SendNotify(QWidget* sender, const QString& type, qintptr wParam, qintptr lParam)
{
    TNotifyUI msg;
    msg.type = type;
    msg.sender = sender;
    msg.senderName = sender ? sender->objectName() : QString();
    msg.wParam = wParam;
    msg.lParam = lParam;
    SendNotify(msg);
}

void CPaintManagerUI::SendNotify(TNotifyUI& msg)
{
    // A notifier may close the window or add notifiers while we deliver; work on a copy and stop
    // when this manager's window is gone.
    const QPointer<CPaintManagerUI> self(this);
    const auto notifiers = m_notifiers;
    for (INotifyUI* n : notifiers) {
        if (!self) return;
        // Tested against the live list: a notifier that an earlier one removed during this
        // delivery may already be deleted. One added meanwhile is not in the copy and first hears
        // the next message.
        if (!m_notifiers.contains(n)) continue;
        n->Notify(msg);
    }
}

bool CPaintManagerUI::SetTimer(QWidget* control, int id, int milliseconds)
{
    if (!control || milliseconds < 0) return false;
    auto& perControl = m_timers[control];
    // The first timer of a control also arranges the clean-up. The handler uses the pointer only
    // as a key, because the widget is already being destroyed when it runs.
    if (perControl.isEmpty())
        connect(control, &QObject::destroyed, this, [this, control] {
            for (QTimer* t : m_timers.value(control)) delete t;
            m_timers.remove(control);
        });
    // A reference into the hash, so assigning the new timer stores it. A known id reuses its
    // timer, and start() below then restarts it with the new interval.
    QTimer*& timer = perControl[id];
    if (!timer) {
        timer = new QTimer();
        QPointer<QWidget> target(control);
        connect(timer, &QTimer::timeout, this, [this, target, id] {
            // The QPointer makes a late tick harmless once the control has gone. The id travels as
            // wParam, so one control can tell its timers apart.
            if (target) SendNotify(target, UiNotify::kTimer, id, 0);
        });
    }
    timer->start(milliseconds);
    return true;
}

bool CPaintManagerUI::KillTimer(QWidget* control, int id)
{
    auto it = m_timers.find(control);
    if (it == m_timers.end()) return false;
    // take() removes the entry and yields null for an unknown id, so a second kill of the same
    // timer returns false.
    QTimer* t = it->take(id);
    if (!t) return false;
    delete t;
    return true;
}

void CPaintManagerUI::KillTimers(QWidget* control)
{
    auto it = m_timers.find(control);
    if (it == m_timers.end()) return;
    for (QTimer* t : *it) delete t;
    it->clear();
}

bool CPaintManagerUI::HasTimer(QWidget* control, int id) const
{
    auto it = m_timers.constFind(control);
    return it != m_timers.constEnd() && it->contains(id);
}

QButtonGroup* CPaintManagerUI::OptionGroup(const QString& group)
{
    // A name seen for the first time inserts a null pointer, which is filled in below. Options
    // that ask for the same name in this manager thus share one exclusive group, owned by the
    // manager.
    QButtonGroup*& g = m_groups[group];
    if (!g) {
        g = new QButtonGroup(this);
        g->setExclusive(true);
    }
    return g;
}

void CPaintManagerUI::AttachControl(QWidget* control)
{
    if (!control) return;
    QPointer<QWidget> c(control);
    if (auto* b = qobject_cast<QAbstractButton*>(control)) {
        connect(b, &QAbstractButton::clicked, this, [this, c] {
            if (c) SendNotify(c, UiNotify::kClick);
        });
        connect(b, &QAbstractButton::toggled, this, [this, b](bool checked) {
            if (!b->isCheckable() || !reportsToggle(b, checked)) return;
            // An option bound to a tab layout turns its page.
            const QString tab = b->property("ui_bindTab").toString();
            // The page turns before the notification goes out, so a notifier already finds the new
            // page current.
            if (checked && !tab.isEmpty()) uiSelectTab(FindControl(tab), b->property("ui_bindIndex").toInt());
            SendNotify(b, UiNotify::kSelectChanged, checked ? 1 : 0);
        });
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
        // Qt reports only the new index, so the last one is kept on the widget to fill lParam.
        combo->setProperty("ui_prevIndex", combo->currentIndex());
        connect(combo, &QComboBox::currentIndexChanged, this, [this, combo](int index) {
            const int previous = combo->property("ui_prevIndex").toInt();
            // Stored before notifying: a notifier that changes the selection again then gets the
            // right previous index.
            combo->setProperty("ui_prevIndex", index);
            if (index == previous) return;
            SendNotify(combo, UiNotify::kItemSelect, index, previous);
        });
        control->installEventFilter(this);
    } else if (auto* slider = qobject_cast<QSlider*>(control)) {
        connect(slider, &QSlider::valueChanged, this, [this, slider](int value) {
            // A drag from 10 to 12 sends "movevaluechanged" for the values passed, and the release
            // below sends one "valuechanged" with 12. Changes without a held handle, by key or by
            // program, send "valuechanged" at once.
            SendNotify(slider, slider->isSliderDown() ? UiNotify::kMoveValueChanged : UiNotify::kValueChanged, value);
        });
        connect(slider, &QSlider::sliderReleased, this,
                [this, slider] { SendNotify(slider, UiNotify::kValueChanged, slider->value()); });
    } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        // textEdited fires for the user's typing only, so setText from the program sends no
        // "textchanged".
        connect(edit, &QLineEdit::textEdited, this, [this, edit] { SendNotify(edit, UiNotify::kTextChanged); });
        connect(edit, &QLineEdit::returnPressed, this, [this, edit] { SendNotify(edit, UiNotify::kReturn); });
        control->installEventFilter(this);
    } else if (qobject_cast<QTextEdit*>(control) || qobject_cast<QPlainTextEdit*>(control)) {
        control->installEventFilter(this);
    } else if (auto* list = qobject_cast<QListWidget*>(control)) {
        list->setProperty("ui_prevIndex", list->currentRow());
        connect(list, &QListWidget::currentRowChanged, this, [this, list](int row) {
            const int previous = list->property("ui_prevIndex").toInt();
            list->setProperty("ui_prevIndex", row);
            SendNotify(list, UiNotify::kItemSelect, row, previous);
        });
        connect(list, &QListWidget::itemClicked, this,
                [this, list](QListWidgetItem* item) { SendNotify(list, UiNotify::kItemClick, list->row(item)); });
        connect(list, &QListWidget::itemActivated, this,
                [this, list](QListWidgetItem* item) { SendNotify(list, UiNotify::kItemActivate, list->row(item)); });
    } else if (auto* tab = qobject_cast<QStackedWidget*>(control)) {
        connect(tab, &QStackedWidget::currentChanged, this,
                [this, tab](int index) { SendNotify(tab, UiNotify::kTabSelect, index); });
    }
    // Backgrounds drawn from the layout's colour and image, under the control's own painting.
    if (!control->property("ui_bkPainted").toBool()) {
        control->setProperty("ui_bkPainted", true);
        control->installEventFilter(this);
    }
    // Picks up background properties set before the filter was in place; later changes arrive as
    // DynamicPropertyChange events.
    noteBackground(control);
}

bool CPaintManagerUI::eventFilter(QObject* watched, QEvent* event)
{
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w) return false;
    switch (event->type()) {
        case QEvent::FocusIn:
            if (takesText(w)) SendNotify(w, UiNotify::kSetFocus);
            break;
        case QEvent::FocusOut:
            if (takesText(w)) SendNotify(w, UiNotify::kKillFocus);
            break;
        case QEvent::Resize:
            // Only the root's resize counts as the window's; wParam is the width and lParam the
            // height.
            if (w == m_root) SendNotify(w, UiNotify::kWindowSize, w->width(), w->height());
            break;
        case QEvent::DynamicPropertyChange: {
            const QByteArray name = static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName();
            // Keeps m_backgrounds in step with the properties. The paint branch trusts that set,
            // so a background missing from it would not be drawn.
            if (name.startsWith("ui_bk") || name == "ui_img_bkimage") noteBackground(w);
            break;
        }
        case QEvent::Paint: {
            // Most controls have no background of their own; a preview frame paints hundreds.
            if (!m_backgrounds.contains(w)) break;
            const quint32 bk = uiBkColor(w);
            const QString image = uiImage(w, QStringLiteral("bkimage"));
            // Colour 0 stands for no colour, so a control with neither colour nor image is left
            // alone.
            if (bk == 0 && image.isEmpty()) break;
            QPainter painter(w);
            if (bk != 0) {
                // The radius is kept in design units and cut to whole pixels: 5 at 1.25 is 6.25,
                // drawn as 6.
                const int radius = static_cast<int>(w->property("ui_bkRadius").toInt() * Scale());
                if (radius > 0) {
                    painter.setRenderHint(QPainter::Antialiasing, true);
                    painter.setPen(Qt::NoPen);
                    painter.setBrush(uiColor(bk));
                    painter.drawRoundedRect(QRectF(w->rect()), radius, radius);
                } else {
                    painter.fillRect(w->rect(), uiColor(bk));
                }
            }
            if (!image.isEmpty()) {
                QRect area = w->rect();
                if (w->property("ui_bkMode").toString() == QStringLiteral("center")) {
                    // Natural size at the window's scale, centred (illustrations keep their shape).
                    const QSize natural = uiImageSize(CResourceManager::GetInstance().ResolveImage(image)) * Scale();
                    if (natural.isValid()) {
                        QRect r(QPoint(0, 0), natural.boundedTo(area.size()));
                        r.moveCenter(area.center());
                        area = r;
                    }
                }
                uiDrawImage(painter, area, image);
            }
            break;
        }
        default:
            break;
    }
    // The event goes on to the control in every case. Returning true for a paint would leave the
    // background without the control's own content.
    return false;
}

void CPaintManagerUI::forget(QObject* object)
{
    // Called from destroyed(), when the widget part no longer exists; the pointer serves only as a
    // key and must not be dereferenced.
    m_design.remove(static_cast<QWidget*>(object));
    m_backgrounds.remove(object);
}

void CPaintManagerUI::noteBackground(QWidget* w)
{
    if (!w) return;
    const bool has = uiBkColor(w) != 0 || !uiImage(w, QStringLiteral("bkimage")).isEmpty();
    if (!has) {
        m_backgrounds.remove(w);
        return;
    }
    if (m_backgrounds.contains(w)) return;
    m_backgrounds.insert(w);
    // A control can lose and regain its background, coming here again each time; UniqueConnection
    // keeps a single connection.
    connect(w, &QObject::destroyed, this, &CPaintManagerUI::forget, Qt::UniqueConnection);
}

void CPaintManagerUI::SetDesign(QWidget* w, const UiDesignGeometry& g)
{
    if (!w) return;
    // Connects only for a new record, so replacing a design adds no further connection. A control
    // that also has a background may be connected twice, and the second call of forget() finds
    // nothing to remove.
    if (!m_design.contains(w)) connect(w, &QObject::destroyed, this, &CPaintManagerUI::forget);
    m_design.insert(w, g);
}

const UiDesignGeometry* CPaintManagerUI::Design(QWidget* w) const
{
    auto it = m_design.constFind(w);
    // The pointer leads into the hash, so it must not be kept across a SetDesign call or the
    // destruction of a recorded widget.
    return it == m_design.constEnd() ? nullptr : &it.value();
}

void CPaintManagerUI::ApplyDesign(QWidget* w)
{
    auto it = m_design.constFind(w);
    if (it == m_design.constEnd()) return;
    const UiDesignGeometry& g = it.value();
    const double s = Scale();
    // Negative fields mean "not set" and leave the widget as it is. The fixed size comes first
    // because it sets both limits: width 100 with maxWidth 150 at scale 1 ends as the range 100 to
    // 150.
    if (g.width >= 0) w->setFixedWidth(scaled(g.width, s));
    if (g.height >= 0) w->setFixedHeight(scaled(g.height, s));
    if (g.minWidth >= 0) w->setMinimumWidth(scaled(g.minWidth, s));
    if (g.minHeight >= 0) w->setMinimumHeight(scaled(g.minHeight, s));
    if (g.maxWidth >= 0) w->setMaximumWidth(scaled(g.maxWidth, s));
    if (g.maxHeight >= 0) w->setMaximumHeight(scaled(g.maxHeight, s));
    // After the limits, because setGeometry clamps the size to the minimum and maximum in force.
    if (g.floating)
        w->setGeometry(scaled(g.pos.x(), s), scaled(g.pos.y(), s), scaled(g.pos.width(), s), scaled(g.pos.height(), s));
    // Margins and spacing are applied to box and tile layouts only; other layouts keep theirs.
    if (QLayout* layout = w->layout();
        layout && (qobject_cast<QBoxLayout*>(layout) || dynamic_cast<CTileLayout*>(layout))) {
        if (g.hasInset)
            layout->setContentsMargins(scaled(g.inset.left(), s), scaled(g.inset.top(), s), scaled(g.inset.right(), s),
                                       scaled(g.inset.bottom(), s));
        if (g.childPadding >= 0) layout->setSpacing(scaled(g.childPadding, s));
    }
    if (g.fontId >= 0) w->setFont(CResourceManager::GetInstance().GetFont(g.fontId, s));
    // The property holds the unscaled icon size, so each pass starts from the design value.
    const QVariant icon = w->property("ui_iconSize");
    if (icon.isValid())
        if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setIconSize(icon.toSize() * s);
}

void CPaintManagerUI::SetControlFont(QWidget* w, int fontId)
{
    if (!w) return;
    // A control without a record starts from a default one. Keeping the id in the record lets
    // later DPI and font reloads choose the same font again.
    UiDesignGeometry g = m_design.value(w);
    g.fontId = fontId;
    SetDesign(w, g);
    w->setFont(CResourceManager::GetInstance().GetFont(fontId, Scale()));
}

void CPaintManagerUI::SetDPI(int dpi)
{
    if (dpi <= 0) return;
    m_dpi = dpi;
    // m_dpi has to be stored before this loop, since ApplyDesign reads the scale anew for each
    // widget.
    for (auto it = m_design.constBegin(); it != m_design.constEnd(); ++it) ApplyDesign(it.key());
    // A root without a record is not reached by the loop, so its font is scaled here.
    if (m_root && !m_design.contains(m_root)) m_root->setFont(CResourceManager::GetInstance().GetFont(-1, Scale()));
}

void CPaintManagerUI::ReloadFonts()
{
    const double s = Scale();
    const auto& rm = CResourceManager::GetInstance();
    // The root comes first, because child widgets without a font of their own inherit from it;
    // recorded controls then get theirs.
    if (m_root) m_root->setFont(rm.GetFont(rm.GetDefaultFontId(), s));
    for (auto it = m_design.constBegin(); it != m_design.constEnd(); ++it)
        if (it->fontId >= 0) it.key()->setFont(rm.GetFont(it->fontId, s));
}

void CPaintManagerUI::ReloadText()
{
    if (!m_root) return;
    uiRetext(m_root);
    const auto children = m_root->findChildren<QWidget*>();
    for (QWidget* w : children) uiRetext(w);
    // The host is handled apart when it differs from the root, because the search above covers
    // only the root and its descendants.
    if (m_host && m_host != m_root) uiRetext(m_host);
}
