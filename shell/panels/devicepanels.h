#pragma once
// The panels of the device pages that have a file pair of their own here: their control classes
// for the skin builder, what each needs once its page is built, and the notifications the routing
// table gives them (routing.h decides the owner; this file finds the panel of the current page).
#include <QString>
#include <functional>

class CDeviceManager;
class CDevicePage;
class CTalvaneUSBDevice;
class QWidget;
struct Route;
struct TNotifyUI;

// What a panel may ask of the main window.
struct PanelServices {
    // The message box with a language key; buttons 0 = OK, 1 = OK and Cancel; 1 when confirmed.
    std::function<int(const QString& key, int buttons)> askUser;
    // The message box with a text already in the user's language.
    std::function<void(const QString& text)> tellUser;
    // A device result code told the usual way ("message_text_7" for -1, else "message_text_16").
    std::function<void(int result)> reportResult;
    // Parent of the file dialogs.
    QWidget* window = nullptr;
};

// Makes the panels' tags known to the skin builder; called before the first page is built.
void registerDevicePanels();

// A device page was built and its device object set up (initPage done): the headset page shows
// whether its sound settings can be reached and takes the headset's profile; a mouse page gets
// its recoil pattern files ready in the mouse's own folder.
void bindDevicePanels(CDeviceManager& manager, CTalvaneUSBDevice& device, CDevicePage& page);

// A notification the routing table gave to a panel of the device pages. True when one took it.
bool handlePanelNotify(CDeviceManager& manager, const Route& route, TNotifyUI& msg, const PanelServices& services);

// Before the devices stop: every transfer a panel started on a worker thread is waited for.
void stopDevicePanels(CDeviceManager& manager);
