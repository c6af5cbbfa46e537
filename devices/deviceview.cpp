/*
 * Turns a report-rate or repeat-delay option into page controls, selecting one of four and
 * deselecting the rest.
 */
#include "devices/deviceview.h"

static int optionOrZero(int option)
{
    return option >= 0 && option <= 3 ? option : 0;
}

void CDevicePageView::showReportRate(int option)
{
    option = optionOrZero(option);
    for (int i = 0; i < 4; ++i) setSelected("polling_rate_option_" + std::to_string(i), i == option);
}

void CDevicePageView::showRepeatDelay(int option)
{
    option = optionOrZero(option);
    for (int i = 0; i < 4; ++i) setSelected("repeat_delay_check_" + std::to_string(i), i == option);
    // Steps are 250 ms: option 0 shows 250ms, option 3 shows 1000ms.
    setText("repeat_delay_time_label1", translate("Repeat_Delay_Time") + std::to_string(option * 250 + 250) + "ms");
}
