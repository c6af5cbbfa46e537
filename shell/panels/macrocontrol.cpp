/*
 * Manages the macro list of one folder and keeps the editor, the files and the device in step.
 * Adding, renaming, deleting, importing and saving each change the files first and then call
 * changed(), which rereads the list, announces the names and starts a device write. A macro's
 * position in m_entries equals its row in the list widget, while its guid names its file and
 * survives a change of position. Device writes run on one worker thread that posts progress and
 * result back here, so m_writing and m_writeAgain are touched only on this object's thread and
 * need no lock.
 */
#include "shell/panels/macrocontrol.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>

#include "devices/macrowrite.h"
#include "devices/usbdevice.h"
#include "macro/macrolibrary.h"
#include "profiles/jsonfile.h"
#include "ui/resourcemanager.h"
#include "ui/uicontrols.h"

namespace fs = std::filesystem;

namespace {

QString langText(const QString& key)
{
    return CResourceManager::GetInstance().GetText(key);
}

}  // namespace

CMacroControlUI::CMacroControlUI(QWidget* root, CTalvaneUSBDevice* device, fs::path folder, Host host, QObject* parent)
    : QObject(parent), m_root(root), m_device(device), m_folder(std::move(folder)), m_host(std::move(host))
{
    CMacroBuiltSetupUI::Host editorHost;
    editorHost.makeCapture = m_host.makeCapture;
    // The editor reports language keys, while this page's own host expects finished text; tellKey
    // translates between them.
    editorHost.tell = [this](const QString& key) { tellKey(key); };
    editorHost.recordingChanged = [this](bool on) {
        // Nothing else may change the macro list or the device while a recording runs.
        if (QWidget* column = find("macro_list_column")) column->setEnabled(!on);
        for (const char* name : {"save_macro_list_btn", "reset_macro_list_btn", "macro_btn_cancel"})
            if (QWidget* w = find(name)) w->setEnabled(!on);
        if (m_host.recordingChanged) m_host.recordingChanged(on);
    };
    // Created without a QObject parent, so the unique_ptr is its only owner. It works on the same
    // root and finds its controls there by itself.
    m_editor = std::make_unique<CMacroBuiltSetupUI>(root, std::move(editorHost));
    // Moves and inserts are kept at once, as on the macro page of old.
    connect(m_editor.get(), &CMacroBuiltSetupUI::rowsEdited, this, [this] {
        // A new macro has no target yet, so its moves and inserts stay in the editor until the
        // user saves it.
        if (m_editor->target()) save();
    });
    if (auto* list = qobject_cast<QListWidget*>(find("macro_list")))
        list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Needs m_editor to exist, since it either shows a macro in it or resets it.
    reload();
}

// The recording ends while the host callbacks and controls can still be reached. The worker uses
// this object and the device, and destroying a std::thread that is still joinable would terminate
// the program, so it is joined here.
CMacroControlUI::~CMacroControlUI()
{
    m_editor->stopRecording();
    waitForWrite();
}

QWidget* CMacroControlUI::find(const char* name) const
{
    if (!m_root) return nullptr;
    const QString n = QString::fromLatin1(name);
    if (m_root->objectName() == n) return m_root;
    return m_root->findChild<QWidget*>(n);
}

// The detail, such as a path or an error, goes untranslated on a second line below the translated
// text.
void CMacroControlUI::tellKey(const QString& key, const QString& detail)
{
    if (!m_host.tell) return;
    m_host.tell(detail.isEmpty() ? langText(key) : langText(key) + QLatin1Char('\n') + detail);
}

// The names come in list order, so a position in the result is also the macro's index.
QStringList CMacroControlUI::macroNames() const
{
    QStringList names;
    for (const auto& e : m_entries) names << QString::fromStdString(e.name);
    return names;
}

// Callers treat a negative result as no selection.
int CMacroControlUI::selectedMacro() const
{
    return uiCurSel(find("macro_list"));
}

// Rebuilds everything from disk. An index outside the new list selects nothing and empties the
// editor; a valid one loads that macro's rows from its file, replacing what the editor held.
void CMacroControlUI::reload(int select)
{
    m_entries = readMacroList(m_folder);
    // Runs parallel to m_entries and must be resized with it.
    m_damaged.assign(m_entries.size(), false);
    QWidget* list = find("macro_list");
    {
        // Signals are blocked while the list is emptied and refilled, so no selection handler runs
        // on a half-built list. The selection is therefore acted on by hand below.
        const QSignalBlocker block(list);
        uiRemoveAllItems(list);
        for (size_t i = 0; i < m_entries.size(); ++i) {
            const auto path = macroFilePath(m_folder, m_entries[i].guid);
            std::error_code ec;
            // Damaged here means that no path could be formed or no regular file is there. The
            // error_code overload reports a failed check as false instead of throwing.
            m_damaged[i] = !path || !fs::is_regular_file(*path, ec);
            QString text = QString::fromStdString(m_entries[i].name);
            // The mark is added to the shown text only; m_entries keeps the plain name for
            // renaming and for macroNames().
            if (m_damaged[i]) text += QStringLiteral(" (") + langText(QStringLiteral("macro_damaged_short_text")) + ')';
            uiAddItemText(list, text, QString::fromStdString(m_entries[i].guid));
        }
        if (select >= 0 && select < int(m_entries.size())) uiSelectItem(list, select, false);
    }
    if (select >= 0 && select < int(m_entries.size()))
        selectMacro(select);
    else
        m_editor->reset();
    // selectMacro does this too, but the reset branch does not.
    enableMacroButtons();
}

// An empty or unchanged folder is ignored. Otherwise the new names are announced, but unlike
// changed() this starts no device write.
void CMacroControlUI::setFolder(const fs::path& folder)
{
    if (folder.empty() || folder == m_folder) return;
    m_editor->stopRecording();
    m_folder = folder;
    reload();
    emit macroNamesChanged(macroNames());
}

void CMacroControlUI::refreshList()
{
    const std::vector<MacroListEntry> now = readMacroList(m_folder);
    // An unchanged list leaves the editor alone, so edits not yet saved survive the refresh.
    if (now == m_entries) return;
    int select = -1;
    if (const auto& target = m_editor->target())
        for (size_t i = 0; i < now.size(); ++i)
            if (now[i].guid == target->guid) select = int(i);
    reload(select);
}

void CMacroControlUI::enableMacroButtons()
{
    const int index = selectedMacro();
    const bool selected = index >= 0 && index < int(m_entries.size());
    for (const char* name :
         {"macro_btn_name_edit", "macro_btn_export", "MacronItemNameDeleteBtn", "macro_edit_macroname"})
        if (QWidget* w = find(name)) w->setEnabled(selected);
    // Refills the name box from the list as well, replacing whatever was typed there.
    if (auto* edit = qobject_cast<QLineEdit*>(find("macro_edit_macroname")))
        edit->setText(selected ? QString::fromStdString(m_entries[size_t(index)].name) : QString());
}

void CMacroControlUI::selectMacro(int index)
{
    if (index < 0 || index >= int(m_entries.size())) return;
    // Skipped when the row is already current, as when the call comes from the list's own
    // notification.
    if (uiCurSel(find("macro_list")) != index) uiSelectItem(find("macro_list"), index, false);
    bool damaged = false;
    // Rows are read from the file on each selection, which is what lets cancel() bring back the
    // saved state.
    auto rows = loadMacroActions(m_folder, m_entries[size_t(index)].guid, &damaged);
    m_editor->showMacro(m_entries[size_t(index)], std::move(rows), damaged);
    enableMacroButtons();
}

// After a change of the list: names to the key set editor, the device written.
void CMacroControlUI::changed(int select)
{
    // Comes first because macroNames() reads m_entries, which this refreshes.
    reload(select);
    emit macroNamesChanged(macroNames());
    writeDevice();
}

bool CMacroControlUI::addDefaultMacro()
{
    // An answer of 1 means go on; without an ask callback the step counts as confirmed. The other
    // questions in this class that can be declined work the same way.
    if (m_host.ask && m_host.ask(QStringLiteral("message_text_28"), 1) != 1) return false;
    const auto entries = readMacroList(m_folder);
    if (entries.size() >= size_t(MacroLimits::MaxMacros)) {
        tellKey(QStringLiteral("macro_list_full_text"));
        return false;
    }
    auto entry = addMacroRecord(m_folder, defaultMacroName(entries));
    // Its file exists from the start, so the new macro never shows as damaged.
    if (!entry || !saveMacroActions(m_folder, *entry, {})) {
        tellKey(QStringLiteral("macro_write_failed_text"), QString::fromStdString(m_folder.string()));
        return false;
    }
    // The last entry is taken as the new one: with four macros after the addition, index 3 is
    // selected.
    changed(int(readMacroList(m_folder).size()) - 1);
    return true;
}

bool CMacroControlUI::renameSelected(const QString& name)
{
    const int index = selectedMacro();
    if (index < 0) return false;
    switch (renameMacro(m_folder, index, name.trimmed().toStdString())) {
        case MacroRenameResult::Done:
            // Renaming keeps the position, so the same index is selected again.
            changed(index);
            return true;
        case MacroRenameResult::NameTaken:
            if (m_host.ask) m_host.ask(QStringLiteral("message_text_5"), 0);
            return false;
        case MacroRenameResult::Blank:
        case MacroRenameResult::NoSuchMacro:
            return false;
        case MacroRenameResult::WriteFailed:
            tellKey(QStringLiteral("macro_write_failed_text"), QString::fromStdString(m_folder.string()));
            return false;
    }
    return false;
}

// Works by list index, not guid, because the checks and updates of profiles and device keys take
// the index. It can ask twice: once for the deletion, and again when a key of the current profile
// uses the macro.
bool CMacroControlUI::deleteMacro(int index)
{
    if (index < 0 || index >= int(m_entries.size())) return false;
    if (m_host.ask && m_host.ask(QStringLiteral("message_text_4"), 1) != 1) return false;
    const fs::path current = m_host.currentProfile ? m_host.currentProfile() : fs::path();
    const bool loaded = m_device && !current.empty();
    bool used = loaded && deviceKeysUseMacro(*m_device, index);
    // The profile file is read only when the device did not already show a use, or could not be
    // asked.
    if (!used && !current.empty()) used = profileUsesMacro(readJsonFile(current), index);
    if (used && m_host.ask && m_host.ask(QStringLiteral("message_text_2"), 1) != 1) return false;

    // Every profile file, the current one last; then the current one again from the device, which
    // holds what its page shows.
    const std::vector<fs::path> files = deviceProfileFiles(m_folder, current);
    const MacroDeletion d = deleteMacroEverywhere(m_folder, index, files);
    // On failure the device keys and the shown list are left as they were.
    if (!d.ok) {
        tellKey(QStringLiteral("macro_write_failed_text"), QString::fromStdString(d.error));
        return false;
    }
    // Done only after the files were changed, and before changed() writes the device, so that
    // write already carries the updated keys.
    if (loaded) repointDeviceMacroKeys(*m_device, index);
    // Profiles that were skipped are named to the user, but the deletion stands.
    if (!d.skipped.empty()) {
        QStringList names;
        for (const auto& p : d.skipped) names << QString::fromStdString(p.filename().string());
        tellKey(QStringLiteral("macro_profile_damaged_text"), names.join(QStringLiteral(", ")));
    }
    changed(-1);
    return true;
}

bool CMacroControlUI::importFile(const QString& path)
{
    // An empty path means no file was chosen, so nothing is reported.
    if (path.isEmpty()) return false;
    std::string error;
    auto entry = importCheckedMacroFile(m_folder, path.toStdString(), &error);
    if (!entry) {
        tellKey(QStringLiteral("macro_import_refused_text"), QString::fromStdString(error));
        return false;
    }
    changed(int(readMacroList(m_folder).size()) - 1);
    return true;
}

// Takes the macro from the folder by its guid; the editor's unsaved rows play no part. The list
// does not change, so changed() is not called.
bool CMacroControlUI::exportSelected(const QString& path)
{
    const int index = selectedMacro();
    if (index < 0 || index >= int(m_entries.size()) || path.isEmpty()) return false;
    if (exportMacroFile(m_folder, m_entries[size_t(index)].guid, path.toStdString())) return true;
    tellKey(QStringLiteral("macro_write_failed_text"), path);
    return false;
}

// Writes the editor's rows to the target's file, or under the typed name when the macro is new.
// Returns false when there is no macro, the list is full or the write fails; the editor keeps its
// rows in those cases.
bool CMacroControlUI::save()
{
    // Ends the recording before the rows are read, so no event is added while they are being
    // saved.
    m_editor->stopRecording();
    if (!m_editor->hasMacro()) return false;
    const auto& rows = m_editor->actions().rows;
    std::optional<MacroListEntry> saved;
    if (const auto& target = m_editor->target()) {
        // The macro may have been renamed meanwhile: its identifier names the file.
        MacroListEntry entry = *target;
        for (const auto& e : readMacroList(m_folder))
            if (e.guid == entry.guid) entry.name = e.name;
        if (saveMacroActions(m_folder, entry, rows)) saved = entry;
    } else {
        const auto entries = readMacroList(m_folder);
        const std::string name = m_editor->title().trimmed().toStdString();
        // A full list refuses only a name it does not hold yet, as saving under a listed name
        // needs no further entry.
        if (findMacroByName(entries, name) < 0 && entries.size() >= size_t(MacroLimits::MaxMacros)) {
            tellKey(QStringLiteral("macro_list_full_text"));
            return false;
        }
        saved = saveMacroUnderName(m_folder, name, rows);
    }
    if (!saved) {
        tellKey(QStringLiteral("macro_write_failed_text"), QString::fromStdString(m_folder.string()));
        return false;
    }
    const auto entries = readMacroList(m_folder);
    int index = -1;
    // Finds the row by guid in the list as it now stands, which works for both the existing and
    // the new macro.
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].guid == saved->guid) index = int(i);
    // Keep the selected row across the reload.
    const int row = m_editor->actions().selected;
    // Reloads the editor, so the rows reference taken above no longer stands for what was saved
    // and must not be used past this point.
    changed(index);
    if (row >= 0) m_editor->selectRow(row);
    return true;
}

// Loads the selected macro again from its file. With nothing selected, as while a new macro is
// being made, the editor is emptied.
void CMacroControlUI::cancel()
{
    const int index = selectedMacro();
    if (index >= 0)
        selectMacro(index);
    else
        m_editor->reset();
}

// Handles the list, its buttons and the name box first and passes the rest to the editor. An
// action that fails or is declined still counts as handled, so the results of the calls below are
// dropped.
bool CMacroControlUI::handleNotify(TNotifyUI& msg)
{
    const QString& n = msg.senderName;
    if (msg.type == UiNotify::kItemSelect && n == QLatin1String("macro_list")) {
        selectMacro(int(msg.wParam));
        return true;
    }
    if (msg.type == UiNotify::kReturn && n == QLatin1String("macro_edit_macroname")) {
        renameSelected(uiText(msg.sender));
        return true;
    }
    if (msg.type == UiNotify::kClick) {
        if (n == QLatin1String("add_macro_list_btn")) {
            if (QWidget* list = find("macro_list")) {
                // Deselecting with signals blocked keeps the list from triggering a selection; the
                // buttons are then updated by hand, once the list has no current row.
                const QSignalBlocker block(list);
                if (auto* l = qobject_cast<QListWidget*>(list)) {
                    l->setCurrentRow(-1);
                    l->clearSelection();
                }
            }
            enableMacroButtons();
            m_editor->beginNew();
            return true;
        }
        if (n == QLatin1String("macro_btn_name_add")) return addDefaultMacro(), true;
        if (n == QLatin1String("macro_btn_name_edit"))
            return renameSelected(uiText(find("macro_edit_macroname"))), true;
        if (n == QLatin1String("MacronItemNameDeleteBtn") || n == QLatin1String("KeySetMacronItemNameDeleteBtn"))
            return deleteMacro(selectedMacro()), true;
        if (n == QLatin1String("macro_btn_import"))
            return importFile(m_host.chooseFile ? m_host.chooseFile(false) : QString()), true;
        if (n == QLatin1String("macro_btn_export")) {
            // Asks for a file name only when there is a macro to export.
            if (selectedMacro() >= 0) exportSelected(m_host.chooseFile ? m_host.chooseFile(true) : QString());
            return true;
        }
        if (n == QLatin1String("save_macro_list_btn") || n == QLatin1String("macro_btn_save")) return save(), true;
        if (n == QLatin1String("macro_btn_cancel")) return cancel(), true;
        if (n == QLatin1String("reset_macro_list_btn")) {
            if (QWidget* list = find("macro_list")) {
                const QSignalBlocker block(list);
                if (auto* l = qobject_cast<QListWidget*>(list)) {
                    l->setCurrentRow(-1);
                    l->clearSelection();
                }
            }
            m_editor->reset();
            enableMacroButtons();
            return true;
        }
    }
    return m_editor->handleNotify(msg);
}

// ---- Device writes

void CMacroControlUI::writeDevice()
{
    // Without a device the changes stay in the files only.
    if (!m_device) return;
    if (m_writing) {
        // Requests during a write are merged: three changes while one write runs lead to a single
        // further write, started by writeFinished.
        m_writeAgain = true;
        return;
    }
    // The earlier worker has already posted its result, so this wait is short. It is required,
    // because assigning to a joinable std::thread terminates the program.
    if (m_worker.joinable()) m_worker.join();
    m_writing = true;
    m_writeAgain = false;
    showProgress(0);
    m_device->setDataFolder(m_folder);
    // The host is asked here, before the thread starts, and the worker gets only the resulting
    // number. A negative position is written as 0.
    const int slot = m_host.currentProfilePosition ? m_host.currentProfilePosition() : 0;
    CTalvaneUSBDevice* device = m_device;
    m_worker = std::thread([this, device, slot] {
        const int result = writeMacrosAndKeyMap(*device, slot < 0 ? 0 : slot, [this](int step) {
            // The worker touches no widgets; each step is queued to this object's thread, and so
            // is the final result, after the steps.
            QMetaObject::invokeMethod(
                this, [this, step] { showProgress(step); }, Qt::QueuedConnection);
        });
        QMetaObject::invokeMethod(
            this, [this, result] { writeFinished(result); }, Qt::QueuedConnection);
    });
}

// Joins the worker and then delivers the calls it had queued, so writeFinished has run for that
// write when this returns, without waiting for the event loop.
void CMacroControlUI::waitForWrite()
{
    if (m_worker.joinable()) m_worker.join();
    QCoreApplication::sendPostedEvents(this);
}

void CMacroControlUI::showProgress(int step)
{
    if (QWidget* p = find("macro_write_progress")) {
        p->setVisible(true);
        if (auto* bar = qobject_cast<QProgressBar*>(p)) bar->setValue(step);
    }
    uiSetText(find("macro_write_state"), langText(QStringLiteral("macro_writing_text")));
}

void CMacroControlUI::writeFinished(int result)
{
    // Cleared first, since writeDevice() at the end would otherwise only note another request and
    // start nothing.
    m_writing = false;
    if (QWidget* p = find("macro_write_progress")) p->setVisible(false);
    uiSetText(find("macro_write_state"),
              langText(result == 1 ? QStringLiteral("macro_written_text") : QStringLiteral("macro_write_error_text")));
    emit deviceWritten(result);
    if (result != 1) {
        // A result of 1 is success and -1 has its own message; other values are shown as a number.
        if (result == -1) {
            if (m_host.ask) m_host.ask(QStringLiteral("message_text_7"), 0);
        } else if (m_host.tell) {
            QString text = langText(QStringLiteral("message_text_16"));
            // The number replaces "%d" in the translated text. If a translation lacks the mark,
            // the number is added at the end, so it is shown either way.
            const qsizetype at = text.indexOf(QLatin1String("%d"));
            if (at >= 0)
                text.replace(at, 2, QString::number(result));
            else
                text += QLatin1Char(' ') + QString::number(result);
            m_host.tell(text);
        }
    }
    // Starts the write that was put off; it takes the folder and profile position as they are now.
    if (m_writeAgain) writeDevice();
}
