#pragma once
// A device's power indicator: battery figure and bar, wireless mark, charging state and, for the
// mouse pad, the kind of phone lying on it. Built from "CustomControlXML/MpDevicePower.xml".
#include <QPointer>
#include <QWidget>
#include <array>
#include <cstdint>

class CMpDevicePowerUI : public QWidget {
    Q_OBJECT
public:
    explicit CMpDevicePowerUI(QWidget* parent = nullptr);
    static QString ClassName() { return QStringLiteral("MpDevicePower"); }

    // The device kind (keyboard 1, mouse 2 — a mouse behind its receiver is given as 2 —, mouse pad 3)
    // and a second number that is kept.
    void setKind(int kind, int extra);
    int kind() const { return m_kind; }
    int extra() const { return m_extra; }

    // Shows or hides "device_power_Layout".
    void showPowerLayout(int flag);
    // A status block: byte 0 battery percent, byte 1 power state (0 on battery, 1 charging,
    // 2 full), byte 3 wireless, byte 5 phone type. Bytes beyond `length` count as 0; at most 64 used.
    void showPowerStatus(const std::uint8_t* bytes, int length);
    bool isWireless() const { return m_wireless; }

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool findChildren();

    int m_kind = 0;
    int m_extra = 0;
    bool m_wireless = false;
    bool m_looked = false;
    QPointer<QWidget> m_value, m_wirelessLogo, m_progress, m_status, m_phone, m_layout;
    bool m_layoutLooked = false;
};
