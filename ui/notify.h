#pragma once
// Notifications of the widget layer: every user action on a named control reaches the window's
// Notify as {type, sender name}, exactly as the skin layouts name the controls.
#include <QPointer>
#include <QString>
#include <QWidget>

struct TNotifyUI {
    QString type;        // "click", "selectchanged", "valuechanged", "itemselect", "timer", ...
    QString senderName;  // objectName of the sender = its control name in the layout
    QPointer<QWidget> sender;
    qintptr wParam = 0;  // e.g. the new index for "itemselect", the timer id for "timer"
    qintptr lParam = 0;  // e.g. the previous index for "itemselect"
};

class INotifyUI {
public:
    virtual ~INotifyUI() = default;
    virtual void Notify(TNotifyUI& msg) = 0;
};

// Controls of our own that take layout attributes the generic builder does not know.
class IUIAttributes {
public:
    virtual ~IUIAttributes() = default;
    // True when the control consumed the attribute; false lets the builder apply its own meaning.
    virtual bool setUiAttribute(const QString& name, const QString& value) = 0;
};

// Notification type names, one place.
namespace UiNotify {
inline const QString kClick = QStringLiteral("click");
inline const QString kDbClick = QStringLiteral("dbclick");
inline const QString kSelectChanged = QStringLiteral("selectchanged");
inline const QString kValueChanged = QStringLiteral("valuechanged");
inline const QString kMoveValueChanged = QStringLiteral("movevaluechanged");
inline const QString kItemSelect = QStringLiteral("itemselect");
inline const QString kItemClick = QStringLiteral("itemclick");
inline const QString kItemActivate = QStringLiteral("itemactivate");
inline const QString kKillFocus = QStringLiteral("killfocus");
inline const QString kSetFocus = QStringLiteral("setfocus");
inline const QString kReturn = QStringLiteral("return");
inline const QString kTextChanged = QStringLiteral("textchanged");
inline const QString kMouseEnter = QStringLiteral("msenter");
inline const QString kMouseLeave = QStringLiteral("msleave");
inline const QString kWindowInit = QStringLiteral("windowinit");
inline const QString kWindowSize = QStringLiteral("windowsize");
inline const QString kTimer = QStringLiteral("timer");
inline const QString kMenu = QStringLiteral("menu");
inline const QString kTabSelect = QStringLiteral("tabselect");
inline const QString kClickSelectEnd = QStringLiteral("click_select_end");
inline const QString kColorChanged = QStringLiteral("colorchanged");
}  // namespace UiNotify
