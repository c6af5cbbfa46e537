/*
 * Shows a raw status block in child widgets that are found by object name. setKind decides which
 * parts of the block count, and showPowerStatus copies the block, looks up the children and fills
 * them. Both lookups happen once and their result is kept, so the named children must exist before
 * the first call that needs them.
 */
#include "controls/mpdevicepower.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QProgressBar>
#include <cstring>

#include "ui/notify.h"
#include "ui/paintmanager.h"
#include "ui/uicontrols.h"

CMpDevicePowerUI::CMpDevicePowerUI(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

// Only stores the values; a new kind shows its effect at the next showPowerStatus call.
void CMpDevicePowerUI::setKind(int kind, int extra)
{
    m_kind = kind;
    m_extra = extra;
}

void CMpDevicePowerUI::showPowerLayout(int flag)
{
    if (!m_layoutLooked) {
        m_layout = findChild<QWidget*>(QStringLiteral("device_power_Layout"));
        // Set whether or not the widget was found, so a failed search is not repeated.
        m_layoutLooked = true;
    }
    if (m_layout) m_layout->setVisible(flag != 0);
}

bool CMpDevicePowerUI::findChildren()
{
    if (!m_looked) {
        m_value = findChild<QWidget*>(QStringLiteral("device_power_value"));
        m_wirelessLogo = findChild<QWidget*>(QStringLiteral("device_wuxian_logo"));
        m_progress = findChild<QWidget*>(QStringLiteral("device_Power_progress"));
        m_status = findChild<QWidget*>(QStringLiteral("device_power_status"));
        m_phone = findChild<QWidget*>(QStringLiteral("device_phone_type"));
        m_looked = true;
    }
    // One missing part is enough for false, and showPowerStatus then changes nothing. The pointers
    // turn null when their widgets are destroyed, so a true result can later become false.
    return m_value && m_wirelessLogo && m_progress && m_status && m_phone;
}

void CMpDevicePowerUI::showPowerStatus(const std::uint8_t* bytes, int length)
{
    std::uint8_t block[64] = {};
    // A null pointer or a length of 0 is not rejected: the block stays all zero and is shown as 0%
    // in power state 0, not wireless.
    if (bytes && length > 0) std::memcpy(block, bytes, static_cast<size_t>(std::min(length, 64)));
    if (!findChildren()) return;

    const int battery = block[0];
    // The bar receives the missing share, not the charge: battery 30 gives 70. A byte of 120 would
    // give -20 and is clamped to 0, while the text shows the byte as it came.
    if (auto* bar = qobject_cast<QProgressBar*>(m_progress)) bar->setValue(std::clamp(100 - battery, 0, 100));
    uiSetText(m_value, QStringLiteral("%1%2").arg(battery).arg(QStringLiteral("%")));

    const bool keyboardOrMouse = m_kind == 1 || m_kind == 2;
    // Must be set before the switch, which picks the charging picture by it. It is recorded for
    // each kind, but only kinds 1 and 2 change the logo's visibility.
    m_wireless = block[3] != 0;
    if (keyboardOrMouse) m_wirelessLogo->setVisible(m_wireless);

    QString statusImage;
    switch (block[1]) {
        case 0:
            statusImage = QStringLiteral("file='power/powered.png'");
            break;
        case 1:
            statusImage = m_wireless ? QStringLiteral("file='power/wuxian_powering.png'")
                                     : QStringLiteral("file='power/powering.png'");
            break;
        case 2:
            statusImage = QStringLiteral("file='power/power.png'");
            break;
        default:
            break;
    }
    // A power state other than 0, 1 or 2 leaves the previous picture in place.
    if (!statusImage.isEmpty()) {
        m_progress->setVisible(true);
        uiSetImage(m_status, QStringLiteral("bkimage"), statusImage);
    }

    // One key serves as tooltip key and picture name, so each key needs a picture of the same
    // name. Value 0, like any value other than 1 to 3, gives Phone_type_no_device and
    // power/Phone_type_no_device.png.
    if (m_kind == 3) {
        QString key;
        switch (block[5]) {
            case 1:
                key = QStringLiteral("Phone_type_iphone");
                break;
            case 2:
                key = QStringLiteral("Phone_type_samsung");
                break;
            case 3:
                key = QStringLiteral("Phone_type_other");
                break;
            default:
                key = QStringLiteral("Phone_type_no_device");
                break;
        }
        uiSetToolTipKey(m_phone, key);
        uiSetImage(m_phone, QStringLiteral("bkimage"), QStringLiteral("file='power/%1.png'").arg(key));
    }
}

void CMpDevicePowerUI::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    if (event->button() == Qt::LeftButton && isEnabled())
        if (CPaintManagerUI* pm = CPaintManagerUI::ManagerOf(this)) pm->SendNotify(this, UiNotify::kSelectChanged);
}
