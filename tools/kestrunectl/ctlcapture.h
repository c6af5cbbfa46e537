#pragma once
// The global input capture kestrunectl records macros with.
#include <memory>
#include <string>

#include "platform/inputcapture.h"

// None, with *error saying why, when this system offers no capture.
std::unique_ptr<IInputCapture> createCtlInputCapture(std::string* error);
