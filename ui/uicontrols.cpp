/*
 * Gives controls of different Qt classes one set of operations by testing the class with
 * qobject_cast and by keeping extra state in dynamic properties on the widget itself. Setters
 * store a language key, image description or colour there, then update the widget; getters read it
 * back, and uiRetext uses the stored keys to fetch the texts again. Combo and list items keep
 * their key and user data in two item roles. Most functions accept a null widget and then do
 * nothing or return an empty value.
 */
#include "ui/uicontrols.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTextEdit>
#include <optional>

#include "ui/paintmanager.h"
#include "ui/resourcemanager.h"

namespace {
const char* const kTextKey = "ui_textKey";
const char* const kToolTipKey = "ui_toolTipKey";
const char* const kUserData = "ui_userData";
const char* const kBkColor = "ui_bkColor";
const char* const kTextColor = "ui_textColor";
// Holds the last name that refreshAccessibleName set, which is how it tells its own names from
// those set by other code.
const char* const kAutoAccessibleName = "ui_autoAccessibleName";
// The roles start one above Qt::UserRole, the default role of QComboBox::itemData, so that one
// stays free for other data.
constexpr int kItemKeyRole = Qt::UserRole + 1;
constexpr int kItemDataRole = Qt::UserRole + 2;

QByteArray imageProperty(const QString& which)
{
    // Lower-casing makes image names case-insensitive: "HotImage" and "hotimage" both become
    // "ui_img_hotimage".
    return "ui_img_" + which.toLower().toLatin1();
}

void applyText(QWidget* w, const QString& text)
{
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        b->setText(text);
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
        l->setText(text);
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
        e->setText(text);
    } else if (auto* c = qobject_cast<QComboBox*>(w)) {
        // A combo that is not editable shows its current item, so a text set on it has no effect.
        if (c->isEditable()) c->setEditText(text);
    } else if (auto* t = qobject_cast<QTextEdit*>(w)) {
        t->setPlainText(text);
    } else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) {
        p->setPlainText(text);
    } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
        g->setTitle(text);
    } else {
        // Any other class keeps the text in a "text" property, the same one uiText falls back to,
        // and is repainted.
        w->setProperty("text", text);
        w->update();
    }
}

// Controls that show a value rather than a caption: a screen reader names them by their tooltip.
bool showsValue(const QWidget* w)
{
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QAbstractSlider*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w) ||
           qobject_cast<const QListWidget*>(w);
}

// The accessible name follows the visible caption, or the tooltip for a control without one (an
// icon button, a slider, an edit). A name that code set on purpose is left alone.
void refreshAccessibleName(QWidget* w)
{
    const QString current = w->accessibleName();
    // A name that is not empty and differs from the last automatic one came from elsewhere and
    // stays. If the automatic name was "Volume" and the widget still says "Volume", it may be
    // replaced.
    if (!current.isEmpty() && current != w->property(kAutoAccessibleName).toString()) return;
    QString name;
    // With a visible caption the name stays empty, and Qt's accessibility falls back to the
    // caption of buttons and labels.
    if (showsValue(w) || uiText(w).isEmpty()) name = w->toolTip();
    w->setAccessibleName(name);
    w->setProperty(kAutoAccessibleName, name);
}

// Per-control style for the state images of buttons: generated from the stored descriptions.
void rebuildButtonStyle(QWidget* w)
{
    auto* b = qobject_cast<QAbstractButton*>(w);
    if (!b) return;
    const auto& rm = CResourceManager::GetInstance();
    struct State {
        const char* which;
        const char* pseudo;
    };
    // The order matters: these rules are equally specific, so the later one wins when several
    // states apply. A checked button under the mouse shows its selected image, and while pressed
    // its pushed image.
    static const State states[] = {{"normalimage", ""},
                                   {"hotimage", ":hover"},
                                   {"selectedimage", ":checked"},
                                   {"pushedimage", ":pressed"},
                                   {"disabledimage", ":disabled"}};
    QString qss;
    for (const State& s : states) {
        const QString path = rm.ResolveImage(w->property(imageProperty(QString::fromLatin1(s.which))).toString());
        // A state without an image gets no rule, so the plain rule from "normalimage" still covers
        // it.
        if (path.isEmpty()) continue;
        qss += QStringLiteral("%1%2 { border-image: url(\"%3\") 0 0 0 0 stretch stretch; border: none; }\n")
                   .arg(QString::fromLatin1(w->metaObject()->className()), QString::fromLatin1(s.pseudo), path);
    }
    // This replaces the widget's whole style sheet, including one set elsewhere; with no images
    // left it becomes empty.
    w->setStyleSheet(qss);
}
}  // namespace

void uiSetTextKey(QWidget* w, const QString& key)
{
    if (!w) return;
    w->setProperty(kTextKey, key);
    // An empty key clears the text instead of looking anything up.
    applyText(w, key.isEmpty() ? QString() : CResourceManager::GetInstance().GetText(key));
    refreshAccessibleName(w);
}

void uiSetText(QWidget* w, const QString& text)
{
    if (!w) return;
    // An invalid QVariant removes the property, so a later uiRetext leaves the plain text alone.
    w->setProperty(kTextKey, QVariant());
    applyText(w, text);
    refreshAccessibleName(w);
}

QString uiText(const QWidget* w)
{
    if (!w) return {};
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text();
    if (auto* l = qobject_cast<const QLabel*>(w)) return l->text();
    if (auto* e = qobject_cast<const QLineEdit*>(w)) return e->text();
    if (auto* c = qobject_cast<const QComboBox*>(w)) return c->currentText();
    if (auto* t = qobject_cast<const QTextEdit*>(w)) return t->toPlainText();
    if (auto* p = qobject_cast<const QPlainTextEdit*>(w)) return p->toPlainText();
    if (auto* g = qobject_cast<const QGroupBox*>(w)) return g->title();
    return w->property("text").toString();
}

QString uiTextKey(const QWidget* w)
{
    return w ? w->property(kTextKey).toString() : QString();
}

void uiSetToolTipKey(QWidget* w, const QString& key)
{
    if (!w) return;
    w->setProperty(kToolTipKey, key);
    w->setToolTip(key.isEmpty() ? QString() : CResourceManager::GetInstance().GetText(key));
    refreshAccessibleName(w);
}

void uiRetext(QWidget* w)
{
    if (!w) return;
    const auto& rm = CResourceManager::GetInstance();
    const QVariant key = w->property(kTextKey);
    // Only texts with a stored key are fetched again; what the user typed or code set as plain
    // text survives a language change.
    if (key.isValid() && !key.toString().isEmpty()) applyText(w, rm.GetText(key.toString()));
    const QVariant tip = w->property(kToolTipKey);
    if (tip.isValid() && !tip.toString().isEmpty()) w->setToolTip(rm.GetText(tip.toString()));
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        for (int i = 0; i < c->count(); ++i) {
            const QString k = c->itemData(i, kItemKeyRole).toString();
            if (!k.isEmpty()) c->setItemText(i, rm.GetText(k));
        }
    } else if (auto* l = qobject_cast<QListWidget*>(w)) {
        for (int i = 0; i < l->count(); ++i) {
            const QString k = l->item(i)->data(kItemKeyRole).toString();
            if (!k.isEmpty()) l->item(i)->setText(rm.GetText(k));
        }
    }
    // This comes last because the accessible name is taken from the text and tooltip just updated.
    refreshAccessibleName(w);
}

void uiSetImage(QWidget* w, const QString& which, const QString& description)
{
    if (!w) return;
    w->setProperty(imageProperty(which), description);
    const QString lower = which.toLower();
    // Only the button state images go through the style sheet. The background and foreground
    // images are not in its table, so for them storing the description and repainting is enough.
    if (lower != QStringLiteral("bkimage") && lower != QStringLiteral("foreimage")) rebuildButtonStyle(w);
    w->update();
}

QString uiImage(const QWidget* w, const QString& which)
{
    return w ? w->property(imageProperty(which)).toString() : QString();
}

void uiSetBkColor(QWidget* w, quint32 argb)
{
    if (!w) return;
    // Colour 0 is stored as no property at all, and uiBkColor returns 0 for a missing one, so 0
    // always reads as "no colour".
    w->setProperty(kBkColor, argb == 0 ? QVariant() : QVariant(argb));
    w->update();
}

quint32 uiBkColor(const QWidget* w)
{
    return w ? w->property(kBkColor).toUInt() : 0;
}

void uiSetTextColor(QWidget* w, quint32 argb)
{
    if (!w) return;
    w->setProperty(kTextColor, argb);
    QPalette p = w->palette();
    // Three roles are set because Qt takes the text colour from a different one by class:
    // WindowText for labels, ButtonText for buttons, Text for edits.
    p.setColor(QPalette::WindowText, uiColor(argb));
    p.setColor(QPalette::ButtonText, uiColor(argb));
    p.setColor(QPalette::Text, uiColor(argb));
    w->setPalette(p);
}

bool uiIsSelected(const QWidget* w)
{
    auto* b = qobject_cast<const QAbstractButton*>(w);
    return b && b->isCheckable() && b->isChecked();
}

void uiSetSelected(QWidget* w, bool selected, bool notify)
{
    auto* b = qobject_cast<QAbstractButton*>(w);
    if (!b || !b->isCheckable()) return;
    if (notify) {
        // With notification the normal Qt path runs, including the group's rule that a checked
        // exclusive button cannot simply be cleared.
        b->setChecked(selected);
        return;
    }
    const QSignalBlocker block(b);
    if (!selected && b->group() && b->group()->exclusive()) {
        // An exclusive group refuses to clear its checked button directly.
        b->group()->setExclusive(false);
        b->setChecked(false);
        // The group must become exclusive again, or later clicks could leave several of its
        // options checked.
        b->group()->setExclusive(true);
    } else {
        b->setChecked(selected);
    }
}

bool uiSelectTab(QWidget* tabLayout, int index)
{
    auto* s = qobject_cast<QStackedWidget*>(tabLayout);
    // An index out of range, or a widget that is not a page stack, leaves the shown page unchanged
    // and returns false.
    if (!s || index < 0 || index >= s->count()) return false;
    s->setCurrentIndex(index);
    return true;
}

int uiCurrentTab(const QWidget* tabLayout)
{
    auto* s = qobject_cast<const QStackedWidget*>(tabLayout);
    return s ? s->currentIndex() : -1;
}

QString uiUserData(const QWidget* w)
{
    return w ? w->property(kUserData).toString() : QString();
}

void uiSetUserData(QWidget* w, const QString& data)
{
    if (w) w->setProperty(kUserData, data);
}

namespace {
void addItem(QWidget* w, const QString& text, const QString& key, const QString& userData)
{
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        // Qt selects the first item added to an empty combo by itself. Blocking signals hides both
        // that and the reset to -1 below, so handlers see no selection the user never made.
        const QSignalBlocker block(c);
        const bool wasEmpty = c->count() == 0;
        c->addItem(text);
        c->setItemData(c->count() - 1, key, kItemKeyRole);
        c->setItemData(c->count() - 1, userData, kItemDataRole);
        // Like a skinned combo, a new list starts with nothing chosen.
        if (wasEmpty) c->setCurrentIndex(-1);
    } else if (auto* l = qobject_cast<QListWidget*>(w)) {
        // Passing the list to the constructor appends the item and makes the list its owner.
        auto* item = new QListWidgetItem(text, l);
        item->setData(kItemKeyRole, key);
        item->setData(kItemDataRole, userData);
    }
}
}  // namespace

void uiAddItemKey(QWidget* w, const QString& key, const QString& userData)
{
    addItem(w, CResourceManager::GetInstance().GetText(key), key, userData);
}

void uiAddItemText(QWidget* w, const QString& text, const QString& userData)
{
    // The empty key marks the item as plain text, which uiRetext skips.
    addItem(w, text, {}, userData);
}

int uiItemCount(const QWidget* w)
{
    // qobject_cast returns null for a null widget, so null ends at the 0 below like any control
    // without items.
    if (auto* c = qobject_cast<const QComboBox*>(w)) return c->count();
    if (auto* l = qobject_cast<const QListWidget*>(w)) return l->count();
    return 0;
}

int uiCurSel(const QWidget* w)
{
    if (auto* c = qobject_cast<const QComboBox*>(w)) return c->currentIndex();
    if (auto* l = qobject_cast<const QListWidget*>(w)) return l->currentRow();
    return -1;
}

bool uiSelectItem(QWidget* w, int index, bool notify)
{
    // Index -1 is allowed and clears the selection. With three items the valid range is -1 to 2.
    if (index < -1 || index >= uiItemCount(w)) return false;
    std::optional<QSignalBlocker> block;
    // The optional keeps the blocker alive until the function returns; one declared inside the if
    // would unblock the signals before the selection changes.
    if (!notify) block.emplace(w);
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        c->setCurrentIndex(index);
        // A silent change emits no signal, so the stored index is brought up to date here.
        if (!notify) c->setProperty("ui_prevIndex", index);
    } else if (auto* l = qobject_cast<QListWidget*>(w)) {
        l->setCurrentRow(index);
    }
    return true;
}

void uiRemoveAllItems(QWidget* w)
{
    const QSignalBlocker block(w);
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        c->clear();
        c->setProperty("ui_prevIndex", -1);
    } else if (auto* l = qobject_cast<QListWidget*>(w)) {
        l->clear();
    }
}

QColor uiColor(quint32 argb)
{
    // fromRgba keeps the alpha byte; the QColor constructor that takes a QRgb would ignore it and
    // give an opaque colour.
    return QColor::fromRgba(argb);
}

quint32 uiArgb(const QColor& c)
{
    return c.rgba();
}

bool uiParseColor(const QString& text, quint32& argb)
{
    QString t = text.trimmed();
    if (t.startsWith(QLatin1Char('#')))
        t = t.mid(1);
    else if (t.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive))
        t = t.mid(2);
    else
        return false;
    bool ok = false;
    const quint32 v = t.toUInt(&ok, 16);
    // Digits that are not hexadecimal, or a value above 32 bits, end here, and argb keeps its old
    // value as on every failure.
    if (!ok) return false;
    if (t.size() == 6) {
        // Six digits carry no alpha, so the colour is made opaque: "#336699" gives 0xFF336699,
        // while "0x80336699" has eight and is kept as written.
        argb = 0xFF000000u | v;
        return true;
    }
    if (t.size() == 8) {
        argb = v;
        return true;
    }
    return false;
}
