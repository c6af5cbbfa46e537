/*
 * Connects the headset and recoil panels of the device pages to the shell: it registers their
 * classes, prepares a built page for its device and hands routed notifications to the panel that
 * owns them. The device's type, tested with dynamic_cast, decides which panel is involved. No
 * panel pointer is kept here; the recoil panel is looked up by object name in the page's widget
 * tree each time, so a page without one is passed over.
 */
#include "shell/panels/devicepanels.h"

#include <QWidget>

#include "devices/lightingcontrol.h"
#include "devices/mousedevice.h"
#include "headset/de6533device.h"
#include "platform/paths.h"
#include "profiles/devicenames.h"
#include "shell/devicemanager.h"
#include "shell/pages/devicepage.h"
#include "shell/panels/magiccontrol.h"
#include "shell/panels/shootcontrol.h"
#include "shell/panels/voice6533control.h"
#include "shell/routing.h"
#include "ui/resourcemanager.h"
#include "ui/uicontrols.h"

namespace {
CShootControlUI* shootPanelOf(CDevicePage* page)
{
    return page && page->root() ? page->root()->findChild<CShootControlUI*>(QStringLiteral("ShootControlItem"))
                                : nullptr;
}

}  // namespace

void showHeadsetAudioAvailability(CTalvaneDE6533Device& headset, CDevicePage& page)
{
    const bool available = headset.audioAvailable();
    for (const char* name : {"6533_voice_Op_tab", "magic_Op_tab", "Voice6533ControlItem", "MagicControlItem"})
        page.setEnabled(name, available);
    QWidget* banner = page.find("headset_audio_banner");
    if (!banner) return;
    QString text;
    if (!available) text = CResourceManager::GetInstance().GetText(QStringLiteral("headset_audio_missing_text"));
    // One space joins the parts: a missing-audio text A with messages B and C gives "A B C". With
    // sound available and no messages the text stays empty, which hides the banner.
    for (const std::string& message : headset.startupMessages())
        text += (text.isEmpty() ? QString() : QStringLiteral(" ")) + QString::fromStdString(message);
    uiSetText(banner, text);
    banner->setVisible(!text.isEmpty());
}

void registerDevicePanels()
{
    CVoice6533ControlUI::Register();
    CMagicControlUI::Register();
    CShootControlUI::Register();
}

void bindDevicePanels(CDeviceManager& /*manager*/, CTalvaneUSBDevice& device, CDevicePage& page)
{
    if (auto* headset = dynamic_cast<CTalvaneDE6533Device*>(&device)) {
        showHeadsetAudioAvailability(*headset, page);
        // The headset's profile holds its equaliser and curves: take it before the page is shown
        // (the page is on screen before the headset has read itself).
        if (headset->profileData().getProfilePath().empty()) {
            // Skipped once the headset has a profile path, so binding its page again does not load
            // the profile a second time. The refresh comes last, after the profile and the audio
            // state have been read.
            ensureProfileLoaded(*headset);
            headset->loadProfileToPage();
            headset->audio().readState();
            headset->refreshPage();
        }
    } else if (dynamic_cast<CTalvaneMouseDevice*>(&device)) {
        if (CShootControlUI* shoot = shootPanelOf(&page))
            shoot->bind(profileFolderFor(kMouseDeviceName), defaultDataFolder());
    }
}

bool handlePanelNotify(CDeviceManager& manager, const Route& route, TNotifyUI& msg, const PanelServices& services)
{
    CTalvaneUSBDevice* device = manager.currentDevice();
    CDevicePage* page = manager.currentPage();
    switch (route.owner) {
        case RouteOwner::Headset: {
            auto* headset = dynamic_cast<CTalvaneDE6533Device*>(device);
            // Without a headset or its page the notification still counts as taken.
            if (!headset || !page) return true;  // only the headset page's controls do anything
            // The magic panel is offered only what the voice panel did not take.
            return CVoice6533ControlUI::handleNotify(msg, *headset, page->root(), services.askUser) ||
                   CMagicControlUI::handleNotify(msg, *headset);
        }
        case RouteOwner::Recoil: {
            auto* mouse = dynamic_cast<CTalvaneMouseDevice*>(device);
            CShootControlUI* shoot = shootPanelOf(page);
            if (!mouse || !shoot) return true;
            return shoot->handleNotify(msg, *mouse, services);
        }
        default:
            return false;
    }
}

void stopDevicePanels(CDeviceManager& manager)
{
    // A mouse without a page or a recoil panel is skipped, since shootPanelOf returns null for
    // both.
    for (CTalvaneMouseDevice* mouse : manager.mice())
        if (CShootControlUI* shoot = shootPanelOf(manager.pageOf(mouse))) shoot->finishTransfer();
}
