/*
 * Looks up an embedded PNG by path and decodes it in memory into a pixbuf the caller owns, giving
 * nullptr at whichever step fails.
 */
#include "icons/app_icons.hpp"

#include "assets/asset_map.hpp"

namespace orvella::host {

namespace {

GdkPixbuf* decode(const char* path) {
  AssetMap icons(generated::iconFiles());
  const EmbeddedFile* f = icons.find(path);
  if (!f) return nullptr;
  auto bytes = icons.read(*f);
  if (!bytes) return nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (!loader) return nullptr;
  GdkPixbuf* out = nullptr;
  if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes->data()), bytes->size(), nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    out = gdk_pixbuf_loader_get_pixbuf(loader);
    // The loader owns the pixbuf it hands out, so a reference is taken before the loader goes;
    // without it the caller would get a freed image.
    if (out) g_object_ref(out);
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
  return out;
}

}  // namespace

GdkPixbuf* loadDefaultIcon() { return decode("/orvella.png"); }
GdkPixbuf* loadRunningIcon() { return decode("/orvella-running.png"); }

}  // namespace orvella::host
