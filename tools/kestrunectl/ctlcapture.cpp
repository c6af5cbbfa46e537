#include "tools/kestrunectl/ctlcapture.h"

std::unique_ptr<IInputCapture> createCtlInputCapture(std::string* error)
{
    if (error) *error = "no global input capture is available in this build";
    return nullptr;
}
