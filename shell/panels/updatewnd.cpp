/*
 * Shows an update check row by row while a worker thread runs it. InitWindow builds the rows and
 * starts the worker on a copy of the items; its observer posts each status and row back to the UI
 * thread, where applyStatus and applyRow update the widgets and m_items. Shared is held by both
 * threads and outlives the window if the worker does. Closing and destruction go through
 * stopCheck, which cuts the posts off. Ticked rows end in openDownloadPage, which hands accepted
 * addresses to the browser.
 */
#include "shell/panels/updatewnd.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/debugout.h"
#include "platform/hidbackend.h"
#include "ui/dialogbuilder.h"
#include "ui/dialogs.h"
#include "ui/resourcemanager.h"
#include "ui/uicontrols.h"
#include "update/updateclient.h"
#include "update/updateproducts.h"

namespace {
constexpr const char* kRowLayout = "XML/CustomControlXML/device_Update_list_item.xml";
// How long closing waits for a query under way before leaving the worker to finish alone.
constexpr auto kStopWait = std::chrono::milliseconds(1000);

// A failed query outranks the row state, so a row marked as needing an update still shows the
// no-answer text when its answer is ANSWER_UNREACHABLE. ROW_CURRENT covers two cases: with
// ANSWER_NONE_YET the query is still open, otherwise the row gets the same text as the default
// case.
const char* rowStateKey(const UpdateItem& item)
{
    if (item.answer == ANSWER_UNREACHABLE) return "UpdateNoAnswerText";
    if (item.answer == ANSWER_UNREADABLE) return "UpdateBadAnswerText";
    switch (item.rowState) {
        case ROW_NEED_UPDATE:
        case ROW_NEED_UPDATE_2:
            return "NeedUpdateText";
        case ROW_DOWNLOAD_WAIT:
            return "DownloadWaitText";
        case ROW_DOWNLOADING:
            return "DownloadIngText";
        case ROW_DOWNLOAD_OK:
            return "DownloadOkText";
        case ROW_UPDATING:
            return "UpdateIngText";
        case ROW_CURRENT:
            return item.answer == ANSWER_NONE_YET ? "GetUpdateInfoText" : "LessUpdateText";
        default:
            return "LessUpdateText";
    }
}

// Both need-update states count alike; applyRow uses this for the tick box, the status colour and
// the download button.
bool hasUpdate(const UpdateItem& item)
{
    return item.rowState == ROW_NEED_UPDATE || item.rowState == ROW_NEED_UPDATE_2;
}

QString text(const char* key)
{
    return CResourceManager::GetInstance().GetText(QString::fromLatin1(key));
}
}  // namespace

// What the worker shares with the window: it never touches the window itself, only posts calls
// that run on the UI thread while the window is still there.
struct CSetWnd::Shared {
    QPointer<CSetWnd> window;  // read on the UI thread only
    // Set by stopCheck on the UI thread and handed to runUpdateChecks on the worker, hence atomic.
    std::atomic<bool> stop{false};
    std::mutex lock;
    std::condition_variable finished;
    // Guarded by lock. stopCheck waits for this flag and not for the notification alone, so a
    // worker that ended earlier is not missed.
    bool done = false;
};

// The query and the date file set here are copied by startCheck, so replacing them has an effect
// only before InitWindow runs.
CSetWnd::CSetWnd(QWidget* owner) : WindowImplBase(owner), m_query(QueryUpdate), m_dateFile(updateDateFile())
{
    openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    tell = [this](const QString& key) { ShowMessage(this, QString(), key, GetDPI(), true, 0); };
}

// Destroying a std::thread that is still joinable ends the program, so the worker has to be joined
// or detached by now.
CSetWnd::~CSetWnd()
{
    stopCheck();
}

void CSetWnd::InitWindow()
{
    m_date = QString::fromStdString(ensureUpdateCheckDate(m_dateFile));
    if (QWidget* date = FindControl(QStringLiteral("update_last_check_date")))
        uiSetText(date, text("UpdateLastCheckText") + QLatin1Char(' ') + m_date);
    if (QWidget* version = FindControl(QStringLiteral("update_app_version")))
        uiSetText(version, QStringLiteral("V") + CAboutWnd::VersionText());
    // The rows come before the check, whose results are written into them.
    buildRows();
    startCheck();
}

// Null for an index without a row, which includes an item whose row could not be created.
QWidget* CSetWnd::rowWidget(int index) const
{
    return index >= 0 && index < rowCount() ? m_rowWidgets[size_t(index)] : nullptr;
}

// Row i belongs to item i. Rows are appended in item order and the first one that cannot be
// created ends the loop, so the indexes still match when there are fewer rows than items.
void CSetWnd::buildRows()
{
    QWidget* list = FindControl(QStringLiteral("device_update_list_info"));
    auto* box = list ? qobject_cast<QBoxLayout*>(list->layout()) : nullptr;
    for (size_t i = 0; i < m_items.size(); ++i) {
        CDialogBuilder builder;
        QWidget* row = builder.Create(QString::fromLatin1(kRowLayout), &m_pm);
        if (!row) {
            debugOut("update window: the row layout is missing");
            return;
        }
        // Notify reads this number back to find the item, since the controls have the same names
        // in each row.
        row->setProperty("update_row", int(i));
        if (box)
            box->insertWidget(box->count() - 1, row);  // above the closing spacer
        else if (list)
            row->setParent(list);
        m_rowWidgets.push_back(row);
    }
}

// Must not run while m_worker is joinable: assigning a new thread to it would end the program.
void CSetWnd::startCheck()
{
    m_shared = std::make_shared<Shared>();
    m_shared->window = this;
    m_finished = false;
    applyStatus(UPDATE_CHECKING);
    auto shared = m_shared;
    // Called on the worker thread. The call is queued to the application object, so it runs on the
    // UI thread, and the window pointer is read only there. The captured shared keeps that
    // pointer's holder alive until the queued call has run.
    auto post = [shared](std::function<void(CSetWnd&)> call) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [shared, call] {
                if (CSetWnd* w = shared->window.data()) call(*w);
            },
            Qt::QueuedConnection);
    };
    // The worker gets its own copies of items, query and date file, so it needs no lock for them
    // and can go on after the window is destroyed. mutable lets it pass its items on as a
    // changeable vector.
    m_worker = std::thread([shared, post, items = m_items, query = m_query, dateFile = m_dateFile]() mutable {
        UpdateCheckObserver observer;
        observer.statusChanged = [post](int status) { post([status](CSetWnd& w) { w.applyStatus(status); }); };
        observer.rowChanged = [post](size_t index, const UpdateItem& item) {
            // The item is captured by value, because the worker may have moved on before the UI
            // thread runs the call.
            post([index, item](CSetWnd& w) { w.applyRow(index, item); });
        };
        const UpdateCheckOutcome outcome = runUpdateChecks(items, query, dateFile, observer, &shared->stop);
        // Posted through the same queue as the rows, so m_finished turns true after the last of
        // them is shown. A stopped check does not count as finished.
        if (!outcome.stopped) post([](CSetWnd& w) { w.m_finished = true; });
        // This comes last, because stopCheck takes done as the sign that a join will be short.
        // Setting it under the lock keeps the change from slipping in between the waiter's test
        // and its sleep.
        std::lock_guard lock(shared->lock);
        shared->done = true;
        shared->finished.notify_all();
    });
}

// A repeated call returns here, as the thread is no longer joinable; requestClose, closeEvent and
// the destructor can therefore each call it.
void CSetWnd::stopCheck()
{
    if (!m_worker.joinable()) return;
    // Cleared before the wait: calls already in the queue then find no window and do nothing, even
    // if the window object lives on after closing.
    m_shared->window = nullptr;
    m_shared->stop = true;
    std::unique_lock lock(m_shared->lock);
    // The lock is released while waiting, which lets the worker set done.
    const bool done = m_shared->finished.wait_for(lock, kStopWait, [this] { return m_shared->done; });
    lock.unlock();
    if (done) {
        m_worker.join();
    } else {
        // A query still waiting for the service: the worker touches only what it shares with us.
        debugOut("update window: a query is still running; it ends on its own");
        m_worker.detach();
    }
}

// Keeps the status so that OnLanguageChanged can apply it again. Ring and image exclude each
// other: the ring shows during UPDATE_CHECKING, the image in the other states.
void CSetWnd::applyStatus(int status)
{
    m_status = status;
    if (QWidget* ring = FindControl(QStringLiteral("update_status_ring"))) ring->setVisible(status == UPDATE_CHECKING);
    if (QWidget* image = FindControl(QStringLiteral("update_status_image")))
        image->setVisible(status != UPDATE_CHECKING);
    QWidget* label = FindControl(QStringLiteral("Update_Status_text"));
    if (!label) return;
    switch (status) {
        case UPDATE_CHECKING:
            uiSetTextKey(label, QStringLiteral("GetUpdateInfoText"));
            break;
        case UPDATE_AVAILABLE:
            uiSetTextKey(label, QStringLiteral("HaveUpdateInfoText"));
            break;
        case UPDATE_UNREACHABLE:
            uiSetTextKey(label, QStringLiteral("NoUpdateInfoText"));
            break;
        case UPDATE_INSTALLING:
            uiSetTextKey(label, QStringLiteral("ISUpdateINGText"));
            break;
        default:
            // Put together from a translated text and the version, so it is set as finished text
            // and not as a key.
            uiSetText(label, text("UpdateIsLastText") + QStringLiteral("V") + CAboutWnd::VersionText());
            break;
    }
    // Read back from the label, so assistive tools get the final wording whichever branch set it.
    label->setAccessibleName(uiText(label));
}

// The item is stored before the row is looked up, so m_items stays up to date even where a row is
// missing.
void CSetWnd::applyRow(size_t index, const UpdateItem& item)
{
    if (index >= m_items.size()) return;
    m_items[index] = item;
    QWidget* row = rowWidget(int(index));
    if (!row) return;
    auto part = [row](const char* name) { return row->findChild<QWidget*>(QString::fromLatin1(name)); };
    const QString state = text(rowStateKey(item));
    if (QWidget* check = part("check_name_select")) {
        uiSetText(check, QString::fromStdString(item.rowName));
        uiSetSelected(check, item.checked, false);
        check->setEnabled(hasUpdate(item));
        check->setAccessibleDescription(state);
    }
    if (QWidget* old = part("OldRev")) uiSetText(old, QString::fromStdString(item.rowInstalledText));
    if (QWidget* rev = part("updateRev")) uiSetText(rev, QString::fromStdString(item.rowNewVersionText));
    if (QWidget* status = part("update_status_text")) {
        uiSetText(status, state);
        status->setAccessibleName(QString::fromStdString(item.rowName) + QStringLiteral(": ") + state);
        uiSetTextColor(status, hasUpdate(item) ? 0xFF3DD6C4 : 0xFF666666);
    }
    // Needs an update and an address: a newer version without a download page is shown without the
    // button.
    if (QWidget* page = part("update_download_btn"))
        page->setVisible(hasUpdate(item) && !item.result.downloadPath.empty());
    if (QWidget* ring = part("update_status_ing")) ring->setVisible(item.answer == ANSWER_NONE_YET);
    refreshDownloadButton();
}

// Reads the ticks from the widgets, because a tick made by the user is not written to m_items. One
// ticked row is enough to show the button.
void CSetWnd::refreshDownloadButton()
{
    bool any = false;
    for (QWidget* row : m_rowWidgets)
        if (QWidget* check = row->findChild<QWidget*>(QStringLiteral("check_name_select")))
            any = any || uiIsSelected(check);
    if (QWidget* all = FindControl(QStringLiteral("update_fw_and_ap"))) {
        all->setEnabled(any);
        all->setVisible(any);
    }
}

// All the conditions must hold: a valid URL, the scheme https, a host, and no user name or
// password before the host. A plain http address fails on the scheme, an https one with "name@"
// before its host on the last test.
bool CSetWnd::isSafeDownloadPage(const QUrl& url)
{
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty() && url.userInfo().isEmpty();
}

bool CSetWnd::openDownloadPage(const std::string& address)
{
    // Strict parsing leaves a malformed address invalid instead of repairing it, so the test below
    // refuses it.
    const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    if (!isSafeDownloadPage(url)) {
        debugOut("update window: refused to open the download address " + address);
        if (tell) tell(QStringLiteral("UpdateBadLinkText"));
        return false;
    }
    return openUrl && openUrl(url);
}

// The rows are tested before the check is touched, so a refused close leaves the worker running. A
// single row in ROW_DOWNLOADING is enough to keep the window open.
bool CSetWnd::requestClose(int result)
{
    for (const UpdateItem& item : m_items)
        if (item.rowState != ROW_CURRENT && item.rowState != ROW_NEED_UPDATE && item.rowState != ROW_NEED_UPDATE_2 &&
            item.rowState != ROW_LESS)
            return false;
    stopCheck();
    Close(result);
    return true;
}

void CSetWnd::closeEvent(QCloseEvent* event)
{
    // Covers closing that does not come through requestClose; after requestClose this call does
    // nothing.
    stopCheck();
    WindowImplBase::closeEvent(event);
}

void CSetWnd::OnLanguageChanged()
{
    WindowImplBase::OnLanguageChanged();
    // Status and rows hold texts already looked up in the old language, so they are written again.
    applyStatus(m_status);
    for (size_t i = 0; i < m_items.size(); ++i) applyRow(i, m_items[i]);
}

void CSetWnd::Notify(TNotifyUI& msg)
{
    // Names are compared in lower case, so the literals below have to be lower case as well.
    const QString name = msg.senderName.toLower();
    if (msg.type == UiNotify::kClick) {
        if (name == QLatin1String("closebtn") || name == QLatin1String("laterbtn")) {
            requestClose(0);
        } else if (name == QLatin1String("minbtn")) {
            showMinimized();
        } else if (name == QLatin1String("update_download_btn")) {
            // Climbs from the button to the nearest widget carrying update_row, the mark set by
            // buildRows, and stops there. Mark 2 opens the page of m_items[2]; without a marked
            // parent the loop runs out and nothing opens.
            for (QWidget* w = msg.sender; w; w = w->parentWidget()) {
                const QVariant index = w->property("update_row");
                if (!index.isValid()) continue;
                const int i = index.toInt();
                if (i >= 0 && i < int(m_items.size())) openDownloadPage(m_items[size_t(i)].result.downloadPath);
                break;
            }
        } else if (name == QLatin1String("update_fw_and_ap")) {
            if (QWidget* tabs = FindControl(QStringLiteral("get_update_tab_layout"))) uiSelectTab(tabs, 1);
        } else if (name == QLatin1String("update_ok_btn")) {
            // The pages of the checked items open in the browser; nothing is fetched or run here.
            for (size_t i = 0; i < m_items.size() && i < m_rowWidgets.size(); ++i) {
                QWidget* check = m_rowWidgets[i]->findChild<QWidget*>(QStringLiteral("check_name_select"));
                if (check && uiIsSelected(check) && !m_items[i].result.downloadPath.empty())
                    openDownloadPage(m_items[i].result.downloadPath);
            }
            if (QWidget* tabs = FindControl(QStringLiteral("get_update_tab_layout"))) uiSelectTab(tabs, 0);
        } else if (name == QLatin1String("update_cancel_btn")) {
            if (QWidget* tabs = FindControl(QStringLiteral("get_update_tab_layout"))) uiSelectTab(tabs, 0);
        }
        return;
    }
    if (msg.type == UiNotify::kSelectChanged && name == QLatin1String("check_name_select")) refreshDownloadButton();
}

// Without a backend the product list is empty, and buildUpdateItems still receives the installed
// program's version.
std::vector<UpdateItem> currentUpdateItems(HidBackend* backend)
{
    return buildUpdateItems(backend ? connectedUpdateProducts(*backend) : std::vector<ConnectedProduct>{},
                            InstalledAppVersion());
}
