/*
 * Runs the macro editor's two tab pages: one takes the name of a new macro, the other lists its
 * actions. m_list is the one copy of the actions, and the table only mirrors it, so edits change
 * both in step. Captured input is posted to this object's thread, where captured() passes it to
 * m_recorder; the recorder updates m_list and reports which table rows to redraw. Row numbers are
 * shared by m_list.rows, m_list.selected and the table. The rowsEdited signal goes out after
 * moves, inserts and typed delays, once rows and selection are final, because a listener may save
 * and reload the rows within the signal.
 */
#include "shell/panels/macrobuiltsetup.h"

#include <QLineEdit>
#include <QMenu>
#include <QTimer>

#include "keys/keycodes.h"
#include "shell/panels/macroactionlist.h"
#include "ui/resourcemanager.h"
#include "ui/uicontrols.h"

namespace {

// The values are the page indexes of the macro_built_setup_tab control, so they must follow the
// order of its pages.
enum Page { NamingPage = 0, ActionsPage = 1 };

bool isBlank(const QString& s)
{
    return s.trimmed().isEmpty();
}

// Menu commands that start a recording: kind and delay choice ("record" follows the standard-time
// option).
struct RecordCommand {
    // Compared with the clicked control's name or the menu action's object name, so popUpMenu has
    // to use the same strings.
    const char* name;
    MacroRecordKind kind;
    // Because 0 is read as "follow the option", a MacroDelayMode whose value is 0 cannot be fixed
    // in this table.
    int delay;  // 0: as the standard-time option says, else the MacroDelayMode
};
constexpr RecordCommand kRecordCommands[] = {
    {"redio_previous_record_time", MacroRecordKind::InsertBefore, 0},
    {"redio_previous_constant_time", MacroRecordKind::InsertBefore, int(MacroDelayMode::Constant)},
    {"redio_previous_ignore_time", MacroRecordKind::InsertBefore, int(MacroDelayMode::None)},
    {"redio_later_record_time", MacroRecordKind::InsertAfter, 0},
    {"redio_later_constant_time", MacroRecordKind::InsertAfter, int(MacroDelayMode::Constant)},
    {"redio_later_ignore_time", MacroRecordKind::InsertAfter, int(MacroDelayMode::None)},
    {"macro_action_edit", MacroRecordKind::Replace, int(MacroDelayMode::None)},
};

// Menu commands that insert a mouse button: the button mask of each name's prefix.
struct ButtonCommand {
    // Matched together with a following underscore: "left_down" gives the prefix "left" and the
    // rest "down".
    const char* prefix;
    int mask;
    const char* textKey;
};
constexpr ButtonCommand kButtonCommands[] = {
    {"left", 1, "mouse_key_left"},        {"right", 2, "mouse_key_right"}, {"middle", 4, "mouse_key_middle"},
    {"forward", 16, "mouse_key_forward"}, {"back", 8, "mouse_key_back"},
};

// Cursor-move buttons: their distance edit, event type and direction.
struct MoveButton {
    const char* button;
    const char* edit;
    int type;
    // Holds the sign of the move while type holds the axis: left and up are true, right and down
    // are false.
    bool down;
};
constexpr MoveButton kMoveButtons[] = {
    {"macro_inset_moveleftkey_btn", "mouse_x_left_edit", MacroEventType::MoveX, true},
    {"macro_inset_moverightkey_btn", "mouse_x_right_edit", MacroEventType::MoveX, false},
    {"macro_inset_moveupkey_btn", "mouse_y_up_edit", MacroEventType::MoveY, true},
    {"macro_inset_movedownkey_btn", "mouse_y_down_edit", MacroEventType::MoveY, false},
};

QString langText(const char* key)
{
    return CResourceManager::GetInstance().GetText(QString::fromLatin1(key));
}

// Gives the widget's area in global screen coordinates. A null widget gives an empty rectangle,
// which adds nothing when united with another and fails the isValid() test in captured().
QRect screenRect(const QWidget* w)
{
    if (!w) return {};
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

}  // namespace

// The table is looked up once and kept; the other controls are found by name at each use. The
// closing reset() relies on m_root and m_table being set, and leaves the editor with no macro and
// its row tools disabled.
CMacroBuiltSetupUI::CMacroBuiltSetupUI(QWidget* root, Host host, QObject* parent)
    : QObject(parent), m_root(root), m_host(std::move(host))
{
    m_table = qobject_cast<CMacroActionListUI*>(find("macro_action_list"));
    if (m_table) {
        connect(m_table, &QTableWidget::itemSelectionChanged, this, [this] {
            // The user's selection in the table flows into m_list.selected here, with -1 for none;
            // moves, inserts and removal then work from that number.
            const auto rows = m_table->selectionModel()->selectedRows();
            m_list.selected = rows.isEmpty() ? -1 : rows.first().row();
            enableRowButtons();
        });
        connect(m_table, &CMacroActionListUI::delayEdited, this, [this](int row, int delay) {
            // setDelay emits nothing itself, so the signal is sent here, once for each typed
            // value.
            setDelay(row, delay);
            emit rowsEdited();
        });
        connect(m_table, &QWidget::customContextMenuRequested, this,
                [this](const QPoint& at) { popUpMenu(m_table->viewport()->mapToGlobal(at)); });
    }
    reset();
}

CMacroBuiltSetupUI::~CMacroBuiltSetupUI()
{
    // The capture's callback holds this object, so the capture is stopped before the members are
    // destroyed. Calls already queued for this object are dropped by Qt.
    if (m_capture) m_capture->stop();
}

// findChild searches only below the root, so the root's own name is tested first. m_root is a
// QPointer and turns null when the widget is destroyed, after which every lookup gives null.
QWidget* CMacroBuiltSetupUI::find(const char* name) const
{
    if (!m_root) return nullptr;
    const QString n = QString::fromLatin1(name);
    if (m_root->objectName() == n) return m_root;
    return m_root->findChild<QWidget*>(n);
}

void CMacroBuiltSetupUI::showPage(int page)
{
    uiSelectTab(find("macro_built_setup_tab"), page);
}

QString CMacroBuiltSetupUI::title() const
{
    return uiText(find("macro_name_title"));
}

// Needs no target: a new macro that has been named but not yet saved counts too. After reset() the
// actions page is showing but the title is blank, so the answer is false.
bool CMacroBuiltSetupUI::hasMacro() const
{
    return uiCurrentTab(find("macro_built_setup_tab")) == ActionsPage && !isBlank(title());
}

void CMacroBuiltSetupUI::beginNew()
{
    // Ends a running recording before the list is emptied, so captured events still in the queue
    // are ignored instead of being added to the new macro.
    stopRecording();
    m_target.reset();
    m_list = {};
    if (m_table) m_table->showActions({});
    if (auto* edit = qobject_cast<QLineEdit*>(find("macrobuilt_edit_macroname"))) {
        edit->clear();
        edit->setPlaceholderText(langText("macrobuilt_edit_tip"));
        edit->setFocus();
    }
    if (QWidget* tip = find("macro_name_tip")) tip->setVisible(false);
    showPage(NamingPage);
}

void CMacroBuiltSetupUI::showMacro(const MacroListEntry& macro, std::vector<MacroAction> rows, bool damaged)
{
    stopRecording();
    m_target = macro;
    m_list.rows = std::move(rows);
    m_list.selected = -1;
    uiSetText(find("macro_name_title"), QString::fromStdString(macro.name));
    // Must follow stopRecording(), which clears this same text when it ends a recording.
    uiSetText(find("macro_record_state"), damaged ? langText("macro_damaged_text") : QString());
    // Reads m_list.rows, since the parameter has been moved from by now.
    if (m_table) m_table->showActions(m_list.rows);
    showPage(ActionsPage);
    // Comes last because hasMacro() looks at both the title and the current page, which were only
    // just set.
    enableRowButtons();
}

void CMacroBuiltSetupUI::reset()
{
    stopRecording();
    m_target.reset();
    m_list = {};
    if (m_table) m_table->showActions({});
    if (auto* edit = qobject_cast<QLineEdit*>(find("macrobuilt_edit_macroname"))) edit->clear();
    uiSetText(find("macro_name_title"), QString());
    uiSetText(find("macro_record_state"), QString());
    showPage(ActionsPage);
    enableRowButtons();
}

// Edit and delete need a valid selected row and no running recording; the list and its tools need
// only a macro. A selected number past the end counts as no selection.
void CMacroBuiltSetupUI::enableRowButtons()
{
    const bool selected = m_list.selected >= 0 && size_t(m_list.selected) < m_list.rows.size();
    const bool loaded = hasMacro();
    for (const char* name : {"edit_macro_list_btn", "delete_macro_list_btn"})
        if (QWidget* w = find(name)) w->setEnabled(selected && !recording());
    for (const char* name : {"macro_action_list", "macro_row_tools", "macroname_operation_layout"})
        if (QWidget* w = find(name)) w->setEnabled(loaded);
}

MacroDelayMode CMacroBuiltSetupUI::chosenDelayMode() const
{
    return uiIsSelected(find("macro_standard_check_time")) ? MacroDelayMode::Constant : MacroDelayMode::Recorded;
}

bool CMacroBuiltSetupUI::handleNotify(TNotifyUI& msg)
{
    const QString& n = msg.senderName;
    if (msg.type == UiNotify::kTextChanged && n == QLatin1String("macrobuilt_edit_macroname")) {
        if (QWidget* tip = find("macro_name_tip")) tip->setVisible(!isBlank(uiText(msg.sender)));
        return true;
    }
    if ((msg.type == UiNotify::kReturn && n == QLatin1String("macrobuilt_edit_macroname")) ||
        (msg.type == UiNotify::kClick && n == QLatin1String("macrobuilt_name_next_btn"))) {
        const QString name = uiText(find("macrobuilt_edit_macroname")).trimmed();
        // Next or Enter with a blank name is consumed without effect. The page test matters as
        // well: on the actions page the code below would throw away the rows being edited.
        if (name.isEmpty() || uiCurrentTab(find("macro_built_setup_tab")) != NamingPage) return true;
        m_target.reset();
        m_list = {};
        if (m_table) m_table->showActions({});
        uiSetText(find("macro_name_title"), name);
        uiSetText(find("macro_record_state"), QString());
        showPage(ActionsPage);
        enableRowButtons();
        return true;
    }
    if (msg.type == UiNotify::kSelectChanged && n == QLatin1String("macro_standard_check_time")) {
        // Only switching the option on rewrites the delays; switching it off leaves the rows as
        // they are.
        if (uiIsSelected(msg.sender)) applyStandardTime();
        return true;
    }
    if (msg.type != UiNotify::kClick) return false;
    if (n == QLatin1String("macro_starredio_btn")) {
        startRecording(MacroRecordKind::Append, chosenDelayMode());
    } else if (n == QLatin1String("macro_stopredio_btn")) {
        stopRecording();
    } else if (n == QLatin1String("edit_macro_list_btn")) {
        startRecording(MacroRecordKind::Replace, MacroDelayMode::None);
    } else if (n == QLatin1String("delete_macro_list_btn")) {
        removeSelected();
    } else if (n == QLatin1String("macro_action_menu_btn")) {
        popUpMenu(msg.sender ? msg.sender->mapToGlobal(QPoint(0, msg.sender->height())) : QPoint());
    } else if (n == QLatin1String("macro_btn_uptop")) {
        moveSelected(0);
    } else if (n == QLatin1String("macro_btn_up")) {
        // With the first row selected this asks for row -1, which moveSelected refuses, so nothing
        // moves.
        moveSelected(m_list.selected - 1);
    } else if (n == QLatin1String("macro_btn_down")) {
        if (m_list.selected >= 0) moveSelected(m_list.selected + 1);
    } else if (n == QLatin1String("macro_btn_downbottom")) {
        if (m_list.selected >= 0) moveSelected(int(m_list.rows.size()) - 1);
    } else if (menuCommand(n)) {
    } else {
        // Reached only when menuCommand did not know the name. A name that is not in this table
        // either is reported as not handled.
        for (const MoveButton& m : kMoveButtons) {
            if (n != QLatin1String(m.button)) continue;
            // Keeps the low eight bits: 10 stays 10, 300 becomes 44, and text that is not a number
            // gives 0.
            const int distance = uiText(find(m.edit)).toInt() & 0xFF;
            // The delay of 0 is a placeholder; insertAction fills in the recorder's constant
            // delay.
            insertAction(MacroEvent{m.down, distance, m.type, 0});
            return true;
        }
        return false;
    }
    return true;
}

// Serves both the popup menu and controls that bear the same names. Returns false for an unknown
// name, which lets handleNotify try the cursor-move buttons next.
bool CMacroBuiltSetupUI::menuCommand(const QString& name)
{
    for (const RecordCommand& c : kRecordCommands) {
        if (name != QLatin1String(c.name)) continue;
        startRecording(c.kind, c.delay == 0 ? chosenDelayMode() : MacroDelayMode(c.delay));
        return true;
    }
    for (const ButtonCommand& b : kButtonCommands) {
        const QString prefix = QString::fromLatin1(b.prefix) + QLatin1Char('_');
        if (!name.startsWith(prefix)) continue;
        const QString what = name.mid(prefix.size());
        // "click" passes both tests and inserts a press and then a release. The first insert
        // selects its new row, so the second lands right below it: with row 2 selected, the press
        // becomes row 3 and the release row 4.
        if (what == QLatin1String("down") || what == QLatin1String("click"))
            insertAction(MacroEvent{true, b.mask, MacroEventType::MouseButton, 0});
        if (what == QLatin1String("up") || what == QLatin1String("click"))
            insertAction(MacroEvent{false, b.mask, MacroEventType::MouseButton, 0});
        return what == QLatin1String("down") || what == QLatin1String("up") || what == QLatin1String("click");
    }
    return false;
}

void CMacroBuiltSetupUI::popUpMenu(QPoint at)
{
    if (!hasMacro() || recording()) return;
    QMenu menu(m_table);
    menu.setObjectName(QStringLiteral("macro_action_menu"));
    // The object name carries the command; the text is only for show and can change with the
    // language.
    auto add = [&](QMenu* to, const char* name, const QString& text) {
        QAction* a = to->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
    };
    QMenu* before = menu.addMenu(langText("macro_record_before_text"));
    add(before, "redio_previous_record_time", langText("macro_time_recorded_text"));
    add(before, "redio_previous_constant_time", langText("macro_time_constant_text"));
    add(before, "redio_previous_ignore_time", langText("macro_time_none_text"));
    QMenu* after = menu.addMenu(langText("macro_record_after_text"));
    add(after, "redio_later_record_time", langText("macro_time_recorded_text"));
    add(after, "redio_later_constant_time", langText("macro_time_constant_text"));
    add(after, "redio_later_ignore_time", langText("macro_time_none_text"));
    add(&menu, "macro_action_edit", langText("macro_replace_text"));
    menu.addSeparator();
    for (const ButtonCommand& b : kButtonCommands) {
        const QString button = CMacroActionListUI::actionName(MacroEvent{true, b.mask, MacroEventType::MouseButton, 0});
        QMenu* sub = menu.addMenu(langText("macro_insert_text") + QLatin1Char(' ') + button);
        const std::string prefix = b.prefix;
        add(sub, (prefix + "_down").c_str(), langText("macro_press_text"));
        add(sub, (prefix + "_up").c_str(), langText("macro_release_text"));
        add(sub, (prefix + "_click").c_str(), langText("macro_click_text"));
    }
    // Blocks until the menu closes and returns null when it was dismissed without a choice.
    QAction* chosen = menu.exec(at);
    if (chosen) menuCommand(chosen->objectName());
}

// Returns true only once the capture is running. The look, the watch timer and the host's lock
// change after that point, so a capture that fails to start has none of them to undo.
bool CMacroBuiltSetupUI::startRecording(MacroRecordKind kind, MacroDelayMode mode)
{
    if (!hasMacro()) return false;
    if (m_capture) m_capture->stop();  // a new kind replaces the running one
    m_capture.reset();
    if (m_host.makeCapture) m_capture = m_host.makeCapture();
    if (!m_capture) {
        if (m_host.tell) m_host.tell(QStringLiteral("macro_no_capture_text"));
        return false;
    }
    // The click on the start button ends after the capture began; the stop click lands on the stop
    // button. Neither is recorded.
    const QRect own = screenRect(find("macro_starredio_btn")).united(screenRect(find("macro_stopredio_btn")));
    m_recorder.setOwnButtonArea({own.x(), own.y(), own.width(), own.height()});
    m_recorder.start(kind, mode);
    // The zero point for the times given to the recorder; it is set before the capture starts, so
    // no event can come out earlier than it.
    m_started = std::chrono::steady_clock::now();
    std::string error;
    const bool ok = m_capture->start(
        true, true, true,
        [this](const CapturedInput& in) {
            // The callback may run on the capture's thread, so it touches neither rows nor
            // widgets; it copies the event into a queued call that runs on this object's thread.
            QMetaObject::invokeMethod(
                this, [this, in] { captured(in); }, Qt::QueuedConnection);
        },
        &error);
    if (!ok) {
        m_recorder.stop();
        m_capture.reset();
        if (m_host.tell) m_host.tell(QStringLiteral("macro_capture_failed_text"));
        return false;
    }
    setRecordingLook(true);
    // The timer is made at the first recording and reused later. Every 300 ms it checks that the
    // capture still runs, as a capture that dies would otherwise leave the editor recording with
    // no input.
    if (!m_captureWatch) {
        m_captureWatch = new QTimer(this);
        m_captureWatch->setInterval(300);
        connect(m_captureWatch, &QTimer::timeout, this, [this] {
            if (recording() && (!m_capture || !m_capture->running())) stopOnCaptureLoss();
        });
    }
    m_captureWatch->start();
    if (m_host.recordingChanged) m_host.recordingChanged(true);
    return true;
}

void CMacroBuiltSetupUI::stopOnCaptureLoss()
{
    // Stops first, so the timer is off and the host unlocked before the message shows. A box with
    // its own event loop would otherwise let the timer report the same loss again.
    stopRecording();
    if (m_host.tell) m_host.tell(QStringLiteral("macro_capture_failed_text"));
}

// Does nothing when no recording runs, so callers may use it freely before they change the rows.
// The recorded rows stay in m_list.
void CMacroBuiltSetupUI::stopRecording()
{
    if (!m_recorder.recording()) return;
    // The recorder goes first: from here recording() is false, and events still queued from the
    // capture are dropped by captured().
    m_recorder.stop();
    if (m_captureWatch) m_captureWatch->stop();
    if (m_capture) m_capture->stop();
    m_capture.reset();
    setRecordingLook(false);
    // Has to follow setRecordingLook(false), which enables these two again when a row is selected.
    // They stay off until the selection is next evaluated.
    for (const char* name : {"edit_macro_list_btn", "delete_macro_list_btn"})
        if (QWidget* w = find(name)) w->setEnabled(false);
    if (m_host.recordingChanged) m_host.recordingChanged(false);
}

void CMacroBuiltSetupUI::setRecordingLook(bool on)
{
    if (QWidget* w = find("macro_starredio_btn")) w->setVisible(!on);
    if (QWidget* w = find("macro_stopredio_btn")) w->setVisible(on);
    if (QWidget* w = find("macro_redio1_tip")) w->setVisible(!on);
    // The time option is locked because ticking it rewrites the delay of every row, including
    // those just recorded.
    for (const char* name : {"macro_row_tools", "macro_standard_check_time"})
        if (QWidget* w = find(name)) w->setEnabled(!on);
    uiSetText(find("macro_record_state"), on ? langText("macro_recording_text") : QString());
    if (on) {
        // The start button was hidden above and may have held the keyboard focus.
        if (QWidget* stop = find("macro_stopredio_btn")) stop->setFocus();
    } else {
        enableRowButtons();
    }
}

void CMacroBuiltSetupUI::captured(const CapturedInput& input)
{
    if (!recording()) return;
    const QRect own = screenRect(find("macro_stopredio_btn"));
    // Measured again for each event, as the window may have moved since the recording began. The
    // start button is hidden by now, so the stop button's area is enough.
    if (own.isValid()) m_recorder.setOwnButtonArea({own.x(), own.y(), own.width(), own.height()});
    const auto since =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_started);
    const MacroRecordChange change = m_recorder.feed(input, m_list, uint64_t(since.count()));
    if (!m_table || change.what == MacroRecordChange::None) return;
    // An added action needs a new table row; other changes only redraw an existing one.
    if (change.what == MacroRecordChange::Added)
        m_table->insertAction(change.row, m_list.rows[size_t(change.row)]);
    else
        m_table->showRow(change.row, m_list.rows[size_t(change.row)]);
    // One event can also alter the delay of a second row, which is then redrawn as well.
    if (change.delayRow >= 0) m_table->showRow(change.delayRow, m_list.rows[size_t(change.delayRow)]);
    if (m_list.selected >= 0) {
        // The recorder has already set m_list.selected; blocking the table's signals keeps the
        // selection handler from writing it back or switching the buttons.
        const QSignalBlocker block(m_table);
        m_table->selectRow(m_list.selected);
    }
    if (QTableWidgetItem* item = m_table->item(change.row, 0)) m_table->scrollToItem(item);
}

void CMacroBuiltSetupUI::selectRow(int row)
{
    if (m_table && row >= 0 && row < m_table->rowCount()) m_table->selectRow(row);
    // Set here too, because the table's signal does not come when the row was already selected or
    // there is no table.
    m_list.selected = row;
    enableRowButtons();
}

// The target is the row's final position. In A B C D, moving row 1 to 3 first removes B, leaving A
// C D, then inserts at 3 for A C D B. A target outside the list, or equal to the selected row,
// changes nothing.
void CMacroBuiltSetupUI::moveSelected(int to)
{
    const int s = m_list.selected;
    const int n = int(m_list.rows.size());
    if (s < 0 || s >= n || to < 0 || to >= n || to == s) return;
    // A copy, since erase would leave a reference pointing at another row.
    const MacroAction moved = m_list.rows[size_t(s)];
    m_list.rows.erase(m_list.rows.begin() + s);
    m_list.rows.insert(m_list.rows.begin() + to, moved);
    if (m_table) {
        m_table->removeAction(s);
        m_table->insertAction(to, moved);
    }
    selectRow(to);
    if (m_table) m_table->scrollToItem(m_table->item(to, 0));
    // Sent after selectRow, because a save in response reads the selected row and restores it
    // after reloading.
    emit rowsEdited();
}

void CMacroBuiltSetupUI::insertAction(const MacroEvent& event)
{
    if (!hasMacro() || m_list.rows.size() >= size_t(MacroLimits::MaxEvents)) return;
    size_t at = 0;
    // An empty list takes the action at 0; otherwise it goes below the selected row, or to
    // position 1 when none is selected.
    if (!m_list.rows.empty()) at = m_list.selected >= 0 ? size_t(m_list.selected) + 1 : 1;
    at = std::min(at, m_list.rows.size());
    MacroAction action{event, false};
    action.event.delay = int(m_recorder.constantDelay());
    m_list.rows.insert(m_list.rows.begin() + std::ptrdiff_t(at), action);
    if (m_table) m_table->insertAction(int(at), action);
    selectRow(int(at));
    emit rowsEdited();
}

// Emits no rowsEdited, so the removal alone does not cause a save and the rows on disk stay as
// they were.
void CMacroBuiltSetupUI::removeSelected()
{
    const int s = m_list.selected;
    if (s < 0 || size_t(s) >= m_list.rows.size()) return;
    m_list.rows.erase(m_list.rows.begin() + s);
    if (m_table) m_table->removeAction(s);
    m_list.selected = -1;
    // The table may pick a neighbouring row after a removal; clearing it keeps the table in line
    // with the -1 in m_list.
    if (m_table) m_table->clearSelection();
    for (const char* name : {"edit_macro_list_btn", "delete_macro_list_btn"})
        if (QWidget* w = find(name)) w->setEnabled(false);
}

void CMacroBuiltSetupUI::setDelay(int row, int delay)
{
    if (row < 0 || size_t(row) >= m_list.rows.size()) return;
    MacroAction& a = m_list.rows[size_t(row)];
    // The value is clamped before it is stored, and the row is then redrawn from the stored
    // action, so the cell shows what was kept.
    a.event.delay = clampMacroDelay(delay);
    a.integerDelay = false;
    if (m_table) m_table->showRow(row, a);
}

// Goes through setDelay for each row, so list and table stay equal. No rowsEdited is sent; the new
// delays wait for the next save.
void CMacroBuiltSetupUI::applyStandardTime()
{
    for (size_t i = 0; i < m_list.rows.size(); ++i) setDelay(int(i), MacroLimits::ConstantDelay);
}
