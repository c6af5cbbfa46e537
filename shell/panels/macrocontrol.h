#pragma once
// The macro page of a keyboard or mouse page: the device's macro list ("macro.config" of its
// profile folder) with add, rename, delete, import and export, and the built-in editor beside it
// (CMacroBuiltSetupUI) for the chosen or new macro. After every change that reaches the device the
// page writes the macros and the key map on a worker thread, with the circle progress showing;
// the window stays responsive and a second change during a write is written after it.
//
// Deleting a macro gives every key that played it its default back and moves keys of later macros
// down by one, in every profile of the device (the current one last); damaged profiles are
// skipped and named to the user.
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "macro/macrofiles.h"
#include "shell/panels/macrobuiltsetup.h"
#include "ui/notify.h"

class CTalvaneUSBDevice;

class CMacroControlUI : public QObject {
    Q_OBJECT
public:
    struct Host {
        std::function<std::unique_ptr<IInputCapture>()> makeCapture;
        // Message box with a language key: buttons 0 OK, 1 OK and Cancel; 1 when confirmed.
        std::function<int(const QString& key, int buttons)> ask;
        // Message box with a text already in the user's language.
        std::function<void(const QString& text)> tell;
        // File dialogs ("Macro Files(*.mac)"); empty when cancelled.
        std::function<QString(bool save)> chooseFile;
        // The device's current profile file and its position in the profile list.
        std::function<std::filesystem::path()> currentProfile;
        std::function<int()> currentProfilePosition;
        // Recording runs: the device list and the profile panel are locked.
        std::function<void(bool)> recordingChanged;
    };

    // `root` is the built macro section; `folder` the device's profile folder.
    CMacroControlUI(QWidget* root, CTalvaneUSBDevice* device, std::filesystem::path folder, Host host,
                    QObject* parent = nullptr);
    ~CMacroControlUI() override;

    QWidget* root() const { return m_root; }
    CMacroBuiltSetupUI& editor() { return *m_editor; }
    const std::filesystem::path& folder() const { return m_folder; }
    const std::vector<MacroListEntry>& entries() const { return m_entries; }
    QStringList macroNames() const;
    int selectedMacro() const;

    // The device's profile folder changed (a keyboard's model is known once it has read itself):
    // a recording ends and the list is that of the new folder.
    void setFolder(const std::filesystem::path& folder);
    // Reads "macro.config" again into the list (nothing selected unless `select` is given).
    void reload(int select = -1);
    // Reads "macro.config" again only when it changed on disk (another program, kestrunectl); the
    // macro in the editor stays as it is otherwise.
    void refreshList();
    // Notifications of the section's controls; true when handled.
    bool handleNotify(TNotifyUI& msg);

    // The flows (public for tests).
    void selectMacro(int index);
    bool addDefaultMacro();
    bool renameSelected(const QString& name);
    bool deleteMacro(int index);
    bool importFile(const QString& path);
    bool exportSelected(const QString& path);
    bool save();
    void cancel();
    // Writes the macros and the key map on the worker; see writing().
    void writeDevice();
    bool writing() const { return m_writing; }
    // Waits for a running write (tests, shutdown).
    void waitForWrite();
    void stopRecording() { m_editor->stopRecording(); }

signals:
    // The macro names changed (the key set editor lists them).
    void macroNamesChanged(const QStringList& names);
    // A device write ended with this result (1 success).
    void deviceWritten(int result);

private:
    QWidget* find(const char* name) const;
    void changed(int select);
    void writeFinished(int result);
    void showProgress(int step);
    void enableMacroButtons();
    void tellKey(const QString& key, const QString& detail = {});

    QPointer<QWidget> m_root;
    CTalvaneUSBDevice* m_device = nullptr;
    std::filesystem::path m_folder;
    Host m_host;
    std::unique_ptr<CMacroBuiltSetupUI> m_editor;
    std::vector<MacroListEntry> m_entries;
    std::vector<bool> m_damaged;
    std::thread m_worker;
    bool m_writing = false;
    bool m_writeAgain = false;
};
