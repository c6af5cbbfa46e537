/*
 * Edits four audio styles, each with a name and three colour levels, in the window's own m_styles,
 * and writes them back when the window ends with 1. runMusicWindow sets the styles before Create,
 * because the window-init notification fills the controls from them. After that Notify keeps
 * m_styles in step with the tabs, sliders and name fields, and runMusicWindow stores the copy in
 * the device record and saves the file.
 */
#include "shell/panels/musicwnd.h"

#include <QPointer>
#include <QSignalBlocker>
#include <QSlider>
#include <algorithm>

#include "platform/debugout.h"
#include "ui/dialogs.h"
#include "ui/uicontrols.h"

namespace {
const char* const kSliders[] = {"audio_r_slider", "audio_g_slider", "audio_b_slider"};

QString tabName(int n)
{
    return QStringLiteral("audio_select_tab%1").arg(n);
}
QString nameEdit(int n)
{
    return QStringLiteral("audio_edit_name%1").arg(n);
}
// "prefix" + N for N = 1-4, the prefix compared without regard to case; 0 otherwise.
int rowOf(const QString& name, const char* prefix)
{
    const QString p = QString::fromLatin1(prefix);
    // The name must be exactly one character longer than the prefix: "audio_select_tab3" gives 3,
    // "audio_select_tab12" gives 0. A last character that is no digit has the value -1 and gives 0
    // too.
    if (name.size() != p.size() + 1 || !name.startsWith(p, Qt::CaseInsensitive)) return 0;
    const int n = name.back().digitValue();
    return n >= 1 && n <= 4 ? n : 0;
}
}  // namespace

void CMusicWnd::setDisplayScale(int dpi)
{
    if (!CMsgWnd::IsSupportedDpi(dpi)) {
        debugOut("SET_WND DPI SET ERROR");
        dpi = 96;
    }
    SetDPI(dpi);
}

int CMusicWnd::selectedStyle() const
{
    for (int n = 1; n <= 4; ++n)
        if (QWidget* o = FindControl(tabName(n)); o && uiIsSelected(o)) return n - 1;
    return 0;
}

// Loads the sliders from one style's colours. Their signals are blocked so that setting a value is
// not taken for a user's change and written back to the selected style.
void CMusicWnd::showStyle(int style)
{
    if (style < 0 || style > 3) return;
    for (int c = 0; c < 3; ++c)
        if (auto* s = FindControl<QSlider>(QString::fromLatin1(kSliders[c]))) {
            const QSignalBlocker block(s);
            s->setValue(m_styles.colours[size_t(style)][size_t(c)]);
        }
}

void CMusicWnd::Notify(TNotifyUI& msg)
{
    const QString& name = msg.senderName;
    if (msg.type == UiNotify::kWindowInit) {
        for (const char* slider : kSliders)
            if (auto* s = FindControl<QSlider>(QString::fromLatin1(slider))) {
                const QSignalBlocker block(s);
                s->setRange(0, 9);
            }
        // With a stored style above 3 no tab is selected here and the sliders keep their values.
        if (m_styles.style <= 3) {
            if (QWidget* o = FindControl(tabName(m_styles.style + 1))) uiSetSelected(o, true, false);
            showStyle(m_styles.style);
        }
        for (int n = 1; n <= 4; ++n)
            if (QWidget* e = FindControl(nameEdit(n)))
                uiSetText(e, QString::fromStdString(m_styles.names[size_t(n - 1)]));
    } else if (msg.type == UiNotify::kSelectChanged) {
        if (const int row = rowOf(name, "audio_select_tab"); row && msg.wParam) {
            // Styles count from 0 and tabs from 1: "audio_select_tab2" gives style 1.
            m_styles.style = uint8_t(row - 1);
            showStyle(row - 1);
        }
    } else if (msg.type == UiNotify::kValueChanged || msg.type == UiNotify::kMoveValueChanged) {
        for (int c = 0; c < 3; ++c)
            if (name == QLatin1String(kSliders[c])) {
                auto* s = qobject_cast<QSlider*>(msg.sender.data());
                if (!s) return;
                // The level goes to the selected tab's style: "audio_g_slider" at 7 with tab 3
                // selected sets colours[2][1] to 7.
                m_styles.colours[size_t(selectedStyle())][size_t(c)] = uint8_t(std::clamp(s->value(), 0, 9));
            }
    } else if (msg.type == UiNotify::kKillFocus) {
        if (const int row = rowOf(name, "audio_edit_name")) {
            QWidget* e = msg.sender ? msg.sender.data() : FindControl(nameEdit(row));
            if (e) {
                if (uiText(e).isEmpty()) uiSetText(e, QString::fromStdString(defaultAudioStyleName(row)));
                m_styles.names[size_t(row - 1)] = uiText(e).toStdString();
            }
        }
    } else if (msg.type == UiNotify::kClick) {
        if (name == QLatin1String("closebtn")) {
            Close(0);
            return;
        }
        if (name == QLatin1String("okbtn")) {
            // A name being typed counts as left.
            for (int n = 1; n <= 4; ++n)
                if (QWidget* e = FindControl(nameEdit(n))) {
                    if (uiText(e).isEmpty()) uiSetText(e, QString::fromStdString(defaultAudioStyleName(n)));
                    m_styles.names[size_t(n - 1)] = uiText(e).toStdString();
                }
            // The four names are copied before Close, since runMusicWindow reads styles() once the
            // run has returned 1.
            Close(1);
            return;
        }
    }
    WindowImplBase::Notify(msg);
}

std::function<int(CMusicWnd&)>& musicWindowRunner()
{
    static std::function<int(CMusicWnd&)> runner;
    return runner;
}

int runMusicWindow(QWidget* owner, Json::Value& device, const std::filesystem::path& userFile)
{
    // A modal run goes on handling events, so this function can be entered again; the second call
    // returns -1 while the first window stands.
    static QPointer<CMusicWnd> open;
    if (open) return -1;
    QWidget* top = owner ? owner->window() : nullptr;
    CMusicWnd wnd(top);
    open = &wnd;
    wnd.setStyles(loadAudioStyles(device));
    int result = 0;
    if (wnd.Create(QStringLiteral("  "), true, QSize(CMusicWnd::kWidth, CMusicWnd::kHeight))) {
        auto* base = qobject_cast<WindowImplBase*>(top);
        // The window takes the owner's scale, or 96 when the owner is no WindowImplBase, and is
        // centred after that.
        wnd.setDisplayScale(base ? base->GetDPI() : 96);
        wnd.CenterWindow();
        const auto& runner = musicWindowRunner();
        result = runner ? runner(wnd) : wnd.ShowModal();
        if (result == 1) {
            storeAudioStyles(device, wnd.styles());
            saveAudioFile(userFile, device);
        }
    }
    open = nullptr;
    return result;
}
