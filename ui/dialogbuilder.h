#pragma once
// Builds the skin's XML layouts into Qt widgets (the format is described in ui/README.md).
// Every element becomes one widget whose objectName is its "name"; its Qt signals are wired to
// notifications through the window's paint manager. Tags the builder does not know go first to the
// window's callback, then to the process-wide control factory; a tag nobody knows is skipped.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSize>
#include <QString>

class QWidget;
class CPaintManagerUI;

class IDialogBuilderCallback {
public:
    virtual ~IDialogBuilderCallback() = default;
    // A new control for the tag, or null when the window does not know it.
    virtual QWidget* CreateControl(const QString& tag) = 0;
};

class CDialogBuilder {
public:
    // Builds a layout given by its resource name ("XML_MAIN") or file (relative to the skin folder,
    // or absolute). Null when the file is missing or not a layout; ErrorString() then says why.
    QWidget* Create(const QString& nameOrFile, CPaintManagerUI* pm, IDialogBuilderCallback* callback = nullptr,
                    QWidget* parent = nullptr);
    QWidget* CreateFromText(const QByteArray& xml, CPaintManagerUI* pm, IDialogBuilderCallback* callback = nullptr,
                            QWidget* parent = nullptr);

    // From the <Window> element: the design size, the height of the caption strip that drags the
    // window, its minimum size and title.
    QSize WindowSize() const { return m_size; }
    int CaptionHeight() const { return m_captionHeight; }
    QSize MinimumSize() const { return m_minSize; }
    QString ErrorString() const { return m_error; }
    // Put before every option group name the layout gives ("group" attributes), also in the
    // children of deferred controls: each copy of a layout built more than once gets groups of
    // its own (two device pages must not share one choice).
    void SetGroupPrefix(const QString& prefix) { m_groupPrefix = prefix; }
    // The root control is made as a child of `owner`, hidden and not laid out: the caller places
    // it (in the owner's layout or stack). Built inside the widget it will live in, the layout
    // takes the style sheet once instead of again when it is moved there.
    void SetRootOwner(QWidget* owner) { m_rootOwner = owner; }

    struct Node {
        QString tag;
        QList<QPair<QString, QString>> attributes;  // in document order
        QList<Node> children;
        // deferred="true": the children are not parsed into `children` but kept as layout text
        // (one <Deferred> element holding them), to be built when the control is first needed.
        bool deferred = false;
        QByteArray deferredChildren;
        int depth = 0;  // nesting depth of a deferred element in its layout
        QString attribute(const QString& name) const;
    };
    // Parses a layout into its element tree; false on malformed XML or too deep nesting. A layout
    // is parsed once: the tree of the same text is kept and handed out again.
    static bool parse(const QByteArray& xml, Node& root, QString* error);

    // Deferred controls (deferred="true" in the layout; see ui/README.md): the control itself is
    // built with the layout, its children when it is first shown or when BuildDeferred is called.
    // True while the control still waits for its children.
    static bool IsDeferred(const QWidget* w);
    // Builds the waiting children of `w` now; false when there were none (already built, or not
    // a deferred control). Children once built stay.
    static bool BuildDeferred(QWidget* w);
    // Builds every deferred control in and below `root`; returns how many were built.
    static int BuildAllDeferred(QWidget* root);

private:
    static bool parseAt(const QByteArray& xml, Node& root, QString* error, int depth);
    QWidget* build(const Node& node, QWidget* parent, int includeDepth);
    void finishChildren(QWidget* w);
    QWidget* createWidget(const Node& node, QWidget* parent, int includeDepth, bool& consumedChildren);
    void applyAttributes(QWidget* w, const Node& node);
    void addToParent(QWidget* parent, QWidget* child, const Node& node);
    QWidget* buildInclude(const Node& node, QWidget* parent, int includeDepth);

    CPaintManagerUI* m_pm = nullptr;
    IDialogBuilderCallback* m_callback = nullptr;
    QSize m_size;
    QSize m_minSize;
    int m_captionHeight = 0;
    QString m_error;
    QString m_groupPrefix;
    QWidget* m_rootOwner = nullptr;
};

// Parses "a,b,c,d" into integers; false unless exactly `count` integers.
bool uiParseInts(const QString& text, int count, int* out);
