#pragma once
// What the panels of the device pages need of the main window: its controls, the message box,
// the screen size the settings blocks carry, the file dialogs and the window's timers. The
// window's device side implements it; tests drive the panels through the real window.
#include <QSize>
#include <QString>

class QWidget;

class IPanelWindow {
public:
    virtual ~IPanelWindow() = default;
    // A control of the main window (the pages' controls included); null when missing.
    virtual QWidget* findControl(const QString& name) const = 0;
    // The message box with a language key: 1 when confirmed. `buttons` 0 is OK only.
    virtual int ask(const QString& key, int buttons) = 0;
    // The message box with a text already in the user's language.
    virtual void tell(const QString& text) = 0;
    virtual QSize screenSize() const = 0;
    // The open (false) or save (true) dialog for profile files; "" when cancelled.
    virtual QString chooseProfileFile(bool save) = 0;
    // Starts (or restarts) the window's 400 ms timer that applies the chosen profile.
    virtual void startApplyTimer() = 0;
    // The text of a language key in the current language.
    virtual QString text(const QString& key) const = 0;
};
