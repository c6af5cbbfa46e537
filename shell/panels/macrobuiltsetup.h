#pragma once
// The built-in macro editor: names a new macro, shows the actions of the macro being edited,
// records into them from live input (appending, inserting before or after the selected action,
// replacing the selected action's key) and edits single actions (delay, moves, inserted mouse
// buttons and cursor moves, removal). It holds the rows until the macro page saves them.
//
// Captured input arrives on the capture's own thread and is handed to the UI thread; the recording
// ends with the stop button, when the capture fails, and when the editor is told to stop (device
// gone, window closing).
#include <QObject>
#include <QPointer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "macro/macrofiles.h"
#include "macro/macrorecorder.h"
#include "platform/inputcapture.h"
#include "ui/notify.h"

class CMacroActionListUI;
class QTimer;

class CMacroBuiltSetupUI : public QObject {
    Q_OBJECT
public:
    struct Host {
        // A capture for a recording; null when the system has none.
        std::function<std::unique_ptr<IInputCapture>()> makeCapture;
        // Recording started (true) or ended (false): the page locks what must not change meanwhile.
        std::function<void(bool)> recordingChanged;
        // A message box with a language key (OK only).
        std::function<void(const QString&)> tell;
    };
    // `root` holds the editor's controls (the macro section's layout).
    CMacroBuiltSetupUI(QWidget* root, Host host, QObject* parent = nullptr);
    ~CMacroBuiltSetupUI() override;

    // Page 0: the name of a new macro.
    void beginNew();
    // Page 1 with a macro's actions; `damaged`: its file was missing or unreadable.
    void showMacro(const MacroListEntry& macro, std::vector<MacroAction> rows, bool damaged);
    // Empty: no macro, no rows.
    void reset();

    // The macro shown (none while a new one is being made) and the name on page 1.
    const std::optional<MacroListEntry>& target() const { return m_target; }
    QString title() const;
    bool hasMacro() const;
    MacroActionList& actions() { return m_list; }

    // Notifications of the editor's controls; true when handled.
    bool handleNotify(TNotifyUI& msg);
    // Menu commands of the action menu ("redio_later_record_time", "left_click", ...).
    bool menuCommand(const QString& name);

    bool startRecording(MacroRecordKind kind, MacroDelayMode mode);
    void stopRecording();
    bool recording() const { return m_recorder.recording(); }
    // One captured event, on the UI thread (also fed directly by tests).
    void captured(const CapturedInput& input);

    // Row edits.
    void selectRow(int row);
    void moveSelected(int to);
    void insertAction(const MacroEvent& event);  // after the selected row (after the first when none)
    void removeSelected();
    void setDelay(int row, int delay);
    // "macro_standard_check_time": every row shows the constant delay.
    void applyStandardTime();

signals:
    // Rows changed in a way the page saves at once (moves, inserts), as the macro page does.
    void rowsEdited();

private:
    QWidget* find(const char* name) const;
    void showPage(int page);
    void setRecordingLook(bool recording);
    void enableRowButtons();
    void popUpMenu(QPoint at);
    void stopOnCaptureLoss();
    MacroDelayMode chosenDelayMode() const;

    QPointer<QWidget> m_root;
    QPointer<CMacroActionListUI> m_table;
    Host m_host;
    std::optional<MacroListEntry> m_target;
    MacroActionList m_list;
    CMacroRecorder m_recorder;
    std::unique_ptr<IInputCapture> m_capture;
    std::chrono::steady_clock::time_point m_started;
    QPointer<QTimer> m_captureWatch;
};
