#pragma once
// The profile panel at the top of a device page (control "DeviceProfileItem", class
// "DeviceProfile", layout "XML/CustomControlXML/DeviceProfile.xml"): the device's profiles in
// "device_profile_combo", the current name in "device_profile_name_edit", the command menu
// "profile_menu_layout" and the row of section tabs. It carries out the profile store operations
// on the device's store (profiles/profilestore.h) and keeps the combo a mirror of the list file.
#include <QPointer>
#include <QWidget>
#include <filesystem>
#include <memory>
#include <string>

#include "profiles/profilestore.h"

class QButtonGroup;

class CDeviceProfileUI : public QWidget {
    Q_OBJECT
public:
    explicit CDeviceProfileUI(QWidget* parent = nullptr);
    ~CDeviceProfileUI() override;
    static QString ClassName() { return QStringLiteral("DeviceProfile"); }
    // Makes the layout's "DeviceProfile" tag build this class.
    static void Register();

    // The eight section tabs, numbered 1 to 8.
    static constexpr int kTabCount = 8;
    static const char* tabName(int n);  // "deng_Op_tab" ... "Virtual7.1_Op_tab"; nullptr outside 1-8

    void setDeviceKind(int kind) { m_kind = kind; }
    int deviceKind() const { return m_kind; }
    void setStorePaths(const std::filesystem::path& profileFolder, const std::filesystem::path& defaultProfileFile);
    const std::filesystem::path& profileFolder() const { return m_folder; }
    bool hasStore() const { return m_store != nullptr; }

    // ---- Store operations (the combo follows each one)
    // Loads or creates the list, fills the combo, hides the tabs the device kind lacks and selects
    // position 0.
    void initialiseStore();
    bool selectProfile(int position);
    std::string currentProfileId() const;
    int profileCount() const;
    std::filesystem::path profilePathAt(int position) const;
    std::filesystem::path currentProfilePath() const { return profilePathAt(storePosition()); }
    bool createProfile();
    bool copyProfile();
    bool deleteProfile();
    bool importProfile(const std::filesystem::path& file);
    bool exportProfile(const std::filesystem::path& destination);
    int renameProfile(const std::string& name);
    bool resetProfiles();
    // Why the last failed operation did nothing ("" when it did not say).
    std::string lastError() const;
    // The position the store holds as current (-1 before any selection).
    int storePosition() const;

    // ---- Controls
    // The selected item of "device_profile_combo"; -1 when none or when the combo is missing.
    int currentPosition() const;
    std::string getNameText() const;
    void setNameText(const std::string& text);
    void showMenu(bool on);
    bool isMenuShown() const;
    // 1-8 selects that tab and deselects the others; other values deselect all eight. Nothing when
    // any of the eight tabs is missing.
    void selectTab(int n);
    // The tab that is selected (1-8), 0 when none.
    int selectedTab() const;

private:
    QWidget* child(const char* name) const;
    void takeTabs();
    void fillCombo();
    void applyTabTable();

    int m_kind = 0;
    std::filesystem::path m_folder;
    std::filesystem::path m_defaultFile;
    std::unique_ptr<CProfileStore> m_store;
    QPointer<QButtonGroup> m_tabs;
};
