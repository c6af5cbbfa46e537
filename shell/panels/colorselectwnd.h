#pragma once
// The colour picker ("PalletDialog"): a palette, three component edits, 20 preset colours and 20
// slots the user collects colours in, and whether the colour is multicoloured. Presets, collected
// colours and the last selections live in "color_option_info.config" of the user data folder,
// shared by every device; a missing or damaged file is replaced by the template.
//
// Other panels call pickColour(); one picker is open at a time.
#include <array>
#include <filesystem>
#include <functional>

#include "lighting/colouroptions.h"
#include "ui/windowimplbase.h"

class CColorSelectWnd : public WindowImplBase {
    Q_OBJECT
public:
    explicit CColorSelectWnd(QWidget* owner = nullptr, std::filesystem::path optionFile = {},
                             std::filesystem::path templateFile = {});
    QString GetSkinFile() const override { return QStringLiteral("PalletDialog.xml"); }
    QString GetWindowClassName() const override { return QStringLiteral("ColorSelectWnd"); }
    static constexpr int kWidth = 800;
    static constexpr int kHeight = 572;

    // 48, 72, 96, 120, 144, 168 or 192; anything else is 96 ("SET_WND DPI SET ERROR").
    void setDisplayScale(int dpi);
    int displayScale() const { return m_scale; }
    void setColour(quint32 argb);
    quint32 getColour() const { return m_colour; }
    void setMulticolour(bool on);
    bool getMulticolour();
    void allowMulticolour(bool allow);
    // Collected slots from the file; afterwards no slot is selected.
    void loadCollectedColours();
    // Every collected slot emptied and the file saved.
    void clearCollectedColours();
    int selectedPreset() const { return m_selectedPreset; }
    int selectedCollected() const { return m_selectedCollected; }
    const std::filesystem::path& optionFile() const { return m_file; }

    void Notify(TNotifyUI& msg) override;

protected:
    void InitWindow() override;

private:
    void selectPreset(int n);
    void selectCollected(int n);
    void editsChanged();
    void colourChanged();  // the collected slot follows, the multicolour flag clears
    void showComponents(quint32 argb);
    void savePresets();
    void saveCollected();
    void fillSlot(int n, quint32 argb, bool filled);
    void showMulticolourImage(bool on);

    std::filesystem::path m_file;
    std::filesystem::path m_template;
    Json::Value m_document;
    int m_scale = 96;
    quint32 m_colour = 0xFFFFFFFFu;
    bool m_multicolour = false;
    int m_selectedPreset = 4;
    int m_selectedCollected = 0;
};

// What a panel asks of the picker and what comes back.
struct ColourPick {
    quint32 colour = 0xFFFFFFFFu;  // 0xAARRGGBB
    bool multicolour = false;
    bool allowMulticolour = true;
};
// Opens the picker over `owner` (modal; its DPI taken from the owner's window) with `pick` as the
// starting choice. True on OK with `pick` updated; false when cancelled or when a picker is
// already open.
bool pickColour(QWidget* owner, ColourPick& pick);
// Whether a picker is open now.
bool colourPickerOpen();
// The modal run of the picker (1 OK); tests replace it. Empty: the window's own modal run.
std::function<int(CColorSelectWnd&)>& colourPickerRunner();
