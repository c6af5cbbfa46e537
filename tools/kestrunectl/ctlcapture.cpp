/*
 * Hands out the X11 capture when an X display is available, else null and a reason.
 */
#include "tools/kestrunectl/ctlcapture.h"

#include "platform/x11/x11capture.h"

std::unique_ptr<IInputCapture> createCtlInputCapture(std::string* error)
{
    if (!x11DisplayAvailable()) {
        if (error) *error = "no X display to capture the keyboard and mouse from (is DISPLAY set?)";
        return nullptr;
    }
    return createX11InputCapture();
}
