#pragma once
// The key set editor of a keyboard or mouse page ("KeySetControl"): built from
// "XML/CustomControlXML/KeySetControl.xml" into the page's "key_set_panel". It shows one key's
// assignment as a choice in one of its categories and builds the assignment back from what the
// user chose; the rules themselves are those of keys/keysetstate.h. The page's panel
// (CKeySetPanel) drives it and applies what it builds to the device object.
#include <QPointer>
#include <QWidget>
#include <string>
#include <vector>

#include "keys/keysetstate.h"
#include "profiles/profiletypes.h"

class CPaintManagerUI;
class CCircleProgressUI;

class CKeySetControlUI : public QWidget {
    Q_OBJECT
public:
    static QString ClassName() { return QStringLiteral("KeySetControl"); }
    // Builds the editor into `host` (its layout gets the editor as its only child). Option groups
    // get names of their own per editor, so a keyboard's and a mouse's editor do not share them.
    // Null when the layout cannot be built.
    static CKeySetControlUI* build(CPaintManagerUI& pm, QWidget* host, const QString& groupSuffix);

    // A control of this editor by name (null when none).
    QWidget* control(const QString& name) const;
    bool contains(const QWidget* w) const;

    // 1 keyboard (no resolution and no recoil category), 2 mouse.
    void setDeviceKind(int kind);
    int deviceKind() const { return m_kind; }
    void setMacroNames(const std::vector<std::string>& names);
    int macroCount() const { return int(m_macros.size()); }

    // The key being edited: its normal and (keyboards) Fn-layer entries.
    void showKey(const KeyEntry& entry);
    void showFnKey(const KeyEntry& entry);
    void showDefault();
    void showCurrent();
    // The edited entry with its current assignment built from the screen (and stored).
    KeyEntry buildAssignment();
    KeyEntry buildFnAssignment();
    const KeyEntry& normalEntry() const { return m_normal; }
    const KeyEntry& fnEntry() const { return m_fn; }

    void selectCategory(int category, bool fnTier);
    // Shows a category (combo item, page, tab) without touching the rows: a row of its table was
    // chosen.
    void showCategory(int category);
    void clearSelections();
    void setButtonsEnabled(bool on);
    bool buttonsEnabled() const;
    bool fnTier() const { return m_fnTier; }

    // The state the controls show, and showing a state.
    KeySetState readState() const;
    void showState(const KeySetState& s);

    // Choosing a category in the combo: its page, the keyboard row cleared on the key page.
    void categoryChosen();
    // A modifier option chosen by hand.
    void modifierChosen(int option);
    // A row of the keyboard key table chosen by hand (ends a captured key).
    void keyboardRowChosen();
    // The end-mode options and the combo kept in step; the repeat count shown for item 4.
    void macroEndOptionChosen(int option);
    void macroEndComboChosen();
    // A key from the key capture; false when it is ignored.
    bool captureKey(unsigned evdevCode);
    // The note that keys are captured only while the program's window has the focus.
    void setCaptureWindowOnly(bool windowOnly);
    // The layer blocks below the pages (shown on the keys section).
    void showLayerBlocks(bool on);

    // Rapid fire: showing one marks the next selection change of its option as a display update.
    bool takeTurboSuppressed();

    // The write in progress: the progress ring and the buttons.
    void setWriting(bool writing);
    void setProgress(int percent);
    bool writing() const { return m_writing; }

private:
    explicit CKeySetControlUI(QWidget* parent) : QWidget(parent) {}
    void showAssignment(const KeyAssignment& a, const KeyAssignment& def);
    void selectRow(const QString& prefix, int count, int row);
    int selectedRow(const QString& prefix, int count) const;
    int intOf(const QString& edit) const;
    void setInt(const QString& edit, int value);
    void showCaptureText();
    static int pageFor(int category);

    KeyEntry m_normal;
    KeyEntry m_fn;
    bool m_fnTier = false;
    bool m_showingFn = false;  // the entry on screen is the Fn-layer one
    int m_kind = 1;
    std::vector<std::string> m_macros;
    KeySetState m_capture;  // the captured key's fields (the edit shows only its name)
    bool m_turboSuppressed = false;
    bool m_writing = false;
    bool m_buttonsOn = false;
};
