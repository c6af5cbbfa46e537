#include "shell/pages/devicepage.h"

#include "shell/panels/lightcontrol.h"

#include <QAbstractSlider>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSet>
#include <QStackedWidget>
#include <QStyle>
#include <QTextEdit>
#include <QTimer>

#include "controls/devicekeybutton.h"
#include "controls/mpdevicepower.h"
#include "controls/selectpanel.h"
#include "ui/dialogbuilder.h"
#include "ui/resourcemanager.h"
#include "ui/uicontrols.h"

CDevicePage::~CDevicePage()
{
    delete m_repaintTimer.data();
}

QWidget* CDevicePage::find(const std::string& name) const
{
    const QString n = QString::fromStdString(name);
    auto hit = m_found.constFind(n);
    if (hit != m_found.constEnd() && hit.value()) return hit.value();
    QWidget* w = findUncached(n);
    // Only hits are kept: a name not found now may appear when a panel is built.
    if (w) m_found.insert(n, w);
    return w;
}

QWidget* CDevicePage::findUncached(const QString& n) const
{
    if (!m_root) return nullptr;
    if (m_root->objectName() == n) return m_root;
    // Every keyboard model's panel names its keys "key_N" and "light_N": the current one wins.
    if (m_panel)
        if (auto* w = m_panel->findChild<QWidget*>(n)) return w;
    return m_root->findChild<QWidget*>(n);
}

QWidget* CDevicePage::previewPanel() const
{
    return m_panel;
}

std::optional<std::vector<std::string>> CDevicePage::keyButtonsIn(const std::string& panel)
{
    QWidget* w = find(panel);
    if (!w) return std::nullopt;
    // A model's panel is built the first time it is asked for (or shown).
    CDialogBuilder::BuildDeferred(w);
    std::vector<std::string> names;
    for (auto* button : w->findChildren<CDeviceKeyButtonUI*>())
        if (!button->objectName().isEmpty()) names.push_back(button->objectName().toStdString());
    if (m_panel != w) {  // names now resolve in the new panel first
        m_found.clear();
        m_buttons.clear();
        m_colourOrder.clear();
        m_colourNext = 0;
    }
    m_panel = w;
    return names;
}

CDeviceKeyButtonUI* CDevicePage::colourButton(const std::string& control)
{
    // The expected call, or the first of a new frame.
    for (size_t at : {m_colourNext, size_t(0)})
        if (at < m_colourOrder.size() && m_colourOrder[at].name == control && m_colourOrder[at].button) {
            m_colourNext = at + 1;
            return m_colourOrder[at].button;
        }
    CDeviceKeyButtonUI* button = nullptr;
    auto known = m_buttons.find(control);
    if (known != m_buttons.end() && known->second) {
        button = known->second;
    } else {
        button = qobject_cast<CDeviceKeyButtonUI*>(find(control));
        if (!button) return nullptr;
        m_buttons[control] = button;
    }
    m_colourNext = std::min(m_colourNext, m_colourOrder.size());
    if (m_colourNext < m_colourOrder.size())
        m_colourOrder[m_colourNext] = {control, button};
    else if (m_colourOrder.size() < kMaxColourOrder)
        m_colourOrder.push_back({control, button});
    ++m_colourNext;
    return button;
}

void CDevicePage::setColour(const std::string& control, uint32_t argb)
{
    CDeviceKeyButtonUI* button = colourButton(control);
    if (!button) {
        // Other controls (a resolution stage's colour button) show it as their background.
        if (QWidget* w = find(control)) uiSetBkColor(w, argb);
        return;
    }
    // The button takes the colour as 0x00BBGGRR and the alpha as its light level.
    const quint32 bgr = ((argb & 0xFF) << 16) | (argb & 0xFF00) | ((argb >> 16) & 0xFF);
    const int level = int(argb >> 24);
    if (button->lightColour() == bgr && button->lightLevel() == level && button->isLit()) return;
    button->setLight(bgr, level, true);
    m_changed.insert(button);
    if (!m_root) return;
    if (!m_repaintTimer) {
        m_repaintTimer = new QTimer(m_root);
        m_repaintTimer->setSingleShot(true);
        m_repaintTimer->setTimerType(Qt::PreciseTimer);
        QObject::connect(m_repaintTimer, &QTimer::timeout, m_root, [this] { repaintChanged(); });
    }
    // One repaint per frame however many LEDs changed, and no more often than the preview can
    // be seen: light frames may come every few milliseconds. The repaint comes due on the
    // devices' light-frame grid, together with their timers.
    if (!m_repaintTimer->isActive()) {
        using namespace std::chrono;
        const auto since = duration_cast<milliseconds>(steady_clock::now() - m_lastRepaint).count();
        const int pace = previewFramePeriodMs();
        const auto wait = std::clamp<long long>(pace - since - kLightFramePeriodMs / 2, 0, pace);
        m_repaintTimer->start(msToLightFrameGrid(int(wait)));
    }
}

void CDevicePage::repaintChanged()
{
    if (m_repaintTimer) m_repaintTimer->stop();
    m_lastRepaint = std::chrono::steady_clock::now();
    // Lights that a key panel draws itself go to the screen as one frame per panel, where the
    // panel can do that without a paint; the rest are repainted. The lists keep their room from
    // frame to frame.
    size_t panels = 0;
    m_unpresented.clear();
    QWidget* lastParent = nullptr;
    CSelectPanelUI* lastPanel = nullptr;
    for (CDeviceKeyButtonUI* button : std::as_const(m_changed)) {
        QWidget* parent = button->parentWidget();
        if (parent != lastParent) {
            lastParent = parent;
            lastPanel = qobject_cast<CSelectPanelUI*>(parent);
        }
        if (!lastPanel || !lastPanel->drawsLightOf(button)) {
            m_unpresented.push_back(button);
            continue;
        }
        size_t at = 0;
        while (at < panels && m_panelFrames[at].panel != lastPanel) ++at;
        if (at == panels) {
            if (panels == m_panelFrames.size()) m_panelFrames.emplace_back();
            PanelFrame& fresh = m_panelFrames[panels++];
            fresh.panel = lastPanel;
            fresh.around = QRect();
            fresh.lights.clear();
        }
        PanelFrame& frame = m_panelFrames[at];
        frame.around |= button->geometry();
        frame.lights.push_back(button);
    }
    for (size_t i = 0; i < panels; ++i) {
        const PanelFrame& f = m_panelFrames[i];
        if (!f.panel->presentLights(f.around))
            m_unpresented.insert(m_unpresented.end(), f.lights.begin(), f.lights.end());
    }
    // Everything else is repainted. When most of the picture changed (a moving effect), one
    // rectangle around the changed keys is far cheaper to repaint than a region of many small ones.
    int inPanel = 0;
    QRect around;
    if (m_panel && int(m_unpresented.size()) >= kWholePanelRepaint)
        for (CDeviceKeyButtonUI* button : m_unpresented)
            if (button->parentWidget() == m_panel) {
                ++inPanel;
                around |= button->geometry();
            }
    const bool together = inPanel >= kWholePanelRepaint;
    for (CDeviceKeyButtonUI* button : m_unpresented)
        if (!(together && button->parentWidget() == m_panel) && m_root && m_root->isAncestorOf(button))
            button->repaintLight();
    m_unpresented.clear();
    m_changed.clear();
    if (together) {
        if (auto* panel = qobject_cast<CSelectPanelUI*>(m_panel.data())) panel->lightsChanged();
        m_panel->update(around);
    }
}

void CDevicePage::setText(const std::string& control, const std::string& text)
{
    QWidget* w = find(control);
    if (!w) return;
    if (auto* edit = qobject_cast<QTextEdit*>(w))
        edit->setPlaceholderText(QString::fromStdString(text));
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(w))
        plain->setPlaceholderText(QString::fromStdString(text));
    else
        uiSetText(w, QString::fromStdString(text));
}

void CDevicePage::setVisible(const std::string& control, bool visible)
{
    if (QWidget* w = find(control)) w->setVisible(visible);
}

void CDevicePage::setEnabled(const std::string& control, bool enabled)
{
    if (QWidget* w = find(control)) w->setEnabled(enabled);
}

void CDevicePage::setSelected(const std::string& control, bool selected)
{
    if (QWidget* w = find(control)) uiSetSelected(w, selected, false);
}

void CDevicePage::selectTab(const std::string& tabLayout, int index)
{
    if (QWidget* w = find(tabLayout)) uiSelectTab(w, index);
}

void CDevicePage::setValue(const std::string& control, int value)
{
    QWidget* w = find(control);
    if (auto* slider = qobject_cast<QAbstractSlider*>(w)) {
        const QSignalBlocker block(slider);
        slider->setValue(value);
    } else if (auto* bar = qobject_cast<QProgressBar*>(w)) {
        bar->setValue(value);
    }
}

void CDevicePage::setRange(const std::string& control, int minimum, int maximum)
{
    QWidget* w = find(control);
    if (auto* slider = qobject_cast<QAbstractSlider*>(w)) {
        const QSignalBlocker block(slider);
        slider->setRange(minimum, maximum);
    } else if (auto* bar = qobject_cast<QProgressBar*>(w)) {
        bar->setRange(minimum, maximum);
    }
}

void CDevicePage::setThumbImage(const std::string& slider, const std::string& image)
{
    QWidget* w = find(slider);
    if (!w) return;
    // The style sheet draws the thumb by this property (active stage or not).
    w->setProperty("thumbimage", QString::fromStdString(image));
    w->style()->unpolish(w);
    w->style()->polish(w);
}

void CDevicePage::setItems(const std::string& combo, const std::vector<std::string>& items, int selected)
{
    QWidget* w = find(combo);
    if (!w) return;
    const QSignalBlocker block(w);
    uiRemoveAllItems(w);
    for (const std::string& item : items) uiAddItemText(w, QString::fromStdString(item), QString::fromStdString(item));
    uiSelectItem(w, selected >= 0 && selected < int(items.size()) ? selected : -1, false);
}

std::string CDevicePage::translate(const std::string& key)
{
    return CResourceManager::GetInstance().GetText(QString::fromStdString(key)).toStdString();
}

void CDevicePage::showPowerStatus(const uint8_t status[6])
{
    if (m_power) m_power->showPowerStatus(status, 6);
}

void CDevicePage::showLighting(const LightSetting& light, const AudioLightSetting& audio)
{
    if (!m_root) return;
    auto* panel = m_root->findChild<CLightControlUI*>(QString::fromLatin1(CLightControlUI::kItemName));
    if (!panel) return;
    panel->showLighting(light);
    if (panel->isKeyboard()) panel->SetAudioLightInfo(audio);
}

void CDevicePage::refresh()
{
    // Called when a light frame has been recoloured: repaint now if the preview is due (within
    // half a light-frame period), so the repaint shares the light frame's wake-up; otherwise the
    // colour changes have already queued their paced repaint.
    if (m_changed.isEmpty()) return;
    using namespace std::chrono;
    const auto since = duration_cast<milliseconds>(steady_clock::now() - m_lastRepaint).count();
    if (!(m_repaintTimer && m_repaintTimer->isActive()) || since >= previewFramePeriodMs() - kLightFramePeriodMs / 2)
        repaintChanged();
}

void CDevicePage::setKeyLabel(const std::string& control, const std::string& label, const std::string& tooltip,
                              const std::string& accessibleName, bool isDefault, bool disabled)
{
    auto* key = qobject_cast<CDeviceKeyButtonUI*>(find(control));
    if (!key) return;
    const QString text = QString::fromStdString(label);
    if (key->text() != text) uiSetText(key, text);
    key->setToolTip(QString::fromStdString(tooltip));
    key->setAccessibleName(QString::fromStdString(accessibleName));
    // The mark of a changed key; a key that does nothing is told apart too.
    key->setDefaultMark(isDefault ? 1 : 0);
    key->setKeyStateThree(disabled ? 1 : 0);
}
