#pragma once
// The light panel of every device page ("LightControlItem", layout
// "XML/CustomControlXML/LightControl.xml"): a view of the device's lighting record and audio
// lighting record. It shows a record, switches its groups of controls for the device kind and
// the mode, and answers what the user set; the changes themselves are carried out by the light
// panel's handlers (lighthandlers.h) for the current device. Setting a control from here never
// sends a notification.
#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <vector>

#include "profiles/profiletypes.h"

class CLightControlUI : public QWidget {
    Q_OBJECT
public:
    explicit CLightControlUI(QWidget* parent = nullptr);
    static QString ClassName() { return QStringLiteral("LightControl"); }
    static constexpr const char* kLayoutFile = "XML/CustomControlXML/LightControl.xml";
    static constexpr const char* kItemName = "LightControlItem";
    static constexpr int kModeOptions = 32;
    // Registers the class with the control factory (safe to call more than once).
    static void Register();

    // 1 keyboard (9 through its receiver), 2 mouse (6), 3 mouse pad, 7 headset. Also fills the
    // mode list with the modes of the kind's row of "default_light.json" that are meant to be seen.
    void setDeviceKind(int kind);
    int deviceKind() const { return m_kind; }
    bool isKeyboard() const { return m_kind == 1 || m_kind == 9; }
    void setSliderMaxima(int brightness, int speed);

    void showLighting(const LightSetting& light);
    void selectMode(int mode);
    // The mode of an item of "light_combo_modeSelect" (-1 for none) and the item of a mode.
    int comboMode(int item) const;
    int comboItemOf(int mode) const;
    int getMode() const;  // the first selected mode option, -1 when none
    void setMulticolourMark(bool on);
    bool multicolourMark() const;
    void setMulticolourCheck(bool on);
    bool getMulticolourCheck() const;
    void setDirection(int direction);
    void selectZzccScheme(int n);
    void setCustomGroupItem(int group);
    int getCustomGroupItem() const;  // -1 when none
    void setPaletteColour(quint32 argb);
    quint32 getPaletteColour() const;      // 0xFF000000 without the palette
    quint32 getSwatchColour(int n) const;  // 0 without the swatch
    quint32 labelColour() const;           // background of "deng_label_Color_dp_1"
    void setLabelColour(quint32 argb);
    void showSameMode(bool on);
    void setMultiDevice(bool flag);
    bool multiDevice() const { return m_multiDevice; }
    void applyLayout(int kind, int mode);

    // Sliders and edits.
    int brightnessPosition() const;
    int speedPosition() const;
    void setBrightnessPosition(int position);
    void setSpeedPosition(int position);
    // Component 0 red, 1 green, 2 blue of "deng_edit_R/G/B" (or of the audio edits).
    QString componentText(int component, bool audio = false) const;
    void setComponentText(int component, const QString& text, bool audio = false);
    void showComponents(quint32 argb);

    // Audio lighting (keyboards, mode 29).
    void SetAudioLightInfo(const AudioLightSetting& audio);
    AudioLightSetting GetAudioLightInfo(bool takeButtonColour);
    quint32 audioButtonColour() const;
    void setAudioButtonColour(quint32 argb);
    quint32 audioPaletteColour() const;

    // Per-key painting switches keys off instead of colouring them ("custom_paint_off_check").
    bool paintsOff() const;

    // A control of the panel by name (found once, then kept).
    QWidget* part(const QString& name) const;

private:
    void ownGroups();
    void setState(const char* group, int state);  // PanelState
    void setShown(const char* group, bool shown);
    void setGroupEnabled(const char* group, bool enabled);

    int m_kind = 0;
    bool m_multiDevice = false;
    bool m_groupsOwned = false;
    std::vector<int> m_comboModes;  // the mode of each item of "light_combo_modeSelect"
    AudioLightSetting m_audio;
    mutable QHash<QString, QPointer<QWidget>> m_parts;
};
