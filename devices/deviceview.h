#pragma once
// The device page as the device object sees it. The Qt page implements the primitives; the
// keyboard's system-settings display rules are built on them here so they hold for every page.
// Controls are named as in the skin layouts ("light_12", "polling_rate_option_2", ...).
// Every call is made on the UI thread.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "profiles/profiletypes.h"

class CDevicePageView {
public:
    virtual ~CDevicePageView() = default;

    // Names of the "DeviceKeyButton" controls inside a panel; nullopt when the page has no such panel.
    virtual std::optional<std::vector<std::string>> keyButtonsIn(const std::string& panel) = 0;
    virtual void setColour(const std::string& control, uint32_t argb) = 0;  // LED control, 0xAARRGGBB
    virtual void setText(const std::string& control, const std::string& text) = 0;
    virtual void setVisible(const std::string& control, bool visible) = 0;
    virtual void setEnabled(const std::string& control, bool enabled) = 0;
    virtual void setSelected(const std::string& control, bool selected) = 0;
    virtual void selectTab(const std::string& tabLayout, int index) = 0;
    virtual void setValue(const std::string& control, int value) = 0;  // slider position
    virtual void setRange(const std::string& control, int minimum, int maximum) = 0;
    virtual void setThumbImage(const std::string& slider, const std::string& image) = 0;
    // A combo's items (each item's text and user data alike) and its selection (-1: none).
    virtual void setItems(const std::string& /*combo*/, const std::vector<std::string>& /*items*/, int /*selected*/) {}
    // The text of a language key in the current language.
    virtual std::string translate(const std::string& key) = 0;
    // Battery and connection block of the power panel (6 bytes).
    virtual void showPowerStatus(const uint8_t status[6]) = 0;
    // The page reflects a new state of the device (profile switched, settings re-read).
    virtual void refresh() {}
    // A key of the picture shows what it is assigned to: `label` on the key, `tooltip` over it,
    // `accessibleName` for screen readers; `isDefault` when it does what it did from the factory,
    // `disabled` when it does nothing.
    virtual void setKeyLabel(const std::string& /*control*/, const std::string& /*label*/,
                             const std::string& /*tooltip*/, const std::string& /*accessibleName*/, bool /*isDefault*/,
                             bool /*disabled*/)
    {
    }
    // The light panel shows a whole lighting record and the audio lighting record.
    virtual void showLighting(const LightSetting&, const AudioLightSetting&) {}

    // Keyboard system settings.
    void showReportRate(int option);   // "polling_rate_option_" 0-3; out of range selects 0
    void showRepeatDelay(int option);  // "repeat_delay_check_" 0-3 and the delay text
    void showWinLock(bool on) { setSelected("winlockflag_option", on); }
    void showWFlag(bool on) { setSelected("wflag_option", on); }
    void showSixKeyFlag(bool on) { setSelected("6flag_option", on); }
    void showRepeatRate(int value) { setValue("repeat_rate_slider", value); }
    void showRepeatTestBox() { setText("repeat_input_richedit", translate("Repeat_input_text")); }
};
