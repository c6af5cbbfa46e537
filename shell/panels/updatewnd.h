#pragma once
// The update window ("SetWnd", layout "setwnd.xml"): one row per updatable item (the program and
// the firmware of each connected product), the check of every item against the update service on
// a worker thread, the window's status and the date of the last check. Nothing is downloaded or
// run: a row with a newer version offers its download page, which opens in the user's browser when
// it is an https address.
#include <QString>
#include <QUrl>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "ui/windowimplbase.h"
#include "update/updatecheck.h"

class HidBackend;

class CSetWnd : public WindowImplBase {
    Q_OBJECT
public:
    explicit CSetWnd(QWidget* owner = nullptr);
    ~CSetWnd() override;
    QString GetSkinFile() const override { return QStringLiteral("setwnd.xml"); }
    QString GetWindowClassName() const override { return QStringLiteral("SetWnd"); }

    // Before Create: the items to check, how one is asked about (QueryUpdate unless replaced) and
    // the date file (updateDateFile() unless replaced).
    void setItems(std::vector<UpdateItem> items) { m_items = std::move(items); }
    void setQuery(UpdateQueryFunction query) { m_query = std::move(query); }
    void setDateFile(std::filesystem::path file) { m_dateFile = std::move(file); }

    int status() const { return m_status; }
    bool checkFinished() const { return m_finished; }
    // The rows as shown.
    const std::vector<UpdateItem>& rows() const { return m_items; }
    int rowCount() const { return int(m_rowWidgets.size()); }
    QWidget* rowWidget(int index) const;
    QString lastCheckDate() const { return m_date; }

    // Opens a download page; false (and nothing opened) unless it is an https address with a host.
    bool openDownloadPage(const std::string& address);
    static bool isSafeDownloadPage(const QUrl& url);
    // Replaceable for tests: the browser, and the message box (language key).
    std::function<bool(const QUrl&)> openUrl;
    std::function<void(const QString& key)> tell;

    void Notify(TNotifyUI& msg) override;
    void OnLanguageChanged() override;
    // Stops the check (a query under way is given a second) and closes; refused while a row is
    // in a download or installation state (never, as nothing is downloaded).
    bool requestClose(int result = 0);

protected:
    void InitWindow() override;
    void closeEvent(QCloseEvent* event) override;

private:
    struct Shared;
    void startCheck();
    void stopCheck();
    void applyStatus(int status);
    void applyRow(size_t index, const UpdateItem& item);
    void buildRows();
    void refreshDownloadButton();

    std::vector<UpdateItem> m_items;
    UpdateQueryFunction m_query;
    std::filesystem::path m_dateFile;
    std::vector<QWidget*> m_rowWidgets;
    std::shared_ptr<Shared> m_shared;
    std::thread m_worker;
    QString m_date;
    int m_status = UPDATE_CHECKING;
    bool m_finished = false;
};

// The items of the window: the program, and the firmware of every product whose device is
// connected with its command interface open (its version as the device reports it).
std::vector<UpdateItem> currentUpdateItems(HidBackend* backend);
