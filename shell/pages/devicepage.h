#pragma once
// A device page as its device object sees it: the page widget built from the model's layout
// ("XML/DeviceXml/...xml"), found by control name. Key and LED buttons ("key_N", "light_N") show
// the device object's live lighting preview; the keyboard's system-settings controls show what
// the device object read. Every call is made on the UI thread.
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <string>
#include <unordered_map>
#include <vector>

#include "controls/devicekeybutton.h"
#include "controls/mpdevicepower.h"
#include "devices/devicehost.h"
#include "devices/deviceview.h"

class CSelectPanelUI;

class CDevicePage : public CDevicePageView {
public:
    explicit CDevicePage(QWidget* root) : m_root(root) {}
    ~CDevicePage() override;
    CDevicePage(const CDevicePage&) = delete;
    CDevicePage& operator=(const CDevicePage&) = delete;

    QWidget* root() const { return m_root; }
    QWidget* find(const std::string& name) const;
    void setPowerIndicator(CMpDevicePowerUI* power) { m_power = power; }
    CMpDevicePowerUI* powerIndicator() const { return m_power; }
    // The panel whose key buttons preview the lighting (the keyboard's current model panel, the
    // mouse's and the pad's picture); null when the page has none.
    QWidget* previewPanel() const;

    std::optional<std::vector<std::string>> keyButtonsIn(const std::string& panel) override;
    void setColour(const std::string& control, uint32_t argb) override;
    void setText(const std::string& control, const std::string& text) override;
    void setVisible(const std::string& control, bool visible) override;
    void setEnabled(const std::string& control, bool enabled) override;
    void setSelected(const std::string& control, bool selected) override;
    void selectTab(const std::string& tabLayout, int index) override;
    void setValue(const std::string& control, int value) override;
    void setRange(const std::string& control, int minimum, int maximum) override;
    void setThumbImage(const std::string& slider, const std::string& image) override;
    void setItems(const std::string& combo, const std::vector<std::string>& items, int selected) override;
    std::string translate(const std::string& key) override;
    void showPowerStatus(const uint8_t status[6]) override;
    void refresh() override;
    void setKeyLabel(const std::string& control, const std::string& label, const std::string& tooltip,
                     const std::string& accessibleName, bool isDefault, bool disabled) override;
    void showLighting(const LightSetting& light, const AudioLightSetting& audio) override;

    // Repaints the key buttons whose colour changed since the last repaint. Repaints are paced
    // (previewFramePeriodMs()): colour changes arriving faster are gathered into one repaint.
    void repaintChanged();

    // From this many changed lights of the key panel on, one rectangle around them is repainted.
    static constexpr int kWholePanelRepaint = 24;

private:
    QWidget* findUncached(const QString& name) const;

    QPointer<QWidget> m_root;
    QPointer<CMpDevicePowerUI> m_power;
    QPointer<QWidget> m_panel;
    QSet<CDeviceKeyButtonUI*> m_changed;
    // A frame's lights by the key panel that puts them on screen, and those left to repaint.
    struct PanelFrame {
        CSelectPanelUI* panel = nullptr;
        QRect around;
        std::vector<CDeviceKeyButtonUI*> lights;
    };
    std::vector<PanelFrame> m_panelFrames;
    std::vector<CDeviceKeyButtonUI*> m_unpresented;
    QPointer<QTimer> m_repaintTimer;
    std::chrono::steady_clock::time_point m_lastRepaint;
    // Controls by name: the preview recolours every LED by name on each light frame.
    mutable QHash<QString, QPointer<QWidget>> m_found;
    // Key and LED buttons by their name as the device objects give it, for the preview's colours.
    std::unordered_map<std::string, QPointer<CDeviceKeyButtonUI>> m_buttons;
    // A device recolours its LEDs in the same order on every frame: the buttons in the order of
    // the last frame's calls, and where the next call is expected (frame after frame the names
    // are compared instead of looked up).
    struct ColourSlot {
        std::string name;
        QPointer<CDeviceKeyButtonUI> button;
    };
    std::vector<ColourSlot> m_colourOrder;
    size_t m_colourNext = 0;
    static constexpr size_t kMaxColourOrder = 512;
    CDeviceKeyButtonUI* colourButton(const std::string& control);
};
