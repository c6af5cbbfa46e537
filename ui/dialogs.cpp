/*
 * Fills in three small windows and turns clicks on their controls into results or saved settings.
 * Controls are found by name in the layout, so the strings here must match the layout's names, and
 * a window has to be created before it is filled in. Clicks a window does not handle itself mostly
 * go on to WindowImplBase. The close dialog saves each choice as it is made, not on confirm, so
 * leaving by cancel keeps what was already written.
 */
#include "ui/dialogs.h"

#include <QCheckBox>
#include <QEvent>

#include "buildinfo.h"
#include "platform/debugout.h"
#include "platform/paths.h"
#include "profiles/jsonaccess.h"
#include "profiles/jsonfile.h"
#include "profiles/settingsfile.h"
#include "ui/resourcemanager.h"
#include "ui/uicontrols.h"

// --- Message box --------------------------------------------------------------------------------
CMsgWnd::CMsgWnd(QWidget* owner) : WindowImplBase(owner) {}

// Exact match only, nothing is rounded: 100 is refused although it lies between 96 and 120.
bool CMsgWnd::IsSupportedDpi(int dpi)
{
    static const int supported[] = {48, 72, 96, 120, 144, 168, 192};
    return std::find(std::begin(supported), std::end(supported), dpi) != std::end(supported);
}

void CMsgWnd::Setup(const QString& title, const QString& text, int dpi, bool textIsKey, int buttons)
{
    // An empty title or text leaves whatever the layout put in that label.
    if (!title.isEmpty()) uiSetText(FindControl("MessageTitle"), title);
    if (!text.isEmpty()) {
        if (textIsKey)
            uiSetTextKey(FindControl("MessageText"), text);
        else
            uiSetText(FindControl("MessageText"), text);
    }
    // The tip line belongs to the three-digit message keys ("message_text_301").
    if (QWidget* tip = FindControl("MessageTextTip")) tip->setVisible(text.size() == 16);
    // A dpi equal to the current one is taken without a check. Otherwise an unlisted value becomes
    // 96, not the current DPI: with the box at 120, asking for 100 sets it to 96.
    if (dpi != GetDPI()) {
        if (!IsSupportedDpi(dpi)) {
            debugOut("MSG_WND DPI SET ERROR");
            dpi = 96;
        }
        SetDPI(dpi);
    }
    // Cancel shows for exactly 1; any other value, 2 included, gives OK alone.
    if (QWidget* cancel = FindControl("cancel_btn")) cancel->setVisible(buttons == 1);
    if (QWidget* confirm = FindControl("confirm_btn")) confirm->setVisible(true);
}

void CMsgWnd::Notify(TNotifyUI& msg)
{
    if (msg.type != UiNotify::kClick) return;
    // Lower-cased so that layouts may write the button names in any case.
    const QString name = msg.senderName.toLower();
    if (name == "confirm_btn")
        Close(1);
    else if (name == "cancel_btn")
        Close(0);
    else
        WindowImplBase::Notify(msg);
}

int ShowMessage(QWidget* owner, const QString& title, const QString& text, int dpi, bool textIsKey, int buttons)
{
    CMsgWnd box(owner ? owner->window() : nullptr);
    // Without its layout no question can be asked, so the caller gets 0, the same answer as a
    // cancel.
    if (!box.Create(QStringLiteral("msgwnd"), true)) {
        debugOut("message box layout missing: " + text.toStdString());
        return 0;
    }
    box.Setup(title, text, dpi, textIsKey, buttons);
    // Comes after Setup, which settles the DPI and which controls are visible.
    box.CenterWindow();
    return box.ShowModal();
}

// --- Close options ------------------------------------------------------------------------------
std::filesystem::path closeOptionsPath()
{
    return userDataFolder() / "OtherSetFile.json";
}

CloseOptions readCloseOptions(const std::filesystem::path& file)
{
    // Any member may have any type in a hand-edited or damaged file: read without throwing.
    CloseOptions out;
    const Json::Value doc = readJsonFile(file);
    const Json::Value& closeWnd = jsonx::member(jsonx::member(doc, "OtherSet"), "CloseWnd");
    // Only exactly 1 switches an option on; 2 or -1 in the file reads as 0.
    out.isCloseWnd = jsonx::intAt(closeWnd, "IsCloseWnd") == 1 ? 1 : 0;
    out.isShowCloseWnd = jsonx::intAt(closeWnd, "IsShowCloseWnd") == 1 ? 1 : 0;
    return out;
}

bool writeCloseOption(const std::filesystem::path& file, const char* member, int value)
{
    return writeSettingsValue(file, {"OtherSet", "CloseWnd", member}, Json::Value(value));
}

CCloseDialog::CCloseDialog(QWidget* owner, std::filesystem::path file) : WindowImplBase(owner), m_file(std::move(file))
{
}

void CCloseDialog::InitWindow()
{
    m_options = readCloseOptions(m_file);
    uiSetSelected(FindControl(m_options.isCloseWnd == 1 ? "Close_exit_check" : "Close_min_check"), true, false);
    uiSetSelected(FindControl("Close_not_reminding_check"), m_options.isShowCloseWnd == 1, false);
}

void CCloseDialog::Notify(TNotifyUI& msg)
{
    const QString name = msg.senderName;
    if (msg.type == UiNotify::kSelectChanged) {
        // Only the option that is now selected writes. A notification from the one losing its
        // selection is ignored, so it cannot overwrite the new choice.
        if (name == "Close_min_check" && uiIsSelected(msg.sender)) {
            m_options.isCloseWnd = 0;
            writeCloseOption(m_file, "IsCloseWnd", 0);
        } else if (name == "Close_exit_check" && uiIsSelected(msg.sender)) {
            m_options.isCloseWnd = 1;
            writeCloseOption(m_file, "IsCloseWnd", 1);
        }
        return;
    }
    if (msg.type != UiNotify::kClick) return;
    if (name == "Close_not_reminding_check") {
        // Reads the state after the click, so the box must have toggled before the notification
        // arrives.
        m_options.isShowCloseWnd = uiIsSelected(msg.sender) ? 1 : 0;
        writeCloseOption(m_file, "IsShowCloseWnd", m_options.isShowCloseWnd);
    } else if (name.compare("confirm_btn", Qt::CaseInsensitive) == 0) {
        Close(1);
    } else if (name.compare("cancel_btn", Qt::CaseInsensitive) == 0) {
        Close(0);
    } else {
        WindowImplBase::Notify(msg);
    }
}

// --- About window -------------------------------------------------------------------------------
CAboutWnd::CAboutWnd(QWidget* owner) : WindowImplBase(owner) {}

QString CAboutWnd::VersionText()
{
    // QStringLiteral needs KESTRUNE_VERSION to be a string literal at compile time.
    return QStringLiteral(KESTRUNE_VERSION);
}

void CAboutWnd::InitWindow()
{
    refreshVersion();
}

void CAboutWnd::refreshVersion()
{
    // The label's prefix comes from the language through the hidden "text_test" label.
    QWidget* probe = FindControl("text_test");
    // The key is set before the text is read back, so the prefix is in the current language.
    uiSetTextKey(probe, QStringLiteral("software_rev_text"));
    const QString prefix = probe ? uiText(probe) : CResourceManager::GetInstance().GetText("software_rev_text");
    uiSetText(FindControl("software_ver_label"), prefix + VersionText());
}

void CAboutWnd::OnLanguageChanged()
{
    // The version label holds joined plain text rather than a key, so it is put together again
    // after the base class has handled the change.
    WindowImplBase::OnLanguageChanged();
    refreshVersion();
}

void CAboutWnd::Notify(TNotifyUI& msg)
{
    if (msg.type == UiNotify::kClick && msg.senderName == "homepage_btn") return;
    WindowImplBase::Notify(msg);
}

void CAboutWnd::changeEvent(QEvent* event)
{
    WindowImplBase::changeEvent(event);
    // Qt sends many kinds of change here; the base class sees them all, but only a window state
    // change swaps the buttons. By then isMaximized() already gives the new state.
    if (event->type() != QEvent::WindowStateChange) return;
    const bool maximised = isMaximized();
    if (QWidget* maxBtn = FindControl("maxbtn")) maxBtn->setVisible(!maximised);
    if (QWidget* restoreBtn = FindControl("restorebtn")) restoreBtn->setVisible(maximised);
}
