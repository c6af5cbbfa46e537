/*
 * Shows the steps of a macro as table rows with action, direction and delay, and lets the user
 * edit the delay. Rows are written by fillRow, whether they come from showActions, showRow,
 * insertAction or retext. The table does not keep the macro: an edited delay is only reported
 * through delayEdited, and the owner has to update its own list. m_filling separates the table's
 * own writes from the user's edits.
 */
#include "shell/panels/macroactionlist.h"

#include <QHeaderView>
#include <QIntValidator>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <algorithm>

#include "ui/resourcemanager.h"

namespace {

// The values are column numbers and also indexes into the cells array of fillRow, so both must
// keep the same order. ColumnCount has to stay last.
enum Column { ColumnAction, ColumnDirection, ColumnDelay, ColumnCount };

QString text(const char* key)
{
    return CResourceManager::GetInstance().GetText(QString::fromLatin1(key));
}

// A key's language text; while a language lacks it, the readable end of the key ("keyboard_key_A"
// shows "A").
QString nameText(std::string_view key)
{
    const QString k = QString::fromLatin1(key.data(), qsizetype(key.size()));
    bool found = false;
    const QString t = CResourceManager::GetInstance().GetText(k, &found);
    // A text equal to its key counts as missing too. The prefix is then cut and underscores become
    // spaces, so "keyboard_key_Page_Up" shows "Page Up"; a key with neither prefix is shown whole.
    if (found && t != k) return t;
    for (const char* prefix : {"keyboard_key_", "mouse_key_"})
        if (k.startsWith(QLatin1String(prefix)))
            return k.mid(qsizetype(strlen(prefix))).replace(QLatin1Char('_'), QLatin1Char(' '));
    return k;
}

// The delay cell's editor: digits only, at most six of them, 0 to 65535.
class CDelayDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* edit = new QLineEdit(parent);
        edit->setObjectName(QStringLiteral("macro_delay"));
        edit->setMaxLength(MacroLimits::DelayEditLength);
        // The validator is a child of the edit and goes away with it when the cell's editor
        // closes.
        edit->setValidator(new QIntValidator(0, MacroLimits::MaxDelay, edit));
        edit->setAccessibleName(text("macro_delay_tip"));
        return edit;
    }
};

}  // namespace

CMacroActionListUI::CMacroActionListUI(QWidget* parent) : QTableWidget(parent)
{
    setColumnCount(ColumnCount);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    // A view does not own its delegates, so the table is made the parent to have it deleted along
    // with the table.
    setItemDelegateForColumn(ColumnDelay, new CDelayDelegate(this));
    verticalHeader()->setDefaultSectionSize(30);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // No row numbers: the header measures a few hundred of them again after every inserted row.
    verticalHeader()->setVisible(false);
    horizontalHeader()->setSectionResizeMode(ColumnAction, QHeaderView::Stretch);
    // Sized from its few possible texts (retext), not from its rows: fitting a column to its
    // contents measures every row on every insert, which a 4000-row recording cannot afford.
    horizontalHeader()->setSectionResizeMode(ColumnDirection, QHeaderView::Fixed);
    horizontalHeader()->setSectionResizeMode(ColumnDelay, QHeaderView::Fixed);
    horizontalHeader()->resizeSection(ColumnDelay, 90);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setAlternatingRowColors(false);
    setStyleSheet(QStringLiteral(
        "QTableWidget { background: #1b202a; color: #e4e7ee; gridline-color: #2c3340; border: 1px solid #2c3340; }"
        "QTableWidget::item:selected { background: #2f7d76; color: #ffffff; }"
        "QHeaderView::section { background: #232935; color: #aab2c0; border: none; padding: 2px 6px; }"
        "QTableCornerButton::section { background: #232935; border: none; }"));
    // No rows exist yet, so this sets only the header texts and the direction column's width.
    retext({});
    connect(this, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        // fillRow also triggers itemChanged; without the m_filling test, filling the table would
        // be reported as user edits.
        if (m_filling || item->column() != ColumnDelay) return;
        bool ok = false;
        const int value = item->text().trimmed().toInt(&ok);
        // Text that is not a number counts as 0, and numbers are limited to the range: "70000" is
        // reported as 65535. The cell keeps its text until the row is filled again.
        emit delayEdited(item->row(), ok ? std::clamp(value, 0, MacroLimits::MaxDelay) : 0);
    });
}

QString CMacroActionListUI::actionName(const MacroEvent& e)
{
    const std::string_view key = macroActionNameKey(e);
    QString name = key.empty() ? QString() : nameText(key);
    // Moves carry their amount in e.button, which is added to the name; the two move types would
    // otherwise show no value.
    if (e.type == MacroEventType::MoveX || e.type == MacroEventType::MoveY) name += QStringLiteral(" %1").arg(e.button);
    return name;
}

QString CMacroActionListUI::directionText(const MacroEvent& e)
{
    if (e.type == MacroEventType::MoveX || e.type == MacroEventType::MoveY) return text("macro_move_text");
    return text(e.down ? "macro_press_text" : "macro_release_text");
}

void CMacroActionListUI::fillRow(int row, const MacroAction& a)
{
    // Held until the last cell is written, because each setText, setData or setItem below can
    // raise itemChanged.
    m_filling = true;
    const QString name = actionName(a.event);
    const QString direction = directionText(a.event);
    const QString delay = QString::number(clampMacroDelay(a.event.delay));
    const QString spoken = QStringLiteral("%1, %2, %3 ms").arg(name, direction, delay);
    const QString cells[ColumnCount] = {name, direction, delay};
    for (int c = 0; c < ColumnCount; ++c) {
        // The delay cell is read out with its hint and value, the other two with the whole row, so
        // a screen reader gives the full step from either.
        const QString accessible = c == ColumnDelay ? text("macro_delay_tip") + QLatin1Char(' ') + delay : spoken;
        QTableWidgetItem* it = item(row, c);
        if (!it) {
            // Filled before it joins the table, so that the view hears of it once.
            it = new QTableWidgetItem(cells[c]);
            it->setData(Qt::AccessibleTextRole, accessible);
            Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
            if (c == ColumnDelay) flags |= Qt::ItemIsEditable;
            it->setFlags(flags);
            setItem(row, c, it);
            continue;
        }
        // Only differences are written, which spares the view an update for each unchanged cell.
        if (it->text() != cells[c]) it->setText(cells[c]);
        if (it->data(Qt::AccessibleTextRole).toString() != accessible) it->setData(Qt::AccessibleTextRole, accessible);
    }
    m_filling = false;
}

void CMacroActionListUI::showActions(const std::vector<MacroAction>& rows)
{
    // Painting is held back until the rows are filled, so a long macro is drawn once. Existing
    // cells are reused, and setRowCount drops the surplus rows.
    setUpdatesEnabled(false);
    setRowCount(int(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) fillRow(int(i), rows[i]);
    setUpdatesEnabled(true);
}

void CMacroActionListUI::showRow(int row, const MacroAction& action)
{
    if (row >= 0 && row < rowCount()) fillRow(row, action);
}

void CMacroActionListUI::insertAction(int row, const MacroAction& action)
{
    // The new row has no items yet, so fillRow creates all three. A row equal to rowCount()
    // appends.
    insertRow(row);
    fillRow(row, action);
}

void CMacroActionListUI::removeAction(int row)
{
    if (row >= 0 && row < rowCount()) removeRow(row);
}

void CMacroActionListUI::retext(const std::vector<MacroAction>& rows)
{
    setHorizontalHeaderLabels({text("macro_col_action"), text("macro_col_direction"), text("macro_col_delay")});
    int direction = 0;
    for (const char* key : {"macro_col_direction", "macro_press_text", "macro_release_text", "macro_move_text"})
        direction = std::max(direction, fontMetrics().horizontalAdvance(text(key)));
    horizontalHeader()->resizeSection(ColumnDirection, direction + 28);
    // Stops at the shorter of the two, so a list longer than the table adds no rows.
    for (size_t i = 0; i < rows.size() && int(i) < rowCount(); ++i) fillRow(int(i), rows[i]);
}
