/*
 * Edits mouse recoil patterns bullet by bullet and sends them to the mouse. The pattern files in
 * the bound folder are the shared state: each edit is written to the current gun's file, and the
 * fields, the bullet descriptions and the drawn path are then filled by reading that file again.
 * Notifications select a gun or bullet, save fields, or reset, import, export and send patterns.
 * bind must come first, because a save without a folder is refused. Sending runs on one worker
 * thread, which reports to the widgets only through calls queued to the UI thread.
 */
#include "shell/panels/shootcontrol.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QFileDialog>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <algorithm>

#include "devices/mousedevice.h"
#include "platform/debugout.h"
#include "platform/paths.h"
#include "shell/panels/devicepanels.h"
#include "ui/controlfactory.h"
#include "ui/resourcemanager.h"
#include "ui/uicontrols.h"

namespace {
// "prefix" followed by a decimal number; -1 otherwise (the range is clamped by the editor).
int numberAfter(const QString& name, const char* prefix)
{
    const QString p = QString::fromLatin1(prefix);
    // With prefix "bullet_op_", "bullet_op_12" gives 12, while "bullet_op_" and "bullet_op_x" give
    // -1 because toInt fails. A negative number in the name passes through, so callers test for >=
    // 0 rather than for -1.
    if (!name.startsWith(p)) return -1;
    bool ok = false;
    const int n = name.mid(p.size()).toInt(&ok);
    return ok ? n : -1;
}

QString text(const char* key)
{
    return CResourceManager::GetInstance().GetText(QString::fromLatin1(key));
}
}  // namespace

// ---- the pattern's picture

CShootPathUI::CShootPathUI(QWidget* parent) : QWidget(parent)
{
    setMinimumSize(120, 120);
}

void CShootPathUI::setPath(std::vector<PatternPoint> points, int selected)
{
    m_points = std::move(points);
    m_selected = selected;
    update();
}

void CShootPathUI::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(12, 12, -12, -12);
    p.setPen(QPen(QColor(0x3A, 0x40, 0x4C), 1));
    p.drawRect(area);
    // An empty pattern shows just the frame. A widget no more than 24 pixels wide or high has no
    // room left inside the margins, and a scale taken from it would be zero or negative.
    if (m_points.empty() || area.width() <= 0 || area.height() <= 0) return;
    // Fit the path (with its start at 0, 0) into the area, keeping its proportions.
    int minX = 0, maxX = 0, minY = 0, maxY = 0;
    // The bounds begin at 0 rather than at the first point, so the start of the path stays inside
    // the picture even when every bullet lies to one side of it.
    for (const PatternPoint& pt : m_points) {
        minX = std::min(minX, pt.x);
        maxX = std::max(maxX, pt.x);
        minY = std::min(minY, pt.y);
        maxY = std::max(maxY, pt.y);
    }
    // A span of at least 1 keeps the divisions below valid when all points share an x or a y, as
    // in a purely vertical path.
    const double spanX = std::max(1, maxX - minX), spanY = std::max(1, maxY - minY);
    // The tighter direction decides. In a 96 by 96 area, a path 10 wide and 48 high allows scales
    // of 9.6 and 2, so 2 is used for both axes.
    const double scale = std::min(area.width() / spanX, area.height() / spanY);
    // Places the middle of the bounds on the middle of the area. With y from -48 to 0 and scale 2,
    // the origin lies 48 pixels below the centre and the last point 48 above it.
    const QPointF origin(area.center().x() - (minX + maxX) / 2.0 * scale,
                         area.center().y() - (minY + maxY) / 2.0 * scale);
    auto at = [&](const PatternPoint& pt) { return origin + QPointF(pt.x * scale, pt.y * scale); };
    QPainterPath path(at(PatternPoint{}));
    for (const PatternPoint& pt : m_points) path.lineTo(at(pt));
    p.setPen(QPen(QColor(0x3D, 0xD6, 0xC4), 2));
    p.drawPath(path);
    p.setPen(Qt::NoPen);
    for (size_t i = 0; i < m_points.size(); ++i) {
        // A selection outside the list, such as -1, matches no index, so no dot is highlighted.
        const bool current = int(i) == m_selected;
        p.setBrush(current ? QColor(0xFF, 0xB0, 0x3A) : QColor(0xE8, 0xEA, 0xEE));
        p.drawEllipse(at(m_points[i]), current ? 5.0 : 2.5, current ? 5.0 : 2.5);
    }
}

// ---- the editor

CShootControlUI::CShootControlUI(QWidget* parent)
    : QWidget(parent), m_self(std::make_shared<QPointer<CShootControlUI>>(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    chooseFile = [this](bool save) {
        const QString filter = QStringLiteral("Shoot Files(*.shoot)");
        const QString title = text(save ? "shoot_export_title_text" : "shoot_import_title_text");
        if (!save) return QFileDialog::getOpenFileName(window(), title, QString(), filter);
        QString file = QFileDialog::getSaveFileName(window(), title, QStringLiteral("ShootData.shoot"), filter);
        // The filter does not guarantee a suffix on a typed name: "a" becomes "a.shoot", while
        // "A.SHOOT" is kept. An empty name means the dialog was cancelled and must stay empty,
        // since callers test for that.
        if (!file.isEmpty() && !file.endsWith(QLatin1String(".shoot"), Qt::CaseInsensitive))
            file += QLatin1String(".shoot");
        return file;
    };
}

CShootControlUI::~CShootControlUI()
{
    // The worker still uses this object's m_running, and destroying a joinable std::thread ends
    // the program, so it is joined before the members go.
    finishTransfer();
}

void CShootControlUI::Register()
{
    CControlFactory& factory = CControlFactory::GetInstance();
    // The checks let Register be called repeatedly without registering a name twice.
    if (!factory.IsRegistered(ClassName())) factory.RegistControl(ClassName(), [] { return new CShootControlUI; });
    if (!factory.IsRegistered(QStringLiteral("CShootControlUI")))
        factory.RegistControl(QStringLiteral("CShootControlUI"), [] { return new CShootControlUI; });
    if (!factory.IsRegistered(CShootPathUI::ClassName()))
        factory.RegistControl(CShootPathUI::ClassName(), [] { return new CShootPathUI; });
}

QWidget* CShootControlUI::control(const QString& name) const
{
    // Searches children at any depth and gives null when the page lacks the control, which is why
    // callers test each result.
    return findChild<QWidget*>(name);
}

void CShootControlUI::bind(const std::filesystem::path& folder, const std::filesystem::path& defaults)
{
    m_folder = folder;
    m_defaults = defaults;
    ensureFolder(folder);
    for (int gun : preparePatternFiles(folder, defaults))
        debugOut("recoil pattern " + std::to_string(gun) + " made anew in " + folder.string());
    selectGun(0);
    // The first bullet is shown at once, so the fields never stand for no bullet.
    selectBullet(0);
}

void CShootControlUI::selectGun(int gun)
{
    m_gun = clampGun(gun);
    for (int g = 0; g < RecoilLimits::Guns; ++g)
        if (QWidget* o = control(QStringLiteral("shoot_gun_op_%1").arg(g))) uiSetSelected(o, g == m_gun, false);
    if (QWidget* tabs = control(QStringLiteral("shoot_image_display_switch"))) uiSelectTab(tabs, m_gun);
    showBullet();
}

void CShootControlUI::selectBullet(int bullet)
{
    m_bullet = clampBullet(bullet);
    for (int b = 0; b < RecoilLimits::BulletsPerGun; ++b)
        if (QWidget* o = control(QStringLiteral("bullet_op_%1").arg(b))) uiSetSelected(o, b == m_bullet, false);
    // Bullets are counted from 0 inside and from 1 on the page: m_bullet 0 is shown as "1".
    if (QWidget* index = control(QStringLiteral("bullet_select_index")))
        uiSetText(index, QString::number(m_bullet + 1));
    showBullet();
}

void CShootControlUI::showBullet()
{
    // A file that cannot be read becomes a null document, and the display is still refreshed from
    // that instead of keeping the previous gun's values.
    const Json::Value document = readPatternFile(m_folder, m_gun).value_or(Json::Value());
    describeBullets(document);
    showGunPicture();
    if (m_bullet < 0) return;
    const BulletSettings b = bulletFromDocument(document, m_bullet);
    if (QWidget* x = control(QStringLiteral("bullet_x_check"))) {
        uiSetSelected(x, b.xLeft, false);
        uiSetTextKey(x, QString::fromLatin1(bulletXText(b.xLeft)));
    }
    if (QWidget* y = control(QStringLiteral("bullet_y_check"))) {
        uiSetSelected(y, b.yUp, false);
        uiSetTextKey(y, QString::fromLatin1(bulletYText(b.yUp)));
    }
    if (QWidget* e = control(QStringLiteral("bullet_x_eidt"))) uiSetText(e, QString::number(b.x));
    if (QWidget* e = control(QStringLiteral("bullet_y_eidt"))) uiSetText(e, QString::number(b.y));
    if (QWidget* e = control(QStringLiteral("bullet_delay_eidt"))) uiSetText(e, QString::number(b.delay));
}

BulletSettings CShootControlUI::fieldValues() const
{
    auto field = [this](const char* name, int maximum) {
        QWidget* e = control(QString::fromLatin1(name));
        // A missing field counts as 0, and a missing direction check below as not selected, so a
        // page without one of these controls saves those values.
        return e ? bulletFieldValue(uiText(e).toStdString(), maximum) : 0;
    };
    BulletSettings b;
    const QWidget* x = control(QStringLiteral("bullet_x_check"));
    const QWidget* y = control(QStringLiteral("bullet_y_check"));
    b.xLeft = x && uiIsSelected(x);
    b.yUp = y && uiIsSelected(y);
    b.x = field("bullet_x_eidt", RecoilLimits::MaxDistance);
    b.y = field("bullet_y_eidt", RecoilLimits::MaxDistance);
    b.delay = field("bullet_delay_eidt", RecoilLimits::MaxDelay);
    return b;
}

bool CShootControlUI::saveBullet()
{
    if (m_bullet < 0 || m_folder.empty()) return false;
    // The leading :: selects the free function that writes the file; the member of the same name
    // would otherwise hide it.
    const bool ok = ::saveBullet(m_folder, m_gun, m_bullet, fieldValues());
    showBullet();  // the fields show what was kept (numbers held to their ranges)
    return ok;
}

void CShootControlUI::showGunPicture()
{
    auto* picture = findChild<CShootPathUI*>(QStringLiteral("shoot_path_%1").arg(m_gun));
    if (!picture) return;
    const Json::Value document = readPatternFile(m_folder, m_gun).value_or(Json::Value());
    picture->setPath(patternPath(document), m_bullet);
}

void CShootControlUI::describeBullets(const Json::Value& document)
{
    const QString wait = text("shoot_wait_text");
    for (int i = 0; i < RecoilLimits::BulletsPerGun; ++i) {
        QWidget* o = control(QStringLiteral("bullet_op_%1").arg(i));
        if (!o) continue;
        const BulletSettings b = bulletFromDocument(document, i);
        o->setAccessibleDescription(QStringLiteral("%1 %2, %3 %4, %5 %6 ms")
                                        .arg(text(bulletXText(b.xLeft)))
                                        .arg(b.x)
                                        .arg(text(bulletYText(b.yUp)))
                                        .arg(b.y)
                                        .arg(wait)
                                        .arg(b.delay));
    }
}

bool CShootControlUI::handleNotify(TNotifyUI& msg, CTalvaneMouseDevice& mouse, const PanelServices& services)
{
    const QString& name = msg.senderName;
    // The sender's own state is preferred; wParam stands in when a notification carries no sender.
    const bool selected = msg.sender ? uiIsSelected(msg.sender) : msg.wParam != 0;
    if (msg.type == UiNotify::kSelectChanged) {
        if (numberAfter(name, "shoot_gun_op_") >= 0) {
            // An option losing its selection is still reported as handled, but only the newly
            // selected one changes the editor.
            if (selected) selectGun(numberAfter(name, "shoot_gun_op_"));
        } else if (numberAfter(name, "bullet_op_") >= 0) {
            if (selected) selectBullet(numberAfter(name, "bullet_op_"));
        } else if (name == QLatin1String("bullet_x_check") || name == QLatin1String("bullet_y_check")) {
            const bool isX = name == QLatin1String("bullet_x_check");
            if (msg.sender)
                uiSetTextKey(msg.sender, QString::fromLatin1(isX ? bulletXText(selected) : bulletYText(selected)));
            // A direction is kept at once: what the page shows is what a save sends.
            saveBullet();
        } else {
            return false;
        }
        return true;
    }
    if (msg.type == UiNotify::kKillFocus || msg.type == UiNotify::kReturn) {
        if (name != QLatin1String("bullet_x_eidt") && name != QLatin1String("bullet_y_eidt") &&
            name != QLatin1String("bullet_delay_eidt"))
            return false;
        saveBullet();
        return true;
    }
    if (msg.type != UiNotify::kClick) return false;
    if (name == QLatin1String("bullet_selected_prev")) {
        // The step may leave the valid range at either end; selectBullet passes it through
        // clampBullet before use.
        selectBullet(m_bullet - 1);
    } else if (name == QLatin1String("bullet_selected_next")) {
        selectBullet(m_bullet + 1);
    } else if (name == QLatin1String("shootdate_reset_btn")) {
        resetGun(m_folder, m_defaults, m_gun);
        showBullet();
    } else if (name == QLatin1String("shootdate_import_btn")) {
        const QString file = chooseFile ? chooseFile(false) : QString();
        // Cancelling the dialog counts as handled and leaves the pattern untouched.
        if (file.isEmpty()) return true;
        std::string why;
        if (!importPattern(m_folder, m_gun, file.toStdString(), &why) && services.tellUser)
            services.tellUser(text("shoot_import_failed_text") + QLatin1Char('\n') + QString::fromStdString(why));
        showBullet();
    } else if (name == QLatin1String("shootdate_export_btn")) {
        const QString file = chooseFile ? chooseFile(true) : QString();
        if (!file.isEmpty() && !exportPattern(m_folder, m_gun, file.toStdString()) && services.askUser)
            services.askUser(QStringLiteral("shoot_export_failed_text"), 0);
    } else if (name == QLatin1String("shootdate_save_btn")) {
        // A field still being typed in belongs to the pattern that goes out.
        saveBullet();
        // The callback is copied because the transfer can finish long after this call, when the
        // services reference may no longer be valid.
        auto report = services.reportResult;
        startTransfer(mouse, [report](int result) {
            if (report) report(result);
        });
    } else {
        return false;
    }
    return true;
}

bool CShootControlUI::startTransfer(CTalvaneMouseDevice& mouse, std::function<void(int result)> done)
{
    if (m_running.load()) return false;
    // A worker that has finished stays joinable until joined, and assigning a new thread over it
    // would end the program. The wait is short, since m_running is cleared near the worker's end.
    if (m_worker.joinable()) m_worker.join();
    m_running = true;
    QWidget* button = control(QStringLiteral("shootdate_save_btn"));
    QWidget* progress = control(QStringLiteral("shootdate_save_progress"));
    if (button) button->setEnabled(false);
    if (progress) {
        uiSetSelected(progress, false, false);
        if (auto* bar = qobject_cast<QProgressBar*>(progress)) bar->setValue(0);
        progress->setVisible(true);
    }
    // The worker copies the shared pointer, not the QPointer in it. The QPointer is read only on
    // the UI thread, where it turns null once the panel is destroyed.
    auto self = m_self;
    // Runs a call on the UI thread while the panel exists.
    auto post = [self](std::function<void(CShootControlUI&)> call) {
        // Queued on the application object, which outlives the panel, and never waited for, so
        // joining the worker from the UI thread cannot deadlock on a progress report.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, call] {
                if (CShootControlUI* panel = self->data()) call(*panel);
            },
            Qt::QueuedConnection);
    };
    // The folder is copied, so a later bind does not redirect a running write. The mouse is held
    // by reference and must stay alive until the worker is joined.
    m_worker = std::thread([this, &mouse, folder = m_folder, post, done = std::move(done)] {
        const int result = mouse.writeRecoilPatterns(folder, [post](size_t sent, size_t total) {
            // Whole percent, rounded down: 3 of 8 gives 37. A total of 0 counts as complete and
            // avoids a division by zero.
            const int percent = total ? int(sent * 100 / total) : 100;
            post([percent](CShootControlUI& panel) {
                if (auto* bar = panel.findChild<QProgressBar*>(QStringLiteral("shootdate_save_progress")))
                    bar->setValue(percent);
            });
        });
        // Cleared before the final call is queued, so a done callback that starts another transfer
        // is not refused as busy.
        m_running = false;
        post([result, done](CShootControlUI& panel) {
            if (QWidget* b = panel.control(QStringLiteral("shootdate_save_btn"))) b->setEnabled(true);
            if (QWidget* p = panel.control(QStringLiteral("shootdate_save_progress"))) p->setVisible(false);
            if (done) done(result);
        });
    });
    return true;
}

void CShootControlUI::finishTransfer()
{
    // Blocks the caller until the write ends; it does not cancel it. Without a started worker it
    // returns at once.
    if (m_worker.joinable()) m_worker.join();
}
