#pragma once
// The application icon and its red running variant, both compiled in as 512 × 512 PNG images.
#include <gdk-pixbuf/gdk-pixbuf.h>

namespace orvella::host {

// A new reference, or nullptr when the image does not decode.
GdkPixbuf* loadDefaultIcon();
GdkPixbuf* loadRunningIcon();

}  // namespace orvella::host
