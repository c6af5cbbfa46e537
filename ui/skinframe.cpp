/*
 * Lets the user pick a window background in a popup and passes each pick on to the registered
 * receivers. Notify turns clicks into broadcastSkinChange calls; thumbnails and the reset also
 * write FLAGS and IMAGE to the choice file. The receiver list is shared by the whole process and
 * holds plain pointers, so a receiver must remove itself before it is destroyed.
 */
#include "ui/skinframe.h"

#include <QFileDialog>

#include "platform/paths.h"
#include "ui/inifile.h"
#include "ui/uicontrols.h"

namespace {
QList<ISkinChangeReceiver*>& receivers()
{
    static QList<ISkinChangeReceiver*> list;
    return list;
}
}  // namespace

void addSkinChangeReceiver(ISkinChangeReceiver* receiver)
{
    // Null and repeated registrations are dropped, so a receiver is called once per broadcast.
    if (receiver && !receivers().contains(receiver)) receivers().append(receiver);
}

void removeSkinChangeReceiver(ISkinChangeReceiver* receiver)
{
    receivers().removeAll(receiver);
}

void broadcastSkinChange(bool isColour, quint32 colour, const QString& image)
{
    // Looping over a copy lets a receiver change the registrations from inside OnSkinChanged
    // without upsetting the loop.
    const auto list = receivers();
    for (ISkinChangeReceiver* r : list) r->OnSkinChanged(isColour, colour, image);
}

std::filesystem::path skinChoicePath()
{
    return userDataFolder() / "main.ini";
}

CSkinFrame::CSkinFrame(QWidget* owner, std::filesystem::path choiceFile)
    : WindowImplBase(owner), m_choiceFile(std::move(choiceFile))
{
    chooseFile = [](QWidget* parent) {
        return QFileDialog::getOpenFileName(parent, QString(), QString(),
                                            QStringLiteral("PNG (*.png);;SVG (*.svg);;* (*)"));
    };
}

CSkinFrame* CSkinFrame::ShowBelow(QWidget* anchor)
{
    auto* frame = new CSkinFrame(anchor ? anchor->window() : nullptr);
    frame->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    frame->setAttribute(Qt::WA_DeleteOnClose, true);
    // A frame that was never shown gets no close to delete it, so a failed build is deleted by
    // hand.
    if (!frame->Create(QStringLiteral("skin"))) {
        delete frame;
        return nullptr;
    }
    if (anchor) {
        // With the anchor's corner at (900, 40) and a frame 300 wide, the popup goes to (600, 40).
        // Create has to run first because it sets the width.
        const QPoint bottomRight = anchor->mapToGlobal(QPoint(anchor->width(), anchor->height()));
        frame->move(bottomRight.x() - frame->width(), bottomRight.y());
    }
    frame->show();
    return frame;
}

void CSkinFrame::Notify(TNotifyUI& msg)
{
    if (msg.type != UiNotify::kClick) return;
    const QString& name = msg.senderName;
    if (name == "skin_image") {
        uiSelectTab(FindControl("skin_tab"), 0);
    } else if (name == "skin_color") {
        uiSelectTab(FindControl("skin_tab"), 1);
    } else if (name == "skin_image_btn") {
        const QString image = uiUserData(msg.sender);
        broadcastSkinChange(false, 0, image);
        writeIniValue(m_choiceFile, "SKINIMAGE", "FLAGS", "1");
        writeIniValue(m_choiceFile, "SKINIMAGE", "IMAGE", image.toStdString());
    } else if (name == "skin_color_btn") {
        broadcastSkinChange(true, uiBkColor(msg.sender), QString());
    } else if (name == "skin_reset") {
        broadcastSkinChange(false, 0, QString::fromLatin1(kDefaultBackground));
        writeIniValue(m_choiceFile, "SKINIMAGE", "FLAGS", "0");
        writeIniValue(m_choiceFile, "SKINIMAGE", "IMAGE", kDefaultBackground);
    } else if (name == "skin_Custom") {
        const QString file = chooseFile ? chooseFile(this) : QString();
        // An empty name, as after a cancelled dialog, leaves the background as it is.
        if (!file.isEmpty()) broadcastSkinChange(false, 0, file);
    } else {
        WindowImplBase::Notify(msg);
    }
}
