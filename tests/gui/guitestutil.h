#pragma once
// Helpers for the widget tests: a notifier that records {type, name}, a temporary folder, and a
// window built from layout text.
#include <QString>
#include <QTemporaryDir>
#include <QVector>
#include <memory>

#include "ui/dialogbuilder.h"
#include "ui/notify.h"
#include "ui/paintmanager.h"

struct RecordedNotify {
    QString type;
    QString name;
    qintptr wParam;
    qintptr lParam;
};

class NotifyRecorder : public INotifyUI {
public:
    void Notify(TNotifyUI& msg) override { seen.push_back({msg.type, msg.senderName, msg.wParam, msg.lParam}); }
    // The recorded notifications of one type, as "type:name".
    QStringList of(const QString& type) const
    {
        QStringList out;
        for (const auto& n : seen)
            if (n.type == type) out << n.type + ":" + n.name;
        return out;
    }
    QVector<RecordedNotify> seen;
};

// A layout built into a top-level widget with its own paint manager and a recorder.
struct BuiltLayout {
    CPaintManagerUI pm;
    NotifyRecorder recorder;
    std::unique_ptr<QWidget> root;

    explicit BuiltLayout(const QByteArray& xml)
    {
        CDialogBuilder builder;
        root.reset(builder.CreateFromText(xml, &pm));
        if (root) {
            pm.SetRoot(root.get());
            pm.AddNotifier(&recorder);
        }
    }
    QWidget* find(const char* name) const { return pm.FindControl(QString::fromLatin1(name)); }
};
