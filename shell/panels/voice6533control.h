#pragma once
// The headset page's voice panel ("Voice6533ControlItem"): microphone and monitoring switches and
// levels, the equaliser presets, the ten band sliders and the custom curves. The panel only finds
// its controls and shows values; what a control changes goes to the headset object
// (CDe6533AudioControl), which writes the chip through the audio library and keeps the profile.
#include <QWidget>
#include <functional>

#include "ui/notify.h"

class CTalvaneDE6533Device;

// Centre frequencies of the ten bands, as the band sliders' names say them.
inline constexpr const char* kEqBandFrequencies[10] = {"31 Hz", "62 Hz", "125 Hz", "250 Hz", "500 Hz",
                                                       "1 kHz", "2 kHz", "4 kHz",  "8 kHz",  "16 kHz"};

class CVoice6533ControlUI : public QWidget {
    Q_OBJECT
public:
    explicit CVoice6533ControlUI(QWidget* parent = nullptr);
    static QString ClassName() { return QStringLiteral("Voice6533Control"); }
    static void Register();

    // Accessors that tolerate missing controls: a missing slider reads -1, a missing combo has
    // no items and no selection.
    int sliderValue(const QString& name) const;
    int comboCount() const;
    int comboSelection() const;
    QString curveNameText() const;

    // Every band slider's accessible description says its value ("-3 dB").
    void describeBands();

    // The notifications of this panel's controls; `ask` shows the message box with a language key.
    // True when the notification was one of this panel's.
    static bool handleNotify(TNotifyUI& msg, CTalvaneDE6533Device& headset, QWidget* page,
                             const std::function<int(const QString&, int)>& ask);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* control(const QString& name) const;
};
