#include "shell/devicemanager.h"

#include "headset/de6533device.h"

#include <QBoxLayout>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QStackedWidget>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "controls/mpdevicepower.h"
#include "devices/catalogue.h"
#include "devices/devicesettings.h"
#include "devices/keyboarddevice.h"
#include "devices/lightingcontrol.h"
#include "devices/mousedevice.h"
#include "devices/mousepaddevice.h"
#include "devices/usbdevice.h"
#include "platform/debugout.h"
#include "platform/paths.h"
#include "profiles/devicenames.h"
#include "profiles/profilestore.h"
#include "shell/deviceoption.h"
#include "shell/pages/devicepage.h"
#include "shell/panels/devicepanels.h"
#include "shell/panels/lightcontrol.h"
#include "shell/panels/lighthandlers.h"
#include "ui/dialogbuilder.h"
#include "ui/paintmanager.h"
#include "ui/resourcemanager.h"
#include "ui/uicontrols.h"

namespace {

constexpr const char* kSelectLayout = "device_select_layout";
constexpr const char* kPageSwitch = "device_switch";
constexpr const char* kPowerSwitch = "device_power_switch";
constexpr const char* kNoDevice = "No_device_Link";
constexpr const char* kPowerLayoutFile = "XML/CustomControlXML/MpDevicePower.xml";
// How often and how fast the receiver is asked whether its device answers after a switch to it.
constexpr int kReceiverPolls = 26;
constexpr int kReceiverPollMs = 50;

bool isKeyboardKind(int kind)
{
    return kind == KIND_KEYBOARD || kind == KIND_KEYBOARD_RECEIVER;
}
bool isMouseKind(int kind)
{
    return kind == KIND_MOUSE || kind == KIND_MOUSE_RECEIVER;
}
bool isReceiverKind(int kind)
{
    return kind == KIND_KEYBOARD_RECEIVER || kind == KIND_MOUSE_RECEIVER;
}
// Two interface rows are the same interface when every identifying value is equal.
bool sameRow(const InterfaceRow& a, const InterfaceRow& b)
{
    return a.vendorId == b.vendorId && a.productId == b.productId && a.interfaceNumber == b.interfaceNumber &&
           a.collectionNumber == b.collectionNumber && a.kind == b.kind && a.role == b.role &&
           a.usagePage == b.usagePage && a.usage == b.usage;
}

bool validRow(int r)
{
    return r >= 0 && r < kInterfaceRowCount;
}

QString skinPath(const char* file)
{
    QString path = QString::fromLatin1(file);
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path;
}

// Builds a page layout. Option groups are named per window, so each page gets groups of its own
// (two keyboards must not share one report-rate choice).
QWidget* buildPage(CPaintManagerUI& pm, const QString& file, int pageNumber, QWidget* stack)
{
    QFile f(QDir(CResourceManager::GetInstance().GetResourcePath()).filePath(file));
    if (!f.open(QIODevice::ReadOnly)) return nullptr;
    CDialogBuilder builder;
    builder.SetRootOwner(stack);
    builder.SetGroupPrefix(QStringLiteral("page%1_").arg(pageNumber));
    return builder.CreateFromText(f.readAll(), &pm);
}

}  // namespace

struct DeviceEntry {
    QPointer<CDeviceOptionUI> item;
    std::unique_ptr<CTalvaneUSBDevice> device;
    std::unique_ptr<CDevicePage> page;
    QPointer<CMpDevicePowerUI> power;
    int modelRow = -1;
    int boundRow = -1;  // the cable form's command row (the product's identity)
    int pageIndex = -1;
    int powerIndex = -1;
    bool powerReported = false;  // the device has told its battery and connection state
    // Paths the device's handles are open on ("" when closed).
    std::string cablePath, receiverPath;
    std::string notifyPath[2];
};

struct CDeviceManager::Impl {
    Impl(CPaintManagerUI& p, std::shared_ptr<HidBackend> b, IDeviceManagerOwner* o)
        : pm(p), backend(std::move(b)), owner(o)
    {
    }
    CPaintManagerUI& pm;
    std::shared_ptr<HidBackend> backend;
    IDeviceManagerOwner* owner;
    std::unique_ptr<CDeviceDiscovery> discovery;
    std::vector<std::unique_ptr<DeviceEntry>> entries;
    std::unique_ptr<CLightPanelHandlers> light;
    bool initialised = false;
    bool windowActive = true;
    bool windowShown = true;
    bool firstScanDone = false;  // devices arriving later were just plugged in

    // Hand-over of discovery reports to the UI thread.
    std::mutex handoffMutex;
    std::condition_variable handoffCv;
    bool closing = false;
    int pollGeneration = 0;

    std::vector<InterfaceEntry> table() const
    {
        if (discovery) return discovery->table();
        std::vector<InterfaceEntry> t(kInterfaceRowCount);
        for (int i = 0; i < kInterfaceRowCount; ++i) t[size_t(i)].row = kInterfaceTable[i];
        return t;
    }
};

// ---- construction

CDeviceManager::CDeviceManager(CPaintManagerUI& pm, std::shared_ptr<HidBackend> backend, IDeviceManagerOwner* owner,
                               QObject* parent)
    : QObject(parent), d(std::make_unique<Impl>(pm, std::move(backend), owner))
{
    CDeviceOptionUI::Register();
    CLightControlUI::Register();
    d->light = std::make_unique<CLightPanelHandlers>(*this);
    registerDevicePanels();
}

CDeviceManager::~CDeviceManager()
{
    shutdown();
    // The entries and pages belong to the window and may outlive the device objects.
    for (auto& e : d->entries) {
        if (e->item) e->item->bindDevice(nullptr);
        if (e->device) {
            e->device->setHost(nullptr);
            e->device->setView(nullptr);
        }
    }
}

bool CDeviceManager::initialise(bool startDiscovery)
{
    if (d->initialised) return true;
    d->initialised = true;
    if (!d->backend) d->backend = hidBackend();
    if (!d->backend) return false;
    d->discovery = std::make_unique<CDeviceDiscovery>(d->backend, *this);
    d->light->startSync();

    // Entries, pages and device objects are built as their products first arrive: a model that is
    // not connected costs nothing at start. A keyboard reached only through its receiver gets the
    // entry of its cable form (the receiver row is linked to it).
    refreshNoDeviceIndicator();
    if (startDiscovery) d->discovery->start();
    return true;
}

void CDeviceManager::shutdown()
{
    {
        std::lock_guard lock(d->handoffMutex);
        if (d->closing) return;
        d->closing = true;
    }
    d->handoffCv.notify_all();
    if (d->discovery) d->discovery->stop();
    d->light->stopSync();
    d->light->finishWrites();  // before the devices close: what was asked for is sent
    for (auto& e : d->entries) {
        if (e->item) e->item->stopTimers();
        if (e->device) {
            e->device->stopThreads();
            e->device->closeCommandInterface();
            for (int slot = 0; slot < 2; ++slot) e->device->closeNotificationInterface(slot == 1);
        }
    }
}

void CDeviceManager::waitForLightWrites()
{
    d->light->waitForWrites();
}

CLightPanelHandlers& CDeviceManager::lightHandlers()
{
    return *d->light;
}

void CDeviceManager::scanNow()
{
    if (d->discovery && !d->closing) d->discovery->scanOnce();
}

// ---- entries

int CDeviceManager::entryCount() const
{
    return int(d->entries.size());
}

int CDeviceManager::shownEntryCount() const
{
    int n = 0;
    for (const auto& e : d->entries) n += (e->item && e->item->isShown()) ? 1 : 0;
    return n;
}

CDeviceOptionUI* CDeviceManager::entry(int index) const
{
    return index >= 0 && index < entryCount() ? d->entries[size_t(index)]->item.data() : nullptr;
}

int CDeviceManager::entryIndexOf(const CTalvaneUSBDevice* device) const
{
    for (size_t i = 0; i < d->entries.size(); ++i)
        if (device && d->entries[i]->device.get() == device) return int(i);
    return -1;
}

int CDeviceManager::currentEntryIndex() const
{
    for (size_t i = 0; i < d->entries.size(); ++i) {
        const auto& item = d->entries[i]->item;
        if (item && item->isShown() && item->isSelected()) return int(i);
    }
    return -1;
}

CTalvaneUSBDevice* CDeviceManager::currentDevice() const
{
    const int i = currentEntryIndex();
    return i < 0 ? nullptr : d->entries[size_t(i)]->device.get();
}

CDevicePage* CDeviceManager::currentPage() const
{
    const int i = currentEntryIndex();
    return i < 0 ? nullptr : d->entries[size_t(i)]->page.get();
}

CDevicePage* CDeviceManager::pageOf(const CTalvaneUSBDevice* device) const
{
    const int i = entryIndexOf(device);
    return i < 0 ? nullptr : d->entries[size_t(i)]->page.get();
}

std::filesystem::path CDeviceManager::profileFileOf(CTalvaneUSBDevice* device) const
{
    return device ? currentProfileFile(*device) : std::filesystem::path();
}

CTalvaneKeyboardDevice* CDeviceManager::firstKeyboard() const
{
    return m_keyboards.empty() ? nullptr : m_keyboards.front();
}

std::vector<InterfaceEntry> CDeviceManager::interfaceTable() const
{
    return d->table();
}

int CDeviceManager::createEntry(int row)
{
    if (!validRow(row)) return -1;
    const InterfaceRow& r = kInterfaceTable[row];
    const int lookupKind = r.kind == KIND_MOUSE_RECEIVER ? int(KIND_MOUSE) : int(r.kind);
    const int model = findDeviceOption(r.vendorId, r.productId, lookupKind, 0);
    if (model < 0) return -1;
    const DeviceOptionRow& option = kDeviceOptionTable[model];
    const DevicePageRow& pageRow = kDevicePageTable[model];

    auto* pageSwitch = d->pm.FindControl<QStackedWidget>(kPageSwitch);
    auto* powerSwitch = d->pm.FindControl<QStackedWidget>(kPowerSwitch);
    QWidget* selectLayout = d->pm.FindControl(kSelectLayout);
    if (!pageSwitch || !powerSwitch || !selectLayout) {
        debugOut("device list: the main layout lacks the device containers");
        return -1;
    }

    // Each part is made inside the container it goes to.
    CDialogBuilder powerBuilder, itemBuilder;
    powerBuilder.SetRootOwner(powerSwitch);
    itemBuilder.SetRootOwner(selectLayout);
    auto* power = qobject_cast<CMpDevicePowerUI*>(powerBuilder.Create(kPowerLayoutFile, &d->pm));
    QWidget* pageRoot = buildPage(d->pm, skinPath(pageRow.pageSkinFile), entryCount(), pageSwitch);
    auto* item = qobject_cast<CDeviceOptionUI*>(itemBuilder.Create(skinPath(option.optionSkinFile), &d->pm));
    if (!power || !pageRoot || !item) {
        debugOut("device list: cannot build the entry of model " + std::to_string(model));
        delete power;
        delete pageRoot;
        delete item;
        return -1;
    }

    auto entry = std::make_unique<DeviceEntry>();
    entry->modelRow = model;
    entry->boundRow = row;
    const int kind = lookupKind;

    powerSwitch->addWidget(power);
    power->setKind(kind, 0);
    entry->power = power;
    entry->powerIndex = powerSwitch->indexOf(power);

    std::unique_ptr<CTalvaneUSBDevice> device;
    switch (kind) {
        case KIND_KEYBOARD: {
            auto* kb = new CTalvaneKeyboardDevice(d->backend);
            m_keyboards.push_back(kb);
            device.reset(kb);
            break;
        }
        case KIND_MOUSE: {
            auto* ms = new CTalvaneMouseDevice(d->backend);
            m_mice.push_back(ms);
            device.reset(ms);
            break;
        }
        case KIND_MOUSEPAD: {
            auto* pad = new CTalvaneMousePadDevice(d->backend);
            m_mousePads.push_back(pad);
            device.reset(pad);
            break;
        }
        case KIND_HEADSET:
            device = std::make_unique<CTalvaneDE6533Device>(d->backend);
            m_headsets.push_back(device.get());
            break;
        default:
            device = std::make_unique<CTalvaneUSBDevice>(d->backend);
            break;
    }
    entry->page = std::make_unique<CDevicePage>(pageRoot);
    entry->page->setPowerIndicator(power);
    device->bindCatalogueRow(model);
    DeviceRecord record;
    record.vendorId = r.vendorId;
    record.productId = r.productId;
    record.interfaceNumber = r.interfaceNumber;
    record.collectionNumber = r.collectionNumber;
    record.kind = r.kind;
    record.role = r.role;
    record.usagePage = r.usagePage;
    record.usage = r.usage;
    record.linkedRow = r.linked ? int(r.linkedRow) : -1;
    device->setDeviceRecord(record);
    device->bindProfileFolder();
    device->setView(entry->page.get());
    device->setTypeIndex(option.typeIndex);

    pageSwitch->addWidget(pageRoot);
    entry->pageIndex = pageSwitch->indexOf(pageRoot);
    device->initPage();
    // A keyboard's picture is built once the keyboard names its model (its read follows at once);
    // until then the page's key layout shows its empty tab.
    if (auto* kb = dynamic_cast<CTalvaneKeyboardDevice*>(device.get()))
        kb->setFallbackKeyLayout(defaultKeyboardModel(r.productId));
    // Pages open on their lighting section, where the picture previews the lighting.
    device->setKeyFunctionMode(1);
    d->light->attachPage(device.get(), entry->page.get());
    // Once the device has read itself, its page takes the selected profile.
    item->setAfterTimer([this, dev = device.get()](int id) {
        if (id == TIMER_ACTIVATION && dev->commandLink().isOpen()) d->light->deviceActivated(*dev);
    });
    bindDevicePanels(*this, *device, *entry->page);

    if (auto* box = qobject_cast<QBoxLayout*>(selectLayout->layout()))
        box->insertWidget(listPosition(model), item, 0, Qt::AlignVCenter);
    else
        item->setParent(selectLayout);
    item->showSynchroMarker(false);
    item->setGroup(QString::fromLatin1(option.tabHeaderControl));
    item->bindTab(kPageSwitch, entry->pageIndex);
    item->bindPowerTab(kPowerSwitch, entry->powerIndex);
    item->setNameAndIndex(kPageSwitch, entry->pageIndex);
    const int type = deviceTypeForWord(option.typeWord);
    item->setDeviceType(type, 0);
    item->SetVisible(false);
    QString prefix, tip;
    deviceIconSet(type, 0, prefix, tip);
    item->setNameText(tip);
    item->bindDevice(device.get());
    item->setPreviewControl(entry->page->previewPanel());
    item->setMessageHandler(
        [this, from = device.get()](int message, intptr_t w, intptr_t l) { handleDeviceMessage(from, message, w, l); });
    entry->item = item;
    CTalvaneUSBDevice* built = device.get();
    entry->device = std::move(device);
    d->entries.push_back(std::move(entry));
    if (onPageBuilt) onPageBuilt(built);
    return int(d->entries.size()) - 1;
}

// Where a new entry of a model goes in the device list: the keyboards lead, in the catalogue's
// order, whenever they arrive; the other devices follow in the order they came.
int CDeviceManager::listPosition(int model) const
{
    if (kDeviceOptionTable[model].kind != KIND_KEYBOARD) return -1;
    int position = 0;
    for (const auto& e : d->entries)
        if (kDeviceOptionTable[e->modelRow].kind == KIND_KEYBOARD && e->modelRow < model) ++position;
    return position;
}

// The entries in the order the device list shows them (the arrows and a leaving device's
// successor follow it).
std::vector<int> CDeviceManager::listOrder() const
{
    std::vector<int> order(d->entries.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = int(i);
    QWidget* list = d->pm.FindControl(kSelectLayout);
    QLayout* layout = list ? list->layout() : nullptr;
    if (!layout) return order;
    auto place = [&](int i) {
        const auto& item = d->entries[size_t(i)]->item;
        return item ? layout->indexOf(item.data()) : -1;
    };
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return place(a) < place(b); });
    return order;
}

// The nearest shown entry beside entry `index` in the list, to its right (step +1) or left (-1);
// -1 when there is none.
int CDeviceManager::shownBeside(int index, int step) const
{
    const std::vector<int> order = listOrder();
    const auto at = std::find(order.begin(), order.end(), index);
    if (at == order.end()) return -1;
    for (int i = int(at - order.begin()) + step; i >= 0 && i < int(order.size()); i += step)
        if (entry(order[size_t(i)])->isShown()) return order[size_t(i)];
    return -1;
}

// The row that names the product an interface row belongs to: the cable form's command row.
int CDeviceManager::productRow(int r) const
{
    if (!validRow(r)) return -1;
    int row = r;
    if (kInterfaceTable[row].role == ROLE_NOTIFICATION) {
        row = -1;
        // A receiver's notification row is paired with its device's own notification row: the
        // receivers of both keyboard products look alike, their pairing tells them apart.
        const InterfaceRow& own = kInterfaceTable[r];
        const InterfaceRow& n =
            isReceiverKind(own.kind) && own.linked && validRow(own.linkedRow) ? kInterfaceTable[own.linkedRow] : own;
        for (int i = 0; i < kInterfaceRowCount; ++i) {
            const InterfaceRow& c = kInterfaceTable[i];
            if (c.vendorId == n.vendorId && c.productId == n.productId && c.kind == n.kind && c.role == ROLE_COMMAND) {
                row = i;
                break;
            }
        }
        if (row < 0) return -1;
    }
    const InterfaceRow& c = kInterfaceTable[row];
    if (isReceiverKind(c.kind) && c.linked && validRow(c.linkedRow)) return c.linkedRow;
    return row;
}

int CDeviceManager::entryForProductRow(int productRowIndex) const
{
    if (!validRow(productRowIndex)) return -1;
    for (size_t i = 0; i < d->entries.size(); ++i) {
        const int bound = d->entries[i]->boundRow;
        if (validRow(bound) && sameRow(kInterfaceTable[bound], kInterfaceTable[productRowIndex])) return int(i);
    }
    return -1;
}

// Whether the other form of a product (cable <-> receiver) is present right now.
bool CDeviceManager::partnerPresent(int r, const std::vector<InterfaceEntry>& table) const
{
    const InterfaceRow& row = kInterfaceTable[r];
    if (!row.linked || !validRow(row.linkedRow)) return false;
    const InterfaceEntry& p = table[row.linkedRow];
    return p.inUse && !p.path.empty() && p.row.linkedRow == r;
}

// ---- discovery reports

void CDeviceManager::handOver(std::function<void()> call)
{
    if (QThread::currentThread() == thread()) {
        call();
        return;
    }
    // The discovery thread waits until the UI thread has handled the report, unless the window
    // is closing (the UI thread then waits for this thread and cannot take the report).
    auto done = std::make_shared<bool>(false);
    QMetaObject::invokeMethod(
        this,
        [this, call, done] {
            call();
            {
                std::lock_guard lock(d->handoffMutex);
                *done = true;
            }
            d->handoffCv.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(d->handoffMutex);
    d->handoffCv.wait(lock, [&] { return *done || d->closing; });
}

void CDeviceManager::deviceArrived(int row)
{
    handOver([this, row] { onDeviceArrived(row); });
}

void CDeviceManager::deviceRemoved(int row)
{
    handOver([this, row] { onDeviceRemoved(row); });
}

void CDeviceManager::firstScanComplete()
{
    QMetaObject::invokeMethod(
        this,
        [this] {
            d->firstScanDone = true;
            if (d->owner && !d->closing) d->owner->firstScanComplete();
        },
        Qt::QueuedConnection);
}

void CDeviceManager::onDeviceArrived(int r)
{
    if (d->closing || !validRow(r)) return;
    const InterfaceRow& row = kInterfaceTable[r];
    const int product = productRow(r);
    if (product < 0) return;
    int e = entryForProductRow(product);
    if (e < 0) e = createEntry(product);
    if (e < 0) return;  // no model for it (a keyboard receiver without its keyboard's entry)

    if (row.role == ROLE_NOTIFICATION)
        attachNotification(r, e);
    else
        attachCommand(r, e);
    if (isKeyboardKind(row.kind))
        debugOut("添加一个键盘设备");
    else if (isMouseKind(row.kind))
        debugOut("添加一个鼠标设备");
    else if (row.kind == KIND_MOUSEPAD)
        debugOut("添加一个鼠标垫设备");

    refreshNoDeviceIndicator();
    windowBroughtBack();
    if (d->owner) d->owner->bringToFront();
}

void CDeviceManager::attachCommand(int r, int e)
{
    const InterfaceRow& row = kInterfaceTable[r];
    const auto table = d->table();
    const std::string& path = table[size_t(r)].path;
    DeviceEntry& entry = *d->entries[size_t(e)];
    CTalvaneUSBDevice* dev = entry.device.get();
    const bool receiver = isReceiverKind(row.kind);

    if ((isKeyboardKind(row.kind) || isMouseKind(row.kind)) && partnerPresent(r, table)) {
        // Both forms present: the cable wins; a receiver arriving beside the cable changes nothing.
        if (!receiver) switchLink(e, path, false);
        return;
    }
    if (dev->commandLink().isOpen()) return;  // e.g. a second keyboard of a product already served
    if (dev->openCommandInterface(path, receiver)) {
        (receiver ? entry.receiverPath : entry.cablePath) = path;
    } else {
        debugOut("打开设备失败 " + path);
    }
    if (!receiver) showEntry(e, true, shownEntryCount() == 0);
    // In receiver mode the entry appears once the receiver reports its device. Devices present
    // when the program starts are read at once: the window is complete as soon as they are.
    entry.item->startActivation(d->firstScanDone ? CDeviceOptionUI::kActivationMs : 0);
}

void CDeviceManager::attachNotification(int r, int e)
{
    const InterfaceRow& row = kInterfaceTable[r];
    const auto table = d->table();
    DeviceEntry& entry = *d->entries[size_t(e)];
    const int slot = isReceiverKind(row.kind) ? 1 : 0;
    if (entry.device->notificationOpen(slot == 1)) return;
    if (entry.device->openNotificationInterface(table[size_t(r)].path, slot == 1))
        entry.notifyPath[slot] = table[size_t(r)].path;
}

void CDeviceManager::onDeviceRemoved(int r)
{
    if (d->closing || !validRow(r)) return;
    const InterfaceRow& row = kInterfaceTable[r];
    const int e = entryForProductRow(productRow(r));
    if (e < 0) return;
    DeviceEntry& entry = *d->entries[size_t(e)];
    CTalvaneUSBDevice* dev = entry.device.get();
    const bool receiver = isReceiverKind(row.kind);

    if (row.role == ROLE_NOTIFICATION) {
        const int slot = receiver ? 1 : 0;
        if (entry.notifyPath[slot].empty() || !stillClaimedElsewhere(entry.notifyPath[slot])) {
            dev->closeNotificationInterface(slot == 1);
            entry.notifyPath[slot].clear();
            reattachEqualRows(r);
        }
        return;
    }

    if (isKeyboardKind(row.kind)) debugOut("键盘设备丢失");
    if (isMouseKind(row.kind)) debugOut("鼠标设备丢失");
    const std::string& gonePath = receiver ? entry.receiverPath : entry.cablePath;
    // Another device of the same product (a second keyboard) leaving does not touch this one.
    if (!gonePath.empty() && stillClaimedElsewhere(gonePath)) return;

    const auto table = d->table();
    if ((isKeyboardKind(row.kind) || isMouseKind(row.kind)) && partnerPresent(r, table)) {
        if (!receiver)
            switchLink(e, table[row.linkedRow].path, true);
        else
            entry.receiverPath.clear();
        return;
    }
    entry.item->stopTimers();
    dev->closeCommandInterface();
    entry.cablePath.clear();
    entry.receiverPath.clear();
    entry.powerReported = false;  // what it last reported no longer holds
    hideEntry(e);
    reattachEqualRows(r);
}

// Whether a path is still held by some in-use interface row (it then is not the one that left).
bool CDeviceManager::stillClaimedElsewhere(const std::string& path) const
{
    for (const auto& t : d->table())
        if (t.inUse && t.path == path) return true;
    return false;
}

// After a device left, another present device of the same product (waiting in a second row)
// takes its place.
void CDeviceManager::reattachEqualRows(int r)
{
    const auto table = d->table();
    for (int i = 0; i < kInterfaceRowCount; ++i) {
        if (i == r || !table[size_t(i)].inUse || !sameRow(kInterfaceTable[i], kInterfaceTable[r])) continue;
        // Receivers of both keyboard products share their keys; only one of the same product counts.
        const int mine = productRow(r), theirs = productRow(i);
        if (mine < 0 || theirs < 0 || !sameRow(kInterfaceTable[theirs], kInterfaceTable[mine])) continue;
        const int e = entryForProductRow(productRow(i));
        if (e < 0) continue;
        if (kInterfaceTable[i].role == ROLE_NOTIFICATION)
            attachNotification(i, e);
        else
            attachCommand(i, e);
        return;
    }
}

void CDeviceManager::switchLink(int e, const std::string& path, bool toReceiver)
{
    DeviceEntry& entry = *d->entries[size_t(e)];
    CTalvaneUSBDevice* dev = entry.device.get();
    DeviceLink& link = dev->commandLink();
    bool opened;
    link.setOpen(false);
    {
        std::lock_guard lock(link.ioLock());
        HidInterface& target = toReceiver ? link.receiverInterface() : link.wiredInterface();
        target.close();
        opened = target.open(path, true, true, true, false);
        if (opened) {
            // The cable has gone when the receiver takes over; the receiver stays open beside
            // the cable so that it can take over again at once.
            if (toReceiver) link.wiredInterface().close();
            link.setConnectionMode(toReceiver ? 2 : 1);
            link.setOpen(true);
        }
    }
    if (!opened) {
        debugOut("切换连接失败 " + path);
        return;
    }
    (toReceiver ? entry.receiverPath : entry.cablePath) = path;
    if (toReceiver) {
        entry.cablePath.clear();
        if (currentEntryIndex() == e) pollReceiver(e, kReceiverPolls);
        entry.item->armLinkWatch(2000);
        entry.item->armTimer(TIMER_LIGHT_FRAME, 500);
    } else {
        entry.item->startActivation();
        onReceiverLink(e, true);
        if (currentEntryIndex() == e) dev->refreshPowerStatus();
    }
}

// Asks the receiver whether its device answers, up to `left` more times, 50 ms apart, without
// holding up the window; then refreshes the power status whatever the answer.
void CDeviceManager::pollReceiver(int e, int left)
{
    const int generation = ++d->pollGeneration;
    auto step = std::make_shared<std::function<void(int)>>();
    *step = [this, e, generation, step](int remaining) {
        if (d->closing || generation != d->pollGeneration) return;
        CTalvaneUSBDevice* dev = d->entries[size_t(e)]->device.get();
        if (!dev->commandLink().isOpen() || !dev->commandLink().receiverMode()) return;
        if (dev->isReceiverLinkUp() || remaining <= 1) {
            dev->refreshPowerStatus();
            return;
        }
        debugOut("获取2.4G模式失败");
        QTimer::singleShot(kReceiverPollMs, this, [step, remaining] { (*step)(remaining - 1); });
    };
    QTimer::singleShot(0, this, [step, left] { (*step)(left); });
}

// ---- showing and hiding entries

void CDeviceManager::showEntry(int index, bool show, bool select)
{
    CDeviceOptionUI* item = entry(index);
    if (!item) return;
    const int before = currentEntryIndex();
    item->SetVisible(show);
    if (select) {
        DeviceEntry& e = *d->entries[size_t(index)];
        if (auto* pages = d->pm.FindControl(kPageSwitch)) uiSelectTab(pages, e.pageIndex);
        showPowerArea(index);
        item->setSelected(true, false);
        // A wireless device's battery is read afresh when its page comes up (after the page shows).
        if (e.device && e.device->commandLink().isOpen() && e.device->commandLink().receiverMode()) {
            QTimer::singleShot(0, this, [this, index] {
                if (d->closing || currentEntryIndex() != index) return;
                CTalvaneUSBDevice* dev = d->entries[size_t(index)]->device.get();
                if (dev->commandLink().isOpen() && dev->commandLink().receiverMode()) dev->refreshPowerStatus();
            });
        }
    }
    refreshNoDeviceIndicator();
    tellShownCount();
    const int after = currentEntryIndex();
    if (after != before && d->owner) d->owner->currentDeviceChanged(currentDevice());
}

// The power indicator of the selected entry is shown once there is something to show: the device
// reports its battery (a power panel, or a status it sent); otherwise the area stays hidden rather
// than showing an empty battery.
void CDeviceManager::showPowerArea(int index)
{
    QWidget* power = d->pm.FindControl(kPowerSwitch);
    if (!power || index < 0 || index >= entryCount()) return;
    const DeviceEntry& e = *d->entries[size_t(index)];
    const bool show = e.powerIndex >= 0 && e.device && (e.device->hasPowerPanel() || e.powerReported);
    power->setVisible(show);
    if (show) uiSelectTab(power, e.powerIndex);
}

void CDeviceManager::handleDeviceMessage(const CTalvaneUSBDevice* from, int message, intptr_t wParam, intptr_t lParam)
{
    if (d->closing) return;
    if (message == MSG_DEVICE_READ) {
        if (onDeviceRead) onDeviceRead(const_cast<CTalvaneUSBDevice*>(from));
        return;
    }
    if (message == MSG_POWER_STATUS) {
        const int index = entryIndexOf(from);
        if (index >= 0) {
            d->entries[size_t(index)]->powerReported = true;
            if (currentEntryIndex() == index) showPowerArea(index);
        }
    }
    handleMessage(message, wParam, lParam);
}

void CDeviceManager::hideEntry(int index)
{
    CDeviceOptionUI* item = entry(index);
    if (!item) return;
    const bool wasCurrent = item->isShown() && item->isSelected();
    int other = -1;
    if (wasCurrent) {
        if (d->owner) d->owner->closeChildWindows();
        // The nearest shown entry in the list, looking right first.
        other = shownBeside(index, +1);
        if (other < 0) other = shownBeside(index, -1);
    }
    item->SetVisible(false);
    if (other >= 0) {
        showEntry(other, true, true);
    } else {
        refreshNoDeviceIndicator();
        tellShownCount();
        if (wasCurrent && d->owner) d->owner->currentDeviceChanged(nullptr);
    }
}

// Every device learns whether more than one entry is shown; with one (or none) shown, lighting in
// step has nothing to keep in step with, so every device leaves it and no entry stays highlighted.
void CDeviceManager::tellShownCount()
{
    const bool multiple = shownEntryCount() > 1;
    for (auto& e : d->entries)
        if (e->device) e->device->setMultipleShown(multiple);
    d->light->setMultiDevice(multiple);
    refreshSynchroHighlights();
}

void CDeviceManager::refreshSynchroHighlights()
{
    // The marker shows on the entries of the devices that take part, and only there.
    d->light->refreshSyncMarkers();
}

void CDeviceManager::selectPrevious()
{
    const int cur = currentEntryIndex();
    if (cur < 0) return;
    if (const int other = shownBeside(cur, -1); other >= 0) showEntry(other, true, true);
}

void CDeviceManager::selectNext()
{
    const int cur = currentEntryIndex();
    if (cur < 0) return;
    if (const int other = shownBeside(cur, +1); other >= 0) showEntry(other, true, true);
}

void CDeviceManager::refreshNoDeviceIndicator()
{
    QWidget* notice = d->pm.FindControl(kNoDevice);
    const bool none = shownEntryCount() == 0;
    if (notice) {
        const int language = d->owner ? d->owner->languageIndex() : 0;
        uiSetImage(notice, "bkimage",
                   language != 0 ? "file='main/NoDeviceLinkBackEn.png'" : "file='main/NoDeviceLinkBack.png'");
        notice->setVisible(none);
    }
    if (none) {
        if (QWidget* pages = d->pm.FindControl(kPageSwitch)) uiSelectTab(pages, 0);
        if (QWidget* power = d->pm.FindControl(kPowerSwitch)) {
            uiSelectTab(power, 0);
            power->setVisible(false);
        }
    }
}

void CDeviceManager::onReceiverLink(int index, bool present)
{
    CDeviceOptionUI* item = entry(index);
    if (!item) return;
    if (!present) {
        hideEntry(index);
        debugOut("2.4gcesvdfherhue 1");
        return;
    }
    if (!item->isShown()) showEntry(index, true, shownEntryCount() == 0 || currentEntryIndex() < 0);
}

// ---- routing

namespace {
// "prefix" + decimal number; false for other names.
bool numberedName(const QString& name, const QString& prefix, int& number)
{
    if (!name.startsWith(prefix)) return false;
    bool ok = false;
    number = name.mid(prefix.size()).toInt(&ok);
    return ok && number >= 0;
}
}  // namespace

bool CDeviceManager::handleNotify(TNotifyUI& msg)
{
    if (d->light->handleNotify(msg)) return true;
    const QString& name = msg.senderName;
    if (name == "device_select") {
        // Find the entry that holds the sender.
        for (QWidget* w = msg.sender; w; w = w->parentWidget()) {
            if (auto* item = qobject_cast<CDeviceOptionUI*>(w)) {
                const int index = entryIndexOf(item->boundDevice());
                if (msg.type == UiNotify::kSelectChanged && msg.wParam != 0 && index >= 0) showEntry(index, true, true);
                return true;
            }
        }
        return false;
    }
    if (msg.type == UiNotify::kClick && name == "device_select_prev") {
        selectPrevious();
        return true;
    }
    if (msg.type == UiNotify::kClick && name == "device_select_next") {
        selectNext();
        return true;
    }
    if (msg.type == UiNotify::kSelectChanged && name.endsWith("_Op_tab")) return selectSection(msg);
    int n = 0;
    if (msg.type == UiNotify::kClick && numberedName(name, "key_", n)) {
        if (CTalvaneUSBDevice* dev = currentDevice()) dev->setSelectedKey(n);
        return true;
    }
    return handleKeyboardSystemSetting(msg);
}

// The section tabs of a page: the current device's key-function mode follows the section.
bool CDeviceManager::selectSection(TNotifyUI& msg)
{
    static const struct {
        const char* tab;
        int section;
    } kSections[] = {{"deng_Op_tab", 1},   {"key_Op_tab", 2},        {"macro_Op_tab", 3},
                     {"system_Op_tab", 4}, {"cursor_Op_tab", 5},     {"6533_voice_Op_tab", 6},
                     {"magic_Op_tab", 7},  {"Virtual7.1_Op_tab", 8}, {"shoot_Op_tab", 10}};
    int section = -1;
    for (const auto& s : kSections)
        if (msg.senderName == QLatin1String(s.tab)) section = s.section;
    if (section < 0) return false;
    if (msg.wParam == 0) return true;
    CTalvaneUSBDevice* dev = currentDevice();
    CDevicePage* page = currentPage();
    if (!dev || !page) return true;
    // The picture sections share the first page of the section switch.
    if (section <= 3) page->selectTab("device_function_switch", 0);
    dev->setKeyFunctionMode(section);
    return true;
}

bool CDeviceManager::handleKeyboardSystemSetting(TNotifyUI& msg)
{
    const QString& name = msg.senderName;
    int n = 0;
    enum class Field { None, PollingRate, RepeatDelay, RepeatRate, WinLock, WFlag, SixKey } field = Field::None;
    if (msg.type == UiNotify::kSelectChanged) {
        if (numberedName(name, "polling_rate_option_", n) && n <= 3 && msg.wParam != 0)
            field = Field::PollingRate;
        else if (numberedName(name, "repeat_delay_check_", n) && n <= 3 && msg.wParam != 0)
            field = Field::RepeatDelay;
        else if (name == "winlockflag_option")
            field = Field::WinLock;
        else if (name == "wflag_option")
            field = Field::WFlag;
        else if (name == "6flag_option")
            field = Field::SixKey;
    } else if (msg.type == UiNotify::kValueChanged && name == "repeat_rate_slider") {
        field = Field::RepeatRate;
    }
    if (field == Field::None) return false;
    auto* kb = dynamic_cast<CTalvaneKeyboardDevice*>(currentDevice());
    if (!kb) return true;  // the controls of another kind of device: nothing to change
    const bool on = msg.sender ? uiIsSelected(msg.sender) : msg.wParam != 0;
    // The same change the window's settings panel makes (profile kept, then written).
    DeviceSetting setting = DeviceSetting::WinLock;
    long value = on ? 1 : 0;
    switch (field) {
        case Field::PollingRate:
            setting = DeviceSetting::ReportRate, value = n;
            break;
        case Field::RepeatDelay:
            setting = DeviceSetting::RepeatDelay, value = n;
            break;
        case Field::RepeatRate:
            setting = DeviceSetting::RepeatRate, value = std::clamp<long>(long(msg.wParam), 0, 255);
            break;
        case Field::WinLock:
            setting = DeviceSetting::WinLock;
            break;
        case Field::WFlag:
            setting = DeviceSetting::WFlag;
            break;
        case Field::SixKey:
            setting = DeviceSetting::SixKey;
            break;
        case Field::None:
            return false;
    }
    commitDeviceSetting(*kb, changeDeviceSetting(*kb, setting, -1, value), 0, 0);
    return true;
}

bool CDeviceManager::handleMessage(int message, intptr_t wParam, intptr_t lParam)
{
    if (d->closing) return false;
    switch (message) {
        case UWM_DEVICE_ARRIVED_MSG:
            onDeviceArrived(int(wParam));
            return true;
        case UWM_DEVICE_REMOVED_MSG:
            onDeviceRemoved(int(wParam));
            return true;
        case UWM_RECEIVER_LINK_MSG: {
            // The device names itself by its model row; one entry per model.
            for (size_t i = 0; i < d->entries.size(); ++i)
                if (d->entries[i]->modelRow == int(wParam)) {
                    onReceiverLink(int(i), lParam != 0);
                    break;
                }
            return true;
        }
        default:
            if (d->owner) d->owner->deviceMessage(message, wParam, lParam);
            return true;
    }
}

// ---- window state

void CDeviceManager::applyLightingControl(bool on)
{
    m_lightingControl = on;
    for (auto& e : d->entries) {
        CTalvaneUSBDevice* dev = e->device.get();
        if (!dev || dev->kind() == KIND_HEADSET) continue;
        setHostLighting(*dev, on);
    }
}

void CDeviceManager::setWindowActive(bool active)
{
    d->windowActive = active;
}

void CDeviceManager::setWindowShown(bool shown)
{
    d->windowShown = shown;
}

void CDeviceManager::windowBroughtBack()
{
    d->windowShown = true;
    if (CDevicePage* page = currentPage()) page->refresh();
}
