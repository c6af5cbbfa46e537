/*
 * Turns XML layout text into a tree of Qt widgets. The text becomes a Node tree, cached by
 * content, and build() walks it: createWidget makes a control, applyAttributes sets it up,
 * addToParent places it according to its parent's layout, the children follow, and finishChildren
 * makes the selections that need them. An Include puts another file's root into the same walk. A
 * deferred element keeps its children as text in an object owned by its widget, and BuildDeferred
 * repeats the walk for them on first show or on request, with the same paint manager, callback and
 * group prefix.
 */
#include "ui/dialogbuilder.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHash>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <QStackedWidget>
#include <QTextEdit>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <mutex>
#include <utility>

#include "platform/debugout.h"
#include "ui/controlfactory.h"
#include "ui/paintmanager.h"
#include "ui/resourcemanager.h"
#include "ui/tilelayout.h"
#include "ui/uicontrols.h"

namespace {
// build() calls itself once per level, so this limit on element nesting also bounds its use of the
// stack within one layout text.
constexpr int kMaxDepth = 64;
// Ends a layout that includes itself, directly or through others: depths 0 to 7 are built and the
// ninth include is refused.
constexpr int kMaxIncludeDepth = 8;

// Any other text counts as false, including the empty text that a missing attribute gives.
bool isTrue(const QString& v)
{
    return v.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0 || v == "1";
}

// The two directions are kept apart, so naming one leaves the other as in the fallback: "right"
// over left and vcenter gives right and vcenter. The word "center" is horizontal only; the
// vertical middle is "vcenter". Unknown words are skipped.
Qt::Alignment parseAlign(const QString& text, Qt::Alignment fallback)
{
    if (text.isEmpty()) return fallback;
    Qt::Alignment h = fallback & Qt::AlignHorizontal_Mask;
    Qt::Alignment v = fallback & Qt::AlignVertical_Mask;
    for (const QString& part : text.toLower().split(QRegularExpression(QStringLiteral("[|, ]+")), Qt::SkipEmptyParts)) {
        if (part == "left")
            h = Qt::AlignLeft;
        else if (part == "right")
            h = Qt::AlignRight;
        else if (part == "center")
            h = Qt::AlignHCenter;
        else if (part == "top")
            v = Qt::AlignTop;
        else if (part == "bottom")
            v = Qt::AlignBottom;
        else if (part == "vcenter")
            v = Qt::AlignVCenter;
    }
    return h | v;
}

// An unknown name also returns the arrow, so only ok tells it from a real "arrow". The caller
// leaves the cursor alone when ok is false.
Qt::CursorShape parseCursor(const QString& name, bool& ok)
{
    static const QHash<QString, Qt::CursorShape> shapes = {
        {"arrow", Qt::ArrowCursor},    {"ibeam", Qt::IBeamCursor},        {"wait", Qt::WaitCursor},
        {"cross", Qt::CrossCursor},    {"uparrow", Qt::UpArrowCursor},    {"size", Qt::SizeAllCursor},
        {"icon", Qt::ArrowCursor},     {"sizenwse", Qt::SizeFDiagCursor}, {"sizenesw", Qt::SizeBDiagCursor},
        {"sizewe", Qt::SizeHorCursor}, {"sizens", Qt::SizeVerCursor},     {"sizeall", Qt::SizeAllCursor},
        {"no", Qt::ForbiddenCursor},   {"hand", Qt::PointingHandCursor}};
    auto it = shapes.constFind(name.toLower());
    ok = it != shapes.constEnd();
    return ok ? it.value() : Qt::ArrowCursor;
}

enum class Kind { Vertical, Horizontal, Overlay, Tab, Tile, Other };

// Tells addToParent how children go into a widget. A stacked widget is known by its own class,
// since its pages are added through the widget and not through its layout. A widget without a
// layout fails every cast and ends as Other.
Kind containerKind(const QWidget* w)
{
    if (qobject_cast<const QStackedWidget*>(w)) return Kind::Tab;
    if (auto* box = qobject_cast<QBoxLayout*>(w->layout()))
        return box->direction() == QBoxLayout::TopToBottom ? Kind::Vertical : Kind::Horizontal;
    if (qobject_cast<QGridLayout*>(w->layout())) return Kind::Overlay;
    if (dynamic_cast<CTileLayout*>(w->layout())) return Kind::Tile;
    return Kind::Other;
}
}  // namespace

// Needs exactly count fields: with count 2, "4, 8" gives 4 and 8, while "4,8,1" is refused before
// anything is written. A bad number further on leaves the earlier fields already written, so
// callers may use out only after true.
bool uiParseInts(const QString& text, int count, int* out)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != count) return false;
    for (int i = 0; i < count; ++i) {
        bool ok = false;
        out[i] = parts[i].trimmed().toInt(&ok);
        if (!ok) return false;
    }
    return true;
}

// The first match wins, whatever its case. A missing attribute gives a null string, which callers
// cannot tell from an empty one with isEmpty().
QString CDialogBuilder::Node::attribute(const QString& name) const
{
    for (const auto& a : attributes)
        if (a.first.compare(name, Qt::CaseInsensitive) == 0) return a.second;
    return {};
}

bool CDialogBuilder::parse(const QByteArray& xml, Node& root, QString* error)
{
    // Device pages, panels and dialogs are built from the same few layouts again and again (the
    // keyboard page alone is half a megabyte of text): each text is parsed once. The text itself
    // is the key, so a changed file is parsed afresh. Trees share their data until changed.
    static std::mutex mutex;
    static QHash<QByteArray, Node> parsed;
    {
        // The lock covers the lookup and the insert but not the parsing between them. Two threads
        // may therefore parse the same text at once, and the second insert just replaces one tree
        // with an equal one.
        std::lock_guard lock(mutex);
        if (auto it = parsed.constFind(xml); it != parsed.constEnd()) {
            root = it.value();
            return true;
        }
    }
    // A failure is not cached, so an unreadable text is parsed again and reports its error each
    // time.
    if (!parseAt(xml, root, error, 0)) return false;
    std::lock_guard lock(mutex);
    parsed.insert(xml, root);
    return true;
}

namespace {
// Copies the children of the element the reader stands on, as text, into one <Deferred> element,
// leaving the reader on that element's end. `depth` is the element's own depth in the layout.
bool captureChildren(QXmlStreamReader& reader, QByteArray& out, int depth, QString* error)
{
    QXmlStreamWriter writer(&out);
    writer.writeStartElement(QStringLiteral("Deferred"));
    // Counts the open elements below the deferred one. For a deferred A holding only B, the start
    // of B makes it 1 and its end brings it back to 0; the end of A then finds 0 and stops the
    // loop.
    int level = 0;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            // This is the same sum that parseAt would reach for these elements, so the nesting
            // limit falls at the same level whether an element is deferred or not.
            if (depth + ++level >= kMaxDepth) {
                if (error) *error = QStringLiteral("layout nested too deeply");
                return false;
            }
        } else if (reader.isEndElement()) {
            if (level-- == 0) break;
        } else if (!reader.isCharacters() || reader.isWhitespace()) {
            continue;  // comments and layout whitespace are not kept
        }
        writer.writeCurrentToken(reader);
    }
    writer.writeEndElement();
    // Text that breaks off early also ends the loop, with an error in the reader. No message is
    // set for that here; the caller takes the reader's own.
    return !reader.hasError();
}
}  // namespace

bool CDialogBuilder::parseAt(const QByteArray& xml, Node& root, QString* error, int depth)
{
    QXmlStreamReader reader(xml);
    // Holds pointers to the open elements, which lie inside their parents' child lists. A list
    // grows only while its owner is last on the stack, when none of its children is open any more,
    // so a reallocation cannot leave a stale pointer here.
    QList<Node*> stack;
    Node top;
    bool haveRoot = false;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            Node node;
            // name() is the tag without a namespace prefix, in the case it was written in; the
            // comparisons elsewhere ignore case.
            node.tag = reader.name().toString();
            for (const auto& a : reader.attributes())
                node.attributes.append({a.name().toString(), a.value().toString()});
            // depth is 0 for a whole layout and the saved depth for a deferred fragment, so
            // nesting is counted from the real root in both.
            if (!stack.isEmpty() && depth + stack.size() >= kMaxDepth) {
                if (error) *error = QStringLiteral("layout nested too deeply");
                return false;
            }
            if (stack.isEmpty() && haveRoot) break;
            Node* placed;
            if (stack.isEmpty()) {
                top = std::move(node);
                haveRoot = true;
                placed = &top;
            } else {
                stack.last()->children.append(std::move(node));
                placed = &stack.last()->children.last();
            }
            // A deferred element keeps its children as text until it is first shown or asked for.
            // (Not combos and lists: their <Item> children are read when the control is made.)
            const bool itemList = placed->tag.compare(QStringLiteral("Combo"), Qt::CaseInsensitive) == 0 ||
                                  placed->tag.compare(QStringLiteral("List"), Qt::CaseInsensitive) == 0;
            if (!itemList && isTrue(placed->attribute(QStringLiteral("deferred")))) {
                placed->deferred = true;
                // Saved so that the later parse of the captured text goes on counting where this
                // one stopped.
                placed->depth = depth + int(stack.size());
                if (!captureChildren(reader, placed->deferredChildren, depth + int(stack.size()), error)) {
                    if (error && error->isEmpty()) *error = reader.errorString();
                    return false;
                }
                continue;  // its end element has been read
            }
            stack.append(placed);
        } else if (reader.isEndElement()) {
            if (!stack.isEmpty()) stack.removeLast();
        }
    }
    if (reader.hasError() || !haveRoot) {
        if (error) *error = reader.hasError() ? reader.errorString() : QStringLiteral("empty layout");
        return false;
    }
    // The caller's node is assigned only here, so a failed parse leaves it as it was.
    root = std::move(top);
    return true;
}

// Finds the file behind a layout name and hands its text to CreateFromText. Null means failure,
// with the reason in m_error.
QWidget* CDialogBuilder::Create(const QString& nameOrFile, CPaintManagerUI* pm, IDialogBuilderCallback* callback,
                                QWidget* parent)
{
    QString file = CResourceManager::GetInstance().LayoutFile(nameOrFile);
    // Backslashes are turned first, because the tests and the split below know only the forward
    // slash.
    file.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString path = QFileInfo(file).isAbsolute()
                             ? file
                             : CResourceManager::GetInstance().GetResourcePath() + QLatin1Char('/') + file;
    // Compares whole path parts, so "../a.xml" is refused while a file called "a..b.xml" is not.
    if (!QFileInfo(file).isAbsolute() && file.split(QLatin1Char('/')).contains(QStringLiteral(".."))) {
        m_error = QStringLiteral("layout name leaves the skin folder: ") + file;
        return nullptr;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("layout not found: ") + path;
        debugOut(m_error.toStdString());
        return nullptr;
    }
    return CreateFromText(f.readAll(), pm, callback, parent);
}

QWidget* CDialogBuilder::CreateFromText(const QByteArray& xml, CPaintManagerUI* pm, IDialogBuilderCallback* callback,
                                        QWidget* parent)
{
    m_pm = pm;
    m_callback = callback;
    Node root;
    if (!parse(xml, root, &m_error)) {
        debugOut("layout not readable: " + m_error.toStdString());
        return nullptr;
    }
    // A Window element is no control: it carries the window's measures, and its first child is the
    // root control. Any other root tag is built as a control itself and leaves the measures alone.
    if (root.tag.compare(QStringLiteral("Window"), Qt::CaseInsensitive) == 0) {
        int v[4];
        // A missing or malformed size fails the parse and keeps the value that was there.
        if (uiParseInts(root.attribute("size"), 2, v)) m_size = QSize(v[0], v[1]);
        if (uiParseInts(root.attribute("mininfo"), 2, v)) m_minSize = QSize(v[0], v[1]);
        const QString caption = root.attribute("caption");
        // Accepts two forms: "0,0,0,32" takes the fourth number and "32" the only one, both giving
        // 32. With no caption the height becomes 0.
        if (uiParseInts(caption, 4, v))
            m_captionHeight = v[3];
        else
            m_captionHeight = caption.toInt();
        if (root.children.isEmpty()) {
            m_error = QStringLiteral("the window has no root control");
            return nullptr;
        }
        return build(root.children.first(), parent, 0);
    }
    return build(root, parent, 0);
}

// Builds the root of another layout file in the place of the Include element. When this gives
// null, build() passes it up and the loop over the siblings goes on, so a bad include costs only
// its own part of the layout.
QWidget* CDialogBuilder::buildInclude(const Node& node, QWidget* parent, int includeDepth)
{
    if (includeDepth >= kMaxIncludeDepth) {
        debugOut("layout includes nested too deeply: " + node.attribute("source").toStdString());
        return nullptr;
    }
    QString source = node.attribute("source");
    source.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Sources are relative to the resource folder. An empty or absolute one, or one with a ".."
    // part, is dropped without a debug message.
    if (source.isEmpty() || QFileInfo(source).isAbsolute() || source.split(QLatin1Char('/')).contains(".."))
        return nullptr;
    QFile f(CResourceManager::GetInstance().GetResourcePath() + QLatin1Char('/') + source);
    if (!f.open(QIODevice::ReadOnly)) {
        debugOut("included layout not found: " + source.toStdString());
        return nullptr;
    }
    Node sub;
    QString error;
    if (!parse(f.readAll(), sub, &error)) return nullptr;
    if (sub.tag.compare(QStringLiteral("Window"), Qt::CaseInsensitive) == 0) {
        if (sub.children.isEmpty()) return nullptr;
        // The child is copied out before the assignment, because it lies inside sub, which would
        // be overwriting the very node it reads from.
        Node inner = sub.children.first();
        sub = std::move(inner);
    }
    // Attributes on the Include element override the included root's.
    for (const auto& a : node.attributes) {
        // The source attribute names the file and means nothing to the control, so it is not
        // passed on.
        if (a.first.compare(QStringLiteral("source"), Qt::CaseInsensitive) == 0) continue;
        bool replaced = false;
        // With width="200" on the Include and width="100" on the included root, the control gets
        // 200. The change separates sub from the cached tree, so other includes of the same file
        // still see 100.
        for (auto& b : sub.attributes)
            if (b.first.compare(a.first, Qt::CaseInsensitive) == 0) {
                b.second = a.second;
                replaced = true;
            }
        if (!replaced) sub.attributes.append(a);
    }
    return build(sub, parent, includeDepth + 1);
}

// Qt's own controls are made inside their parent (push buttons and the controls of our toolkit
// excepted, see below). Made inside it, rather than added to it afterwards, a control takes the
// window's style sheet once: being moved into a parent tells a control its style changed, and a
// combo box, for one, then makes its whole popup.
QWidget* CDialogBuilder::createWidget(const Node& node, QWidget* parent, int includeDepth, bool& consumedChildren)
{
    Q_UNUSED(includeDepth);
    // When this is set to true, build() skips the node's children, since they have been used up
    // here.
    consumedChildren = false;
    const QString tag = node.tag.toLower();
    // A floating control and the root are placed by addToParent / the caller.
    QWidget* p = parent && !isTrue(node.attribute(QStringLiteral("float"))) ? parent : nullptr;
    // Margins and spacing are set to 0 because Qt would otherwise take them from the style and add
    // gaps that the layout did not ask for.
    auto box = [p](QBoxLayout::Direction d) {
        auto* w = new QWidget(p);
        auto* l = new QBoxLayout(d, w);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        return w;
    };
    if (tag == "verticallayout") return box(QBoxLayout::TopToBottom);
    if (tag == "horizontallayout") return box(QBoxLayout::LeftToRight);
    if (tag == "container") {
        auto* w = new QWidget(p);
        // A grid with a single cell in use: addToParent puts each child at row 0, column 0, so
        // they lie over one another.
        auto* g = new QGridLayout(w);
        g->setContentsMargins(0, 0, 0, 0);
        g->setSpacing(0);
        return w;
    }
    if (tag == "tilelayout") {
        auto* w = new QWidget(p);
        auto* t = new CTileLayout(w);
        t->setContentsMargins(0, 0, 0, 0);
        t->setSpacing(0);
        return w;
    }
    if (tag == "tablayout") return new CTabLayoutUI(p);
    if (tag == "control") return new QWidget(p);
    if (tag == "label") return new QLabel(p);
    if (tag == "text") {
        auto* l = new QLabel(p);
        l->setWordWrap(true);
        return l;
    }
    // Push buttons are the exception: made in a parent, a button works out its style at once,
    // through every widget above it, and again when it is polished; made alone, only against
    // the window's sheet.
    if (tag == "button") return new QPushButton;
    if (tag == "option") {
        auto* b = new QPushButton;
        b->setCheckable(true);
        return b;
    }
    if (tag == "checkbox") return new QCheckBox(p);
    if (tag == "edit") return new QLineEdit(p);
    if (tag == "richedit") return new QTextEdit(p);
    if (tag == "combo" || tag == "list") {
        // The <Item> children become the items.
        consumedChildren = true;
        // The cast gives both branches one type; a combo box and a list widget have no common
        // pointer type that the conditional could pick by itself.
        QWidget* w = tag == "combo" ? static_cast<QWidget*>(new QComboBox(p)) : new QListWidget(p);
        for (const Node& item : node.children) {
            if (item.tag.compare("Item", Qt::CaseInsensitive) != 0) continue;
            // An item with both attributes uses text. With neither it is still added, with an
            // empty rawtext, so the positions of the items after it do not shift.
            if (!item.attribute("text").isEmpty())
                uiAddItemKey(w, item.attribute("text"), item.attribute("userdata"));
            else
                uiAddItemText(w, item.attribute("rawtext"), item.attribute("userdata"));
        }
        return w;
    }
    if (tag == "slider") return new QSlider(Qt::Horizontal, p);
    if (tag == "progress") {
        auto* b = new QProgressBar(p);
        b->setTextVisible(false);
        return b;
    }
    // The controls of our toolkit are made alone too: made in their parent they measured slower.
    if (m_callback)
        if (QWidget* w = m_callback->CreateControl(node.tag)) return w;
    // Reached when the tag is none of the built-in ones and the callback, asked first, gave
    // nothing. The callback can thus override a registered control but not a built-in tag. Null
    // makes build() report an unknown control.
    return CControlFactory::GetInstance().CreateControl(node.tag);
}

// Attributes are applied in the order written, except those that depend on one another: text,
// alignment, size policy and design geometry are collected in the loop and applied after it.
void CDialogBuilder::applyAttributes(QWidget* w, const Node& node)
{
    auto* custom = dynamic_cast<IUIAttributes*>(w);
    UiDesignGeometry g;
    // Starts from the design already stored for the widget, if there is one, so measures that the
    // node does not name are kept.
    if (const UiDesignGeometry* existing = m_pm ? m_pm->Design(w) : nullptr) g = *existing;
    int v[4];
    QString textKey, rawText;
    bool hasText = false, hasRawText = false;
    QString align;
    for (const auto& [rawName, value] : node.attributes) {
        const QString name = rawName.toLower();
        // A toolkit control sees each attribute first. When it returns true, the general handling
        // below is skipped, even for common names such as "text" or "width".
        if (custom && custom->setUiAttribute(name, value)) continue;
        if (name == "name")
            w->setObjectName(value);
        else if (name == "text") {
            textKey = value;
            hasText = true;
        } else if (name == "rawtext") {
            rawText = value;
            hasRawText = true;
        } else if (name == "tooltip")
            uiSetToolTipKey(w, value);
        else if (name == "width")
            g.width = value.toInt();
        else if (name == "height")
            g.height = value.toInt();
        else if (name == "minwidth")
            g.minWidth = value.toInt();
        else if (name == "minheight")
            g.minHeight = value.toInt();
        else if (name == "maxwidth")
            g.maxWidth = value.toInt();
        else if (name == "maxheight")
            g.maxHeight = value.toInt();
        else if (name == "float")
            g.floating = isTrue(value);
        else if (name == "pos") {
            if (uiParseInts(value, 4, v)) g.pos = QRect(v[0], v[1], v[2], v[3]);
        } else if (name == "inset") {
            if (uiParseInts(value, 4, v)) {
                g.inset = QMargins(v[0], v[1], v[2], v[3]);
                g.hasInset = true;
            }
        } else if (name == "childpadding")
            g.childPadding = value.toInt();
        else if (name == "font")
            g.fontId = value.toInt();
        else if (name == "class") {
            w->setProperty("class", value);
            // A QWidget subclass that does not paint its own background needs this for a style
            // sheet background to show.
            w->setAttribute(Qt::WA_StyledBackground, true);
        } else if (name == "visible")
            w->setVisible(isTrue(value));
        else if (name == "enabled")
            w->setEnabled(isTrue(value));
        else if (name == "mouse")
            w->setAttribute(Qt::WA_TransparentForMouseEvents, !isTrue(value));
        else if (name == "bkcolor") {
            quint32 argb = 0;
            if (uiParseColor(value, argb)) uiSetBkColor(w, argb);
        } else if (name == "textcolor") {
            quint32 argb = 0;
            if (uiParseColor(value, argb)) uiSetTextColor(w, argb);
        } else if (name.endsWith("image"))
            uiSetImage(w, name, value);
        else if (name == "align")
            align = value;
        else if (name == "wordwrap") {
            if (auto* l = qobject_cast<QLabel*>(w)) l->setWordWrap(isTrue(value));
        } else if (name == "userdata")
            uiSetUserData(w, value);
        else if (name == "group") {
            if (auto* b = qobject_cast<QAbstractButton*>(w)) {
                // A button group can keep one button chosen only among checkable ones. The prefix
                // goes into the group's name, so equal names under different prefixes stay
                // separate.
                b->setCheckable(true);
                if (m_pm) m_pm->OptionGroup(m_groupPrefix + value)->addButton(b);
            }
        } else if (name == "selected") {
            if (auto* b = qobject_cast<QAbstractButton*>(w)) {
                // Made checkable first, because setChecked does nothing on a button that is not.
                b->setCheckable(true);
                b->setChecked(isTrue(value));
            }
        } else if (name == "bkmode")
            w->setProperty("ui_bkMode", value.toLower());
        else if (name == "inverted") {
            if (auto* p = qobject_cast<QProgressBar*>(w)) p->setInvertedAppearance(isTrue(value));
        } else if (name == "borderround")
            w->setProperty("ui_bkRadius", value.section(',', 0, 0).toInt());
        else if (name == "bindtab")
            w->setProperty("ui_bindTab", value);
        else if (name == "bindindex")
            w->setProperty("ui_bindIndex", value.toInt());
        else if (name == "selectedid")
            w->setProperty("ui_selectedId", value.toInt());
        else if (name == "min") {
            if (auto* s = qobject_cast<QAbstractSlider*>(w)) s->setMinimum(value.toInt());
            if (auto* p = qobject_cast<QProgressBar*>(w)) p->setMinimum(value.toInt());
        } else if (name == "max") {
            if (auto* s = qobject_cast<QAbstractSlider*>(w)) s->setMaximum(value.toInt());
            if (auto* p = qobject_cast<QProgressBar*>(w)) p->setMaximum(value.toInt());
        } else if (name == "value") {
            // Order in the layout matters: a slider clamps its value to the range it has at that
            // moment. With the default maximum of 99, value="150" written before max="200" ends as
            // 99. A progress bar ignores a value outside its range.
            if (auto* s = qobject_cast<QAbstractSlider*>(w)) s->setValue(value.toInt());
            if (auto* p = qobject_cast<QProgressBar*>(w)) p->setValue(value.toInt());
        } else if (name == "orientation" || name == "vertical") {
            // Two spellings of one choice: vertical="true" and orientation="vertical" both give
            // true here.
            const bool vertical = name == "vertical" ? isTrue(value) : value.toLower() == "vertical";
            if (auto* s = qobject_cast<QAbstractSlider*>(w))
                s->setOrientation(vertical ? Qt::Vertical : Qt::Horizontal);
            if (auto* p = qobject_cast<QProgressBar*>(w)) p->setOrientation(vertical ? Qt::Vertical : Qt::Horizontal);
        } else if (name == "readonly") {
            if (auto* e = qobject_cast<QLineEdit*>(w)) e->setReadOnly(isTrue(value));
            if (auto* t = qobject_cast<QTextEdit*>(w)) t->setReadOnly(isTrue(value));
        } else if (name == "password") {
            if (auto* e = qobject_cast<QLineEdit*>(w))
                e->setEchoMode(isTrue(value) ? QLineEdit::Password : QLineEdit::Normal);
        } else if (name == "maxchar") {
            // Text that is no number reads as 0, and the lower bound of 1 keeps the field able to
            // take input.
            if (auto* e = qobject_cast<QLineEdit*>(w)) e->setMaxLength(std::max(1, value.toInt()));
        } else if (name == "numberonly") {
            if (auto* e = qobject_cast<QLineEdit*>(w); e && isTrue(value))
                e->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), e));
        } else if (name == "editable") {
            if (auto* c = qobject_cast<QComboBox*>(w)) c->setEditable(isTrue(value));
        } else if (name == "cursor") {
            bool ok = false;
            const Qt::CursorShape shape = parseCursor(value, ok);
            if (ok) w->setCursor(shape);
        } else if (name == "icon") {
            if (auto* b = qobject_cast<QAbstractButton*>(w)) {
                const QString path = CResourceManager::GetInstance().ResolveImage(value);
                // An image that cannot be resolved clears the icon instead of keeping an earlier
                // one.
                b->setIcon(path.isEmpty() ? QIcon() : QIcon(path));
            }
        } else if (name == "iconsize") {
            if (uiParseInts(value, 2, v)) w->setProperty("ui_iconSize", QSize(v[0], v[1]));
        } else if (name == "tabstop")
            w->setFocusPolicy(isTrue(value) ? Qt::StrongFocus : Qt::NoFocus);
        else if (name == "halign" || name == "valign" || name == "stretch" || name == "deferred") {
            // read by addToParent and the parser
        } else {
            debugOut("layout: attribute \"" + name.toStdString() + "\" not known for <" + node.tag.toStdString() + ">");
        }
    }
    // If both are given, text wins over rawtext, whichever was written first.
    if (hasText)
        uiSetTextKey(w, textKey);
    else if (hasRawText)
        uiSetText(w, rawText);
    // A label gets an alignment even without the attribute, then left and vertically centred. A
    // line edit is changed only when align is given, and on other controls the attribute has no
    // effect here.
    if (auto* l = qobject_cast<QLabel*>(w))
        l->setAlignment(parseAlign(align, Qt::AlignLeft | Qt::AlignVCenter));
    else if (auto* e = qobject_cast<QLineEdit*>(w); e && !align.isEmpty())
        e->setAlignment(parseAlign(align, Qt::AlignLeft | Qt::AlignVCenter));
    // Buttons do not take the keyboard focus by clicking, like skinned buttons.
    if (qobject_cast<QAbstractButton*>(w) && node.attribute("tabstop").isEmpty()) w->setFocusPolicy(Qt::TabFocus);
    // Without a fixed size a control takes its share of the space.
    QSizePolicy policy = w->sizePolicy();
    // A negative width or height means that none was fixed.
    if (g.width < 0) policy.setHorizontalPolicy(QSizePolicy::Expanding);
    if (g.height < 0) policy.setVerticalPolicy(QSizePolicy::Expanding);
    // Must follow the line above, which it overrides: a label without a height keeps its preferred
    // one instead of taking a share of the free space.
    if (qobject_cast<QLabel*>(w) && g.height < 0) policy.setVerticalPolicy(QSizePolicy::Preferred);
    w->setSizePolicy(policy);
    if (m_pm) {
        // The geometry is stored first, because ApplyDesign is given only the widget.
        m_pm->SetDesign(w, g);
        m_pm->ApplyDesign(w);
    }
}

// Puts a finished child into its parent. It needs the design that applyAttributes stored, for
// floating and for fixed sizes. A root has no parent here and is left to the caller.
void CDialogBuilder::addToParent(QWidget* parent, QWidget* child, const Node& node)
{
    if (!parent) return;
    const UiDesignGeometry* g = m_pm ? m_pm->Design(child) : nullptr;
    // A floating child was made without a parent and stays out of the layout. It is put above its
    // siblings, and its design is applied again now that it has a parent to lie in.
    if (g && g->floating) {
        child->setParent(parent);
        child->raise();
        if (m_pm) m_pm->ApplyDesign(child);
        return;
    }
    // No flag means that the child fills its cell. A flag makes Qt keep it at its preferred size
    // in that direction and move it to the named side.
    Qt::Alignment a;
    const QString h = node.attribute("halign").toLower(), v = node.attribute("valign").toLower();
    if (h == "left")
        a |= Qt::AlignLeft;
    else if (h == "right")
        a |= Qt::AlignRight;
    else if (h == "center")
        a |= Qt::AlignHCenter;
    if (v == "top")
        a |= Qt::AlignTop;
    else if (v == "bottom")
        a |= Qt::AlignBottom;
    else if (v == "center")
        a |= Qt::AlignVCenter;
    switch (containerKind(parent)) {
        case Kind::Vertical:
        case Kind::Horizontal: {
            auto* box = static_cast<QBoxLayout*>(parent->layout());
            const bool vertical = box->direction() == QBoxLayout::TopToBottom;
            // Only the size along the box's own direction counts: the height in a vertical box,
            // the width in a horizontal one.
            const bool fixed = g && (vertical ? g->height >= 0 : g->width >= 0);
            bool ok = false;
            int stretch = node.attribute("stretch").toInt(&ok);
            // In a vertical box a child with height="40" gets 0 and keeps its 40, while two
            // children without a height get 1 each and share the rest equally. A stretch attribute
            // that is a number goes before this rule.
            if (!ok) stretch = fixed ? 0 : 1;
            box->addWidget(child, stretch, a);
            break;
        }
        case Kind::Overlay:
            static_cast<QGridLayout*>(parent->layout())->addWidget(child, 0, 0, a);
            break;
        case Kind::Tab:
            // Pages are numbered in the order they are added, and selectedid refers to that
            // number.
            static_cast<QStackedWidget*>(parent)->addWidget(child);
            break;
        case Kind::Tile:
            parent->layout()->addWidget(child);
            break;
        case Kind::Other:
            // Push buttons and toolkit controls come here without a parent. The test spares the
            // others a second move, which would make them work out their style again.
            if (child->parentWidget() != parent) child->setParent(parent);
            break;
    }
}

namespace {
// The children of a deferred element, with what is needed to build them later: they are built
// when the element is first shown (a tab page selected, a hidden panel shown) or asked for
// (CDialogBuilder::BuildDeferred), and the element then keeps them for good.
class CDeferredChildren : public QObject {
public:
    // The widget owns this object as its QObject parent, so children that are never asked for go
    // away with the widget. deferredOf finds the object through the same link.
    CDeferredChildren(QWidget* owner, QByteArray xml, CPaintManagerUI* pm, IDialogBuilderCallback* callback, int depth,
                      int includeDepth, QString groupPrefix)
        : QObject(owner),
          xml(std::move(xml)),
          pm(pm),
          callback(callback),
          depth(depth),
          includeDepth(includeDepth),
          groupPrefix(std::move(groupPrefix))
    {
        owner->installEventFilter(this);
    }
    QByteArray xml;
    // Becomes null by itself if the paint manager is destroyed before the children are built; the
    // build then goes on without design geometry.
    QPointer<CPaintManagerUI> pm;
    // A plain pointer, so the callback has to live until the deferred children are built or their
    // widget is destroyed.
    IDialogBuilderCallback* callback;
    int depth;
    int includeDepth;
    QString groupPrefix;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The filter runs before the widget handles its own show event, so the children are
        // already in place when it does.
        if (event->type() == QEvent::Show && watched == parent())
            // Deletes this object: nothing of it may be touched afterwards.
            CDialogBuilder::BuildDeferred(static_cast<QWidget*>(watched));
        // False lets the event go on to the widget.
        return false;
    }
};

// Looks at direct children only, so a deferred element further down does not make its ancestors
// count as deferred. The cast is dynamic_cast because the class has no Q_OBJECT macro, which
// qobject_cast needs.
CDeferredChildren* deferredOf(const QWidget* w)
{
    if (!w) return nullptr;
    for (QObject* child : w->children())
        if (auto* pending = dynamic_cast<CDeferredChildren*>(child)) return pending;
    return nullptr;
}
}  // namespace

bool CDialogBuilder::IsDeferred(const QWidget* w)
{
    return deferredOf(w) != nullptr;
}

// Builds the waiting children of one element. It gives false when there are none or when their
// text cannot be read. The waiting object is gone in both cases, so a second call does nothing.
bool CDialogBuilder::BuildDeferred(QWidget* w)
{
    CDeferredChildren* pending = deferredOf(w);
    if (!pending) return false;
    // Everything needed is taken out of the object first, since it is deleted before the build
    // starts.
    const QByteArray xml = std::move(pending->xml);
    CDialogBuilder builder;
    builder.m_pm = pending->pm;
    builder.m_callback = pending->callback;
    builder.m_groupPrefix = pending->groupPrefix;
    const int depth = pending->depth;
    const int includeDepth = pending->includeDepth;
    w->removeEventFilter(pending);
    delete pending;  // first, so that nothing below builds the same children twice

    Node wrapper;
    QString error;
    // Goes past the cache of parse(), which is keyed by text alone and could not take the starting
    // depth into account.
    if (!parseAt(xml, wrapper, &error, depth)) {
        debugOut("deferred layout not readable: " + error.toStdString());
        return false;
    }
    QList<QWidget*> before;
    // Notes the children that were there before, so that only the new ones are shown below.
    for (QWidget* c : w->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) before.append(c);
    // The wrapper element makes no widget of its own; its children go straight into w, which
    // already has its attributes.
    for (const Node& child : wrapper.children) builder.build(child, w, includeDepth);
    // build() returned before this step for a deferred element, as there were no pages or items to
    // select yet.
    builder.finishChildren(w);
    // Children added to a widget already on screen are not shown with it: show those the layout
    // did not hide itself.
    if (w->isVisible()) {
        // Qt sets the flag tested here on a widget once setVisible has been called on it, so a
        // child with visible="false" stays hidden.
        for (QWidget* c : w->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (!before.contains(c) && c->isHidden() && !c->testAttribute(Qt::WA_WState_ExplicitShowHide)) c->show();
    }
    return true;
}

// Gives the number of elements built by its own calls. In a window that is not on screen, a
// deferred panel holding a deferred tab takes one pass for each and a third that finds nothing,
// and the result is 2.
int CDialogBuilder::BuildAllDeferred(QWidget* root)
{
    int built = 0;
    // Building may add further deferred elements below; go on until none is left.
    for (bool more = true; more && root;) {
        more = false;
        // The widgets are gathered before any is built, because building adds children to the tree
        // being searched.
        QList<QWidget*> pending;
        if (IsDeferred(root)) pending.append(root);
        for (QWidget* w : root->findChildren<QWidget*>())
            if (IsDeferred(w)) pending.append(w);
        // An element in the list may have been built meanwhile by being shown; BuildDeferred then
        // gives false and it is not counted.
        for (QWidget* w : pending)
            if (BuildDeferred(w)) {
                ++built;
                more = true;
            }
    }
    return built;
}

// Makes the choices that need the children to exist: before that the page count is 0 and any index
// would be out of range. Without selectedid a tab takes page 0, while a combo box is left alone. A
// page number outside the range changes nothing.
void CDialogBuilder::finishChildren(QWidget* w)
{
    if (auto* tab = qobject_cast<QStackedWidget*>(w)) {
        const int selected = w->property("ui_selectedId").toInt();
        if (selected >= 0 && selected < tab->count()) tab->setCurrentIndex(selected);
    } else if (qobject_cast<QComboBox*>(w) && w->property("ui_selectedId").isValid()) {
        uiSelectItem(w, w->property("ui_selectedId").toInt(), false);
    }
}

// Makes the widget for one node and everything below it. Null means that no widget was made; the
// loops over children ignore that and go on with the next one.
QWidget* CDialogBuilder::build(const Node& node, QWidget* parent, int includeDepth)
{
    if (node.tag.compare(QStringLiteral("Include"), Qt::CaseInsensitive) == 0) {
        // The nested build() has already set up and placed the included root, so its widget is
        // returned as it is; going on would add it twice.
        QWidget* w = buildInclude(node, parent, includeDepth);
        return w;
    }
    bool consumedChildren = false;
    // The root owner is used up by the first control without a parent, so later roots do not get
    // it. It serves only as the parent at creation: addToParent below still receives the null
    // parent and leaves the placing to the caller.
    QWidget* owner = parent ? parent : std::exchange(m_rootOwner, nullptr);
    QWidget* w = createWidget(node, owner, includeDepth, consumedChildren);
    if (!w) {
        debugOut("layout: unknown control <" + node.tag.toStdString() + ">");
        // The children of an unknown control are dropped with it, as they would have nothing to go
        // into.
        return nullptr;
    }
    // Remember what the layout called the control (class names of our own controls).
    w->setProperty("ui_tag", node.tag);
    // Must come before addToParent, which reads the floating flag and the fixed sizes that this
    // stores.
    applyAttributes(w, node);
    if (m_pm) m_pm->AttachControl(w);
    addToParent(parent, w, node);
    if (node.deferred) {
        // The widget takes ownership, so the pointer is not kept. The include depth goes along so
        // that includes inside the deferred part count on from here.
        new CDeferredChildren(w, node.deferredChildren, m_pm, m_callback, node.depth, includeDepth, m_groupPrefix);
        return w;
    }
    if (!consumedChildren)
        for (const Node& child : node.children) build(child, w, includeDepth);
    finishChildren(w);
    return w;
}
