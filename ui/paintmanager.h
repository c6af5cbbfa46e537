#pragma once
// One window's control tree: finds controls by name, turns Qt signals into notifications
// {type, sender name} for the window's notifiers, runs control timers, keeps the design geometry
// (sizes at 96 DPI) so the window can be rescaled, and re-texts its controls on a language change.
#include <QHash>
#include <QList>
#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QWidget>

#include "ui/notify.h"

class QButtonGroup;
class QTimer;

// Sizes and positions as the layout gives them at 96 DPI; -1 = not given.
struct UiDesignGeometry {
    int width = -1;
    int height = -1;
    int minWidth = -1;
    int minHeight = -1;
    int maxWidth = -1;
    int maxHeight = -1;
    bool floating = false;  // placed at `pos` inside its parent instead of by the parent's layout
    QRect pos;              // x, y, width, height
    bool hasInset = false;
    QMargins inset;         // a container's inner margins
    int childPadding = -1;  // a container's spacing between children
    int fontId = -1;
};

class CPaintManagerUI : public QObject {
    Q_OBJECT
public:
    explicit CPaintManagerUI(QObject* parent = nullptr);
    ~CPaintManagerUI() override;

    // The manager of the window that holds `w` (searching its parents), or null.
    static CPaintManagerUI* ManagerOf(const QWidget* w);

    void SetRoot(QWidget* root);
    QWidget* GetRoot() const { return m_root; }
    // The window widget (the root's top-level), used for scaling and geometry.
    void SetHostWindow(QWidget* window) { m_host = window; }
    QWidget* GetHostWindow() const { return m_host; }

    QWidget* FindControl(const QString& name) const;
    template <typename T>
    T* FindControl(const QString& name) const
    {
        return qobject_cast<T*>(FindControl(name));
    }

    void AddNotifier(INotifyUI* notifier);
    void RemoveNotifier(INotifyUI* notifier);
    // Delivers {type, sender name} to every notifier (in the order they were added).
    void SendNotify(QWidget* sender, const QString& type, qintptr wParam = 0, qintptr lParam = 0);
    void SendNotify(TNotifyUI& msg);

    // Control timers: one QTimer per (control, id); each expiry sends "timer" with wParam = id from
    // that control until it is killed. Setting an existing timer restarts it with the new period.
    bool SetTimer(QWidget* control, int id, int milliseconds);
    bool KillTimer(QWidget* control, int id);
    void KillTimers(QWidget* control);
    bool HasTimer(QWidget* control, int id) const;

    // Wires a control's Qt signals to notifications (done by the builder for every control).
    void AttachControl(QWidget* control);
    // Exclusive option groups, by the layout's "group" name.
    QButtonGroup* OptionGroup(const QString& group);

    // Design geometry and rescaling. The DPI is 96 at the start; other values scale every size,
    // position, margin and font by DPI / 96.
    void SetDesign(QWidget* w, const UiDesignGeometry& g);
    const UiDesignGeometry* Design(QWidget* w) const;
    void SetDPI(int dpi);
    int GetDPI() const { return m_dpi; }
    double Scale() const { return m_dpi / 96.0; }
    // Applies the design geometry of one control (and its font) at the current scale.
    void ApplyDesign(QWidget* w);
    // Sets a control's font from the font table and remembers the id for later rescaling.
    void SetControlFont(QWidget* w, int fontId);

    // Re-texts every control that shows a language key, and refreshes the fonts.
    void ReloadText();
    void ReloadFonts();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void forget(QObject* object);
    // Records whether a control carries a background colour or image of its own, so that paint
    // events of the many controls without one cost a set look-up instead of property look-ups.
    void noteBackground(QWidget* w);

    QPointer<QWidget> m_root;
    QPointer<QWidget> m_host;
    QList<INotifyUI*> m_notifiers;
    QHash<QWidget*, QHash<int, QTimer*>> m_timers;
    QHash<QString, QButtonGroup*> m_groups;
    QHash<QWidget*, UiDesignGeometry> m_design;
    QSet<const QObject*> m_backgrounds;  // controls that (may) have a background to paint
    int m_dpi = 96;
};
