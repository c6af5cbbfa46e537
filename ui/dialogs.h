#pragma once
// The program's small modal windows: the message box every page uses to confirm or report, the
// close dialog (hide to the tray or end the program, remembered in "OtherSetFile.json"), and the
// about window.
#include <QString>
#include <filesystem>

#include "ui/windowimplbase.h"

// --- Message box --------------------------------------------------------------------------------
class CMsgWnd : public WindowImplBase {
    Q_OBJECT
public:
    explicit CMsgWnd(QWidget* owner = nullptr);
    QString GetSkinFile() const override { return QStringLiteral("XML_MSG"); }
    QString GetWindowClassName() const override { return QStringLiteral("MsgWnd"); }

    // Title (none when empty), text (a language key when textIsKey), DPI (one of 48, 72, 96, 120,
    // 144, 168, 192, else 96), buttons 0 = OK only, 1 = OK and Cancel.
    void Setup(const QString& title, const QString& text, int dpi, bool textIsKey, int buttons);
    void Notify(TNotifyUI& msg) override;

    static bool IsSupportedDpi(int dpi);
};

// 1 when confirmed, 0 when cancelled or closed.
int ShowMessage(QWidget* owner, const QString& title, const QString& text, int dpi = 96, bool textIsKey = true,
                int buttons = 0);

// --- Close options ("OtherSetFile.json") --------------------------------------------------------
struct CloseOptions {
    int isCloseWnd = 0;      // 1: the close button ends the program; 0: it hides to the tray
    int isShowCloseWnd = 0;  // 1: do not ask again
};
std::filesystem::path closeOptionsPath();  // userDataFolder()/"OtherSetFile.json"
// Both values 0 when the file is missing or unreadable.
CloseOptions readCloseOptions(const std::filesystem::path& file);
// Re-reads the file, sets "OtherSet"."CloseWnd".<member> and writes it back whole, keeping every
// other member. False when it cannot be written.
bool writeCloseOption(const std::filesystem::path& file, const char* member, int value);

class CCloseDialog : public WindowImplBase {
    Q_OBJECT
public:
    explicit CCloseDialog(QWidget* owner = nullptr, std::filesystem::path file = closeOptionsPath());
    QString GetSkinFile() const override { return QStringLiteral("CloseDialog.xml"); }
    QString GetWindowClassName() const override { return QStringLiteral("CloseDialog"); }
    void Notify(TNotifyUI& msg) override;
    CloseOptions options() const { return m_options; }

protected:
    void InitWindow() override;

private:
    std::filesystem::path m_file;
    CloseOptions m_options;
};

// --- About window -------------------------------------------------------------------------------
class CAboutWnd : public WindowImplBase {
    Q_OBJECT
public:
    explicit CAboutWnd(QWidget* owner = nullptr);
    QString GetSkinFile() const override { return QStringLiteral("AboutWnd.xml"); }
    QString GetWindowClassName() const override { return QStringLiteral("AboutWnd"); }
    void Notify(TNotifyUI& msg) override;
    void OnLanguageChanged() override;
    static QString VersionText();

protected:
    void InitWindow() override;
    void changeEvent(QEvent* event) override;

private:
    void refreshVersion();
};
