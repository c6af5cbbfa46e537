/*
 * Connects names used in layouts with the control classes. Registration stores a creator function
 * in the shared factory under two names per class, and the tag lookup later asks the same factory.
 * registerKestruneControls must therefore run before createCustomControlForTag can deliver these
 * controls.
 */
#include "controls/registercontrols.h"

#include "controls/accessiblecontrols.h"
#include "controls/circleprogress.h"
#include "controls/colorpalette.h"
#include "controls/devicekeybutton.h"
#include "controls/imagebuttons.h"
#include "controls/listrows.h"
#include "controls/mpdevicepower.h"
#include "controls/othercontrols.h"
#include "controls/selectpanel.h"
#include "ui/controlfactory.h"
#include "ui/setwnd.h"

namespace {
// T needs a constructor that works without arguments and a static ClassName(). CHandImgButtonUI,
// for example, is entered under that name and as HandImgButton. The widget is created without a
// parent, so whoever asks for it must give it one or delete it.
template <typename T>
void add(const char* className)
{
    auto create = [] { return static_cast<QWidget*>(new T); };
    CControlFactory::GetInstance().RegistControl(QString::fromLatin1(className), create);
    CControlFactory::GetInstance().RegistControl(T::ClassName(), create);
}
}  // namespace

void registerKestruneControls()
{
    add<CCircleProgressUI>("CCircleProgressUI");
    add<CChartViewUI>("CChartViewUI");
    add<CWndUI>("CWndUI");
    add<CSelectPanelUI>("CSelectPanelUI");
    add<CDeviceKeyButtonUI>("CDeviceKeyButtonUI");
    add<CCloudShareListItemUI>("CCloudShareListItemUI");
    add<CMpDevicePowerUI>("CMpDevicePowerUI");
    add<CComboEditContainerElementUI>("CComboEditContainerElementUI");
    add<CHandImgButtonUI>("CHandImgButtonUI");
    add<CHandImgSelectButtonUI>("CHandImgSelectButtonUI");
    add<CRedioMacroButtonUI>("CRedioMacroButtonUI");
    add<CAudioRecordUI>("CAudioRecordUI");
    add<CSetWndUI>("CSetWndUI");
    installControlAccessibility();
    add<CColorPaletteUI>("CColorPaletteUI");
}

QWidget* createCustomControlForTag(const QString& tag)
{
    static const QStringList tags = {
        "CircleProgress",      "SelectPanel",      "DeviceKeyButton",           "HandImgButton", "AudioRecord",
        "HandImgSelectButton", "RedioMacroButton", "ComboEditContainerElement", "ColorPalette"};
    // Case is ignored in the comparison, but the factory is asked with the spelling from the list:
    // handimgbutton creates HandImgButton.
    for (const QString& t : tags)
        if (t.compare(tag, Qt::CaseInsensitive) == 0) return CControlFactory::GetInstance().CreateControl(t);
    return nullptr;
}
