#pragma once
// The mouse page's recoil editor ("ShootControlItem"): four guns of 30 bullets, each bullet a
// move and a wait, kept in the mouse's pattern files ("ShootData_" gun ".Shoot" in the mouse's own
// folder). A bullet is saved to its file when one of its fields loses the focus; "shootdate_save_btn"
// sends the four patterns to the mouse as one recoil transfer on a worker thread, with progress.
#include <QPointer>
#include <QWidget>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "recoil/shootpattern.h"
#include "ui/notify.h"

class CTalvaneMouseDevice;
struct PanelServices;

// The picture of one gun's pattern: where the cursor goes bullet after bullet, the selected
// bullet marked.
class CShootPathUI : public QWidget {
    Q_OBJECT
public:
    explicit CShootPathUI(QWidget* parent = nullptr);
    static QString ClassName() { return QStringLiteral("ShootPath"); }
    void setPath(std::vector<PatternPoint> points, int selected);
    const std::vector<PatternPoint>& path() const { return m_points; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<PatternPoint> m_points;
    int m_selected = -1;
};

class CShootControlUI : public QWidget {
    Q_OBJECT
public:
    explicit CShootControlUI(QWidget* parent = nullptr);
    ~CShootControlUI() override;
    static QString ClassName() { return QStringLiteral("ShootControl"); }
    static void Register();

    // Page start: the pattern files of `folder` are made whole (a missing or broken one is reset
    // from `defaults`), gun 0 and its first bullet are shown.
    void bind(const std::filesystem::path& folder, const std::filesystem::path& defaults);
    const std::filesystem::path& folder() const { return m_folder; }
    int currentGun() const { return m_gun; }
    int currentBullet() const { return m_bullet; }

    void selectGun(int gun);
    void selectBullet(int bullet);
    // The current bullet's fields from its file / from the fields to its file.
    void showBullet();
    bool saveBullet();
    // What the fields hold now, kept to what the mouse can carry.
    BulletSettings fieldValues() const;

    // The panel's notifications for the mouse of the current page. True when it was one of them.
    bool handleNotify(TNotifyUI& msg, CTalvaneMouseDevice& mouse, const PanelServices& services);

    // The recoil transfer: started on a worker thread; `done` is called on the UI thread with its
    // result. False when one is running already.
    bool startTransfer(CTalvaneMouseDevice& mouse, std::function<void(int result)> done);
    bool transferRunning() const { return m_running.load(); }
    // Waits for a running transfer (the page or the program is going away).
    void finishTransfer();

    // The file dialogs (tests replace them): the chosen path, empty when cancelled.
    std::function<QString(bool save)> chooseFile;

private:
    QWidget* control(const QString& name) const;
    void showGunPicture();
    void describeBullets(const Json::Value& document);

    std::filesystem::path m_folder;
    std::filesystem::path m_defaults;
    int m_gun = 0;
    int m_bullet = -1;
    std::thread m_worker;
    std::atomic<bool> m_running{false};
    // Shared with the worker so that a late progress report finds out the panel is gone.
    std::shared_ptr<QPointer<CShootControlUI>> m_self;
};
