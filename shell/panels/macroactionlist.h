#pragma once
// The action list of the macro editor: one row per action with its key or button, its direction
// and its delay. The delay cell is editable (digits only, 0 to 65535). Each row's accessible name
// says all three ("A, press, 120 ms"), so a screen reader reads the macro as a list of steps.
#include <QTableWidget>

#include "macro/macrorecorder.h"

class CMacroActionListUI : public QTableWidget {
    Q_OBJECT
public:
    explicit CMacroActionListUI(QWidget* parent = nullptr);
    static QString ClassName() { return QStringLiteral("MacroActionList"); }

    // The shown text of an action's key or button ("A", "Left button", "Move left 10").
    static QString actionName(const MacroEvent& event);
    static QString directionText(const MacroEvent& event);

    void showActions(const std::vector<MacroAction>& rows);
    void showRow(int row, const MacroAction& action);
    void insertAction(int row, const MacroAction& action);
    void removeAction(int row);
    // Re-texts every row (language changed).
    void retext(const std::vector<MacroAction>& rows);

signals:
    // The user typed a new delay into a row's delay cell.
    void delayEdited(int row, int delay);

private:
    void fillRow(int row, const MacroAction& action);
    bool m_filling = false;
};
