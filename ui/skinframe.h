#pragma once
// The skin window: thumbnails of background images, a few colours, reset and a picture of the
// user's own. Each choice is sent to every receiver (the main window paints its "root" with it).
#include <QList>
#include <filesystem>

#include "ui/windowimplbase.h"

class ISkinChangeReceiver {
public:
    virtual ~ISkinChangeReceiver() = default;
    // isColour: a background colour (0xAARRGGBB) without image; else the image path/description.
    virtual void OnSkinChanged(bool isColour, quint32 colour, const QString& image) = 0;
};

// Receivers registered process-wide (the main window registers itself at initialisation).
void addSkinChangeReceiver(ISkinChangeReceiver* receiver);
void removeSkinChangeReceiver(ISkinChangeReceiver* receiver);
void broadcastSkinChange(bool isColour, quint32 colour, const QString& image);

std::filesystem::path skinChoicePath();  // userDataFolder()/"main.ini"
// The default background the reset restores.
inline const char* const kDefaultBackground = "common/background.png";

class CSkinFrame : public WindowImplBase {
    Q_OBJECT
public:
    explicit CSkinFrame(QWidget* owner = nullptr, std::filesystem::path choiceFile = skinChoicePath());
    QString GetSkinFile() const override { return QStringLiteral("skin.xml"); }
    QString GetWindowClassName() const override { return QStringLiteral("UISkinFrame"); }
    void Notify(TNotifyUI& msg) override;

    // Opens as a popup whose top-right corner sits at the anchor's bottom-right corner. The window
    // deletes itself when it closes (it closes when it loses the focus).
    static CSkinFrame* ShowBelow(QWidget* anchor);

    // Picks the user's own picture; replaced in tests.
    std::function<QString(QWidget*)> chooseFile;

private:
    std::filesystem::path m_choiceFile;
};
