#pragma once
// Global capture on an X11 desktop. Observes keys and buttons through XInput2 raw events (they
// reach the root window whoever has the focus or a grab) and, when asked to consume, holds an
// active keyboard grab so that no other program receives the keys. Caps Lock, Num Lock and Scroll
// Lock keep working: the server applies their lock state before any delivery, grab or not.
//
// The backend opens an X connection of its own only while a capture runs and closes it on stop:
// the grab belongs to that connection, so the server drops it with the connection, also when the
// process dies. With no capture running it holds no connection and no thread.
#include <memory>
#include <string>

#include "platform/inputcapture.h"

// Null display name: $DISPLAY.
std::unique_ptr<IInputCapture> createX11InputCapture(std::string displayName = {});
// True when an X display can be opened (a quick probe; the connection is closed again).
bool x11DisplayAvailable(const std::string& displayName = {});
