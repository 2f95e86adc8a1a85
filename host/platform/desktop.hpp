#pragma once
// The seam between the host and the operating system. Linux (GTK 3 on X11) lives in platform/linux/;
// another system adds its own implementation of these functions.
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>

#include "bridge/app_operations.hpp"
#include "bridge/shortcut_operations.hpp"

namespace orvella::host::platform {

// Called before GTK starts: which display back ends to prefer.
void chooseDisplayBackend();
// Called before GTK starts: keeps GL out of the host process (GTK's and WebKit's UI side), unless the user
// set GDK_GL.
void disableGlInHost();
// Called once GTK has started: takes back what disableGlInHost set in the environment for GTK alone.
void restoreGlEnvironment();

std::unique_ptr<DesktopPort> makeDesktop();

// Whether the pointer lies inside the (visible) window.
bool cursorOverWindow(GtkWindow* window);

// Lets pointer input pass through the window to whatever lies beneath it (an empty input shape), or
// makes it take input again.
void setPointerPassThrough(GtkWindow* window, bool passThrough);

// System-wide shortcuts. `deliver` runs on the main thread with the window that registered the
// combination, the combination text as registered, and "Pressed" or "Released".
using ShortcutDelivery = std::function<void(const std::string& window, const std::string& shortcut, const char* state)>;
std::unique_ptr<ShortcutPort> makeGlobalShortcuts(ShortcutDelivery deliver);

}  // namespace orvella::host::platform
