// System-wide shortcuts through X11 key grabs on the root window.
// Project headers first: Xlib defines macros (Bool, Status, None) that break C++ headers after it.
#include "app/identity.hpp"
#include "platform/desktop.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>

#include <vector>


namespace orvella::host::platform {

namespace {

// Turns a key name into an X keysym: "keya" gives the keysym of "a", "digit5" that of "5", "f12"
// that of "F12", and other names go through the table. Matching is case-sensitive, so "Space" ends
// as NoSymbol.
KeySym keysymFor(const std::string& key) {
  if (key.size() == 4 && key.starts_with("key")) return XStringToKeysym(key.substr(3).c_str());
  if (key.size() == 6 && key.starts_with("digit")) return XStringToKeysym(key.substr(5).c_str());
  // The digit test keeps other short names that start with f out of this branch. A number X has no
  // name for, such as "f99", still comes back as NoSymbol.
  if (key.size() >= 2 && key.size() <= 3 && key[0] == 'f' && std::isdigit(static_cast<unsigned char>(key[1])))
    return XStringToKeysym(("F" + key.substr(1)).c_str());
  static const std::pair<const char*, KeySym> names[] = {
      {"space", XK_space},        {"enter", XK_Return},      {"return", XK_Return},    {"tab", XK_Tab},
      {"escape", XK_Escape},      {"esc", XK_Escape},        {"backspace", XK_BackSpace}, {"delete", XK_Delete},
      {"insert", XK_Insert},      {"home", XK_Home},         {"end", XK_End},          {"pageup", XK_Prior},
      {"pagedown", XK_Next},      {"arrowup", XK_Up},        {"up", XK_Up},            {"arrowdown", XK_Down},
      {"down", XK_Down},          {"arrowleft", XK_Left},    {"left", XK_Left},        {"arrowright", XK_Right},
      {"right", XK_Right},        {"minus", XK_minus},       {"equal", XK_equal},      {"comma", XK_comma},
      {"period", XK_period},      {"slash", XK_slash},       {"backslash", XK_backslash}, {"semicolon", XK_semicolon},
      {"quote", XK_apostrophe},   {"backquote", XK_grave},   {"bracketleft", XK_bracketleft},
      {"bracketright", XK_bracketright}, {"printscreen", XK_Print}, {"pause", XK_Pause}};
  for (const auto& [n, sym] : names)
    if (key == n) return sym;
  return NoSymbol;
}

// Alt and Meta are taken to sit on Mod1 and Mod4, the usual X layout. Ctrl+Shift gives 4 | 1 = 5.
unsigned modifierMask(const Combination& c) {
  unsigned m = 0;
  for (Modifier mod : c.modifiers) switch (mod) {
      case Modifier::Shift: m |= ShiftMask; break;
      case Modifier::Ctrl: m |= ControlMask; break;
      case Modifier::Alt: m |= Mod1Mask; break;
      case Modifier::Meta: m |= Mod4Mask; break;
    }
  return m;
}

// Caps Lock and Num Lock must not stop a combination from matching.
constexpr unsigned kIgnored[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};

// One Grab entry stands for four X grabs, one per value in kIgnored. Key events arrive in filter,
// which finds the matching entry and hands its window and text to deliver_.
class X11Shortcuts final : public ShortcutPort {
 public:
  explicit X11Shortcuts(ShortcutDelivery deliver) : deliver_(std::move(deliver)) {}
  ~X11Shortcuts() override {
    unregisterAll();
    // The filter was added with a raw pointer to this object, so it must be gone before the object
    // is.
    if (filtering_) gdk_window_remove_filter(gdk_get_default_root_window(), &X11Shortcuts::filter, this);
  }

  std::string registerShortcut(const std::string& text, const Combination& combination,
                               const std::string& window) override {
    GdkDisplay* gdisplay = gdk_display_get_default();
    if (!gdisplay || !GDK_IS_X11_DISPLAY(gdisplay)) return "system-wide shortcuts need an X11 display";
    // Equality of the parsed combination decides, not the text, so two spellings that parse alike
    // count as one shortcut.
    for (const auto& g : grabs_)
      if (g.combination == combination) return "already registered";
    KeySym sym = keysymFor(combination.key);
    Display* dpy = GDK_DISPLAY_XDISPLAY(gdisplay);
    // XKeysymToKeycode gives 0 for a keysym the current keyboard lacks, so a known name without a
    // key is refused like an unknown one.
    KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(dpy, sym);
    if (code == 0) return "unknown key `" + combination.key + "`";
    unsigned mods = modifierMask(combination);
    Window root = GDK_ROOT_WINDOW();
    // A grab held by another client comes back as an asynchronous X error, which would end the
    // process under the default handler. The trap catches it, and XSync makes it arrive before the
    // pop.
    gdk_x11_display_error_trap_push(gdisplay);
    // X matches the modifier state of a grab exactly, so each lock state needs its own grab:
    // Ctrl+Shift (5) is grabbed as 5, 7, 21 and 23.
    for (unsigned extra : kIgnored) XGrabKey(dpy, code, mods | extra, root, False, GrabModeAsync, GrabModeAsync);
    XSync(dpy, False);
    if (gdk_x11_display_error_trap_pop(gdisplay) != 0) {
      gdk_x11_display_error_trap_push(gdisplay);
      // Some of the four grabs may have succeeded before one failed, so all are released;
      // otherwise the key would stay taken with no entry to free it.
      for (unsigned extra : kIgnored) XUngrabKey(dpy, code, mods | extra, root);
      XSync(dpy, False);
      gdk_x11_display_error_trap_pop_ignored(gdisplay);
      return "the combination is taken by another program";
    }
    // Added once, on the first successful grab, and shared by later ones; a second filter would be
    // one more to remove.
    if (!filtering_) {
      gdk_window_add_filter(gdk_get_default_root_window(), &X11Shortcuts::filter, this);
      filtering_ = true;
    }
    grabs_.push_back({text, combination, window, code, mods});
    return {};
  }

  bool unregisterShortcut(const std::string& text) override {
    auto parsed = parseCombination(text);
    if (!parsed) return false;
    for (auto it = grabs_.begin(); it != grabs_.end(); ++it)
      if (it->combination == *parsed) {
        ungrab(*it);
        // Erasing invalidates the iterator, hence the immediate return.
        grabs_.erase(it);
        return true;
      }
    return false;
  }

  void unregisterAll() override {
    for (const auto& g : grabs_) ungrab(g);
    grabs_.clear();
  }

  bool isRegistered(const std::string& text) override {
    auto parsed = parseCombination(text);
    if (!parsed) return false;
    for (const auto& g : grabs_)
      if (g.combination == *parsed) return true;
    return false;
  }

 private:
  struct Grab {
    std::string text;
    Combination combination;
    std::string window;
    // The keycode and mask used for grabbing are kept so that ungrab releases exactly those, even
    // if the keyboard mapping has changed since.
    KeyCode code;
    unsigned mods;
  };

  void ungrab(const Grab& g) {
    GdkDisplay* gdisplay = gdk_display_get_default();
    if (!gdisplay || !GDK_IS_X11_DISPLAY(gdisplay)) return;
    Display* dpy = GDK_DISPLAY_XDISPLAY(gdisplay);
    gdk_x11_display_error_trap_push(gdisplay);
    for (unsigned extra : kIgnored) XUngrabKey(dpy, g.code, g.mods | extra, GDK_ROOT_WINDOW());
    XSync(dpy, False);
    gdk_x11_display_error_trap_pop_ignored(gdisplay);
  }

  static GdkFilterReturn filter(GdkXEvent* xevent, GdkEvent*, gpointer p) {
    auto* self = static_cast<X11Shortcuts*>(p);
    auto* e = static_cast<XEvent*>(xevent);
    if (e->type != KeyPress && e->type != KeyRelease) return GDK_FILTER_CONTINUE;
    unsigned state = e->xkey.state & ~(LockMask | Mod2Mask);
    // Lock bits, mouse buttons and other modifiers are dropped before comparing: Ctrl+Shift with
    // Num Lock on arrives as 21 and is compared as 5.
    for (const auto& g : self->grabs_)
      if (g.code == e->xkey.keycode && g.mods == (state & (ShiftMask | ControlMask | Mod1Mask | Mod4Mask))) {
        // Copies: the page's handler may unregister this very grab.
        std::string window = g.window, text = g.text;
        self->deliver_(window, text, e->type == KeyPress ? "Pressed" : "Released");
        return GDK_FILTER_REMOVE;
      }
    return GDK_FILTER_CONTINUE;
  }

  ShortcutDelivery deliver_;
  std::vector<Grab> grabs_;
  bool filtering_ = false;
};

}  // namespace

// Creating the object grabs nothing and needs no display; a missing X11 display is reported by
// registerShortcut.
std::unique_ptr<ShortcutPort> makeGlobalShortcuts(ShortcutDelivery deliver) {
  return std::make_unique<X11Shortcuts>(std::move(deliver));
}

}  // namespace orvella::host::platform
