#pragma once
// The music lighting window ("music.xml"): the user names four audio styles, gives each a colour
// of three levels (0-9) and picks the current style. It edits a copy of the record; OK (1) hands
// it back, the close button (0) drops it.
#include <filesystem>
#include <functional>

#include "lighting/audiostyles.h"
#include "ui/windowimplbase.h"

class CMusicWnd : public WindowImplBase {
    Q_OBJECT
public:
    explicit CMusicWnd(QWidget* owner = nullptr) : WindowImplBase(owner) {}
    QString GetSkinFile() const override { return QStringLiteral("music.xml"); }
    QString GetWindowClassName() const override { return QStringLiteral("MusicWnd"); }
    static constexpr int kWidth = 369;
    static constexpr int kHeight = 276;

    void setStyles(const AudioStyleSettings& styles) { m_styles = styles; }
    const AudioStyleSettings& styles() const { return m_styles; }
    // 48, 72, 96, 120, 144, 168 or 192; anything else is 96 ("SET_WND DPI SET ERROR").
    void setDisplayScale(int dpi);

    void Notify(TNotifyUI& msg) override;

private:
    void showStyle(int style);
    int selectedStyle() const;  // 0 when no option is selected

    AudioStyleSettings m_styles;
};

// "music_setting_btn": opens the window (one at a time) with the styles of `device` (the main
// window's "Device" value of "AudioFile.json"); on OK stores them there and saves the file.
// Returns the window's result (-1 when one is open already).
int runMusicWindow(QWidget* owner, Json::Value& device, const std::filesystem::path& userFile);
// Tests replace the modal run (1 OK).
std::function<int(CMusicWnd&)>& musicWindowRunner();
